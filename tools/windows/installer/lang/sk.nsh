; Slovenské texty inštalácie a odinštalovania (samotné stránky prichádzajú s NSIS).

LangString SecProgramName ${LANG_SLOVAK} "Program a odkaz v ponuke Štart"
LangString SecDesktopName ${LANG_SLOVAK} "Odkaz na pracovnej ploche"
LangString SecAutostartName ${LANG_SLOVAK} "Spúšťať so systémom Windows v lište"


LangString ClosingProgram ${LANG_SLOVAK} "Zatvára sa Orvimet Screen Recorder…"
LangString RunningClose ${LANG_SLOVAK} "Orvimet Screen Recorder je spustený, jeho súbory preto nemožno nahradiť.$\r$\n$\r$\nKliknite na OK a zatvorí sa, ako keby ste zavreli jeho okno (ak nahráva, najprv sa vás opýta), alebo na Zrušiť a inštalácia sa ukončí."
LangString RunningStill ${LANG_SLOVAK} "Orvimet Screen Recorder stále beží. Zatvorte ho (najprv ukončite nahrávanie) a kliknite na Opakovať.$\r$\n$\r$\nZrušiť ukončí inštaláciu bez akejkoľvek zmeny."
LangString UnRunningClose ${LANG_SLOVAK} "Orvimet Screen Recorder je spustený.$\r$\n$\r$\nKliknite na OK a zatvorí sa, ako keby ste zavreli jeho okno (ak nahráva, najprv sa vás opýta), alebo na Zrušiť a zostane nainštalovaný."
LangString UnRunningStill ${LANG_SLOVAK} "Orvimet Screen Recorder stále beží. Zatvorte ho (najprv ukončite nahrávanie) a kliknite na Opakovať.$\r$\n$\r$\nZrušiť ho ponechá nainštalovaný."
LangString NotWritable ${LANG_SLOVAK} "Inštalácia nemôže zapisovať do priečinka$\r$\n$INSTDIR$\r$\n$\r$\nNič sa nenainštalovalo. Vyberte priečinok, do ktorého môžete zapisovať, napríklad ten navrhnutý."
LangString BadSwitch ${LANG_SLOVAK} "Neznáma hodnota prepínača inštalácie:"
LangString NotFullPath ${LANG_SLOVAK} "Priečinok musí byť zadaný celou cestou, napríklad C:\Priečinok\Orvimet Screen Recorder:"
LangString RemovingEarlier ${LANG_SLOVAK} "Odstraňuje sa predchádzajúca kópia programu (nahrávky a iné súbory tam zostanú) z priečinka"

; --- Vlastné texty stránok, pribalený FFmpeg ---
LangString WelcomeTitle ${LANG_SLOVAK} "Orvimet Screen Recorder ${VERSION}"
LangString WelcomeText ${LANG_SLOVAK} "Táto inštalácia nainštaluje Orvimet Screen Recorder len pre váš používateľský účet; nepotrebuje práva správcu. Program nahráva celú obrazovku, jeden monitor alebo vybranú oblasť do súborov MP4, podľa želania aj so zvukom.$\r$\n$\r$\nFFmpeg, ktorý nahrávanie vykonáva, je jeho súčasťou.$\r$\n$\r$\nAk program beží, inštalácia ponúkne, že ho najprv zatvorí. Vaše nastavenia a nahrávky zostanú zachované.$\r$\n$\r$\n$_CLICK"
LangString LicenseBottom ${LANG_SLOVAK} "Orvimet Screen Recorder je slobodný softvér pod licenciou MIT uvedenou vyššie. Licencie súčastí, ktoré sa inštalujú s ním (Qt, runtime MinGW-w64, FFmpeg), sú v priečinku licenses nainštalovaného programu. $_CLICK"
LangString SecFFmpegName ${LANG_SLOVAK} "FFmpeg ${FFMPEG_VERSION}, ktorý nahráva (licencia GPL)"
LangString FFmpegKept ${LANG_SLOVAK} "Ponechaný FFmpeg, ktorý už je v $INSTDIR\ffmpeg\bin (nenainštalovala ho táto inštalácia)."
LangString FinishTitle ${LANG_SLOVAK} "Orvimet Screen Recorder je nainštalovaný"
LangString FinishTextWithFFmpeg ${LANG_SLOVAK} "Orvimet Screen Recorder je pripravený nahrávať s FFmpeg, ktorý sa nainštaloval spolu s ním. Ak v programe zadáte iný FFmpeg (pole FFmpeg) alebo položíte ffmpeg.exe vedľa programu, použije sa ten.$\r$\n$\r$\nCtrl+Shift+F9 spustí a zastaví nahrávanie, aj keď je okno skryté."
LangString FinishTextWithoutFFmpeg ${LANG_SLOVAK} "Orvimet Screen Recorder potrebuje FFmpeg, ktorý ste sa rozhodli nenainštalovať. Použije ffmpeg.exe zadaný v poli FFmpeg; inak ho hľadá vedľa programu, v priečinkoch ffmpeg a ffmpeg\bin tamže a v PATH.$\r$\n$\r$\nInštalácia FFmpeg: winget install Brenk.FFmpeg"

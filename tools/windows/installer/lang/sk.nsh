; Slovenské texty inštalácie a odinštalovania (samotné stránky prichádzajú s NSIS).

LangString SecProgramName ${LANG_SLOVAK} "Program a odkaz v ponuke Štart"
LangString SecDesktopName ${LANG_SLOVAK} "Odkaz na pracovnej ploche"
LangString SecAutostartName ${LANG_SLOVAK} "Spúšťať so systémom Windows v lište"

LangString FinishText ${LANG_SLOVAK} "Orvimet Screen Recorder potrebuje FFmpeg, ktorý nie je jeho súčasťou. Použije ffmpeg.exe zadaný v poli FFmpeg; inak ho hľadá vedľa programu, v priečinkoch ffmpeg a ffmpeg\bin tamže a v PATH.$\r$\n$\r$\nInštalácia FFmpeg: winget install Brenk.FFmpeg"

LangString ClosingProgram ${LANG_SLOVAK} "Zatvára sa Orvimet Screen Recorder…"
LangString RunningClose ${LANG_SLOVAK} "Orvimet Screen Recorder je spustený, jeho súbory preto nemožno nahradiť.$\r$\n$\r$\nKliknite na OK a zatvorí sa, ako keby ste zavreli jeho okno (ak nahráva, najprv sa vás opýta), alebo na Zrušiť a inštalácia sa ukončí."
LangString RunningStill ${LANG_SLOVAK} "Orvimet Screen Recorder stále beží. Zatvorte ho (najprv ukončite nahrávanie) a kliknite na Opakovať.$\r$\n$\r$\nZrušiť ukončí inštaláciu bez akejkoľvek zmeny."
LangString UnRunningClose ${LANG_SLOVAK} "Orvimet Screen Recorder je spustený.$\r$\n$\r$\nKliknite na OK a zatvorí sa, ako keby ste zavreli jeho okno (ak nahráva, najprv sa vás opýta), alebo na Zrušiť a zostane nainštalovaný."
LangString UnRunningStill ${LANG_SLOVAK} "Orvimet Screen Recorder stále beží. Zatvorte ho (najprv ukončite nahrávanie) a kliknite na Opakovať.$\r$\n$\r$\nZrušiť ho ponechá nainštalovaný."
LangString NotWritable ${LANG_SLOVAK} "Inštalácia nemôže zapisovať do priečinka$\r$\n$INSTDIR$\r$\n$\r$\nNič sa nenainštalovalo. Vyberte priečinok, do ktorého môžete zapisovať, napríklad ten navrhnutý."
LangString BadSwitch ${LANG_SLOVAK} "Neznáma hodnota prepínača inštalácie:"
LangString NotFullPath ${LANG_SLOVAK} "Priečinok musí byť zadaný celou cestou, napríklad C:\Priečinok\Orvimet Screen Recorder:"
LangString RemovingEarlier ${LANG_SLOVAK} "Odstraňuje sa predchádzajúca kópia programu (nahrávky a iné súbory tam zostanú) z priečinka"

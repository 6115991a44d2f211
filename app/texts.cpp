/*
 * Keeps the interface language for the whole program and turns the Slovak wording used in the code
 * into the text shown. g_language is the shared state: set_language writes it, and tr reads it
 * afresh on each call. t decodes a UTF-8 literal and hands it to tr, which looks English up in the
 * table that TR_EN builds from kEntries. The detect functions only return a code; nothing changes
 * until that code is given to set_language. Texts already handed out stay as they were, so the
 * language has to be set before widgets are built.
 */
#include "app/texts.h"

#include <QLocale>
#include <QSettings>
#include <QVariant>

namespace orvimet {

namespace {

// Holds one of the codes in LANGUAGES at all times, because set_language is the only writer and
// replaces an unknown code by "sk". Before the first call the source wording is shown.
QString g_language = QStringLiteral("sk");

// One text in both languages. A placeholder such as {hotkey} or {name} must be spelled alike on
// both sides, since callers replace it after the translation; a renamed one would reach the user
// unreplaced.
struct Entry {
    // The lookup key, equal to the caller's literal down to colons and trailing spaces. Rewording
    // a text at the call without rewording it here leaves that text Slovak in the English
    // interface.
    QString sk;
    // Has to keep the same leading and trailing spaces as well where a caller joins something on,
    // as in "Encoder is not usable, skipping: ".
    QString en;
};

// "\n" in a text is one line break; every other character, spaces included, belongs to it.
const Entry kEntries[] = {
    {QStringLiteral("Vysoká"), QStringLiteral("High")},
    {QStringLiteral("Stredná"), QStringLiteral("Medium")},
    {QStringLiteral("Nízka"), QStringLiteral("Low")},
    {QStringLiteral("H.264 – procesor (libx264)"), QStringLiteral("H.264 – CPU (libx264)")},
    {QStringLiteral("Ťahaním myši vyber oblasť nahrávania   •   Esc = zrušiť"),
     QStringLiteral("Drag with the mouse to select the recording area   •   Esc = cancel")},
    {QStringLiteral("cesta k ffmpeg.exe (hľadá sa automaticky v PATH a vedľa skriptu)"),
     QStringLiteral("path to ffmpeg.exe (searched automatically in PATH and next to the app)")},
    {QStringLiteral("Prehľadávať…"), QStringLiteral("Browse…")},
    {QStringLiteral("Obraz"), QStringLiteral("Video")},
    {QStringLiteral("Celá obrazovka"), QStringLiteral("Full screen")},
    {QStringLiteral("Všetky monitory (celá pracovná plocha)"),
     QStringLiteral("All monitors (entire desktop)")},
    {QStringLiteral(" – hlavný"), QStringLiteral(" – primary")},
    {QStringLiteral("Vybraná oblasť"), QStringLiteral("Selected area")},
    {QStringLiteral("Vybrať oblasť…"), QStringLiteral("Select area…")},
    {QStringLiteral("žiadna oblasť nie je vybraná"), QStringLiteral("no area selected")},
    {QStringLiteral("Zaznamenať kurzor myši"), QStringLiteral("Capture mouse cursor")},
    {QStringLiteral("Snímková frekvencia:"), QStringLiteral("Frame rate:")},
    {QStringLiteral("Kodér:"), QStringLiteral("Encoder:")},
    {QStringLiteral("Kvalita:"), QStringLiteral("Quality:")},
    {QStringLiteral("Zvuk"), QStringLiteral("Audio")},
    {QStringLiteral("Nahrávať zvuk zo zariadenia:"), QStringLiteral("Record audio from device:")},
    {QStringLiteral("Obnoviť"), QStringLiteral("Refresh")},
    {QStringLiteral("Zmiešať s druhým zariadením:"), QStringLiteral("Mix with a second device:")},
    {QStringLiteral(
         "Zvuk systému („čo počujem“) sa nahrá cez zariadenie <b>Stereo Mix</b> (zapni ho v "
         "Nastavenia › Zvuk › Nahrávanie) alebo cez virtuálny kábel (VB-Cable). Mikrofón + systém "
         "zmiešaš zapnutím druhého zariadenia. Bluetooth slúchadlá s mikrofónom sa po pripojení "
         "objavia ako „Headset (… Hands-Free)“, zoznam sa obnoví automaticky."),
     QStringLiteral("System audio (“what you hear”) is recorded through the <b>Stereo Mix</b> "
                    "device (enable it in Settings › Sound › Recording) or through a virtual cable "
                    "(VB-Cable). Mix microphone + system audio by enabling the second device. "
                    "Bluetooth headphones with a microphone appear as “Headset (… Hands-Free)” "
                    "once connected; the list refreshes automatically.")},
    {QStringLiteral("Zvukové zariadenia sa zmenili: "), QStringLiteral("Audio devices changed: ")},
    {QStringLiteral("Kodér nie je použiteľný, vynechávam: "),
     QStringLiteral("Encoder is not usable, skipping: ")},
    {QStringLiteral("Rýchle zachytávanie je dostupné, výstupov: "),
     QStringLiteral("Fast capture is available, outputs: ")},
    {QStringLiteral("Rýchle zachytávanie zlyhalo, prepínam na GDI."),
     QStringLiteral("Fast capture failed, switching to GDI.")},
    {QStringLiteral("Výstup"), QStringLiteral("Output")},
    {QStringLiteral("Priečinok:"), QStringLiteral("Folder:")},
    {QStringLiteral("Skryť toto okno počas nahrávania (zastavíš cez ikonu v lište alebo {hotkey})"),
     QStringLiteral("Hide this window while recording (stop via the tray icon or {hotkey})")},
    {QStringLiteral("Skryť toto okno počas nahrávania (zastavíš cez ikonu v lište)"),
     QStringLiteral("Hide this window while recording (stop via the tray icon)")},
    {QStringLiteral("●  Nahrávať"), QStringLiteral("●  Record")},
    {QStringLiteral("■  Zastaviť"), QStringLiteral("■  Stop")},
    {QStringLiteral("Otvoriť priečinok"), QStringLiteral("Open folder")},
    {QStringLiteral("Pripravené."), QStringLiteral("Ready.")},
    {QStringLiteral("Zobraziť výstup FFmpeg"), QStringLiteral("Show FFmpeg output")},
    {QStringLiteral("Jazyk:"), QStringLiteral("Language:")},
    {QStringLiteral("Zmena jazyka sa prejaví po reštarte aplikácie. Reštartovať teraz?"),
     QStringLiteral(
         "The language change takes effect after restarting the application. Restart now?")},
    {QStringLiteral("Nahrávať"), QStringLiteral("Record")},
    {QStringLiteral("Zastaviť nahrávanie"), QStringLiteral("Stop recording")},
    {QStringLiteral("Zobraziť okno"), QStringLiteral("Show window")},
    {QStringLiteral("Ukončiť"), QStringLiteral("Quit")},
    {QStringLiteral(
         "FFmpeg sa nenašiel – nainštaluj ho (winget install Brenk.FFmpeg) alebo zadaj cestu."),
     QStringLiteral(
         "FFmpeg not found – install it (winget install Brenk.FFmpeg) or enter its path.")},
    {QStringLiteral("(žiadne zvukové zariadenie sa nenašlo)"),
     QStringLiteral("(no audio device found)")},
    {QStringLiteral("Vyber ffmpeg"), QStringLiteral("Select ffmpeg")},
    {QStringLiteral("Všetky súbory (*)"), QStringLiteral("All files (*)")},
    {QStringLiteral("Priečinok pre nahrávky"), QStringLiteral("Folder for recordings")},
    {QStringLiteral("Najprv vyber oblasť nahrávania."),
     QStringLiteral("Select the recording area first.")},
    {QStringLiteral("FFmpeg sa nenašiel. Nainštaluj ho alebo zadaj cestu k ffmpeg.exe."),
     QStringLiteral("FFmpeg not found. Install it or enter the path to ffmpeg.exe.")},
    {QStringLiteral(
         "Nie je vybrané žiadne zvukové zariadenie. Vypni zvuk alebo obnov zoznam zariadení."),
     QStringLiteral("No audio device selected. Disable audio or refresh the device list.")},
    {QStringLiteral("Priečinok sa nedá vytvoriť:\n{exc}"),
     QStringLiteral("The folder cannot be created:\n{exc}")},
    {QStringLiteral("Spúšťa sa…"), QStringLiteral("Starting…")},
    {QStringLiteral("Ukončuje sa nahrávanie…"), QStringLiteral("Stopping recording…")},
    {QStringLiteral("Nahrávanie zrušené."), QStringLiteral("Recording cancelled.")},
    {QStringLiteral("FFmpeg neskončil včas – vynútené ukončenie."),
     QStringLiteral("FFmpeg did not finish in time – forced termination.")},
    {QStringLiteral("Nahrávanie beží. Zastavíš ho cez {hotkey} alebo ikonu v lište."),
     QStringLiteral("Recording is running. Stop it with {hotkey} or the tray icon.")},
    {QStringLiteral("FFmpeg sa nepodarilo spustiť: "), QStringLiteral("FFmpeg failed to start: ")},
    {QStringLiteral("Strážca nahrávky sa nespustil, nahrávanie pokračuje bez ochrany pred pádom "
                    "aplikácie: "),
     QStringLiteral("The recording guard did not start; recording goes on without protection "
                    "against a crash of the application: ")},
    {QStringLiteral("Uložené: {name} ({size})"), QStringLiteral("Saved: {name} ({size})")},
    {QStringLiteral("Nahrávka uložená:\n{path}"), QStringLiteral("Recording saved:\n{path}")},
    {QStringLiteral("FFmpeg skončil s chybou (kód {code})."),
     QStringLiteral("FFmpeg exited with an error (code {code}).")},
    {QStringLiteral("Súbor nahrávky je neúplný (FFmpeg skončil s kódom {code}): {name} ({size})."),
     QStringLiteral("The recording file is incomplete (FFmpeg exited with code {code}): {name} "
                    "({size}).")},
    {QStringLiteral("Súbor nahrávky sa nedá prečítať, preto zostáva, ako je (FFmpeg skončil s "
                    "kódom {code}): {name} ({size})."),
     QStringLiteral("The recording file cannot be read, so it is kept as it is (FFmpeg exited "
                    "with code {code}): {name} ({size}).")},
    {QStringLiteral("FFmpeg skončil bez chyby, ale súbor nahrávky chýba alebo je prázdny."),
     QStringLiteral("FFmpeg finished without an error, but the recording file is missing or "
                    "empty.")},
    {QStringLiteral("Dokončuje sa nahrávka…"), QStringLiteral("Finishing the recording…")},
    {QStringLiteral("Windows ukončuje reláciu, nahrávanie sa preto nespustí."),
     QStringLiteral("Windows is ending the session, so no recording starts.")},
    {QStringLiteral("Nahrávanie zlyhalo. Posledné riadky výstupu FFmpeg:\n\n"),
     QStringLiteral("Recording failed. Last lines of FFmpeg output:\n\n")},
    {QStringLiteral("● Nahráva sa"), QStringLiteral("● Recording")},
    {QStringLiteral("Nahrávanie stále beží. Zastaviť ho a ukončiť aplikáciu?"),
     QStringLiteral("Recording is still running. Stop it and quit the application?")},
    {QStringLiteral("Aplikácia už beží – nájdeš ju ako ikonu v lište vedľa hodín."),
     QStringLiteral(
         "The application is already running – find its icon in the tray next to the clock.")},
    {QStringLiteral("Beží na pozadí. Nahrávanie: {hotkey} alebo dvojklik na ikonu."),
     QStringLiteral("Running in the background. Record: {hotkey} or double-click the icon.")},
};

} // namespace

// The hash is filled on the first call and kept until the program ends, so later calls cost no
// rebuilding and the returned reference stays valid while the program runs.
const QHash<QString, QString> &TR_EN() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // insert replaces the value of a key that is already there, so if two entries had the same
        // Slovak text, the later one would win without notice.
        for (const Entry &e : kEntries)
            t.insert(e.sk, e.en);
        return t;
    }();
    return table;
}

// A text without an entry comes back unchanged instead of empty, because the text is its own
// default in the lookup. In English "Kvalita:" gives "Quality:", while "Kvalita" without the colon
// finds nothing and stays "Kvalita".
QString tr(const QString &text) {
    // Only "en" reaches the table. A further code added to LANGUAGES would be accepted by
    // set_language and still show Slovak until it gets a branch and a table here.
    if (g_language == QLatin1String("en"))
        return TR_EN().value(text, text);
    return text;
}

// The bytes are read as UTF-8, so the calling source must be compiled with UTF-8 literals;
// otherwise letters such as "č" decode differently and the key no longer matches.
QString t(const char *slovak) {
    return tr(QString::fromUtf8(slovak));
}

// The comparison is exact: "EN" or " en" is not a known code here and selects Slovak. Trimming and
// lower-casing are done in detect_language_from, whose result can be passed on as it is.
void set_language(const QString &code) {
    for (const auto &[known, name] : LANGUAGES) {
        if (code == known) {
            g_language = code;
            return;
        }
    }
    // Reached only when no code matched. An earlier choice is not kept: with "en" active, an
    // unknown code switches back to "sk".
    g_language = QStringLiteral("sk");
}

// _language_changed compares the chosen code with this one to decide whether a restart is worth
// asking about, and _load_settings selects the matching entry of the language list.
QString current_language() {
    return g_language;
}

// A usable stored code beats the locale: " EN " on a "sk_SK" system gives "en". A stored "de" is
// not in LANGUAGES and counts as absent, so with the locale "de_DE" the result is "en". The result
// is thus a code that set_language accepts.
QString detect_language_from(const QVariant &stored, const QString &locale_name) {
    // Only a text can name a language; a number or a list put there by hand counts as absent.
    QString value;
    // The type is checked first because toString would also turn a number into text. With an
    // absent value the string stays empty and the loop below matches nothing.
    if (stored.isValid() && stored.metaType().id() == QMetaType::QString)
        value = stored.toString();
    // Forgives spaces and capitals in a value edited by hand, since the codes in LANGUAGES are
    // lower case.
    value = value.trimmed().toLower();
    for (const auto &[code, name] : LANGUAGES) {
        if (value == code)
            return code;
    }
    // The prefix test covers both "sk" and "sk_SK". The last resort here is English, unlike in
    // set_language, where an unknown code means Slovak.
    return locale_name.toLower().startsWith(QLatin1String("sk")) ? QStringLiteral("sk")
                                                                 : QStringLiteral("en");
}

// Reads the key that _language_changed writes. If it was never written, value() returns an invalid
// variant and the system locale, named in the form "sk_SK", decides.
QString detect_language(QSettings &settings) {
    return detect_language_from(settings.value(QStringLiteral("language")),
                                QLocale::system().name());
}

} // namespace orvimet

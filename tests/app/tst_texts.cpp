/*
 * Checks the Slovak-to-English text table, the choice of language and the tray option of the
 * command line. The source text itself is the lookup key, so the lookup tests compare exact
 * strings, while the table tests walk TR_EN() and compare it with the literals a regular
 * expression finds in the program's sources. The active language is state shared by the whole
 * process: a test that needs English sets it first, and Slovak is put back afterwards. Language
 * detection and the argument functions are tested on values passed in, apart from one test that
 * reads a real settings file.
 */
#include "app/records.h"
#include "app/startup.h"
#include "app/texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace orvimet;

namespace {

// Every text written out in the program's sources as tr(QStringLiteral("...")),
// tr(QString::fromUtf8("...")) or t("..."), adjacent literals joined as the compiler joins them.
QSet<QString> texts_shown_in_sources() {
    // Group 1 captures the whole run of quoted literals up to the closing parenthesis, so a call
    // given a variable does not match. The \\. branch takes a backslash with the character after
    // it, which keeps an escaped quote from ending the literal early. The \b keeps names that
    // merely end in t, such as print(, from counting as t(.
    static const QRegularExpression call(
        QStringLiteral(R"re((?:\btr\(\s*(?:QStringLiteral|QString::fromUtf8)\(|\bt\()\s*)re"
                       R"re(((?:"(?:[^"\\]|\\.)*"\s*)+)\))re"));
    // Takes one literal at a time out of that run, without its outer quotes. The pattern contains
    // a parenthesis followed by a quote, which would end a raw string without the re delimiter.
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    // The macro has to expand to a string literal, because "/.." is joined to it at compile time.
    const QDir root(QStringLiteral(ORVIMET_TEST_SOURCE_DIR "/.."));
    QSet<QString> texts;
    // A new source folder with translated texts must be added here, or its table entries are
    // reported as never shown.
    const QStringList folders{QStringLiteral("app"), QStringLiteral("recording"),
                              QStringLiteral("ffmpeg"), QStringLiteral("platform"),
                              QStringLiteral("region")};
    for (const QString &folder : folders) {
        // Without the Subdirectories flag only files directly inside each folder are read.
        QDirIterator files(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString source = QString::fromUtf8(file.readAll());
            auto calls = call.globalMatch(source);
            while (calls.hasNext()) {
                QString text;
                auto parts = literal.globalMatch(calls.next().captured(1));
                while (parts.hasNext())
                    text += parts.next().captured(1);
                text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
                texts << text;
            }
        }
    }
    return texts;
}

} // namespace

class TextsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also after a failed one, so
    // English set by one row cannot leak into the next.
    void cleanup() { set_language(QStringLiteral("sk")); }

    void slovakReturnsEveryTextUnchanged() {
        set_language(QStringLiteral("sk"));
        // The qualified name is needed: inside a QObject class a plain tr would find QObject::tr.
        QCOMPARE(orvimet::tr(QStringLiteral("Pripravené.")), QStringLiteral("Pripravené."));
        QCOMPARE(orvimet::tr(QStringLiteral("nothing like this")),
                 QStringLiteral("nothing like this"));
    }

    // Rows whose expected text equals the source are near misses or texts without an entry: the
    // lookup must hand them back untouched. They differ from a real key by as little as a full
    // stop, a space or the case of one letter.
    void englishLookup_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Pripraven\u00E9."_qs << u"Ready."_qs;
        QTest::newRow("missing full stop is another key")
            << u"Pripraven\u00E9"_qs << u"Pripraven\u00E9"_qs;
        QTest::newRow("no entry: same text")
            << u"H.264 \u2013 NVIDIA (NVENC)"_qs << u"H.264 \u2013 NVIDIA (NVENC)"_qs;
        QTest::newRow("case matters") << u"pripraven\u00E9."_qs << u"pripraven\u00E9."_qs;
        QTest::newRow("record button, two spaces")
            << u"\u25CF  Nahr\u00E1va\u0165"_qs << u"\u25CF  Record"_qs;
        QTest::newRow("stop button, two spaces")
            << u"\u25A0  Zastavi\u0165"_qs << u"\u25A0  Stop"_qs;
        QTest::newRow("status, one space")
            << u"\u25CF Nahr\u00E1va sa"_qs << u"\u25CF Recording"_qs;
        // The button text has two spaces after the bullet, so the same words with one space are no
        // key, although the status text above does use one.
        QTest::newRow("one space is not two")
            << u"\u25CF Nahr\u00E1va\u0165"_qs << u"\u25CF Nahr\u00E1va\u0165"_qs;
        QTest::newRow("leading space") << u" \u2013 hlavn\u00FD"_qs << u" \u2013 primary"_qs;
        QTest::newRow("trailing space kept")
            << u"Zvukov\u00E9 zariadenia sa zmenili: "_qs << u"Audio devices changed: "_qs;
        QTest::newRow("trailing space required") << u"Zvukov\u00E9 zariadenia sa zmenili:"_qs
                                                 << u"Zvukov\u00E9 zariadenia sa zmenili:"_qs;
        QTest::newRow("ellipsis is one character")
            << u"Spú\u0161\u0165a sa\u2026"_qs << u"Starting\u2026"_qs;
        QTest::newRow("three dots are not an ellipsis")
            << u"Spú\u0161\u0165a sa..."_qs << u"Spú\u0161\u0165a sa..."_qs;
        QTest::newRow("overlay hint, three spaces around the bullet")
            << u"\u0164ahan\u00EDm my\u0161i vyber oblas\u0165 nahr\u00E1vania   \u2022   Esc = zru\u0161i\u0165"_qs
            << u"Drag with the mouse to select the recording area   \u2022   Esc = cancel"_qs;
        // The placeholder comes back unfilled: the lookup translates the words around {exc} and
        // leaves the braces in place.
        QTest::newRow("line break inside")
            << u"Prie\u010Dinok sa ned\u00E1 vytvori\u0165:\n{exc}"_qs
            << u"The folder cannot be created:\n{exc}"_qs;
        QTest::newRow("two line breaks at the end")
            << u"Nahr\u00E1vanie zlyhalo. Posledn\u00E9 riadky v\u00FDstupu FFmpeg:\n\n"_qs
            << u"Recording failed. Last lines of FFmpeg output:\n\n"_qs;
        QTest::newRow("placeholders carried over")
            << u"Ulo\u017Een\u00E9: {name} ({size})"_qs << u"Saved: {name} ({size})"_qs;
        QTest::newRow("incomplete file, three placeholders")
            << u"S\u00FAbor nahr\u00E1vky je ne\u00FApln\u00FD (FFmpeg skon\u010Dil s k\u00F3dom {code}): {name} ({size})."_qs
            << u"The recording file is incomplete (FFmpeg exited with code {code}): {name} ({size})."_qs;
        QTest::newRow("en dash in the quit question")
            << u"Aplik\u00E1cia u\u017E be\u017E\u00ED \u2013 n\u00E1jde\u0161 ju ako ikonu v li\u0161te vedľa hod\u00EDn."_qs
            << u"The application is already running \u2013 find its icon in the tray next to the clock."_qs;
        QTest::newRow("cpu encoder label")
            << u"H.264 \u2013 procesor (libx264)"_qs << u"H.264 \u2013 CPU (libx264)"_qs;
    }

    void englishLookup() {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        // Set again for each row, since cleanup() has gone back to Slovak after the previous one.
        set_language(QStringLiteral("en"));
        QCOMPARE(orvimet::tr(source), expected);
    }

    void audioHintKeepsMarkupAndQuotes() {
        const QString hint =
            u"Zvuk syst\u00E9mu (\u201E\u010Do po\u010Dujem\u201C) sa nahr\u00E1 cez zariadenie "
            u"<b>Stereo Mix</b> (zapni ho v Nastavenia \u203A Zvuk \u203A Nahr\u00E1vanie) alebo "
            u"cez virtu\u00E1lny k\u00E1bel (VB-Cable). Mikrof\u00F3n + syst\u00E9m "
            u"zmie\u0161a\u0161 "
            u"zapnut\u00EDm druh\u00E9ho zariadenia. Bluetooth sl\u00FAchadl\u00E1 s "
            u"mikrof\u00F3nom "
            u"sa po pripojen\u00ED objavia ako \u201EHeadset (\u2026 Hands-Free)\u201C, zoznam sa "
            u"obnov\u00ED automaticky."_qs;
        // Checked before value() is used, so a key that differs by one character is reported as
        // missing and not as a wrong translation.
        QVERIFY(TR_EN().contains(hint));
        const QString english = TR_EN().value(hint);
        QVERIFY(english.startsWith(
            u"System audio (\u201Cwhat you hear\u201D) is recorded through the <b>Stereo Mix</b>"_qs));
        QVERIFY(english.contains(u"Settings \u203A Sound \u203A Recording"_qs));
        QVERIFY(english.endsWith(u"the list refreshes automatically."_qs));
    }

    void tableIsComplete() {
        for (auto it = TR_EN().cbegin(); it != TR_EN().cend(); ++it) {
            QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
            // Every placeholder of the Slovak text must survive in the English one.
            static const QRegularExpression placeholder(QStringLiteral("\\{[a-z]+\\}"));
            // Looks for each name anywhere in the English text, so word order may change. For a
            // key with {name} and {size}, both must occur in the value.
            auto matches = placeholder.globalMatch(it.key());
            while (matches.hasNext())
                QVERIFY2(it.value().contains(matches.next().captured()), qPrintable(it.key()));
        }
    }

    // The English table matches the program: every text the sources show through tr() has an
    // English entry, and every entry is such a text or a label of the option tables.
    void tableMatchesTheTextsShown() {
#ifdef Q_OS_WIN
        // QSKIP leaves the function, so nothing below runs in a Windows build.
        QSKIP("The sources are read by the Linux run; they are the same for both builds.");
#endif
        const QSet<QString> shown = texts_shown_in_sources();
        // With an empty set the loop below would pass without checking anything, so a wrong source
        // path has to fail here.
        QVERIFY2(shown.size() > 50, "the sources were not found or not read");
        for (const QString &text : shown)
            QVERIFY2(TR_EN().contains(text), qPrintable(QStringLiteral("no English: ") + text));

        // The scan finds only literals written inside a call, so labels kept in the option tables
        // are gathered separately. They count only in the second loop: a label may lack an English
        // entry, but an entry must not lack a user.
        QSet<QString> labels;
        for (const QualityLevel &level : QUALITY)
            labels << QString::fromUtf8(level.label);
        for (const EncoderLabel &entry : ENCODER_LABELS)
            labels << entry.label;
        for (auto it = TR_EN().cbegin(); it != TR_EN().cend(); ++it) {
            QVERIFY2(shown.contains(it.key()) || labels.contains(it.key()),
                     qPrintable(QStringLiteral("never shown: ") + it.key()));
        }
    }

    void setLanguageAcceptsOnlyKnownCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("active");
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("sk") << "sk"
                            << "sk";
        QTest::newRow("EN is not a code") << "EN"
                                          << "sk";
        QTest::newRow("de") << "de"
                            << "sk";
        QTest::newRow("empty") << ""
                               << "sk";
    }

    void setLanguageAcceptsOnlyKnownCodes() {
        QFETCH(QString, code);
        QFETCH(QString, active);
        // Starts from English so that the fallback shows: "de" must move the language from en to
        // sk. Starting from Slovak, a code that was simply ignored would give the same result.
        set_language(QStringLiteral("en"));
        set_language(code);
        QCOMPARE(current_language(), active);
    }

    // Stored codes are paired with a locale that would give the other answer: " EN " with sk_SK
    // must yield en, which can only come from the stored value after trimming and lowering. Where
    // the stored value is unusable, the locale decides: Slovak gives sk, anything else here gives
    // en.
    void detectLanguage_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("EN with spaces") << QVariant(QStringLiteral(" EN ")) << "sk_SK"
                                        << "en";
        QTest::newRow("Sk") << QVariant(QStringLiteral("Sk")) << "en_US"
                            << "sk";
        QTest::newRow("tab and newline") << QVariant(QStringLiteral("\ten\n")) << "sk_SK"
                                         << "en";
        QTest::newRow("de falls back to the locale") << QVariant(QStringLiteral("de")) << "sk_SK"
                                                     << "sk";
        QTest::newRow("nothing stored, sk_SK") << QVariant() << "sk_SK"
                                               << "sk";
        QTest::newRow("nothing stored, sk") << QVariant() << "sk"
                                            << "sk";
        QTest::newRow("nothing stored, cs_CZ") << QVariant() << "cs_CZ"
                                               << "en";
        QTest::newRow("nothing stored, en_US") << QVariant() << "en_US"
                                               << "en";
        QTest::newRow("nothing stored, C locale") << QVariant() << "C"
                                                  << "en";
        QTest::newRow("empty text") << QVariant(QString()) << "sk_SK"
                                    << "sk";
        QTest::newRow("a number") << QVariant(42) << "en_US"
                                  << "en";
        // QVariant can turn a list of one string into that string, so a plain toString() would
        // read "en" here. The expected sk shows that a list does not count as a stored code.
        QTest::newRow("a list") << QVariant(QStringList{QStringLiteral("en")}) << "sk_SK"
                                << "sk";
        QTest::newRow("bytes") << QVariant(QByteArray("\xff\xfe")) << "sk_SK"
                               << "sk";
        QTest::newRow("a boolean") << QVariant(true) << "cs_CZ"
                                   << "en";
        // QStringLiteral keeps the full length, so the leading null character is part of the text
        // and does not end it.
        QTest::newRow("garbage text") << QVariant(QStringLiteral("\u0000\uFFFDxx")) << "sk_SK"
                                      << "sk";
    }

    void detectLanguage() {
        QFETCH(QVariant, stored);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The locale is an argument, so these rows give the same result on every machine.
        QCOMPARE(detect_language_from(stored, locale), expected);
    }

    void detectLanguageReadsTheStore() {
        // Declared before the store, so it is destroyed after it: QSettings may still write its
        // file when it goes away, and the folder must exist until then.
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        store.setValue(QStringLiteral("language"), QStringLiteral("  en"));
        QCOMPARE(detect_language(store), QStringLiteral("en"));
        store.setValue(QStringLiteral("language"), 7);
        // The fallback depends on the system locale of the machine running the test, so the
        // expected value is computed with nothing stored instead of being written down.
        const QString fallback = detect_language_from(QVariant(), QLocale::system().name());
        QCOMPARE(detect_language(store), fallback);
    }

    // The first argument is the program name, which neither function treats as an option. From
    // prog, --tray, -x, --tray the restart list is just -x: the name and every --tray are dropped,
    // the rest is kept.
    void trayOptionAndRestartArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QStringList>("restart");
        QTest::newRow("none") << QStringList{"prog"} << false << QStringList{};
        QTest::newRow("tray, other, tray")
            << QStringList{"prog", "--tray", "-x", "--tray"} << true << QStringList{"-x"};
        QTest::newRow("case-sensitive")
            << QStringList{"prog", "--TRAY"} << false << QStringList{"--TRAY"};
        QTest::newRow("program name is not an option")
            << QStringList{"--tray"} << false << QStringList{};
    }

    void trayOptionAndRestartArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, tray);
        QFETCH(QStringList, restart);
        QCOMPARE(has_tray_option(arguments), tray);
        QCOMPARE(restart_arguments(arguments), restart);
    }
};

// Creates a QCoreApplication only, so the test needs no display. The moc file is included after it
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TextsTest)
#include "tst_texts.moc"

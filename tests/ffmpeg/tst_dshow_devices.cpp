// The DirectShow device listing of a Windows FFmpeg, in both layouts it has printed.
#include "ffmpeg/dshow_devices.h"
#include "ffmpeg7_answers.h"
#include "standin.h"

#include <QTest>

using namespace orvimet;

// addColumn and QFETCH find a column's type through Qt's meta types, so this has to come before
// the first use of such a column.
Q_DECLARE_METATYPE(QList<orvimet::AudioDevice>)

namespace QTest {
// Lets a failed QCOMPARE show a device as {Mic | alt} instead of leaving its value out. QTest
// releases the text with delete[], which is why it comes from qstrdup and not from a buffer owned
// here.
template <> char *toString(const orvimet::AudioDevice &device) {
    return qstrdup(qPrintable(QStringLiteral("{%1 | %2}").arg(device.name, device.alt_name)));
}
} // namespace QTest

// Qt Test pairs the slots by name: parse() runs once for each row that parse_data() adds, and
// likewise for the others.
class TestDshowDevices : public QObject {
    Q_OBJECT

private slots:
    // Runs before each row, and cleanup() after it, so a STANDIN_ variable set for one row, or
    // inherited from the shell, cannot change the answer another row gets.
    void init() { standin_test::clear_all(); }
    void cleanup() { standin_test::clear_all(); }
    void line_breaks_data();
    void line_breaks();
    void parse_data();
    void parse();
    void listing_from_ffmpeg_data();
    void listing_from_ffmpeg();
    void ffmpeg_7_listing_data();
    void ffmpeg_7_listing();
};

namespace {

// Dresses each line as FFmpeg logs it on Windows: "Mic" (audio) becomes [dshow @ 000001f2a5c8e940]
// "Mic" (audio) followed by CR LF. The rows therefore also check that the prefix is taken off.
QString prefixed(const QStringList &lines) {
    QString text;
    for (const QString &line : lines)
        text += "[dshow @ 000001f2a5c8e940] " + line + "\r\n";
    return text;
}

// The closing error lines of a listing run. They name no device, so the parser has to pass over
// them; the newer one also carries a bracketed prefix other than dshow's.
const QString DUMMY_OLD = QStringLiteral("dummy: Immediate exit requested\r\n");
const QString DUMMY_NEW =
    QStringLiteral("[in#0 @ 000001f2a5c8e2c0] Error opening input: Immediate exit requested\r\n"
                   "Error opening input file dummy.\r\n");

} // namespace

void TestDshowDevices::line_breaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Three breaks, four parts: the CR LF pair counts once, or an empty line would appear before
    // "d".
    QTest::newRow("LF, CR, CR LF") << "a\nb\rc\r\nd" << QStringList{"a", "b", "c", "d"};
    // A break ends a line and does not open a new one, so nothing empty follows "a".
    QTest::newRow("break at the end") << "a\n" << QStringList{"a"};
    // LF, LF and CR are three breaks between "a" and "b", which leaves two empty lines.
    QTest::newRow("empty lines kept") << "a\n\n\rb" << QStringList{"a", "", "", "b"};
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
    QTest::newRow("VT FF") << "a\vb\fc" << QStringList{"a", "b", "c"};
    // The literals are cut after each escape because a hex escape takes in every hex digit that
    // follows: "\x1cb" would be one character, not 0x1C and "b".
    QTest::newRow("0x1C-0x1E") << "a\x1c"
                                  "b\x1d"
                                  "c\x1e"
                                  "d"
                               << QStringList{"a", "b", "c", "d"};
    QTest::newRow("U+0085 U+2028 U+2029")
        << QStringLiteral("a\u0085b\u2028c\u2029d") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("0x1F is no break") << "a\x1f"
                                         "b"
                                      << QStringList{"a\x1f"
                                                     "b"};
    // No lines at all, rather than one empty line.
    QTest::newRow("empty") << "" << QStringList{};
}

void TestDshowDevices::line_breaks() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(split_lines(text), expected);
}

void TestDshowDevices::parse_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QList<AudioDevice>>("expected");

    // Here the section header decides the kind of device. The leading line feed is the one that
    // joins an empty standard output to standard error. The second audio device has no alternative
    // name and must not inherit "alt-2".
    QTest::newRow("older layout")
        << "\n" +
               prefixed({"DirectShow video devices (some may be both video and audio devices)",
                         " \"Integrated Camera\"", "    Alternative name \"alt-1\"",
                         "DirectShow audio devices", " \"Microphone (USB Audio)\"",
                         "    Alternative name \"alt-2\"", " \"Stereo Mix (HD Audio(R))\""}) +
               DUMMY_OLD
        << QList<AudioDevice>{{"Microphone (USB Audio)", "alt-2"},
                              {"Stereo Mix (HD Audio(R))", ""}};
    // Here each device line carries its own type. The (video) and (none) devices are dropped
    // together with their alternative names: if "alt-4" went to the last audio device, it would
    // replace "alt-3".
    QTest::newRow("newer layout")
        << "\n" +
               prefixed({"\"Integrated Camera\" (video)", "  Alternative name \"alt-1\"",
                         "\"Microphone (USB Audio)\" (audio)", "  Alternative name \"alt-2\"",
                         "\"Headset (Hands-Free)\" (audio)", "  Alternative name \"alt-3\"",
                         "\"Virtual Device\" (none)", "  Alternative name \"alt-4\""}) +
               DUMMY_NEW
        << QList<AudioDevice>{{"Microphone (USB Audio)", "alt-2"},
                              {"Headset (Hands-Free)", "alt-3"}};
    QTest::newRow("empty") << "" << QList<AudioDevice>{};
    // There is no device yet to take "alt-0", so it is dropped and not saved up for "Mic".
    QTest::newRow("alternative name before any device")
        << prefixed({"Alternative name \"alt-0\"", "\"Mic\" (audio)"})
        << QList<AudioDevice>{{"Mic", ""}};
    // Without a type, a quoted line counts only inside the audio section; a header that follows
    // does not reach back to it.
    QTest::newRow("older quoted line before any header")
        << prefixed({"\"Mic\"", "DirectShow audio devices"}) << QList<AudioDevice>{};
    QTest::newRow("audio and video type") << prefixed({"\"Capture Card\" (audio, video)"})
                                          << QList<AudioDevice>{{"Capture Card", ""}};
    // The type is matched with its case, so (Audio) is not (audio).
    QTest::newRow("type Audio capitalised")
        << prefixed({"\"Mic\" (Audio)"}) << QList<AudioDevice>{};
    QTest::newRow("second alternative name wins")
        << prefixed({"\"Mic\" (audio)", "Alternative name \"one\"", "Alternative name \"two\""})
        << QList<AudioDevice>{{"Mic", "two"}};
    QTest::newRow("message between device and alternative name")
        << prefixed({"\"Mic\" (audio)", "Some unrelated message", "Alternative name \"alt\""})
        << QList<AudioDevice>{{"Mic", "alt"}};
    // Neither the prefix nor the indentation is required, and trailing blanks are ignored.
    QTest::newRow("line without prefix")
        << prefixed({"DirectShow audio devices"}) + "  \"Line In (Realtek)\"  \n"
        << QList<AudioDevice>{{"Line In (Realtek)", ""}};
    QTest::newRow("bracket in the name")
        << prefixed({"\"Mic [2]\" (audio)"}) << QList<AudioDevice>{{"Mic [2]", ""}};
    // Only the first bracket is the prefix. Cutting up to the last "] " would leave just 2" of
    // this line.
    QTest::newRow("bracket in the name, older layout")
        << prefixed({"DirectShow audio devices", "\"[Mic] 2\""})
        << QList<AudioDevice>{{"[Mic] 2", ""}};
    QTest::newRow("same name twice") << prefixed({"\"Mic\" (audio)", "\"Mic\" (audio)"})
                                     << QList<AudioDevice>{{"Mic", ""}, {"Mic", ""}};
    // The name runs to the last quote before the type, so inner quotes and "(2)" stay part of it.
    QTest::newRow("quotes and parentheses inside the name")
        << prefixed({"\"Mic \"Pro\" (2) \"x\"\" (audio)"})
        << QList<AudioDevice>{{"Mic \"Pro\" (2) \"x\"", ""}};
    // The video device becomes the current one, so "cam-alt" must not land on "Mic".
    QTest::newRow("video device ends the last device")
        << prefixed({"\"Mic\" (audio)", "\"Cam\" (video)", "Alternative name \"cam-alt\""})
        << QList<AudioDevice>{{"Mic", ""}};
    // Unlike a video device, a header alone does not end the current device, and "alt" still
    // reaches "Mic".
    QTest::newRow("header keeps the last device")
        << prefixed({"DirectShow audio devices", "\"Mic\"", "DirectShow video devices",
                     "Alternative name \"alt\""})
        << QList<AudioDevice>{{"Mic", "alt"}};
    QTest::newRow("older layout, video section")
        << prefixed({"DirectShow video devices", "\"Cam\""}) << QList<AudioDevice>{};
    // Neither line fits a layout: text follows the closing quote in the first and the type in the
    // second.
    QTest::newRow("text after the closing quote")
        << prefixed({"DirectShow audio devices", "\"Mic\" extra", "\"Mic 2\" (audio) x"})
        << QList<AudioDevice>{};
    // Every break here is something other than CR or LF, so the parser must split lines as
    // line_breaks() expects. "C" also shows that a typed line is accepted inside an older-style
    // section.
    QTest::newRow("odd line breaks")
        << QStringLiteral("DirectShow audio devices\u2028\"A\"\vAlternative name \"a\"\f\"B\"\u0085"
                          "\"C\" (audio)\x1c"
                          "Alternative name \"c\"\u2029")
        << QList<AudioDevice>{{"A", "a"}, {"B", ""}, {"C", "c"}};
    QTest::newRow("replacement characters kept")
        << prefixed({"\"Mikrof\uFFFDn\" (audio)"}) << QList<AudioDevice>{{"Mikrof\uFFFDn", ""}};
}

void TestDshowDevices::parse() {
    QFETCH(QString, listing);
    QFETCH(QList<AudioDevice>, expected);
    QCOMPARE(parse_dshow_audio_devices(listing), expected);
}

void TestDshowDevices::listing_from_ffmpeg_data() {
    QTest::addColumn<QByteArray>("layout"); // STANDIN_DSHOW; empty: Debian's own answer
    QTest::addColumn<QStringList>("names");
    // Runs parallel to `names`: entry i tells whether device i has an alternative name.
    QTest::addColumn<QList<bool>>("has_alt");
    QTest::newRow("older") << QByteArray("old")
                           << QStringList{"Microphone (USB Audio)", "Stereo Mix (HD Audio(R))"}
                           << QList<bool>{true, false};
    QTest::newRow("newer") << QByteArray("new")
                           << QStringList{"Microphone (USB Audio)", "Headset (Hands-Free)"}
                           << QList<bool>{true, true};
    QTest::newRow("no devices") << QByteArray("none") << QStringList{} << QList<bool>{};
    QTest::newRow("ffmpeg without dshow") << QByteArray() << QStringList{} << QList<bool>{};
}

void TestDshowDevices::listing_from_ffmpeg() {
    QFETCH(QByteArray, layout);
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, has_alt);
    // Has to precede the listing, since the child gets its environment when it starts. An empty
    // layout removes the variable.
    standin_test::set("STANDIN_DSHOW", layout);
    const QList<AudioDevice> devices = list_dshow_audio_devices(ORVIMET_FFMPEG_STANDIN);
    QStringList got;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        got << devices[i].name;
        // value(i) gives false past the end, so a surplus device cannot index out of range.
        // dshow_id() must be the alternative name where there is one, and otherwise the plain
        // name, as for "Stereo Mix (HD Audio(R))".
        QCOMPARE(devices[i].alt_name.startsWith("@device_cm_"), has_alt.value(i));
        QCOMPARE(devices[i].dshow_id(), has_alt.value(i) ? devices[i].alt_name : devices[i].name);
    }
    QCOMPARE(got, names);
}

// FFmpeg 7's own listing (the layout of FFmpeg 5 and later), as it printed it under Wine with
// two PulseAudio sinks, and without any device. Wine 8's DirectShow audio devices have no output
// pin, so FFmpeg typed them "(none)" and none of them is an audio device to record from; Wine 10
// types them "(audio)" as Windows does, and names its default device "PulseAudio Input".
void TestDshowDevices::ffmpeg_7_listing_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QList<AudioDevice>>("expected");
    const QString sinks = ffmpeg7_answers::answer("", "ffmpeg7-wine-dshow-pulseaudio.err");
    const QString alt = QStringLiteral("@device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\");
    QTest::newRow("Wine 8: every device typed (none)") << sinks << QList<AudioDevice>{};
    // replace() edits in place, hence the copy of `sinks`. The expected names keep their double
    // spaces, and the parenthesis left open in "(USB  Audio" must not confuse the search for the
    // type.
    QTest::newRow("the same devices typed (audio), as on Windows")
        << QString(sinks).replace(QLatin1String("\" (none)"), QLatin1String("\" (audio)"))
        << QList<AudioDevice>{{"Monitor of Linka  (Realtek)", alt + "Monitor of Linka  (Realtek)"},
                              {QStringLiteral("Monitor of Mikrofón (USB  Audio"),
                               alt + QStringLiteral("Monitor of Mikrofón (USB  Audio")},
                              {"PulseAudio", alt + "PulseAudio"}};
    QTest::newRow("Wine 10: the devices typed (audio)")
        << ffmpeg7_answers::answer("", "ffmpeg7-wine10-dshow-pulseaudio.err")
        << QList<AudioDevice>{{"Monitor of Linka  (Realtek)", alt + "Monitor of Linka  (Realtek)"},
                              {QStringLiteral("Monitor of Mikrofón (USB  Audio"),
                               alt + QStringLiteral("Monitor of Mikrofón (USB  Audio")},
                              {"PulseAudio Input", alt + "PulseAudio Input"}};
    QTest::newRow("no device, with Wine's ALSA messages")
        << ffmpeg7_answers::answer("", "ffmpeg7-wine-dshow-no-device.err") << QList<AudioDevice>{};
}

void TestDshowDevices::ffmpeg_7_listing() {
    QFETCH(QString, listing);
    QFETCH(QList<AudioDevice>, expected);
    // An unreadable fixture gives a null text, which parses to no devices; without this check the
    // rows that expect an empty list would pass on it.
    QVERIFY2(listing.contains("Error opening input file dummy."), "the fixture is there");
    QCOMPARE(parse_dshow_audio_devices(listing), expected);
}

QTEST_GUILESS_MAIN(TestDshowDevices)
#include "tst_dshow_devices.moc"

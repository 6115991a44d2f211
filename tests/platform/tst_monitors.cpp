/*
 * Checks how raw display reports become the program's list of monitors. The table tests pass a
 * device name to clean_device_name, or a reported list to arrange_monitors, and compare the
 * answer, order included, with one written out by hand. The remaining tests set flag bits directly
 * on a single report and ask the platform calls what they answer off Windows. The helpers raw and
 * mon take the same arguments, so a report and its expected monitor can be read side by side.
 */
#include "platform/monitors.h"
#include "platform/monitor_text.h"

#include <QCoreApplication>
#include <QtTest>

using namespace orvimet;

namespace {

using RawList = QList<RawMonitorInfo>;
using Monitors = QList<Monitor>;

// Reports hold edges, not sizes, so left 2560 with width 1920 gives a right edge of 4480. The
// primary mark goes into bit 0 of the flags.
RawMonitorInfo raw(const QString &device, int left, int top, int width, int height, bool primary) {
    return RawMonitorInfo{device, left, top, left + width, top + height, primary ? 1u : 0u};
}

Monitor mon(const QString &name, int left, int top, int width, int height, bool primary) {
    return Monitor{name, left, top, width, height, primary};
}

// Expected both when an empty report is arranged and when the displays are listed off Windows.
const Monitor FALLBACK = mon("DISPLAY1", 0, 0, 1920, 1080, true);

} // namespace

class TestMonitors : public QObject {
    Q_OBJECT

private slots:
    void device_names_data();
    void device_names();
    void arrange_data();
    void arrange();
    void flags_other_than_primary_are_ignored();
    void off_windows_answers();
};

void TestMonitors::device_names_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");

    QTest::newRow("prefix removed") << "\\\\.\\DISPLAY1"
                                    << "DISPLAY1";
    QTest::newRow("no prefix") << "DISPLAY2"
                               << "DISPLAY2";
    // Unescaped, the input is \\.\DISPLAY3\\.\x, and both four-character prefixes go.
    QTest::newRow("every occurrence") << "\\\\.\\DISPLAY3\\\\.\\x"
                                      << "DISPLAY3x";
    // One leading backslash does not make the full prefix, so the text comes back unchanged.
    QTest::newRow("single backslash kept") << "\\.\\DISPLAY4"
                                           << "\\.\\DISPLAY4";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMonitors::device_names() {
    QFETCH(QString, device);
    QFETCH(QString, name);
    QCOMPARE(clean_device_name(device), name);
}

void TestMonitors::arrange_data() {
    QTest::addColumn<RawList>("reported");
    QTest::addColumn<Monitors>("expected");

    QTest::newRow("one display") << RawList{raw("\\\\.\\DISPLAY1", 0, 0, 2560, 1440, true)}
                                 << Monitors{mon("DISPLAY1", 0, 0, 2560, 1440, true)};
    // The primary leads although its left edge, 0, lies to the right of -1920. The others follow
    // by left edge, -1920 before 2560.
    QTest::newRow("primary first, then left, then right")
        << RawList{raw("\\\\.\\DISPLAY3", 2560, 0, 1920, 1080, false),
                   raw("\\\\.\\DISPLAY2", -1920, 0, 1920, 1080, false),
                   raw("\\\\.\\DISPLAY1", 0, 0, 2560, 1440, true)}
        << Monitors{mon("DISPLAY1", 0, 0, 2560, 1440, true),
                    mon("DISPLAY2", -1920, 0, 1920, 1080, false),
                    mon("DISPLAY3", 2560, 0, 1920, 1080, false)};
    // Both secondary displays start at 1920, so the top edge decides, and -1080 comes before 0.
    QTest::newRow("same left edge: the higher one first")
        << RawList{raw("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true),
                   raw("\\\\.\\DISPLAY2", 1920, 0, 1920, 1080, false),
                   raw("\\\\.\\DISPLAY3", 1920, -1080, 1920, 1080, false)}
        << Monitors{mon("DISPLAY1", 0, 0, 1920, 1080, true),
                    mon("DISPLAY3", 1920, -1080, 1920, 1080, false),
                    mon("DISPLAY2", 1920, 0, 1920, 1080, false)};
    // The three agree in primary mark, left and top, so the sort has to be stable. Ordering by
    // name would put A first, and ordering by size would move B from the front.
    QTest::newRow("ties keep the reported order")
        << RawList{raw("B", 0, 0, 800, 600, false), raw("A", 0, 0, 1024, 768, false),
                   raw("C", 0, 0, 640, 480, false)}
        << Monitors{mon("B", 0, 0, 800, 600, false), mon("A", 0, 0, 1024, 768, false),
                    mon("C", 0, 0, 640, 480, false)};
    QTest::newRow("no primary reported: by left")
        << RawList{raw("R", 100, 0, 10, 10, false), raw("L", -100, 0, 10, 10, false)}
        << Monitors{mon("L", -100, 0, 10, 10, false), mon("R", 100, 0, 10, 10, false)};
    QTest::newRow("nothing reported: the fallback display") << RawList{} << Monitors{FALLBACK};
}

void TestMonitors::arrange() {
    QFETCH(RawList, reported);
    QFETCH(Monitors, expected);
    QCOMPARE(arrange_monitors(reported), expected);
}

// 0xFFFFFFFE sets every bit but bit 0 and must not mean primary, so a test for nonzero flags would
// fail here. 0x3 sets bit 0 beside another bit and must mean primary, so comparing the flags with
// 1 would fail too.
void TestMonitors::flags_other_than_primary_are_ignored() {
    RawMonitorInfo info = raw("\\\\.\\DISPLAY5", -1280, -1024, 1280, 1024, false);
    info.flags = 0xFFFFFFFEu;
    QCOMPARE(monitor_from_info(info), mon("DISPLAY5", -1280, -1024, 1280, 1024, false));
    info.flags = 0x3u;
    QVERIFY(monitor_from_info(info).primary);
}

// Off Windows the priority call answers false even for this running process, just as it does for 0
// and a negative id.
void TestMonitors::off_windows_answers() {
    if (IS_WINDOWS)
        QSKIP("Windows answers with the real displays");
    QCOMPARE(list_monitors(), Monitors{FALLBACK});
    QCOMPARE(window_rect_for_hwnd(0x1234), std::nullopt);
    QCOMPARE(raise_process_priority(QCoreApplication::applicationPid()), false);
    QCOMPARE(raise_process_priority(0), false);
    QCOMPARE(raise_process_priority(-5), false);
}

QTEST_GUILESS_MAIN(TestMonitors)
#include "tst_monitors.moc"

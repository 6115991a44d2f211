/*
 * Checks how a recording's target decides between fast capture of one display output and GDI
 * capture of the desktop. Each row of choice_data gives a region, a monitor index, the monitors
 * and the probed outputs, and choice compares the whole CaptureTarget that choose_capture returns.
 * Fast capture is expected only when the target lies on one display and that display can be
 * matched to one output by its resolution; the other rows expect GDI. The last test turns a fast
 * target into its GDI retry. A toString overload makes failed comparisons readable.
 */
#include "recording/capture_choice.h"

#include <QtTest>

using namespace orvimet;

namespace {

using Monitors = QList<Monitor>;
using Outputs = QList<DxgiOutput>;
using OptRect = std::optional<QRect>;
using OptInt = std::optional<int>;

// All displays here share one name, so a choice can rest only on their geometry and their place in
// the list.
Monitor display(int left, int top, int width, int height, bool primary = false) {
    return Monitor{QStringLiteral("DISPLAY"), left, top, width, height, primary};
}

// Output, offset and size keep their defaults, because GDI takes the region in desktop coordinates
// and needs no output.
CaptureTarget gdi(const OptRect &region) {
    return CaptureTarget{CAPTURE_GDI, region};
}

// The region stays in desktop coordinates, while offset is measured from the top left corner of
// the chosen display.
CaptureTarget fast(const OptRect &region, int output, IntPair offset, IntPair size) {
    return CaptureTarget{CAPTURE_DDA, region, output, offset, size};
}

const Monitor FULL_HD = display(0, 0, 1920, 1080, true);
// Starts at 1920, exactly where FULL_HD ends, so the two displays share a border without a gap.
const Monitor QHD_RIGHT = display(1920, 0, 2560, 1440);
const Monitor QHD_PRIMARY = display(0, 0, 2560, 1440, true);
const Monitor FULL_HD_LEFT = display(-1920, 0, 1920, 1080);

} // namespace

namespace orvimet {
// QCOMPARE finds this by argument-dependent lookup, so it must stand in the namespace of
// CaptureTarget and not in the unnamed one.
char *toString(const CaptureTarget &t) {
    QString text = t.backend;
    text += t.region ? QStringLiteral(" region %1,%2 %3x%4")
                           .arg(t.region->x())
                           .arg(t.region->y())
                           .arg(t.region->width())
                           .arg(t.region->height())
                     : QStringLiteral(" no region");
    text += QStringLiteral(" output %1").arg(t.output_idx);
    // Offset and size are printed only when held, so an unset size does not look like a size of
    // 0x0 in a failure message.
    if (t.offset)
        text += QStringLiteral(" offset %1,%2").arg(t.offset->first).arg(t.offset->second);
    if (t.size)
        text += QStringLiteral(" size %1x%2").arg(t.size->first).arg(t.size->second);
    // QtTest frees the returned text with delete[], so it must be a qstrdup copy and not a pointer
    // into the temporary byte array.
    return qstrdup(qPrintable(text));
}
} // namespace orvimet

class TestCaptureChoice : public QObject {
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void gdi_retry_keeps_the_fast_size();
};

void TestCaptureChoice::choice_data() {
    QTest::addColumn<OptRect>("region");
    QTest::addColumn<OptInt>("index");
    QTest::addColumn<Monitors>("monitors");
    QTest::addColumn<Outputs>("dxgi");
    QTest::addColumn<CaptureTarget>("expected");

    const Monitors one{FULL_HD};
    const Monitors two{FULL_HD, QHD_RIGHT};
    const Outputs one_out{{0, 1920, 1080}};
    const Outputs two_out{{0, 1920, 1080}, {1, 2560, 1440}};

    QTest::newRow("no outputs: GDI whatever the target")
        << OptRect(QRect(10, 10, 100, 100)) << OptInt() << one << Outputs()
        << gdi(QRect(10, 10, 100, 100));
    QTest::newRow("no outputs, no region")
        << OptRect() << OptInt() << one << Outputs() << gdi(std::nullopt);
    QTest::newRow("no monitors") << OptRect(QRect(0, 0, 100, 100)) << OptInt() << Monitors()
                                 << one_out << gdi(QRect(0, 0, 100, 100));
    // Neither region nor index means the whole desktop. With one display that is the display
    // itself, so fast capture can still serve it.
    QTest::newRow("single display, all monitors")
        << OptRect() << OptInt() << one << one_out << fast(std::nullopt, 0, {0, 0}, {1920, 1080});
    // 960 + 960 = 1920 and 540 + 540 = 1080, so a region may end exactly on the display's edges.
    QTest::newRow("region touching right and bottom edges")
        << OptRect(QRect(960, 540, 960, 540)) << OptInt() << one << one_out
        << fast(QRect(960, 540, 960, 540), 0, {960, 540}, {960, 540});
    // 961 + 960 = 1921 passes the edge at 1920 by one pixel, which is enough to fall back to GDI.
    QTest::newRow("region one pixel past the right edge")
        << OptRect(QRect(961, 540, 960, 540)) << OptInt() << one << one_out
        << gdi(QRect(961, 540, 960, 540));
    // The offset is 2000 - 1920 = 80 across and 100 - 0 = 100 down.
    QTest::newRow("region on the second display")
        << OptRect(QRect(2000, 100, 1280, 720)) << OptInt() << two << two_out
        << fast(QRect(2000, 100, 1280, 720), 1, {80, 100}, {1280, 720});
    // Covers 1800 to 2200 across the border at 1920, and one output cannot supply both parts.
    QTest::newRow("region straddling the border")
        << OptRect(QRect(1800, 100, 400, 300)) << OptInt() << two << two_out
        << gdi(QRect(1800, 100, 400, 300));
    QTest::newRow("region below every display") << OptRect(QRect(0, 1100, 100, 100)) << OptInt()
                                                << two << two_out << gdi(QRect(0, 1100, 100, 100));
    QTest::newRow("all monitors on two displays")
        << OptRect() << OptInt() << two << two_out << gdi(std::nullopt);
    // The region lies wholly on the first display, but both outputs have the same size, so nothing
    // tells which one shows it. GDI avoids recording the wrong screen.
    QTest::newRow("equal resolutions name no output")
        << OptRect(QRect(100, 100, 640, 480)) << OptInt()
        << Monitors{FULL_HD, display(1920, 0, 1920, 1080)}
        << Outputs{{0, 1920, 1080}, {1, 1920, 1080}} << gdi(QRect(100, 100, 640, 480));
    // The only output is 2560x1440, which fits the second display. It is therefore output 0,
    // although that display is second in the list.
    QTest::newRow("missing output: the listed display gets output 0")
        << OptRect(QRect(2000, 0, 640, 480)) << OptInt() << two << Outputs{{0, 2560, 1440}}
        << fast(QRect(2000, 0, 640, 480), 0, {80, 0}, {640, 480});
    // The same probe seen from the first display: no output has its 1920x1080, so it must not be
    // given output 0.
    QTest::newRow("missing output: the other display gets GDI")
        << OptRect(QRect(0, 0, 640, 480)) << OptInt() << two << Outputs{{0, 2560, 1440}}
        << gdi(QRect(0, 0, 640, 480));
    // Left edges may be negative, and the offset is still counted from the display's own corner:
    // -1800 - (-1920) = 120.
    QTest::newRow("display left of the primary")
        << OptRect(QRect(-1800, 200, 800, 600)) << OptInt() << Monitors{QHD_PRIMARY, FULL_HD_LEFT}
        << Outputs{{0, 2560, 1440}, {1, 1920, 1080}}
        << fast(QRect(-1800, 200, 800, 600), 1, {120, 200}, {800, 600});
    QTest::newRow("whole left display by region")
        << OptRect(QRect(-1920, 0, 1920, 1080)) << OptInt() << Monitors{QHD_PRIMARY, FULL_HD_LEFT}
        << Outputs{{0, 2560, 1440}, {1, 1920, 1080}}
        << fast(QRect(-1920, 0, 1920, 1080), 1, {0, 0}, {1920, 1080});
    // The offset is 0,0 although this display starts at 1920, because it is relative to the
    // display.
    QTest::newRow("index picks the monitor's full rectangle")
        << OptRect() << OptInt(1) << two << two_out << fast(std::nullopt, 1, {0, 0}, {2560, 1440});
    // Width and height stay 1365 and 767 in the target, so any rounding an encoder needs has to
    // happen elsewhere.
    QTest::newRow("odd monitor size is not made even")
        << OptRect() << OptInt(0) << Monitors{display(0, 0, 1365, 767, true)}
        << Outputs{{3, 1365, 767}} << fast(std::nullopt, 3, {0, 0}, {1365, 767});
    // The region lies on the first display, so output 0 is expected even though the index names
    // the second.
    QTest::newRow("region wins over the index")
        << OptRect(QRect(10, 20, 300, 200)) << OptInt(1) << two << two_out
        << fast(QRect(10, 20, 300, 200), 0, {10, 20}, {300, 200});
    // An index that names no monitor counts as no index at all. With one display that again means
    // fast capture of the whole of it.
    QTest::newRow("index out of range, single display")
        << OptRect() << OptInt(5) << one << one_out << fast(std::nullopt, 0, {0, 0}, {1920, 1080});
    QTest::newRow("negative index, single display")
        << OptRect() << OptInt(-1) << one << one_out << fast(std::nullopt, 0, {0, 0}, {1920, 1080});
    // The same fallback with two displays means the whole desktop, which only GDI can grab.
    QTest::newRow("index out of range, two displays")
        << OptRect() << OptInt(5) << two << two_out << gdi(std::nullopt);
    // The sole output reports index 2, and that number has to be handed on, not its position 0 in
    // the list.
    QTest::newRow("output index is taken from the probe, not the position")
        << OptRect(QRect(0, 0, 100, 100)) << OptInt() << one << Outputs{{2, 1920, 1080}}
        << fast(QRect(0, 0, 100, 100), 2, {0, 0}, {100, 100});
    // The point 10,10 is inside the display, but a region without area is not treated as lying on
    // it.
    QTest::newRow("empty region lies on no display")
        << OptRect(QRect(10, 10, 0, 0)) << OptInt() << one << one_out << gdi(QRect(10, 10, 0, 0));
}

void TestCaptureChoice::choice() {
    QFETCH(OptRect, region);
    QFETCH(OptInt, index);
    QFETCH(Monitors, monitors);
    QFETCH(Outputs, dxgi);
    QFETCH(CaptureTarget, expected);

    QCOMPARE(choose_capture(region, index, monitors, dxgi), expected);
}

void TestCaptureChoice::gdi_retry_keeps_the_fast_size() {
    // The retry of a fast capture grabs the same place by GDI and sizes its bitrate alike.
    const CaptureTarget chosen = choose_capture(OptRect(QRect(1920 + 80, 100, 1280, 720)), OptInt(),
                                                {FULL_HD, QHD_RIGHT}, {{1, 2560, 1440}});
    // Makes sure the choice was a fast one, since otherwise the retry below would prove nothing.
    QCOMPARE(chosen.backend, CAPTURE_DDA);
    const CaptureTarget retry = gdi_capture(chosen.region, chosen.size);
    // The retry drops output 1 and offset 80,100, which mean nothing to GDI, but keeps the region
    // and the size 1280x720.
    QCOMPARE(retry, (CaptureTarget{CAPTURE_GDI, QRect(2000, 100, 1280, 720), 0, std::nullopt,
                                   IntPair{1280, 720}}));
    QCOMPARE(retry.est_size(), chosen.est_size());
    // Without a region it is the whole desktop.
    QCOMPARE(gdi_capture(std::nullopt), gdi(std::nullopt));
}

QTEST_GUILESS_MAIN(TestCaptureChoice)
#include "tst_capture_choice.moc"

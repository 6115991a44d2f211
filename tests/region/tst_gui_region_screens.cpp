// Two screens, and a screen removed and added while the window runs. On X the screens are RandR
// monitors cut from one virtual display (what Qt reports as two QScreens); under Wine they are
// two monitors of Xorg's dummy driver that tools/windows/e2e-monitors.sh makes, the second one
// left of the primary, so its pixels have negative coordinates, as on a Windows desktop.
#include "region/region_test_access.h"
#include "app/window_test_access.h"
#include "app/scratch_store.h"
#include "ffmpeg/probes.h"
#include "region/region_frame.h"
#include "region/region_overlay.h"
#include "region/region_selector.h"
#include "screen_change.h"
#include "xdo.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace orvimet;

namespace {

using Rect = std::optional<QRect>;

// Every figure of the tests for one arrangement of two screens, in display pixels.
struct Layout {
    QList<QRect> screens; // as Qt lists them, the first being the primary
    // A drag on the second screen and the region it gives.
    QPoint pick_from, pick_to;
    QRect picked;
    // A drag that leaves its screen over the border: the selection stops at the screen's edge.
    QPoint leave_from, leave_to;
    QRect left_behind;
    // A region across the border, and the bounds of the second frame's mask around it.
    QRect across;
    QRect across_second_mask;
    // An edge of that region dragged on the second screen, then one on the first.
    QPoint second_edge_from, second_edge_to;
    QRect after_second_edge;
    QPoint first_edge_from, first_edge_to;
    QRect after_first_edge;
    // Points of the red outline around `after_first_edge`, one on each screen.
    QPoint outline_on_first, outline_on_second;
    // A region on the first screen alone, and a window below the second screen's frame.
    QRect on_first;
    QRect below_on_second;
};

#ifdef Q_OS_WIN
// The primary 1920 × 1080 at 0,0 and a 1280 × 1024 monitor left of it.
const Layout LAYOUT{
    .screens = {QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)},
    .pick_from = QPoint(-1200, 100),
    .pick_to = QPoint(-800, 400),
    .picked = QRect(-1200, 100, 400, 300),
    .leave_from = QPoint(-100, 100),
    .leave_to = QPoint(300, 300),
    .left_behind = QRect(-100, 100, 100, 200),
    // On the second screen the region spans its columns 1080 to 1479.
    .across = QRect(-200, 300, 400, 300),
    .across_second_mask = QRect(1072, 292, 208, 316),
    // Its left edge lies on the second screen, its right edge on the first.
    .second_edge_from = QPoint(-202, 450),
    .second_edge_to = QPoint(-302, 450),
    .after_second_edge = QRect(-300, 300, 500, 300),
    .first_edge_from = QPoint(201, 450),
    .first_edge_to = QPoint(301, 450),
    .after_first_edge = QRect(-300, 300, 600, 300),
    .outline_on_first = QPoint(301, 450),
    .outline_on_second = QPoint(-302, 450),
    .on_first = QRect(100, 100, 400, 300),
    .below_on_second = QRect(-1280, 0, 200, 200),
};
#else
// One 1920 × 1080 display, its left half on its own output and its right half a monitor of its
// own.
const Layout LAYOUT{
    .screens = {QRect(0, 0, 960, 1080), QRect(960, 0, 960, 1080)},
    // On the second screen, in its own coordinates 40..440 × 100..400.
    .pick_from = QPoint(1000, 100),
    .pick_to = QPoint(1400, 400),
    .picked = QRect(1000, 100, 400, 300),
    .leave_from = QPoint(900, 100),
    .leave_to = QPoint(1300, 300),
    .left_behind = QRect(900, 100, 60, 200),
    .across = QRect(800, 300, 400, 300),
    .across_second_mask = QRect(0, 292, 248, 316),
    // Its right edge lies on the second screen, its left edge on the first.
    .second_edge_from = QPoint(1201, 450),
    .second_edge_to = QPoint(1301, 450),
    .after_second_edge = QRect(800, 300, 500, 300),
    .first_edge_from = QPoint(798, 450),
    .first_edge_to = QPoint(698, 450),
    .after_first_edge = QRect(700, 300, 600, 300),
    .outline_on_first = QPoint(698, 450),
    .outline_on_second = QPoint(1301, 450),
    .on_first = QRect(100, 100, 400, 300),
    .below_on_second = QRect(960, 0, 200, 200),
};
#endif

bool frames_follow(RecorderWindow &w) {
    if (inside(w)._frames.size() != QGuiApplication::screens().size())
        return false;
    for (qsizetype i = 0; i < inside(w)._frames.size(); ++i) {
        const RegionFrame *frame = inside(w)._frames.at(i);
        if (!frame->isVisible() || RegionTestAccess::region(*frame) != inside(w).region ||
            RegionTestAccess::screen(*frame) != QGuiApplication::screens().at(i))
            return false;
    }
    return true;
}

// Switches the second screen and waits until Qt reports as many screens as are then left.
bool second_screen(bool on, QSignalSpy &spy) {
    if (!screen_change::switch_second_screen(on) || !spy.wait(30000))
        return false;
    return QTest::qWaitFor([on] { return QGuiApplication::screens().size() == (on ? 2 : 1); },
                           30000);
}

} // namespace

class TestGuiRegionScreens : public QObject {
    Q_OBJECT

    ScratchStore store;
    QProcess compositing;

private slots:
    void initTestCase() {
        if (!IS_WINDOWS) {
            // The monitors must be made while we are connected: a virtual X server that loses
            // its last client starts afresh and forgets them.
            QVERIFY(QProcess::execute(QStringLiteral("xrandr"),
                                      {"--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen"}) ==
                    0);
            QVERIFY(screen_change::switch_second_screen(true));
            const QString compositor = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
            if (!compositor.isEmpty())
                compositing.start(compositor, {});
        }
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        QTRY_COMPARE(screen_change::screen_geometries(), LAYOUT.screens);
    }

    void cleanupTestCase() {
        compositing.terminate();
        compositing.waitForFinished();
    }

    void one_overlay_per_screen() {
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        selector.start();
        QCOMPARE(RegionTestAccess::overlays(selector).size(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(QTest::qWaitForWindowExposed(RegionTestAccess::overlays(selector).at(i)));
            QCOMPARE(RegionTestAccess::overlays(selector).at(i)->geometry(),
                     QGuiApplication::screens().at(i)->geometry());
        }
        xdo::screenshot(QStringLiteral("screens-overlays.png"));
        QVERIFY(xdo::drag(LAYOUT.pick_from, LAYOUT.pick_to));
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<Rect>(), Rect(LAYOUT.picked));
    }

    void selection_stops_at_the_screen_edge() {
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        selector.start();
        for (RegionOverlay *overlay : std::as_const(RegionTestAccess::overlays(selector)))
            QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QVERIFY(xdo::drag(LAYOUT.leave_from, LAYOUT.leave_to));
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<Rect>(), Rect(LAYOUT.left_behind));
    }

    void frames_on_both_screens_and_screen_changes() {
        // Qt opens a window centred on the screen that holds the pointer.
        QVERIFY(xdo::move(LAYOUT.screens.first().center()));
        RecorderWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        inside(w).radio_region->setChecked(true);
        inside(w)._region_picked(LAYOUT.across);
        QVERIFY(frames_follow(w));
        for (RegionFrame *frame : std::as_const(inside(w)._frames)) {
            QVERIFY(QTest::qWaitForWindowExposed(frame));
            QTRY_VERIFY(frame->mask() != QRegion(0, 0, 1, 1));
        }
        QCOMPARE(inside(w)._frames.at(1)->mask().boundingRect(), LAYOUT.across_second_mask);

        // An edge on the second screen, then one on the first: each drag updates both frames.
        QVERIFY(xdo::drag(LAYOUT.second_edge_from, LAYOUT.second_edge_to));
        QTRY_COMPARE(inside(w).region, Rect(LAYOUT.after_second_edge));
        QVERIFY(frames_follow(w));
        const QRect second = LAYOUT.after_second_edge;
        QCOMPARE(inside(w).region_label->text(), QStringLiteral("X %1, Y %2  –  %3 × %4 px")
                                                     .arg(second.x())
                                                     .arg(second.y())
                                                     .arg(second.width())
                                                     .arg(second.height()));
        QVERIFY(xdo::drag(LAYOUT.first_edge_from, LAYOUT.first_edge_to));
        QTRY_COMPARE(inside(w).region, Rect(LAYOUT.after_first_edge));
        QVERIFY(frames_follow(w));
        if (xdo::composited(compositing)) {
            // The outline is drawn on both screens, on each beside its part of the region, and
            // no longer where the edges were before the drags, now inside the region.
            for (const QPoint at : {LAYOUT.outline_on_first, LAYOUT.outline_on_second})
                QTRY_VERIFY(screen_change::red_at(at));
            for (const QPoint at : {LAYOUT.second_edge_from, LAYOUT.first_edge_from})
                QVERIFY2(
                    !screen_change::red_at(at),
                    qPrintable(QStringLiteral("outline left at %1,%2").arg(at.x()).arg(at.y())));
        }
        xdo::screenshot(QStringLiteral("screens-frame-across.png"));

        // A region on the first screen alone: the second frame keeps one pixel and lets clicks
        // through to what lies below it.
        inside(w)._region_dragged(LAYOUT.on_first);
        QTRY_COMPARE(inside(w)._frames.at(1)->mask(), QRegion(0, 0, 1, 1));
        QPushButton below(QStringLiteral("below"));
        below.setWindowFlags(Qt::FramelessWindowHint);
        below.setGeometry(LAYOUT.below_on_second);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        inside(w)._frames.at(1)->raise();
        QSignalSpy pressed(&below, &QPushButton::pressed);
        QVERIFY(xdo::click(LAYOUT.below_on_second.center()));
        QVERIFY(pressed.wait());
        below.hide();

        // The monitor list names every display; the second one is chosen. Off Windows the
        // platform reports one display, so the list is made as it was on a desktop of two.
        if (!IS_WINDOWS) {
            inside(w).monitors = {Monitor{"DISPLAY1", 0, 0, 1920, 1080, true},
                                  Monitor{"DISPLAY2", 1920, 0, 1920, 1080, false}};
            inside(w)._rebuild_monitor_combo(inside(w).monitors);
        }
        QCOMPARE(inside(w).monitors.size(), 2);
        QCOMPARE(inside(w).monitor_combo->count(), 3);
        inside(w).monitor_combo->setCurrentIndex(2);
        inside(w)._force_gdi = true;
        // A path of its own: the probe of this FFmpeg runs again after the change and finds
        // no Desktop Duplication, which no FFmpeg there is can answer otherwise.
        inside(w).ffmpeg_path = QStringLiteral("/nonexistent/ffmpeg");
        inside(w).dxgi_outputs = {DxgiOutput{7, 1, 1}};
        const ProbeKey cached =
            probe_key(ProbeKind::Encoder, inside(w).ffmpeg_path, QStringLiteral("h264_nvenc"));
        _probe_cache[cached] = true;
        const QList<RegionFrame *> old_frames = inside(w)._frames;
        QList<QPointer<RegionFrame>> watched(old_frames.begin(), old_frames.end());

        // Remove the second screen while the window runs.
        QSignalSpy removed(qApp, &QGuiApplication::screenRemoved);
        QVERIFY(second_screen(false, removed));
        QTRY_VERIFY(
            std::none_of(watched.begin(), watched.end(), [](const auto &f) { return bool(f); }));
        QVERIFY(frames_follow(w));
        QCOMPARE(inside(w).region, Rect(LAYOUT.on_first));
        QVERIFY(!inside(w)._force_gdi);
        QVERIFY(!_probe_cache.count(cached));
        QVERIFY(inside(w).dxgi_outputs.isEmpty()); // probed again: no Desktop Duplication here
        QCOMPARE(inside(w).monitors.size(), 1);
        xdo::screenshot(QStringLiteral("screens-one-left.png"));
        // DISPLAY2 is gone: the list names the current displays, all monitors chosen.
        QCOMPARE(inside(w).monitor_combo->count(), inside(w).monitors.size() + 1);
        QCOMPARE(inside(w).monitor_combo->currentIndex(), 0);
        QVERIFY(!inside(w).monitor_combo->currentData().isValid());
        QCOMPARE(inside(w).monitor_combo->itemData(1).toInt(), 0);

        // Add it back: one frame per screen again, and a kept choice stays chosen.
        inside(w).monitor_combo->setCurrentIndex(1);
        inside(w)._force_gdi = true;
        QSignalSpy added(qApp, &QGuiApplication::screenAdded);
        QVERIFY(second_screen(true, added));
        QTRY_COMPARE(screen_change::screen_geometries(), LAYOUT.screens);
        QTRY_VERIFY(frames_follow(w));
        QCOMPARE(inside(w).region, Rect(LAYOUT.on_first));
        QVERIFY(!inside(w)._force_gdi);
        QCOMPARE(inside(w).monitor_combo->count(), inside(w).monitors.size() + 1);
        QCOMPARE(inside(w).monitor_combo->currentIndex(), 1);
        QCOMPARE(inside(w).monitor_combo->currentData().toInt(), 0);
        QVERIFY(inside(w).monitors.first().primary);

        // A recording start after all this reads a monitor the list still has.
        QString error;
        inside(w).radio_full->setChecked(true);
        QVERIFY(inside(w)._capture_target(error).has_value());
    }
};

QTEST_MAIN(TestGuiRegionScreens)
#include "tst_gui_region_screens.moc"

// Two screens made of RandR monitors on one X display (what Qt reports as two QScreens), and
// screens added and removed while the window runs.
#include "region/region_test_access.h"
#include "app/window_test_access.h"
#include "app/scratch_store.h"
#include "ffmpeg/probes.h"
#include "region/region_frame.h"
#include "region/region_overlay.h"
#include "region/region_selector.h"
#include "xdo.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace orvimet;

namespace {

using Rect = std::optional<QRect>;

bool xrandr(const QStringList &args) {
    return QProcess::execute(QStringLiteral("xrandr"), args) == 0;
}

// Left half on the display's own output, right half as a monitor of its own.
bool split_display() {
    return xrandr({"--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen"}) &&
           xrandr({"--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none"});
}

QList<QRect> screen_geometries() {
    QList<QRect> out;
    for (QScreen *screen : QGuiApplication::screens())
        out << screen->geometry();
    return out;
}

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

} // namespace

class TestGuiRegionScreens : public QObject {
    Q_OBJECT

    ScratchStore store;

private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        QSKIP("drives an X display with xdotool and xrandr; Windows has neither");
#endif
        // The monitors must be made while we are connected: a virtual X server that loses its
        // last client starts afresh and forgets them.
        QVERIFY(split_display());
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        QTRY_COMPARE(screen_geometries(),
                     (QList<QRect>{QRect(0, 0, 960, 1080), QRect(960, 0, 960, 1080)}));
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
        // On the second screen, in its own coordinates 40..440 × 100..400.
        QVERIFY(xdo::drag({1000, 100}, {1400, 400}));
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<Rect>(), Rect(QRect(1000, 100, 400, 300)));
    }

    void selection_stops_at_the_screen_edge() {
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        selector.start();
        for (RegionOverlay *overlay : std::as_const(RegionTestAccess::overlays(selector)))
            QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QVERIFY(xdo::drag({900, 100}, {1300, 300}));
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<Rect>(), Rect(QRect(900, 100, 60, 200)));
    }

    void frames_on_both_screens_and_screen_changes() {
        RecorderWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        inside(w).radio_region->setChecked(true);
        inside(w)._region_picked(QRect(800, 300, 400, 300)); // across the border at 960
        QVERIFY(frames_follow(w));
        for (RegionFrame *frame : std::as_const(inside(w)._frames)) {
            QVERIFY(QTest::qWaitForWindowExposed(frame));
            QTRY_VERIFY(frame->mask() != QRegion(0, 0, 1, 1));
        }
        QCOMPARE(inside(w)._frames.at(1)->mask().boundingRect(), QRect(0, 292, 248, 316));

        // The right edge lies on the second screen; dragging it there updates both frames.
        QVERIFY(xdo::drag({1201, 450}, {1301, 450}));
        QTRY_COMPARE(inside(w).region, Rect(QRect(800, 300, 500, 300)));
        QVERIFY(frames_follow(w));
        QCOMPARE(inside(w).region_label->text(), QStringLiteral("X 800, Y 300  –  500 × 300 px"));
        // The left edge lies on the first one.
        QVERIFY(xdo::drag({798, 450}, {698, 450}));
        QTRY_COMPARE(inside(w).region, Rect(QRect(700, 300, 600, 300)));
        QVERIFY(frames_follow(w));

        // A region wholly on the first screen: the second frame keeps one pixel and lets clicks
        // through to what lies below it.
        inside(w)._region_dragged(QRect(100, 100, 400, 300));
        QTRY_COMPARE(inside(w)._frames.at(1)->mask(), QRegion(0, 0, 1, 1));
        QPushButton below(QStringLiteral("below"));
        below.setWindowFlags(Qt::FramelessWindowHint);
        below.setGeometry(960, 0, 200, 200);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        inside(w)._frames.at(1)->raise();
        QSignalSpy pressed(&below, &QPushButton::pressed);
        QVERIFY(xdo::click({960, 0}));
        QVERIFY(pressed.wait());

        // A stale monitor list, as made from an earlier set of displays, with the second one
        // chosen.
        inside(w).monitors = {Monitor{"DISPLAY1", 0, 0, 1920, 1080, true},
                              Monitor{"DISPLAY2", 1920, 0, 1920, 1080, false}};
        inside(w)._rebuild_monitor_combo(inside(w).monitors);
        inside(w).monitor_combo->setCurrentIndex(2);
        inside(w)._force_gdi = true;
        inside(w).ffmpeg_path = QStringLiteral("/nonexistent/ffmpeg");
        inside(w).dxgi_outputs = {DxgiOutput{7, 1, 1}};
        const ProbeKey cached =
            probe_key(ProbeKind::Encoder, inside(w).ffmpeg_path, QStringLiteral("h264_nvenc"));
        _probe_cache[cached] = true;
        const QList<RegionFrame *> old_frames = inside(w)._frames;
        QList<QPointer<RegionFrame>> watched(old_frames.begin(), old_frames.end());

        // Remove the second screen while the window runs.
        QSignalSpy removed(qApp, &QGuiApplication::screenRemoved);
        QVERIFY(xrandr({"--delmonitor", "RIGHT"}));
        QVERIFY(removed.wait());
        QTRY_COMPARE(QGuiApplication::screens().size(), 1);
        QTRY_VERIFY(
            std::none_of(watched.begin(), watched.end(), [](const auto &f) { return bool(f); }));
        QVERIFY(frames_follow(w));
        QCOMPARE(inside(w).region, Rect(QRect(100, 100, 400, 300)));
        QVERIFY(!inside(w)._force_gdi);
        QVERIFY(!_probe_cache.count(cached));
        QVERIFY(inside(w).dxgi_outputs.isEmpty()); // probed again: no Desktop Duplication here
        QCOMPARE(inside(w).monitors.size(), 1);
        // DISPLAY2 is gone: the list names the current displays, all monitors chosen.
        QCOMPARE(inside(w).monitor_combo->count(), inside(w).monitors.size() + 1);
        QCOMPARE(inside(w).monitor_combo->currentIndex(), 0);
        QVERIFY(!inside(w).monitor_combo->currentData().isValid());
        QCOMPARE(inside(w).monitor_combo->itemData(1).toInt(), 0);

        // Add it back: one frame per screen again, and a kept choice stays chosen.
        inside(w).monitor_combo->setCurrentIndex(1);
        inside(w)._force_gdi = true;
        QSignalSpy added(qApp, &QGuiApplication::screenAdded);
        QVERIFY(xrandr({"--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none"}));
        QVERIFY(added.wait());
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        QTRY_VERIFY(frames_follow(w));
        QCOMPARE(inside(w).region, Rect(QRect(100, 100, 400, 300)));
        QVERIFY(!inside(w)._force_gdi);
        QCOMPARE(inside(w).monitor_combo->currentIndex(), 1);
        QCOMPARE(inside(w).monitor_combo->currentData().toInt(), 0);

        // A recording start after all this reads a monitor the list still has.
        QString error;
        inside(w).radio_full->setChecked(true);
        QVERIFY(inside(w)._capture_target(error).has_value());
    }
};

QTEST_MAIN(TestGuiRegionScreens)
#include "tst_gui_region_screens.moc"

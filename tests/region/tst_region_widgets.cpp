// The overlay, the selector and the frame as widgets, on three simulated screens of different
// device-pixel ratios (Qt's offscreen platform), driven with synthetic mouse and key events.
#include "region/region_test_access.h"
#include "region/region_frame.h"
#include "region/region_overlay.h"
#include "region/region_selector.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orvimet;

namespace {

// Screen 0 at (0, 0) with ratio 1.25, screen 1 right of it with ratio 1.5 (physical corner
// 1536 × 1.5 = 2304), screen 2 left of the primary with ratio 1 (physical corner -1920).
const char *SCREENS = R"({"screens":[
 {"name":"A","x":0,"y":0,"width":1536,"height":864,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1.25},
 {"name":"B","x":1536,"y":0,"width":1280,"height":720,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1.5},
 {"name":"C","x":-1920,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";

// Indexes follow the order of the entries in SCREENS, so 0, 1 and 2 have the ratios 1.25, 1.5 and
// 1.
QScreen *screen(int i) {
    return QGuiApplication::screens().at(i);
}

// Positions are logical and relative to the widget. The halfway move makes the widget handle an
// intermediate position before the final one, as in a real drag.
void drag(QWidget *w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

// Looks at alpha alone; an image without pixels counts as transparent.
bool all_transparent(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

class TestRegionWidgets : public QObject {
    Q_OBJECT

private slots:
    // Proves that the platform plugin took the screen description. If this fails, Qt Test skips
    // the other slots, which would otherwise index screens that do not exist.
    void initTestCase() { QCOMPARE(QGuiApplication::screens().size(), 3); }

    // Each row goes from widget positions through the selection, both end points included, to
    // global physical pixels. On screen 0 columns 100 to 399 are 300 wide, 300 × 1.25 = 375,
    // evened to 374.
    void overlay_reports_physical_pixels_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("1.25 at the origin, odd width dropped")
            << 0 << QPoint(100, 50) << QPoint(399, 249) << QRect(125, 62, 374, 250);
        // The origin is the screen's physical corner 2304. Logical 101 adds 152, and the 301
        // columns up to 401 become 452.
        QTest::newRow("1.5 right of the primary")
            << 1 << QPoint(101, 51) << QPoint(401, 251) << QRect(2304 + 152, 76, 452, 302);
        QTest::newRow("1.0 left of the primary")
            << 2 << QPoint(10, 20) << QPoint(650, 499) << QRect(-1910, 20, 640, 480);
        QTest::newRow("smallest accepted at 1.5 is 12 × 12")
            << 1 << QPoint(100, 100) << QPoint(107, 107) << QRect(2304 + 150, 150, 12, 12);
        // Logical columns 1800 to 1919 and rows 1000 to 1079 remain, 120 × 80. The left side is
        // -1920 + 1800 = -120.
        QTest::newRow("cut at the screen's edge")
            << 2 << QPoint(1800, 1000) << QPoint(2500, 1500) << QRect(-120, 1000, 120, 80);
        // The backward drag yields 199 × 49 at (101, 151), as in the selection table, and each
        // side then loses its odd pixel.
        QTest::newRow("upwards and to the left")
            << 2 << QPoint(300, 200) << QPoint(100, 150) << QRect(-1920 + 101, 151, 198, 48);
    }
    void overlay_reports_physical_pixels() {
        QFETCH(int, screen);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, expected);
        // The fetched int hides the helper of the same name, so the helper is reached with the
        // leading colons.
        RegionOverlay overlay(::screen(screen));
        QCOMPARE(overlay.geometry(), ::screen(screen)->geometry());
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        QSignalSpy selected(&overlay, &RegionOverlay::selected);
        QSignalSpy cancelled(&overlay, &RegionOverlay::cancelled);
        drag(&overlay, from, to);
        QCOMPARE(cancelled.count(), 0);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().toRect(), expected);
        // A finished drag leaves neither start nor current point behind, so later moves cannot
        // extend it.
        QVERIFY(!RegionTestAccess::origin(overlay) && !RegionTestAccess::current(overlay));
    }

    // The number picks the branch of the switch in the partner slot. Each way must end in one
    // cancelled signal and no selected one.
    void overlay_cancels_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("click") << 0;
        QTest::newRow("7 × 7") << 1;
        QTest::newRow("escape") << 2;
        QTest::newRow("right button during a drag") << 3;
    }
    void overlay_cancels() {
        QFETCH(int, how);
        RegionOverlay overlay(screen(2));
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        QSignalSpy selected(&overlay, &RegionOverlay::selected);
        QSignalSpy cancelled(&overlay, &RegionOverlay::cancelled);
        switch (how) {
        case 0:
            QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(100, 100));
            break;
        case 1:
            // 100 to 106 counts 7 pixels, one short of the 8 × 8 that the table above accepts.
            drag(&overlay, QPoint(100, 100), QPoint(106, 106));
            break;
        case 2:
            QTest::keyClick(&overlay, Qt::Key_Escape);
            break;
        case 3:
            // The left button is still down when the right one is pressed; the press alone
            // cancels, without waiting for a release.
            QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(100, 100));
            QTest::mouseMove(&overlay, QPoint(400, 400));
            QTest::mousePress(&overlay, Qt::RightButton, {}, QPoint(400, 400));
            break;
        }
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(selected.count(), 0);
    }

    void overlay_ignores_moves_without_a_drag_and_other_keys() {
        RegionOverlay overlay(screen(2));
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        QSignalSpy cancelled(&overlay, &RegionOverlay::cancelled);
        // No button is down, so the position must not be recorded as the current point of a drag.
        QTest::mouseMove(&overlay, QPoint(300, 300));
        QVERIFY(!RegionTestAccess::current(overlay));
        QTest::keyClick(&overlay, Qt::Key_A);
        // A release without an earlier press is not a click, and so does not cancel.
        QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(300, 300));
        QCOMPARE(cancelled.count(), 0);
        QVERIFY(overlay.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(overlay.cursor().shape(), Qt::CrossCursor);
        QVERIFY(overlay.windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                Qt::Tool));
    }

    void overlay_paints_dim_hole_and_outline() {
        RegionOverlay overlay(screen(2));
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        // The accessors give references, so the selection is set without any mouse event: columns
        // 100 to 499, rows 100 to 299.
        RegionTestAccess::origin(overlay) = QPoint(100, 100);
        RegionTestAccess::current(overlay) = QPoint(499, 299);
        // grab() renders the widget afresh, so no update is needed after setting the points.
        // Screen 2 has ratio 1, which makes image pixels equal to logical positions.
        const QImage image = overlay.grab().toImage();
        QCOMPARE(qAlpha(image.pixel(50, 50)), 110);                                // dimmed outside
        QCOMPARE(qAlpha(image.pixel(300, 200)), 0);                                // clear inside
        // QColor built from a pixel value drops the alpha, so this compares the colour alone. Five
        // rows below the top side, at (200, 105), the picture is clear again, which shows how thin
        // the outline is.
        QCOMPARE(QColor(image.pixel(100, 200)).name(), QStringLiteral("#ff5252")); // outline
        QCOMPARE(qAlpha(image.pixel(200, 105)), 0);
    }

    void selector_reports_once_and_closes_every_overlay() {
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        selector.start();
        QCOMPARE(RegionTestAccess::overlays(selector).size(), 3);
        // QPointer turns null when its object is deleted, which lets the test see the overlays go
        // after the selector has dropped them.
        QList<QPointer<RegionOverlay>> overlays;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(RegionTestAccess::screen(*RegionTestAccess::overlays(selector).at(i)),
                     screen(i));
            QVERIFY(RegionTestAccess::overlays(selector).at(i)->isVisible());
            overlays << RegionTestAccess::overlays(selector).at(i);
        }
        // Focus arrives through the event loop, hence the polling. The first overlay needs it for
        // Escape to reach a widget.
        QTRY_COMPARE(QApplication::focusWidget(), RegionTestAccess::overlays(selector).first());
        drag(overlays.at(2), QPoint(10, 20), QPoint(650, 499));
        // The overlay must still exist at this point. The selector empties its list at once but
        // lets the objects live until the event loop runs; the answer came from inside an
        // overlay's own mouse handler, so deleting there would pull the object away under running
        // code.
        emit overlays.at(0)->cancelled(); // a second answer in the same run counts for nothing
        QCOMPARE(finished.count(), 1);
        const auto rect = finished.first().first().value<std::optional<QRect>>();
        QCOMPARE(rect, std::optional<QRect>(QRect(-1910, 20, 640, 480)));
        QVERIFY(RegionTestAccess::overlays(selector).isEmpty());
        QTRY_VERIFY(!overlays.at(0) && !overlays.at(1) && !overlays.at(2));

        // A new run starts afresh and may be cancelled.
        selector.start();
        QTest::keyClick(RegionTestAccess::overlays(selector).first(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 2);
        // A cancelled run also emits finished, with an empty optional in place of a rectangle.
        QCOMPARE(finished.last().first().value<std::optional<QRect>>(), std::optional<QRect>());
    }

    // Screen 1 starts at physical 2304, and the region lies 152 to the right of that. This is the
    // same offset as in the geometry example, so mask and hit positions are the same numbers.
    void frame_maps_masks_and_hits() {
        RegionFrame frame(screen(1));
        QVERIFY(frame.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(frame.testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(!frame.isVisible());
        const QRect region(2304 + 152, 76, 452, 302);
        frame.set_region(region);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QRegion expected = QRegion(QRect(QPoint(93, 42), QPoint(410, 259))) -
                                 QRegion(QRect(QPoint(105, 54), QPoint(398, 247)));
        QTRY_COMPARE(frame.mask(), expected);
        QCOMPARE(RegionTestAccess::hit_edges(frame, QPoint(95, 150)),
                 std::optional<region::Edges>({true, false, false, false}));

        // Hovering without a button goes through the window, as the platform delivers it.
        QTest::mouseMove(frame.windowHandle(), QPoint(398, 247));
        QCOMPARE(frame.cursor().shape(), Qt::SizeFDiagCursor);
        QTest::mouseMove(frame.windowHandle(), QPoint(100, 150));
        QCOMPARE(frame.cursor().shape(), Qt::SizeHorCursor);
        QTest::mouseMove(frame.windowHandle(), QPoint(250, 150));
        QCOMPARE(frame.cursor().shape(), Qt::ArrowCursor);
    }

    void frame_drag_resizes_and_reports_each_step() {
        RegionFrame frame(screen(1));
        frame.set_region(QRect(2304 + 150, 150, 640, 480)); // logical (100, 100) 426.67 × 320
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QSignalSpy changed(&frame, &RegionFrame::regionChanged);
        // 640 / 1.5 = 426.67 puts the right side at 526.67, and the last column of the aligned
        // rectangle is 526.
        const QPoint right_edge(526, 200);
        QVERIFY(RegionTestAccess::hit_edges(frame, right_edge).has_value());
        QTest::mousePress(&frame, Qt::LeftButton, {}, right_edge);
        QVERIFY(RegionTestAccess::dragging(frame));
        // 3 × 1.5 = 4.5 rounds to the even 4, so the width grows to 644. The 50 pixels downwards
        // have no effect, as the right edge alone was grabbed.
        QTest::mouseMove(&frame, right_edge + QPoint(3, 50));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toRect(), QRect(2304 + 150, 150, 644, 480)); // 4.5 -> 4
        // The release is a step of its own, with its own position and its own signal: -1500
        // physical pixels are stopped at the minimum width of 32.
        QTest::mouseRelease(&frame, Qt::LeftButton, {}, right_edge + QPoint(-1000, 0));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toRect(), QRect(2304 + 150, 150, 32, 480));
        QVERIFY(!RegionTestAccess::dragging(frame));
        // The frame keeps the last reported region itself; nobody has to hand it back through
        // set_region.
        QCOMPARE(RegionTestAccess::region(frame),
                 std::optional<QRect>(QRect(2304 + 150, 150, 32, 480)));
    }

    void frame_locked_ignores_the_mouse_and_stays_visible() {
        RegionFrame frame(screen(2));
        frame.set_region(QRect(-1920 + 100, 100, 640, 480));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(100, 300));
        QVERIFY(RegionTestAccess::dragging(frame));
        frame.set_locked(true);
        QVERIFY(!RegionTestAccess::dragging(frame)); // locking ends a drag
        // Qt hides a window when its flags are changed through setWindowFlags, so visibility and
        // geometry are checked after locking and visibility again after unlocking.
        QVERIFY(frame.isVisible());
        QVERIFY(frame.windowFlags().testFlag(Qt::WindowTransparentForInput));
        QCOMPARE(frame.geometry(), screen(2)->geometry());
        QSignalSpy changed(&frame, &RegionFrame::regionChanged);
        // This event goes straight to the widget, past the input-transparent window flag, so the
        // frame's own handlers have to refuse it while locked.
        QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(100, 300));
        QTest::mouseMove(&frame, QPoint(50, 300));
        QVERIFY(!RegionTestAccess::dragging(frame));
        QCOMPARE(changed.count(), 0);
        frame.set_locked(false);
        QVERIFY(!frame.windowFlags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(frame.isVisible());
    }

    // The region covers columns 100 to 739 and rows 100 to 579. Going outwards come one clear
    // pixel, two red ones and a half-clear white one: 99, then 98 and 97, then 96 on the left, and
    // 740, then 741 and 742, then 743 on the right.
    void frame_paints_only_outside_the_region() {
        RegionFrame frame(screen(2));
        frame.set_region(QRect(-1920 + 100, 100, 640, 480));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QImage image = frame.grab().toImage();
        for (const int x : {97, 98})
            QCOMPARE(QColor(image.pixel(x, 300)).name(), QStringLiteral("#ff5252"));
        QCOMPARE(qAlpha(image.pixel(99, 300)), 0);   // the gap
        QCOMPARE(qAlpha(image.pixel(96, 300)), 200); // white line
        QCOMPARE(qAlpha(image.pixel(95, 300)), 0);
        QCOMPARE(QColor(image.pixel(741, 300)).name(), QStringLiteral("#ff5252"));
        QCOMPARE(qAlpha(image.pixel(740, 300)), 0);
        QCOMPARE(qAlpha(image.pixel(743, 300)), 200);
        QCOMPARE(QColor(image.pixel(300, 97)).name(), QStringLiteral("#ff5252"));
        // The last row of the region is 579, so 580 is the gap and 581 and 582 are red.
        QCOMPARE(QColor(image.pixel(300, 582)).name(), QStringLiteral("#ff5252"));
        // Nothing inside the region.
        QVERIFY(all_transparent(image.copy(100, 100, 640, 480)));
    }

    // A frame whose region lies on another screen stays shown but draws nothing and keeps the
    // one-pixel mask. That pixel at (0, 0) must not count as an edge.
    void frame_of_another_screen_stays_empty() {
        RegionFrame frame(screen(0));
        frame.set_region(QRect(-1920 + 100, 100, 640, 480)); // wholly on screen 2
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_COMPARE(frame.mask(), QRegion(0, 0, 1, 1));
        QVERIFY(all_transparent(frame.grab().toImage()));
        QVERIFY(!RegionTestAccess::hit_edges(frame, QPoint(0, 0)));
        frame.set_region(std::nullopt);
        QCOMPARE(frame.mask(), QRegion(0, 0, 1, 1));
    }
};

// Written out by hand because the platform variable has to be set before the QApplication exists;
// the plugin is loaded, and reads its screens, while that object is constructed. The temporary
// directory is declared first and so outlives the application.
int main(int argc, char **argv) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    {
        // The inner block ends the life of the file object, which flushes and closes it before the
        // plugin opens the same path.
        QFile file(config);
        // Without the screen description the tests make no sense, so the program stops with its
        // own exit code instead of running them.
        if (!file.open(QIODevice::WriteOnly) || file.write(SCREENS) < 0)
            return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestRegionWidgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_region_widgets.moc"

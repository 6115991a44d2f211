// The overlay and the frame on a real X display scaled by the fractional ratio 1.5: the pointer
// works in the display's pixels, the windows in logical ones, the region in physical ones.
#include "region/region_test_access.h"
#include "region/region_frame.h"
#include "region/region_overlay.h"
#include "region/region_selector.h"
#include "xdo.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace orvimet;

using Rect = std::optional<QRect>;

class TestGuiRegionHidpi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        QSKIP("drives an X display with xdotool and xrandr; Windows has neither");
#endif
        QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), 1.5);
        QCOMPARE(screen->geometry(), QRect(0, 0, 1280, 720));
    }

    void drag_out_a_region() {
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        selector.start();
        QVERIFY(QTest::qWaitForWindowExposed(RegionTestAccess::overlays(selector).first()));
        // Display pixels 150..1110 are logical 100..740: 641 × 481 logical pixels, which are
        // 961.5 × 721.5 physical, rounded to even 962 × 722.
        QVERIFY(xdo::drag({150, 150}, {1110, 870}));
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<Rect>(), Rect(QRect(150, 150, 962, 722)));
    }

    void smallest_selection_is_twelve_physical_pixels() {
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        selector.start();
        QVERIFY(QTest::qWaitForWindowExposed(RegionTestAccess::overlays(selector).first()));
        QVERIFY(xdo::drag({300, 300}, {310, 310})); // logical 200 -> 207: 8 × 8
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<Rect>(), Rect(QRect(300, 300, 12, 12)));
    }

    void drag_frame_edge() {
        RegionFrame frame(QGuiApplication::primaryScreen());
        frame.set_region(QRect(150, 150, 960, 720)); // logical 100, 100, 640 × 480
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_VERIFY(frame.mask() != QRegion(0, 0, 1, 1));
        QCOMPARE(frame.mask().boundingRect(), QRect(92, 92, 656, 496));
        QSignalSpy changed(&frame, &RegionFrame::regionChanged);
        // Logical 740 lies one pixel right of the last column 739; 100 logical to the right is
        // 150 physical.
        QVERIFY(xdo::drag({1110, 600}, {1260, 600}));
        QTRY_VERIFY(!RegionTestAccess::dragging(frame) && changed.count() >= 2);
        QCOMPARE(RegionTestAccess::region(frame), Rect(QRect(150, 150, 1110, 720)));
        // And the bottom edge, upwards by 1 logical pixel: 1.5 physical rounds to 2.
        QVERIFY(xdo::drag({600, 870}, {600, 868}));
        QTRY_COMPARE(RegionTestAccess::region(frame), Rect(QRect(150, 150, 1110, 718)));
    }
};

int main(int argc, char **argv) {
    qputenv("QT_SCREEN_SCALE_FACTORS", "1.5");
    QApplication app(argc, argv);
    TestGuiRegionHidpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_region_hidpi.moc"

// The selection overlay and the region frame as real windows on an X display, driven with the
// real pointer and keyboard.
#include "region/region_test_access.h"
#include "region/region_frame.h"
#include "region/region_overlay.h"
#include "region/region_selector.h"
#include "xdo.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace orvimet;

namespace {

using Rect = std::optional<QRect>;

// Opens the overlays and waits until the user can see them.
bool open(RegionSelector &selector) {
    selector.start();
    for (RegionOverlay *overlay : std::as_const(RegionTestAccess::overlays(selector))) {
        if (!QTest::qWaitForWindowExposed(overlay))
            return false;
    }
    return !RegionTestAccess::overlays(selector).isEmpty();
}

QColor backdrop_color(int x, int y) {
    return (x / 20 + y / 20) % 2 ? QColor(230, 230, 230) : QColor(200, 215, 240);
}

// A light checkered desktop under everything, so the screenshots show what is dimmed, clear or
// drawn.
class Backdrop final : public QWidget {
public:
    Backdrop() : QWidget(nullptr, Qt::FramelessWindowHint) {
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        for (int y = 0; y < height(); y += 20)
            for (int x = 0; x < width(); x += 20)
                p.fillRect(x, y, 20, 20, backdrop_color(x, y));
    }
};

} // namespace

class TestGuiRegion : public QObject {
    Q_OBJECT

    QProcess compositing;
    Backdrop backdrop;

private slots:
    void cleanupTestCase() {
        compositing.terminate();
        compositing.waitForFinished();
    }

    void initTestCase() {
        QCOMPARE(QGuiApplication::screens().size(), 1);
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
        // A compositing manager, as Windows always has one: without it X shows translucent windows
        // on black, and neither a screenshot nor a recording would show what a user sees.
        const QString compositor = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
        if (!compositor.isEmpty())
            compositing.start(compositor, {});
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    }

    void drag_out_a_region() {
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        QVERIFY(open(selector));
        QVERIFY(xdo::run(xdo::to({10, 20}) + QStringList{"mousedown", "1"} + xdo::to({400, 300}) +
                         xdo::to({650, 500})));
        QTRY_COMPARE(RegionTestAccess::current(*RegionTestAccess::overlays(selector).first()),
                     std::optional<QPoint>(QPoint(650, 500)));
        RegionTestAccess::overlays(selector).first()->repaint();
        xdo::screenshot(QStringLiteral("overlay-dragging.png"));
        QVERIFY(xdo::run({"mouseup", "1"}));
        QVERIFY(finished.wait());
        // 641 × 481 dragged; the last column and row are dropped for an even size.
        QCOMPARE(finished.first().first().value<Rect>(), Rect(QRect(10, 20, 640, 480)));
        QVERIFY(RegionTestAccess::overlays(selector).isEmpty());
    }

    void cancel_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("right button") << "right";
        QTest::newRow("click") << "click";
        QTest::newRow("7 × 7 drag") << "small";
    }
    void cancel() {
        QFETCH(QString, how);
        QObject owner;
        RegionSelector selector(&owner);
        QSignalSpy finished(&selector, &RegionSelector::finished);
        QVERIFY(open(selector));
        QPointer<RegionOverlay> overlay = RegionTestAccess::overlays(selector).first();
        if (how == "escape") {
            QTRY_VERIFY(overlay->isActiveWindow());
            QVERIFY(xdo::key("Escape"));
        } else if (how == "right") {
            QVERIFY(xdo::click({300, 300}, 3));
        } else if (how == "click") {
            QVERIFY(xdo::click({300, 300}, 1));
        } else {
            QVERIFY(xdo::drag({300, 300}, {306, 306}));
        }
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().value<Rect>(), Rect());
        QTRY_VERIFY(!overlay);
    }

    void drag_frame_edge_and_corner() {
        RegionFrame frame(QGuiApplication::primaryScreen());
        frame.set_region(QRect(100, 100, 640, 480));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_VERIFY(frame.mask() != QRegion(0, 0, 1, 1));
        frame.repaint();
        xdo::screenshot(QStringLiteral("frame.png"));
        QSignalSpy changed(&frame, &RegionFrame::regionChanged);
        connect(&frame, &RegionFrame::regionChanged, &frame,
                [&frame](const QRect &r) { frame.set_region(r); });

        // The right edge, grabbed just outside the outline.
        QVERIFY(xdo::move({743, 300}));
        QTRY_COMPARE(frame.cursor().shape(), Qt::SizeHorCursor);
        QVERIFY(xdo::run(xdo::to({743, 300}) + QStringList{"mousedown", "1"} + xdo::to({800, 350}) +
                         xdo::to({843, 400})));
        QTRY_COMPARE(RegionTestAccess::region(frame), Rect(QRect(100, 100, 740, 480)));
        frame.repaint();
        xdo::screenshot(QStringLiteral("frame-dragging.png"));
        QVERIFY(xdo::run({"mouseup", "1"}));
        QTRY_VERIFY(!RegionTestAccess::dragging(frame));
        QCOMPARE(changed.last().first().toRect(), QRect(100, 100, 740, 480));

        // The top-left corner pushed far past the opposite corner stops at 32 × 32.
        QVERIFY(xdo::move({98, 98}));
        QTRY_COMPARE(frame.cursor().shape(), Qt::SizeFDiagCursor);
        QVERIFY(xdo::drag({98, 98}, {1500, 1000}));
        QTRY_VERIFY(!RegionTestAccess::dragging(frame) &&
                    RegionTestAccess::region(frame) == Rect(QRect(808, 548, 32, 32)));

        // Away from the band the pointer is an arrow again and clicks pass.
        QVERIFY(xdo::move({300, 300}));
        QTRY_COMPARE(frame.cursor().shape(), Qt::ArrowCursor);
    }

    // What the screen shows is what a recording of the region captures: the outline must lie
    // wholly outside the region, and the size label must be gone once the drag ends.
    void outline_lies_outside_the_region_on_screen() {
        if (!xdo::composited(compositing))
            QSKIP("needs a compositing manager (xcompmgr on X)");
        RegionFrame frame(QGuiApplication::primaryScreen());
        frame.set_region(QRect(100, 100, 640, 480));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const auto screen_pixel = [](int x, int y) {
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, x, y, 1, 1)
                .toImage()
                .pixelColor(0, 0);
        };
        const QColor red(QStringLiteral("#FF5252"));
        // The compositor brings the window on screen piece by piece: wait for all of it.
        const auto outline_shown = [&] {
            for (const QPoint p :
                 {QPoint(97, 300), QPoint(98, 300), QPoint(741, 300), QPoint(742, 300),
                  QPoint(300, 97), QPoint(300, 98), QPoint(300, 581), QPoint(300, 582)}) {
                if (screen_pixel(p.x(), p.y()) != red)
                    return false;
            }
            return screen_pixel(96, 300) != backdrop_color(96, 300); // the white line
        };
        QTRY_VERIFY(outline_shown());
        const QImage inside =
            QGuiApplication::primaryScreen()->grabWindow(0, 99, 99, 642, 482).toImage();
        for (int y = 0; y < inside.height(); ++y)
            for (int x = 0; x < inside.width(); ++x)
                QCOMPARE(inside.pixelColor(x, y), backdrop_color(99 + x, 99 + y));

        // While the right edge is dragged the size label shows inside, at the top-left corner.
        QVERIFY(
            xdo::run(xdo::to({741, 300}) + QStringList{"mousedown", "1"} + xdo::to({761, 300})));
        QTRY_VERIFY(screen_pixel(110, 112).lightness() < 100);
        QVERIFY(xdo::run({"mouseup", "1"}));
        QTRY_COMPARE(screen_pixel(110, 112), backdrop_color(110, 112));
        QCOMPARE(RegionTestAccess::region(frame), Rect(QRect(100, 100, 660, 480)));
    }

    void locked_frame_lets_clicks_through() {
        QPushButton below(QStringLiteral("below"));
        below.setWindowFlags(Qt::FramelessWindowHint);
        below.setGeometry(50, 50, 800, 700);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        QSignalSpy pressed(&below, &QPushButton::pressed);

        RegionFrame frame(QGuiApplication::primaryScreen());
        frame.set_region(QRect(100, 100, 640, 480));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_VERIFY(frame.mask() != QRegion(0, 0, 1, 1));
        QSignalSpy changed(&frame, &RegionFrame::regionChanged);

        // Unlocked, the band catches the press ...
        QVERIFY(xdo::drag({98, 300}, {90, 300}));
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(pressed.count(), 0);
        // ... and away from the band the button below gets it.
        QVERIFY(xdo::click({400, 300}));
        QVERIFY(pressed.wait());

        frame.set_locked(true);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.isVisible());
        xdo::screenshot(QStringLiteral("frame-locked.png"));
        QVERIFY(xdo::drag({90, 300}, {20, 300}));
        QTRY_COMPARE(pressed.count(), 2);
        QCOMPARE(changed.count(), 2);

        frame.set_locked(false);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_VERIFY(frame.mask() != QRegion(0, 0, 1, 1));
        QVERIFY(xdo::drag({90, 300}, {80, 300}));
        QTRY_COMPARE(changed.count(), 4);
        QCOMPARE(pressed.count(), 2);
    }
};

QTEST_MAIN(TestGuiRegion)
#include "tst_gui_region.moc"

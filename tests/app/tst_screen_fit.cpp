// Where the window goes when the log is shown: it only grows where the screen has room, moves
// up where it has not, and gives the log fewer lines where even the whole screen is too low.

#include "app/screen_fit.h"

#include <QTest>

using namespace orvimet;

namespace {

// A Windows frame around a client area: a 31-pixel title bar and 8-pixel borders.
QRect framed(const QRect &client) {
    return client.adjusted(-8, -31, 8, 8);
}

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT

private slots:
    void fit_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("client");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("least");
        QTest::addColumn<QRect>("expected");

        const QRect full_hd(0, 0, 1920, 1040); // 1920 × 1080 less a 40-pixel taskbar
        const QRect client(100, 100, 600, 560);
        QTest::newRow("room below: it only grows")
            << full_hd << framed(client) << client << 760 << 650 << QRect(100, 100, 600, 760);
        // 69 + 31 + 932 + 8 = 1040: the frame's last row is the area's last row.
        QTest::newRow("down to the area's last row: it only grows")
            << full_hd << framed(client) << client << 932 << 650 << QRect(100, 100, 600, 932);
        QTest::newRow("one row more: it moves up by one")
            << full_hd << framed(client) << client << 933 << 650 << QRect(100, 99, 600, 933);
        QTest::newRow("too low on a small screen: it moves up, the log keeps its height")
            << QRect(0, 0, 1366, 728) << framed(QRect(40, 300, 600, 500))
            << QRect(40, 300, 600, 500) << 600 << 500 << QRect(40, 120, 600, 600);
        // 1920 × 1080 at 150 %: 1280 × 720 points, 680 without the taskbar.
        QTest::newRow("too tall at 150 %: at the top, the log gives way")
            << QRect(0, 0, 1280, 680) << framed(QRect(300, 120, 620, 597))
            << QRect(300, 120, 620, 597) << 777 << 640 << QRect(300, 31, 620, 641);
        QTest::newRow("never below the least height, the title bar on the screen")
            << QRect(0, 0, 1280, 600) << framed(QRect(300, 120, 620, 597))
            << QRect(300, 120, 620, 597) << 777 << 650 << QRect(300, 31, 620, 650);
        QTest::newRow("a screen above the primary one")
            << QRect(0, -1080, 1920, 1080) << framed(QRect(10, -600, 600, 500))
            << QRect(10, -600, 600, 500) << 700 << 600 << QRect(10, -708, 600, 700);
        QTest::newRow("a screen left of the primary one, bare X (no frame)")
            << QRect(-1366, 0, 1366, 768) << QRect(-1300, 200, 600, 560)
            << QRect(-1300, 200, 600, 560) << 760 << 650 << QRect(-1300, 8, 600, 760);
        QTest::newRow("no frame and too tall: the whole height")
            << QRect(0, 0, 1366, 768) << QRect(40, 100, 600, 620) << QRect(40, 100, 600, 620) << 810
            << 700 << QRect(40, 0, 600, 768);
        QTest::newRow("no screen known: it only grows")
            << QRect() << framed(client) << client << 2000 << 650 << QRect(100, 100, 600, 2000);
        QTest::newRow("least above wanted: wanted is the most it takes")
            << QRect(0, 0, 1280, 600) << framed(client) << client << 600 << 700
            << QRect(100, 31, 600, 600);
    }

    void fit() {
        QFETCH(QRect, available);
        QFETCH(QRect, frame);
        QFETCH(QRect, client);
        QFETCH(int, wanted);
        QFETCH(int, least);
        QFETCH(QRect, expected);
        const QRect got = fit_grown_window(available, frame, client, wanted, least);
        QCOMPARE(got, expected);
        // Whatever happens, the width and the left edge stay.
        QCOMPARE(got.left(), client.left());
        QCOMPARE(got.width(), client.width());
        // Where the result is not below the least height, the frame lies within the area.
        if (available.isValid() && got.height() >= qMin(least, wanted) &&
            got.height() + 39 <= available.height() && frame != client) {
            QVERIFY(available.contains(got.adjusted(-8, -31, 8, 8)));
        }
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_screen_fit.moc"

/*
 * Checks the drawn program icon by reading single pixels of it in its idle and recording states.
 * make_icon gives the window's 64-pixel QIcon, and icon_image gives the same drawing at a
 * requested size. The tests sample the 64-pixel picture at fixed points, then its soft rim, and
 * last compare both functions and sample the other sizes at points scaled from 64. A change to the
 * drawing's geometry or colours therefore has to be matched in the coordinates and colours here.
 */
#include "app/icons.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTest>

using namespace orvimet;

class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void pixels_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("expected");

        const QColor white(Qt::white);
        const QColor slate(QStringLiteral("#455A64"));
        const QColor red(QStringLiteral("#D32F2F"));
        // Stands for "nothing painted"; pixels() looks only at its alpha.
        const QColor clear(0, 0, 0, 0);
        QTest::newRow("idle centre") << false << QPoint(32, 32) << white;
        // Twelve pixels above the centre is still inside the idle dot but already outside the
        // recording square, so this point tells the two shapes apart.
        QTest::newRow("idle dot top") << false << QPoint(32, 20) << white;
        QTest::newRow("idle disc") << false << QPoint(10, 32) << slate;
        QTest::newRow("idle corner") << false << QPoint(0, 0) << clear;
        QTest::newRow("idle outside disc") << false << QPoint(2, 32) << clear;
        QTest::newRow("recording centre") << true << QPoint(32, 32) << white;
        QTest::newRow("recording above square") << true << QPoint(32, 20) << red;
        QTest::newRow("recording disc") << true << QPoint(10, 32) << red;
        QTest::newRow("recording corner") << true << QPoint(0, 0) << clear;
        QTest::newRow("recording square corner") << true << QPoint(22, 22) << white;
        // Along the middle row the square is still white at 42 and the disc is red again at 44,
        // which pins its right edge to within two pixels.
        QTest::newRow("recording square edge") << true << QPoint(42, 32) << white;
        QTest::newRow("recording just outside square") << true << QPoint(44, 32) << red;
    }

    void pixels() {
        QFETCH(bool, recording);
        QFETCH(QPoint, at);
        QFETCH(QColor, expected);

        const QIcon icon = make_icon(recording);
        const QImage image = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(64, 64));
        const QColor got = image.pixelColor(at);
        // The colour of a fully transparent pixel means nothing on screen, so such points are
        // compared by alpha alone.
        if (expected.alpha() == 0)
            QCOMPARE(got.alpha(), 0);
        else
            QCOMPARE(got.rgba(), expected.rgba());
    }

    void oneSizeDrawnFreshEachTime() {
        const QIcon first = make_icon(false);
        QCOMPARE(first.availableSizes(), QList<QSize>{QSize(64, 64)});
        // The two states must differ; a fresh icon of the same state must look the same.
        QVERIFY(first.pixmap(64, 64).toImage() != make_icon(true).pixmap(64, 64).toImage());
        QCOMPARE(first.pixmap(64, 64).toImage(), make_icon(false).pixmap(64, 64).toImage());
    }

    void antialiasedEdge() {
        // A pixel on the disc's rim is partly covered: painted with antialiasing, no pen.
        const QImage image =
            make_icon(false).pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
        // On the middle row x = 2 is empty and x = 10 is solid slate; x = 4 lies on the rim
        // between them, so its alpha must be neither 0 nor 255.
        const int alpha = image.pixelColor(4, 32).alpha();
        QVERIFY2(alpha > 0 && alpha < 255, qPrintable(QString::number(alpha)));
    }

    void windowsIconSizesShareTheDrawing() {
        // The Windows icon file is made from icon_image; at 64 pixels it is the window's icon.
        const QImage window_icon =
            make_icon(false).pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
        // QImage equality also compares the pixel format, so both sides are converted to the same
        // one first.
        QCOMPARE(icon_image(false, 64).convertToFormat(QImage::Format_ARGB32), window_icon);

        for (const int size : {16, 24, 32, 48, 256}) {
            const QImage image = icon_image(false, size).convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), QSize(size, size));
            const int middle = size / 2;
            QCOMPARE(image.pixelColor(middle, middle).rgba(), QColor(Qt::white).rgba());
            // The point x = 10 of the 64-pixel drawing, scaled with integer division: 16 gives 2,
            // 48 gives 7 and 256 gives 40.
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
            // Between the rim and the dot: the slate disc, scaled with the rest.
            QCOMPARE(image.pixelColor(size * 10 / 64, middle).rgba(),
                     QColor(QStringLiteral("#455A64")).rgba());
        }
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"

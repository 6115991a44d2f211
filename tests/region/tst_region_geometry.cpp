// The arithmetic of the selection overlay and the region frame, as tables.
#include "region/region_geometry.h"

#include <QTest>

using namespace orvimet;
using orvimet::region::Edges;

namespace {

// A row value must have exactly the type its column was added with, so the flags come back wrapped
// in std::optional; a bare Edges would fail Qt Test's type check. The flags run left, top, right,
// bottom: edges(false, true, true, false) is the top right corner.
std::optional<Edges> edges(bool left, bool top, bool right, bool bottom) {
    return Edges{left, top, right, bottom};
}

// The aligned logical rectangle of the example region: x 2072, y 76, 452 × 302 at dpr 1.5 with
// the screen's physical corner at (1920, 0).
QRect example_aligned() {
    // (2072 - 1920) / 1.5 = 101.33 and 76 / 1.5 = 50.67 are rounded outwards, which gives columns
    // 101 to 402 and rows 50 to 251. The expected mask and hit positions of the example are
    // counted from these four edges.
    return region::to_logical(QRect(2072, 76, 452, 302), QPoint(1920, 0), 1.5).toAlignedRect();
}

} // namespace

// Lets the type travel through addColumn and QFETCH, which work on Qt's meta-types. The macro must
// stand at global scope, before the first use of the type as a column.
Q_DECLARE_METATYPE(std::optional<Edges>)

class TestRegionGeometry : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first and then its partner once per row, so column names
    // and types here must match the QFETCH lines there.
    void even_sizes_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("even stays") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080);
        QTest::newRow("odd width and height lose their last pixel")
            << QRect(-1910, 20, 641, 481) << QRect(-1910, 20, 640, 480);
        // Only the size shrinks, also at negative coordinates: 1279 × 1023 becomes 1278 × 1022
        // while the top left corner stays.
        QTest::newRow("corner kept above and left of the primary")
            << QRect(-1280, -1023, 1279, 1023) << QRect(-1280, -1023, 1278, 1022);
        // Evening down can reach zero, so a caller may get an empty rectangle back from a
        // non-empty one.
        QTest::newRow("one pixel is none") << QRect(5, 5, 1, 1) << QRect(5, 5, 0, 0);
    }
    void even_sizes() {
        QFETCH(QRect, rect);
        QFETCH(QRect, expected);
        QCOMPARE(region::evened(rect), expected);
        QCOMPARE(region::even_down(rect.width()), expected.width());
    }

    // The ties are what matter: 151.5 goes to 152 but 62.5 to 62, whichever neighbour is even.
    // Rounding halves away from zero would turn 76.5 into 77 and shift the expected physical
    // rectangles by a pixel.
    void round_half_even_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("151.5 up to even") << 151.5 << 152;
        QTest::newRow("76.5 down to even") << 76.5 << 76;
        QTest::newRow("62.5 down to even") << 62.5 << 62;
        QTest::newRow("0.5") << 0.5 << 0;
        // The tie lies between -1 and 0, and 0 counts as even.
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("-3.5") << -3.5 << -4;
        QTest::newRow("-3.75") << -3.75 << -4;
        QTest::newRow("375.2") << 375.2 << 375;
        QTest::newRow("1.6") << 1.6 << 2;
    }
    void round_half_even() {
        QFETCH(double, value);
        QFETCH(int, expected);
        QCOMPARE(region::round_half_even(value), expected);
    }

    void physical_origin_prefers_the_native_window() {
        const QRect screen(1280, 0, 1280, 720);
        // The native left and top win over the scaled corner: 0 × 1.5 would give y = 0, yet the
        // result keeps -5.
        QCOMPARE(region::physical_origin(WindowRect{1920, -5, 3840, 1080}, screen, 1.5),
                 QPoint(1920, -5));
        // Without it the screen's logical corner is scaled, ties to even.
        QCOMPARE(region::physical_origin(std::nullopt, screen, 1.5), QPoint(1920, 0));
        // -1537 × 1.5 = -2305.5 goes to the even -2306, and -3 × 1.5 = -4.5 to the even -4. Ties
        // follow the same rule on both sides of zero.
        QCOMPARE(region::physical_origin(std::nullopt, QRect(-1537, -3, 10, 10), 1.5),
                 QPoint(-2306, -4));
    }

    // Position and size are scaled and rounded separately, then the origin is added and the size
    // evened down. For the first row, 101 × 1.5 = 151.5 gives 152, plus 1920 is 2072, and 301 ×
    // 1.5 = 451.5 gives 452. Taking the width from the rounded right edge instead would give 603 -
    // 152 = 451, evened to 450.
    void to_physical_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QRect>("logical");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("1.5 right of primary")
            << 1.5 << QPoint(1920, 0) << QRect(101, 51, 301, 201) << QRect(2072, 76, 452, 302);
        // 50 × 1.25 = 62.5 rounds to the even 62, and 300 × 1.25 = 375 loses a pixel to become
        // 374.
        QTest::newRow("1.25 odd width dropped")
            << 1.25 << QPoint(0, 0) << QRect(100, 50, 300, 200) << QRect(125, 62, 374, 250);
        QTest::newRow("1.0 left of primary")
            << 1.0 << QPoint(-1920, 0) << QRect(10, 20, 641, 480) << QRect(-1910, 20, 640, 480);
        QTest::newRow("1.5 smallest selection")
            << 1.5 << QPoint(0, 0) << QRect(100, 100, 8, 8) << QRect(150, 150, 12, 12);
        QTest::newRow("1.0 above primary, odd height")
            << 1.0 << QPoint(0, -1080) << QRect(0, 0, 8, 9) << QRect(0, -1080, 8, 8);
    }
    void to_physical() {
        QFETCH(double, dpr);
        QFETCH(QPoint, origin);
        QFETCH(QRect, logical);
        QFETCH(QRect, expected);
        const QRect physical = region::to_physical(logical, origin, dpr);
        QCOMPARE(physical, expected);
        QCOMPARE(physical.width() % 2, 0);
        QCOMPARE(physical.height() % 2, 0);
    }

    // Undoes to_physical up to its rounding: logical 101 became 152 physical pixels, which come
    // back as 101.33. The result therefore stays fractional until the caller aligns it.
    void to_logical_is_the_inverse() {
        const QRectF logical = region::to_logical(QRect(2072, 76, 452, 302), QPoint(1920, 0), 1.5);
        // Thirds have no exact binary form, hence the fuzzy comparison. It is relative and would
        // be useless against zero, but no value compared here is near zero.
        QVERIFY(qFuzzyCompare(logical.x(), 101.0 + 1.0 / 3.0));
        QVERIFY(qFuzzyCompare(logical.y(), 50.0 + 2.0 / 3.0));
        QVERIFY(qFuzzyCompare(logical.width(), 301.0 + 1.0 / 3.0));
        QVERIFY(qFuzzyCompare(logical.height(), 201.0 + 1.0 / 3.0));
        const QRect aligned = logical.toAlignedRect();
        QCOMPARE(aligned.left(), 101);
        QCOMPARE(aligned.top(), 50);
        // The right side lies at 101.33 + 301.33 = 402.67 and is rounded up to 403. QRect::right()
        // names the last column inside, which is 402.
        QCOMPARE(aligned.right(), 402);
        QCOMPARE(aligned.bottom(), 251);
    }

    // Both end points belong to a forward selection, so 100 to 107 is 8 pixels wide and a click is
    // 1 × 1, not empty.
    void selection_data() {
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QPoint>("current");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("7 right, 7 down")
            << QPoint(100, 100) << QPoint(107, 107) << QRect(100, 100, 8, 8);
        QTest::newRow("click") << QPoint(100, 100) << QPoint(100, 100) << QRect(100, 100, 1, 1);
        // Qt's normalized() of a reversed rectangle leaves out both corner rows and columns.
        QTest::newRow("up and left")
            << QPoint(300, 200) << QPoint(100, 150) << QRect(101, 151, 199, 49);
        // Columns 1900 to 1919 and rows 1000 to 1079 are left of the 1920 × 1080 screen, hence 20
        // × 80.
        QTest::newRow("off the screen is cut")
            << QPoint(1900, 1000) << QPoint(2500, 1300) << QRect(1900, 1000, 20, 80);
        QTest::newRow("wholly off: empty") << QPoint(-50, 10) << QPoint(-10, 40) << QRect();
    }
    void selection() {
        QFETCH(QPoint, origin);
        QFETCH(QPoint, current);
        QFETCH(QRect, expected);
        const QRect got = region::selection_rect(origin, current, QRect(0, 0, 1920, 1080));
        // A null expectation asks just for emptiness, so the coordinates of an empty result are
        // left open.
        if (expected.isNull())
            QVERIFY(got.isEmpty());
        else
            QCOMPARE(got, expected);
    }

    // A centred box starts half its size before the position, with the half rounded down: 959 - 50
    // = 909 and 539 - 15 = 524. A right-aligned box ends just left of and above the position: 500
    // - 101 = 399 and 400 - 31 = 369.
    void label_box_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("align_right");
        QTest::addColumn<bool>("centered");
        QTest::addColumn<QRect>("expected");
        // Box 101 × 31.
        QTest::newRow("prompt centred, rounding down")
            << QPoint(959, 539) << false << true << QRect(909, 524, 101, 31);
        QTest::newRow("size label right-aligned")
            << QPoint(500, 400) << true << false << QRect(399, 369, 101, 31);
        // The box would start at (-61, -21). Cutting it at the screen's corner leaves columns 0 to
        // 39 and rows 0 to 9; a box pushed back in would keep its 101 × 31.
        QTest::newRow("near the corner: cut, not moved")
            << QPoint(40, 10) << true << false << QRect(0, 0, 40, 10);
        QTest::newRow("centred is never cut")
            << QPoint(10, 5) << false << true << QRect(-40, -10, 101, 31);
    }
    void label_box() {
        QFETCH(QPoint, pos);
        QFETCH(bool, align_right);
        QFETCH(bool, centered);
        QFETCH(QRect, expected);
        QCOMPARE(
            region::label_box(QSize(101, 31), pos, align_right, centered, QRect(0, 0, 1920, 1080)),
            expected);
    }

    // The band reaches 8 pixels outwards from the aligned rectangle and 4 inwards: 101 - 8 = 93
    // and 402 + 8 = 410 bound it, and the hole starts at 101 + 4 = 105 and ends at 402 - 4 = 398.
    void mask_of_the_example() {
        const QRegion mask = region::frame_mask(example_aligned(), QRect(0, 0, 1280, 720));
        const QRegion expected = QRegion(QRect(QPoint(93, 42), QPoint(410, 259))) -
                                 QRegion(QRect(QPoint(105, 54), QPoint(398, 247)));
        QCOMPARE(mask, expected);
        QVERIFY(mask.contains(QPoint(93, 42)));
        // Columns 104 and 105 are the last of the band and the first of the hole; 92 is the first
        // outside. Together they pin both borders of the left side.
        QVERIFY(mask.contains(QPoint(104, 150)));
        QVERIFY(!mask.contains(QPoint(105, 150)));
        QVERIFY(!mask.contains(QPoint(92, 150)));
    }

    void mask_data() {
        QTest::addColumn<QRect>("aligned");
        QTest::addColumn<QRegion>("expected");
        const QRect window(0, 0, 1920, 1080);
        // With 4 pixels taken from each side, 8 - 8 leaves a hole of width zero, so the band
        // closes to a solid block 8 + 16 = 24 wide.
        QTest::newRow("8 wide: no hole")
            << QRect(100, 100, 8, 480) << QRegion(QRect(92, 92, 24, 496));
        QTest::newRow("8 high: no hole")
            << QRect(100, 100, 640, 8) << QRegion(QRect(92, 92, 656, 24));
        // One pixel more opens the hole: column 104 alone, and 100 - 8 = 92 rows of it.
        QTest::newRow("9 wide: one-column hole")
            << QRect(100, 100, 9, 100)
            << QRegion(QRect(92, 92, 25, 116)) - QRegion(QRect(104, 104, 1, 92));
        // The band would start at -8; the window cuts it to 0 to 107, while the hole at 4 to 95 is
        // untouched.
        QTest::newRow("cut at the window's edge")
            << QRect(0, 0, 100, 100)
            << QRegion(QRect(0, 0, 108, 108)) - QRegion(QRect(4, 4, 92, 92));
        // An empty region must not come back here, because QWidget takes an empty mask as no mask
        // and the full window would count again. One pixel in the corner is the smallest mask that
        // still works as one.
        QTest::newRow("wholly on another screen: one pixel")
            << QRect(2000, 100, 640, 480) << QRegion(0, 0, 1, 1);
        // The last column is -9, and 8 more reach just -1. In the next row the region lies one
        // pixel further right, so its band touches column 0.
        QTest::newRow("just out of reach: one pixel")
            << QRect(-108, 100, 100, 100) << QRegion(0, 0, 1, 1);
        QTest::newRow("band reaches in")
            << QRect(-107, 100, 100, 100) << QRegion(QRect(0, 92, 1, 116));
        Q_UNUSED(window);
    }
    void mask() {
        QFETCH(QRect, aligned);
        QFETCH(QRegion, expected);
        QCOMPARE(region::frame_mask(aligned, QRect(0, 0, 1920, 1080)), expected);
    }

    // No region gives the same one-pixel mask as a region out of reach, for the same reason.
    void mask_without_region_is_one_pixel() {
        QCOMPARE(region::frame_mask(std::nullopt, QRect(0, 0, 1920, 1080)), QRegion(0, 0, 1, 1));
    }

    // Each edge is caught from 8 pixels outside to 4 inside its own row or column, both ends
    // included: left 93 to 105, right 398 to 410, top 42 to 54, bottom 247 to 259. Columns 105 and
    // 398 are therefore hits although the mask's hole already covers them.
    void hit_edges_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<std::optional<Edges>>("expected");
        QTest::newRow("(95,150) left") << QPoint(95, 150) << edges(true, false, false, false);
        QTest::newRow("(105,150) left") << QPoint(105, 150) << edges(true, false, false, false);
        QTest::newRow("(106,150) none") << QPoint(106, 150) << std::optional<Edges>();
        QTest::newRow("(398,247) right+bottom")
            << QPoint(398, 247) << edges(false, false, true, true);
        QTest::newRow("(410,42) top+right") << QPoint(410, 42) << edges(false, true, true, false);
        QTest::newRow("(411,150) none") << QPoint(411, 150) << std::optional<Edges>();
        QTest::newRow("(93,42) left+top") << QPoint(93, 42) << edges(true, true, false, false);
        QTest::newRow("(92,150) none") << QPoint(92, 150) << std::optional<Edges>();
        QTest::newRow("(200,259) bottom") << QPoint(200, 259) << edges(false, false, false, true);
        QTest::newRow("(200,260) none") << QPoint(200, 260) << std::optional<Edges>();
        QTest::newRow("(93,259) left+bottom") << QPoint(93, 259) << edges(true, false, false, true);
    }
    void hit_edges() {
        QFETCH(QPoint, pos);
        QFETCH(std::optional<Edges>, expected);
        QCOMPARE(region::hit_edges(example_aligned(), pos), expected);
    }

    // The left zone ends at 100 + 4 = 104 and the right one starts at 108 - 4 = 104, so they share
    // one column.
    void hit_on_a_narrow_region_takes_both_sides() {
        // At most 9 pixels wide: the middle column grabs left and right together.
        QCOMPARE(region::hit_edges(QRect(100, 100, 9, 100), QPoint(104, 150)),
                 edges(true, false, true, false));
        QCOMPARE(region::hit_edges(std::nullopt, QPoint(104, 150)), std::optional<Edges>());
    }

    // A corner pair is decided before a straight side. Left with right, as a narrow region yields,
    // still means a horizontal resize.
    void cursor_for_data() {
        QTest::addColumn<std::optional<Edges>>("hit");
        QTest::addColumn<int>("shape");
        QTest::newRow("none") << std::optional<Edges>() << int(Qt::ArrowCursor);
        QTest::newRow("left+top") << edges(true, true, false, false) << int(Qt::SizeFDiagCursor);
        QTest::newRow("right+bottom")
            << edges(false, false, true, true) << int(Qt::SizeFDiagCursor);
        QTest::newRow("left+bottom") << edges(true, false, false, true) << int(Qt::SizeBDiagCursor);
        QTest::newRow("right+top") << edges(false, true, true, false) << int(Qt::SizeBDiagCursor);
        QTest::newRow("left") << edges(true, false, false, false) << int(Qt::SizeHorCursor);
        QTest::newRow("left+right") << edges(true, false, true, false) << int(Qt::SizeHorCursor);
        QTest::newRow("top") << edges(false, true, false, false) << int(Qt::SizeVerCursor);
        QTest::newRow("top+bottom") << edges(false, true, false, true) << int(Qt::SizeVerCursor);
        // All four flags fit both diagonals and both straight shapes; the diagonal of left+top and
        // right+bottom wins.
        QTest::newRow("all four") << edges(true, true, true, true) << int(Qt::SizeFDiagCursor);
    }
    void cursor_for() {
        QFETCH(std::optional<Edges>, hit);
        QFETCH(int, shape);
        QCOMPARE(int(region::cursor_for(hit)), shape);
    }

    // The movement is logical and the rectangle physical, so movement is multiplied by the ratio
    // and rounded first: 3 × 1.25 = 3.75 makes 4. Size limits are then met by the edge being
    // dragged, and the opposite edge stays put.
    void dragged_region_data() {
        QTest::addColumn<std::optional<Edges>>("moving");
        QTest::addColumn<QPoint>("moved");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("right +3 at 1.25") << edges(false, false, true, false) << QPoint(3, 0)
                                          << 1.25 << QRect(100, 100, 644, 480);
        // 1 × 1.25 rounds to 1, and 641 is evened back to 640, so a small movement may change
        // nothing.
        QTest::newRow("right +1 at 1.25 gives back")
            << edges(false, false, true, false) << QPoint(1, 0) << 1.25
            << QRect(100, 100, 640, 480);
        QTest::newRow("left -3 at 1.25") << edges(true, false, false, false) << QPoint(-3, 0)
                                         << 1.25 << QRect(96, 100, 644, 480);
        // 100 - 5 = 95 would make the height 485. The top gives the odd row back and stops at 96,
        // so the bottom stays at 96 + 484 = 580.
        QTest::newRow("top -5 at 1.0")
            << edges(false, true, false, false) << QPoint(0, -5) << 1.0 << QRect(100, 96, 640, 484);
        // The fixed corner is (740, 580), so a minimum of 32 holds the dragged one at (708, 548)
        // however far the pointer goes.
        QTest::newRow("left+top held by the minimum")
            << edges(true, true, false, false) << QPoint(1000, 1000) << 1.0
            << QRect(708, 548, 32, 32);
        QTest::newRow("left ignores vertical movement")
            << edges(true, false, false, false) << QPoint(7, 3) << 1.0 << QRect(108, 100, 632, 480);
        QTest::newRow("right+bottom held by the minimum")
            << edges(false, false, true, true) << QPoint(-1000, -1000) << 1.0
            << QRect(100, 100, 32, 32);
        // 3000 × 1.5 = 4500 is added in full: a drag is not limited to any screen.
        QTest::newRow("right past the screen")
            << edges(false, false, true, false) << QPoint(3000, 0) << 1.5
            << QRect(100, 100, 5140, 480);
        QTest::newRow("bottom odd at 1.5")
            << edges(false, false, false, true) << QPoint(0, 1) << 1.5 << QRect(100, 100, 640, 482);
    }
    void dragged_region() {
        QFETCH(std::optional<Edges>, moving);
        QFETCH(QPoint, moved);
        QFETCH(double, dpr);
        QFETCH(QRect, expected);
        // This point lies inside the region, away from its edges: what counts is how far the
        // pointer moved, not where it was pressed.
        const QPoint start(500, 300);
        const QRect got =
            region::dragged_region(QRect(100, 100, 640, 480), *moving, start, start + moved, dpr);
        QCOMPARE(got, expected);
        // Minimum and evenness are rules for every drag, so they are checked apart from the exact
        // rectangle.
        QVERIFY(got.width() >= region::MIN_SIZE && got.height() >= region::MIN_SIZE);
        QCOMPARE(got.width() % 2, 0);
        QCOMPARE(got.height() % 2, 0);
    }

    void texts() {
        QCOMPARE(region::size_text(QSize(452, 302)), QStringLiteral("452 × 302 px"));
        QCOMPARE(region::region_text(QRect(-1910, 20, 640, 480)),
                 QStringLiteral("X -1910, Y 20  –  640 × 480 px"));
        // The dash and the multiplication sign are given by code point here, which fixes the exact
        // characters and the double spaces around the dash.
        QCOMPARE(region::region_text(QRect(10, 20, 640, 480)),
                 QString::fromUtf8("X 10, Y 20  \u2013  640 \u00d7 480 px"));
    }
};

// The functions under test work on plain value types, so no application object is created. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestRegionGeometry)
#include "tst_region_geometry.moc"

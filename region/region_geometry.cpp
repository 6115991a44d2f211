/*
 * Converts rectangles between physical desktop pixels and a window's logical pixels, and works out
 * selections, labels, the frame's mask, edge grabs and resizing. The functions keep no state:
 * origin, scale and drag start come in with each call. For a resize, hit_edges picks the held
 * edges from the same aligned rectangle that frame_mask builds its band around, and dragged_region
 * applies the scaled pointer movement to the physical region the drag began with.
 */
#include "region/region_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvimet::region {

int even_down(int length) {
    // 75 gives 74, and a length of 1 gives 0, so a one-pixel side leaves an empty rectangle.
    return length - length % 2;
}

QRect evened(const QRect &rect) {
    return {rect.topLeft(), QSize(even_down(rect.width()), even_down(rect.height()))};
}

int round_half_even(double value) {
    // Floor keeps the fraction between 0 and 1 for negative values too: -3.75 splits into -4 and
    // 0.25, which gives -4.
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5)
        return static_cast<int>(below);
    if (fraction > 0.5)
        return static_cast<int>(below + 1.0);
    return static_cast<int>(std::fmod(below, 2.0) == 0.0 ? below : below + 1.0);
}

QPoint physical_origin(const std::optional<WindowRect> &native, const QRect &screen_geometry,
                       double dpr) {
    if (native)
        return {native->left, native->top};
    return {round_half_even(screen_geometry.x() * dpr), round_half_even(screen_geometry.y() * dpr)};
}

QRect to_physical(const QRect &logical, const QPoint &origin, double dpr) {
    // The origin is already physical, so only the offset inside the window is scaled. A logical
    // width of 50 at ratio 1.5 becomes 75 and is then cut to 74.
    const int x = origin.x() + round_half_even(logical.x() * dpr);
    const int y = origin.y() + round_half_even(logical.y() * dpr);
    // The last physical column or row goes when the size comes out odd.
    return evened(
        {x, y, round_half_even(logical.width() * dpr), round_half_even(logical.height() * dpr)});
}

QRectF to_logical(const QRect &physical, const QPoint &origin, double dpr) {
    return {(physical.x() - origin.x()) / dpr, (physical.y() - origin.y()) / dpr,
            physical.width() / dpr, physical.height() / dpr};
}

QRect selection_rect(const QPoint &origin, const QPoint &current, const QRect &bounds) {
    return QRect(origin, current).normalized().intersected(bounds);
}

QRect label_box(const QSize &size, const QPoint &pos, bool align_right, bool centered,
                const QRect &bounds) {
    // A centred box returns from this branch uncut; bounds applies only to the two placements
    // below.
    if (centered) {
        // Floor division, also left of or above the origin.
        const auto half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
        return {pos.x() - half(size.width()), pos.y() - half(size.height()), size.width(),
                size.height()};
    }
    const QPoint top_left =
        align_right ? QPoint(pos.x() - size.width(), pos.y() - size.height()) : pos;
    // Cut rather than moved inward, so the label never covers the corner it describes.
    return QRect(top_left, size).intersected(bounds);
}

QRegion frame_mask(const std::optional<QRect> &aligned, const QRect &window) {
    const QRegion single_pixel(0, 0, 1, 1);
    if (!aligned)
        return single_pixel;
    const QRect outer =
        aligned->adjusted(-GRIP_OUT, -GRIP_OUT, GRIP_OUT, GRIP_OUT).intersected(window);
    QRegion mask(outer);
    // A region 20 wide gets a hole 12 wide. At 8 or less in either direction no valid hole
    // remains, and the whole area catches the mouse.
    const QRect inner = aligned->adjusted(GRIP_IN, GRIP_IN, -GRIP_IN, -GRIP_IN);
    if (inner.isValid())
        mask -= QRegion(inner);
    return mask.isEmpty() ? single_pixel : mask;
}

std::optional<Edges> hit_edges(const std::optional<QRect> &aligned, const QPoint &pos) {
    if (!aligned)
        return std::nullopt;
    const int l = aligned->left(), t = aligned->top(), r = aligned->right(), b = aligned->bottom();
    const int x = pos.x(), y = pos.y();
    // The tests below look at one axis each, so without this check a point far above the region
    // but in line with its left edge would grab that edge.
    if (!(l - GRIP_OUT <= x && x <= r + GRIP_OUT && t - GRIP_OUT <= y && y <= b + GRIP_OUT))
        return std::nullopt;
    const Edges edges{
        std::abs(x - l) <= GRIP_OUT && x <= l + GRIP_IN,
        std::abs(y - t) <= GRIP_OUT && y <= t + GRIP_IN,
        std::abs(x - r) <= GRIP_OUT && x >= r - GRIP_IN,
        std::abs(y - b) <= GRIP_OUT && y >= b - GRIP_IN,
    };
    if (!edges.left && !edges.top && !edges.right && !edges.bottom)
        return std::nullopt;
    return edges;
}

Qt::CursorShape cursor_for(const std::optional<Edges> &edges) {
    if (!edges)
        return Qt::ArrowCursor;
    const Edges &e = *edges;
    // Corners come first, because the single-edge tests below would match them as well.
    if ((e.left && e.top) || (e.right && e.bottom))
        return Qt::SizeFDiagCursor;
    if ((e.left && e.bottom) || (e.right && e.top))
        return Qt::SizeBDiagCursor;
    if (e.left || e.right)
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

QRect dragged_region(const QRect &start_region, const Edges &edges, const QPoint &start_pos,
                     const QPoint &pos, double dpr) {
    // Movement counts from the press, not from the previous event, so rounding does not add up
    // over a drag.
    const int dx = round_half_even((pos.x() - start_pos.x()) * dpr);
    const int dy = round_half_even((pos.y() - start_pos.y()) * dpr);
    int x1 = start_region.left();
    int y1 = start_region.top();
    // These ends are exclusive, unlike QRect::right() and bottom(), so x2 - x1 is the width
    // itself.
    int x2 = start_region.left() + start_region.width();
    int y2 = start_region.top() + start_region.height();
    // With ends 100 and 200, moving the left edge by 90 stops at 168, which leaves 32.
    if (edges.left)
        x1 = std::min(x1 + dx, x2 - MIN_SIZE);
    if (edges.right)
        x2 = std::max(x2 + dx, x1 + MIN_SIZE);
    if (edges.top)
        y1 = std::min(y1 + dy, y2 - MIN_SIZE);
    if (edges.bottom)
        y2 = std::max(y2 + dy, y1 + MIN_SIZE);
    // The moving edge gives back the odd pixel, so the fixed edge stays where the user left it.
    const int odd_x = (x2 - x1) % 2;
    const int odd_y = (y2 - y1) % 2;
    // Left edge dragged from 100 to 97 against 200: the width 103 is odd, so the edge goes to 98.
    // The minimum is even, so this cut cannot go below it. A direction with no held edge gives up
    // its odd pixel at the right or bottom.
    if (edges.left)
        x1 += odd_x;
    else
        x2 -= odd_x;
    if (edges.top)
        y1 += odd_y;
    else
        y2 -= odd_y;
    return {x1, y1, x2 - x1, y2 - y1};
}

QString size_text(const QSize &size) {
    return QStringLiteral("%1 × %2 px").arg(size.width()).arg(size.height());
}

QString region_text(const QRect &region) {
    // Each arg call fills the lowest marker left, so the calls must keep this order.
    return QStringLiteral("X %1, Y %2  –  %3 × %4 px")
        .arg(region.x())
        .arg(region.y())
        .arg(region.width())
        .arg(region.height());
}

} // namespace orvimet::region

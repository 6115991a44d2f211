#pragma once

#include "platform/monitors.h"

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QString>
#include <Qt>

#include <optional>

// The arithmetic behind the selection overlay and the region frame, kept apart from the widgets
// so every rule can be checked without opening a window. Regions are in physical desktop pixels;
// positions inside a window are in that window's logical (device-independent) pixels.
namespace orvimet::region {

// Widths and distances of the frame around a region (logical pixels unless noted).
inline constexpr int GAP = 1;
inline constexpr int RED_WIDTH = 2;
inline constexpr int WHITE_WIDTH = 1;
inline constexpr int GRIP_OUT = 8;
inline constexpr int GRIP_IN = 4;
inline constexpr int MIN_SIZE = 32; // physical pixels
// The overlay accepts no selection smaller than this, in its logical pixels.
inline constexpr int MIN_SELECTION = 8;

// Which edges of a region a pointer position grabs.
struct Edges {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;

    friend bool operator==(const Edges &, const Edges &) = default;
};

// The encoder's chroma subsampling needs even picture sizes. Every size the program records is
// made even here: a length cut to the even number at or below it...
int even_down(int length);
// ...and a rectangle whose width and height are cut so, its top-left corner kept.
QRect evened(const QRect &rect);

// Nearest integer, ties to the even neighbour (151.5 -> 152, 76.5 -> 76, -3.75 -> -4).
int round_half_even(double value);

// Top-left corner of a full-screen window in physical desktop pixels: what the system reports
// for the native window when it can, otherwise the screen's logical position scaled by its ratio.
QPoint physical_origin(const std::optional<WindowRect> &native, const QRect &screen_geometry,
                       double dpr);

// Logical rectangle of a window whose physical top-left is `origin` -> physical desktop pixels,
// width and height cut to even numbers.
QRect to_physical(const QRect &logical, const QPoint &origin, double dpr);
// Physical desktop pixels -> the window's logical coordinates, fractional.
QRectF to_logical(const QRect &physical, const QPoint &origin, double dpr);

// The rectangle dragged from `origin` to `current` (both corners included), normalised and cut
// to `bounds`; may come out empty.
QRect selection_rect(const QPoint &origin, const QPoint &current, const QRect &bounds);

// Where a label box of the given size goes: centred on `pos`, or ending just above and left of
// it when right-aligned (then cut to `bounds`), or starting at `pos` otherwise.
QRect label_box(const QSize &size, const QPoint &pos, bool align_right, bool centered,
                const QRect &bounds);

// The input mask of a frame: a band of GRIP_OUT outside to GRIP_IN inside the edges of the
// aligned logical region, cut to the window. Never empty, since Qt reads an empty mask as "no
// mask" and the whole screen would then swallow the mouse.
QRegion frame_mask(const std::optional<QRect> &aligned, const QRect &window);

// The edges a logical position grabs on the aligned logical region, or no value for none.
std::optional<Edges> hit_edges(const std::optional<QRect> &aligned, const QPoint &pos);

Qt::CursorShape cursor_for(const std::optional<Edges> &edges);

// The region after the pointer moved from `start_pos` to `pos` (logical) while `edges` were
// held; never smaller than MIN_SIZE, width and height even.
QRect dragged_region(const QRect &start_region, const Edges &edges, const QPoint &start_pos,
                     const QPoint &pos, double dpr);

// "452 × 302 px"
QString size_text(const QSize &size);
// "X -1910, Y 20  –  640 × 480 px"
QString region_text(const QRect &region);

} // namespace orvimet::region

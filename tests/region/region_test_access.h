#pragma once

// The one way the tests look inside the region widgets: each of them names this struct as its
// friend, and nothing else reaches their state.

#include "region/region_frame.h"
#include "region/region_overlay.h"
#include "region/region_selector.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QScreen>

#include <optional>

namespace orvimet {

struct RegionTestAccess {
    // ---- selection overlay ----
    static std::optional<QPoint> &origin(RegionOverlay &overlay) { return overlay._origin; }
    static std::optional<QPoint> &current(RegionOverlay &overlay) { return overlay._current; }
    static QScreen *screen(const RegionOverlay &overlay) { return overlay._screen; }

    // ---- region frame ----
    static const std::optional<QRect> &region(const RegionFrame &frame) { return frame._region; }
    static bool locked(const RegionFrame &frame) { return frame._locked; }
    static bool dragging(const RegionFrame &frame) { return frame._drag_edges.has_value(); }
    static QScreen *screen(const RegionFrame &frame) { return frame._screen; }
    static std::optional<region::Edges> hit_edges(const RegionFrame &frame, const QPoint &pos) {
        return frame._hit_edges(pos);
    }

    // ---- selector ----
    static const QList<RegionOverlay *> &overlays(const RegionSelector &selector) {
        return selector._overlays;
    }
};

} // namespace orvimet

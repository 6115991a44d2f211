#pragma once

#include "app/records.h"

#include <QList>

#include <optional>

namespace orvimet {

// GDI capture of the region, or of the whole desktop without one. `size` is what a hardware
// encoder's bitrate is sized from (the fast capture's size when this is its retry).
CaptureTarget gdi_capture(const std::optional<QRect> &region,
                          const std::optional<IntPair> &size = std::nullopt);

// Fast capture only when the target lies on one display whose resolution names exactly one
// Desktop Duplication output; every doubtful case ends in GDI capture.
CaptureTarget choose_capture(const std::optional<QRect> &region, std::optional<int> monitor_idx,
                             const QList<Monitor> &monitors, const QList<DxgiOutput> &dxgi);

} // namespace orvimet

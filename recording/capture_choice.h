#pragma once

#include "app/records.h"

#include <QList>

#include <optional>

namespace orvimet {

// Fast capture only when the target lies on one display whose resolution names exactly one
// Desktop Duplication output; every doubtful case ends in GDI capture.
CaptureTarget choose_capture(const std::optional<QRect> &region, std::optional<int> monitor_idx,
                             const QList<Monitor> &monitors, const QList<DxgiOutput> &dxgi);

} // namespace orvimet

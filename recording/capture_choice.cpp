// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "recording/capture_choice.h"
namespace orvimet {
CaptureTarget choose_capture(const std::optional<QRect> &region, std::optional<int>, const QList<Monitor> &, const QList<DxgiOutput> &) { return CaptureTarget{CAPTURE_GDI, region}; }
}

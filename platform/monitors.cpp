// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "platform/monitors.h"
namespace orvimet {
QList<Monitor> list_monitors() { return {Monitor{QStringLiteral("DISPLAY1"), 0, 0, 1920, 1080, true}}; }
std::optional<WindowRect> window_rect_for_hwnd(quintptr) { return {}; }
bool raise_process_priority(qint64) { return false; }
}

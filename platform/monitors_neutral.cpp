// Off Windows there are no display handles, window rectangles or priority classes to ask for;
// every answer is the fixed neutral one and nothing is called.
#include "platform/monitors.h"

#ifndef Q_OS_WIN

namespace orvimet {

QList<Monitor> list_monitors() {
    return {fallback_monitor()};
}

std::optional<WindowRect> window_rect_for_hwnd(quintptr) {
    return std::nullopt;
}

bool raise_process_priority(qint64) {
    return false;
}

} // namespace orvimet

#endif

#pragma once

#include "app/records.h"

#include <QList>
#include <QtGlobal>

#include <optional>

namespace orvimet {

// A top-level window's rectangle in physical desktop pixels; right and bottom lie just outside.
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const WindowRect &, const WindowRect &) = default;
};

// The displays of the virtual desktop, primary first, then by left, then by top. Never empty.
QList<Monitor> list_monitors();
// The window's rectangle as Windows reports it; no value off Windows or when the call fails.
std::optional<WindowRect> window_rect_for_hwnd(quintptr hwnd);
// Lifts a process to the above-normal priority class; false when that was not possible.
bool raise_process_priority(qint64 pid);

} // namespace orvimet

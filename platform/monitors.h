#pragma once

#include "app/records.h"

#include <QList>
#include <QString>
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

// ---- the rules behind list_monitors, kept apart from the Windows calls ----------------------

// What Windows reports for one display (its monitor rectangle, flags and device name).
struct RawMonitorInfo {
    QString device;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    quint32 flags = 0;
};

inline constexpr quint32 MONITOR_PRIMARY_FLAG = 0x1; // MONITORINFOF_PRIMARY

// The display that stands in when none could be read (and everywhere off Windows).
Monitor fallback_monitor();
// Windows names displays like "\\.\DISPLAY1"; the prefix means nothing to the user.
QString clean_device_name(const QString &device);
Monitor monitor_from_info(const RawMonitorInfo &info);
// Stable: primary first, then ascending left, then ascending top; ties keep Windows' order.
void sort_monitors(QList<Monitor> &monitors);
// The list unchanged, or the fallback display alone when the list is empty.
QList<Monitor> monitors_or_fallback(QList<Monitor> monitors);
// Everything list_monitors does with what Windows reported, in its order.
QList<Monitor> arrange_monitors(const QList<RawMonitorInfo> &reported);

} // namespace orvimet

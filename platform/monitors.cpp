/*
 * Turns raw display rectangles into the ordered list of monitors. arrange_monitors converts each
 * entry, sorts the result and puts in the fallback display if nothing was reported.
 */
#include "platform/monitors.h"

#include <algorithm>

namespace orvimet {

Monitor fallback_monitor() {
    return Monitor{QStringLiteral("DISPLAY1"), 0, 0, 1920, 1080, true};
}

QString clean_device_name(const QString &device) {
    QString name = device;
    name.remove(QStringLiteral("\\\\.\\"));
    return name;
}

Monitor monitor_from_info(const RawMonitorInfo &info) {
    // Edges become a position and a size: left -1920 and right 0 give left -1920 and width 1920.
    return Monitor{clean_device_name(info.device),
                   info.left,
                   info.top,
                   info.right - info.left,
                   info.bottom - info.top,
                   (info.flags & MONITOR_PRIMARY_FLAG) != 0};
}

void sort_monitors(QList<Monitor> &monitors) {
    std::stable_sort(monitors.begin(), monitors.end(), [](const Monitor &a, const Monitor &b) {
        // The primary display wins before any position counts: at left 0 it still precedes one at
        // left -1920.
        if (a.primary != b.primary)
            return a.primary;
        if (a.left != b.left)
            return a.left < b.left;
        return a.top < b.top;
    });
}

QList<Monitor> monitors_or_fallback(QList<Monitor> monitors) {
    if (monitors.isEmpty())
        return {fallback_monitor()};
    return monitors;
}

QList<Monitor> arrange_monitors(const QList<RawMonitorInfo> &reported) {
    QList<Monitor> monitors;
    monitors.reserve(reported.size());
    for (const RawMonitorInfo &info : reported)
        monitors << monitor_from_info(info);
    sort_monitors(monitors);
    return monitors_or_fallback(std::move(monitors));
}

} // namespace orvimet

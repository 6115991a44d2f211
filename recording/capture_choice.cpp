#include "recording/capture_choice.h"

namespace orvimet {

namespace {

// The rectangle that must fit on one display; no value when only GDI can grab it.
std::optional<QRect> capture_rect(const std::optional<QRect> &region,
                                  std::optional<int> monitor_idx, const QList<Monitor> &monitors) {
    if (region)
        return *region;
    if (monitor_idx && *monitor_idx >= 0 && *monitor_idx < monitors.size())
        return monitors.at(*monitor_idx).rect();
    // All monitors, or an index that no longer exists: on a single display that display is meant.
    if (monitors.size() == 1)
        return monitors.first().rect();
    return std::nullopt;
}

const Monitor *host_monitor(const QRect &target, const QList<Monitor> &monitors) {
    for (const Monitor &monitor : monitors) {
        // Not proper: a target whose edges coincide with the display's still lies on it.
        if (monitor.rect().contains(target, false))
            return &monitor;
    }
    return nullptr;
}

// A Desktop Duplication output is tied to a display only by its resolution, so a resolution
// shared by two outputs (or by none) names no output.
const DxgiOutput *only_matching_output(const Monitor &host, const QList<DxgiOutput> &dxgi) {
    const DxgiOutput *match = nullptr;
    for (const DxgiOutput &output : dxgi) {
        if (output.width != host.width || output.height != host.height)
            continue;
        if (match)
            return nullptr;
        match = &output;
    }
    return match;
}

} // namespace

CaptureTarget gdi_capture(const std::optional<QRect> &region, const std::optional<IntPair> &size) {
    CaptureTarget gdi;
    gdi.backend = CAPTURE_GDI;
    gdi.region = region;
    gdi.size = size;
    return gdi;
}

CaptureTarget choose_capture(const std::optional<QRect> &region, std::optional<int> monitor_idx,
                             const QList<Monitor> &monitors, const QList<DxgiOutput> &dxgi) {
    const CaptureTarget gdi = gdi_capture(region);

    if (dxgi.isEmpty() || monitors.isEmpty())
        return gdi;

    const std::optional<QRect> target = capture_rect(region, monitor_idx, monitors);
    if (!target)
        return gdi;

    const Monitor *host = host_monitor(*target, monitors);
    if (!host)
        return gdi;

    const DxgiOutput *output = only_matching_output(*host, dxgi);
    if (!output)
        return gdi;

    CaptureTarget fast;
    fast.backend = CAPTURE_DDA;
    fast.region = region;
    fast.output_idx = output->index;
    fast.offset = IntPair{target->left() - host->left, target->top() - host->top};
    fast.size = IntPair{target->width(), target->height()};
    return fast;
}

} // namespace orvimet

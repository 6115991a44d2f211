#include "platform/monitors.h"

#ifdef Q_OS_WIN

#include "platform/windows_api.h"

#include <cwchar>
#include <limits>

namespace orvimet {

namespace {

static_assert(sizeof(MONITORINFOEXW) == 104);
static_assert(MONITORINFOF_PRIMARY == MONITOR_PRIMARY_FLAG);
static_assert(PROCESS_SET_INFORMATION == 0x0200);
static_assert(ABOVE_NORMAL_PRIORITY_CLASS == 0x8000);

// The list to fill travels in the application value, so the enumeration needs no global state.
BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto *reported = reinterpret_cast<QList<RawMonitorInfo> *>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        const size_t length = wcsnlen(info.szDevice, CCHDEVICENAME);
        reported->append(RawMonitorInfo{QString::fromWCharArray(info.szDevice, qsizetype(length)),
                                        int(info.rcMonitor.left), int(info.rcMonitor.top),
                                        int(info.rcMonitor.right), int(info.rcMonitor.bottom),
                                        quint32(info.dwFlags)});
    }
    // A display that cannot be read is left out; the others are still wanted.
    return TRUE;
}

} // namespace

QList<Monitor> list_monitors() {
    QList<RawMonitorInfo> reported;
    EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&reported));
    return arrange_monitors(reported);
}

std::optional<WindowRect> window_rect_for_hwnd(quintptr hwnd) {
    RECT rect{};
    if (!GetWindowRect(reinterpret_cast<HWND>(hwnd), &rect))
        return std::nullopt;
    return WindowRect{int(rect.left), int(rect.top), int(rect.right), int(rect.bottom)};
}

bool raise_process_priority(qint64 pid) {
    // An identifier that does not fit a DWORD would silently name another process.
    if (pid <= 0 || pid > qint64(std::numeric_limits<DWORD>::max()))
        return false;
    HANDLE process = OpenProcess(PROCESS_SET_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    const bool raised = SetPriorityClass(process, ABOVE_NORMAL_PRIORITY_CLASS) != 0;
    CloseHandle(process);
    return raised;
}

} // namespace orvimet

#endif

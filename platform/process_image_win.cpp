#include "platform/process_image.h"

#ifdef Q_OS_WIN

#include <QFileInfo>

#include <iterator>

#include "platform/windows_api.h"

namespace orvimet {

std::optional<QString> process_image_name(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    // The limited right is granted for nearly every process, elevated ones and those of other
    // users included, where reading the process's modules is not.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return std::nullopt;
    wchar_t path[32768];
    DWORD length = DWORD(std::size(path));
    const bool named = QueryFullProcessImageNameW(process, 0, path, &length) != 0;
    DWORD exit_code = 0;
    const bool running = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
    CloseHandle(process);
    if (!named || !running || length == 0)
        return std::nullopt;
    return QFileInfo(QString::fromWCharArray(path, int(length))).fileName();
}

} // namespace orvimet

#endif

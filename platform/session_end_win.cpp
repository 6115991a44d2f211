#include "platform/session_end.h"

#ifdef Q_OS_WIN

#include "platform/windows_api.h"

namespace orvimet {

void block_session_end(quintptr window, const QString &reason) {
    if (window)
        ShutdownBlockReasonCreate(reinterpret_cast<HWND>(window),
                                  reinterpret_cast<LPCWSTR>(reason.utf16()));
}

void unblock_session_end(quintptr window) {
    if (window)
        ShutdownBlockReasonDestroy(reinterpret_cast<HWND>(window));
}

} // namespace orvimet

#endif

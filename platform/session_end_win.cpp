#include "platform/session_end.h"

#ifdef Q_OS_WIN

#include "platform/windows_api.h"

namespace orvimet {

namespace {

// Every process starts at 0x280; 0x300 to 0x3FF is the range Windows leaves to programs that
// want to be ended first.
constexpr DWORD SHUTDOWN_LEVEL_FIRST = 0x300;

} // namespace

void block_session_end(quintptr window, const QString &reason) {
    if (window)
        ShutdownBlockReasonCreate(reinterpret_cast<HWND>(window),
                                  reinterpret_cast<LPCWSTR>(reason.utf16()));
}

void unblock_session_end(quintptr window) {
    if (window)
        ShutdownBlockReasonDestroy(reinterpret_cast<HWND>(window));
}

void end_this_program_first() {
    // No SHUTDOWN_NORETRY: a program still finishing its recording may be listed for the user.
    SetProcessShutdownParameters(SHUTDOWN_LEVEL_FIRST, 0);
}

bool session_is_ending() {
    return GetSystemMetrics(SM_SHUTTINGDOWN) != 0;
}

} // namespace orvimet

#endif

#include "platform/session_window.h"

#ifdef Q_OS_WIN

#include "app/records.h"

#include "platform/windows_api.h"

#include <utility>

namespace orvimet {

static_assert(ENDSESSION_CRITICAL == ENDSESSION_CRITICAL_FLAG);

namespace {

const wchar_t *wide(const char16_t *text) {
    return reinterpret_cast<const wchar_t *>(text);
}

UINT close_request_message() {
    static const UINT message = RegisterWindowMessageW(wide(CLOSE_REQUEST_MESSAGE));
    return message;
}

LRESULT CALLBACK session_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *window = reinterpret_cast<SessionWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    const SessionMessage kind = classify_session_message(message, quintptr(wparam), qintptr(lparam),
                                                         close_request_message());
    if (window && kind != SessionMessage::None)
        return LRESULT(window->deliver(kind));
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

ATOM session_window_class() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = session_window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = wide(SESSION_WINDOW_CLASS);
        return RegisterClassExW(&wc);
    }();
    return atom;
}

} // namespace

SessionWindow::SessionWindow(SessionCallbacks callbacks, QString finishing_reason)
    : _callbacks(std::move(callbacks)), _finishing_reason(std::move(finishing_reason)) {
    if (!session_window_class())
        return;
    // A top-level window that is never shown: no taskbar button, no Alt+Tab entry (tool window),
    // no size. Its title is the program's, for the list of programs that hold the session end.
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, wide(SESSION_WINDOW_CLASS),
                                reinterpret_cast<const wchar_t *>(APP_NAME.utf16()), WS_POPUP, 0, 0,
                                0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
        return;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    _handle = reinterpret_cast<quintptr>(hwnd);
    // The setup runs without elevation, and Windows drops what a program of a lower integrity
    // level posts to one started as administrator. The setup's one request is let through to
    // this window alone: it does no more than the window's close button, which asks before it
    // ends a recording, so nothing at a lower level gains more than a user's click.
    CHANGEFILTERSTRUCT outcome{};
    outcome.cbSize = sizeof outcome;
    _close_request_from_below =
        ChangeWindowMessageFilterEx(hwnd, close_request_message(), MSGFLT_ALLOW, &outcome) != 0;
}

SessionWindow::~SessionWindow() {
    if (!_handle)
        return;
    const auto hwnd = reinterpret_cast<HWND>(_handle);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
}

} // namespace orvimet

#endif

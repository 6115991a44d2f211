#include "platform/hotkey.h"

#ifdef Q_OS_WIN

#include "app/records.h"
#include "platform/session_window.h"

#include "platform/windows_api.h"

#include <cwchar>

namespace orvimet {

static_assert(WM_HOTKEY == WM_HOTKEY_MSG);
static_assert(WM_DEVICECHANGE == WM_DEVICECHANGE_MSG);
static_assert(WM_QUERYENDSESSION == WM_QUERYENDSESSION_MSG);
static_assert(WM_ENDSESSION == WM_ENDSESSION_MSG);
static_assert(MOD_CONTROL == HOTKEY_MOD_CONTROL && MOD_SHIFT == HOTKEY_MOD_SHIFT);
static_assert(VK_F9 == HOTKEY_VK_F9);
#ifdef MOD_NOREPEAT
static_assert(MOD_NOREPEAT == HOTKEY_MOD_NOREPEAT);
#endif

namespace {

// Messages taken from the thread's queue reach the filter too, the session window's among them.
bool is_session_window(HWND hwnd) {
    wchar_t name[64] = {};
    return hwnd && GetClassNameW(hwnd, name, 64) > 0 &&
           std::wcscmp(name, reinterpret_cast<const wchar_t *>(SESSION_WINDOW_CLASS)) == 0;
}

} // namespace

bool register_global_hotkey() {
    // No window: WM_HOTKEY is posted to this (the GUI) thread's queue.
    return RegisterHotKey(nullptr, HOTKEY_ID, HOTKEY_MODIFIERS, HOTKEY_VK_F9) != 0;
}

void unregister_global_hotkey() {
    UnregisterHotKey(nullptr, HOTKEY_ID);
}

bool NativeMessageFilter::nativeEventFilter(const QByteArray &event_type, void *message,
                                            qintptr *result) {
    if (message && is_windows_message_type(event_type)) {
        const auto *msg = static_cast<const MSG *>(message);
        if (handle_message(event_type, msg->message, quintptr(msg->wParam)) ==
                NativeAction::SessionEnd &&
            !is_session_window(msg->hwnd)) {
            // Yes to the question, nothing to the announcement: the session window answers for
            // the program, and Qt does not see either.
            if (result)
                *result = msg->message == WM_QUERYENDSESSION ? TRUE : 0;
            return true;
        }
    }
    // Qt still handles every message in its own way.
    if (result)
        *result = 0;
    return false;
}

} // namespace orvimet

#endif

#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace orvimet {

// Ctrl+Shift+F9 as RegisterHotKey wants it.
inline constexpr unsigned HOTKEY_MOD_CONTROL = 0x0002;
inline constexpr unsigned HOTKEY_MOD_SHIFT = 0x0004;
// Holding the keys down gives one notification, not one per auto-repeat.
inline constexpr unsigned HOTKEY_MOD_NOREPEAT = 0x4000;
inline constexpr unsigned HOTKEY_MODIFIERS =
    HOTKEY_MOD_CONTROL | HOTKEY_MOD_SHIFT | HOTKEY_MOD_NOREPEAT;
inline constexpr unsigned HOTKEY_VK_F9 = 0x78;

// Claims Ctrl+Shift+F9 for this process (no window, so WM_HOTKEY goes to the GUI thread's queue).
bool register_global_hotkey();
void unregister_global_hotkey();

// The event types under which Qt hands over a Windows MSG. Which one a message comes under depends
// on the Qt version (Qt 6.4 shows the thread's queue, where a hotkey registered without a window
// arrives, as windows_generic_MSG, like the messages of top-level windows, and keeps
// windows_dispatcher_MSG for its event dispatcher's own window), so both are read.
bool is_windows_message_type(const QByteArray &event_type);

// The end of the Windows session: asked first (may the session end?), then announced.
inline constexpr unsigned WM_QUERYENDSESSION_MSG = 0x0011;
inline constexpr unsigned WM_ENDSESSION_MSG = 0x0016;

enum class NativeAction { None, Hotkey, DeviceChange, SessionEnd };
// Which callback a native message calls; any device change counts, whatever its kind. The end of
// the session (asked, ended or cancelled) calls none here: it is the session window's
// (platform/session_window.h), and Qt's own windows only say yes to it.
NativeAction classify_native_message(const QByteArray &event_type, unsigned message,
                                     quintptr wparam);

// Turns the two native messages Qt has no event for into callbacks. Never consumes a message.
class NativeMessageFilter final : public QAbstractNativeEventFilter {
public:
    using Callback = std::function<void()>;
    NativeMessageFilter(Callback on_hotkey, Callback on_device_change);
    Q_DISABLE_COPY_MOVE(NativeMessageFilter)

    // Off Windows this acts on nothing: no payload there is a Windows MSG. The end of the session
    // at one of Qt's windows is answered here (yes, and done) and not passed on: Qt would close
    // the windows at the question, which asks before a recording is ended, and quit at the end
    // while the session window is still finishing the recording.
    bool nativeEventFilter(const QByteArray &event_type, void *message, qintptr *result) override;

    // The decoded message: calls the callback it asks for, if there is one, and says which it
    // was. A callback that throws is dropped so that message handling goes on.
    NativeAction handle_message(const QByteArray &event_type, unsigned message, quintptr wparam);

private:
    Callback _on_hotkey;
    Callback _on_device_change;
};

} // namespace orvimet

#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <functional>

namespace orvimet {

// Claims Ctrl+Shift+F9 for this process (no window, so WM_HOTKEY goes to the GUI thread's queue).
bool register_global_hotkey();
void unregister_global_hotkey();

// Turns the two native messages Qt has no event for into callbacks. Never consumes a message.
class NativeMessageFilter final : public QAbstractNativeEventFilter {
public:
    using Callback = std::function<void()>;
    NativeMessageFilter(Callback on_hotkey, Callback on_device_change);
    bool nativeEventFilter(const QByteArray &event_type, void *message, qintptr *result) override;

private:
    Callback _on_hotkey;
    Callback _on_device_change;
};

} // namespace orvimet

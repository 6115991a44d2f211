/*
 * Sorts a decoded Windows message into an action and runs the callback that belongs to it.
 * classify_native_message decides from the event type and numbers alone; handle_message acts on
 * that answer and returns it, so that the Windows event filter can tell a session end, which it
 * answers itself, from messages it passes on.
 */
#include "platform/hotkey.h"

#include "app/records.h"

#include <utility>

namespace orvimet {

namespace {

void call_dropping_failures(const NativeMessageFilter::Callback &callback) {
    // An empty callback is allowed: the message is still classified and its action returned.
    if (!callback)
        return;
    // The callback runs inside the native message loop; nothing may escape into it.
    try {
        callback();
    } catch (...) {
    }
}

} // namespace

bool is_windows_message_type(const QByteArray &event_type) {
    return event_type == "windows_generic_MSG" || event_type == "windows_dispatcher_MSG";
}

NativeAction classify_native_message(const QByteArray &event_type, unsigned message,
                                     quintptr wparam) {
    if (!is_windows_message_type(event_type))
        return NativeAction::None;
    // wparam carries the id given to RegisterHotKey, so a hotkey message with another id ends as
    // None.
    if (message == WM_HOTKEY_MSG && wparam == quintptr(HOTKEY_ID))
        return NativeAction::Hotkey;
    if (message == WM_DEVICECHANGE_MSG)
        return NativeAction::DeviceChange;
    if (message == WM_QUERYENDSESSION_MSG || message == WM_ENDSESSION_MSG)
        return NativeAction::SessionEnd;
    return NativeAction::None;
}

NativeMessageFilter::NativeMessageFilter(Callback on_hotkey, Callback on_device_change)
    : _on_hotkey(std::move(on_hotkey)), _on_device_change(std::move(on_device_change)) {}

NativeAction NativeMessageFilter::handle_message(const QByteArray &event_type, unsigned message,
                                                 quintptr wparam) {
    const NativeAction action = classify_native_message(event_type, message, wparam);
    switch (action) {
    case NativeAction::Hotkey:
        call_dropping_failures(_on_hotkey);
        break;
    case NativeAction::DeviceChange:
        call_dropping_failures(_on_device_change);
        break;
    // No callback here: the caller learns of the session's end from the returned action.
    case NativeAction::SessionEnd:
    case NativeAction::None:
        break;
    }
    return action;
}

} // namespace orvimet

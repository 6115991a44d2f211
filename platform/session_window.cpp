#include "platform/session_window.h"

#include "platform/hotkey.h"
#include "platform/session_end.h"

#include <utility>

namespace orvimet {

namespace {

template <class Callback, class... Args>
void call_dropping_failures(const Callback &callback, Args... args) {
    if (!callback)
        return;
    // Called from the window procedure: nothing may escape into Windows' message handling.
    try {
        callback(args...);
    } catch (...) {
    }
}

} // namespace

SessionMessage classify_session_message(unsigned message, quintptr wparam, qintptr lparam,
                                        unsigned close_message) {
    const bool critical = (quint64(lparam) & ENDSESSION_CRITICAL_FLAG) != 0;
    if (message == WM_QUERYENDSESSION_MSG)
        return critical ? SessionMessage::QueryCritical : SessionMessage::Query;
    if (message == WM_ENDSESSION_MSG)
        return wparam != 0 ? SessionMessage::End : SessionMessage::EndCancelled;
    if (close_message != 0 && message == close_message)
        return SessionMessage::CloseRequest;
    return SessionMessage::None;
}

void SessionWindow::set_recording(bool recording) {
    _recording = recording;
    _show_reason();
}

void SessionWindow::_show_reason() {
    const bool wanted = _recording || _finishing;
    if (wanted == _reason_shown)
        return;
    _reason_shown = wanted;
    if (wanted)
        block_session_end(_handle, _finishing_reason);
    else
        unblock_session_end(_handle);
}

qintptr SessionWindow::deliver(SessionMessage message) {
    switch (message) {
    case SessionMessage::Query:
    case SessionMessage::QueryCritical:
        call_dropping_failures(_callbacks.on_query, message == SessionMessage::QueryCritical);
        return 1; // yes: the program never holds the session; what must be kept, it keeps
    case SessionMessage::End:
        // While the recording is finished, Windows shows why instead of "not responding"; an
        // FFmpeg left writing after that keeps the reason up.
        _finishing = true;
        _show_reason();
        call_dropping_failures(_callbacks.on_end, true);
        _finishing = false;
        _show_reason();
        return 0;
    case SessionMessage::EndCancelled:
        call_dropping_failures(_callbacks.on_end, false);
        return 0;
    case SessionMessage::CloseRequest:
        call_dropping_failures(_callbacks.on_close_request);
        return 1;
    case SessionMessage::None:
        break;
    }
    return 0;
}

} // namespace orvimet

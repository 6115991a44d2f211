#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace orvimet {

// A hidden top-level window of the program's own, made at its start. Windows asks every
// top-level window whether the session may end and tells each that it ends (a message-only
// window hears neither), and the main window may never have existed (started with "--tray");
// this one always does. The setup program finds the program by this window too: the window's
// class below, in a process whose image is the installed program, and asks it to close with the
// registered message below (both names are also written in the setup's script).
inline constexpr char16_t SESSION_WINDOW_CLASS[] = u"OrvimetScreenRecorderSession";
inline constexpr char16_t CLOSE_REQUEST_MESSAGE[] = u"OrvimetScreenRecorder.CloseRequest";

// In the lParam of WM_QUERYENDSESSION and WM_ENDSESSION: the end happens whatever anyone answers.
inline constexpr quint32 ENDSESSION_CRITICAL_FLAG = 0x40000000;

enum class SessionMessage {
    None,
    Query,         // may the session end? (another program may still cancel it)
    QueryCritical, // it ends whatever the answer
    End,           // it ends now
    EndCancelled,  // it does not end after all
    CloseRequest,  // the setup program asks the program to close
};
// `close_message` is the number Windows gave the registered close message (0: none).
SessionMessage classify_session_message(unsigned message, quintptr wparam, qintptr lparam,
                                        unsigned close_message);

struct SessionCallbacks {
    // Windows asks; `certain` when the end cannot be cancelled. The answer is always yes.
    std::function<void(bool certain)> on_query;
    // The end is decided: `ending` false when it was cancelled. What must be finished before the
    // session ends must be finished when this returns: Windows may end the program at once.
    std::function<void(bool ending)> on_end;
    // The setup program asks the program to close, as its window's close button would.
    std::function<void()> on_close_request;
};

class SessionWindow final {
public:
    // `finishing_reason`: what Windows shows beside the program while its end is awaited.
    SessionWindow(SessionCallbacks callbacks, QString finishing_reason);
    ~SessionWindow();
    Q_DISABLE_COPY_MOVE(SessionWindow)

    // The native window; 0 off Windows.
    quintptr handle() const { return _handle; }

    // While a recording runs, Windows is to show the reason beside the program should the user
    // end the session: it is set when the work that must not be cut begins, not once Windows
    // has decided.
    void set_recording(bool recording);
    // The reason is set with Windows (as far as this window knows).
    bool shows_reason() const { return _reason_shown; }
    // Windows lets the setup's close request through from a lower integrity level (a program
    // started as administrator, the setup not).
    bool takes_close_request_from_below() const { return _close_request_from_below; }

    // Calls the callback a message asks for and gives the window's answer to it. A callback that
    // throws is dropped: the answer still goes back to Windows.
    qintptr deliver(SessionMessage message);

private:
    // Sets or removes the reason as the recording and the end of the session call for.
    void _show_reason();

    SessionCallbacks _callbacks;
    QString _finishing_reason;
    quintptr _handle = 0;
    bool _recording = false;
    bool _finishing = false;
    bool _reason_shown = false;
    bool _close_request_from_below = false;
};

} // namespace orvimet

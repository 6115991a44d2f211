#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace orvimet {

class NativeMessageFilter;
class RecorderWindow;
class SessionWindow;

// The whole life of the program: identity, language, single instance, window, event loop,
// and the restart after a language change. Returns the process's exit status.
int app_main(int argc, char *argv[]);

// The native message filter for the window: the hotkey toggles a recording only when it was
// registered (the hide option then stops naming it); device changes always refresh the lists.
std::unique_ptr<NativeMessageFilter> make_message_filter(RecorderWindow &window,
                                                         bool hotkey_registered);

// The program's session window (platform/session_window.h) wired to the window: the end of the
// session and the setup's request to close; the window tells it while a recording runs.
std::unique_ptr<SessionWindow> make_session_window(RecorderWindow &window);

// Where the single-instance lock lives (in the temporary directory).
QString lock_file_path();
// "--tray" anywhere after the program name, exact and case-sensitive.
bool has_tray_option(const QStringList &arguments);
// The arguments for a restart: those after the program name, without any "--tray".
QStringList restart_arguments(const QStringList &arguments);

} // namespace orvimet

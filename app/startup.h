#pragma once

#include <QString>
#include <QStringList>

namespace orvimet {

// The whole life of the program: identity, language, single instance, window, event loop,
// and the restart after a language change. Returns the process's exit status.
int app_main(int argc, char *argv[]);

// Where the single-instance lock lives (in the temporary directory).
QString lock_file_path();
// "--tray" anywhere after the program name, exact and case-sensitive.
bool has_tray_option(const QStringList &arguments);
// The arguments for a restart: those after the program name, without any "--tray".
QStringList restart_arguments(const QStringList &arguments);

} // namespace orvimet

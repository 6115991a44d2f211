#pragma once

// Also brings Q_OS_* for the platform files that include this first.
#include <QtGlobal>

class QProcess;

namespace orvimet {

// Ties a child process to this program's life, so that it ends when this program ends in any
// way, killed included. On Linux a small watchdog forked beside the child sends it one SIGTERM
// once this program is gone (FFmpeg then finishes its file as on "q"), and dies with the child
// otherwise; the child also gets a process group of its own, so a Ctrl+C in a terminal reaches
// only this program, which then stops the recording the orderly way. Call before
// QProcess::start.
void tie_child_to_this_process(QProcess &process);

// Call right after QProcess::start. On Windows the started child joins a job object that
// Windows closes, killing the child, when this program's last handle to it goes; elsewhere
// nothing is left to do.
void adopt_started_child(QProcess &process);

} // namespace orvimet

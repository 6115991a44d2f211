#pragma once

// Also brings Q_OS_* for the platform files that include this first.
#include <QtGlobal>

class QProcess;

namespace orvimet {

// Ties a child process to this program's life, so that it ends when this program ends in any
// way, killed included, and a recording still gets its end. On Linux a small watchdog forked
// beside the child sends it one SIGTERM once this program is gone (FFmpeg then finishes its file
// as on "q"), and dies with the child otherwise; the child also gets a process group of its own,
// so a Ctrl+C in a terminal reaches only this program, which then stops the recording the
// orderly way. On Windows the child's standard input becomes a pipe of this program's own, so
// that its guard (below) can hold a copy of its write end. Call before QProcess::start.
void tie_child_to_this_process(QProcess &process);

// Call right after QProcess::start. On Windows the started child joins a job object that kills
// it when the last handle to the job goes, and a guard, a small program of its own
// (orvimet-ffmpeg-guard.exe beside this one), holds a second handle: once this program is gone,
// however it ended, the guard sends the child "q" once, gives it a bounded time to finish its
// file, then ends it. Without the guard the job alone ends the child with this program.
// Elsewhere nothing is left to do.
void adopt_started_child(QProcess &process);

// FFmpeg's stop key "q" to the child's standard input, waiting up to `wait_ms` for it to go out.
void send_stop_key(QProcess &process, int wait_ms);

// From now on the children may outlive this program: at the end of the Windows session Windows
// may end this program while FFmpeg still writes the file's index, and the job must not take
// FFmpeg along then. Nothing to do elsewhere.
void let_children_outlive_this_program();
// The end of the session was called off: the children end with this program again.
void end_children_with_this_program();
// Whether the children end with this program when it ends in a way that leaves no guard (the
// job's kill-on-close, on Windows). True where there is nothing to arm.
bool children_end_with_this_program();

} // namespace orvimet

#pragma once

// Also brings Q_OS_* for the platform files that include this first.
#include <QString>
#include <QtGlobal>

class QProcess;

namespace orvimet {

// The guard that finishes a recording whose recorder is gone (Windows):
// orvimet-ffmpeg-guard.exe beside this program. Empty elsewhere.
QString default_guard_program();

// Ties a child process to this program's life, so that it ends when this program ends in any
// way, killed included, and a recording still gets its end. On Linux a small watchdog forked
// beside the child sends it one SIGTERM once this program is gone (FFmpeg then finishes its file
// as on "q"), and dies with the child otherwise; the child also gets a process group of its own,
// so a Ctrl+C in a terminal reaches only this program, which then stops the recording the
// orderly way. On Windows the child is made inside a job object that kills it when the last
// handle to the job goes, before it runs its first instruction, with the busy pointer of a
// starting program off (a recording would capture it); its standard input becomes a pipe of
// this program's own, and before the child runs, `guard_program` is started beside it holding
// a second handle to the job and a copy of that pipe: once this program is gone, however it
// ended, the guard sends the child "q" once, gives it a bounded time to finish its file, then
// ends it. Without the guard the job alone ends the child with this program. Call before
// QProcess::start.
void tie_child_to_this_process(QProcess &process,
                               const QString &guard_program = default_guard_program());

// Call right after QProcess::start. Empty text when all went as it should; otherwise why no
// guard runs beside the child (the guard's path and the system's message), while the child
// records on without it.
QString adopt_started_child(QProcess &process);

// A child that is only asked something (FFmpeg's probes): started with `creation_flags` and, on
// Windows, without the busy pointer of a starting program. Call before QProcess::start.
void start_quietly(QProcess &process, unsigned long creation_flags);

// FFmpeg's stop key "q" to the child's standard input, waiting up to `wait_ms` for it to go out.
void send_stop_key(QProcess &process, int wait_ms);

// From now on the children may outlive this program: at the end of the Windows session Windows
// may end this program while FFmpeg still writes the file's index, and the job must not take
// FFmpeg along then. Nothing to do elsewhere.
void let_children_outlive_this_program();
// The end of the session was called off: the children end with this program again.
void end_children_with_this_program();

} // namespace orvimet

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace orvimet {

// The FFmpeg executable to use, in normal form, or empty text when none was found.
QString find_ffmpeg(const QString &preferred = {});
// Everything the program printed: stdout, "\n", stderr. Empty on a start failure or time-out.
QString run_ffmpeg_text(const QString &ffmpeg, const QStringList &args, double timeout_s = 15);
// How a probe runs FFmpeg: run_ffmpeg_text alone, runs side by side in a detection, anything
// alike in a test. Whichever runs it, a probe takes the same steps and reads the same answer.
using ProbeRunner =
    std::function<QString(const QString &ffmpeg, const QStringList &args, double timeout_s)>;
// Process-creation flags for probe runs: no console window on Windows.
unsigned long _no_window_flags();

// ---- the rules behind find_ffmpeg, with the platform as a parameter ----

// Separators made uniform ("\" on Windows), repeated separators, "." components and a
// trailing separator dropped; ".." and relative paths kept, links not resolved.
QString normal_path(const QString &path, bool windows);

using IsExecutableFile = std::function<bool(const QString &)>;

// The first executable file `name` in the directories of `path_env`, trying every extension
// of `pathext` in order on Windows; empty text when there is none.
QString search_path(const QString &name, bool windows, const QString &path_env,
                    const QString &pathext, const IsExecutableFile &is_executable_file);

// find_ffmpeg with its surroundings given: the program's own directory, the platform and the
// search path.
QString find_ffmpeg_in(const QString &preferred, const QString &base_dir, bool windows,
                       const QString &path_env, const QString &pathext);

} // namespace orvimet

#pragma once

#include <QString>
#include <QStringList>

namespace orvimet {

// The FFmpeg executable to use, in normal form, or empty text when none was found.
QString find_ffmpeg(const QString &preferred = {});
// Everything the program printed: stdout, "\n", stderr. Empty on a start failure or time-out.
QString run_ffmpeg_text(const QString &ffmpeg, const QStringList &args, double timeout_s = 15);
// Process-creation flags for probe runs: no console window on Windows.
unsigned long _no_window_flags();

} // namespace orvimet

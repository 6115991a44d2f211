#pragma once

#include "app/records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvimet {

// The complete FFmpeg argument list of one recording; every element is one argument, unquoted.
QStringList build_ffmpeg_args(int fps, const CaptureTarget &capture, bool cursor,
                              const QString &encoder, const QString &quality,
                              const QList<AudioDevice> &audio, const QString &output);

// A program path and its arguments written as one Windows command line (for the log).
QString windows_command_line(const QString &program, const QStringList &args);

} // namespace orvimet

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

// The video bitrate of an encoder that runs at a target rate: W x H x fps x bits per pixel in
// kbit/s, truncated, at least 2000.
qint64 hardware_bitrate_kbps(int width, int height, int fps, double bits_per_pixel);

// One argument as a Windows program splits its command line: quoted when empty or holding a
// space or tab, quotes escaped, backslashes doubled only where they precede a quote.
QString windows_argument(const QString &arg);
// A program path and its arguments written as one Windows command line (for the log).
QString windows_command_line(const QString &program, const QStringList &args);

} // namespace orvimet

// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "recording/command_line.h"
namespace orvimet {
QStringList build_ffmpeg_args(int, const CaptureTarget &, bool, const QString &, const QString &, const QList<AudioDevice> &, const QString &) { return {}; }
QString windows_command_line(const QString &, const QStringList &) { return {}; }
}

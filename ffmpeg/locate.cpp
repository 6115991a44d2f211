// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "ffmpeg/locate.h"
namespace orvimet {
QString find_ffmpeg(const QString &) { return {}; }
QString run_ffmpeg_text(const QString &, const QStringList &, double) { return {}; }
unsigned long _no_window_flags() { return 0; }
}

// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "ffmpeg/dshow_devices.h"
namespace orvimet {
QList<AudioDevice> parse_dshow_audio_devices(const QString &) { return {}; }
QList<AudioDevice> list_dshow_audio_devices(const QString &) { return {}; }
}

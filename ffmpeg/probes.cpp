// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "ffmpeg/probes.h"
namespace orvimet {
QList<EncoderLabel> list_video_encoders(const QString &) { return {ENCODER_LABELS[0]}; }
bool encoder_works(const QString &, const QString &) { return true; }
QList<DxgiOutput> probe_dxgi_outputs(const QString &, int) { return {}; }
void clear_probe_cache() {}
}

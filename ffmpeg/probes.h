#pragma once

#include "app/records.h"

#include <QList>
#include <QString>

namespace orvimet {

// Which of the H.264 encoders we know this FFmpeg build has, in our order; never empty.
QList<EncoderLabel> list_video_encoders(const QString &ffmpeg);
// Whether a short test encode with the encoder works on this machine (cached per path).
bool encoder_works(const QString &ffmpeg, const QString &encoder);
// The Desktop Duplication outputs ddagrab can open (cached per path); empty off Windows.
QList<DxgiOutput> probe_dxgi_outputs(const QString &ffmpeg, int max_outputs = 4);
void clear_probe_cache();

} // namespace orvimet

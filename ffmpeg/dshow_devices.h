#pragma once

#include "app/records.h"

#include <QList>
#include <QString>

namespace orvimet {

// Parses FFmpeg's "-list_devices true -f dshow" listing (both layouts it has used).
QList<AudioDevice> parse_dshow_audio_devices(const QString &listing);
// Runs FFmpeg for that listing and parses it; empty when FFmpeg gives nothing.
QList<AudioDevice> list_dshow_audio_devices(const QString &ffmpeg);

} // namespace orvimet

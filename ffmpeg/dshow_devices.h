#pragma once

#include "app/records.h"
#include "ffmpeg/locate.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvimet {

// Parses FFmpeg's "-list_devices true -f dshow" listing (both layouts it has used).
QList<AudioDevice> parse_dshow_audio_devices(const QString &listing);
// FFmpeg's arguments for that listing.
QStringList dshow_listing_args();
// Runs FFmpeg for that listing and parses it; empty when FFmpeg gives nothing.
QList<AudioDevice> list_dshow_audio_devices(const QString &ffmpeg);
QList<AudioDevice> list_dshow_audio_devices_with(const ProbeRunner &run, const QString &ffmpeg);

// The text cut at every kind of line break (LF, CR, CR LF, VT, FF, 0x1C-0x1E, U+0085,
// U+2028, U+2029); a break at the very end adds no empty line.
QStringList split_lines(const QString &text);

} // namespace orvimet

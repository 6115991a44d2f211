#pragma once

#include "app/records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <tuple>
#include <variant>

namespace orvimet {

// Which of the H.264 encoders we know this FFmpeg build has, in our order; never empty.
QList<EncoderLabel> list_video_encoders(const QString &ffmpeg);
// Whether a short test encode with the encoder works on this machine (cached per path).
bool encoder_works(const QString &ffmpeg, const QString &encoder);
// The Desktop Duplication outputs ddagrab can open (cached per path); empty off Windows.
QList<DxgiOutput> probe_dxgi_outputs(const QString &ffmpeg, int max_outputs = 4);
void clear_probe_cache();

// ---- the parts behind the probes, open to the tests ----

// Every encoder name the "-encoders" listing shows on a video line.
QStringList video_encoder_names(const QString &listing);
// Whether a test encode's output shows none of the failure phrases.
bool encode_output_ok(const QString &output);

// How a probe runs FFmpeg: run_ffmpeg_text in the program, anything alike in a test.
using ProbeRunner =
    std::function<QString(const QString &ffmpeg, const QStringList &args, double timeout_s)>;
QList<DxgiOutput> probe_dxgi_outputs_with(const ProbeRunner &run, const QString &ffmpeg,
                                          int max_outputs, bool windows);

// The answers of the slow probes for the whole process, keyed by ("enc", path, encoder) or
// ("dxgi", path, ""). Used on the GUI thread only.
using ProbeKey = std::tuple<QString, QString, QString>;
using ProbeAnswer = std::variant<bool, QList<DxgiOutput>>;
extern std::map<ProbeKey, ProbeAnswer> _probe_cache;

} // namespace orvimet

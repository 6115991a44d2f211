#pragma once

#include "app/records.h"
#include "ffmpeg/locate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <map>
#include <optional>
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

// Everything a detection asks FFmpeg, with the FFmpeg runs side by side: the encoder list,
// the test encode of each listed hardware encoder, the audio device listing and the Desktop
// Duplication outputs (on Windows). Answers go to the cache exactly as the single probes
// would put them there, so encoder_works and probe_dxgi_outputs answer from it afterwards.
struct DetectionProbes {
    QList<DxgiOutput> dxgi_outputs;
    QList<EncoderLabel> encoders;
    QList<AudioDevice> audio_devices;
};
DetectionProbes run_detection_probes(const QString &ffmpeg, bool windows = IS_WINDOWS);

// The same probes started ahead, so FFmpeg works while the caller does (the window builds its
// controls meanwhile). finish() waits for them and answers as run_detection_probes would; a run
// dropped unfinished kills its FFmpeg runs. No thread of its own. The cache decides at the start
// which runs go ahead; finish() takes the very steps of the single probes, which read and write
// the cache as always and find their FFmpeg runs already under way.
class DetectionRun {
public:
    explicit DetectionRun(const QString &ffmpeg, bool windows = IS_WINDOWS);
    ~DetectionRun();
    DetectionRun(const DetectionRun &) = delete;
    DetectionRun &operator=(const DetectionRun &) = delete;

    const QString &ffmpeg() const;
    DetectionProbes finish();

private:
    struct Work;
    std::unique_ptr<Work> _work;
};

// ---- the steps behind the probes, open to the tests ----

// The encoders of ENCODER_LABELS an "-encoders" listing shows, in our order; never empty.
QList<EncoderLabel> known_encoders(const QString &listing);
// Every encoder name the "-encoders" listing shows on a video line.
QStringList video_encoder_names(const QString &listing);
// Whether a test encode's output shows none of the failure phrases.
bool encode_output_ok(const QString &output);
// One test encode, uncached.
bool test_encode_ok(const QString &ffmpeg, const QString &encoder);
bool test_encode_ok(const ProbeRunner &run, const QString &ffmpeg, const QString &encoder);
// The outputs ddagrab opens, counted from 0 up to the first that fails; uncached.
QList<DxgiOutput> scan_dxgi_outputs(const ProbeRunner &run, const QString &ffmpeg, int max_outputs);

// The probes with FFmpeg run by `run`: the same cache, the same answers.
QList<EncoderLabel> list_video_encoders_with(const ProbeRunner &run, const QString &ffmpeg);
bool encoder_works_with(const ProbeRunner &run, const QString &ffmpeg, const QString &encoder);
QList<DxgiOutput> probe_dxgi_outputs_with(const ProbeRunner &run, const QString &ffmpeg,
                                          int max_outputs, bool windows);

// The answers of the slow probes for the whole process, keyed by probe_key. Used on the GUI
// thread only.
using ProbeKey = std::tuple<QString, QString, QString>;
using ProbeAnswer = std::variant<bool, QList<DxgiOutput>>;
extern std::map<ProbeKey, ProbeAnswer> _probe_cache;

enum class ProbeKind { Encoder, Dxgi };
// The one way a cache key is made: ("enc", path, encoder) or ("dxgi", path, "").
ProbeKey probe_key(ProbeKind kind, const QString &ffmpeg, const QString &encoder = {});

} // namespace orvimet

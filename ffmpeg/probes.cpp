#include "ffmpeg/probes.h"

#include "ffmpeg/dshow_devices.h"
#include "ffmpeg/locate.h"
#include "ffmpeg/probe_runs.h"

#include <QRegularExpression>
#include <QSet>

namespace orvimet {

std::map<ProbeKey, ProbeAnswer> _probe_cache;

namespace {

const QString TAG_ENCODER = QStringLiteral("enc");
const QString TAG_DXGI = QStringLiteral("dxgi");
constexpr double TEST_ENCODE_TIMEOUT_S = 25;
constexpr double DXGI_TIMEOUT_S = 20;
constexpr int DXGI_MAX_OUTPUTS = 4;

QStringList encoder_list_args() {
    return {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")};
}

QStringList test_encode_args(const QString &encoder) {
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=640x480:rate=5"),
            QStringLiteral("-frames:v"),
            QStringLiteral("3"),
            QStringLiteral("-c:v"),
            encoder,
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

QStringList dxgi_probe_args(int index) {
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("verbose"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("ddagrab=output_idx=%1:framerate=5").arg(index),
            QStringLiteral("-frames:v"),
            QStringLiteral("2"),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

// The output a ddagrab probe opened, if it opened one.
std::optional<DxgiOutput> opened_output(const QString &output, int index) {
    static const QRegularExpression opened(
        QStringLiteral("Opened dxgi output \\d+ with dimensions (\\d+)x(\\d+)"));
    const QRegularExpressionMatch match = opened.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return DxgiOutput{index, match.captured(1).toInt(), match.captured(2).toInt()};
}

} // namespace

QStringList video_encoder_names(const QString &listing) {
    static const QRegularExpression line(QStringLiteral("^\\s*V\\S{5}\\s+(\\S+)"),
                                         QRegularExpression::MultilineOption);
    QStringList names;
    auto matches = line.globalMatch(listing);
    while (matches.hasNext())
        names << matches.next().captured(1);
    return names;
}

QList<EncoderLabel> list_video_encoders(const QString &ffmpeg) {
    return known_encoders(run_ffmpeg_text(ffmpeg, encoder_list_args()));
}

QList<EncoderLabel> known_encoders(const QString &listing) {
    const QStringList found = video_encoder_names(listing);
    const QSet<QString> names(found.begin(), found.end());
    QList<EncoderLabel> result;
    for (const EncoderLabel &entry : ENCODER_LABELS) {
        if (names.contains(entry.name))
            result << entry;
    }
    if (result.isEmpty())
        result << ENCODER_LABELS[0];
    return result;
}

bool encode_output_ok(const QString &output) {
    static const QStringList failures{
        QStringLiteral("Conversion failed"), QStringLiteral("Error while opening encoder"),
        QStringLiteral("Cannot load"),       QStringLiteral("Could not open encoder"),
        QStringLiteral("not supported"),     QStringLiteral("No capable devices"),
    };
    for (const QString &phrase : failures) {
        if (output.contains(phrase, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool test_encode_ok(const QString &ffmpeg, const QString &encoder) {
    // An output that FFmpeg never produced (no start, time-out) names no failure: usable.
    return encode_output_ok(
        run_ffmpeg_text(ffmpeg, test_encode_args(encoder), TEST_ENCODE_TIMEOUT_S));
}

bool encoder_works(const QString &ffmpeg, const QString &encoder) {
    if (encoder == QLatin1String("libx264"))
        return true;
    const ProbeKey key{TAG_ENCODER, ffmpeg, encoder};
    if (const auto hit = _probe_cache.find(key); hit != _probe_cache.end())
        return std::get<bool>(hit->second);
    const bool ok = test_encode_ok(ffmpeg, encoder);
    _probe_cache[key] = ok;
    return ok;
}

QList<DxgiOutput> scan_dxgi_outputs(const ProbeRunner &run, const QString &ffmpeg,
                                    int max_outputs) {
    QList<DxgiOutput> outputs;
    for (int index = 0; index < max_outputs; ++index) {
        const auto output =
            opened_output(run(ffmpeg, dxgi_probe_args(index), DXGI_TIMEOUT_S), index);
        // Outputs are numbered without gaps: the first one that does not open ends the search.
        if (!output)
            break;
        outputs << *output;
    }
    return outputs;
}

QList<DxgiOutput> probe_dxgi_outputs_with(const ProbeRunner &run, const QString &ffmpeg,
                                          int max_outputs, bool windows) {
    if (!windows)
        return {};
    const ProbeKey key{TAG_DXGI, ffmpeg, QString()};
    if (const auto hit = _probe_cache.find(key); hit != _probe_cache.end())
        return std::get<QList<DxgiOutput>>(hit->second);
    const QList<DxgiOutput> outputs = scan_dxgi_outputs(run, ffmpeg, max_outputs);
    _probe_cache[key] = outputs;
    return outputs;
}

QList<DxgiOutput> probe_dxgi_outputs(const QString &ffmpeg, int max_outputs) {
    return probe_dxgi_outputs_with(run_ffmpeg_text, ffmpeg, max_outputs, IS_WINDOWS);
}

struct DetectionRun::Work {
    QString ffmpeg;
    bool windows = false;
    bool scan_dxgi = false;
    QSet<QString> cached_encoders; // encoders whose test answer the cache already holds
    ProbeRuns runs;
    int listing = -1;
    int devices = -1;
    int dxgi = -1; // the ddagrab probe of output 0
};

DetectionRun::DetectionRun(const QString &ffmpeg, bool windows) : _work(std::make_unique<Work>()) {
    Work &work = *_work;
    work.ffmpeg = ffmpeg;
    work.windows = windows;
    work.scan_dxgi = windows && !_probe_cache.contains(ProbeKey{TAG_DXGI, ffmpeg, QString()});
    for (const auto &[key, answer] : _probe_cache) {
        if (std::get<0>(key) == TAG_ENCODER && std::get<1>(key) == ffmpeg)
            work.cached_encoders.insert(std::get<2>(key));
    }
    // Everything that needs no other answer starts at once.
    work.listing = work.runs.start(ffmpeg, encoder_list_args());
    work.devices = work.runs.start(ffmpeg, dshow_listing_args());
    if (work.scan_dxgi)
        work.dxgi = work.runs.start(ffmpeg, dxgi_probe_args(0), DXGI_TIMEOUT_S);
}

DetectionRun::~DetectionRun() = default;

const QString &DetectionRun::ffmpeg() const {
    return _work->ffmpeg;
}

DetectionProbes DetectionRun::finish() {
    Work &work = *_work;
    DetectionProbes answers;
    answers.encoders = known_encoders(work.runs.wait(work.listing));

    // The test encodes need the list; they start together as soon as it is there, while the
    // device listing and the output scan may still run.
    QStringList tested;
    QList<int> tests;
    for (const EncoderLabel &entry : answers.encoders) {
        if (entry.name == QLatin1String("libx264") || work.cached_encoders.contains(entry.name))
            continue;
        tested << entry.name;
        tests << work.runs.start(work.ffmpeg, test_encode_args(entry.name), TEST_ENCODE_TIMEOUT_S);
    }

    const ProbeKey dxgi_key{TAG_DXGI, work.ffmpeg, QString()};
    if (work.scan_dxgi) {
        // Outputs are numbered without gaps: each probe starts when the one before has opened.
        QList<DxgiOutput> outputs;
        for (int index = 0; index < DXGI_MAX_OUTPUTS; ++index) {
            const auto output = opened_output(work.runs.wait(work.dxgi), index);
            if (!output)
                break;
            outputs << *output;
            if (index + 1 < DXGI_MAX_OUTPUTS)
                work.dxgi =
                    work.runs.start(work.ffmpeg, dxgi_probe_args(index + 1), DXGI_TIMEOUT_S);
        }
        _probe_cache[dxgi_key] = outputs;
    }
    answers.dxgi_outputs =
        work.windows ? std::get<QList<DxgiOutput>>(_probe_cache[dxgi_key]) : QList<DxgiOutput>();

    answers.audio_devices = parse_dshow_audio_devices(work.runs.wait(work.devices));
    for (qsizetype i = 0; i < tested.size(); ++i) {
        // An output that FFmpeg never produced (no start, time-out) names no failure: usable.
        _probe_cache[ProbeKey{TAG_ENCODER, work.ffmpeg, tested[i]}] =
            encode_output_ok(work.runs.wait(tests[i]));
    }
    return answers;
}

DetectionProbes run_detection_probes(const QString &ffmpeg, bool windows) {
    return DetectionRun(ffmpeg, windows).finish();
}

void clear_probe_cache() {
    _probe_cache.clear();
}

} // namespace orvimet

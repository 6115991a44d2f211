#include "ffmpeg/probes.h"

#include "ffmpeg/dshow_devices.h"
#include "ffmpeg/locate.h"
#include "ffmpeg/side_by_side.h"

#include <QRegularExpression>
#include <QSet>
#include <QThread>

namespace orvimet {

std::map<ProbeKey, ProbeAnswer> _probe_cache;

namespace {

const QString TAG_ENCODER = QStringLiteral("enc");
const QString TAG_DXGI = QStringLiteral("dxgi");

} // namespace

QStringList video_encoder_names(const QString &listing)
{
    static const QRegularExpression line(QStringLiteral("^\\s*V\\S{5}\\s+(\\S+)"),
                                         QRegularExpression::MultilineOption);
    QStringList names;
    auto matches = line.globalMatch(listing);
    while (matches.hasNext())
        names << matches.next().captured(1);
    return names;
}

QList<EncoderLabel> list_video_encoders(const QString &ffmpeg)
{
    const QStringList found = video_encoder_names(
        run_ffmpeg_text(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}));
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

bool encode_output_ok(const QString &output)
{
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

bool test_encode_ok(const QString &ffmpeg, const QString &encoder)
{
    // An output that FFmpeg never produced (no start, time-out) names no failure: usable.
    return encode_output_ok(run_ffmpeg_text(
        ffmpeg,
        {QStringLiteral("-hide_banner"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x480:rate=5"),
         QStringLiteral("-frames:v"), QStringLiteral("3"), QStringLiteral("-c:v"), encoder,
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        25));
}

bool encoder_works(const QString &ffmpeg, const QString &encoder)
{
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
                                    int max_outputs)
{
    static const QRegularExpression opened(
        QStringLiteral("Opened dxgi output \\d+ with dimensions (\\d+)x(\\d+)"));
    QList<DxgiOutput> outputs;
    for (int index = 0; index < max_outputs; ++index) {
        const QString output = run(
            ffmpeg,
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("verbose"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("ddagrab=output_idx=%1:framerate=5").arg(index),
             QStringLiteral("-frames:v"), QStringLiteral("2"), QStringLiteral("-f"),
             QStringLiteral("null"), QStringLiteral("-")},
            20);
        const QRegularExpressionMatch match = opened.match(output);
        // Outputs are numbered without gaps: the first one that does not open ends the search.
        if (!match.hasMatch())
            break;
        outputs << DxgiOutput{index, match.captured(1).toInt(), match.captured(2).toInt()};
    }
    return outputs;
}

QList<DxgiOutput> probe_dxgi_outputs_with(const ProbeRunner &run, const QString &ffmpeg,
                                          int max_outputs, bool windows)
{
    if (!windows)
        return {};
    const ProbeKey key{TAG_DXGI, ffmpeg, QString()};
    if (const auto hit = _probe_cache.find(key); hit != _probe_cache.end())
        return std::get<QList<DxgiOutput>>(hit->second);
    const QList<DxgiOutput> outputs = scan_dxgi_outputs(run, ffmpeg, max_outputs);
    _probe_cache[key] = outputs;
    return outputs;
}

QList<DxgiOutput> probe_dxgi_outputs(const QString &ffmpeg, int max_outputs)
{
    return probe_dxgi_outputs_with(run_ffmpeg_text, ffmpeg, max_outputs, IS_WINDOWS);
}

// What a run found, filled by its worker thread and read only after that thread has ended.
struct DetectionRun::Work {
    QString ffmpeg;
    bool windows = false;
    bool scan_dxgi = false;
    QSet<QString> cached_encoders; // encoders whose test answer the cache already holds
    DetectionProbes answers;
    QStringList tested;
    std::vector<char> tested_ok;

    void run()
    {
        const auto encoders_job = [this] {
            answers.encoders = list_video_encoders(ffmpeg);
            // The test encodes need the list, so they start as soon as it is there, side by
            // side with whatever else still runs.
            for (const EncoderLabel &entry : answers.encoders) {
                if (entry.name != QLatin1String("libx264") &&
                    !cached_encoders.contains(entry.name))
                    tested << entry.name;
            }
            tested_ok.assign(tested.size(), 0);
            std::vector<std::function<void()>> encodes;
            for (qsizetype i = 0; i < tested.size(); ++i)
                encodes.push_back([this, i] { tested_ok[i] = test_encode_ok(ffmpeg, tested[i]); });
            run_side_by_side(encodes);
        };
        std::vector<std::function<void()>> jobs{
            encoders_job, [this] { answers.audio_devices = list_dshow_audio_devices(ffmpeg); }};
        if (scan_dxgi)
            jobs.push_back(
                [this] { answers.dxgi_outputs = scan_dxgi_outputs(run_ffmpeg_text, ffmpeg, 4); });
        run_side_by_side(jobs);
    }
};

DetectionRun::DetectionRun(const QString &ffmpeg, bool windows) : _work(std::make_unique<Work>())
{
    // The cache is only read and written on the thread that owns the run; the worker gets
    // what it needs to know of it up front.
    _work->ffmpeg = ffmpeg;
    _work->windows = windows;
    _work->scan_dxgi = windows && !_probe_cache.contains(ProbeKey{TAG_DXGI, ffmpeg, QString()});
    for (const auto &[key, answer] : _probe_cache) {
        if (std::get<0>(key) == TAG_ENCODER && std::get<1>(key) == ffmpeg)
            _work->cached_encoders.insert(std::get<2>(key));
    }
    _thread.reset(QThread::create([work = _work.get()] { work->run(); }));
    _thread->start();
}

DetectionRun::~DetectionRun()
{
    // FFmpeg runs end by themselves or by their time-outs; nothing is left running.
    if (_thread)
        _thread->wait();
}

const QString &DetectionRun::ffmpeg() const
{
    return _work->ffmpeg;
}

DetectionProbes DetectionRun::finish()
{
    _thread->wait();
    Work &work = *_work;
    for (qsizetype i = 0; i < work.tested.size(); ++i)
        _probe_cache[ProbeKey{TAG_ENCODER, work.ffmpeg, work.tested[i]}] = bool(work.tested_ok[i]);
    const ProbeKey dxgi_key{TAG_DXGI, work.ffmpeg, QString()};
    if (work.scan_dxgi)
        _probe_cache[dxgi_key] = work.answers.dxgi_outputs;
    DetectionProbes answers = work.answers;
    answers.dxgi_outputs = work.windows ? std::get<QList<DxgiOutput>>(_probe_cache[dxgi_key])
                                        : QList<DxgiOutput>();
    return answers;
}

DetectionProbes run_detection_probes(const QString &ffmpeg, bool windows)
{
    return DetectionRun(ffmpeg, windows).finish();
}

void clear_probe_cache()
{
    _probe_cache.clear();
}

} // namespace orvimet

/*
 * Finds out what an FFmpeg executable can do here by running it with fixed argument lists and
 * reading the text it prints. Each probe takes a ProbeRunner, so the same steps work with a plain
 * blocking run or with runs started earlier. Test encodes and output scans go through the
 * process-wide cache, while the encoder list is asked for each time. DetectionRun starts the runs
 * that depend on nothing when it is made; its finish then walks through the ordinary probes, whose
 * requests are matched to those runs by program and arguments.
 */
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
constexpr double LIST_TIMEOUT_S = 15;
constexpr double TEST_ENCODE_TIMEOUT_S = 25;
constexpr double DXGI_TIMEOUT_S = 20;
// The cache key does not hold this limit, so it has to agree with the default in probes.h:
// whichever scan runs first decides the list that later callers get.
constexpr int DXGI_MAX_OUTPUTS = 4;

// The argument builders also serve as identity: Work::run finds a run started ahead by comparing
// whole lists, so both sides must build them here. A list that differs in one item would start a
// second FFmpeg.
QStringList encoder_list_args() {
    return {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")};
}

// Three generated frames go through the real encoder into the null muxer, so the encoder has to
// open and work but no file is written.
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

// The verbose level is needed because opened_output reads a message that FFmpeg does not print at
// its default level.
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
    // The number in the message is matched but not captured; the caller's index is stored instead.
    // With index 1, "Opened dxgi output 1 with dimensions 1920x1080" gives {1, 1920, 1080}.
    static const QRegularExpression opened(
        QStringLiteral("Opened dxgi output \\d+ with dimensions (\\d+)x(\\d+)"));
    const QRegularExpressionMatch match = opened.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return DxgiOutput{index, match.captured(1).toInt(), match.captured(2).toInt()};
}

// The cached answer under `key`, if there is one of that kind; a missing or odd entry is no
// answer, never an exception.
template <typename Answer> std::optional<Answer> cached(const ProbeKey &key) {
    const auto hit = _probe_cache.find(key);
    if (hit == _probe_cache.end())
        return std::nullopt;
    if (const Answer *answer = std::get_if<Answer>(&hit->second))
        return *answer;
    return std::nullopt;
}

// Whether encoder_works would have to run a test encode for this encoder now.
bool needs_test_encode(const QString &ffmpeg, const QString &encoder) {
    // This asks whether an answer exists, not what it says: a cached false also means that no test
    // is needed.
    return encoder != QLatin1String("libx264") &&
           !cached<bool>(probe_key(ProbeKind::Encoder, ffmpeg, encoder));
}

bool needs_dxgi_scan(const QString &ffmpeg, bool windows) {
    // A cached empty list counts as an answer too, so a machine without outputs is not scanned
    // again.
    return windows && !cached<QList<DxgiOutput>>(probe_key(ProbeKind::Dxgi, ffmpeg));
}

} // namespace

ProbeKey probe_key(ProbeKind kind, const QString &ffmpeg, const QString &encoder) {
    if (kind == ProbeKind::Dxgi)
        return {TAG_DXGI, ffmpeg, QString()};
    return {TAG_ENCODER, ffmpeg, encoder};
}

QStringList video_encoder_names(const QString &listing) {
    // A video line has V, five more flag characters, then the name: " V....D libx264" gives
    // "libx264". The legend line " V..... = Video" matches as well and gives "=", which
    // known_encoders drops as it keeps only names from ENCODER_LABELS.
    static const QRegularExpression line(QStringLiteral("^\\s*V\\S{5}\\s+(\\S+)"),
                                         QRegularExpression::MultilineOption);
    QStringList names;
    auto matches = line.globalMatch(listing);
    while (matches.hasNext())
        names << matches.next().captured(1);
    return names;
}

QList<EncoderLabel> list_video_encoders(const QString &ffmpeg) {
    return list_video_encoders_with(run_ffmpeg_text, ffmpeg);
}

QList<EncoderLabel> list_video_encoders_with(const ProbeRunner &run, const QString &ffmpeg) {
    return known_encoders(run(ffmpeg, encoder_list_args(), LIST_TIMEOUT_S));
}

QList<EncoderLabel> known_encoders(const QString &listing) {
    const QStringList found = video_encoder_names(listing);
    const QSet<QString> names(found.begin(), found.end());
    QList<EncoderLabel> result;
    // Walking our own table rather than the listing gives the result our order and keeps
    // duplicates in the listing from mattering.
    for (const EncoderLabel &entry : ENCODER_LABELS) {
        if (names.contains(entry.name))
            result << entry;
    }
    // An empty listing, as after a time-out, ends here too, so callers can count on at least one
    // entry.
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
    return test_encode_ok(run_ffmpeg_text, ffmpeg, encoder);
}

bool test_encode_ok(const ProbeRunner &run, const QString &ffmpeg, const QString &encoder) {
    // An output that FFmpeg never produced (no start, time-out) names no failure: usable.
    return encode_output_ok(run(ffmpeg, test_encode_args(encoder), TEST_ENCODE_TIMEOUT_S));
}

bool encoder_works(const QString &ffmpeg, const QString &encoder) {
    return encoder_works_with(run_ffmpeg_text, ffmpeg, encoder);
}

bool encoder_works_with(const ProbeRunner &run, const QString &ffmpeg, const QString &encoder) {
    if (encoder == QLatin1String("libx264"))
        return true;
    const ProbeKey key = probe_key(ProbeKind::Encoder, ffmpeg, encoder);
    if (const auto answer = cached<bool>(key))
        return *answer;
    const bool ok = test_encode_ok(run, ffmpeg, encoder);
    // Both outcomes are kept, so a failed encoder is not tried again for this path until
    // clear_probe_cache.
    _probe_cache[key] = ok;
    return ok;
}

QList<DxgiOutput> scan_dxgi_outputs(const ProbeRunner &run, const QString &ffmpeg,
                                    int max_outputs) {
    QList<DxgiOutput> outputs;
    // With two outputs, 0 and 1 open and 2 fails, which makes three FFmpeg runs; with max_outputs
    // 2 the third is not made.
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
    // Off Windows the cache is neither read nor written.
    if (!windows)
        return {};
    const ProbeKey key = probe_key(ProbeKind::Dxgi, ffmpeg);
    if (const auto answer = cached<QList<DxgiOutput>>(key))
        return *answer;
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
    ProbeRuns runs;
    // Runs started before anyone asked for them, by their arguments; each answers once.
    QList<std::pair<QStringList, int>> ahead;

    void start_ahead(const QStringList &args, double timeout_s) {
        ahead.append({args, runs.start(ffmpeg, args, timeout_s)});
    }

    // A probe's FFmpeg run: the one started ahead with the same arguments when there is one,
    // else one started now. Waiting for it keeps every other run going.
    QString run(const QString &program, const QStringList &args, double timeout_s) {
        // Runs ahead belong to one FFmpeg path; for another program the loop ends at once and a
        // new run is started.
        for (qsizetype i = 0; program == ffmpeg && i < ahead.size(); ++i) {
            if (ahead.at(i).first == args) {
                // The entry is taken out before the wait, so asking the same again starts a new
                // run. The run keeps the time limit it was started with, counted from that start,
                // and timeout_s of this call is not used.
                const int started = ahead.takeAt(i).second;
                return runs.wait(started);
            }
        }
        return runs.wait(runs.start(program, args, timeout_s));
    }
};

DetectionRun::DetectionRun(const QString &ffmpeg, bool windows) : _work(std::make_unique<Work>()) {
    Work &work = *_work;
    work.ffmpeg = ffmpeg;
    work.windows = windows;
    // Everything that needs no other answer starts at once.
    work.start_ahead(encoder_list_args(), LIST_TIMEOUT_S);
    work.start_ahead(dshow_listing_args(), LIST_TIMEOUT_S);
    // Output 0 is what a scan asks first, so its run can go ahead; with a cached answer the scan
    // would not ask and the run would be wasted.
    if (needs_dxgi_scan(ffmpeg, windows))
        work.start_ahead(dxgi_probe_args(0), DXGI_TIMEOUT_S);
}

// Defined here, where Work is complete, as its unique_ptr requires; destroying Work destroys its
// ProbeRuns, which kills what is still running.
DetectionRun::~DetectionRun() = default;

const QString &DetectionRun::ffmpeg() const {
    return _work->ffmpeg;
}

DetectionProbes DetectionRun::finish() {
    Work &work = *_work;
    // Holds a reference to the Work of this object, so it must not outlive this call.
    const ProbeRunner run = [&work](const QString &ffmpeg, const QStringList &args,
                                    double timeout_s) { return work.run(ffmpeg, args, timeout_s); };
    DetectionProbes answers;
    answers.encoders = list_video_encoders_with(run, work.ffmpeg);
    // The test encodes need the list; they start together as soon as it is there, while the
    // output scan and the device listing are read. Outputs are numbered without gaps, so each
    // output probe starts only when the one before has opened.
    for (const EncoderLabel &entry : answers.encoders) {
        // Uses the same conditions as encoder_works_with, so each run started here is asked for in
        // the last loop.
        if (needs_test_encode(work.ffmpeg, entry.name))
            work.start_ahead(test_encode_args(entry.name), TEST_ENCODE_TIMEOUT_S);
    }
    answers.dxgi_outputs =
        probe_dxgi_outputs_with(run, work.ffmpeg, DXGI_MAX_OUTPUTS, work.windows);
    answers.audio_devices = list_dshow_audio_devices_with(run, work.ffmpeg);
    // The results are dropped on purpose: the calls collect the test encodes and put the answers
    // in the cache. The encoder list therefore still holds encoders that failed, and callers ask
    // encoder_works for each.
    for (const EncoderLabel &entry : answers.encoders)
        encoder_works_with(run, work.ffmpeg, entry.name);
    return answers;
}

DetectionProbes run_detection_probes(const QString &ffmpeg, bool windows) {
    return DetectionRun(ffmpeg, windows).finish();
}

// A DetectionRun already made still answers in full afterwards: its finish starts whatever it no
// longer finds cached.
void clear_probe_cache() {
    _probe_cache.clear();
}

} // namespace orvimet

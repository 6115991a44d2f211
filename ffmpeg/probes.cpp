#include "ffmpeg/probes.h"

#include "ffmpeg/locate.h"

#include <QRegularExpression>
#include <QSet>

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

bool encoder_works(const QString &ffmpeg, const QString &encoder)
{
    if (encoder == QLatin1String("libx264"))
        return true;
    const ProbeKey key{TAG_ENCODER, ffmpeg, encoder};
    if (const auto hit = _probe_cache.find(key); hit != _probe_cache.end())
        return std::get<bool>(hit->second);
    // An output that FFmpeg never produced (no start, time-out) names no failure: usable.
    const QString output = run_ffmpeg_text(
        ffmpeg,
        {QStringLiteral("-hide_banner"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x480:rate=5"),
         QStringLiteral("-frames:v"), QStringLiteral("3"), QStringLiteral("-c:v"), encoder,
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        25);
    const bool ok = encode_output_ok(output);
    _probe_cache[key] = ok;
    return ok;
}

QList<DxgiOutput> probe_dxgi_outputs_with(const ProbeRunner &run, const QString &ffmpeg,
                                          int max_outputs, bool windows)
{
    if (!windows)
        return {};
    const ProbeKey key{TAG_DXGI, ffmpeg, QString()};
    if (const auto hit = _probe_cache.find(key); hit != _probe_cache.end())
        return std::get<QList<DxgiOutput>>(hit->second);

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
    _probe_cache[key] = outputs;
    return outputs;
}

QList<DxgiOutput> probe_dxgi_outputs(const QString &ffmpeg, int max_outputs)
{
    return probe_dxgi_outputs_with(run_ffmpeg_text, ffmpeg, max_outputs, IS_WINDOWS);
}

void clear_probe_cache()
{
    _probe_cache.clear();
}

} // namespace orvimet

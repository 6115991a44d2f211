#include "recording/command_line.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>
#include <cmath>

namespace orvimet {

namespace {

QString num(qint64 value) {
    return QString::number(value);
}

QStringList global_options() {
    // "-y": the GDI retry writes to the file of the failed run, and two starts in one second
    // share a name; FFmpeg must never stop to ask on its standard input.
    return {QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
            QStringLiteral("info"), QStringLiteral("-nostats")};
}

QStringList dda_input(int fps, const CaptureTarget &capture, bool cursor) {
    QStringList source{QStringLiteral("output_idx=") + num(capture.output_idx),
                       QStringLiteral("framerate=") + num(fps),
                       cursor ? QStringLiteral("draw_mouse=1") : QStringLiteral("draw_mouse=0")};
    if (capture.offset && capture.size) {
        source << QStringLiteral("offset_x=") + num(capture.offset->first)
               << QStringLiteral("offset_y=") + num(capture.offset->second)
               << QStringLiteral("video_size=") + num(capture.size->first) + QLatin1Char('x') +
                      num(capture.size->second);
    }
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("ddagrab=") + source.join(QLatin1Char(':'))};
}

QStringList gdi_input(int fps, const CaptureTarget &capture, bool cursor) {
    QStringList args{QStringLiteral("-thread_queue_size"),
                     QStringLiteral("1024"),
                     QStringLiteral("-f"),
                     QStringLiteral("gdigrab"),
                     QStringLiteral("-framerate"),
                     num(fps),
                     QStringLiteral("-draw_mouse"),
                     cursor ? QStringLiteral("1") : QStringLiteral("0")};
    if (capture.region) {
        const QRect &r = *capture.region;
        args << QStringLiteral("-offset_x") << num(r.left()) << QStringLiteral("-offset_y")
             << num(r.top()) << QStringLiteral("-video_size")
             << num(r.width()) + QLatin1Char('x') + num(r.height());
    }
    args << QStringLiteral("-i") << QStringLiteral("desktop");
    return args;
}

QStringList audio_input(const AudioDevice &device) {
    return {QStringLiteral("-thread_queue_size"),
            QStringLiteral("1024"),
            QStringLiteral("-rtbufsize"),
            QStringLiteral("256M"),
            QStringLiteral("-audio_buffer_size"),
            QStringLiteral("50"),
            QStringLiteral("-use_wallclock_as_timestamps"),
            QStringLiteral("1"),
            QStringLiteral("-f"),
            QStringLiteral("dshow"),
            QStringLiteral("-i"),
            QStringLiteral("audio=") + device.dshow_id()};
}

QString video_graph(bool fast) {
    QString graph = QStringLiteral("[0:v]");
    if (fast)
        graph += QStringLiteral("hwdownload,format=bgra,");
    // yuv420p needs even dimensions; an odd width or height loses its last pixel.
    graph += QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p[v]");
    return graph;
}

// The mix of two or more devices goes into a graph of its own. Within the picture's graph FFmpeg
// feeds the output that lags, and the mixed sound lags there from the start (its devices open
// after the screen): the screen was then grabbed only now and then, and about nine frames in ten
// came out repeated.
QString mix_graph(qsizetype devices) {
    QString graph;
    for (qsizetype i = 1; i <= devices; ++i)
        graph += QLatin1Char('[') + num(i) + QStringLiteral(":a]");
    // normalize=0: the sources are added as they are, not each scaled down by the count.
    return graph + QStringLiteral("amix=inputs=") + num(devices) +
           QStringLiteral(":duration=longest:dropout_transition=0:normalize=0[a]");
}

QStringList video_encoder(int fps, const CaptureTarget &capture, const QString &encoder,
                          const QString &quality) {
    const QualityLevel &level = quality_level(quality);
    if (encoder == QLatin1String("libx264")) {
        return {QStringLiteral("-c:v"),    encoder,
                QStringLiteral("-preset"), QStringLiteral("veryfast"),
                QStringLiteral("-crf"),    num(level.crf)};
    }
    const auto [width, height] = capture.est_size();
    const qint64 bitrate = hardware_bitrate_kbps(width, height, fps, level.bpp);
    return {QStringLiteral("-c:v"),     encoder,
            QStringLiteral("-b:v"),     num(bitrate) + QLatin1Char('k'),
            QStringLiteral("-maxrate"), num(bitrate + bitrate / 2) + QLatin1Char('k'),
            QStringLiteral("-bufsize"), num(2 * bitrate) + QLatin1Char('k')};
}

} // namespace

qint64 hardware_bitrate_kbps(int width, int height, int fps, double bits_per_pixel) {
    qint64 pixels_per_second = 0;
    bool overflow = qMulOverflow(qint64(width), qint64(height), &pixels_per_second) ||
                    qMulOverflow(pixels_per_second, qint64(fps), &pixels_per_second);
    if (overflow)
        pixels_per_second = std::numeric_limits<qint64>::max();
    const double kbps = std::trunc(double(pixels_per_second) * bits_per_pixel / 1000.0);
    // Kept far below the integer limit so that the doubled buffer size still fits.
    constexpr double ceiling = 1e15;
    if (!(kbps > 2000.0))
        return 2000;
    return qint64(std::min(kbps, ceiling));
}

QStringList build_ffmpeg_args(int fps, const CaptureTarget &capture, bool cursor,
                              const QString &encoder, const QString &quality,
                              const QList<AudioDevice> &audio, const QString &output) {
    const bool fast = capture.backend == CAPTURE_DDA;

    QStringList args = global_options();
    args << (fast ? dda_input(fps, capture, cursor) : gdi_input(fps, capture, cursor));
    for (const AudioDevice &device : audio)
        args << audio_input(device);

    args << QStringLiteral("-filter_complex") << video_graph(fast);
    if (audio.size() >= 2)
        args << QStringLiteral("-filter_complex") << mix_graph(audio.size());
    args << QStringLiteral("-map") << QStringLiteral("[v]");
    if (audio.size() == 1)
        args << QStringLiteral("-map") << QStringLiteral("1:a");
    else if (audio.size() >= 2)
        args << QStringLiteral("-map") << QStringLiteral("[a]");

    args << video_encoder(fps, capture, encoder, quality);
    args << QStringLiteral("-r") << num(fps);
    if (!audio.isEmpty())
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
             << QStringLiteral("160k");
    args << output;
    return args;
}

QString windows_argument(const QString &arg) {
    const bool quoted =
        arg.isEmpty() || arg.contains(QLatin1Char(' ')) || arg.contains(QLatin1Char('\t'));
    QString out;
    if (quoted)
        out += QLatin1Char('"');
    qsizetype backslashes = 0;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // A program splitting its command line halves backslashes that precede a quote.
            out += QString(2 * backslashes, QLatin1Char('\\')) + QStringLiteral("\\\"");
        } else {
            out += QString(backslashes, QLatin1Char('\\')) + c;
        }
        backslashes = 0;
    }
    // Trailing backslashes sit in front of the closing quote when there is one.
    out += QString(quoted ? 2 * backslashes : backslashes, QLatin1Char('\\'));
    if (quoted)
        out += QLatin1Char('"');
    return out;
}

QString windows_command_line(const QString &program, const QStringList &args) {
    QStringList parts{windows_argument(program)};
    for (const QString &arg : args)
        parts << windows_argument(arg);
    return parts.join(QLatin1Char(' '));
}

} // namespace orvimet

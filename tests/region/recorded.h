#pragma once

// What a recording of the screen holds, read back with a real FFmpeg: on X the stand-in records
// through Debian's ffmpeg (its gdigrab becomes x11grab) and Debian's ffmpeg decodes; on Windows
// the Windows FFmpeg the runner names in STANDIN_REAL_FFMPEG does both, through gdigrab itself.

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace recorded {

// The last "$ " line of the window's log: the command line it started FFmpeg with.
inline QString command_line_of(const QString &log) {
    const QStringList lines = log.split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->startsWith(QLatin1String("$ ")))
            return *it;
    return QString();
}

// The FFmpeg a recording test gives the window.
inline QString recording_ffmpeg(const QString &standin) {
#ifdef Q_OS_WIN
    Q_UNUSED(standin);
    return qEnvironmentVariable("STANDIN_REAL_FFMPEG");
#else
    return standin;
#endif
}

inline QString decoding_ffmpeg() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("STANDIN_REAL_FFMPEG");
#else
    return QStringLiteral("ffmpeg");
#endif
}

// The first picture of a recording, as a PNG written to `png`; a null image when FFmpeg fails.
inline QImage first_frame(const QString &video, const QString &png) {
    const int rc = QProcess::execute(decoding_ffmpeg(),
                                     {QStringLiteral("-v"), QStringLiteral("error"),
                                      QStringLiteral("-y"), QStringLiteral("-i"), video,
                                      QStringLiteral("-frames:v"), QStringLiteral("1"), png});
    return rc == 0 ? QImage(png).convertToFormat(QImage::Format_RGB32) : QImage();
}

// How long a recording plays, in seconds, as FFmpeg reads its header; -1 when it cannot.
inline double duration_seconds(const QString &video) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(decoding_ffmpeg(), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), video});
    if (!ffmpeg.waitForFinished(60000))
        return -1;
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral("Duration: (\\d+):(\\d+):(\\d+(\\.\\d+)?)"))
            .match(QString::fromUtf8(ffmpeg.readAll()));
    if (!found.hasMatch())
        return -1;
    return found.captured(1).toInt() * 3600 + found.captured(2).toInt() * 60 +
           found.captured(3).toDouble();
}

// Pixels of the red outline colour (#FF5252 and what an encoder makes of it).
inline int reddish_pixels(const QImage &picture) {
    int reddish = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 140 && c.blue() < 140)
                ++reddish;
        }
    return reddish;
}

// The mean difference per colour channel between two pictures of one size (0 to 255), or -1
// when the sizes differ. H.264 at the program's quality leaves a few levels on flat areas and
// more at sharp edges; a shifted or scaled picture differs by tens.
inline double mean_difference(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            sum +=
                qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue());
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace recorded

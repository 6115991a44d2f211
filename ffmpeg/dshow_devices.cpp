/*
 * Builds the FFmpeg command that lists DirectShow devices, has a runner execute it, and turns the
 * returned text into audio devices. Parsing makes one pass over the lines and carries two things
 * forward: the section heading last seen and the index of the device that a following alternative
 * name belongs to. Because the runner is a parameter, the same path works with any source of
 * listing text.
 */
#include "ffmpeg/dshow_devices.h"

#include "ffmpeg/locate.h"

#include <QRegularExpression>

namespace orvimet {

namespace {

constexpr double LISTING_TIMEOUT_S = 15;

bool is_line_break(QChar c) {
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The Unicode option makes \s match spaces beyond ASCII too, such as U+00A0.
QRegularExpression pattern(const char *text) {
    return QRegularExpression(QString::fromLatin1(text),
                              QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace

QStringList split_lines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!is_line_break(text[i]))
            continue;
        lines << text.mid(start, i - start);
        // CR LF is one break: in "a\r\nb" the CR at 1 ends "a", the LF at 2 is skipped and the
        // next line starts at 3.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QList<AudioDevice> parse_dshow_audio_devices(const QString &listing) {
    static const QRegularExpression alternative = pattern("^Alternative name\\s+\"(.+)\"\\s*$");
    // The greedy name runs to the last quote that still leaves a bracketed type at the end, so
    // "Mic (USB)" (audio) gives Mic (USB) and audio.
    static const QRegularExpression typed = pattern("^\"(.+)\"\\s+\\(([^)]*)\\)\\s*$");
    static const QRegularExpression untyped = pattern("^\"(.+)\"$");

    QList<AudioDevice> devices;
    QString section;
    qsizetype last = -1; // index of the device an alternative-name line applies to
    for (const QString &raw : split_lines(listing)) {
        QString line = raw.trimmed();
        // FFmpeg's "[dshow @ 0000012345678abc]" prefix; cut once, so "Mic [2]" keeps its bracket.
        if (line.startsWith(QLatin1Char('[')) && line.contains(QLatin1Char(']')))
            line = line.mid(line.indexOf(QLatin1Char(']')) + 1).trimmed();

        if (line.contains(QLatin1String("DirectShow audio devices"))) {
            section = QStringLiteral("audio");
            continue;
        }
        if (line.contains(QLatin1String("DirectShow video devices"))) {
            section = QStringLiteral("video");
            continue;
        }
        if (const auto m = alternative.match(line); m.hasMatch()) {
            // After a video device, last is -1 and its alternative name is dropped instead of
            // overwriting that of the audio device before it.
            if (last >= 0)
                devices[last].alt_name = m.captured(1);
            continue;
        }
        if (const auto m = typed.match(line); m.hasMatch()) {
            last = -1;
            // The line's own type decides here, whatever the section; "audio, video" counts as
            // audio.
            if (m.captured(2).contains(QLatin1String("audio"))) {
                devices << AudioDevice{m.captured(1)};
                last = devices.size() - 1;
            }
            continue;
        }
        if (const auto m = untyped.match(line); m.hasMatch()) {
            last = -1;
            // Without a type only the heading can tell, so a quoted name before any heading is
            // ignored.
            if (section == QLatin1String("audio")) {
                devices << AudioDevice{m.captured(1)};
                last = devices.size() - 1;
            }
            continue;
        }
    }
    return devices;
}

QStringList dshow_listing_args() {
    return {QStringLiteral("-hide_banner"), QStringLiteral("-list_devices"), QStringLiteral("true"),
            QStringLiteral("-f"),           QStringLiteral("dshow"),         QStringLiteral("-i"),
            QStringLiteral("dummy")};
}

QList<AudioDevice> list_dshow_audio_devices(const QString &ffmpeg) {
    return list_dshow_audio_devices_with(run_ffmpeg_text, ffmpeg);
}

QList<AudioDevice> list_dshow_audio_devices_with(const ProbeRunner &run, const QString &ffmpeg) {
    return parse_dshow_audio_devices(run(ffmpeg, dshow_listing_args(), LISTING_TIMEOUT_S));
}

} // namespace orvimet

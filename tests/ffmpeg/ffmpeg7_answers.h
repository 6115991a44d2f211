#pragma once

// What FFmpeg 7 for Windows printed under Wine, kept byte for byte in tests/ffmpeg/fixtures/
// (its README says how each was taken), read the way the program reads FFmpeg: standard output,
// a line feed, standard error, each decoded as UTF-8 with Windows line ends made line feeds.

#include <QFile>
#include <QString>

namespace ffmpeg7_answers {

// The raw text of one fixture, or a null text when it cannot be read.
inline QString fixture(const QString &name) {
    QFile file(QStringLiteral(ORVIMET_TEST_SOURCE_DIR "/ffmpeg/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

inline QString as_read(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The answer of a run that printed the fixture `out` on standard output and the fixture `err` on
// standard error; an empty name stands for a stream it printed nothing on. A null text when a
// named fixture cannot be read.
inline QString answer(const QString &out, const QString &err) {
    const QString out_text = out.isEmpty() ? QStringLiteral("") : fixture(out);
    const QString err_text = err.isEmpty() ? QStringLiteral("") : fixture(err);
    if (out_text.isNull() || err_text.isNull())
        return QString();
    return as_read(out_text) + QLatin1Char('\n') + as_read(err_text);
}

} // namespace ffmpeg7_answers

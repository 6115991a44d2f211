#include "ffmpeg/locate.h"

#include <QElapsedTimer>
#include <QProcess>

namespace orvimet {

namespace {

QString decode(const QByteArray &bytes)
{
    // fromUtf8 puts U+FFFD in place of every invalid sequence.
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

unsigned long _no_window_flags()
{
#ifdef Q_OS_WIN
    return 0x08000000; // CREATE_NO_WINDOW
#else
    return 0;
#endif
}

QString run_ffmpeg_text(const QString &ffmpeg, const QStringList &args, double timeout_s)
{
    if (ffmpeg.isEmpty())
        return {};
    QElapsedTimer clock;
    clock.start();
    const qint64 limit_ms = qMax<qint64>(0, qint64(timeout_s * 1000));
    const auto remaining = [&] { return int(qMax<qint64>(0, limit_ms - clock.elapsed())); };

    QProcess child;
    child.setProgram(ffmpeg);
    child.setArguments(args);
#ifdef Q_OS_WIN
    child.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *create) { create->flags |= _no_window_flags(); });
#endif
    child.start(QIODevice::ReadWrite);
    if (!child.waitForStarted(qMax(remaining(), 1)))
        return {};
    // FFmpeg reads its keyboard from stdin; a probe must neither see our terminal nor wait on it.
    child.closeWriteChannel();

    // The blocking wait keeps reading both pipes while it waits, so a child that prints more
    // than a pipe holds never stalls, and no GUI event is handled in between.
    while (child.state() != QProcess::NotRunning) {
        const int left = remaining();
        if (left <= 0 || !child.waitForFinished(left)) {
            if (child.state() == QProcess::NotRunning)
                break;
            if (remaining() > 0)
                continue;
            child.kill();
            child.waitForFinished(-1);
            return {};
        }
    }
    return decode(child.readAllStandardOutput()) + QLatin1Char('\n') +
           decode(child.readAllStandardError());
}

} // namespace orvimet

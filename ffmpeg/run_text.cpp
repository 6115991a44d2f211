#include "ffmpeg/locate.h"
#include "ffmpeg/probe_runs.h"
#include "platform/child_lifetime.h"

#include <QElapsedTimer>
#include <QProcess>

namespace orvimet {

namespace {

QString decode(const QByteArray &bytes) {
    // fromUtf8 puts U+FFFD in place of every invalid sequence.
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

unsigned long _no_window_flags() {
#ifdef Q_OS_WIN
    return 0x08000000; // CREATE_NO_WINDOW
#else
    return 0;
#endif
}

struct ProbeRuns::Run {
    QProcess child;
    QElapsedTimer clock;
    qint64 limit_ms = 0;
    bool done = false;
    QString text;

    int remaining() const { return int(qMax<qint64>(0, limit_ms - clock.elapsed())); }
};

ProbeRuns::ProbeRuns() = default;

ProbeRuns::~ProbeRuns() {
    for (const auto &run : _runs) {
        if (!run->done && run->child.state() != QProcess::NotRunning) {
            run->child.kill();
            run->child.waitForFinished(-1);
        }
    }
}

int ProbeRuns::start(const QString &ffmpeg, const QStringList &args, double timeout_s) {
    auto run = std::make_unique<Run>();
    run->clock.start();
    run->limit_ms = qMax<qint64>(0, qint64(timeout_s * 1000));
    if (ffmpeg.isEmpty()) {
        run->done = true;
    } else {
        run->child.setProgram(ffmpeg);
        run->child.setArguments(args);
        // No console window, and no busy pointer while the program starts up.
        start_quietly(run->child, _no_window_flags());
        run->child.start(QIODevice::ReadWrite);
        if (!run->child.waitForStarted(qMax(run->remaining(), 1))) {
            run->child.kill();
            run->child.waitForFinished(-1);
            run->done = true;
        } else {
            // FFmpeg reads its keyboard from stdin; a probe must neither see our terminal nor
            // wait on it.
            run->child.closeWriteChannel();
        }
    }
    _runs.push_back(std::move(run));
    return int(_runs.size()) - 1;
}

void ProbeRuns::_step(Run &run, int slice_ms) {
    if (run.done)
        return;
    // A blocking wait reads the child's pipes while it waits, so a child that prints more than
    // a pipe holds goes on; no GUI event is handled in between.
    const int left = run.remaining();
    if (left > 0 && run.child.state() != QProcess::NotRunning)
        run.child.waitForFinished(qMin(left, slice_ms));
    if (run.child.state() == QProcess::NotRunning) {
        run.text = decode(run.child.readAllStandardOutput()) + QLatin1Char('\n') +
                   decode(run.child.readAllStandardError());
        run.done = true;
    } else if (run.remaining() <= 0) {
        run.child.kill();
        run.child.waitForFinished(-1);
        run.done = true;
    }
}

QString ProbeRuns::wait(int index) {
    if (index < 0 || index >= int(_runs.size()))
        return {};
    Run &awaited = *_runs[size_t(index)];
    while (!awaited.done) {
        // Short turns for the others keep their pipes flowing while this one is awaited; alone,
        // it gets the whole of its time at once.
        bool others = false;
        for (const auto &run : _runs) {
            if (run.get() != &awaited && !run->done) {
                others = true;
                _step(*run, 1);
            }
        }
        _step(awaited, others ? 10 : awaited.remaining());
    }
    return awaited.text;
}

QString run_ffmpeg_text(const QString &ffmpeg, const QStringList &args, double timeout_s) {
    ProbeRuns runs;
    return runs.wait(runs.start(ffmpeg, args, timeout_s));
}

} // namespace orvimet

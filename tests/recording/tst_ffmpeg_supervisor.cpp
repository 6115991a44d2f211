// The owner of one FFmpeg run: its delayed launch, the stop request, the bounded end, and that
// nothing of a run that was handed back can reach anyone or outlive the supervisor. Runs the
// FFmpeg stand-in as the child; no display is needed.
#include "recording/ffmpeg_supervisor.h"
#include "recording/outcome.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

#ifndef ORVIMET_FFMPEG_STANDIN
#error "the supervisor tests need the FFmpeg stand-in"
#endif

using namespace orvimet;

namespace {

const QString STANDIN = QStringLiteral(ORVIMET_FFMPEG_STANDIN);

bool alive(qint64 pid) {
#ifdef Q_OS_UNIX
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

} // namespace

class TestFfmpegSupervisor : public QObject {
    Q_OBJECT

private:
    QTemporaryDir scratch;
    QString standin_log;

    int runs() const {
        QFile file(standin_log);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(file.readAll().count('\n'));
    }

private slots:
    void init() {
        qunsetenv("DISPLAY");
        standin_log =
            scratch.filePath(QStringLiteral("runs-%1.jsonl").arg(QTest::currentTestFunction()));
        qputenv("STANDIN_LOG", QFile::encodeName(standin_log));
        qunsetenv("STANDIN_MODE");
    }

    // A run handed back before its delayed launch never starts FFmpeg.
    void retired_before_the_delayed_launch() {
        auto *run = new FfmpegSupervisor;
        QPointer<FfmpegSupervisor> guard(run);
        bool launched = false;
        run->launch_after(200, [&] { launched = true; });
        QVERIFY(run->launch_pending());
        run->retire();
        QTRY_VERIFY(!guard); // deleted on the next pass of the event loop
        QTest::qWait(400);
        QVERIFY(!launched);
        QCOMPARE(runs(), 0);
    }

    void delayed_launch_starts_once() {
        FfmpegSupervisor run;
        QSignalSpy ended(&run, &FfmpegSupervisor::ended);
        qputenv("STANDIN_MODE", "exit:3:0");
        run.launch_after(100, [&] {
            run.launch(STANDIN, {QStringLiteral("-version")});
            run.launch(STANDIN, {QStringLiteral("-version")}); // a second launch is ignored
        });
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.first().at(0).toInt(), 3);
        QCOMPARE(runs(), 1);
    }

    // A start that fails is reported as an error, then ended with -1 on the next loop pass.
    void failed_start_ends_with_minus_one() {
        FfmpegSupervisor run;
        QSignalSpy errors(&run, &FfmpegSupervisor::errorOccurred);
        QSignalSpy ended(&run, &FfmpegSupervisor::ended);
        run.launch(scratch.filePath(QStringLiteral("no such ffmpeg")), {});
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().value<QProcess::ProcessError>(), QProcess::FailedToStart);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toInt(), -1);
        QTest::qWait(50);
        QCOMPARE(ended.size(), 1);
    }

    // ... and a run handed back meanwhile reports nothing more.
    void failed_start_of_a_retired_run_reports_nothing() {
        auto *run = new FfmpegSupervisor;
        QSignalSpy ended(run, &FfmpegSupervisor::ended);
        run->launch(scratch.filePath(QStringLiteral("no such ffmpeg")), {});
        run->retire();
        QTest::qWait(100);
        QCOMPARE(ended.size(), 0);
    }

    // An FFmpeg that ignores "q": one stop byte, the overdue report, the kill, the end inside
    // the wait, all within the bound.
    void finish_within_kills_a_deaf_ffmpeg() {
        qputenv("STANDIN_MODE", "hang");
        FfmpegSupervisor run;
        QSignalSpy started(&run, &FfmpegSupervisor::started);
        QSignalSpy overdue(&run, &FfmpegSupervisor::stopOverdue);
        QSignalSpy ended(&run, &FfmpegSupervisor::ended);
        QSignalSpy written(run.qprocess(), &QIODevice::bytesWritten);
        run.launch(STANDIN, {QStringLiteral("-i"), QStringLiteral("x")});
        QVERIFY(!started.isEmpty() || started.wait(20000)); // on Windows it comes within start()
        QVERIFY(run.request_stop());
        QVERIFY(run.request_stop()); // asked already: nothing more is written
        QElapsedTimer waited;
        waited.start();
        QVERIFY(run.finish_within(500));
        QVERIFY(waited.elapsed() < 500 + FfmpegSupervisor::KILL_WAIT_MS + 2000);
        QCOMPARE(overdue.size(), 1);
        QCOMPARE(ended.size(), 1); // delivered inside the wait
        QCOMPARE(run.state(), QProcess::NotRunning);
#ifndef Q_OS_WIN
        // On Windows "q" goes through the program's own pipe (the guard holds a copy of it),
        // which QProcess does not count; the once-only rule above is the same there.
        qint64 bytes = 0;
        for (const auto &args : written)
            bytes += args.at(0).toLongLong();
        QCOMPARE(bytes, 1);
#endif
    }

    // Handing the run back from inside its own wait (an outcome box with a nested event loop)
    // keeps it alive until the wait is over.
    void retired_inside_its_own_wait() {
        qputenv("STANDIN_MODE", "exit:0:300");
        auto *run = new FfmpegSupervisor;
        QPointer<FfmpegSupervisor> guard(run);
        QSignalSpy started(run, &FfmpegSupervisor::started);
        connect(run, &FfmpegSupervisor::ended, this, [run] {
            run->retire();
            QEventLoop nested;
            QTimer::singleShot(50, &nested, &QEventLoop::quit);
            nested.exec();
        });
        run->launch(STANDIN, {QStringLiteral("-i"), QStringLiteral("x")});
        QVERIFY(!started.isEmpty() || started.wait(20000)); // on Windows it comes within start()
        QVERIFY(run->finish_within(5000));
        QVERIFY(guard); // still here after the nested loop
        QTRY_VERIFY(!guard);
    }

    // The stop timer belongs to its run: retired, it never reports.
    void retired_run_has_no_timers() {
        qputenv("STANDIN_MODE", "hang");
        auto *run = new FfmpegSupervisor;
        QSignalSpy started(run, &FfmpegSupervisor::started);
        QSignalSpy overdue(run, &FfmpegSupervisor::stopOverdue);
        run->launch(STANDIN, {QStringLiteral("-i"), QStringLiteral("x")});
        QVERIFY(!started.isEmpty() || started.wait(20000)); // on Windows it comes within start()
        const qint64 pid = run->processId();
        QVERIFY(run->request_stop());
        QPointer<FfmpegSupervisor> guard(run);
        run->retire();
        QTRY_VERIFY(!guard);
        // Its destructor ended the child that ignored "q".
        QVERIFY(!alive(pid));
        QCOMPARE(overdue.size(), 0);
    }

    // A supervisor deleted while FFmpeg records lets it finish the file, not cut it.
    void destructor_stops_gracefully() {
        const QString out = scratch.filePath(QStringLiteral("graceful.mp4"));
        auto *run = new FfmpegSupervisor;
        QSignalSpy started(run, &FfmpegSupervisor::started);
        run->launch(STANDIN, {QStringLiteral("-hide_banner"), QStringLiteral("-y"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=160x120:rate=10"),
                              QStringLiteral("-c:v"), QStringLiteral("libx264"),
                              QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), out});
        QVERIFY(!started.isEmpty() || started.wait(20000)); // on Windows it comes within start()
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 0, 20000);
        QTest::qWait(500);
        const qint64 pid = run->processId();
        delete run;
        QVERIFY(!alive(pid));
        const Mp4Facts mp4 = inspect_mp4(out);
        QVERIFY(mp4.complete);
        QVERIFY(mp4.has_video);
    }
};

QTEST_GUILESS_MAIN(TestFfmpegSupervisor)
#include "tst_ffmpeg_supervisor.moc"

// How the program starts its children on Windows, seen from the children themselves: a copy of
// child-report stands in for FFmpeg, a probe and the guard, and says whether it ran inside a job
// from its first instruction and which start-up flags it was given. No child may be started
// with Windows' busy pointer of a starting program (a recording captures the pointer), and a
// recording's FFmpeg never runs outside its kill-on-close job. A guard that cannot start is
// reported, and the recording goes on.
#include "ffmpeg/locate.h"
#include "platform/child_lifetime.h"
#include "recording/ffmpeg_supervisor.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <windows.h>

#include <cstdio>
#include <cstring>

#ifndef ORVIMET_CHILD_REPORT
#error "the child start test needs child-report"
#endif

using namespace orvimet;

namespace {

constexpr char RECORDER_OPTION[] = "--play-recorder";

struct Report {
    int in_job = -1;
    quint32 flags = 0;
    int arguments = -1;
};

std::optional<Report> parse_report(const QString &text) {
    static const QRegularExpression line(
        QStringLiteral("in-job=(-?\\d) startup-flags=0x([0-9a-f]+) arguments=(\\d+)"));
    const QRegularExpressionMatch match = line.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return Report{match.captured(1).toInt(), match.captured(2).toUInt(nullptr, 16),
                  match.captured(3).toInt()};
}

// What the copy at `program` wrote about its start, waiting for it up to `ms` without an event
// loop (the caller may be inside QProcess::start).
std::optional<Report> wait_for_report(const QString &program, int ms) {
    QFile file(program + QStringLiteral(".report"));
    for (int waited = 0; waited <= ms; waited += 20) {
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            file.close();
            if (text.endsWith('\n'))
                return parse_report(QString::fromLatin1(text));
        }
        QThread::msleep(20);
    }
    return std::nullopt;
}

} // namespace

class TestWinChildStart final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir scratch;

    // A copy of child-report named `name` in the scratch folder.
    QString copy_of_reporter(const QString &name) {
        const QString path = scratch.filePath(name);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".report"));
        return QFile::copy(QStringLiteral(ORVIMET_CHILD_REPORT), path) ? path : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(scratch.isValid());
        BOOL in_job = TRUE;
        QVERIFY(IsProcessInJob(GetCurrentProcess(), nullptr, &in_job));
        // Else a child would be in a job by inheritance, whoever made it.
        QVERIFY2(!in_job, "this test must not itself run inside a job");
    }

    // A recording's FFmpeg is in its job before it runs a single instruction of its own, and
    // its guard is up, both before anyone hears that it started: the test holds the started
    // signal until the child has reported. Neither is started with the busy pointer.
    void recording_ffmpeg_starts_in_its_job_with_its_guard() {
        const QString ffmpeg = copy_of_reporter(QStringLiteral("ffmpeg.exe"));
        const QString guard = copy_of_reporter(QStringLiteral("guard.exe"));
        QVERIFY(!ffmpeg.isEmpty() && !guard.isEmpty());
        FfmpegSupervisor run;
        run.set_guard_program(guard);
        QSignalSpy failed(&run, &FfmpegSupervisor::guardFailed);
        QSignalSpy ended(&run, &FfmpegSupervisor::ended);
        std::optional<Report> at_start;
        std::optional<Report> guard_at_start;
        connect(&run, &FfmpegSupervisor::started, this, [&] {
            at_start = wait_for_report(ffmpeg, 20000);
            guard_at_start = wait_for_report(guard, 20000);
        });
        run.launch(ffmpeg, {QStringLiteral("--until-q")});
        QVERIFY2(at_start, "FFmpeg had not run when it was said to have started");
        QCOMPARE(at_start->in_job, 1);
        QCOMPARE(at_start->flags & STARTF_FORCEOFFFEEDBACK, quint32(STARTF_FORCEOFFFEEDBACK));
        QCOMPARE(at_start->flags & STARTF_FORCEONFEEDBACK, quint32(0));
        QVERIFY2(guard_at_start, "no guard had run when FFmpeg was said to have started");
        QCOMPARE(guard_at_start->arguments, 5); // recorder, FFmpeg, its input, job, grace
        QCOMPARE(guard_at_start->flags & STARTF_FORCEOFFFEEDBACK, quint32(STARTF_FORCEOFFFEEDBACK));
        QCOMPARE(failed.size(), 0);

        QVERIFY(run.request_stop()); // "q" through the program's own pipe
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.first().first().toInt(), 0);
    }

    // FFmpeg asked something (the probes) starts without the busy pointer too.
    void probe_starts_without_the_busy_pointer() {
        const QString ffmpeg = copy_of_reporter(QStringLiteral("probe.exe"));
        QVERIFY(!ffmpeg.isEmpty());
        const QString text = run_ffmpeg_text(ffmpeg, {QStringLiteral("-version")}, 20);
        const std::optional<Report> report = parse_report(text);
        QVERIFY2(report, qPrintable(text));
        QCOMPARE(report->flags & STARTF_FORCEOFFFEEDBACK, quint32(STARTF_FORCEOFFFEEDBACK));
        QCOMPARE(report->flags & STARTF_FORCEONFEEDBACK, quint32(0));
    }

    // A guard that cannot be started (missing, blocked, quarantined) is reported with Windows'
    // reason, and FFmpeg records on without it.
    void guard_that_cannot_start_is_reported() {
        const QString ffmpeg = copy_of_reporter(QStringLiteral("ffmpeg-alone.exe"));
        QVERIFY(!ffmpeg.isEmpty());
        const QString missing = scratch.filePath(QStringLiteral("no-guard-here.exe"));
        FfmpegSupervisor run;
        run.set_guard_program(missing);
        QSignalSpy failed(&run, &FfmpegSupervisor::guardFailed);
        QSignalSpy ended(&run, &FfmpegSupervisor::ended);
        run.launch(ffmpeg, {QStringLiteral("--until-q")});
        QCOMPARE(failed.size(), 1);
        const QString reason = failed.first().first().toString();
        QVERIFY2(reason.startsWith(QDir::toNativeSeparators(missing) + QStringLiteral(": ")),
                 qPrintable(reason));
        QVERIFY2(reason.endsWith(QStringLiteral(" (2)")), qPrintable(reason)); // file not found
        QCOMPARE(run.state(), QProcess::Running);
        QVERIFY(run.request_stop());
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.first().first().toInt(), 0);
    }

    // At the end of the session the children may outlive the program; called off, they end
    // with it again. A copy of this test program plays the recorder: it starts a child as a
    // recording's FFmpeg (no guard), lets its children outlive it, maybe arms them again, and
    // then dies as if it crashed.
    void kill_on_close_is_armed_again_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("child_ends");
        QTest::newRow("armed again") << "rearm" << true;
        QTest::newRow("left to outlive it") << "outlive" << false;
    }
    void kill_on_close_is_armed_again() {
        QFETCH(QString, mode);
        QFETCH(bool, child_ends);
        const QString ffmpeg = copy_of_reporter(QStringLiteral("ffmpeg-%1.exe").arg(mode));
        QProcess recorder;
        recorder.start(QCoreApplication::applicationFilePath(),
                       {QString::fromLatin1(RECORDER_OPTION), mode, ffmpeg});
        QVERIFY(recorder.waitForStarted(20000));
        QVERIFY(recorder.waitForReadyRead(20000));
        const qint64 pid = recorder.readLine().trimmed().toLongLong();
        QVERIFY(pid > 0);
        const HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, DWORD(pid));
        QVERIFY(child);
        recorder.write("x"); // now die
        QVERIFY(recorder.waitForFinished(20000));
        const bool ended = WaitForSingleObject(child, child_ends ? 20000 : 1000) == WAIT_OBJECT_0;
        if (!ended)
            TerminateProcess(child, 1);
        CloseHandle(child);
        QCOMPARE(ended, child_ends);
    }
};

// The recorder of kill_on_close_is_armed_again: starts `ffmpeg` as a recording's FFmpeg, says
// its process id, lets it outlive this program ("outlive"), or so and then arms it again
// ("rearm"), and once told ends as a crash does, without any of its own ends.
int play_recorder(const QString &mode, const QString &ffmpeg) {
    FfmpegSupervisor run;
    run.set_guard_program(QString());
    run.launch(ffmpeg, {QStringLiteral("--ignore-input")});
    if (run.state() != QProcess::Running)
        return 3;
    let_children_outlive_this_program();
    if (mode == QLatin1String("rearm"))
        end_children_with_this_program();
    std::printf("%lld\n", static_cast<long long>(run.processId()));
    std::fflush(stdout);
    char c = 0;
    DWORD got = 0;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr);
    TerminateProcess(GetCurrentProcess(), 9);
    return 9;
}

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], RECORDER_OPTION) == 0)
        return play_recorder(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestWinChildStart test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_win_child_start.moc"

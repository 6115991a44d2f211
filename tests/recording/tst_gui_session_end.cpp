// The end of the Windows session and the setup's request to close, as the window meets them,
// with real recordings on the X display xvfb-run provides (the FFmpeg stand-in captures it with
// Debian's ffmpeg). Windows' own messages reach these handlers through the session window
// (tst_win_platform under Wine, and the end-to-end checks there); Wine never lets FFmpeg's
// console hear of the end, so the order in which FFmpeg and the program learn of it is played
// here: FFmpeg told first ends with SIGTERM, as FFmpeg on Windows ends on its console's event.
#include "app/moving_picture.h"
#include "app/window_test_access.h"
#include "recording_harness.h"

#include "recording/ffmpeg_supervisor.h"
#include "recording/outcome.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace orvimet;
using namespace recording_test;

class TestGuiSessionEnd : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Scratch> scratch;
    std::unique_ptr<RecorderWindow> w;
    QString standin_log;
    MovingPicture picture;

    bool wait_started() {
        return QTest::qWaitFor(
            [this] {
                return inside(w).process && inside(w).process->state() == QProcess::Running &&
                       inside(w)._log_text().contains(QStringLiteral("Press [q] to stop"));
            },
            30000);
    }
    // Until frames are in the file (the encoder holds back its first ones), so that a finished
    // file holds video.
    bool wait_recording() {
        return wait_started() &&
               QTest::qWaitFor([this] { return output_file_size(inside(w).output_path) > 1000; },
                               180000);
    }
    bool wait_idle(int ms = 30000) {
        return QTest::qWaitFor([this] { return !inside(w).process; }, ms);
    }
    // Runs the event loop until the program quits; 1 when it did not within `ms`.
    static int run_until_quit(int ms) {
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(ms);
        return QApplication::exec();
    }
    static int stored_fps() {
        return QSettings(ORG_NAME, SETTINGS_APP).value(QStringLiteral("fps")).toInt();
    }
    // The store changed behind the program's back, to see whether the program writes it again.
    static void spoil_store() {
        QSettings(ORG_NAME, SETTINGS_APP).setValue(QStringLiteral("fps"), 60);
    }
    void check_saved() {
        QVERIFY2(inside(w).status_label->text().startsWith(QStringLiteral("Uložené: ")),
                 qPrintable(inside(w).status_label->text()));
        const Mp4Facts mp4 = inspect_mp4(inside(w).output_path);
        QVERIFY(mp4.complete);
        QVERIFY(mp4.has_video);
    }
    int recording_runs() const {
        int runs = 0;
        for (const QJsonObject &run : standin_runs(standin_log))
            runs += run_args(run).contains(QStringLiteral("gdigrab")) ||
                    run_args(run).join(' ').contains(QStringLiteral("ddagrab"));
        return runs;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!qgetenv("DISPLAY").isEmpty(), "runs on an X display (xvfb-run)");
    }

    void init() {
        for (const char *name : {"STANDIN_MODE", "STANDIN_MODE_MATCH", "STANDIN_DELAY_MS",
                                 "STANDIN_DXGI", "STANDIN_DDA_FAIL"})
            qunsetenv(name);
        scratch = std::make_unique<Scratch>();
        standin_log = scratch->file(QStringLiteral("standin.jsonl"));
        qputenv("STANDIN_LOG", QFile::encodeName(standin_log));
        w = make_window(scratch->file(QStringLiteral("Nahrávky")));
        inside(w).fps_combo->setCurrentIndex(inside(w).fps_combo->findData(15));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A quit closes every window: the picture comes back for each test.
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
    }

    void cleanup() {
        if (inside(w).process) {
            BoxAnswerer answer;
            inside(w).process->kill();
            wait_idle();
        }
        w.reset();
        scratch.reset();
    }

    // The question ends nothing (another program may still cancel the end), but keeps the
    // settings at once; a cancelled end leaves the recording running. Asked again, FFmpeg hears
    // of the end before the program does (on Windows its console gets the event; it finishes the
    // file and exits with 255): the complete file is a recording, whatever the exit code, and no
    // box waits for an answer nobody will give.
    void question_cancel_and_ffmpeg_hearing_first() {
        w->toggle_recording();
        QVERIFY(wait_recording());
        spoil_store();
        w->_on_session_query(false);
        QCOMPARE(stored_fps(), 15);
        QVERIFY(inside(w).process);
        QVERIFY(!inside(w)._stopping);
        w->_on_session_end(false);
        QTest::qWait(500);
        QVERIFY(inside(w).process);
        QCOMPARE(inside(w).process->state(), QProcess::Running);

        w->_on_session_query(false);
        BoxAnswerer answer;
        ::kill(pid_t(inside(w).process->processId()), SIGTERM);
        QVERIFY(wait_idle());
        check_saved();
        QCOMPARE(answer.seen.size(), 0);
        QCOMPARE(recording_runs(), 1);
        QTimer::singleShot(0, w.get(), [this] { w->_on_session_end(true); });
        QCOMPARE(run_until_quit(30000), 0);
    }

    // The announced end: the settings are kept, the recording is finished and saved without a
    // box, and the program then ends in its orderly way.
    void end_finishes_the_recording_and_quits() {
        w->toggle_recording();
        QVERIFY(wait_recording());
        spoil_store();
        w->_on_session_query(false);
        spoil_store();
        BoxAnswerer answer;
        QTimer::singleShot(0, w.get(), [this] { w->_on_session_end(true); });
        QCOMPARE(run_until_quit(40000), 0);
        QVERIFY(!inside(w).process);
        check_saved();
        QCOMPARE(stored_fps(), 15);
        QCOMPARE(answer.seen.size(), 0);
        QVERIFY(!inside(w).tray->isVisible());
    }

    // An FFmpeg that has not finished in the time Windows gives is left writing, not killed:
    // Windows may end the program now, and FFmpeg finishes the file on its own then. Should the
    // program live on, the orderly end waits for it as at any quit.
    void end_leaves_a_slow_ffmpeg_writing() {
        qputenv("STANDIN_MODE", "ignore-q");
        w->toggle_recording();
        QVERIFY(
            QTest::qWaitFor([this] { return inside(w).process && inside(w).started_at; }, 30000));
        w->_on_session_query(false);
        spoil_store();
        w->_on_session_end(true);
        QCOMPARE(stored_fps(), 15); // kept before Windows may end the program
        QVERIFY(inside(w).process);
        QCOMPARE(inside(w).process->state(), QProcess::Running);
        QVERIFY(!inside(w)._log_text().contains(QStringLiteral("vynútené")));
        BoxAnswerer answer;
        QCOMPARE(run_until_quit(40000), 0);
        QVERIFY(!inside(w).process);
        QVERIFY(inside(w)._log_text().contains(
            QStringLiteral("FFmpeg neskončil včas – vynútené ukončenie.")));
        QCOMPARE(answer.seen.size(), 0); // nobody is there to answer
    }

    // While the session ends, a fast-capture run that ends at once gets no GDI retry: the
    // retry's "-y" would overwrite what FFmpeg finished on its own.
    void no_retry_while_the_session_ends() {
        inside(w).dxgi_outputs = {DxgiOutput{0, 1920, 1080}};
        qputenv("STANDIN_DXGI", "1920x1080");
        qputenv("STANDIN_MODE", "exit:255:0");
        qputenv("STANDIN_MODE_MATCH", "ddagrab");
        w->_on_session_query(false);
        BoxAnswerer answer;
        w->toggle_recording();
        QVERIFY(inside(w)._retry_args);
        QVERIFY(wait_idle());
        QCOMPARE(recording_runs(), 1);
        QVERIFY(!inside(w)._force_gdi);
        QCOMPARE(answer.seen.size(), 0);
    }

    // An end that cannot be cancelled (ENDSESSION_CRITICAL): FFmpeg is told at the question
    // already, without waiting there, so the time until the announcement goes to the file.
    void certain_end_stops_at_the_question() {
        w->toggle_recording();
        QVERIFY(wait_recording());
        BoxAnswerer answer;
        w->_on_session_query(true);
        QVERIFY(!inside(w).process || inside(w)._stopping);
        QVERIFY(wait_idle());
        check_saved();
        QTimer::singleShot(0, w.get(), [this] { w->_on_session_end(true); });
        QCOMPARE(run_until_quit(30000), 0);
        QCOMPARE(answer.seen.size(), 0);
    }

    // Once the end is certain, announced or critical, nothing starts: a hotkey still waiting in
    // the queue would start a recording that the end then cuts without a word.
    void nothing_starts_once_the_end_is_certain_data() {
        QTest::addColumn<bool>("critical");
        QTest::newRow("announced") << false;
        QTest::newRow("critical question") << true;
    }
    void nothing_starts_once_the_end_is_certain() {
        QFETCH(bool, critical);
        BoxAnswerer answer;
        w->_on_session_query(critical);
        bool started = false;
        QTimer::singleShot(0, w.get(), [this, critical, &started] {
            if (!critical)
                w->_on_session_end(true);
            w->toggle_recording();
            started = inside(w).process != nullptr;
            if (critical)
                w->_on_session_end(true);
        });
        QCOMPARE(run_until_quit(30000), 0);
        QVERIFY(!started);
        QCOMPARE(recording_runs(), 0);
        QCOMPARE(answer.seen.size(), 0);
    }

    // An end that could not be cancelled, called off after all (Windows documents that it never
    // is; nothing may stay behind should it happen): meanwhile a start is refused with a word in
    // the status line, not in silence; afterwards everything the question set is undone:
    // recording starts again, and its failure gets its box again. A recording the question
    // stopped stays saved.
    void certain_end_called_off_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("recording at the question") << true;
        QTest::newRow("idle at the question") << false;
    }
    void certain_end_called_off() {
        QFETCH(bool, recording);
        if (recording) {
            w->toggle_recording();
            QVERIFY(wait_recording());
        }
        {
            BoxAnswerer answer;
            w->_on_session_query(true);
            if (recording) {
                QVERIFY(wait_idle());
                check_saved();
            }
            w->toggle_recording();
            QVERIFY(!inside(w).process);
            QCOMPARE(inside(w).status_label->text(),
                     QStringLiteral("Windows ukončuje reláciu, nahrávanie sa preto nespustí."));
            QCOMPARE(answer.seen.size(), 0);
        }
        const int runs_before = recording_runs();
        w->_on_session_end(false);
        QVERIFY(inside(w).tray_toggle_action->isEnabled());
        w->toggle_recording();
        QVERIFY(wait_started());
        QCOMPARE(recording_runs(), runs_before + 1);
        BoxAnswerer answer;
        ::kill(pid_t(inside(w).process->processId()), SIGKILL);
        QVERIFY(wait_idle());
        QCOMPARE(answer.seen.size(), 1);
    }

    // The setup asks the program to close while it records: the user is asked, once however
    // often the setup asks meanwhile; "No" keeps recording, "Yes" saves it and ends.
    void close_request_while_recording() {
        w->hide(); // as started with --tray: no window was ever shown
        w->toggle_recording();
        QVERIFY(wait_recording());
        {
            BoxAnswerer no(QMessageBox::No);
            no.while_open = [this](QMessageBox *) { w->_on_close_request(); };
            w->_on_close_request();
            QCOMPARE(no.seen.size(), 1);
            QCOMPARE(no.seen[0].text,
                     QStringLiteral("Nahrávanie stále beží. Zastaviť ho a ukončiť aplikáciu?"));
        }
        QVERIFY(inside(w).process);
        QCOMPARE(inside(w).process->state(), QProcess::Running);
        spoil_store();
        BoxAnswerer yes(QMessageBox::Yes);
        QTimer::singleShot(0, w.get(), [this] { w->_on_close_request(); });
        QCOMPARE(run_until_quit(40000), 0);
        QVERIFY(!inside(w).process);
        check_saved();
        QCOMPARE(stored_fps(), 15);
        QCOMPARE(yes.seen.size(), 1);
    }

    // Idle, the request ends the program at once, its settings kept.
    void close_request_idle() {
        w->hide();
        spoil_store();
        BoxAnswerer answer;
        QTimer::singleShot(0, w.get(), [this] { w->_on_close_request(); });
        QCOMPARE(run_until_quit(20000), 0);
        QCOMPARE(stored_fps(), 15);
        QCOMPARE(answer.seen.size(), 0);
        QVERIFY(!inside(w).tray->isVisible());
    }
};

QTEST_MAIN(TestGuiSessionEnd)
#include "tst_gui_session_end.moc"

// Recordings as a user makes them, on the X display xvfb-run provides: the window drives the
// FFmpeg stand-in, which captures the screen with Debian's real ffmpeg. Each file is checked
// with ffprobe.
#include "app/window_test_access.h"
#include "recording_harness.h"

#include "recording/ffmpeg_supervisor.h"
#include "recording/outcome.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

using namespace orvimet;
using namespace recording_test;

namespace {

struct Probe {
    QString video_codec;
    QString pix_fmt;
    int width = 0;
    int height = 0;
    double video_duration = 0;
    int audio_streams = 0;
    QString audio_codec;
};

Probe probe(const QString &file) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                   QStringLiteral("-of"), QStringLiteral("json"), file});
    Probe out;
    if (!ffprobe.waitForFinished(30000))
        return out;
    const QJsonArray streams = QJsonDocument::fromJson(ffprobe.readAllStandardOutput())
                                   .object()
                                   .value("streams")
                                   .toArray();
    for (const QJsonValue &v : streams) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type").toString() == QLatin1String("video")) {
            out.video_codec = s.value("codec_name").toString();
            out.pix_fmt = s.value("pix_fmt").toString();
            out.width = s.value("width").toInt();
            out.height = s.value("height").toInt();
            out.video_duration = s.value("duration").toString().toDouble();
        } else if (s.value("codec_type").toString() == QLatin1String("audio")) {
            ++out.audio_streams;
            out.audio_codec = s.value("codec_name").toString();
        }
    }
    return out;
}

} // namespace

class TestGuiRecording : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Scratch> scratch;
    std::unique_ptr<RecorderWindow> w;
    QString folder;
    QString standin_log;
    QElapsedTimer recorded; // from FFmpeg's start to the stop request

    void use_devices(const QList<AudioDevice> &devices) {
        inside(w).audio_check->setChecked(!devices.isEmpty());
        for (QComboBox *combo : {inside(w).audio_combo, inside(w).audio2_combo}) {
            combo->clear();
            for (const AudioDevice &d : {mic(), mix()})
                combo->addItem(d.name, QVariant::fromValue(d));
        }
        inside(w).audio2_check->setChecked(devices.size() > 1);
        inside(w).audio2_combo->setCurrentIndex(1);
    }
    // Until FFmpeg has opened its input and begins to record ("Press [q] to stop"): on a busy
    // machine that takes a while after the process started, and the file's time line starts
    // there, not at the launch.
    bool wait_started() {
        const bool ok = QTest::qWaitFor(
            [this] {
                return inside(w).process && inside(w).process->state() == QProcess::Running &&
                       inside(w)._log_text().contains(QStringLiteral("Press [q] to stop"));
            },
            30000);
        recorded.start();
        return ok;
    }
    bool wait_idle(int ms = 30000) {
        return QTest::qWaitFor([this] { return !inside(w).process; }, ms);
    }
    // Lets FFmpeg record for a while; the file grows meanwhile.
    void record_for(int ms) { QTest::qWait(ms); }

    // A saved recording: status line, and the file as ffprobe sees it.
    void check_saved(int width, int height, int audio_streams, double seconds) {
        const qint64 size = output_file_size(inside(w).output_path);
        QVERIFY(size > 0);
        QCOMPARE(inside(w).status_label->text(),
                 QStringLiteral("Uložené: %1 (%2)")
                     .arg(QFileInfo(inside(w).output_path).fileName(),
                          WindowTestAccess::_fmt_size(size)));
        QCOMPARE(inside(w).status_label->styleSheet(), QString());
        QCOMPARE(inside(w).record_btn->text(), QStringLiteral("●  Nahrávať"));
        QCOMPARE(inside(w).tray->toolTip(), APP_NAME);
        QVERIFY(inspect_mp4(inside(w).output_path).complete);
        const Probe p = probe(inside(w).output_path);
        QCOMPARE(p.video_codec, QStringLiteral("h264"));
        QCOMPARE(p.pix_fmt, QStringLiteral("yuv420p"));
        QCOMPARE(p.width, width);
        QCOMPARE(p.height, height);
        QCOMPARE(p.audio_streams, audio_streams);
        if (audio_streams)
            QCOMPARE(p.audio_codec, QStringLiteral("aac"));
        // The time line only matches the clock when FFmpeg kept pace with it; on a starved machine
        // its closing report says so ("speed=0.3x") and the length cannot be judged.
        const QString report =
            QStringLiteral("video %1 s, recorded %2 s").arg(p.video_duration).arg(seconds);
        const auto speeds = QRegularExpression(QStringLiteral("speed=\\s*([0-9.]+)x"))
                                .globalMatch(inside(w)._log_text());
        double speed = 1.0;
        for (auto it = speeds; it.hasNext();)
            speed = it.next().captured(1).toDouble();
        if (speed < 0.75) {
            qWarning("FFmpeg ran at %.2fx real time here; length not judged (%s)", speed,
                     qPrintable(report));
            return;
        }
        QVERIFY2(qAbs(p.video_duration - seconds) <= 1.0, qPrintable(report));
    }

private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        QSKIP("records an X display through the stand-in's x11grab and reads the files with "
              "Debian's ffprobe; the Windows end-to-end check records through gdigrab instead");
#endif
        QVERIFY2(!qgetenv("DISPLAY").isEmpty(), "runs on an X display (xvfb-run)");
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty());
    }

    void init() {
        for (const char *name : {"STANDIN_MODE", "STANDIN_MODE_MATCH", "STANDIN_DELAY_MS",
                                 "STANDIN_DXGI", "STANDIN_DDA_FAIL"})
            qunsetenv(name);
        scratch = std::make_unique<Scratch>();
        standin_log = scratch->file(QStringLiteral("standin.jsonl"));
        qputenv("STANDIN_LOG", QFile::encodeName(standin_log));
        folder = scratch->file(QStringLiteral("Nahrávky"));
        w = make_window(folder);
        // The lowest frame rate keeps real-time capture within reach of a busy test machine.
        inside(w).fps_combo->setCurrentIndex(inside(w).fps_combo->findData(15));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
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

    // Whole screen without sound, stopped with the record button.
    void whole_screen_record_button() {
        QTest::mouseClick(inside(w).record_btn, Qt::LeftButton);
        QVERIFY(wait_started());
        QCOMPARE(inside(w).record_btn->text(), QStringLiteral("■  Zastaviť"));
        record_for(2500);
        QTest::mouseClick(inside(w).record_btn, Qt::LeftButton);
        const double seconds = recorded.elapsed() / 1000.0;
        QVERIFY(wait_idle());
        check_saved(1920, 1080, 0, seconds);
    }

    // One monitor of odd size through fast capture, one sound device, the window hidden while
    // recording and the recording stopped from the tray menu.
    void one_monitor_fast_capture_tray_entry() {
        inside(w).monitors = {Monitor{QStringLiteral("M1"), 0, 0, 1365, 767, true}};
        inside(w).monitor_combo->clear();
        inside(w).monitor_combo->addItem(QStringLiteral("all"));
        inside(w).monitor_combo->addItem(QStringLiteral("Monitor 1"), 0);
        inside(w).monitor_combo->setCurrentIndex(1);
        inside(w).dxgi_outputs = {DxgiOutput{0, 1365, 767}};
        qputenv("STANDIN_DXGI", "1365x767");
        use_devices({mic()});
        inside(w).hide_check->setChecked(true);
        inside(w).tray->show();

        inside(w).tray_toggle_action->trigger();
        QVERIFY(w->isHidden());
        QCOMPARE(inside(w).tray_toggle_action->text(), QStringLiteral("Zastaviť nahrávanie"));
        QVERIFY(wait_started());
        record_for(2500);
        inside(w).tray_toggle_action->trigger();
        const double seconds = recorded.elapsed() / 1000.0;
        QVERIFY(wait_idle());
        QVERIFY(!w->isHidden());
        QCOMPARE(inside(w).tray_toggle_action->text(), QStringLiteral("Nahrávať"));
        check_saved(1364, 766, 1, seconds);
        const QList<QJsonObject> runs = standin_runs(standin_log);
        QCOMPARE(runs.size(), 1);
        QVERIFY(run_args(runs[0])
                    .join(QLatin1Char(' '))
                    .contains(QStringLiteral("ddagrab=output_idx=0")));
    }

    // A region of odd size with two devices mixed into one audio track.
    void region_two_devices() {
        inside(w).radio_region->setChecked(true);
        inside(w).region = QRect(100, 60, 641, 479);
        use_devices({mic(), mix()});
        w->toggle_recording();
        QVERIFY(wait_started());
        record_for(2500);
        w->toggle_recording();
        const double seconds = recorded.elapsed() / 1000.0;
        QVERIFY(wait_idle());
        check_saved(640, 478, 1, seconds);
    }

    // Fast capture that fails at once: one GDI run into the same file, which is saved. Either
    // a bare exit, or FFmpeg 7's own failure where Desktop Duplication cannot be used (its lines
    // and exit status as it printed them under Wine).
    void quick_fast_capture_failure_retries_with_gdi_data() {
        QTest::addColumn<QByteArray>("mode");     // STANDIN_MODE for the ddagrab run
        QTest::addColumn<QByteArray>("dda_fail"); // STANDIN_DDA_FAIL
        QTest::addColumn<QString>("ffmpeg_says"); // a line of the failed run in the log
        QTest::newRow("exits at once") << QByteArray("exit:1:0") << QByteArray() << QString();
        QTest::newRow("FFmpeg 7 without Desktop Duplication")
            << QByteArray() << QByteArray("1")
            << QStringLiteral("Failed to create D3D11VA device.");
    }
    void quick_fast_capture_failure_retries_with_gdi() {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, dda_fail);
        QFETCH(QString, ffmpeg_says);
        inside(w).dxgi_outputs = {DxgiOutput{0, 1920, 1080}};
        qputenv("STANDIN_DXGI", "1920x1080");
        qputenv("STANDIN_DDA_FAIL", dda_fail);
        qputenv("STANDIN_MODE", mode);
        qputenv("STANDIN_MODE_MATCH", "ddagrab");
        w->toggle_recording();
        QVERIFY(wait_started());
        QVERIFY(inside(w)._force_gdi);
        record_for(2000);
        w->toggle_recording();
        const double seconds = recorded.elapsed() / 1000.0;
        QVERIFY(wait_idle());
        check_saved(1920, 1080, 0, seconds);
        const QList<QJsonObject> runs = standin_runs(standin_log);
        QCOMPARE(runs.size(), 2);
        QVERIFY(run_args(runs[0]).join(QLatin1Char(' ')).contains(QStringLiteral("ddagrab")));
        QVERIFY(run_args(runs[1]).contains(QStringLiteral("gdigrab")));
        QCOMPARE(run_args(runs[0]).last(), inside(w).output_path);
        QCOMPARE(run_args(runs[1]).last(), inside(w).output_path);
        const QStringList lines = inside(w)._log_text().split(QLatin1Char('\n'));
        QCOMPARE(lines.count(QStringLiteral("Rýchle zachytávanie zlyhalo, prepínam na GDI.")), 1);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\$ "))).size(), 1);
        QVERIFY2(inside(w)._log_text().contains(ffmpeg_says), qPrintable(inside(w)._log_text()));

        // GDI stays forced for the next recording: no fast capture, no retry line.
        qunsetenv("STANDIN_MODE");
        inside(w).hide_check->setChecked(true);
        inside(w).tray->show();
        w->toggle_recording();
        QVERIFY(!inside(w)._retry_args);
        QVERIFY(inside(w)._log_text().contains(QStringLiteral("gdigrab")));
        w->toggle_recording(); // cancelled within the launch delay
        QVERIFY(!inside(w).process);
    }

    // FFmpeg dies on its own in the middle: a failure that says the file is incomplete, and
    // what it wrote stays on disk.
    void crash_mid_recording() {
        w->toggle_recording();
        QVERIFY(wait_started());
        QVERIFY(
            QTest::qWaitFor([this] { return output_file_size(inside(w).output_path) > 0; }, 20000));
        BoxAnswerer answer;
#ifdef Q_OS_WIN
        // Ended with the status an access violation leaves, as a crashing FFmpeg would.
        const DWORD crash = 0xC0000005;
        const HANDLE handle =
            OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(inside(w).process->processId()));
        QVERIFY(handle);
        QVERIFY(TerminateProcess(handle, crash));
        CloseHandle(handle);
        const QString code = QString::number(int(crash));
#else
        ::kill(pid_t(inside(w).process->processId()), SIGSEGV);
        const QString code = QStringLiteral("11");
#endif
        QVERIFY(wait_idle());
        QCOMPARE(inside(w).status_label->text(), incomplete_status(code, inside(w).output_path));
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(answer.seen[0].icon, QMessageBox::Critical);
        QVERIFY(output_file_size(inside(w).output_path) > 0);
        QVERIFY(inside(w).log_check->isChecked());
        QVERIFY(inside(w).log->isVisible());
        QCOMPARE(inside(w).log->toPlainText(), inside(w)._log_text());
    }

    // A recording stopped normally, then one whose FFmpeg ignores "q": the first stop's timer
    // fires during the second recording and leaves it alone; the second's own timer kills it,
    // and the unfinished MP4 is reported as a failure.
    void forced_stop_and_an_old_timer() {
        // Answers boxes from the start: one that came early would otherwise wait forever.
        BoxAnswerer answer;
        w->toggle_recording();
        QVERIFY(wait_started());
        record_for(1000);
        w->toggle_recording();
        QElapsedTimer since_first_stop;
        since_first_stop.start();
        QVERIFY(wait_idle());
        QVERIFY(inside(w).status_label->text().startsWith(QStringLiteral("Uložené: ")));
        const QString first_file = inside(w).output_path;

        qputenv("STANDIN_MODE", "ignore-q");
        w->toggle_recording();
        QVERIFY(
            QTest::qWaitFor([this] { return inside(w).process && inside(w).started_at; }, 20000));
        QVERIFY(inside(w).output_path != first_file);
        QVERIFY(
            QTest::qWaitFor([this] { return output_file_size(inside(w).output_path) > 0; }, 20000));
        QPointer<FfmpegSupervisor> second = inside(w).process;
        // The two stops lie seconds apart, so the two timers cannot be told apart by chance.
        record_for(2000);
        const qint64 gap = since_first_stop.elapsed();
        w->toggle_recording();
        w->toggle_recording(); // a second request changes nothing

        // Between the two timers: the second recording still runs, untouched.
        QTest::qWait(int(15000 + gap / 2 - since_first_stop.elapsed()));
        QVERIFY(second);
        QCOMPARE(inside(w).process, second.data());
        QVERIFY(!inside(w)._log_text().contains(QStringLiteral("vynútené")));
        QCOMPARE(answer.seen.size(), 0);

        QVERIFY(wait_idle(20000));
        const QStringList lines = inside(w)._log_text().split(QLatin1Char('\n'));
        QCOMPARE(lines.count(QStringLiteral("FFmpeg neskončil včas – vynútené ukončenie.")), 1);
        QCOMPARE(inside(w).status_label->text(),
                 incomplete_status(QStringLiteral("9"), inside(w).output_path));
        QCOMPARE(answer.seen.size(), 1);
        QVERIFY(output_file_size(inside(w).output_path) > 0);
        QVERIFY(!inspect_mp4(inside(w).output_path).complete);
        QVERIFY(inspect_mp4(first_file).complete);
    }

    // Closing the window while recording: No keeps recording, Yes stops, saves and ends.
    void close_window_while_recording() {
        w->toggle_recording();
        QVERIFY(wait_started());
        record_for(1500);
        {
            BoxAnswerer no(QMessageBox::No);
            QVERIFY(!w->close());
            QCOMPARE(no.seen.size(), 1);
            QCOMPARE(no.seen[0].text,
                     QStringLiteral("Nahrávanie stále beží. Zastaviť ho a ukončiť aplikáciu?"));
        }
        QVERIFY(inside(w).process);
        record_for(1000);
        BoxAnswerer yes(QMessageBox::Yes);
        const double seconds = recorded.elapsed() / 1000.0; // the stop comes at once on Yes
        QVERIFY(w->close());
        QVERIFY(!inside(w).process);
        check_saved(1920, 1080, 0, seconds);
    }

    // "Ukončiť" from the tray while recording: the recording is finished and saved, then the
    // event loop ends.
    void quit_from_tray_while_recording() {
        w->toggle_recording();
        QVERIFY(wait_started());
        record_for(1500);
        const double seconds = recorded.elapsed() / 1000.0;
        QTimer::singleShot(0, w.get(), [this] { inside(w).tray_quit_action->trigger(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(30000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!inside(w).process);
        QVERIFY(!inside(w).tray->isVisible());
        check_saved(1920, 1080, 0, seconds);
    }

    // The folder removed while FFmpeg records into it: FFmpeg ends with 0, the file is gone,
    // and the report says that the recording file is missing, not "an error (code 0)".
    void folder_removed_while_recording() {
        w->toggle_recording();
        QVERIFY(wait_started());
        record_for(1000);
        QVERIFY(QDir(folder).removeRecursively());
        BoxAnswerer answer;
        w->toggle_recording();
        QVERIFY(wait_idle());
        QCOMPARE(
            inside(w).status_label->text(),
            QStringLiteral("FFmpeg skončil bez chyby, ale súbor nahrávky chýba alebo je prázdny."));
        QCOMPARE(inside(w).status_label->styleSheet(), QStringLiteral("color: #C62828;"));
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(answer.seen[0].icon, QMessageBox::Critical);
    }
};

QTEST_MAIN(TestGuiRecording)
#include "tst_gui_recording.moc"

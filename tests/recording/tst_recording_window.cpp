// The recording life cycle of the main window with the FFmpeg stand-in: start checks, the
// command line, cancellation, failures, the GDI retry and the live status. No display is
// needed: every run here ends before or instead of a real capture.
#include "app/window_test_access.h"
#include "recording_harness.h"

#include "platform/session_window.h"
#include "recording/command_line.h"
#include "recording/ffmpeg_supervisor.h"
#include "recording/outcome.h"

#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

using namespace orvimet;
using namespace recording_test;

namespace {

const QString FAILED_HEAD =
    QStringLiteral("Nahrávanie zlyhalo. Posledné riadky výstupu FFmpeg:\n\n");
const QString RED = QStringLiteral("color: #C62828;");
const QString NO_RECORDING_LEFT =
    QStringLiteral("FFmpeg skončil bez chyby, ale súbor nahrávky chýba alebo je prázdny.");

// A complete MP4 without any track, as FFmpeg leaves it when stopped before its first frame.
QByteArray trackless_mp4() {
    QString program = qEnvironmentVariable("STANDIN_REAL_FFMPEG");
    if (program.isEmpty())
        program = QStringLiteral("ffmpeg");
    QProcess ffmpeg;
    const QString out = QDir::temp().filePath(
        QStringLiteral("orvimet-trackless-%1.mp4").arg(QCoreApplication::applicationPid()));
    ffmpeg.start(program, {"-hide_banner", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=320x240:rate=15", "-frames:v", "0", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p", out});
    if (!ffmpeg.waitForFinished(30000))
        return {};
    QFile file(out);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.remove();
    return bytes;
}

bool put_file(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestRecordingWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Scratch> scratch;
    std::unique_ptr<RecorderWindow> w;
    QString folder;
    QString standin_log;

    void set_mode(const QByteArray &mode) { qputenv("STANDIN_MODE", mode); }
    // Waits until the recording has ended and its report is out.
    bool wait_idle(int ms = 20000) {
        return QTest::qWaitFor([this] { return !inside(w).process; }, ms);
    }
    QStringList log_lines() const { return inside(w)._log_text().split(QLatin1Char('\n')); }
    void use_fast_capture() {
        inside(w).dxgi_outputs = {DxgiOutput{0, 1920, 1080}};
        qputenv("STANDIN_DXGI", "1920x1080");
    }
    void hide_with_tray() {
        inside(w).hide_check->setChecked(true);
        inside(w).tray->show(); // as if a system tray were there
        w->show();
    }

private slots:
    void initTestCase() { qunsetenv("DISPLAY"); } // no real capture can happen here

    void init() {
        for (const char *name : {"STANDIN_MODE", "STANDIN_MODE_MATCH", "STANDIN_DELAY_MS",
                                 "STANDIN_DXGI", "STANDIN_DDA_FAIL"})
            qunsetenv(name);
        scratch = std::make_unique<Scratch>();
        standin_log = scratch->file(QStringLiteral("standin.jsonl"));
        qputenv("STANDIN_LOG", QFile::encodeName(standin_log));
        folder = scratch->file(QStringLiteral("out put"));
        w = make_window(folder);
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

    void start_refused_data() {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("no FFmpeg")
            << "ffmpeg" << int(QMessageBox::Warning)
            << "FFmpeg sa nenašiel. Nainštaluj ho alebo zadaj cestu k ffmpeg.exe.";
        QTest::newRow("region mode, no region")
            << "region" << int(QMessageBox::Information) << "Najprv vyber oblasť nahrávania.";
        QTest::newRow("sound on, no device")
            << "audio" << int(QMessageBox::Warning)
            << "Nie je vybrané žiadne zvukové zariadenie. Vypni zvuk alebo obnov zoznam zariadení.";
        QTest::newRow("folder is a file")
            << "file" << int(QMessageBox::Warning) << "Priečinok sa nedá vytvoriť:\n";
        QTest::newRow("folder below a file")
            << "below" << int(QMessageBox::Warning) << "Priečinok sa nedá vytvoriť:\n";
    }
    void start_refused() {
        QFETCH(QString, case_name);
        QFETCH(int, icon);
        QFETCH(QString, text);
        const QString blocker = scratch->file(QStringLiteral("a file"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        if (case_name == QLatin1String("ffmpeg"))
            inside(w).ffmpeg_path.clear();
        if (case_name == QLatin1String("region"))
            inside(w).radio_region->setChecked(true);
        if (case_name == QLatin1String("audio")) {
            inside(w).audio_check->setChecked(true);
            inside(w).audio_combo->clear();
            inside(w).audio_combo->addItem(
                QStringLiteral("(žiadne zvukové zariadenie sa nenašlo)"));
            inside(w).audio2_check->setChecked(true);
            inside(w).audio2_combo->clear();
        }
        if (case_name == QLatin1String("file"))
            inside(w).out_edit->setText(blocker);
        if (case_name == QLatin1String("below"))
            inside(w).out_edit->setText(blocker + QStringLiteral("/inside"));
        inside(w)._clear_log();
        inside(w)._append_log(QStringLiteral("earlier run"));
        inside(w).status_label->setText(QStringLiteral("Pripravené."));
        const QStringList keys_before = Scratch::stored_keys();

        BoxAnswerer answer;
        inside(w).start_recording();
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(int(answer.seen[0].icon), icon);
        if (text.endsWith(QLatin1Char('\n'))) { // the folder box: system reason naming the path
            QVERIFY2(answer.seen[0].text.startsWith(text), qPrintable(answer.seen[0].text));
            QVERIFY(answer.seen[0].text.contains(inside(w).out_edit->text()));
        } else {
            QCOMPARE(answer.seen[0].text, text);
        }
        // No trace: no process, nothing saved, the log and the look unchanged, nothing on disk.
        QVERIFY(!inside(w).process);
        QCOMPARE(Scratch::stored_keys(), keys_before);
        QCOMPARE(inside(w)._log_text(), QStringLiteral("earlier run"));
        QCOMPARE(inside(w).status_label->text(), QStringLiteral("Pripravené."));
        QCOMPARE(inside(w).record_btn->text(), QStringLiteral("●  Nahrávať"));
        QVERIFY(!QFile::exists(standin_log));
        QVERIFY(QFileInfo(blocker).isFile());
    }

    void selected_audio_data() {
        QTest::addColumn<bool>("audio_on");
        QTest::addColumn<int>("first"); // 0 placeholder, 1 mic, 2 mix
        QTest::addColumn<bool>("mix_on");
        QTest::addColumn<int>("second");
        QTest::addColumn<QStringList>("ids");
        const QString m = mic().dshow_id(), s = mix().dshow_id();
        QTest::newRow("sound off") << false << 1 << true << 2 << QStringList{};
        QTest::newRow("one device") << true << 1 << false << 2 << QStringList{m};
        QTest::newRow("two devices") << true << 1 << true << 2 << QStringList{m, s};
        QTest::newRow("same device twice") << true << 1 << true << 1 << QStringList{m};
        QTest::newRow("placeholder, second real") << true << 0 << true << 2 << QStringList{s};
        QTest::newRow("both placeholders") << true << 0 << true << 0 << QStringList{};
    }
    void selected_audio() {
        QFETCH(bool, audio_on);
        QFETCH(int, first);
        QFETCH(bool, mix_on);
        QFETCH(int, second);
        QFETCH(QStringList, ids);
        for (QComboBox *combo : {inside(w).audio_combo, inside(w).audio2_combo}) {
            combo->clear();
            combo->addItem(QStringLiteral("(žiadne zvukové zariadenie sa nenašlo)"));
            combo->addItem(mic().name, QVariant::fromValue(mic()));
            combo->addItem(mix().name, QVariant::fromValue(mix()));
        }
        inside(w).audio_check->setChecked(audio_on);
        inside(w).audio_combo->setCurrentIndex(first);
        inside(w).audio2_check->setChecked(mix_on);
        inside(w).audio2_combo->setCurrentIndex(second);
        QStringList got;
        for (const AudioDevice &d : inside(w)._selected_audio())
            got << d.dshow_id();
        QCOMPARE(got, ids);
    }

    void capture_target_data() {
        QTest::addColumn<QList<Monitor>>("monitors");
        QTest::addColumn<QList<DxgiOutput>>("dxgi");
        QTest::addColumn<bool>("force_gdi");
        QTest::addColumn<int>("entry"); // -1 all monitors, else the monitor list entry's data
        QTest::addColumn<CaptureTarget>("expected");
        const Monitor full{QStringLiteral("A"), 0, 0, 1920, 1080, true};
        const Monitor right{QStringLiteral("B"), 1920, 0, 1920, 1080, false};
        const Monitor odd{QStringLiteral("C"), 0, 0, 1365, 767, true};
        const Monitor left{QStringLiteral("D"), -1920, 0, 1920, 1080, false};
        const Monitor big{QStringLiteral("E"), 0, 0, 2560, 1440, true};
        const Monitor dot{QStringLiteral("F"), 0, 0, 1, 1, true};
        const QList<DxgiOutput> hd{{0, 1920, 1080}};
        CaptureTarget t;

        t = {CAPTURE_DDA, std::nullopt, 0, IntPair{0, 0}, IntPair{1920, 1080}};
        QTest::newRow("one display, all, fast") << QList<Monitor>{full} << hd << false << -1 << t;
        t = {CAPTURE_GDI, std::nullopt, 0, std::nullopt, IntPair{1920, 1080}};
        QTest::newRow("one display, all, GDI forced")
            << QList<Monitor>{full} << hd << true << -1 << t;
        t = {CAPTURE_GDI, std::nullopt, 0, std::nullopt, IntPair{3840, 1080}};
        QTest::newRow("two displays, all") << QList<Monitor>{full, right} << hd << false << -1 << t;
        t = {CAPTURE_GDI, std::nullopt, 0, std::nullopt, IntPair{4480, 1440}};
        QTest::newRow("display left of primary")
            << QList<Monitor>{big, left} << hd << false << -1 << t;
        t = {CAPTURE_GDI, QRect(0, 0, 1364, 766)};
        QTest::newRow("odd monitor evened")
            << QList<Monitor>{odd} << QList<DxgiOutput>{} << false << 0 << t;
        t = {CAPTURE_DDA, QRect(0, 0, 1364, 766), 0, IntPair{0, 0}, IntPair{1364, 766}};
        QTest::newRow("odd monitor, fast")
            << QList<Monitor>{odd} << QList<DxgiOutput>{{0, 1365, 767}} << false << 0 << t;
        t = {CAPTURE_GDI, QRect(1920, 0, 1920, 1080)};
        QTest::newRow("second monitor")
            << QList<Monitor>{full, right} << QList<DxgiOutput>{} << false << 1 << t;
        t = {CAPTURE_GDI, std::nullopt, 0, std::nullopt, IntPair{3840, 1080}};
        QTest::newRow("entry names a monitor that is gone")
            << QList<Monitor>{full, right} << hd << false << 5 << t;
        t = {CAPTURE_GDI, std::nullopt, 0, std::nullopt, IntPair{2, 2}};
        QTest::newRow("tiny desktop")
            << QList<Monitor>{dot} << QList<DxgiOutput>{} << false << -1 << t;
    }
    void capture_target() {
        QFETCH(QList<Monitor>, monitors);
        QFETCH(QList<DxgiOutput>, dxgi);
        QFETCH(bool, force_gdi);
        QFETCH(int, entry);
        QFETCH(CaptureTarget, expected);
        inside(w).monitors = monitors;
        inside(w).dxgi_outputs = dxgi;
        inside(w)._force_gdi = force_gdi;
        inside(w).monitor_combo->clear();
        inside(w).monitor_combo->addItem(QStringLiteral("all"));
        if (entry >= 0)
            inside(w).monitor_combo->addItem(QStringLiteral("one"), entry);
        inside(w).monitor_combo->setCurrentIndex(inside(w).monitor_combo->count() - 1);
        QString error;
        const std::optional<CaptureTarget> got = inside(w)._capture_target(error);
        QVERIFY(got);
        QCOMPARE(got->backend, expected.backend);
        QCOMPARE(got->region, expected.region);
        QCOMPARE(got->output_idx, expected.output_idx);
        QCOMPARE(got->offset, expected.offset);
        QCOMPARE(got->size, expected.size);
    }

    void region_mode_uses_region_unchanged() {
        inside(w).radio_region->setChecked(true);
        inside(w).region = QRect(101, 51, 641, 481);
        use_fast_capture();
        QString error;
        const auto got = inside(w)._capture_target(error);
        QVERIFY(got);
        QCOMPARE(got->backend, CAPTURE_DDA);
        QCOMPARE(got->region, std::optional<QRect>(QRect(101, 51, 641, 481)));
        QCOMPARE(got->offset, std::optional<IntPair>(IntPair{101, 51}));
    }

    // Start with the window hiding itself: the "$ " line, the retry line, the look; then a stop
    // within the 400 ms cancels, FFmpeg never runs, and a new start has its own launch.
    void cancel_during_launch_delay() {
        use_fast_capture();
        hide_with_tray();
        inside(w).start_recording();
        QVERIFY(inside(w).process);
        QCOMPARE(inside(w).process->state(), QProcess::NotRunning);
        QVERIFY(w->isHidden());
        QVERIFY(inside(w)._hidden_for_recording);
        QCOMPARE(inside(w).status_label->text(), QStringLiteral("Spúšťa sa…"));
        QCOMPARE(inside(w).record_btn->text(), QStringLiteral("■  Zastaviť"));
        QVERIFY(!Scratch::stored_keys().isEmpty());
        QVERIFY(QRegularExpression(
                    QStringLiteral("^zaznam_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.mp4$"))
                    .match(QFileInfo(inside(w).output_path).fileName())
                    .hasMatch());
        QCOMPARE(QFileInfo(inside(w).output_path).absolutePath(),
                 QFileInfo(folder).absoluteFilePath());

        const QStringList args = build_ffmpeg_args(
            30, CaptureTarget{CAPTURE_DDA, std::nullopt, 0, IntPair{0, 0}, IntPair{1920, 1080}},
            true, QStringLiteral("libx264"), QStringLiteral("medium"), {}, inside(w).output_path);
        QCOMPARE(inside(w)._log_text(),
                 QStringLiteral("$ ") + windows_command_line(standin(), args));
        QVERIFY(inside(w)._retry_args);
        QVERIFY(inside(w)._retry_args->contains(QStringLiteral("gdigrab")));
        QCOMPARE(inside(w)._retry_args->last(), inside(w).output_path);

        inside(w).stop_recording();
        QVERIFY(!inside(w).process);
        QCOMPARE(inside(w).status_label->text(), QStringLiteral("Nahrávanie zrušené."));
        QCOMPARE(inside(w).status_label->styleSheet(), QString());
        QCOMPARE(inside(w).record_btn->text(), QStringLiteral("●  Nahrávať"));
        QVERIFY(!w->isHidden());
        QVERIFY(!inside(w)._hidden_for_recording);

        // A new recording right away: only its own delayed launch runs FFmpeg.
        set_mode("exit:3:0");
        BoxAnswerer answer;
        inside(w).start_recording();
        QVERIFY(wait_idle());
        // One fast-capture run (which failed at once) and its GDI retry; nothing from the first.
        const QList<QJsonObject> runs = standin_runs(standin_log);
        QCOMPARE(runs.size(), 2);
        QVERIFY(run_args(runs[0]).join(QLatin1Char(' ')).contains(QStringLiteral("ddagrab")));
        QVERIFY(run_args(runs[1]).contains(QStringLiteral("gdigrab")));
        QCOMPARE(inside(w).status_label->text(),
                 QStringLiteral("FFmpeg skončil s chybou (kód 3)."));
        QVERIFY(!w->isHidden());
    }

    void stop_while_starting_cancels() {
        set_mode("hang");
        inside(w).start_recording();
        QVERIFY(inside(w).process);
        QPointer<FfmpegSupervisor> first = inside(w).process;
        if (first->state() == QProcess::Running)
            QSKIP("the child was already running when asked");
        inside(w).stop_recording();
        QVERIFY(!inside(w).process);
        QCOMPARE(inside(w).status_label->text(), QStringLiteral("Nahrávanie zrušené."));
        QTRY_VERIFY(!first); // released, and the child with it
    }

    // An FFmpeg that cannot run, on a fast-capture start: one GDI attempt, then code -1.
    void ffmpeg_cannot_execute() {
        const QString fake = scratch->file(QStringLiteral("ffmpeg not executable"));
        {
            QFile f(fake);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("MZ not a program");
        }
        QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        inside(w).ffmpeg_path = fake;
        use_fast_capture();
        BoxAnswerer answer;
        inside(w).start_recording();
        QVERIFY(wait_idle());

        const QString failed = QStringLiteral("FFmpeg sa nepodarilo spustiť: ") + fake;
        const QStringList lines = log_lines();
        QCOMPARE(lines.count(failed), 2);
        QCOMPARE(lines.count(QStringLiteral("Rýchle zachytávanie zlyhalo, prepínam na GDI.")), 1);
        const qsizetype retry =
            lines.indexOf(QStringLiteral("Rýchle zachytávanie zlyhalo, prepínam na GDI."));
        QVERIFY(lines.indexOf(failed) < retry && lines.lastIndexOf(failed) > retry);
        QCOMPARE(inside(w).status_label->text(),
                 QStringLiteral("FFmpeg skončil s chybou (kód -1)."));
        QCOMPARE(inside(w).status_label->styleSheet(), RED);
        QVERIFY(inside(w)._force_gdi);
        QVERIFY(!inside(w)._retry_args);
        QVERIFY(inside(w).log_check->isChecked());
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(answer.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(answer.seen[0].text, FAILED_HEAD + failure_tail(inside(w)._log_text(), 12));
        QCOMPARE(inside(w).record_btn->text(), QStringLiteral("●  Nahrávať"));
        QCOMPARE(inside(w).tray->toolTip(), APP_NAME);
        QVERIFY(inside(w).radio_full->isEnabled());
    }

    void failure_without_retry_data() {
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("status");
        const QString code = QStringLiteral("FFmpeg skončil s chybou (kód %1).");
        QTest::newRow("GDI run fails at once") << false << QByteArray("exit:1:0") << code.arg(1);
        QTest::newRow("fast capture fails after 5 s")
            << true << QByteArray("exit:1:5100") << code.arg(1);
        // Success without a file is a failure, and says so without calling 0 an error code.
        QTest::newRow("exit 0 but no file") << false << QByteArray("exit:0:0") << NO_RECORDING_LEFT;
        // abort() ends with SIGABRT on Linux and with exit code 3 on Windows.
        QTest::newRow("crash") << false << QByteArray("crash") << code.arg(IS_WINDOWS ? 3 : 6);
    }
    void failure_without_retry() {
        QFETCH(bool, fast);
        QFETCH(QByteArray, mode);
        QFETCH(QString, status);
        if (fast)
            use_fast_capture();
        set_mode(mode);
        BoxAnswerer answer;
        inside(w).start_recording();
        QVERIFY(wait_idle(30000));
        QCOMPARE(standin_runs(standin_log).size(), 1);
        QCOMPARE(inside(w).status_label->text(), status);
        QCOMPARE(inside(w).status_label->styleSheet(), RED);
        QCOMPARE(answer.seen.size(), 1);
        QVERIFY(!inside(w)._force_gdi);
        QVERIFY(!inside(w)._log_text().contains(QStringLiteral("prepínam na GDI")));
    }

    void invalid_utf8_becomes_replacement_characters() {
        set_mode("garbage");
        BoxAnswerer answer;
        inside(w).start_recording();
        QVERIFY(wait_idle());
        const QString text = inside(w)._log_text();
        QVERIFY2(text.contains(QStringLiteral("garbage \uFFFD\uFFFD \uFFFD(")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral(" end")));
    }

    // The failure box runs a nested event loop; a recording started from it keeps its own state.
    void start_while_failure_box_open() {
        set_mode("exit:2:0");
        BoxAnswerer answer;
        QPointer<FfmpegSupervisor> second;
        answer.while_open = [&](QMessageBox *) {
            if (second || answer.seen.size() > 1)
                return;
            set_mode("exit:4:300");
            w->toggle_recording();
            second = inside(w).process;
        };
        inside(w).start_recording();
        QTRY_VERIFY(answer.seen.size() >= 1);
        QVERIFY(second);
        QTRY_VERIFY_WITH_TIMEOUT(answer.seen.size() == 2, 20000);
        QVERIFY(!inside(w).process);
        QCOMPARE(inside(w).status_label->text(),
                 QStringLiteral("FFmpeg skončil s chybou (kód 4)."));
        QCOMPARE(standin_runs(standin_log).size(), 2);
        QVERIFY(!inside(w)._stopping);
    }

    // Two starts in one second: the second never takes the first one's file.
    void same_second_gets_a_new_name() {
        QVERIFY(QDir().mkpath(folder));
        const QDateTime now = QDateTime::currentDateTime();
        QStringList taken;
        for (int s = 0; s < 3; ++s) {
            const QString path = folder + QLatin1Char('/') + output_file_name(now.addSecs(s));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("first recording");
            taken << path;
        }
        hide_with_tray();
        inside(w).start_recording();
        QVERIFY(inside(w).process);
        QVERIFY2(inside(w).output_path.endsWith(QStringLiteral("_2.mp4")),
                 qPrintable(inside(w).output_path));
        QVERIFY(!taken.contains(inside(w).output_path));
        inside(w).stop_recording();
        for (const QString &path : taken) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("first recording"));
        }
    }

    void live_status_and_two_stop_requests() {
        set_mode("hang");
        inside(w).start_recording();
        QTRY_VERIFY(inside(w).started_at.has_value());
        QCOMPARE(inside(w).process->state(), QProcess::Running);
        QVERIFY(inside(w).tick->isActive());
        const QRegularExpression live(QStringLiteral("^● Nahráva sa  00:00:0\\d   0 kB$"));
        QVERIFY2(live.match(inside(w).status_label->text()).hasMatch(),
                 qPrintable(inside(w).status_label->text()));
        QCOMPARE(inside(w).status_label->styleSheet(),
                 QStringLiteral("color: #C62828; font-weight: 600;"));
        QCOMPARE(inside(w).tray->toolTip(),
                 APP_NAME + QStringLiteral(" – ") + inside(w).status_label->text());
        {
            QFile f(inside(w).output_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1536, 'x'));
        }
        inside(w)._update_status();
        QVERIFY(inside(w).status_label->text().endsWith(QStringLiteral("   2 kB")));

        FfmpegSupervisor *running = inside(w).process;
        QSignalSpy written(running->qprocess(), &QIODevice::bytesWritten);
        inside(w).stop_recording();
        QCOMPARE(inside(w).status_label->text(), QStringLiteral("Ukončuje sa nahrávanie…"));
        inside(w).stop_recording();
#ifndef Q_OS_WIN
        // On Windows "q" goes through the program's own pipe (the guard holds a copy of it),
        // which QProcess does not count; the once-only rule is the supervisor's, the same there.
        QTRY_VERIFY(!written.isEmpty());
        qint64 bytes = 0;
        for (const auto &args : written)
            bytes += args.at(0).toLongLong();
        QCOMPARE(bytes, 1);
#endif
        QVERIFY(inside(w)._stopping);
        QCOMPARE(inside(w).process, running);
        // The tick puts the live status back while FFmpeg finishes.
        QTRY_VERIFY(live.match(inside(w).status_label->text().left(
                                   inside(w).status_label->text().size() - 4) +
                               QStringLiteral("0 kB"))
                        .hasMatch());

        // This FFmpeg never finishes; killed, what it left is no MP4, so the stop is a failure
        // that says so.
        BoxAnswerer answer;
        running->kill();
        QVERIFY(wait_idle());
        // Killed: SIGKILL on Linux, QProcess's own exit code 0xF291 on Windows.
        QCOMPARE(
            inside(w).status_label->text(),
            incomplete_status(QString::number(IS_WINDOWS ? 0xF291 : 9), inside(w).output_path));
        QVERIFY(inside(w).status_label->text().endsWith(QStringLiteral(" (2 kB).")));
        QVERIFY(QFile::exists(inside(w).output_path)); // the file stays
        QVERIFY(!inside(w)._stopping);
        QVERIFY(!inside(w).tick->isActive());
        QCOMPARE(inside(w).tray->toolTip(), APP_NAME);
    }

    // From a recording's start to its end, however it ends, the session window holds the
    // reason Windows shows should the user end the session meanwhile; idle, it holds none.
    void session_window_holds_the_reason_while_recording() {
        SessionWindow session({}, QStringLiteral("Dokončuje sa nahrávka…"));
        w->attach_session_window(&session);
        QVERIFY(!session.shows_reason());

        hide_with_tray(); // cancelled during the launch delay
        inside(w).start_recording();
        QVERIFY(session.shows_reason());
        inside(w).stop_recording();
        QVERIFY(!session.shows_reason());

        inside(w).hide_check->setChecked(false);
        set_mode("hang");
        inside(w).start_recording();
        QVERIFY(session.shows_reason());
        QTRY_VERIFY(inside(w).started_at.has_value());
        QVERIFY(session.shows_reason());
        BoxAnswerer answer;
        inside(w).process->kill();
        QVERIFY(wait_idle());
        QVERIFY(!session.shows_reason());
        w->attach_session_window(nullptr);
    }

    // A guard that cannot be started (missing, blocked, quarantined) is written into the log
    // with the reason its supervisor gives (Windows' message: tst_win_child_start), and the
    // recording goes on.
    void guard_that_cannot_start_is_logged() {
        set_mode("hang");
        inside(w).start_recording();
        QTRY_VERIFY(inside(w).started_at.has_value());
        const QString reason = QStringLiteral(
            "C:\\Program Files\\Orvimet\\orvimet-ffmpeg-guard.exe: Access is denied. (5)");
        emit inside(w).process->guardFailed(reason);
        QVERIFY(
            log_lines().contains(QStringLiteral("Strážca nahrávky sa nespustil, nahrávanie "
                                                "pokračuje bez ochrany pred pádom aplikácie: ") +
                                 reason));
        QCOMPARE(inside(w).process->state(), QProcess::Running);
        QVERIFY(inside(w).tick->isActive());
        BoxAnswerer answer;
        inside(w).process->kill();
        QVERIFY(wait_idle());
    }

    void stale_timers_do_nothing() {
        inside(w)._force_stop(); // nothing records: nothing to force
        QVERIFY(!inside(w)._log_text().contains(QStringLiteral("vynútené")));
        QCOMPARE(WindowTestAccess::_fmt_size(1310720), QStringLiteral("1.2 MB"));
    }

    // FFmpeg stopped before its first frame leaves a complete MP4 without any track: nothing
    // was recorded. Stopped by the user it reads as a cancel; ended by itself with 0 it is a
    // failure with its own text. Either way the empty file does not stay.
    void nothing_recorded_data() {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("boxes");
        QTest::newRow("stopped at once") << true << QStringLiteral("Nahrávanie zrušené.") << 0;
        QTest::newRow("ended by itself") << false << NO_RECORDING_LEFT << 1;
    }
    void nothing_recorded() {
        QFETCH(bool, stop);
        QFETCH(QString, status);
        QFETCH(int, boxes);
        const QByteArray empty_mp4 = trackless_mp4();
        QVERIFY(!empty_mp4.isEmpty());
        // "hang" ignores the stop byte and is killed, as an FFmpeg stopped before its first
        // frame ends; "exit:0" ends by itself. Both leave the trackless file behind.
        set_mode(stop ? "hang" : "exit:0:1500");
        BoxAnswerer answer;
        inside(w).start_recording();
        QTRY_VERIFY_WITH_TIMEOUT(inside(w).started_at.has_value(), 20000);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(put_file(inside(w).output_path, empty_mp4));
        const Mp4Facts facts = inspect_mp4(inside(w).output_path);
        QVERIFY(facts.complete);
        QVERIFY(!facts.has_video);
        if (stop) {
            inside(w).stop_recording();
            inside(w).process->kill();
        }
        QVERIFY(wait_idle());
        QCOMPARE(inside(w).status_label->text(), status);
        QCOMPARE(answer.seen.size(), boxes);
        QVERIFY(!QFile::exists(inside(w).output_path));
        QVERIFY(!inside(w).status_label->text().contains(QStringLiteral("(0 kB)")));
    }

    // A file without its index is no recording, whatever FFmpeg's exit code: an FFmpeg ended
    // from outside can exit with 0 (Windows' taskkill /f does), and a forced stop ends with a
    // kill. It is reported as a failure that says the file is incomplete, and it is kept.
    void incomplete_file_data() {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("code");
        QTest::newRow("ended from outside with 0") << false << 0;
        QTest::newRow("killed after the stop") << true << (IS_WINDOWS ? 0xF291 : 9);
    }
    void incomplete_file() {
        QFETCH(bool, stop);
        QFETCH(int, code);
        // The start of an MP4 as a killed FFmpeg leaves it (48 bytes), the data box open.
        QByteArray started("\0\0\0\x20"
                           "ftypisom\0\0\x02\0isomiso2avc1mp41"
                           "\0\0\0\x08"
                           "free\0\0\0\0mdat",
                           48);
        started += QByteArray(4000, 'v');
        // Neither mode touches the file: it is in place before the run can end.
        set_mode(stop ? "hang" : "exit:0:1500");
        BoxAnswerer answer;
        inside(w).start_recording();
        QVERIFY(inside(w).process);
        QVERIFY(put_file(inside(w).output_path, started));
        QVERIFY(!inspect_mp4(inside(w).output_path).complete);
        QTRY_VERIFY_WITH_TIMEOUT(inside(w).started_at.has_value(), 20000);
        if (stop) {
            inside(w).stop_recording();
            inside(w).process->kill();
        }
        QVERIFY(wait_idle());
        const QString name = QFileInfo(inside(w).output_path).fileName();
        QCOMPARE(inside(w).status_label->text(),
                 QStringLiteral("Súbor nahrávky je neúplný (FFmpeg skončil s kódom %1): %2 (4 kB).")
                     .arg(code)
                     .arg(name));
        QCOMPARE(inside(w).status_label->text(),
                 incomplete_status(QString::number(code), inside(w).output_path));
        QCOMPARE(inside(w).status_label->styleSheet(), RED);
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(answer.seen[0].icon, QMessageBox::Critical);
        QVERIFY(answer.seen[0].text.startsWith(FAILED_HEAD));
        QVERIFY(inside(w).log_check->isChecked());
        QCOMPARE(QFileInfo(inside(w).output_path).size(), qint64(started.size()));
    }

    // One line of 30 000 characters (near the most a Windows environment variable holds): the log
    // keeps a bounded end of it, and the failure box shows a bounded end that still holds the
    // cause.
    void endless_line_is_bounded() {
        const QString cause = QStringLiteral(" cause: No space left on device");
        set_mode("print");
        qputenv("STANDIN_STDERR", QByteArray(30000, 'x') + cause.toUtf8());
        qputenv("STANDIN_EXIT", "1");
        BoxAnswerer answer;
        inside(w).start_recording();
        QVERIFY(wait_idle());
        qunsetenv("STANDIN_STDERR");
        qunsetenv("STANDIN_EXIT");
        for (const QString &line : log_lines())
            QVERIFY2(line.size() <= LOG_PARAGRAPH_CHARS, qPrintable(QString::number(line.size())));
        QVERIFY(inside(w)._log_text().endsWith(cause));
        QCOMPARE(answer.seen.size(), 1);
        const QString box = answer.seen[0].text;
        QVERIFY(box.startsWith(FAILED_HEAD));
        QVERIFY(box.endsWith(cause));
        QVERIFY2(box.size() < FAILED_HEAD.size() + 12 * (FAILURE_LINE_CHARS + 10),
                 qPrintable(QString::number(box.size())));
        QVERIFY(inside(w).log->toPlainText().size() <= inside(w)._log_text().size());
    }

    void empty_folder_records_into_home() {
        inside(w).out_edit->setText(QStringLiteral("   "));
        set_mode("hang");
        inside(w).start_recording();
        QVERIFY(inside(w).process);
        // The home folder as the program sees it: the scratch HOME on Linux, the profile folder
        // on Windows (which does not read HOME).
        QCOMPARE(QFileInfo(inside(w).output_path).absolutePath(),
                 QFileInfo(QDir::homePath()).absoluteFilePath());
    }

    // Hiding needs the tray to come back from; without a tray the window stays and FFmpeg
    // starts at once.
    void hide_option_without_tray() {
        inside(w).hide_check->setChecked(true);
        inside(w).tray->hide();
        w->show();
        set_mode("hang");
        inside(w).start_recording();
        QVERIFY(inside(w).process);
        QVERIFY(!inside(w).process->launch_pending());
        QVERIFY(inside(w).process->state() != QProcess::NotRunning);
        QVERIFY(!w->isHidden());
        QVERIFY(!inside(w)._hidden_for_recording);
    }

    // The tray's quit entry inside the application's own event loop, which it must end.
    bool quit_from_tray(int ms) {
        QTimer::singleShot(0, w.get(), [this] { inside(w).tray_quit_action->trigger(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(ms);
        return QApplication::exec() == 0;
    }

    void quit_during_launch_delay() {
        hide_with_tray();
        inside(w).start_recording();
        QVERIFY(inside(w).process && inside(w).process->launch_pending());
        QVERIFY(quit_from_tray(5000));
        QVERIFY(!inside(w).process);
#ifndef Q_OS_WIN
        // Under Wine the window's own FFmpeg probes are still at work in this loop (the stand-in
        // logs them) and their end writes "Pripravené." over the status; there only the cancel
        // itself is checked.
        QCOMPARE(inside(w).status_label->text(), QStringLiteral("Nahrávanie zrušené."));
#endif
        QVERIFY(!inside(w).tray->isVisible());
        QTest::qWait(600); // past the launch delay: FFmpeg never recorded
        int recordings = 0;
        for (const QJsonObject &run : standin_runs(standin_log))
            recordings += run_args(run).contains(QStringLiteral("gdigrab")) ||
                          run_args(run).contains(QStringLiteral("ddagrab"));
        QCOMPARE(recordings, 0);
        QVERIFY(Scratch::stored_keys().contains(QStringLiteral("output_dir")));
    }

    // FFmpeg ignores "q" at quit: the 10 s wait, the kill noted in the log, the failure
    // report, and then the end of the program.
    void quit_while_ffmpeg_ignores_the_stop() {
        set_mode("hang");
        inside(w).start_recording();
        QTRY_VERIFY_WITH_TIMEOUT(inside(w).started_at.has_value(), 20000);
        const qint64 pid = inside(w).process->processId();
        BoxAnswerer answer;
        QElapsedTimer waited;
        waited.start();
        QVERIFY(quit_from_tray(30000));
        QVERIFY(waited.elapsed() >= 10000);
        QVERIFY(!inside(w).process);
        QCOMPARE(log_lines().count(QStringLiteral("FFmpeg neskončil včas – vynútené ukončenie.")),
                 1);
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(answer.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(inside(w).status_label->text(),
                 QStringLiteral("FFmpeg skončil s chybou (kód %1).").arg(IS_WINDOWS ? 0xF291 : 9));
#ifdef Q_OS_UNIX
        QVERIFY(::kill(pid_t(pid), 0) != 0);
#else
        Q_UNUSED(pid);
#endif
    }

    // Once the quit has begun, nothing starts: not from its failure box (which runs a nested
    // event loop) by the hotkey, nor by the tray's record entry, which is greyed. A recording
    // started there would be cut by the end of the program without any report.
    void no_start_during_the_orderly_end() {
        set_mode("hang"); // deaf to "q": the quit's wait ends in a kill and the failure box
        inside(w).start_recording();
        QTRY_VERIFY_WITH_TIMEOUT(inside(w).started_at.has_value(), 20000);
        BoxAnswerer answer;
        bool entry_enabled = true;
        answer.while_open = [&](QMessageBox *) {
            entry_enabled = inside(w).tray_toggle_action->isEnabled();
            w->toggle_recording(); // the hotkey
            inside(w).tray_toggle_action->trigger();
        };
        QVERIFY(quit_from_tray(30000));
        QCOMPARE(answer.seen.size(), 1); // the quit's report of the failed run, nothing else
        QVERIFY(!entry_enabled);
        QVERIFY(!inside(w).process);
        QCOMPARE(standin_runs(standin_log).size(), 1);
        QCOMPARE(inside(w).status_label->text(),
                 QStringLiteral("FFmpeg skončil s chybou (kód %1).").arg(IS_WINDOWS ? 0xF291 : 9));
    }

    // While a region is picked, the hotkey and the tray entry start nothing (a box would open
    // beneath the overlays, a recording would capture them).
    void no_start_while_picking_a_region() {
        inside(w).radio_region->setChecked(true); // no region yet: a start would ask for one
        w->show();
        inside(w)._pick_region();
        QVERIFY(!inside(w).tray_toggle_action->isEnabled());
        BoxAnswerer answer;
        w->toggle_recording();
        inside(w).tray_toggle_action->trigger();
        QTest::qWait(100);
        QVERIFY(!inside(w).process);
        QCOMPARE(answer.seen.size(), 0);
        inside(w)._region_picked(QRect(10, 20, 640, 480));
        QVERIFY(inside(w).tray_toggle_action->isEnabled());
        set_mode("hang");
        w->toggle_recording();
        QVERIFY(inside(w).process);
    }

    // Pressing the hotkey again while a refusal is open brings that box forward; no second.
    void one_refusal_box_at_a_time() {
        inside(w).ffmpeg_path.clear();
        BoxAnswerer answer;
        int open_boxes = 0;
        answer.while_open = [&](QMessageBox *) {
            w->toggle_recording();
            w->toggle_recording();
            QApplication::processEvents();
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox *>(top) && top->isVisible())
                    ++open_boxes;
        };
        w->toggle_recording();
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(open_boxes, 1);
        QVERIFY(!inside(w).process);
        // Closed, the next start refuses again.
        answer.while_open = nullptr;
        w->toggle_recording();
        QCOMPARE(answer.seen.size(), 2);
    }
};

QTEST_MAIN(TestRecordingWindow)
#include "tst_recording_window.moc"

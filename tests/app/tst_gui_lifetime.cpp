// The real program's life from outside: recording from its tray menu and then killed outright,
// FFmpeg must not record on without it and must still finish the file; asked to end (SIGTERM,
// SIGINT, SIGHUP), the program finishes the recording the orderly way and exits with 0; and the
// restart after a language change hands the lock to a new process. Only what this test started
// is looked at: other tests start the same program at the same time.

#include "app/moving_picture.h"
#include "app/records.h"
#include "recording/outcome.h"
#include "region/xdo.h"
#include "app/x_windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace orvimet;

namespace {

const QString PROGRAM =
    QStringLiteral(ORVIMET_TEST_BINARY_DIR) + QStringLiteral("/../orvimet-screen-recorder");
const QString PROGRAM_CLASS = QStringLiteral("orvimet-screen-recorder");

// The program's tray icon: a small visible window of its X class, embedded in the tray.
QRect tray_icon_rect() {
    for (const xwin::XWindow &window : xwin::visible_windows(PROGRAM_CLASS)) {
        const QRect rect = window.geometry;
        if (rect.width() > 0 && rect.width() < 64 && rect.height() < 64)
            return rect;
    }
    return {};
}

const QString MAIN_TITLE = QStringLiteral("Orvimet Screen Recorder 1.0.4");

// The program's windows that a click opens (a menu, a list, a box): neither its main window,
// nor its tray icon, nor a balloon.
QStringList opened_windows() {
    QStringList ids;
    const QString pattern = QLatin1Char('^') + PROGRAM_CLASS + QLatin1Char('$');
    for (const QString &id : xwin::visible_ids({QStringLiteral("--classname"), pattern})) {
        const QString type =
            xwin::output_of(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")});
        if (xwin::geometry_of(id).width() >= 64 && !type.contains(QLatin1String("TOOLTIP")) &&
            xwin::xdotool({QStringLiteral("getwindowname"), id}).trimmed() != MAIN_TITLE)
            ids << id;
    }
    return ids;
}

// Waits for a window that a click opened, one not among `before`. A busy program handles the
// click late (it sits in the queue while the window is still being built): input meant for
// what the click opens must wait for it.
QString wait_for_opened(const QStringList &before) {
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QString &id : opened_windows())
                if (!before.contains(id))
                    found = id;
            return !found.isEmpty();
        },
        120000);
    return found;
}

// Process ids of the visible windows with exactly this title.
QStringList windows_named(const QString &title) {
    QStringList pids;
    for (const QString &id : xwin::visible_ids_titled(title))
        pids << QString::number(xwin::pid_of(id));
    return pids;
}

QString main_window_of(qint64 pid) {
    for (const QString &id : xwin::visible_ids_titled(MAIN_TITLE))
        if (xwin::pid_of(id) == pid)
            return id;
    return {};
}

// Running, and not a zombie left for a parent that does not reap it.
bool alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

// Marks everything one test function starts: the program, the instance it restarts itself, its
// FFmpeg and the watchdog beside it (a fork of the program) all inherit the environment. Other
// tests start the same binary at the same time (CTest runs tests side by side), so the binary
// alone says nothing about whose a process is.
const QString RUN_MARK = QStringLiteral("ORVIMET_TEST_RUN");

QByteArray proc_file(qint64 pid, const char *name) {
    QFile file(QStringLiteral("/proc/%1/").arg(pid) + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The live processes whose environment carries `mark`, whatever their program.
QList<qint64> marked_processes(const QString &mark) {
    const QByteArray entry = (RUN_MARK + QLatin1Char('=') + mark).toLocal8Bit();
    QList<qint64> pids;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && pid != QCoreApplication::applicationPid() && alive(pid) &&
            proc_file(pid, "environ").split('\0').contains(entry))
            pids << pid;
    }
    return pids;
}

// The live processes of the program's binary on the whole machine, ours or not.
QList<qint64> processes_of_the_binary() {
    const QString binary = QFileInfo(PROGRAM).canonicalFilePath();
    QList<qint64> pids;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && alive(pid) &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == binary)
            pids << pid;
    }
    return pids;
}

// One line per process: its id, parent, state, program and command line.
QString describe(const QList<qint64> &pids) {
    QStringList lines;
    for (const qint64 pid : pids) {
        const QByteArray stat = proc_file(pid, "stat");
        const qsizetype close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        QByteArray command = proc_file(pid, "cmdline");
        command.replace('\0', ' ');
        lines << QStringLiteral("pid %1 parent %2 state %3 exe %4 cmdline %5")
                     .arg(pid)
                     .arg(QString::fromLatin1(fields.value(1)),
                          QString::fromLatin1(fields.value(0)),
                          QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(),
                          QString::fromLocal8Bit(command.trimmed()));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestGuiLifetime : public QObject {
    Q_OBJECT

private:
    QProcess m_trayer;
    MovingPicture m_picture;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess *m_program = nullptr;
    qint64 m_restarted = 0; // an instance the program started itself

    QString folder() const { return m_dir->filePath(QStringLiteral("Nahrávky")); }
    QString run_mark() const { return m_dir->path(); }

    // Nothing this test function started is left, within a bound for the system to reap it.
    // When something is, says what: the processes of ours, and every other process of the
    // program's binary on the machine.
    bool nothing_left(QString &seen) const {
        if (QTest::qWaitFor([this] { return marked_processes(run_mark()).isEmpty(); }, 20000))
            return true;
        const QList<qint64> ours = marked_processes(run_mark());
        QList<qint64> others = processes_of_the_binary();
        for (const qint64 pid : ours)
            others.removeAll(pid);
        seen = QStringLiteral("left of this test:\n") + describe(ours) +
               QStringLiteral("\nother processes of the program's binary:\n") + describe(others);
        return false;
    }
    QString standin_log() const { return m_dir->filePath(QStringLiteral("standin.jsonl")); }

    // The FFmpeg of the recording, as the stand-in logged it (probes run it too).
    qint64 recording_pid() const {
        QFile file(standin_log());
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        qint64 pid = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject run = QJsonDocument::fromJson(line).object();
            const QJsonArray args = run.value(QStringLiteral("args")).toArray();
            if (args.contains(QStringLiteral("gdigrab")))
                pid = run.value(QStringLiteral("pid")).toInteger();
        }
        return pid;
    }

    // The encoder holds back its first frames (longer on a busy machine); an FFmpeg ended
    // before any reached the file has nothing to finish. Waits until frames are in the file.
    bool has_recorded_frames() const {
        // (48 bytes are the header alone; the first encoded frame makes it kilobytes)
        return QTest::qWaitFor([this] { return output_file_size(recording_file()) > 1000; },
                               180000);
    }

    QString recording_file() const {
        const QStringList files =
            QDir(folder()).entryList({QStringLiteral("zaznam_*.mp4")}, QDir::Files);
        return files.size() == 1 ? QDir(folder()).filePath(files.first()) : QString();
    }

    // Starts the real program with a scratch home, settings and temporary folder of this test,
    // plus `extra` in its environment.
    void start_program(const QStringList &args, const QHash<QString, QString> &extra) {
        QDir().mkpath(m_dir->filePath(QStringLiteral("tmp")));
        QDir().mkpath(m_dir->filePath(QStringLiteral("home")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("TMPDIR"), m_dir->filePath(QStringLiteral("tmp")));
        env.insert(RUN_MARK, run_mark());
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        m_program = new QProcess(this);
        m_program->setProcessEnvironment(env);
        m_program->setProcessChannelMode(QProcess::ForwardedChannels);
        m_program->start(PROGRAM, args);
    }

    // The program with a store that records the whole screen through the stand-in, hiding its
    // window; started from the tray menu's first entry, as a user would.
    bool start_recording_program() {
        const QString config = m_dir->filePath(QStringLiteral("config"));
        {
            QSettings store(config + QStringLiteral("/Orvimet/ScreenRecorder.conf"),
                            QSettings::IniFormat);
            store.setValue(QStringLiteral("ffmpeg"), QStringLiteral(ORVIMET_FFMPEG_STANDIN));
            store.setValue(QStringLiteral("output_dir"), folder());
            store.setValue(QStringLiteral("fps"), 15);
            store.setValue(QStringLiteral("audio"), false);
            store.setValue(QStringLiteral("hide_window"), true);
            store.setValue(QStringLiteral("language"), QStringLiteral("sk"));
        }
        start_program({QStringLiteral("--tray")}, {{QStringLiteral("STANDIN_LOG"), standin_log()}});
        if (!m_program->waitForStarted())
            return false;

        QRect icon;
        if (!QTest::qWaitFor([&] { return !(icon = tray_icon_rect()).isEmpty(); }, 120000))
            return false;
        // The menu is attached before the icon shows; its first entry is "Nahrávať".
        const QStringList before = opened_windows();
        xdo::click(icon.center(), 3);
        const QString menu = wait_for_opened(before);
        if (menu.isEmpty())
            return false;
        const QRect entries = xwin::geometry_of(menu);
        xdo::click(QPoint(entries.center().x(), entries.top() + entries.height() / 6));
        // FFmpeg records once the file grows.
        return QTest::qWaitFor(
            [this] {
                return recording_pid() > 0 && !recording_file().isEmpty() &&
                       output_file_size(recording_file()) > 0;
            },
            60000);
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("trayer and xdotool are needed");
        QVERIFY(QFile::exists(PROGRAM));
        QVERIFY(xwin::start_trayer(m_trayer));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
        m_picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_picture));
    }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup() {
        if (m_program) {
            m_program->kill();
            m_program->waitForFinished(5000);
            delete m_program;
            m_program = nullptr;
        }
        if (const qint64 pid = recording_pid(); alive(pid))
            ::kill(pid_t(pid), SIGKILL);
        if (alive(m_restarted))
            ::kill(pid_t(m_restarted), SIGKILL);
        m_restarted = 0;
        m_dir.reset();
    }

    void cleanupTestCase() {
        m_trayer.terminate();
        if (!m_trayer.waitForFinished(5000))
            m_trayer.kill();
    }

    // Killed, the program can do nothing itself: FFmpeg is told once, finishes the file and
    // records nothing more, and nothing of the program is left running.
    void killedProgramTakesFfmpegAlong() {
        QVERIFY(start_recording_program());
        const qint64 ffmpeg = recording_pid();
        QVERIFY(alive(ffmpeg));
        QVERIFY(has_recorded_frames());
        ::kill(pid_t(m_program->processId()), SIGKILL);
        QVERIFY(m_program->waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!alive(ffmpeg), 20000);
        // Nothing records on: the file stays as it was left.
        const qint64 size = output_file_size(recording_file());
        QTest::qWait(2000);
        QCOMPARE(output_file_size(recording_file()), size);
        const Mp4Facts mp4 = inspect_mp4(recording_file());
        QVERIFY(mp4.complete);
        QVERIFY(mp4.has_video);
        QString seen;
        QVERIFY2(nothing_left(seen), qPrintable(seen));
    }

    void endRequested_data() {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP: the terminal closed") << int(SIGHUP);
    }

    // Asked to end, it ends as its quit entry does: recording finished, settings kept, exit 0.
    void endRequested() {
        QFETCH(int, signal_number);
        QVERIFY(start_recording_program());
        const qint64 ffmpeg = recording_pid();
        QVERIFY(has_recorded_frames());
        QFile::remove(m_dir->filePath(QStringLiteral("config/Orvimet/ScreenRecorder.conf")));
        ::kill(pid_t(m_program->processId()), signal_number);
        QVERIFY(m_program->waitForFinished(30000));
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program->exitCode(), 0);
        QVERIFY(!alive(ffmpeg));
        QString seen;
        QVERIFY2(nothing_left(seen), qPrintable(seen));
        const Mp4Facts mp4 = inspect_mp4(recording_file());
        QVERIFY(mp4.complete);
        QVERIFY(mp4.has_video);
        // The orderly end saved the settings again.
        QVERIFY(
            QFile::exists(m_dir->filePath(QStringLiteral("config/Orvimet/ScreenRecorder.conf"))));
    }

    // The restart after a language change, end to end: English chosen in the window and the
    // restart accepted, the old process ends with 0 having let go of the lock, and a new one
    // starts (no "already running" box) with English stored for it.
    void languageRestart() {
        const QString config = m_dir->filePath(QStringLiteral("config"));
        {
            QSettings store(config + QStringLiteral("/Orvimet/ScreenRecorder.conf"),
                            QSettings::IniFormat);
            store.setValue(QStringLiteral("language"), QStringLiteral("sk"));
        }
        // No FFmpeg on its search path.
        start_program({}, {{QStringLiteral("PATH"), m_dir->filePath(QStringLiteral("home"))}});
        QVERIFY(m_program->waitForStarted());
        const qint64 old_pid = m_program->processId();

        QString id;
        QVERIFY(QTest::qWaitFor([&] { return !(id = main_window_of(old_pid)).isEmpty(); }, 120000));
        const QRect frame = xwin::geometry_of(id);
        // The language list sits at the bottom right while the log is hidden; its second entry
        // is English.
        const QStringList before = opened_windows();
        xdo::click(QPoint(frame.right() - 50, frame.bottom() - 22));
        const QString list = wait_for_opened(before);
        QVERIFY2(!list.isEmpty(), "the language list did not open");
        const QRect entries = xwin::geometry_of(list);
        xdo::click(QPoint(entries.center().x(), entries.top() + entries.height() * 3 / 4));
        const QString box = wait_for_opened(before + QStringList{list});
        QVERIFY2(!box.isEmpty(), "no question about the restart");
        // No window manager gives the box the keyboard: it is given here.
        xwin::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box,
                       QStringLiteral("key"), QStringLiteral("Return")}); // "Restart now?" - Yes
        QVERIFY(m_program->waitForFinished(30000));
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program->exitCode(), 0);

        qint64 new_pid = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         new_pid = 0;
                         for (const QString &pid : windows_named(MAIN_TITLE))
                             if (pid.toLongLong() != old_pid)
                                 new_pid = pid.toLongLong();
                         return new_pid > 0;
                     },
                     120000),
                 "no new instance showed its window");
        m_restarted = new_pid;
        QVERIFY(windows_named(APP_NAME).isEmpty()); // no "already running" box
        QSettings store(config + QStringLiteral("/Orvimet/ScreenRecorder.conf"),
                        QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
        // The lock now belongs to the new instance.
        QFile lock(m_dir->filePath(QStringLiteral("tmp/orvimet-screen-recorder.lock")));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readLine().trimmed().toLongLong(), new_pid);
    }
};

QTEST_MAIN(TestGuiLifetime)
#include "tst_gui_lifetime.moc"

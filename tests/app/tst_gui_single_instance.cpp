// Two real program processes on a virtual display: the second start must be refused with the
// information box and exit status 0, and a lock left behind by a killed instance must not block.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(ORVIMET_TEST_BINARY_DIR "/../orvimet-screen-recorder");
const QString kMainTitle = QStringLiteral("^Orvimet Screen Recorder 1\\.0\\.4$");
const QString kBoxTitle = QStringLiteral("^Orvimet Screen Recorder$");

QStringList xdotool(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList visible_windows(const QString &title_regex, qint64 pid) {
    QStringList args{QStringLiteral("search"), QStringLiteral("--all"),
                     QStringLiteral("--onlyvisible")};
    if (pid > 0)
        args << QStringLiteral("--pid") << QString::number(pid);
    args << QStringLiteral("--name") << title_regex;
    return xdotool(args);
}

// Polls until a window shows; the limit only bounds a broken run.
QString wait_for_window(const QString &title_regex, qint64 pid, int limit_ms = 30000) {
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            const QStringList ids = visible_windows(title_regex, pid);
            if (!ids.isEmpty())
                found = ids.first();
            return !found.isEmpty();
        },
        limit_ms);
    return found;
}

// No window manager runs on the test display: focus the box ourselves, then type.
void press_return(const QString &window) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
             QStringLiteral("Return")});
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    QProcessEnvironment _env;

    std::unique_ptr<QProcess> start_instance(const QProcessEnvironment &env) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(kProgram, {});
        return p;
    }

    static void stop(QProcess &p) {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(QFile::exists(kProgram));
        QVERIFY(_home.isValid());
        QDir(_home.path()).mkpath(QStringLiteral("tmp"));
        QDir(_home.path()).mkpath(QStringLiteral("bin"));
        _env = QProcessEnvironment::systemEnvironment();
        _env.insert(QStringLiteral("HOME"), _home.path());
        _env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
        _env.insert(QStringLiteral("TMPDIR"), _home.filePath(QStringLiteral("tmp")));
        // No FFmpeg anywhere: start-up stays quick and the window says so itself.
        _env.insert(QStringLiteral("PATH"), _home.filePath(QStringLiteral("bin")));
        _env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        _env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    }

    void secondStartIsRefused() {
        auto first = start_instance(_env);
        QVERIFY(first->waitForStarted());
        QVERIFY2(!wait_for_window(kMainTitle, first->processId()).isEmpty(),
                 "first window never showed");

        auto second = start_instance(_env);
        QVERIFY(second->waitForStarted());
        const QString box = wait_for_window(kBoxTitle, second->processId());
        QVERIFY2(!box.isEmpty(), "the second start showed no information box");
        // The second instance builds no window of its own.
        QVERIFY(visible_windows(kMainTitle, second->processId()).isEmpty());

        press_return(box);
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);

        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(!visible_windows(kMainTitle, first->processId()).isEmpty());
        stop(*first);
    }

    void lockOfAKilledInstanceIsTakenOver() {
        auto crashed = start_instance(_env);
        QVERIFY(!wait_for_window(kMainTitle, crashed->processId()).isEmpty());
        stop(*crashed); // SIGKILL: the lock file stays behind
        QVERIFY(QFile::exists(_home.filePath(QStringLiteral("tmp/orvimet-screen-recorder.lock"))));

        auto next = start_instance(_env);
        QVERIFY2(!wait_for_window(kMainTitle, next->processId()).isEmpty(),
                 "a stale lock kept the program from starting");
        QVERIFY(visible_windows(kBoxTitle, next->processId()).isEmpty());
        stop(*next);
    }

    void lockThatCannotBeCreatedIsRefusedCleanly() {
        // A directory where the lock file belongs can never be replaced by the lock, whoever we
        // are.
        QDir(_home.path()).mkpath(QStringLiteral("blocked/orvimet-screen-recorder.lock"));
        QProcessEnvironment env = _env;
        env.insert(QStringLiteral("TMPDIR"), _home.filePath(QStringLiteral("blocked")));

        auto refused = start_instance(env);
        const QString box = wait_for_window(kBoxTitle, refused->processId());
        QVERIFY2(!box.isEmpty(), "no information box when the lock cannot be created");
        press_return(box);
        QVERIFY(refused->waitForFinished(15000));
        QCOMPARE(refused->exitStatus(), QProcess::NormalExit);
        QCOMPARE(refused->exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_gui_single_instance.moc"

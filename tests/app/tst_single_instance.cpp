// The single-instance lock and the leftovers of an instance that is gone: a lock naming this
// very process, or a live process of another program, never keeps the program from starting;
// a lock of a live instance still does. The locks are real QLockFile files in a scratch folder,
// written as a crashed instance leaves them, and the processes they name are real.
#include "app/single_instance.h"

#include "platform/process_image.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <iostream>

using namespace orvimet;

namespace {

// Started with this, the test program only waits for its input to end: a second live copy of
// "this program" for a lock to name.
constexpr char IDLE_OPTION[] = "--idle-until-input-ends";

QString own_image() {
    return process_image_name(QCoreApplication::applicationPid()).value_or(QString());
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    QTemporaryDir scratch;
    std::vector<std::unique_ptr<QProcess>> children;

    // A lock as a crashed instance leaves it: written by QLockFile itself, then its first line
    // (the process id) and, when given, its second (the program) replaced.
    QString leftover_lock(const QString &name, qint64 pid, const QString &program = {}) {
        const QString path = scratch.filePath(name);
        QByteArray contents;
        {
            QLockFile writer(path);
            if (!writer.tryLock(0))
                return {};
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            contents = file.readAll();
            writer.unlock();
        }
        QList<QByteArray> lines = contents.split('\n');
        if (lines.size() < 2)
            return {};
        lines[0] = QByteArray::number(pid);
        if (!program.isEmpty())
            lines[1] = program.toUtf8();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(lines.join('\n')) < 0)
            return {};
        return path;
    }

    // A live process of `program` with `args` that runs until this test ends it.
    qint64 live(const QString &program, const QStringList &args) {
        auto child = std::make_unique<QProcess>();
        child->start(program, args);
        if (!child->waitForStarted(10000))
            return 0;
        const qint64 pid = child->processId();
        children.push_back(std::move(child));
        return pid;
    }
    qint64 live_other_program() {
#ifdef Q_OS_WIN
        return live(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("pause")});
#else
        return live(QStringLiteral("sleep"), {QStringLiteral("600")});
#endif
    }
    qint64 live_copy_of_this_program() {
        return live(QCoreApplication::applicationFilePath(), {QString::fromLatin1(IDLE_OPTION)});
    }

private slots:
    void initTestCase() {
        QVERIFY(scratch.isValid());
    }

    void cleanup() {
        for (const auto &child : children) {
            child->kill();
            child->waitForFinished(10000);
        }
        children.clear();
    }

    void rule_data() {
        QTest::addColumn<qint64>("owner");
        QTest::addColumn<QString>("owner_image"); // "-": no such process, or not to be told
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("left_over");
        const QString me = QStringLiteral("orvimet-screen-recorder.exe");
        QTest::newRow("this very process") << qint64(40) << me << true << true;
        QTest::newRow("this very process, nothing told") << qint64(40) << "-" << true << true;
        QTest::newRow("another program") << qint64(7) << "explorer.exe" << true << true;
        QTest::newRow("another instance") << qint64(7) << me << true << false;
        QTest::newRow("another instance, other case on Windows")
            << qint64(7) << "ORVIMET-Screen-Recorder.EXE" << true << false;
        QTest::newRow("other case elsewhere is another program")
            << qint64(7) << "ORVIMET-Screen-Recorder.EXE" << false << true;
        QTest::newRow("cannot be told: left to QLockFile") << qint64(7) << "-" << true << false;
        QTest::newRow("no process id") << qint64(0) << "-" << true << false;
    }
    void rule() {
        QFETCH(qint64, owner);
        QFETCH(QString, owner_image);
        QFETCH(bool, windows);
        QFETCH(bool, left_over);
        const std::optional<QString> image =
            owner_image == QLatin1String("-") ? std::nullopt : std::optional<QString>(owner_image);
        QCOMPARE(lock_is_left_over(owner, 40, image, QStringLiteral("orvimet-screen-recorder.exe"),
                                   windows),
                 left_over);
    }

    void image_names() {
        QVERIFY(!own_image().isEmpty());
        QCOMPARE(own_image().compare(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                     Qt::CaseInsensitive),
                 0);
        const qint64 other = live_other_program();
        QVERIFY(other > 0);
        const std::optional<QString> name = process_image_name(other);
        QVERIFY(name);
        QVERIFY(name->compare(own_image(), Qt::CaseInsensitive) != 0);
        QVERIFY(!process_image_name(-1));
    }

    // Real locks left behind, and who their process id names now.
    void leftover_locks_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("taken");
        QTest::newRow("this very process") << "self" << true;
        QTest::newRow("another live program") << "other" << true;
        QTest::newRow("another live program, the lock claiming its name") << "other named" << true;
        QTest::newRow("a live instance of this program") << "copy" << false;
    }
    void leftover_locks() {
        QFETCH(QString, owner);
        QFETCH(bool, taken);
        qint64 pid = 0;
        QString program;
        if (owner == QLatin1String("self")) {
            pid = QCoreApplication::applicationPid();
        } else if (owner == QLatin1String("copy")) {
            pid = live_copy_of_this_program();
        } else {
            pid = live_other_program();
            if (owner == QLatin1String("other named")) {
                program = process_image_name(pid).value_or(QString());
                QVERIFY(!program.isEmpty());
#ifdef Q_OS_WIN
                program.chop(4); // QLockFile writes the name without ".exe" there
#endif
            }
        }
        QVERIFY(pid > 0);
        const QString path =
            leftover_lock(QStringLiteral("%1.lock").arg(QTest::currentDataTag()), pid, program);
        QVERIFY(!path.isEmpty());

        QLockFile lock(path);
        lock.setStaleLockTime(0);
        QCOMPARE(take_single_instance_lock(lock, 200), taken);
        if (taken) {
            qint64 holder = 0;
            QVERIFY(lock.getLockInfo(&holder, nullptr, nullptr));
            QCOMPARE(holder, QCoreApplication::applicationPid());
            lock.unlock();
            QVERIFY(!QFile::exists(path));
        } else {
            QCOMPARE(lock.error(), QLockFile::LockFailedError);
            QVERIFY(QFile::exists(path)); // the live instance's lock stays
            QFile::remove(path);
        }
        QVERIFY(!QFile::exists(path + QStringLiteral(".rmlock")));
    }
};

int main(int argc, char *argv[]) {
    if (argc == 2 && std::strcmp(argv[1], IDLE_OPTION) == 0) {
        char c;
        while (std::cin.get(c)) {
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"

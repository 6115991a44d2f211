// Starting a child tied to this program's life must never wait for another thread. Qt starts
// the child the way vfork does: it shares this program's memory, and the thread that starts it
// (the GUI thread) stands still until the child runs its program. A full fork() there takes the
// locks that fork() takes (the allocator's, stdio's, and those of every pthread_atfork handler)
// in this program's own memory; while another thread holds one, the GUI freezes at "Starting…",
// for good when that thread in turn waits for the GUI thread.
#include "platform/child_lifetime.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>
#include <thread>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <semaphore.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// A lock taken around fork(), the way the allocator takes its own and libraries take theirs
// through pthread_atfork: held by the forking thread from before the fork until after it.
sem_t g_fork_lock;
void take_fork_lock() {
    while (sem_wait(&g_fork_lock) != 0) {
    }
}
void give_fork_lock() {
    sem_post(&g_fork_lock);
}
#endif

} // namespace

class TestChildLifetime : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifdef Q_OS_LINUX
        QCOMPARE(sem_init(&g_fork_lock, 0, 1), 0);
        QCOMPARE(pthread_atfork(take_fork_lock, give_fork_lock, give_fork_lock), 0);
#else
        QSKIP("the child is tied to this program by a watchdog on Linux only");
#endif
    }

    // While this thread holds a lock that fork() would take, children are started and run
    // their program. The bound only ends a broken run: each start takes milliseconds.
    void startsWhileAnotherThreadHoldsALock() {
#ifdef Q_OS_LINUX
        const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
        QVERIFY(!program.isEmpty());
        constexpr int STARTS = 20;
        std::atomic<int> ran{0};
        std::atomic<bool> failed{false};

        take_fork_lock(); // the other thread, holding its lock
        std::thread starter([&] {
            for (int i = 0; i < STARTS; ++i) {
                QProcess child;
                orvimet::tie_child_to_this_process(child);
                child.start(program, {});
                if (!child.waitForFinished(30000) || child.exitCode() != 0)
                    failed = true;
                ++ran;
            }
        });
        const bool all_ran = QTest::qWaitFor([&] { return ran == STARTS; }, 30000);
        const int ran_while_held = ran;
        give_fork_lock(); // lets a child that waits for it go on, so the starter can end
        starter.join();
        QVERIFY2(all_ran, qPrintable(QStringLiteral("%1 of %2 children ran while the lock was held")
                                         .arg(ran_while_held)
                                         .arg(STARTS)));
        QVERIFY(!failed);
#endif
    }
};

QTEST_GUILESS_MAIN(TestChildLifetime)
#include "tst_child_lifetime.moc"

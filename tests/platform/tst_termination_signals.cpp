// The signals that ask the program to end reach the GUI thread as one Qt signal, instead of
// ending the program on the spot; those whoever started the program had ignored stay ignored.
#include "platform/termination_signals.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

using namespace orvimet;

namespace {

#ifdef Q_OS_UNIX
constexpr int TERM = SIGTERM, INT = SIGINT, HUP = SIGHUP;

// The handler of `number` right now.
void (*disposition(int number))(int) {
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler;
}

void set_disposition(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}
#else
// Windows ends a program through the end of the session instead; nothing is watched there.
constexpr int TERM = 15, INT = 2, HUP = 1;
#endif

} // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT

private slots:
    void init() {
#ifdef Q_OS_UNIX
        for (const int number : {TERM, INT, HUP})
            set_disposition(number, SIG_DFL);
#else
        QSKIP("no POSIX signals on Windows");
#endif
    }

    void requestArrives_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM: the system asks") << TERM;
        QTest::newRow("SIGINT: Ctrl+C in the terminal") << INT;
        QTest::newRow("SIGHUP: the terminal closed") << HUP;
    }
    // Without a handler each of them would end this test on the spot.
    void requestArrives() {
#ifdef Q_OS_UNIX
        QFETCH(int, number);
        {
            TerminationSignals watched;
            QSignalSpy requested(&watched, &TerminationSignals::requested);
            QCOMPARE(::raise(number), 0);
            QVERIFY(requested.wait(20000));
            QCOMPARE(requested.size(), 1);
            QCOMPARE(requested.first().first().toInt(), number);
        }
        // Gone with the watcher: the default comes back.
        QVERIFY(disposition(number) == SIG_DFL);
#endif
    }

    void ignoredStaysIgnored_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("nohup") << HUP;
        QTest::newRow("background job of a script") << INT;
    }
    // Started with the signal ignored (nohup; a background job of a shell without job control),
    // the program outlives the terminal as asked. SIGTERM still ends it the orderly way.
    void ignoredStaysIgnored() {
#ifdef Q_OS_UNIX
        QFETCH(int, number);
        set_disposition(number, SIG_IGN);
        {
            TerminationSignals watched;
            QVERIFY(disposition(number) == SIG_IGN);
            QSignalSpy requested(&watched, &TerminationSignals::requested);
            QCOMPARE(::raise(number), 0);
            QCOMPARE(::raise(TERM), 0);
            QVERIFY(requested.wait(20000));
            // A handled `number` would have come first: the pipe keeps the order.
            QCOMPARE(requested.first().first().toInt(), TERM);
        }
        QVERIFY(disposition(number) == SIG_IGN);
        QVERIFY(disposition(TERM) == SIG_DFL);
#endif
    }

    void cleanup() {
#ifdef Q_OS_UNIX
        for (const int number : {TERM, INT, HUP})
            set_disposition(number, SIG_DFL);
#endif
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_termination_signals.moc"

// The session window's rules: which Windows message asks for what, and what the window answers.
// The window itself, under Windows' real messages, is checked in tests/windows/tst_win_platform.
#include "app/records.h"
#include "platform/hotkey.h"
#include "platform/session_window.h"

#include <QtTest>

#include <stdexcept>

using namespace orvimet;

// Lets the kind column of classify_data hold a SessionMessage.
Q_DECLARE_METATYPE(orvimet::SessionMessage)

namespace {

constexpr unsigned CLOSE = 0xC123; // as RegisterWindowMessage numbers its messages
// Only bit 31 is set. With a 64-bit qintptr this is a positive number, and with a 32-bit one it is
// the sign bit, so it should be tested as a bit and not by its sign.
constexpr qintptr LOGOFF = qintptr(quint64(0x80000000));
constexpr qintptr CLOSEAPP = 0x1;

// What the callbacks saw, in order.
struct Calls {
    // One entry for each callback run, so both the order and the number of calls can be compared
    // at once.
    QStringList seen;
    bool throw_all = false;

    // The three functions hold a pointer to this object, which must therefore outlive the window
    // they are given to. Each one records its call before fail(), so a call that throws still
    // appears in seen.
    SessionCallbacks callbacks() {
        SessionCallbacks c;
        c.on_query = [this](bool certain) {
            seen << (certain ? QStringLiteral("query certain") : QStringLiteral("query"));
            fail();
        };
        c.on_end = [this](bool ending) {
            seen << (ending ? QStringLiteral("end") : QStringLiteral("cancelled"));
            fail();
        };
        c.on_close_request = [this] {
            seen << QStringLiteral("close");
            fail();
        };
        return c;
    }
    void fail() const {
        if (throw_all)
            throw std::runtime_error("callback failed");
    }
};

} // namespace

class TestSessionWindow : public QObject {
    Q_OBJECT

private slots:
    void classify_data() {
        QTest::addColumn<unsigned>("message");
        QTest::addColumn<quintptr>("wparam");
        QTest::addColumn<qintptr>("lparam");
        QTest::addColumn<SessionMessage>("kind");
        // Widened to the type of the lparam column, so that it can be streamed as it is and
        // combined with LOGOFF.
        const qintptr critical = qintptr(ENDSESSION_CRITICAL_FLAG);
        QTest::newRow("shutdown asked")
            << WM_QUERYENDSESSION_MSG << quintptr(0) << qintptr(0) << SessionMessage::Query;
        QTest::newRow("logoff asked")
            << WM_QUERYENDSESSION_MSG << quintptr(0) << LOGOFF << SessionMessage::Query;
        QTest::newRow("restart manager asks")
            << WM_QUERYENDSESSION_MSG << quintptr(0) << CLOSEAPP << SessionMessage::Query;
        QTest::newRow("critical shutdown asked")
            << WM_QUERYENDSESSION_MSG << quintptr(0) << critical << SessionMessage::QueryCritical;
        // Two flags arrive together, so the critical flag has to be found by masking. Comparing
        // the whole lParam with it would give a plain Query here.
        QTest::newRow("critical logoff asked")
            << WM_QUERYENDSESSION_MSG << quintptr(0) << (critical | LOGOFF)
            << SessionMessage::QueryCritical;
        QTest::newRow("it ends") << WM_ENDSESSION_MSG << quintptr(1) << qintptr(0)
                                 << SessionMessage::End;
        // Once the end is announced, wParam alone decides: 1 gives End even with the critical flag
        // set, and there is no separate critical kind.
        QTest::newRow("it ends, critically")
            << WM_ENDSESSION_MSG << quintptr(1) << critical << SessionMessage::End;
        // The logoff flag does not turn a cancelled end into an end.
        QTest::newRow("cancelled")
            << WM_ENDSESSION_MSG << quintptr(0) << LOGOFF << SessionMessage::EndCancelled;
        QTest::newRow("the setup asks to close")
            << CLOSE << quintptr(0) << qintptr(0) << SessionMessage::CloseRequest;
        // One above the registered number, so only an exact match counts as the close request.
        QTest::newRow("another registered message")
            << CLOSE + 1 << quintptr(0) << qintptr(0) << SessionMessage::None;
        QTest::newRow("WM_CLOSE is the main window's, not this one's")
            << 0x0010u << quintptr(0) << qintptr(0) << SessionMessage::None;
        // 55201 is HOTKEY_ID in decimal, a real hotkey press, which is not a matter for this
        // window.
        QTest::newRow("hotkey") << WM_HOTKEY_MSG << quintptr(55201) << qintptr(0)
                                << SessionMessage::None;
    }
    void classify() {
        QFETCH(unsigned, message);
        QFETCH(quintptr, wparam);
        QFETCH(qintptr, lparam);
        QFETCH(SessionMessage, kind);
        // CLOSE is passed in as the number the close message was registered under, so the function
        // needs no registration of its own.
        QCOMPARE(classify_session_message(message, wparam, lparam, CLOSE), kind);
    }

    // Before the close message is registered (0) nothing is taken for it.
    void no_close_message_yet() {
        // Here the message equals the unregistered number, 0 and 0, so a bare equality test would
        // wrongly report a close request.
        QCOMPARE(classify_session_message(0, 0, 0, 0), SessionMessage::None);
        QCOMPARE(classify_session_message(CLOSE, 0, 0, 0), SessionMessage::None);
    }

    // Every message calls its callback once, with what it says, and gets Windows' answer: yes
    // to the question (the program never holds the session), 0 to the announcement.
    void delivers_and_answers() {
        // Declared before the window, so it is destroyed after it and the callbacks never point to
        // a dead object.
        Calls calls;
        SessionWindow window(calls.callbacks(), QStringLiteral("Dokončuje sa nahrávka…"));
        QCOMPARE(window.deliver(SessionMessage::Query), qintptr(1));
        QCOMPARE(window.deliver(SessionMessage::QueryCritical), qintptr(1));
        QCOMPARE(window.deliver(SessionMessage::EndCancelled), qintptr(0));
        QCOMPARE(window.deliver(SessionMessage::End), qintptr(0));
        // The close request is answered with 1, like the question and unlike the announcements.
        QCOMPARE(window.deliver(SessionMessage::CloseRequest), qintptr(1));
        // None calls nothing, so six deliveries leave five entries in seen.
        QCOMPARE(window.deliver(SessionMessage::None), qintptr(0));
        QCOMPARE(calls.seen, QStringList({"query", "query certain", "cancelled", "end", "close"}));
    }

    // A callback that throws changes no answer, and the next message is handled as usual.
    void failing_callbacks_are_dropped() {
        Calls calls;
        // Makes all three callbacks throw after they have recorded their call.
        calls.throw_all = true;
        SessionWindow window(calls.callbacks(), QString());
        QCOMPARE(window.deliver(SessionMessage::Query), qintptr(1));
        QCOMPARE(window.deliver(SessionMessage::End), qintptr(0));
        QCOMPARE(window.deliver(SessionMessage::CloseRequest), qintptr(1));
        QCOMPARE(calls.seen, QStringList({"query", "end", "close"}));

        // With no callbacks set at all, the answers are the same as with them: 1 to the question
        // and 0 to the announcement.
        SessionWindow without({}, QString());
        QCOMPARE(without.deliver(SessionMessage::Query), qintptr(1));
        QCOMPARE(without.deliver(SessionMessage::End), qintptr(0));
    }

    // Without a window the handle is 0. The tests above call deliver directly, so they need no
    // window and run here as well.
    void off_windows_no_window() {
        if (IS_WINDOWS)
            QSKIP("Windows makes the window (tst_win_platform)");
        SessionWindow window({}, QString());
        QCOMPARE(window.handle(), quintptr(0));
    }
};

QTEST_GUILESS_MAIN(TestSessionWindow)
#include "tst_session_window.moc"

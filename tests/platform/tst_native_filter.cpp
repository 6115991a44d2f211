/*
 * Checks which native messages the program reacts to and how they reach its callbacks. The
 * classify table gives the event type, message number and wParam to a function that names the
 * action. Other tests feed the same three values to handle_message, which needs no real message
 * and so runs on any platform, and read the call counts from Counter objects. nativeEventFilter
 * takes a pointer to a message instead, and is tested only off Windows, where it must leave the
 * callbacks alone.
 */
#include "app/records.h"
#include "platform/hotkey.h"

#include <QtTest>

#include <stdexcept>

using namespace orvimet;

namespace {

const QByteArray GENERIC = "windows_generic_MSG";
const QByteArray DISPATCHER = "windows_dispatcher_MSG";

// Counts its calls; throws on the calls listed in fail_on (1-based).
struct Counter {
    int calls = 0;
    QList<int> fail_on;

    // The returned function keeps a pointer to this Counter, so the Counter must stay in place and
    // outlive the filter that calls it. The tests declare their counters before the filter, which
    // is therefore destroyed first.
    NativeMessageFilter::Callback callback() {
        return [this] {
            // Counted before the throw, so a failing call shows in the count as well.
            ++calls;
            if (fail_on.contains(calls))
                throw std::runtime_error("callback failed");
        };
    }
};

// Laid out like the start of a Windows MSG (window, message, wParam), as it would reach a filter.
struct FakeMsg {
    void *hwnd = nullptr;
    unsigned message = 0;
    quintptr wparam = 0;
};

} // namespace

// Lets a test data column hold a NativeAction. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(orvimet::NativeAction)

class TestNativeFilter : public QObject {
    Q_OBJECT

private slots:
    void classify_data();
    void classify();
    void calls_the_callback_once_per_message();
    void failing_callback_is_dropped();
    void absent_hotkey_callback();
    void registration_constants();
    void off_windows_answers();
};

void TestNativeFilter::classify_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<unsigned>("message");
    QTest::addColumn<quintptr>("wparam");
    QTest::addColumn<NativeAction>("action");

    // Widened to the type of the wparam column, because QtTest checks the type of each value
    // streamed into a row against its column.
    const quintptr id = HOTKEY_ID;
    QTest::newRow("hotkey from the dispatcher")
        << DISPATCHER << WM_HOTKEY_MSG << id << NativeAction::Hotkey;
    QTest::newRow("hotkey to a window") << GENERIC << WM_HOTKEY_MSG << id << NativeAction::Hotkey;
    // The message number alone is not enough, since the identifier in wParam must match too.
    QTest::newRow("another hotkey identifier")
        << DISPATCHER << WM_HOTKEY_MSG << id + 1 << NativeAction::None;
    QTest::newRow("hotkey identifier 0")
        << GENERIC << WM_HOTKEY_MSG << quintptr(0) << NativeAction::None;
    QTest::newRow("device arrival")
        << GENERIC << WM_DEVICECHANGE_MSG << quintptr(0x8000) << NativeAction::DeviceChange;
    QTest::newRow("device removal")
        << GENERIC << WM_DEVICECHANGE_MSG << quintptr(0x8004) << NativeAction::DeviceChange;
    QTest::newRow("device nodes changed")
        << DISPATCHER << WM_DEVICECHANGE_MSG << quintptr(0x0007) << NativeAction::DeviceChange;
    // The identifier counts only for the hotkey message, so a device change that happens to carry
    // the same number stays a device change.
    QTest::newRow("device change carrying the hotkey id")
        << GENERIC << WM_DEVICECHANGE_MSG << id << NativeAction::DeviceChange;
    QTest::newRow("other message with the hotkey id")
        << DISPATCHER << 0x0100u << id << NativeAction::None;
    QTest::newRow("may the session end?")
        << GENERIC << WM_QUERYENDSESSION_MSG << quintptr(0) << NativeAction::SessionEnd;
    QTest::newRow("the session ends")
        << GENERIC << WM_ENDSESSION_MSG << quintptr(1) << NativeAction::SessionEnd;
    // wParam 0 announces a cancelled end, yet the action here is still SessionEnd. The finer
    // distinction is made by classify_session_message.
    QTest::newRow("the session end was cancelled")
        << GENERIC << WM_ENDSESSION_MSG << quintptr(0) << NativeAction::SessionEnd;
    // Message and wParam would make a hotkey under a Windows event type, so the type alone turns
    // the answer into None.
    QTest::newRow("X11 event type")
        << QByteArray("xcb_generic_event_t") << WM_HOTKEY_MSG << id << NativeAction::None;
    QTest::newRow("macOS event type") << QByteArray("mac_generic_NSEvent") << WM_DEVICECHANGE_MSG
                                      << quintptr(0) << NativeAction::None;
    QTest::newRow("event type is case-sensitive")
        << QByteArray("WINDOWS_GENERIC_MSG") << WM_DEVICECHANGE_MSG << quintptr(0)
        << NativeAction::None;
    QTest::newRow("empty event type")
        << QByteArray() << WM_DEVICECHANGE_MSG << quintptr(0) << NativeAction::None;
}

void TestNativeFilter::classify() {
    QFETCH(QByteArray, type);
    QFETCH(unsigned, message);
    QFETCH(quintptr, wparam);
    QFETCH(NativeAction, action);
    QCOMPARE(classify_native_message(type, message, wparam), action);
}

void TestNativeFilter::calls_the_callback_once_per_message() {
    Counter hotkey;
    Counter devices;
    NativeMessageFilter filter(hotkey.callback(), devices.callback());

    // An identifier that is off by 7 must not reach the callback.
    filter.handle_message(DISPATCHER, WM_HOTKEY_MSG, HOTKEY_ID + 7);
    QCOMPARE(hotkey.calls, 0);
    filter.handle_message(DISPATCHER, WM_HOTKEY_MSG, HOTKEY_ID);
    QCOMPARE(hotkey.calls, 1);
    QCOMPARE(devices.calls, 0);
    filter.handle_message(GENERIC, WM_DEVICECHANGE_MSG, 0x8000);
    // A second device message with another wParam is delivered as well, so two messages make two
    // calls and nothing is merged.
    filter.handle_message(GENERIC, WM_DEVICECHANGE_MSG, 0x0018);
    QCOMPARE(devices.calls, 2);
    QCOMPARE(hotkey.calls, 1);
}

// What is dropped is the exception, not the callback. The hotkey callback throws on call 1 and the
// device callback on calls 1 and 2, yet the counts reach 2 and 3, so nothing escapes
// handle_message and later messages are still delivered.
void TestNativeFilter::failing_callback_is_dropped() {
    Counter hotkey;
    hotkey.fail_on = {1};
    Counter devices;
    devices.fail_on = {1, 2};
    NativeMessageFilter filter(hotkey.callback(), devices.callback());

    filter.handle_message(DISPATCHER, WM_HOTKEY_MSG, HOTKEY_ID);
    filter.handle_message(DISPATCHER, WM_HOTKEY_MSG, HOTKEY_ID);
    QCOMPARE(hotkey.calls, 2);
    for (int i = 0; i < 3; ++i)
        filter.handle_message(GENERIC, WM_DEVICECHANGE_MSG, 0);
    QCOMPARE(devices.calls, 3);
}

void TestNativeFilter::absent_hotkey_callback() {
    // What the program does when the hotkey could not be registered.
    Counter devices;
    // The missing hotkey callback must not keep device changes from the other one.
    NativeMessageFilter filter(NativeMessageFilter::Callback(), devices.callback());
    filter.handle_message(DISPATCHER, WM_HOTKEY_MSG, HOTKEY_ID);
    filter.handle_message(GENERIC, WM_DEVICECHANGE_MSG, 0x8000);
    QCOMPARE(devices.calls, 1);

    // There is no count to compare here. The check is that both calls return without throwing.
    NativeMessageFilter neither({}, {});
    neither.handle_message(DISPATCHER, WM_HOTKEY_MSG, HOTKEY_ID);
    neither.handle_message(GENERIC, WM_DEVICECHANGE_MSG, 0);
}

// Pins the plain numbers, so that a changed constant is noticed off Windows too. 0xD7A1 is 55201
// in decimal, the form used in tst_session_window.cpp.
void TestNativeFilter::registration_constants() {
    QCOMPARE(HOTKEY_MODIFIERS, 0x4006u);
    QCOMPARE(HOTKEY_VK_F9, 0x78u);
    QCOMPARE(HOTKEY_ID, 0xD7A1);
}

void TestNativeFilter::off_windows_answers() {
    if (IS_WINDOWS)
        QSKIP("Windows registers the real hotkey");
    QCOMPARE(register_global_hotkey(), false);
    // Unregistering after a failed registration has no effect and raises nothing.
    unregister_global_hotkey();
    // Repeated on purpose, because a second call must be as harmless as the first.
    unregister_global_hotkey();

    Counter hotkey;
    Counter devices;
    NativeMessageFilter filter(hotkey.callback(), devices.callback());
    FakeMsg hotkey_msg{nullptr, WM_HOTKEY_MSG, quintptr(HOTKEY_ID)};
    FakeMsg device_msg{nullptr, WM_DEVICECHANGE_MSG, 0};
    // An X11 event is not a Windows MSG and must not be read as one.
    QByteArray xcb_event(64, '\xff');
    // The first two payloads describe messages that handle_message would deliver, so the zero
    // counts at the end show that nothing was passed on. The last pair has a known type but a null
    // message.
    const QList<std::pair<QByteArray, void *>> events{
        {GENERIC, &device_msg},
        {DISPATCHER, &hotkey_msg},
        {QByteArray("xcb_generic_event_t"), xcb_event.data()},
        {GENERIC, nullptr},
    };
    for (const auto &[type, payload] : events) {
        // Starts at a value the filter would not leave by chance, so reading 0 afterwards proves
        // that the filter wrote it.
        qintptr result = 42;
        QCOMPARE(filter.nativeEventFilter(type, payload, &result), false);
        QCOMPARE(result, qintptr(0));
    }
    // A caller may pass no place for the result, so the filter must not write through it
    // unchecked.
    QCOMPARE(filter.nativeEventFilter(GENERIC, &device_msg, nullptr), false);
    QCOMPARE(hotkey.calls, 0);
    QCOMPARE(devices.calls, 0);
}

QTEST_GUILESS_MAIN(TestNativeFilter)
#include "tst_native_filter.moc"

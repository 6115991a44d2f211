// The Windows integration against the real Windows API (run under Wine here):
// monitors, window rectangles, process priority, the global hotkey and the
// native message filter installed on a real application.

#include "app/records.h"
#include "platform/hotkey.h"
#include "platform/monitors.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QProcess>
#include <QtTest>
#include <QWidget>

#include <windows.h>

#include <stdexcept>

using namespace orvimet;

namespace {

constexpr UINT kModifiers = MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT;

// The desktop the runner set up ("1920x1080"), else what Windows reports for
// the primary display through another call than the one under test.
QSize expected_primary_size() {
    const QByteArray given = qgetenv("ORVIMET_EXPECTED_SCREEN");
    const QList<QByteArray> parts = given.split('x');
    if (parts.size() == 2)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return QSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

// A child that waits for input until it is killed.
bool start_idle_child(QProcess &child) {
    child.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("pause")});
    return child.waitForStarted(10000);
}

DWORD priority_class_of(qint64 pid) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!handle)
        return 0;
    const DWORD value = GetPriorityClass(handle);
    CloseHandle(handle);
    return value;
}

} // namespace

class TestWinPlatform final : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { unregister_global_hotkey(); }

    void monitorsReportTheDesktop() {
        const QList<Monitor> monitors = list_monitors();
        QVERIFY(!monitors.isEmpty());
        const Monitor &first = monitors.first();
        QVERIFY(first.primary);
        QCOMPARE(QSize(first.width, first.height), expected_primary_size());
        QCOMPARE(QPoint(first.left, first.top), QPoint(0, 0));
        QVERIFY2(first.name.startsWith(QStringLiteral("DISPLAY")), qPrintable(first.name));
        QRect all;
        for (const Monitor &m : monitors)
            all = all.united(m.rect());
        QCOMPARE(all,
                 QRect(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                       GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)));
    }

    void windowRectOfAFramelessWindow() {
        HWND hwnd = CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 40, 60, 320, 200, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
        QVERIFY(hwnd != nullptr);
        const auto rect = window_rect_for_hwnd(reinterpret_cast<quintptr>(hwnd));
        DestroyWindow(hwnd);
        QVERIFY(rect.has_value());
        QCOMPARE(*rect, (WindowRect{40, 60, 360, 260}));
        QVERIFY(!window_rect_for_hwnd(reinterpret_cast<quintptr>(hwnd)).has_value());
    }

    void windowRectOfAQtWindowHoldsItsClientArea() {
        QWidget widget;
        widget.setGeometry(200, 150, 300, 180);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const auto rect = window_rect_for_hwnd(static_cast<quintptr>(widget.winId()));
        QVERIFY(rect.has_value());
        QVERIFY(rect->right - rect->left >= 300);
        QVERIFY(rect->bottom - rect->top >= 180);
    }

    void priorityOfARunningChildIsRaised() {
        QProcess child;
        QVERIFY(start_idle_child(child));
        QCOMPARE(child.state(), QProcess::Running);
        QCOMPARE(priority_class_of(child.processId()), DWORD(NORMAL_PRIORITY_CLASS));
        QVERIFY(raise_process_priority(child.processId()));
        QCOMPARE(priority_class_of(child.processId()), DWORD(ABOVE_NORMAL_PRIORITY_CLASS));
        child.kill();
        QVERIFY(child.waitForFinished(10000));
    }

    void priorityOfNoProcess_data() {
        QTest::addColumn<qint64>("pid");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-5);
    }
    void priorityOfNoProcess() {
        QFETCH(qint64, pid);
        QVERIFY(!raise_process_priority(pid));
    }

    void hotkeyIsClaimedAndReleased() {
        QVERIFY(register_global_hotkey());
        SetLastError(0);
        QVERIFY(!RegisterHotKey(nullptr, HOTKEY_ID + 1, kModifiers, VK_F9));
        QCOMPARE(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
        unregister_global_hotkey();
        QVERIFY(RegisterHotKey(nullptr, HOTKEY_ID + 1, kModifiers, VK_F9));
        UnregisterHotKey(nullptr, HOTKEY_ID + 1);
    }

    void unregisterWithoutRegistrationIsHarmless() {
        unregister_global_hotkey();
        unregister_global_hotkey();
        QVERIFY(register_global_hotkey());
    }

    void postedHotkeyReachesTheCallback_data() {
        QTest::addColumn<int>("identifier");
        QTest::addColumn<int>("hotkeys");
        QTest::newRow("our hotkey") << HOTKEY_ID << 1;
        QTest::newRow("another hotkey") << HOTKEY_ID + 7 << 0;
    }
    void postedHotkeyReachesTheCallback() {
        QFETCH(int, identifier);
        QFETCH(int, hotkeys);
        int hotkey_calls = 0;
        int device_calls = 0;
        int fence_calls = 0;
        NativeMessageFilter filter([&] { ++hotkey_calls; }, [&] { ++device_calls; });
        qApp->installNativeEventFilter(&filter);
        QVERIFY(register_global_hotkey());
        const DWORD thread = GetCurrentThreadId();
        QVERIFY(PostThreadMessageW(thread, WM_HOTKEY, WPARAM(identifier),
                                   MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F9)));
        // A device change posted after it tells when the queue has been worked through.
        NativeMessageFilter fence(nullptr, [&] { ++fence_calls; });
        qApp->installNativeEventFilter(&fence);
        QVERIFY(PostThreadMessageW(thread, WM_DEVICECHANGE, 0x0007, 0));
        QTRY_COMPARE(fence_calls, 1);
        qApp->removeNativeEventFilter(&fence);
        qApp->removeNativeEventFilter(&filter);
        QCOMPARE(hotkey_calls, hotkeys);
        QCOMPARE(device_calls, 1);
    }

    void deviceChangeAtATopLevelWindowReachesTheCallback() {
        QWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        int hotkey_calls = 0;
        int device_calls = 0;
        NativeMessageFilter filter([&] { ++hotkey_calls; }, [&] { ++device_calls; });
        qApp->installNativeEventFilter(&filter);
        // Windows sends (not posts) device changes to top-level windows, so each
        // one reaches the filter once, through the window procedure.
        const auto hwnd = reinterpret_cast<HWND>(widget.winId());
        SendMessageW(hwnd, WM_DEVICECHANGE, 0x0007, 0);
        SendMessageW(hwnd, WM_DEVICECHANGE, 0x8000, 0);
        qApp->removeNativeEventFilter(&filter);
        QCOMPARE(device_calls, 2);
        QCOMPARE(hotkey_calls, 0);
    }

    void failingCallbackDisturbsNothing() {
        int calls = 0;
        NativeMessageFilter filter(
            [&] {
                ++calls;
                throw std::runtime_error("callback failed");
            },
            nullptr);
        qApp->installNativeEventFilter(&filter);
        QVERIFY(register_global_hotkey());
        const DWORD thread = GetCurrentThreadId();
        QVERIFY(PostThreadMessageW(thread, WM_HOTKEY, HOTKEY_ID, 0));
        QVERIFY(PostThreadMessageW(thread, WM_HOTKEY, HOTKEY_ID, 0));
        QTRY_COMPARE(calls, 2);
        qApp->removeNativeEventFilter(&filter);
    }

    void filterWithoutCallbacksPassesEverythingOn() {
        NativeMessageFilter filter(nullptr, nullptr);
        MSG msg{};
        msg.message = WM_HOTKEY;
        msg.wParam = HOTKEY_ID;
        qintptr result = 42;
        QVERIFY(
            !filter.nativeEventFilter(QByteArrayLiteral("windows_dispatcher_MSG"), &msg, &result));
        QCOMPARE(result, qintptr(0));
        msg.message = WM_DEVICECHANGE;
        result = 42;
        QVERIFY(!filter.nativeEventFilter(QByteArrayLiteral("windows_generic_MSG"), &msg, &result));
        QCOMPARE(result, qintptr(0));
    }
};

QTEST_MAIN(TestWinPlatform)
#include "tst_win_platform.moc"

// The Windows integration against the real Windows API (run under Wine here):
// monitors, window rectangles, process priority, the global hotkey, the
// native message filter installed on a real application, the session window
// and the FFmpeg guard (orvimet-ffmpeg-guard.exe) with a real ffmpeg.exe.

#include "app/records.h"
#include "platform/hotkey.h"
#include "platform/monitors.h"
#include "platform/session_end.h"
#include "platform/session_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QProcess>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <QWidget>

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef ORVIMET_FFMPEG_GUARD
#error "the Windows platform test needs the FFmpeg guard"
#endif
#ifndef ORVIMET_CHILD_REPORT
#error "the Windows platform test needs child-report"
#endif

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

HWND as_hwnd(quintptr handle) {
    return reinterpret_cast<HWND>(handle);
}

std::vector<HWND> top_level_windows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND hwnd, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND> *>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HANDLE inheritable(HANDLE handle, DWORD access, DWORD options = 0) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, access, TRUE, options);
    return copy;
}

// The Windows FFmpeg the runner names (run-tests.sh), else the one on the search path.
QString real_ffmpeg() {
    const QString named = qEnvironmentVariable("STANDIN_REAL_FFMPEG");
    return named.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ffmpeg")) : named;
}

// An FFmpeg as the recorder runs one: its input a pipe, in a kill-on-close job, with a guard.
// The recorder is played by an idle process that holds a handle to the job, as the recorder
// does; the test keeps the read end of FFmpeg's input to see what the guard wrote into it.
class GuardedFfmpeg {
public:
    GuardedFfmpeg() = default;
    Q_DISABLE_COPY_MOVE(GuardedFfmpeg)
    ~GuardedFfmpeg() {
        for (const PROCESS_INFORMATION *p : {&ffmpeg, &guard}) {
            if (p->hProcess) {
                TerminateProcess(p->hProcess, 1);
                CloseHandle(p->hProcess);
                CloseHandle(p->hThread);
            }
        }
        recorder.kill();
        recorder.waitForFinished(10000);
        for (HANDLE h : {input_read, input_write, job})
            if (h)
                CloseHandle(h);
    }

    // FFmpeg with `args` (its output into `folder`), the guard giving it `grace_ms` after "q".
    // `program` stands in for FFmpeg when given.
    bool start(const QStringList &args, int grace_ms, const QString &program = {}) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&input_read, &input_write, &sa, 0))
            return false;
        SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
        if (!run(program.isEmpty() ? real_ffmpeg() : program, args, input_read, ffmpeg))
            return false;
        job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!job ||
            !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits) ||
            !AssignProcessToJobObject(job, ffmpeg.hProcess))
            return false;
        // The recorder's handle to the job, as the recorder holds one.
        const HANDLE recorder_job = inheritable(job, 0, DUPLICATE_SAME_ACCESS);
        recorder.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("pause")});
        const bool recorder_up = recorder.waitForStarted(10000);
        CloseHandle(recorder_job);
        if (!recorder_up)
            return false;
        const HANDLE recorder_process = OpenProcess(SYNCHRONIZE, TRUE, DWORD(recorder.processId()));
        const HANDLE handed[] = {recorder_process,
                                 inheritable(ffmpeg.hProcess, SYNCHRONIZE | PROCESS_TERMINATE),
                                 inheritable(input_write, 0, DUPLICATE_SAME_ACCESS),
                                 inheritable(job, 0, DUPLICATE_SAME_ACCESS)};
        QStringList guard_args;
        for (HANDLE h : handed)
            guard_args << QString::number(quintptr(h));
        guard_args << QString::number(grace_ms);
        const bool guard_up = run(QStringLiteral(ORVIMET_FFMPEG_GUARD), guard_args, nullptr, guard);
        for (HANDLE h : handed)
            CloseHandle(h);
        // From here on only the recorder and the guard hold the job, as in the program.
        CloseHandle(std::exchange(job, nullptr));
        return guard_up;
    }

    void kill_recorder() {
        recorder.kill();
        recorder.waitForFinished(10000);
    }
    void kill_guard() {
        TerminateProcess(guard.hProcess, 9);
        WaitForSingleObject(guard.hProcess, 10000);
    }
    static bool ends_within(const PROCESS_INFORMATION &p, DWORD ms) {
        return WaitForSingleObject(p.hProcess, ms) == WAIT_OBJECT_0;
    }
    static DWORD exit_code(const PROCESS_INFORMATION &p) {
        DWORD code = 0;
        GetExitCodeProcess(p.hProcess, &code);
        return code;
    }
    // What waits unread in FFmpeg's input.
    QByteArray pending_input() const {
        DWORD available = 0;
        if (!PeekNamedPipe(input_read, nullptr, 0, nullptr, &available, nullptr) || !available)
            return {};
        QByteArray bytes(int(available), '\0');
        DWORD read = 0;
        PeekNamedPipe(input_read, bytes.data(), available, &read, nullptr, nullptr);
        return bytes.left(int(read));
    }

    PROCESS_INFORMATION ffmpeg{};
    PROCESS_INFORMATION guard{};
    QProcess recorder;

private:
    // Started with handle inheritance, without a console window; `input` as standard input.
    static bool run(const QString &program, const QStringList &args, HANDLE input,
                    PROCESS_INFORMATION &started) {
        QString line = QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
        for (const QString &arg : args)
            line += QLatin1Char(' ') + arg;
        std::wstring command = line.toStdWString();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (input) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = input;
        }
        return CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                              nullptr, nullptr, &startup, &started) != 0;
    }

    HANDLE input_read = nullptr;
    HANDLE input_write = nullptr;
    HANDLE job = nullptr;
};

// A recording of a test picture in real time until "q", into `file`.
QStringList recording_args(const QString &file, const QStringList &extra = {}) {
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                       QStringLiteral("-loglevel"), QStringLiteral("error")} +
           extra +
           QStringList{QStringLiteral("-re"),
                       QStringLiteral("-f"),
                       QStringLiteral("lavfi"),
                       QStringLiteral("-i"),
                       QStringLiteral("testsrc2=size=160x120:rate=10"),
                       QStringLiteral("-c:v"),
                       QStringLiteral("libx264"),
                       QStringLiteral("-y"),
                       QLatin1Char('"') + QDir::toNativeSeparators(file) + QLatin1Char('"')};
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

    // The session window is a top-level window of this process, never shown: a message-only
    // window would be asked nothing about the end of the session, and the setup would not find
    // it among the top-level windows.
    void sessionWindowIsAHiddenTopLevelWindow() {
        SessionWindow window({}, QString());
        const HWND hwnd = as_hwnd(window.handle());
        QVERIFY(hwnd);
        QVERIFY(!IsWindowVisible(hwnd));
        const std::vector<HWND> all = top_level_windows();
        QVERIFY(std::find(all.begin(), all.end(), hwnd) != all.end());
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        QCOMPARE(owner, GetCurrentProcessId());
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        QCOMPARE(QString::fromWCharArray(name), QStringLiteral("OrvimetScreenRecorderSession"));
    }

    // Windows' messages as a shutdown, a critical one, a cancelled one and the setup send them
    // reach the callbacks, and Windows gets its answers.
    void sessionWindowAnswersWindows() {
        QStringList seen;
        SessionCallbacks callbacks;
        callbacks.on_query = [&](bool certain) { seen << (certain ? "certain" : "query"); };
        callbacks.on_end = [&](bool ending) { seen << (ending ? "end" : "cancelled"); };
        callbacks.on_close_request = [&] { seen << "close"; };
        SessionWindow window(callbacks, QStringLiteral("Dokončuje sa nahrávka…"));
        const HWND hwnd = as_hwnd(window.handle());
        QCOMPARE(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, LPARAM(ENDSESSION_LOGOFF)),
                 LRESULT(TRUE));
        QCOMPARE(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, LPARAM(ENDSESSION_CRITICAL)),
                 LRESULT(TRUE));
        QCOMPARE(SendMessageW(hwnd, WM_ENDSESSION, FALSE, 0), LRESULT(0));
        QCOMPARE(SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0), LRESULT(0));
        // The setup posts its request; it comes through the event loop.
        const UINT close = RegisterWindowMessageW(L"OrvimetScreenRecorder.CloseRequest");
        QVERIFY(PostMessageW(hwnd, close, 0, 0));
        QTRY_COMPARE(seen.size(), 5);
        QCOMPARE(seen, QStringList({"query", "certain", "cancelled", "end", "close"}));
    }

    // The program is ended before the programs it starts (FFmpeg's console among them): it
    // finishes the recording itself before FFmpeg hears of the end. Windows may still list it
    // for the user while it finishes (no SHUTDOWN_NORETRY).
    void endedBeforeItsChildren() {
        DWORD level = 0;
        DWORD flags = 0;
        QVERIFY(GetProcessShutdownParameters(&level, &flags));
        const DWORD children = level; // what every process starts with, FFmpeg too
        end_this_program_first();
        QVERIFY(GetProcessShutdownParameters(&level, &flags));
        QVERIFY2(level > children, qPrintable(QString::number(level, 16)));
        QVERIFY(level <= 0x3FF);
        QCOMPARE(flags & SHUTDOWN_NORETRY, DWORD(0));
        SetProcessShutdownParameters(children, 0);
    }

    // At Qt's own windows the filter answers the end of the session itself: yes to the
    // question, and Qt neither asks its windows to commit and close nor quits. (Qt would close
    // the main window at the question, which asks before ending a recording, and quit at the
    // announcement while the session window still finishes the recording.)
    void qtWindowsLeaveTheSessionEndAlone() {
        QWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        NativeMessageFilter filter(nullptr, nullptr);
        qApp->installNativeEventFilter(&filter);
        int commits = 0;
        int quits = 0;
        QObject counting;
        connect(qApp, &QGuiApplication::commitDataRequest, &counting, [&] { ++commits; });
        connect(qApp, &QCoreApplication::aboutToQuit, &counting, [&] { ++quits; });
        const auto hwnd = reinterpret_cast<HWND>(widget.winId());
        QCOMPARE(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), LRESULT(TRUE));
        SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0);
        qApp->removeNativeEventFilter(&filter);
        QCOMPARE(commits, 0);
        QCOMPARE(quits, 0);
        QVERIFY(widget.isVisible());
    }

    // The guard's other ways (the recorder killed with a recording is the end-to-end check's):
    // an FFmpeg that ignores "q" gets it exactly once and is ended after the grace.
    void guardEndsAnFfmpegThatIgnoresTheStop() {
        if (real_ffmpeg().isEmpty())
            QSKIP("needs a Windows ffmpeg.exe (STANDIN_REAL_FFMPEG or the search path)");
        QTemporaryDir dir;
        GuardedFfmpeg run;
        QVERIFY(run.start(recording_args(dir.filePath("a.mp4"), {"-nostdin"}), 1000));
        run.kill_recorder();
        QVERIFY(GuardedFfmpeg::ends_within(run.ffmpeg, 30000));
        QCOMPARE(GuardedFfmpeg::exit_code(run.ffmpeg), DWORD(1)); // ended by the guard
        QCOMPARE(run.pending_input(), QByteArray("q"));
        QVERIFY(GuardedFfmpeg::ends_within(run.guard, 10000));
    }

    // FFmpeg ends first: the guard leaves at once and writes nothing.
    void guardLeavesWithAnFfmpegThatEnds() {
        if (real_ffmpeg().isEmpty())
            QSKIP("needs a Windows ffmpeg.exe (STANDIN_REAL_FFMPEG or the search path)");
        QTemporaryDir dir;
        GuardedFfmpeg run;
        QVERIFY(run.start(recording_args(dir.filePath("b.mp4"), {"-t", "1"}), 60000));
        QVERIFY(GuardedFfmpeg::ends_within(run.ffmpeg, 30000));
        QCOMPARE(GuardedFfmpeg::exit_code(run.ffmpeg), DWORD(0));
        QVERIFY(GuardedFfmpeg::ends_within(run.guard, 10000));
        QCOMPARE(run.pending_input(), QByteArray());
        QCOMPARE(run.recorder.state(), QProcess::Running);
    }

    // Once the guard has sent "q", its own end must not end FFmpeg through the job: at logoff
    // Windows may end the guard while FFmpeg still writes the file's index. The stand-in reads
    // no input, as an FFmpeg busy with its index; the guard is ended while it waits for it.
    void guardEndingAfterTheStopKeyLeavesFfmpegFinishing() {
        GuardedFfmpeg run;
        QVERIFY(run.start({QStringLiteral("--ignore-input")}, 60000,
                          QStringLiteral(ORVIMET_CHILD_REPORT)));
        run.kill_recorder();
        QTRY_COMPARE_WITH_TIMEOUT(run.pending_input(), QByteArray("q"), 20000);
        run.kill_guard();
        QVERIFY(!GuardedFfmpeg::ends_within(run.ffmpeg, 1000));
    }

    // While a recording runs, Windows has the reason to show should the user end the session.
    void sessionWindowHoldsTheReasonWhileRecording() {
        SessionWindow window({}, QStringLiteral("Dokončuje sa nahrávka…"));
        const HWND hwnd = as_hwnd(window.handle());
        QVERIFY(hwnd);
        // Wine has no ShutdownBlockReasonQuery: calling it there ends the process.
        if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            QSKIP("Wine keeps no shutdown reasons; the window's own record is tested on Linux");
        wchar_t reason[256] = {};
        DWORD length = 256;
        QVERIFY(!ShutdownBlockReasonQuery(hwnd, reason, &length));
        window.set_recording(true);
        length = 256;
        QVERIFY(ShutdownBlockReasonQuery(hwnd, reason, &length));
        QCOMPARE(QString::fromWCharArray(reason), QStringLiteral("Dokončuje sa nahrávka…"));
        window.set_recording(false);
        length = 256;
        QVERIFY(!ShutdownBlockReasonQuery(hwnd, reason, &length));
    }

    // The setup, never elevated, may ask a program started as administrator to close.
    void sessionWindowTakesTheCloseRequestFromBelow() {
        SessionWindow window({}, QString());
        QVERIFY(window.handle());
        QVERIFY(window.takes_close_request_from_below());
    }

    // Nothing outlives the recorder and the guard: the guard killed, FFmpeg records on for the
    // recorder; the recorder gone too, the job ends FFmpeg.
    void nothingOutlivesRecorderAndGuard() {
        if (real_ffmpeg().isEmpty())
            QSKIP("needs a Windows ffmpeg.exe (STANDIN_REAL_FFMPEG or the search path)");
        QTemporaryDir dir;
        GuardedFfmpeg run;
        QVERIFY(run.start(recording_args(dir.filePath("c.mp4"), {"-nostdin"}), 60000));
        run.kill_guard();
        QVERIFY(!GuardedFfmpeg::ends_within(run.ffmpeg, 1000));
        run.kill_recorder();
        QVERIFY(GuardedFfmpeg::ends_within(run.ffmpeg, 10000));
    }
};

QTEST_MAIN(TestWinPlatform)
#include "tst_win_platform.moc"

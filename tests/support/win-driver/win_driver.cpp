// Drives the real orvimet-screen-recorder.exe the way a user and Windows do:
// it starts the program, waits for its window, presses the global hotkey by
// posting WM_HOTKEY to the program's GUI thread (where Windows delivers a
// hotkey registered without a window), watches the FFmpeg child, and closes
// the window. Used by tools/windows/run-tests.sh under Wine; plain Win32 so it
// depends on nothing it is meant to check.
//
//   win_driver e2e <recorder.exe> <record-seconds>
//       single instance, hotkey ownership, one recording, orderly end
//   win_driver start-close <recorder.exe>
//       start, wait for the window, close it, expect exit status 0
//   win_driver kill-while-recording <recorder.exe> <record-seconds>
//       the recorder killed outright while it records: FFmpeg must not outlive it
//   win_driver record-until-end <recorder.exe> <record-seconds>
//       starts a recording, says "ok recording", then waits for the recorder to end
//       on its own (the caller ends the session meanwhile) and checks how it ended
//   win_driver wait-window <title> <seconds> | record-start <title> | close <title> |
//              answer <title>
//       the user's part around the setup program (tools/windows/test-installer.sh): wait
//       for a window by its title, start a recording with the hotkey, close the window,
//       press Enter in a message box

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr UINT kHotkeyId = 55201;
constexpr UINT kHotkeyModifiers = MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT;
constexpr UINT kHotkeyKey = VK_F9;
const std::wstring kAppName = L"Orvimet Screen Recorder";

int g_failures = 0;

void say(const char *verdict, const std::string &what) {
    std::printf("%s %s\n", verdict, what.c_str());
    std::fflush(stdout);
}

void check(bool ok, const std::string &what) {
    say(ok ? "ok" : "FAIL", what);
    if (!ok)
        ++g_failures;
}

struct Child {
    PROCESS_INFORMATION info{};
    bool started = false;

    bool running() const {
        return started && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT;
    }

    // Exit status, or -1 when the process did not end within the time.
    long wait_exit(DWORD timeout_ms) const {
        if (!started || WaitForSingleObject(info.hProcess, timeout_ms) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return static_cast<long>(code);
    }

    void kill_if_running() const {
        if (running()) {
            TerminateProcess(info.hProcess, 99);
            WaitForSingleObject(info.hProcess, 5000);
        }
    }

    ~Child() {
        if (started) {
            kill_if_running();
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
    }
};

bool start(const std::wstring &exe, Child &child) {
    std::wstring dir = exe;
    const auto slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? L"." : dir.substr(0, slash);
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    child.started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   dir.c_str(), &si, &child.info) != 0;
    return child.started;
}

std::wstring title_of(HWND hwnd) {
    wchar_t buffer[512] = {};
    GetWindowTextW(hwnd, buffer, 511);
    return buffer;
}

// Visible top-level windows, of every process.
std::vector<HWND> visible_windows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            if (IsWindowVisible(hwnd))
                reinterpret_cast<std::vector<HWND> *>(param)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

DWORD process_of(HWND hwnd) {
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    return owner;
}

// Visible top-level windows of one process.
std::vector<HWND> windows_of(DWORD pid) {
    std::vector<HWND> found;
    for (HWND hwnd : visible_windows())
        if (process_of(hwnd) == pid)
            found.push_back(hwnd);
    return found;
}

// The visible top-level window with exactly this title, of any process.
HWND window_titled(const std::wstring &title) {
    for (HWND hwnd : visible_windows())
        if (title_of(hwnd) == title)
            return hwnd;
    return nullptr;
}

// The main window's title is the application name, a space and the version;
// message boxes carry the application name alone.
HWND main_window_of(DWORD pid) {
    for (HWND hwnd : windows_of(pid)) {
        const std::wstring title = title_of(hwnd);
        if (title.size() > kAppName.size() && title.compare(0, kAppName.size(), kAppName) == 0 &&
            title[kAppName.size()] == L' ')
            return hwnd;
    }
    return nullptr;
}

HWND message_box_of(DWORD pid) {
    for (HWND hwnd : windows_of(pid))
        if (title_of(hwnd) == kAppName)
            return hwnd;
    return nullptr;
}

bool wait_until(const std::function<bool()> &condition, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(100);
    }
}

// Process ids of the FFmpeg children of one process; no value when the process list cannot be
// read.
std::optional<std::vector<DWORD>> ffmpeg_children(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::vector<DWORD> pids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == pid && _wcsicmp(entry.szExeFile, L"ffmpeg.exe") == 0)
            pids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return pids;
}

bool process_ends_within(DWORD pid, DWORD timeout_ms) {
    HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!handle)
        return true; // gone already
    const bool ended = WaitForSingleObject(handle, timeout_ms) == WAIT_OBJECT_0;
    CloseHandle(handle);
    return ended;
}

std::vector<DWORD> ffmpeg_pids_of(DWORD pid) {
    return ffmpeg_children(pid).value_or(std::vector<DWORD>{});
}

// How many FFmpeg children one process has; -1 when the process list cannot be read.
int ffmpeg_children_of(DWORD pid) {
    const auto children = ffmpeg_children(pid);
    return children ? int(children->size()) : -1;
}

void press_hotkey(DWORD gui_thread) {
    PostThreadMessageW(gui_thread, WM_HOTKEY, kHotkeyId,
                       MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F9));
}

// A start under Wine runs the FFmpeg probes before the window shows: allow for it.
constexpr DWORD kWindowWait = 180000;

HWND wait_for_main_window(const Child &child) {
    HWND hwnd = nullptr;
    wait_until([&] { return !child.running() || (hwnd = main_window_of(child.info.dwProcessId)); },
               kWindowWait);
    return hwnd;
}

void close_and_expect_zero(const Child &child, HWND hwnd, const char *name) {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    const long code = child.wait_exit(60000);
    check(code == 0, std::string(name) +
                         " ends with exit status 0 after its window is closed (got " +
                         std::to_string(code) + ")");
}

void check_second_instance(const std::wstring &exe, const Child &first) {
    Child second;
    check(start(exe, second), "a second instance starts");
    HWND box = nullptr;
    const bool boxed = wait_until(
        [&] { return !second.running() || (box = message_box_of(second.info.dwProcessId)); },
        60000);
    check(boxed && box != nullptr, "the second instance shows its message box");
    check(main_window_of(second.info.dwProcessId) == nullptr,
          "the second instance builds no main window");
    if (box) {
        PostMessageW(box, WM_CLOSE, 0, 0);
        if (second.wait_exit(5000) == -1 && (box = message_box_of(second.info.dwProcessId))) {
            PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
            PostMessageW(box, WM_KEYUP, VK_RETURN, 0);
        }
    }
    const long code = second.wait_exit(20000);
    check(code == 0,
          "the refused second instance exits with status 0 (got " + std::to_string(code) + ")");
    check(first.running() && main_window_of(first.info.dwProcessId) != nullptr,
          "the first instance keeps running with its window");
}

void check_hotkey_held(bool expect_held) {
    SetLastError(0);
    const BOOL mine = RegisterHotKey(nullptr, 1, kHotkeyModifiers, kHotkeyKey);
    const DWORD error = GetLastError();
    if (mine)
        UnregisterHotKey(nullptr, 1);
    if (expect_held)
        check(!mine && error == ERROR_HOTKEY_ALREADY_REGISTERED,
              "Ctrl+Shift+F9 is taken while the recorder runs (error " + std::to_string(error) +
                  ")");
    else
        check(mine != 0, "Ctrl+Shift+F9 is free again after the recorder ended");
}

void check_recording(const Child &child, DWORD gui_thread, int seconds) {
    const DWORD pid = child.info.dwProcessId;
    check(ffmpeg_children_of(pid) == 0, "no FFmpeg runs before the hotkey");
    press_hotkey(gui_thread);
    const bool started = wait_until([&] { return ffmpeg_children_of(pid) > 0; }, 30000);
    check(started, "the hotkey starts a recording (FFmpeg child running)");
    if (!started)
        return;
    Sleep(static_cast<DWORD>(seconds) * 1000);
    check(ffmpeg_children_of(pid) > 0,
          "FFmpeg still records after " + std::to_string(seconds) + " s");
    press_hotkey(gui_thread);
    const bool stopped = wait_until([&] { return ffmpeg_children_of(pid) == 0; }, 30000);
    check(stopped, "the hotkey again stops the recording (FFmpeg child ended)");
    check(child.running(), "the recorder runs on after the recording");
}

int run_e2e(const std::wstring &exe, int seconds) {
    Child first;
    if (!start(exe, first)) {
        check(false, "start the recorder");
        return 1;
    }
    HWND window = wait_for_main_window(first);
    check(window != nullptr, "the recorder shows its main window");
    if (!window)
        return 1;
    const DWORD gui_thread = GetWindowThreadProcessId(window, nullptr);
    check_hotkey_held(true);
    check_second_instance(exe, first);
    check_recording(first, gui_thread, seconds);
    // The window hid itself while recording and comes back with the outcome.
    window = wait_for_main_window(first);
    check(window != nullptr, "the main window is shown again after the recording");
    if (window)
        close_and_expect_zero(first, window, "the recorder");
    check_hotkey_held(false);
    return g_failures == 0 ? 0 : 1;
}

int run_start_close(const std::wstring &exe) {
    Child child;
    if (!start(exe, child)) {
        check(false, "start the recorder");
        return 1;
    }
    HWND window = wait_for_main_window(child);
    check(window != nullptr, "the recorder shows its main window");
    if (window)
        close_and_expect_zero(child, window, "the recorder");
    return g_failures == 0 ? 0 : 1;
}

// Starts the recorder and a hotkey recording; the FFmpeg ids, or none when that failed.
std::vector<DWORD> start_recording(const std::wstring &exe, Child &child, int seconds) {
    if (!start(exe, child)) {
        check(false, "start the recorder");
        return {};
    }
    HWND window = wait_for_main_window(child);
    check(window != nullptr, "the recorder shows its main window");
    if (!window)
        return {};
    const DWORD pid = child.info.dwProcessId;
    press_hotkey(GetWindowThreadProcessId(window, nullptr));
    std::vector<DWORD> ffmpeg;
    const bool started = wait_until([&] { return !(ffmpeg = ffmpeg_pids_of(pid)).empty(); }, 30000);
    check(started, "the hotkey starts a recording (FFmpeg child running)");
    if (started)
        Sleep(static_cast<DWORD>(seconds) * 1000);
    return ffmpeg;
}

int run_kill_while_recording(const std::wstring &exe, int seconds) {
    Child child;
    const std::vector<DWORD> ffmpeg = start_recording(exe, child, seconds);
    if (ffmpeg.empty())
        return 1;
    TerminateProcess(child.info.hProcess, 1);
    check(child.wait_exit(10000) != -1, "the recorder is killed");
    bool all_ended = true;
    for (DWORD pid : ffmpeg)
        all_ended = process_ends_within(pid, 15000) && all_ended;
    check(all_ended, "FFmpeg ends with the killed recorder (it records on no longer)");
    for (DWORD pid : ffmpeg) { // leave nothing behind for the next check
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
            TerminateProcess(h, 1);
            CloseHandle(h);
        }
    }
    return g_failures == 0 ? 0 : 1;
}

int run_record_until_end(const std::wstring &exe, int seconds) {
    Child child;
    const std::vector<DWORD> ffmpeg = start_recording(exe, child, seconds);
    if (ffmpeg.empty())
        return 1;
    say("ok", "recording");
    const long code = child.wait_exit(180000);
    check(code == 0, "the recorder ends with status 0 at the end of the session (got " +
                         std::to_string(code) + ")");
    bool all_ended = true;
    for (DWORD pid : ffmpeg)
        all_ended = process_ends_within(pid, 5000) && all_ended;
    check(all_ended, "no FFmpeg is left after the end of the session");
    return g_failures == 0 ? 0 : 1;
}

// ---- the user's part around the setup program (tools/windows/test-installer.sh) ----

int run_wait_window(const std::wstring &title, int seconds) {
    const bool found =
        wait_until([&] { return window_titled(title) != nullptr; }, DWORD(seconds) * 1000);
    say(found ? "ok" : "FAIL", found ? "window shown" : "no such window");
    return found ? 0 : 1;
}

// The window with this title, or a failure said aloud.
HWND titled_or_fail(const std::wstring &title) {
    HWND hwnd = window_titled(title);
    if (!hwnd)
        say("FAIL", "no such window");
    return hwnd;
}

// Presses the hotkey once and waits for FFmpeg to start as the window's program's child.
int run_record_start(const std::wstring &title) {
    HWND hwnd = titled_or_fail(title);
    if (!hwnd)
        return 1;
    DWORD pid = 0;
    press_hotkey(GetWindowThreadProcessId(hwnd, &pid));
    const bool reached = wait_until([&] { return ffmpeg_children_of(pid) > 0; }, 60000);
    say(reached ? "ok" : "FAIL", reached ? "recording" : "FFmpeg did not follow the hotkey");
    return reached ? 0 : 1;
}

int run_close(const std::wstring &title) {
    HWND hwnd = titled_or_fail(title);
    if (!hwnd)
        return 1;
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return 0;
}

// Enter in the window: a message box's default button.
int run_answer(const std::wstring &title) {
    HWND hwnd = titled_or_fail(title);
    if (!hwnd)
        return 1;
    PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(hwnd, WM_KEYUP, VK_RETURN, 0);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc >= 4 && std::wcscmp(argv[1], L"e2e") == 0)
        return run_e2e(argv[2], _wtoi(argv[3]));
    if (argc >= 3 && std::wcscmp(argv[1], L"start-close") == 0)
        return run_start_close(argv[2]);
    if (argc >= 4 && std::wcscmp(argv[1], L"kill-while-recording") == 0)
        return run_kill_while_recording(argv[2], _wtoi(argv[3]));
    if (argc >= 4 && std::wcscmp(argv[1], L"record-until-end") == 0)
        return run_record_until_end(argv[2], _wtoi(argv[3]));
    if (argc >= 4 && std::wcscmp(argv[1], L"wait-window") == 0)
        return run_wait_window(argv[2], _wtoi(argv[3]));
    if (argc >= 3 && std::wcscmp(argv[1], L"record-start") == 0)
        return run_record_start(argv[2]);
    if (argc >= 3 && std::wcscmp(argv[1], L"close") == 0)
        return run_close(argv[2]);
    if (argc >= 3 && std::wcscmp(argv[1], L"answer") == 0)
        return run_answer(argv[2]);
    std::fprintf(stderr, "usage: win_driver e2e <exe> <seconds> | start-close <exe> | "
                         "kill-while-recording <exe> <seconds> | "
                         "record-until-end <exe> <seconds> | wait-window <title> <seconds> | "
                         "record-start <title> | close <title> | answer <title>\n");
    return 2;
}

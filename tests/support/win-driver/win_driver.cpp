// Drives the real orvimet-screen-recorder.exe the way a user and Windows do:
// it starts the program, waits for its window, presses the global hotkey by
// posting WM_HOTKEY to the program's GUI thread (where Windows delivers a
// hotkey registered without a window), watches the FFmpeg child, and closes
// the window. Used by tools/windows/run-tests.sh under Wine; plain Win32 so it
// depends on nothing it is meant to check.
//
//   win_driver e2e <recorder.exe> <record-seconds> <folder>
//       from a known store (recordings into <folder>, no audio, 24 fps): single instance,
//       hotkey ownership, one recording, orderly end; the recording as FFmpeg reads it;
//       the settings written back, and kept unchanged by a second start
//   win_driver kill-while-recording <recorder.exe> <record-seconds> <folder>
//       the recorder killed outright (taskkill /f /im) while it records: its guard has
//       FFmpeg finish the file, which plays, and nothing of the recording is left running
//   win_driver record-until-end <recorder.exe> <record-seconds> <folder>
//       starts the recorder with --tray (no window ever shown) and a recording by the
//       hotkey, says "ok recording", then waits for the recorder to end on its own (the
//       caller ends the session meanwhile) and checks how it ended, that the recording
//       plays and that the settings were saved at the end
//   win_driver wait-window <title> <seconds> | record-start <title> | close <title> |
//              answer <title>
//       the user's part around the setup program (tools/windows/test-installer.sh): wait
//       for a window by its title, start a recording with the hotkey, close the window,
//       press Enter in a message box
//   win_driver wait-program <seconds> | record-program | foreign-window <title>
//       the same for a program started with --tray, found by its hidden session window
//       (ready, a recording by the hotkey); and a window of the driver's own with the
//       given title, kept until something closes it (the exit status then is 0)
//   win_driver ffmpeg7-record <recorder.exe> <ffmpeg.exe> <folder> <desktop|monitor>
//              <stored encoder> <record-seconds>
//       the recorder with that FFmpeg as its stored one and that encoder stored as the
//       wanted one: a hotkey recording of the whole desktop or of the first monitor (a region
//       of the desktop), FFmpeg's exact command line, one FFmpeg run for the whole recording,
//       "q" ending it with status 0, the MP4 as that FFmpeg reads and decodes it, and the
//       encoder the recorder stores back (tools/windows/e2e-ffmpeg7.sh)
//   win_driver startup <recorder.exe> <ffmpeg.exe> <folder>
//       one start with that FFmpeg stored: says "startup_ms N", from the start to the main
//       window shown, then closes it (bench/wine-startup)
//   win_driver run-line <program> <arguments>
//       starts the program with exactly this command line, "<program>" <arguments>, as
//       PowerShell's Start-Process and deployment tools build one (each argument with a space
//       quoted as a whole), waits for it and ends with its exit code (the setup's switches)
//   win_driver monitors <recorder.exe> <record-seconds> <folder>
//       on two monitors (the second one left of the primary): the window centred on the
//       monitor with the pointer; the stored choice of the left monitor recorded through the
//       hotkey, at that monitor's size; the choice kept at the end and by a restart
//   win_driver audio-record <recorder.exe> <ffmpeg.exe> <folder> <linux-folder>
//              <desktop|monitor> <record-seconds> <device> [<device>]
//       with PulseAudio running: plugs in the known devices (tests/support/tones.h) and plays
//       their tones, has the recorder with that FFmpeg stored record the devices named (by
//       their sinks, "mic" and "line") through the hotkey, the whole desktop or the first
//       monitor; each device by its DirectShow name on FFmpeg's command line, "q" ending it
//       with status 0, the choices stored back, and the recording read back: H.264 and AAC,
//       each tone for as long as the picture and at its level, no other tone
//       (tools/windows/e2e-audio.sh; <linux-folder> is the runner's scratch folder)

#include "../tones.h"
#include "../win_text.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr UINT kHotkeyId = 55201;
// The program's hidden session window (platform/session_window.h).
const wchar_t *const kSessionClass = L"OrvimetScreenRecorderSession";
const wchar_t *const kGuardExe = L"orvimet-ffmpeg-guard.exe";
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

bool start(const std::wstring &exe, Child &child, const std::wstring &arguments = {}) {
    std::wstring dir = exe;
    const auto slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? L"." : dir.substr(0, slash);
    std::wstring command = L"\"" + exe + L"\"";
    if (!arguments.empty())
        command += L" " + arguments;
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

// The same, looking every 10 ms: for timings.
bool wait_until_fine(const std::function<bool()> &condition, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(10);
    }
}

// Process ids of the children of one process with this image name (the parent may be gone
// already); no value when the process list cannot be read.
std::optional<std::vector<DWORD>> children_named(DWORD pid, const wchar_t *image) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::vector<DWORD> pids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == pid && _wcsicmp(entry.szExeFile, image) == 0)
            pids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return pids;
}

std::optional<std::vector<DWORD>> ffmpeg_children(DWORD pid) {
    return children_named(pid, L"ffmpeg.exe");
}

// The hidden session window of a process, or of any process when `pid` is 0.
HWND session_window_of(DWORD pid) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, kSessionClass, nullptr)))
        if (pid == 0 || process_of(found) == pid)
            return found;
    return nullptr;
}

// Runs a command line and waits for it; its exit status, or -1.
long run_command(std::wstring command) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return long(code);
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

// ---- the program's store: HKCU\Software\Orvimet\ScreenRecorder ----

const wchar_t *const kStoreKey = L"Software\\Orvimet\\ScreenRecorder";

bool set_value(HKEY key, const wchar_t *name, DWORD type, const void *data, size_t size) {
    return RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), DWORD(size)) ==
           ERROR_SUCCESS;
}

bool set_text(HKEY key, const wchar_t *name, const std::wstring &text) {
    return set_value(key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

// A known starting point: recordings into `folder`, no audio device (Wine has none), and a frame
// rate other than the default, which the program must load, keep and save back.
bool prepare_store(const std::wstring &folder, DWORD fps) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orvimet");
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kStoreKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = set_text(key, L"output_dir", folder) && set_text(key, L"audio", L"false") &&
                    set_value(key, L"fps", REG_DWORD, &fps, sizeof fps);
    RegCloseKey(key);
    return ok;
}

struct StoredValue {
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const StoredValue &) const = default;
};

// Every value under the program's key, by name.
std::map<std::wstring, StoredValue> stored_values() {
    std::map<std::wstring, StoredValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kStoreKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD name_size = 256;
        BYTE data[4096];
        DWORD data_size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, data, &data_size) !=
            ERROR_SUCCESS)
            break;
        values[std::wstring(name, name_size)] = {type, std::vector<BYTE>(data, data + data_size)};
    }
    RegCloseKey(key);
    return values;
}

// The text of a stored string, or the number of a stored DWORD written out; empty when the
// value is missing.
std::wstring text_of(const std::map<std::wstring, StoredValue> &values, const wchar_t *name) {
    const auto found = values.find(name);
    if (found == values.end())
        return {};
    const StoredValue &value = found->second;
    if (value.type == REG_DWORD && value.data.size() == sizeof(DWORD))
        return std::to_wstring(*reinterpret_cast<const DWORD *>(value.data.data()));
    if (value.type == REG_SZ)
        return std::wstring(reinterpret_cast<const wchar_t *>(value.data.data()),
                            value.data.size() / sizeof(wchar_t))
            .c_str(); // up to the terminating zero
    return L"?";
}

void check_store(const std::wstring &folder) {
    const auto values = stored_values();
    std::string missing;
    for (const wchar_t *name : {L"ffmpeg", L"output_dir", L"fps", L"encoder", L"quality", L"cursor",
                                L"hide_window", L"audio", L"audio2"})
        if (!values.count(name)) {
            missing += ' ';
            missing += narrow(name);
        }
    std::string what = "the settings land in HKCU\\Software\\Orvimet\\ScreenRecorder";
    if (!missing.empty())
        what.append(" (missing:").append(missing).append(")");
    check(missing.empty(), what);
    const std::wstring fps = text_of(values, L"fps");
    check(fps == L"24",
          "the stored frame rate 24 is loaded and saved back (got '" + narrow(fps) + "')");
    const std::wstring dir = text_of(values, L"output_dir");
    check(dir == folder, "the stored output folder is kept (got '" + narrow(dir) + "')");
}

// ---- the recording, as FFmpeg reads it ----

// The newest zaznam_*.mp4 in the folder (the names sort by time), or empty.
std::wstring newest_recording(const std::wstring &folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\zaznam_*.mp4").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    std::wstring newest;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && newest < found.cFileName)
            newest = found.cFileName;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return newest.empty() ? newest : folder + L"\\" + newest;
}

struct VideoFacts {
    std::string codec;
    bool yuv420p = false;
    int width = 0;
    int height = 0;
    double seconds = -1;
    std::string report; // FFmpeg's own lines about the file, for a failure message
};

// What `ffmpeg -i` says of the file's first video stream and its length.
VideoFacts read_video(const std::wstring &ffmpeg, const std::wstring &file) {
    VideoFacts facts;
    const std::wstring command = L"\"\"" + ffmpeg + L"\" -hide_banner -i \"" + file + L"\" 2>&1\"";
    FILE *pipe = _wpopen(command.c_str(), L"rb");
    if (!pipe)
        return facts;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        facts.report.append(buffer, got);
    _pclose(pipe);
    std::smatch match;
    if (std::regex_search(facts.report, match,
                          std::regex(R"(Duration: (\d+):(\d+):(\d+(\.\d+)?))")))
        facts.seconds = std::stod(match[1]) * 3600 + std::stod(match[2]) * 60 + std::stod(match[3]);
    if (std::regex_search(facts.report, match, std::regex(R"(Video: ([a-z0-9]+)([^\r\n]*))"))) {
        facts.codec = match[1];
        const std::string rest = match[2];
        facts.yuv420p = rest.find("yuv420p") != std::string::npos;
        std::smatch size;
        if (std::regex_search(rest, size, std::regex(R"(, (\d+)x(\d+))"))) {
            facts.width = std::stoi(size[1]);
            facts.height = std::stoi(size[2]);
        }
    }
    return facts;
}

// ffmpeg.exe beside the recorder, where the tests put it.
std::wstring ffmpeg_beside(const std::wstring &exe) {
    const auto slash = exe.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring(L".") : exe.substr(0, slash)) +
           L"\\ffmpeg.exe";
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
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

// FFmpeg makes the recording's file once its inputs are open and its first picture is through,
// which under Wine on a busy machine takes seconds after it starts; the time recorded counts
// from there.
bool wait_recording_file(const std::wstring &folder) {
    const bool made = wait_until([&] { return !newest_recording(folder).empty(); }, 60000);
    check(made, "FFmpeg makes the recording's file");
    return made;
}

// Starts the recorder and waits for its main window; none when either fails.
HWND start_shown(const std::wstring &exe, Child &child) {
    if (!start(exe, child)) {
        check(false, "start the recorder");
        return nullptr;
    }
    HWND window = wait_for_main_window(child);
    check(window != nullptr, "the recorder shows its main window");
    return window;
}

// The hotkey pressed while no FFmpeg runs, and the recording's FFmpeg it starts, opened to be
// waited for and looked at (its id first in `pids`); none when that fails.
HANDLE hotkey_recording(DWORD pid, DWORD gui_thread, std::vector<DWORD> &pids) {
    check(ffmpeg_children_of(pid) == 0, "no FFmpeg runs before the hotkey");
    press_hotkey(gui_thread);
    check(wait_until([&] { return !(pids = ffmpeg_pids_of(pid)).empty(); }, 30000),
          "the hotkey starts a recording (FFmpeg child running)");
    if (pids.empty())
        return nullptr;
    HANDLE recording =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pids.front());
    check(recording != nullptr, "the recording's FFmpeg can be looked at");
    return recording;
}

struct Ending {
    bool ended; // within 14 s
    DWORD code;
};

// The hotkey pressed again, and how the recording's FFmpeg ended; the handle is closed.
Ending end_by_hotkey(HANDLE recording, DWORD gui_thread) {
    press_hotkey(gui_thread);
    const bool ended = WaitForSingleObject(recording, 14000) == WAIT_OBJECT_0;
    DWORD code = 0;
    GetExitCodeProcess(recording, &code);
    CloseHandle(recording);
    return {ended, code};
}

void check_recording(const Child &child, DWORD gui_thread, int seconds,
                     const std::wstring &folder) {
    const DWORD pid = child.info.dwProcessId;
    check(ffmpeg_children_of(pid) == 0, "no FFmpeg runs before the hotkey");
    press_hotkey(gui_thread);
    const bool started = wait_until([&] { return ffmpeg_children_of(pid) > 0; }, 30000);
    check(started, "the hotkey starts a recording (FFmpeg child running)");
    if (!started)
        return;
    wait_recording_file(folder);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    check(ffmpeg_children_of(pid) > 0,
          "FFmpeg still records after " + std::to_string(seconds) + " s");
    press_hotkey(gui_thread);
    const bool stopped = wait_until([&] { return ffmpeg_children_of(pid) == 0; }, 30000);
    check(stopped, "the hotkey again stops the recording (FFmpeg child ended)");
    check(child.running(), "the recorder runs on after the recording");
}

// The whole recording: H.264 in yuv420p, the whole desktop in even sizes, about as long as it
// was recorded.
void check_full_recording(const std::wstring &exe, const std::wstring &file) {
    check(!file.empty(), "a zaznam_*.mp4 lands in the chosen folder");
    if (file.empty())
        return;
    const VideoFacts video = read_video(ffmpeg_beside(exe), file);
    check(video.codec == "h264", "the recording is H.264 (got '" + video.codec + "')");
    check(video.yuv420p, "the recording is yuv420p");
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const std::string size = std::to_string(video.width) + "x" + std::to_string(video.height);
    check(video.width == width && video.height == height && width % 2 == 0 && height % 2 == 0,
          "the recording is the whole " + std::to_string(width) + "x" + std::to_string(height) +
              " desktop, even (got " + size + ")");
    check(video.seconds >= 2 && video.seconds <= 60,
          "the recording lasts 2 to 60 s (got " + seconds_text(video.seconds) + ")");
}

int run_start_close(const std::wstring &exe, const std::string &name) {
    Child child;
    if (!start(exe, child)) {
        check(false, "start " + name);
        return 1;
    }
    HWND window = wait_for_main_window(child);
    check(window != nullptr, name + " shows its main window");
    if (window)
        close_and_expect_zero(child, window, name.c_str());
    return g_failures == 0 ? 0 : 1;
}

int run_e2e(const std::wstring &exe, int seconds, const std::wstring &folder) {
    if (!prepare_store(folder, 24)) {
        check(false, "write the program's starting settings");
        return 1;
    }
    Child first;
    HWND window = start_shown(exe, first);
    if (!window)
        return 1;
    const DWORD gui_thread = GetWindowThreadProcessId(window, nullptr);
    check_hotkey_held(true);
    check_second_instance(exe, first);
    check_recording(first, gui_thread, seconds, folder);
    // The window hid itself while recording and comes back with the outcome.
    window = wait_for_main_window(first);
    check(window != nullptr, "the main window is shown again after the recording");
    if (window)
        close_and_expect_zero(first, window, "the recorder");
    check_hotkey_held(false);
    check_full_recording(exe, newest_recording(folder));

    // The settings the program wrote at its end, and a second start that keeps them.
    check_store(folder);
    const auto before = stored_values();
    run_start_close(exe, "the recorder started again");
    check(!before.empty() && stored_values() == before, "the settings survive a restart unchanged");
    return g_failures == 0 ? 0 : 1;
}

// Starts the recorder at 15 fps into `folder` (with --tray when `tray`: no window shown) and a
// hotkey recording; the FFmpeg ids, or none when that failed.
std::vector<DWORD> start_recording(const std::wstring &exe, Child &child, int seconds,
                                   const std::wstring &folder, bool tray) {
    if (!prepare_store(folder, 15)) {
        check(false, "write the program's starting settings");
        return {};
    }
    if (!start(exe, child, tray ? L"--tray" : L"")) {
        check(false, "start the recorder");
        return {};
    }
    const DWORD pid = child.info.dwProcessId;
    HWND window = nullptr;
    if (tray) {
        wait_until([&] { return !child.running() || (window = session_window_of(pid)); },
                   kWindowWait);
        check(window != nullptr, "the recorder started with --tray is up (its session window)");
        // The balloon may take a moment; the main window must never come.
        check(window && !wait_until([&] { return main_window_of(pid) != nullptr; }, 2000),
              "started with --tray, it shows no window");
    } else {
        window = wait_for_main_window(child);
        check(window != nullptr, "the recorder shows its main window");
    }
    if (!window)
        return {};
    press_hotkey(GetWindowThreadProcessId(window, nullptr));
    // The recording's FFmpeg, not a probe the window runs meanwhile: the one that made the file.
    std::vector<DWORD> ffmpeg;
    const bool started = wait_until(
        [&] {
            return !newest_recording(folder).empty() && !(ffmpeg = ffmpeg_pids_of(pid)).empty();
        },
        60000);
    check(started, "the hotkey starts a recording (FFmpeg child running, its file made)");
    if (started)
        Sleep(static_cast<DWORD>(seconds) * 1000);
    return ffmpeg;
}

// The newest recording as that FFmpeg reads it: H.264 and at least a second, which needs the
// index FFmpeg writes at its end.
void check_playable(const std::wstring &exe, const std::wstring &folder) {
    const std::wstring file = newest_recording(folder);
    const VideoFacts video = file.empty() ? VideoFacts{} : read_video(ffmpeg_beside(exe), file);
    check(video.codec == "h264" && video.seconds >= 1,
          "the recording is a playable H.264 MP4 (" + seconds_text(video.seconds) + " s)" +
              (video.codec == "h264" ? std::string() : ": " + video.report));
}

bool all_end_within(const std::vector<DWORD> &pids, DWORD timeout_ms) {
    bool ended = true;
    for (DWORD pid : pids)
        ended = process_ends_within(pid, timeout_ms) && ended;
    return ended;
}

void terminate_all(const std::vector<DWORD> &pids) {
    for (DWORD pid : pids) {
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
            TerminateProcess(h, 1);
            CloseHandle(h);
        }
    }
}

int run_kill_while_recording(const std::wstring &exe, int seconds, const std::wstring &folder) {
    Child child;
    const std::vector<DWORD> ffmpeg = start_recording(exe, child, seconds, folder, true);
    if (ffmpeg.empty())
        return 1;
    const DWORD pid = child.info.dwProcessId;
    const std::vector<DWORD> guards = children_named(pid, kGuardExe).value_or(std::vector<DWORD>{});
    check(!guards.empty(), "a guard (orvimet-ffmpeg-guard.exe) runs beside FFmpeg");
    // By the program's image name, as a user or a script ends it: the guard has a name of its
    // own and stays.
    const long taskkill = run_command(L"taskkill.exe /f /im orvimet-screen-recorder.exe");
    check(child.wait_exit(10000) != -1,
          "taskkill /f /im ends the recorder (taskkill status " + std::to_string(taskkill) + ")");
    check(all_end_within(ffmpeg, 30000), "FFmpeg ends after the recorder was killed");
    check(all_end_within(guards, 10000), "the guard ends with FFmpeg");
    check(ffmpeg_pids_of(pid).empty() &&
              children_named(pid, kGuardExe).value_or(std::vector<DWORD>{}).empty(),
          "no ffmpeg.exe and no guard of the killed recorder is left");
    check_playable(exe, folder);
    terminate_all(ffmpeg); // leave nothing behind for the next check
    terminate_all(guards);
    return g_failures == 0 ? 0 : 1;
}

int run_record_until_end(const std::wstring &exe, int seconds, const std::wstring &folder) {
    Child child;
    const std::vector<DWORD> ffmpeg = start_recording(exe, child, seconds, folder, true);
    if (ffmpeg.empty())
        return 1;
    // Changed behind the program's back: only a save at the end puts the frame rate back.
    HKEY key = nullptr;
    const DWORD spoiled = 60;
    const bool spoilt =
        RegOpenKeyExW(HKEY_CURRENT_USER, kStoreKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS &&
        set_value(key, L"fps", REG_DWORD, &spoiled, sizeof spoiled) &&
        RegDeleteValueW(key, L"hide_window") == ERROR_SUCCESS;
    if (key)
        RegCloseKey(key);
    check(spoilt, "change the stored settings during the recording");
    say("ok", "recording");
    const long code = child.wait_exit(180000);
    check(code == 0, "the recorder ends with status 0 at the end of the session (got " +
                         std::to_string(code) + ")");
    check(all_end_within(ffmpeg, 5000), "no FFmpeg is left after the end of the session");
    check_playable(exe, folder);
    const auto values = stored_values();
    const std::wstring fps = text_of(values, L"fps");
    check(fps == L"15" && values.count(L"hide_window"),
          "the settings were saved at the end of the session (fps '" + narrow(fps) + "')");
    return g_failures == 0 ? 0 : 1;
}

// ---- FFmpeg 7 for Windows (tools/windows/e2e-ffmpeg7.sh, bench/wine-startup) ----

// The command line another process was started with, read from its process block; empty when
// it cannot be read.
std::wstring command_line_of(HANDLE process) {
    using QueryInformation = NTSTATUS(NTAPI *)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryInformation>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (!query || query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return {};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, &got) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, &got))
        return {};
    std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!text.empty() && !ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(),
                                            parameters.CommandLine.Length, &got))
        return {};
    return text;
}

// A command line split by the rules programs use for their arguments.
std::vector<std::wstring> split_command_line(const std::wstring &line) {
    std::vector<std::wstring> args;
    int count = 0;
    if (wchar_t **list = CommandLineToArgvW(line.c_str(), &count)) {
        for (int i = 0; i < count; ++i)
            args.emplace_back(list[i]);
        LocalFree(list);
    }
    return args;
}

std::wstring lowered(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return text;
}

std::string joined(const std::vector<std::wstring> &args) {
    std::string text;
    for (const std::wstring &arg : args)
        text.append(text.empty() ? "" : " ").append(narrow(arg));
    return text;
}

// Starts a program with its arguments and waits for it; its exit status and everything it
// printed, or -1 when it could not be started or did not end within the time.
long run_program(const std::wstring &exe, const std::wstring &args, std::string &output,
                 DWORD timeout_ms) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        return -1;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = write_end;
    si.hStdError = write_end;
    std::wstring command = L"\"" + exe + L"\" " + args;
    PROCESS_INFORMATION info{};
    const bool started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &info) != 0;
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return -1;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    CloseHandle(read_end);
    long code = -1;
    DWORD status = 0;
    if (WaitForSingleObject(info.hProcess, timeout_ms) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(info.hProcess, &status))
        code = long(status);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

// A known starting point for a recording with this FFmpeg: stored as the user's own path, the
// encoder stored as the wanted one, no audio, the window kept on screen, 15 fps, the whole
// desktop or the first monitor.
bool prepare_ffmpeg7_store(const std::wstring &ffmpeg, const std::wstring &folder,
                           const std::wstring &encoder, DWORD monitor) {
    if (!prepare_store(folder, 15))
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kStoreKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const bool ok = set_text(key, L"ffmpeg", ffmpeg) && set_text(key, L"encoder", encoder) &&
                    set_text(key, L"hide_window", L"false") && set_text(key, L"mode", L"full") &&
                    set_value(key, L"monitor", REG_DWORD, &monitor, sizeof monitor);
    RegCloseKey(key);
    return ok;
}

// The arguments the recorder must give FFmpeg for a GDI recording at 15 fps with libx264 at
// medium quality, without sound: of the whole desktop, or of a region given as its left, top,
// width and height. The output path comes last and is checked apart.
std::vector<std::wstring> gdi_arguments(const std::optional<RECT> &region) {
    std::vector<std::wstring> args{L"-hide_banner",
                                   L"-y",
                                   L"-loglevel",
                                   L"info",
                                   L"-nostats",
                                   L"-thread_queue_size",
                                   L"1024",
                                   L"-f",
                                   L"gdigrab",
                                   L"-framerate",
                                   L"15",
                                   L"-draw_mouse",
                                   L"1"};
    if (region) {
        args.insert(args.end(), {L"-offset_x", std::to_wstring(region->left), L"-offset_y",
                                 std::to_wstring(region->top), L"-video_size",
                                 std::to_wstring(region->right - region->left) + L"x" +
                                     std::to_wstring(region->bottom - region->top)});
    }
    args.insert(args.end(),
                {L"-i", L"desktop", L"-filter_complex",
                 L"[0:v]crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p[v]", L"-map", L"[v]",
                 L"-c:v", L"libx264", L"-preset", L"veryfast", L"-crf", L"23", L"-r", L"15"});
    return args;
}

// The primary monitor, as the recorder's first monitor entry, with even sizes.
RECT primary_monitor_evened() {
    RECT rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    rect.right = rect.left + (rect.right - rect.left) / 2 * 2;
    rect.bottom = rect.top + (rect.bottom - rect.top) / 2 * 2;
    return rect;
}

// What the FFmpeg of a recording was started with, checked against what the recorder must say.
void check_ffmpeg_command(HANDLE ffmpeg_process, const std::wstring &ffmpeg,
                          const std::wstring &folder, const std::vector<std::wstring> &expected) {
    const std::vector<std::wstring> args = split_command_line(command_line_of(ffmpeg_process));
    check(!args.empty() && lowered(args.front()) == lowered(ffmpeg),
          "the recording runs the stored FFmpeg (" + (args.empty() ? "?" : narrow(args.front())) +
              ")");
    if (args.size() < 2)
        return;
    const std::vector<std::wstring> given(args.begin() + 1, args.end() - 1);
    check(given == expected, "FFmpeg's arguments are exactly " + joined(expected) +
                                 " and the file (got " + joined(given) + ")");
    const std::wstring output = args.back();
    const std::wstring prefix = folder + L"\\zaznam_";
    check(output.size() > prefix.size() + 4 && output.compare(0, prefix.size(), prefix) == 0 &&
              output.compare(output.size() - 4, 4, L".mp4") == 0,
          "the file is a zaznam_*.mp4 in the chosen folder (" + narrow(output) + ")");
}

// The recording as that FFmpeg reads it (H.264, yuv420p, the size) and decodes it to the end
// without a complaint.
void check_playable(const std::wstring &ffmpeg, const std::wstring &file, LONG width, LONG height) {
    check(!file.empty(), "a zaznam_*.mp4 lands in the chosen folder");
    if (file.empty())
        return;
    const VideoFacts video = read_video(ffmpeg, file);
    const std::string size = std::to_string(video.width) + "x" + std::to_string(video.height);
    check(video.codec == "h264" && video.yuv420p,
          "the recording is H.264 in yuv420p (got '" + video.codec + "')");
    check(video.width == width && video.height == height,
          "the recording is " + std::to_string(width) + "x" + std::to_string(height) + " (got " +
              size + ")");
    check(video.seconds >= 2 && video.seconds <= 60,
          "the recording lasts 2 to 60 s (got " + seconds_text(video.seconds) + ")");
    std::string complaints;
    const long code =
        run_program(ffmpeg, L"-v error -i \"" + file + L"\" -f null -", complaints, 120000);
    check(code == 0 && complaints.find_first_not_of(" \r\n") == std::string::npos,
          "FFmpeg decodes every frame of it without an error (exit " + std::to_string(code) +
              (complaints.empty() ? std::string() : ": " + complaints.substr(0, 300)) + ")");
}

int run_ffmpeg7_record(const std::wstring &exe, const std::wstring &ffmpeg,
                       const std::wstring &folder, const std::wstring &mode,
                       const std::wstring &encoder, int seconds) {
    const bool monitor = mode == L"monitor";
    if (!prepare_ffmpeg7_store(ffmpeg, folder, encoder, monitor ? 1 : 0)) {
        check(false, "write the program's starting settings");
        return 1;
    }
    Child child;
    const ULONGLONG started = GetTickCount64();
    HWND window = start_shown(exe, child);
    if (!window)
        return 1;
    std::printf("info window shown %.1f s after the start\n",
                (GetTickCount64() - started) / 1000.0);
    const DWORD pid = child.info.dwProcessId;
    const DWORD gui_thread = GetWindowThreadProcessId(window, nullptr);
    std::vector<DWORD> pids;
    HANDLE recording = hotkey_recording(pid, gui_thread, pids);
    if (!recording)
        return 1;
    const std::optional<RECT> region =
        monitor ? std::optional<RECT>(primary_monitor_evened()) : std::nullopt;
    check_ffmpeg_command(recording, ffmpeg, folder, gdi_arguments(region));
    wait_recording_file(folder);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    // A fast-capture attempt that failed would have been replaced by a second FFmpeg by now.
    check(WaitForSingleObject(recording, 0) == WAIT_TIMEOUT && ffmpeg_pids_of(pid) == pids,
          "the same FFmpeg still records after " + std::to_string(seconds) +
              " s (no second start)");
    const ULONGLONG stop = GetTickCount64();
    const Ending end = end_by_hotkey(recording, gui_thread);
    check(end.ended && end.code == 0,
          "\"q\" ends FFmpeg with status 0 (" +
              (end.ended ? "status " + std::to_string(end.code) + " after " +
                               seconds_text((GetTickCount64() - stop) / 1000.0) + " s"
                         : std::string("still running after 14 s")) +
              ")");
    check(wait_until([&] { return ffmpeg_children_of(pid) == 0; }, 5000),
          "no FFmpeg of the recorder is left");
    if ((window = wait_for_main_window(child)))
        close_and_expect_zero(child, window, "the recorder");
    const RECT size = region.value_or(
        RECT{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)});
    check_playable(ffmpeg, newest_recording(folder), size.right - size.left,
                   size.bottom - size.top);
    const std::wstring kept = text_of(stored_values(), L"encoder");
    check(kept == L"libx264", "the recorder offered no " + narrow(encoder) +
                                  ", so it recorded with libx264 and stores that (got '" +
                                  narrow(kept) + "')");
    return g_failures == 0 ? 0 : 1;
}

int run_startup(const std::wstring &exe, const std::wstring &ffmpeg, const std::wstring &folder) {
    if (!prepare_ffmpeg7_store(ffmpeg, folder, L"libx264", 0)) {
        check(false, "write the program's starting settings");
        return 1;
    }
    Child child;
    LARGE_INTEGER frequency{};
    LARGE_INTEGER begin{};
    LARGE_INTEGER end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    if (!start(exe, child)) {
        check(false, "start the recorder");
        return 1;
    }
    HWND window = nullptr;
    const bool shown = wait_until_fine(
        [&] { return !child.running() || (window = main_window_of(child.info.dwProcessId)); },
        kWindowWait);
    QueryPerformanceCounter(&end);
    if (!shown || !window) {
        check(false, "the recorder shows its main window");
        return 1;
    }
    std::printf("startup_ms %lld\n", (end.QuadPart - begin.QuadPart) * 1000 / frequency.QuadPart);
    std::fflush(stdout);
    close_and_expect_zero(child, window, "the recorder");
    return g_failures == 0 ? 0 : 1;
}

// ---- two monitors (tools/windows/e2e-monitors.sh) ----

// The size of a file in bytes; 0 when there is none.
unsigned long long file_size(const std::wstring &path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The rectangle of the monitor that holds `point`, from Windows' own list.
RECT monitor_at(POINT point) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcMonitor;
}

POINT centre_of(const RECT &rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The window lies wholly on `monitor`, its centre in the monitor's middle third: a window opens
// centred on the monitor that holds the pointer, not on the desktop of all monitors, across
// their border.
void check_centred_on(HWND window, const RECT &monitor, const std::string &which) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const long width = monitor.right - monitor.left;
    const long height = monitor.bottom - monitor.top;
    const POINT centre = centre_of(rect);
    const bool inside = rect.left >= monitor.left && rect.right <= monitor.right &&
                        rect.top >= monitor.top && rect.bottom <= monitor.bottom;
    const bool centred =
        centre.x >= monitor.left + width / 3 && centre.x <= monitor.right - width / 3 &&
        centre.y >= monitor.top + height / 3 && centre.y <= monitor.bottom - height / 3;
    check(inside && centred, "the main window opens centred on the " + which + " (at " +
                                 std::to_string(rect.left) + "," + std::to_string(rect.top) +
                                 " to " + std::to_string(rect.right) + "," +
                                 std::to_string(rect.bottom) + ")");
}

// A window over `monitor` whose picture changes all the time, like a video playing there: the
// recording of that monitor then grows with every picture FFmpeg encodes, which is how the
// driver sees that pictures arrive. Its own thread keeps it painting while the driver waits.
class MovingPicture {
public:
    explicit MovingPicture(const RECT &monitor) : _thread([this, monitor] { run(monitor); }) {}
    ~MovingPicture() {
        while (!_window && !_failed)
            Sleep(10);
        if (_window)
            PostMessageW(_window, WM_CLOSE, 0, 0);
        _thread.join();
    }
    MovingPicture(const MovingPicture &) = delete;
    MovingPicture &operator=(const MovingPicture &) = delete;

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_TIMER) {
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        if (message == WM_PAINT) {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(hwnd, &paint);
            RECT area{};
            GetClientRect(hwnd, &area);
            // Blocks of new colours every time, which no encoder can make small.
            static unsigned seed = 12345;
            for (LONG y = 0; y < area.bottom; y += 32) {
                for (LONG x = 0; x < area.right; x += 32) {
                    seed = seed * 1103515245u + 12345u;
                    HBRUSH brush = CreateSolidBrush(RGB(seed >> 24, seed >> 16, seed >> 8));
                    const RECT block{x, y, x + 32, y + 32};
                    FillRect(dc, &block, brush);
                    DeleteObject(brush);
                }
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    void run(const RECT &monitor) {
        WNDCLASSW kind{};
        kind.lpfnWndProc = procedure;
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"OrvimetDriverMovingPicture";
        RegisterClassW(&kind);
        HWND hwnd =
            CreateWindowExW(WS_EX_TOOLWINDOW, kind.lpszClassName, L"", WS_POPUP, monitor.left,
                            monitor.top, monitor.right - monitor.left, monitor.bottom - monitor.top,
                            nullptr, nullptr, kind.hInstance, nullptr);
        if (!hwnd) {
            _failed = true;
            return;
        }
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        SetTimer(hwnd, 1, 66, nullptr);
        _window = hwnd;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    }

    std::atomic<HWND> _window{nullptr};
    std::atomic<bool> _failed{false};
    std::thread _thread;
};

// The stored choice of the monitor list's entry `entry` (the monitor left of the primary is the
// third entry), recorded with the hotkey through the real program; the choice is kept by the
// program's end and by a restart.
int run_monitors(const std::wstring &exe, int seconds, const std::wstring &folder) {
    constexpr DWORD entry = 2;
    HKEY key = nullptr;
    const bool prepared =
        prepare_store(folder, 15) &&
        RegOpenKeyExW(HKEY_CURRENT_USER, kStoreKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS &&
        set_value(key, L"monitor", REG_DWORD, &entry, sizeof entry) &&
        set_text(key, L"hide_window", L"false"); // the window stays where it is
    if (key)
        RegCloseKey(key);
    if (!prepared) {
        check(false, "write the program's starting settings");
        return 1;
    }
    const RECT primary = monitor_at(POINT{0, 0});
    const RECT left = monitor_at(POINT{-1, 0});
    check(left.right == primary.left, "a monitor lies left of the primary");
    SetCursorPos(centre_of(primary).x, centre_of(primary).y);
    Child child;
    if (!start(exe, child)) {
        check(false, "start the recorder");
        return 1;
    }
    HWND window = wait_for_main_window(child);
    check(window != nullptr, "the recorder shows its main window on two monitors");
    if (!window)
        return 1;
    check_centred_on(window, primary, "primary monitor, which holds the pointer");
    const DWORD pid = child.info.dwProcessId;
    const DWORD gui_thread = GetWindowThreadProcessId(window, nullptr);
    {
        const MovingPicture playing(left);
        press_hotkey(gui_thread);
        check(wait_until([&] { return ffmpeg_children_of(pid) > 0; }, 30000),
              "the hotkey starts a recording (FFmpeg child running)");
        // FFmpeg appends what it encodes to the file; a start under Wine takes seconds, and a
        // recording stopped before its first picture holds nothing.
        check(wait_until([&] { return file_size(newest_recording(folder)) > 256 * 1024; }, 120000),
              "the pictures of the left monitor go into the recording");
        Sleep(DWORD(seconds) * 1000);
        press_hotkey(gui_thread);
        check(wait_until([&] { return ffmpeg_children_of(pid) == 0; }, 30000),
              "the hotkey again stops the recording (FFmpeg child ended)");
    }
    close_and_expect_zero(child, window, "the recorder");

    const std::wstring file = newest_recording(folder);
    check(!file.empty(), "a zaznam_*.mp4 of the left monitor lands in the chosen folder");
    if (!file.empty()) {
        const VideoFacts video = read_video(ffmpeg_beside(exe), file);
        const std::string size = std::to_string(video.width) + "x" + std::to_string(video.height);
        check(video.codec == "h264" && video.yuv420p,
              "the recording is H.264 in yuv420p (got '" + video.codec + "')");
        check(video.width == 1280 && video.height == 1024,
              "the recording is the left monitor's 1280x1024 (got " + size + ")");
        check(video.seconds >= 1 && video.seconds <= 60,
              "the recording plays for 1 to 60 s (got " + seconds_text(video.seconds) + ")");
    }
    const std::wstring stored = text_of(stored_values(), L"monitor");
    check(stored == L"2",
          "the program keeps the left monitor chosen at its end (stored '" + narrow(stored) + "')");
    const auto before = stored_values();
    SetCursorPos(centre_of(left).x, centre_of(left).y);
    Child again;
    HWND restarted = start(exe, again) ? wait_for_main_window(again) : nullptr;
    check(restarted != nullptr, "the recorder started again shows its main window");
    if (restarted) {
        check_centred_on(restarted, left, "left monitor, which holds the pointer now");
        close_and_expect_zero(again, restarted, "the recorder started again");
    }
    check(!before.empty() && stored_values() == before,
          "the choice of the left monitor survives a restart unchanged");
    return g_failures == 0 ? 0 : 1;
}

// ---- sound from audio devices (tools/windows/e2e-audio.sh) ----

// Whether that FFmpeg lists every one of the devices as an audio capture device.
bool devices_listed(const std::wstring &ffmpeg, const std::vector<tones::Device> &devices) {
    std::string listing;
    run_program(ffmpeg, L"-hide_banner -list_devices true -f dshow -i dummy", listing, 60000);
    for (const tones::Device &device : devices) {
        std::string line(1, '"');
        line.append(narrow(device.name)).append("\" (audio)");
        if (listing.find(line) == std::string::npos)
            return false;
    }
    return true;
}

// The known devices, named by their sinks; none for a name that is not one of them.
std::optional<tones::Device> device_of(const std::wstring &sink) {
    for (const tones::Device &device : {tones::MIC, tones::LINE})
        if (widened(device.sink) == sink)
            return device;
    return std::nullopt;
}

// The recorder with `ffmpeg` stored, recording into `folder` at 15 fps the whole desktop or the
// first monitor, with the devices chosen in its two audio lists.
bool prepare_audio_store(const std::wstring &ffmpeg, const std::wstring &folder, bool monitor,
                         const std::vector<tones::Device> &devices) {
    if (!prepare_store(folder, 15))
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kStoreKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const DWORD entry = monitor ? 1 : 0;
    bool ok = set_text(key, L"ffmpeg", ffmpeg) && set_text(key, L"mode", L"full") &&
              set_value(key, L"monitor", REG_DWORD, &entry, sizeof entry) &&
              set_text(key, L"audio", L"true") &&
              set_text(key, L"audio_device", devices.front().name) &&
              set_text(key, L"audio2", devices.size() > 1 ? L"true" : L"false");
    if (devices.size() > 1)
        ok = ok && set_text(key, L"audio_device2", devices[1].name);
    RegCloseKey(key);
    return ok;
}

// Every device by its DirectShow name as one argument after "-f dshow -i", in order.
void check_audio_arguments(HANDLE ffmpeg_process, const std::vector<tones::Device> &devices) {
    const std::vector<std::wstring> args = split_command_line(command_line_of(ffmpeg_process));
    std::vector<std::wstring> inputs;
    for (size_t i = 0; i + 3 < args.size(); ++i)
        if (args[i] == L"-f" && args[i + 1] == L"dshow" && args[i + 2] == L"-i")
            inputs.push_back(args[i + 3]);
    std::vector<std::wstring> expected;
    for (const tones::Device &device : devices)
        expected.push_back(std::wstring(L"audio=") + tones::ALT_PREFIX + device.name);
    check(inputs == expected, "FFmpeg records " + joined(expected) + " (got " + joined(inputs) +
                                  " in " + joined(args) + ")");
}

int run_audio_record(const std::wstring &exe, const std::wstring &ffmpeg,
                     const std::wstring &folder, const std::wstring &linux_folder,
                     const std::wstring &mode, int seconds,
                     const std::vector<std::wstring> &sinks) {
    // Sizes in physical pixels, as the recorder sees them, at any display scaling.
    SetProcessDPIAware();
    std::vector<tones::Device> devices;
    for (const std::wstring &sink : sinks) {
        const std::optional<tones::Device> device = device_of(sink);
        check(device.has_value(), "a known device: " + narrow(sink));
        if (!device)
            return 1;
        devices.push_back(*device);
    }
    const tones::LinuxSide linux_side(narrow(linux_folder));
    const std::vector<tones::Device> all{tones::MIC, tones::LINE};
    std::vector<tones::Device> others;
    for (const tones::Device &device : all) {
        check(linux_side.plug_in(device) && linux_side.play(device),
              "the device \"" + narrow(device.name) + "\" is plugged in and plays its tone");
        if (std::none_of(devices.begin(), devices.end(),
                         [&](const tones::Device &d) { return d.hz == device.hz; }))
            others.push_back(device);
    }
    // The end, however this goes: no tone and no device left for what runs next.
    struct Unplug {
        const tones::LinuxSide &side;
        const std::vector<tones::Device> &devices;
        ~Unplug() {
            for (const tones::Device &device : devices)
                side.pull_out(device);
        }
    } unplug{linux_side, all};
    check(wait_until([&] { return devices_listed(ffmpeg, all); }, 90000),
          "FFmpeg lists the devices plugged in");

    const bool monitor = mode == L"monitor";
    if (!prepare_audio_store(ffmpeg, folder, monitor, devices)) {
        check(false, "write the program's starting settings");
        return 1;
    }
    Child child;
    HWND window = start_shown(exe, child);
    if (!window)
        return 1;
    const DWORD gui_thread = GetWindowThreadProcessId(window, nullptr);
    std::vector<DWORD> pids;
    HANDLE recording = hotkey_recording(child.info.dwProcessId, gui_thread, pids);
    if (!recording)
        return 1;
    check_audio_arguments(recording, devices);
    // FFmpeg makes the file once its inputs are open, each device's among them.
    wait_recording_file(folder);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    const Ending end = end_by_hotkey(recording, gui_thread);
    check(end.ended && end.code == 0, "the hotkey again ends FFmpeg with status 0 (" +
                                          (end.ended ? "status " + std::to_string(end.code)
                                                     : std::string("still running after 14 s")) +
                                          ")");
    if ((window = wait_for_main_window(child)))
        close_and_expect_zero(child, window, "the recorder");
    const auto values = stored_values();
    check(text_of(values, L"audio_device") == devices.front().name &&
              text_of(values, L"audio2") == (devices.size() > 1 ? L"true" : L"false"),
          "the recorder stores the devices it recorded back");

    const std::wstring file = newest_recording(folder);
    check(!file.empty(), "a zaznam_*.mp4 lands in the chosen folder");
    if (file.empty())
        return 1;
    const tones::Recording sound = tones::read_recording(ffmpeg_beside(exe), file);
    const RECT expected = monitor ? primary_monitor_evened()
                                  : RECT{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                         GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    check(sound.width == expected.right - expected.left &&
              sound.height == expected.bottom - expected.top,
          "the recording is " + std::to_string(expected.right - expected.left) + "x" +
              std::to_string(expected.bottom - expected.top) + " (got " +
              std::to_string(sound.width) + "x" + std::to_string(sound.height) + ")");
    for (const tones::Finding &finding : tones::judge(sound, devices, others))
        check(finding.ok, finding.what);
    std::printf("info %s\n", tones::figures(sound, devices).c_str());
    std::fflush(stdout);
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

// ---- a program started with --tray, and a foreign window (test-installer.sh) ----

// Waits until a program's session window is there: the program is up, with or without a window.
int run_wait_program(int seconds) {
    const bool found =
        wait_until([] { return session_window_of(0) != nullptr; }, DWORD(seconds) * 1000);
    say(found ? "ok" : "FAIL", found ? "program running" : "no program's session window");
    return found ? 0 : 1;
}

// The hotkey to the thread of the program's session window, until FFmpeg runs as its child.
int run_record_program() {
    HWND hwnd = session_window_of(0);
    if (!hwnd) {
        say("FAIL", "no program's session window");
        return 1;
    }
    DWORD pid = 0;
    press_hotkey(GetWindowThreadProcessId(hwnd, &pid));
    const bool reached = wait_until([&] { return ffmpeg_children_of(pid) > 0; }, 60000);
    say(reached ? "ok" : "FAIL", reached ? "recording" : "FFmpeg did not follow the hotkey");
    return reached ? 0 : 1;
}

LRESULT CALLBACK foreign_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Another program's window that happens to carry a title like the recorder's (an editor with a
// file of that name open); it stays until something closes it.
int run_foreign_window(const std::wstring &title) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = foreign_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvimetDriverForeignWindow";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 50, 50,
                                400, 200, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) {
        say("FAIL", "cannot make the window");
        return 1;
    }
    ShowWindow(hwnd, SW_SHOW);
    say("ok", "window shown");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    say("ok", "window closed");
    return 0;
}

// The program's standard handles are the driver's, so what it writes there reaches the caller.
int run_line(const std::wstring &program, const std::wstring &arguments) {
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fwprintf(stderr, L"cannot start %ls (error %lu)\n", line.c_str(), GetLastError());
        return 255;
    }
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc >= 5 && std::wcscmp(argv[1], L"e2e") == 0)
        return run_e2e(argv[2], _wtoi(argv[3]), argv[4]);
    if (argc >= 5 && std::wcscmp(argv[1], L"kill-while-recording") == 0)
        return run_kill_while_recording(argv[2], _wtoi(argv[3]), argv[4]);
    if (argc >= 5 && std::wcscmp(argv[1], L"record-until-end") == 0)
        return run_record_until_end(argv[2], _wtoi(argv[3]), argv[4]);
    if (argc >= 4 && std::wcscmp(argv[1], L"wait-window") == 0)
        return run_wait_window(argv[2], _wtoi(argv[3]));
    if (argc >= 3 && std::wcscmp(argv[1], L"record-start") == 0)
        return run_record_start(argv[2]);
    if (argc >= 3 && std::wcscmp(argv[1], L"wait-program") == 0)
        return run_wait_program(_wtoi(argv[2]));
    if (argc >= 2 && std::wcscmp(argv[1], L"record-program") == 0)
        return run_record_program();
    if (argc >= 3 && std::wcscmp(argv[1], L"foreign-window") == 0)
        return run_foreign_window(argv[2]);
    if (argc >= 3 && std::wcscmp(argv[1], L"close") == 0)
        return run_close(argv[2]);
    if (argc >= 3 && std::wcscmp(argv[1], L"answer") == 0)
        return run_answer(argv[2]);
    if (argc >= 8 && std::wcscmp(argv[1], L"ffmpeg7-record") == 0)
        return run_ffmpeg7_record(argv[2], argv[3], argv[4], argv[5], argv[6], _wtoi(argv[7]));
    if (argc >= 5 && std::wcscmp(argv[1], L"startup") == 0)
        return run_startup(argv[2], argv[3], argv[4]);
    if (argc >= 5 && std::wcscmp(argv[1], L"monitors") == 0)
        return run_monitors(argv[2], _wtoi(argv[3]), argv[4]);
    if (argc >= 4 && std::wcscmp(argv[1], L"run-line") == 0)
        return run_line(argv[2], argv[3]);
    if (argc >= 9 && std::wcscmp(argv[1], L"audio-record") == 0)
        return run_audio_record(argv[2], argv[3], argv[4], argv[5], argv[6], _wtoi(argv[7]),
                                std::vector<std::wstring>(argv + 8, argv + argc));
    std::fprintf(stderr, "usage: win_driver e2e <exe> <seconds> <folder> | "
                         "kill-while-recording <exe> <seconds> <folder> | "
                         "record-until-end <exe> <seconds> <folder> | "
                         "wait-window <title> <seconds> | "
                         "record-start <title> | close <title> | answer <title> | "
                         "wait-program <seconds> | record-program | foreign-window <title> | "
                         "ffmpeg7-record <exe> <ffmpeg> <folder> <desktop|monitor> <encoder> "
                         "<seconds> | startup <exe> <ffmpeg> <folder> | "
                         "monitors <exe> <seconds> <folder> | run-line <program> <arguments> | "
                         "audio-record <exe> <ffmpeg> <folder> <linux-folder> <desktop|monitor> "
                         "<seconds> <device> [<device>]\n");
    return 2;
}

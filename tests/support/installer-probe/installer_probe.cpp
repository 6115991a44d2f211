// What a user does with the installed program while the setup tests run, as Windows would see
// it: the program's window appears, a recording starts by the global hotkey (posted
// as WM_HOTKEY to the program's GUI thread, where Windows delivers a hotkey registered without
// a window), the window is closed. Used by tools/windows/test-installer.sh.
//
//   installer-probe wait-window <title> <seconds>   0 once a visible window has this title
//   installer-probe record-start <title>            0 once FFmpeg runs as the program's child
//   installer-probe close <title>                   posts WM_CLOSE to the window
//   installer-probe answer <title>                  presses Enter in the window (a message
//                                                   box: its default button)

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr WPARAM kHotkeyId = 55201;

HWND find_window(const std::wstring &title) {
    struct Search {
        const std::wstring *title;
        HWND found;
    } search{&title, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto *s = reinterpret_cast<Search *>(param);
            wchar_t buffer[512] = {};
            GetWindowTextW(hwnd, buffer, 511);
            if (IsWindowVisible(hwnd) && *s->title == buffer) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int ffmpeg_children_of(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == pid && _wcsicmp(entry.szExeFile, L"ffmpeg.exe") == 0)
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

template <typename Condition> bool wait_until(Condition condition, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!condition()) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(100);
    }
    return true;
}

int wait_window(const std::wstring &title, int seconds) {
    const bool found = wait_until([&] { return find_window(title) != nullptr; },
                                  static_cast<DWORD>(seconds) * 1000);
    std::printf("%s\n", found ? "window shown" : "no such window");
    return found ? 0 : 1;
}

// Presses the hotkey once and waits for FFmpeg to start.
int start_recording(const std::wstring &title) {
    HWND hwnd = find_window(title);
    if (!hwnd) {
        std::printf("no such window\n");
        return 1;
    }
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(hwnd, &pid);
    PostThreadMessageW(thread, WM_HOTKEY, kHotkeyId, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F9));
    const bool reached = wait_until([&] { return ffmpeg_children_of(pid) > 0; }, 60000);
    std::printf("%s\n", reached ? "recording" : "FFmpeg did not follow the hotkey");
    return reached ? 0 : 1;
}

int close_window(const std::wstring &title) {
    HWND hwnd = find_window(title);
    if (!hwnd) {
        std::printf("no such window\n");
        return 1;
    }
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return 0;
}

int press_enter(const std::wstring &title) {
    HWND hwnd = find_window(title);
    if (!hwnd) {
        std::printf("no such window\n");
        return 1;
    }
    PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(hwnd, WM_KEYUP, VK_RETURN, 0);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc >= 4 && std::wcscmp(argv[1], L"wait-window") == 0)
        return wait_window(argv[2], _wtoi(argv[3]));
    if (argc >= 3 && std::wcscmp(argv[1], L"record-start") == 0)
        return start_recording(argv[2]);
    if (argc >= 3 && std::wcscmp(argv[1], L"close") == 0)
        return close_window(argv[2]);
    if (argc >= 3 && std::wcscmp(argv[1], L"answer") == 0)
        return press_enter(argv[2]);
    std::fprintf(stderr, "usage: installer-probe wait-window <title> <seconds> | record-start "
                         "<title> | close <title> | answer <title>\n");
    return 2;
}

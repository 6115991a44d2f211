// child-report: a child that says how it was started (Windows). The first thing it does is ask
// whether it runs inside a job; then it reads the start-up flags its parent gave it, and writes
//
//   in-job=<1|0|-1 when it cannot tell> startup-flags=0x<hex> arguments=<count>
//
// to its standard output and, appended, to "<its own path>.report", so that a copy of it can
// stand in for any program the recorder starts (FFmpeg, a probe, the guard). Then, with
// "--until-q", it reads its standard input until "q" or its end, as FFmpeg does when it records;
// with "--ignore-input" it waits until it is ended; otherwise it ends at once with 0.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t **argv) {
    BOOL in_job = FALSE;
    const bool asked = IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) != 0;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);

    char line[160];
    const int length = std::snprintf(
        line, sizeof line, "in-job=%d startup-flags=0x%08lx arguments=%d\n",
        asked ? (in_job ? 1 : 0) : -1, static_cast<unsigned long>(startup.dwFlags), argc - 1);
    DWORD written = 0;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE)
        WriteFile(out, line, DWORD(length), &written, nullptr);
    wchar_t path[MAX_PATH + 16] = {};
    const DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (size > 0 && size < MAX_PATH) {
        std::wcscat(path, L".report");
        const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            WriteFile(file, line, DWORD(length), &written, nullptr);
            CloseHandle(file);
        }
    }

    const wchar_t *mode = argc > 1 ? argv[1] : L"";
    if (std::wcscmp(mode, L"--until-q") == 0) {
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        char c = 0;
        DWORD got = 0;
        while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != 'q') {
        }
    } else if (std::wcscmp(mode, L"--ignore-input") == 0) {
        Sleep(INFINITE);
    }
    return 0;
}

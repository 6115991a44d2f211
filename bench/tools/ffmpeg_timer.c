/* The FFmpeg of the Windows program during the bench's start-up figure under Wine (bench/run,
 * part "wine"): it times every FFmpeg run the program makes before its window shows.
 *
 * Stored as the program's FFmpeg, it runs the FFmpeg named by ORVIMET_TIMER_FFMPEG with the same
 * arguments (the rest of its own command line, unchanged), passes its standard handles and its
 * exit status on, and appends to the file ORVIMET_TIMER_LOG
 *     run <start_ms> <end_ms> <exit status> <arguments>
 * with the times on the performance counter, which every process of a Wine session shares.
 *
 *     ffmpeg-timer --again <log of a start> <n>
 * runs every distinct argument list of that log's "run" lines n times, one run at a time, and
 * appends "alone <ms> <exit status> <arguments>" to ORVIMET_TIMER_LOG for each: what each probe
 * costs on its own.
 *
 * Built by bench/run with MinGW (plain Win32, static). */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static double now_ms(void) {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

/* The command line after the program's own name, as Windows' own rules delimit that name. */
static const wchar_t *arguments_of(const wchar_t *line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

static void append(const wchar_t *log, const char *text) {
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written;
    if (file == INVALID_HANDLE_VALUE)
        return;
    WriteFile(file, text, (DWORD)strlen(text), &written, NULL);
    CloseHandle(file);
}

static char *utf8(const wchar_t *text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char *out = malloc(size > 0 ? (size_t)size : 1);
    if (size <= 0)
        out[0] = 0;
    else
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, NULL, NULL);
    return out;
}

/* Runs FFmpeg with the given arguments and the given standard handles; its exit status, or -1
 * when it did not start. */
static long run(const wchar_t *ffmpeg, const wchar_t *args, HANDLE in, HANDLE out, HANDLE err,
                double *start, double *end) {
    size_t size = wcslen(ffmpeg) + wcslen(args) + 4;
    wchar_t *line = malloc(size * sizeof(wchar_t));
    STARTUPINFOW startup;
    PROCESS_INFORMATION info;
    DWORD code = (DWORD)-1;
    swprintf(line, size, L"\"%ls\" %ls", ffmpeg, args);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    *start = now_ms();
    if (!CreateProcessW(ffmpeg, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &info)) {
        *end = now_ms();
        free(line);
        return -1;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    *end = now_ms();
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    free(line);
    return (long)code;
}

static int again(const wchar_t *ffmpeg, const wchar_t *source, const wchar_t *log, int count) {
    FILE *file = _wfopen(source, L"rb");
    char line[8192];
    char *seen[256];
    int nseen = 0;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, NULL);
    if (!file)
        return 1;
    while (fgets(line, sizeof line, file) && nseen < 256) {
        char *args;
        int i, known = 0;
        if (strncmp(line, "run ", 4) != 0)
            continue;
        /* run <start> <end> <exit> <arguments> */
        args = line;
        for (i = 0; i < 4 && args; ++i) {
            args = strchr(args, ' ');
            if (args)
                ++args;
        }
        if (!args)
            continue;
        args[strcspn(args, "\r\n")] = 0;
        for (i = 0; i < nseen; ++i)
            known |= strcmp(seen[i], args) == 0;
        if (!known)
            seen[nseen++] = _strdup(args);
    }
    fclose(file);
    for (int i = 0; i < nseen; ++i) {
        int size = MultiByteToWideChar(CP_UTF8, 0, seen[i], -1, NULL, 0);
        wchar_t *wide = malloc((size_t)size * sizeof(wchar_t));
        MultiByteToWideChar(CP_UTF8, 0, seen[i], -1, wide, size);
        for (int n = 0; n < count; ++n) {
            double start, end;
            long code = run(ffmpeg, wide, nul, nul, nul, &start, &end);
            char *text = malloc(strlen(seen[i]) + 64);
            sprintf(text, "alone %.1f %ld %s\n", end - start, code, seen[i]);
            append(log, text);
            free(text);
        }
        free(wide);
    }
    return 0;
}

int wmain(int argc, wchar_t **argv) {
    wchar_t ffmpeg[MAX_PATH * 2], log[MAX_PATH * 2];
    const wchar_t *args = arguments_of(GetCommandLineW());
    double start, end;
    long code;
    char *text, *args8;
    if (!GetEnvironmentVariableW(L"ORVIMET_TIMER_FFMPEG", ffmpeg, MAX_PATH * 2) ||
        !GetEnvironmentVariableW(L"ORVIMET_TIMER_LOG", log, MAX_PATH * 2)) {
        fputs("ffmpeg-timer: ORVIMET_TIMER_FFMPEG and ORVIMET_TIMER_LOG must be set\n", stderr);
        return 127;
    }
    if (argc == 4 && wcscmp(argv[1], L"--again") == 0)
        return again(ffmpeg, argv[2], log, _wtoi(argv[3]));
    code = run(ffmpeg, args, GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
               GetStdHandle(STD_ERROR_HANDLE), &start, &end);
    args8 = utf8(args);
    text = malloc(strlen(args8) + 96);
    sprintf(text, "run %.1f %.1f %ld %s\n", start, end, code, args8);
    append(log, text);
    free(text);
    free(args8);
    return code < 0 ? 127 : (int)code;
}

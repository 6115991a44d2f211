// orvimet-ffmpeg-guard.exe: finishes a recording whose recorder is gone (Windows).
//
// The recorder starts one guard beside each FFmpeg it runs and hands it four inherited handles,
// written as decimal numbers, and a time:
//
//   orvimet-ffmpeg-guard.exe <recorder> <ffmpeg> <ffmpeg-input> <job> <grace-ms>
//
// <recorder> and <ffmpeg> are the two processes, <ffmpeg-input> the write end of FFmpeg's
// standard input, <job> the kill-on-close job FFmpeg runs in. When FFmpeg ends first, the guard
// ends too. When the recorder is gone first, however it ended (killed, crashed), the guard sends
// FFmpeg its stop key "q", once, so that FFmpeg writes the MP4's index as after a normal stop,
// waits up to <grace-ms> for it to end, and ends it otherwise. While the guard runs it holds the
// job; once the recorder and the guard are both gone (the guard killed as well) before the guard
// sent "q", the job ends FFmpeg: nothing of a recording outlives them. Once the guard sends "q",
// the job no longer kills: FFmpeg is finishing its file then, and the guard's own end (at logoff
// Windows ends windowless programs beside the others) must not cut it. An FFmpeg that does not
// finish is still ended by the guard when the grace is over.
//
// Plain Win32 and the C library: it has to work in whatever state the recorder was left.
#include <windows.h>

#include <cstdint>
#include <cwchar>

namespace {

bool read_number(const wchar_t *text, unsigned long long &value) {
    if (!text || *text < L'0' || *text > L'9')
        return false;
    wchar_t *end = nullptr;
    value = std::wcstoull(text, &end, 10);
    return end && *end == L'\0';
}

HANDLE as_handle(unsigned long long value) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    // Windows ends the processes of a session from the highest shutdown level down, and every
    // process, FFmpeg too, starts at 0x280: the guard asks to be among the last (0x100 to
    // 0x1FF is left to programs for that), so that it outlasts the FFmpeg it finishes.
    SetProcessShutdownParameters(0x100, SHUTDOWN_NORETRY);
    unsigned long long values[5] = {};
    if (argc != 6)
        return 2;
    for (int i = 0; i < 5; ++i) {
        if (!read_number(argv[i + 1], values[i]))
            return 2;
    }
    const HANDLE recorder = as_handle(values[0]);
    const HANDLE ffmpeg = as_handle(values[1]);
    const HANDLE ffmpeg_input = as_handle(values[2]);
    const HANDLE job = as_handle(values[3]);
    const DWORD grace_ms = static_cast<DWORD>(values[4]);

    // Both may be over at once: FFmpeg's end comes first in the answer, and then there is
    // nothing left to finish.
    const HANDLE both[] = {ffmpeg, recorder};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
        return 0;

    // Before "q": from the moment FFmpeg may be finishing, nothing of the guard's end may end it.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION without_kill_on_close{};
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &without_kill_on_close,
                            sizeof without_kill_on_close);
    DWORD written = 0;
    WriteFile(ffmpeg_input, "q", 1, &written, nullptr);
    if (WaitForSingleObject(ffmpeg, grace_ms) != WAIT_OBJECT_0) {
        TerminateProcess(ffmpeg, 1);
        WaitForSingleObject(ffmpeg, 5000);
    }
    return 0;
}

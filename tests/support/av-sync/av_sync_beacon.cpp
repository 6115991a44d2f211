// A light and a beep at the same moments, for measuring how sound and picture line up in a
// recording (bench/av-sync). It shows a black window that turns white for a short while at
// irregular, known intervals, and at each of those moments plays a beep on every sound device
// it was given (each at its own pitch); it can start FFmpeg itself with a given argument list
// and stop it with "q", as the recorder does. Plain Win32 and the multimedia API, so it depends
// on nothing it helps to measure.
//
//   av-sync-beacon [--rect X,Y,W,H] [--lead MS] [--count N] [--beep MS] [--seed N]
//                  [--device TEXT=HZ]... [--ffmpeg EXE ARGS-FILE --seconds S]
//
//   --rect      the window, in desktop pixels (default 40,40,200,120)
//   --lead      silence before the first beep, from the start of the sound (default 1000)
//   --count     number of beeps (default 20)
//   --beep      length of a beep and of a flash (default 100)
//   --seed      seed of the intervals, 700 to 1300 ms each (default 1)
//   --device    an output device whose name contains TEXT (case-insensitive) and the pitch of
//               its beeps; without one, Windows' default device at 1000 Hz
//   --ffmpeg    FFmpeg, started just before the sound with the arguments in ARGS-FILE (UTF-8,
//               one per line), its output passed on line by line with the time it came; after
//               S seconds it is sent "q" and waited for
//   --trace     also every position report of the devices
//
// Lines on standard output (times in ms on the performance counter, from FFmpeg's start, or
// from the program's start without FFmpeg):
//   device <index> <name> <hz>           each device used
//   schedule <t0> <t1> ...                when each beep starts, in the sound's own samples
//   sound-started <ms>                    the sound's time 0 (the schedule counts from it)
//   flash <k> <on_ms> <off_ms> [skew]...  flash k; skew: how far each further device's beep
//                                         was from the first device's, as far as it can tell
//   ff <ms> <line>                        a line FFmpeg printed, and when it arrived
//   ffmpeg-started <ms> / ffmpeg-q <ms> / ffmpeg-exit <ms> <code>
//   position <d> <at_ms> <played_ms>      with --trace: what device d reported, and when
//   done

#include "../win_text.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kAmplitude = 0.5;

struct Options {
    RECT rect{40, 40, 240, 160};
    int lead_ms = 1000;
    int count = 20;
    int beep_ms = 100;
    unsigned seed = 1;
    std::vector<std::pair<std::wstring, int>> devices;
    std::wstring ffmpeg;
    std::wstring args_file;
    double seconds = 0;
    bool trace = false;
};

std::mutex g_print;
LARGE_INTEGER g_frequency{};
LARGE_INTEGER g_origin{};
bool g_lit = false;

void say(const std::string &line) {
    std::lock_guard<std::mutex> lock(g_print);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

double now_ms() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - g_origin.QuadPart) * 1000.0 / double(g_frequency.QuadPart);
}

std::string ms_text(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

std::wstring lower(std::wstring text) {
    for (wchar_t &c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

// Intervals between beeps: 700 to 1300 ms, irregular, so that a shift of a whole interval can
// never pass for a match when the recording's beeps and flashes are paired with the schedule.
std::vector<int> schedule_ms(const Options &options) {
    std::vector<int> times;
    uint32_t state = options.seed * 2654435761u + 12345u;
    int t = options.lead_ms;
    for (int k = 0; k < options.count; ++k) {
        times.push_back(t);
        state = state * 1664525u + 1013904223u;
        t += 700 + int((state >> 8) % 601u);
    }
    return times;
}

bool parse_options(int argc, wchar_t **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == L"--rect" && has_value) {
            int x = 0, y = 0, w = 0, h = 0;
            if (std::swscanf(argv[++i], L"%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0)
                return false;
            options.rect = RECT{x, y, x + w, y + h};
        } else if (arg == L"--lead" && has_value) {
            options.lead_ms = std::max(0, _wtoi(argv[++i]));
        } else if (arg == L"--count" && has_value) {
            options.count = std::max(1, _wtoi(argv[++i]));
        } else if (arg == L"--beep" && has_value) {
            options.beep_ms = std::clamp(_wtoi(argv[++i]), 10, 500);
        } else if (arg == L"--seed" && has_value) {
            options.seed = unsigned(_wtoi(argv[++i]));
        } else if (arg == L"--device" && has_value) {
            const std::wstring value = argv[++i];
            const size_t eq = value.rfind(L'=');
            if (eq == std::wstring::npos || _wtoi(value.c_str() + eq + 1) <= 0)
                return false;
            options.devices.emplace_back(value.substr(0, eq), _wtoi(value.c_str() + eq + 1));
        } else if (arg == L"--ffmpeg" && i + 2 < argc) {
            options.ffmpeg = argv[++i];
            options.args_file = argv[++i];
        } else if (arg == L"--trace") {
            options.trace = true;
        } else if (arg == L"--seconds" && has_value) {
            options.seconds = _wtof(argv[++i]);
        } else {
            return false;
        }
    }
    return options.ffmpeg.empty() || options.seconds > 0;
}

// ---- the window ----

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        FillRect(dc, &area, HBRUSH(GetStockObject(g_lit ? WHITE_BRUSH : BLACK_BRUSH)));
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_window(const RECT &rect) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OrvimetAvSyncBeacon";
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(
        WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, window_class.lpszClassName,
        L"av-sync beacon", WS_POPUP, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, nullptr, nullptr, window_class.hInstance, nullptr);
    if (window) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
    }
    return window;
}

// Paints at once rather than waiting for WM_PAINT, and hands the drawing to the display now.
void light(HWND window, bool lit) {
    g_lit = lit;
    HDC dc = GetDC(window);
    RECT area;
    GetClientRect(window, &area);
    FillRect(dc, &area, HBRUSH(GetStockObject(lit ? WHITE_BRUSH : BLACK_BRUSH)));
    ReleaseDC(window, dc);
    GdiFlush();
}

void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// ---- the sound ----

// Each device gets its own shared-mode stream with a whole second of buffer, filled ahead by a
// thread of its own: a busy machine can hold the process back for a long while before the
// device runs dry, and a device that runs dry plays its beeps late.
constexpr REFERENCE_TIME kBufferDuration = 10000000; // 1 s in 100 ns units

// Written out here, so that no import library has to provide them.
const PROPERTYKEY kFriendlyName = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
const GUID kFloatSamples = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Output {
    std::wstring name;
    int hz = 1000;
    IAudioClient *client = nullptr;
    IAudioRenderClient *render = nullptr;
    IAudioClock *clock = nullptr;
    WAVEFORMATEX *format = nullptr;
    int rate = 48000;
    bool is_float = false;
    UINT32 buffer_frames = 0;
    UINT64 clock_frequency = 1;
    // The beeps: nominal starts in ms of the schedule, and the frame each one really starts at,
    // fixed half a second ahead (-1 until then) from the device's distance to the first device.
    std::vector<int> times;
    int beep_frames = 0;
    std::unique_ptr<std::atomic<long long>[]> starts;
    std::atomic<double> shift{0.0};
    long long written = 0;
};

template <typename T> void release(T *&object) {
    if (object)
        object->Release();
    object = nullptr;
}

std::wstring friendly_name(IMMDevice *device) {
    IPropertyStore *store = nullptr;
    std::wstring name;
    if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(store->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR)
            name = value.pwszVal;
        PropVariantClear(&value);
        store->Release();
    }
    return name;
}

// The render device whose name contains `text` (case-insensitive); the default one for an
// empty text. Lists the devices on standard error when none fits.
IMMDevice *find_device(IMMDeviceEnumerator *devices, const std::wstring &text) {
    IMMDevice *found = nullptr;
    if (text.empty()) {
        devices->GetDefaultAudioEndpoint(eRender, eConsole, &found);
        return found;
    }
    IMMDeviceCollection *all = nullptr;
    UINT count = 0;
    if (FAILED(devices->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &all)))
        return nullptr;
    all->GetCount(&count);
    for (UINT i = 0; i < count && !found; ++i) {
        IMMDevice *device = nullptr;
        if (FAILED(all->Item(i, &device)))
            continue;
        if (lower(friendly_name(device)).find(lower(text)) != std::wstring::npos)
            found = device;
        else
            device->Release();
    }
    if (!found) {
        std::fprintf(stderr, "no output device named like '%s'; there are:\n",
                     narrow(text).c_str());
        for (UINT i = 0; i < count; ++i) {
            IMMDevice *device = nullptr;
            if (SUCCEEDED(all->Item(i, &device))) {
                std::fprintf(stderr, "  %s\n", narrow(friendly_name(device)).c_str());
                device->Release();
            }
        }
    }
    all->Release();
    return found;
}

bool open_output(IMMDevice *device, Output &output) {
    output.name = friendly_name(device);
    if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void **>(&output.client))) ||
        FAILED(output.client->GetMixFormat(&output.format)))
        return false;
    const WAVEFORMATEX *format = output.format;
    output.rate = int(format->nSamplesPerSec);
    output.is_float =
        format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
        (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
         IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(format)->SubFormat,
                     kFloatSamples));
    if (!output.is_float && format->wBitsPerSample != 16) {
        std::fprintf(stderr, "%s: neither float nor 16-bit samples\n", narrow(output.name).c_str());
        return false;
    }
    return SUCCEEDED(output.client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kBufferDuration, 0,
                                               format, nullptr)) &&
           SUCCEEDED(output.client->GetBufferSize(&output.buffer_frames)) &&
           SUCCEEDED(output.client->GetService(__uuidof(IAudioRenderClient),
                                               reinterpret_cast<void **>(&output.render))) &&
           SUCCEEDED(output.client->GetService(__uuidof(IAudioClock),
                                               reinterpret_cast<void **>(&output.clock))) &&
           SUCCEEDED(output.clock->GetFrequency(&output.clock_frequency));
}

// One frame of the device's signal: silence, or a beep with 1 ms ramps so that it does not
// click.
float sample_at(const Output &output, long long n) {
    const double pi = 3.14159265358979323846;
    const int ramp = output.rate / 1000;
    for (size_t k = 0; k < output.times.size(); ++k) {
        const long long start = output.starts[k];
        const long long i = n - start;
        if (start < 0 || i < 0 || i >= output.beep_frames)
            continue;
        double gain = kAmplitude;
        if (i < ramp)
            gain *= 0.5 - 0.5 * std::cos(pi * double(i) / ramp);
        else if (output.beep_frames - i < ramp)
            gain *= 0.5 - 0.5 * std::cos(pi * double(output.beep_frames - i) / ramp);
        return float(gain * std::sin(2.0 * pi * output.hz * double(i) / output.rate));
    }
    return 0.0f;
}

// Fills the device's buffer as far as it has room.
void feed(Output &output) {
    UINT32 padding = 0;
    if (FAILED(output.client->GetCurrentPadding(&padding)) || padding >= output.buffer_frames)
        return;
    const UINT32 room = output.buffer_frames - padding;
    const long long end = output.written + room;
    for (size_t k = 0; k < output.times.size(); ++k) {
        const long long nominal = (long long)output.times[k] * output.rate / 1000;
        if (output.starts[k] < 0 && nominal - output.rate / 2 < end)
            output.starts[k] = nominal + std::llround(output.shift.load());
    }
    BYTE *data = nullptr;
    if (FAILED(output.render->GetBuffer(room, &data)))
        return;
    const int channels = output.format->nChannels;
    for (UINT32 f = 0; f < room; ++f) {
        const float value = sample_at(output, output.written + f);
        for (int c = 0; c < channels; ++c) {
            if (output.is_float)
                reinterpret_cast<float *>(data)[size_t(f) * channels + c] = value;
            else
                reinterpret_cast<int16_t *>(data)[size_t(f) * channels + c] =
                    int16_t(std::lround(value * 32767.0f));
        }
    }
    output.render->ReleaseBuffer(room, 0);
    output.written = end;
}

// Frames played and the counter's time of that reading, in ms since the origin.
bool played(const Output &output, double &frames, double &at_ms) {
    UINT64 position = 0, qpc = 0;
    if (FAILED(output.clock->GetPosition(&position, &qpc)))
        return false;
    frames = double(position) * output.rate / double(output.clock_frequency);
    // qpc is in 100 ns units.
    at_ms =
        double(qpc) / 10000.0 - double(g_origin.QuadPart) * 1000.0 / double(g_frequency.QuadPart);
    return true;
}

void close_output(Output &output) {
    if (output.client)
        output.client->Stop();
    release(output.clock);
    release(output.render);
    release(output.client);
    if (output.format)
        CoTaskMemFree(output.format);
    output.format = nullptr;
}

// What the device reports moves in steps of its period and may lag what it plays. The played
// position is estimated as the time at the sample rate plus the largest lead over it among the
// reports of the last half second, so a device that fell behind for a moment is followed.
class PlayClock {
public:
    explicit PlayClock(int rate) : rate_(rate) {}
    void observe(double frames, double at_ms) {
        reports_.push_back({at_ms, frames - at_ms * rate_ / 1000.0});
        while (!reports_.empty() && reports_.front().first < at_ms - 500.0)
            reports_.erase(reports_.begin());
    }
    bool known() const { return !reports_.empty(); }
    double lead() const {
        double best = reports_.front().second;
        for (const auto &report : reports_)
            best = std::max(best, report.second);
        return best;
    }
    double position_at(double at_ms) const { return at_ms * rate_ / 1000.0 + lead(); }

private:
    int rate_;
    std::vector<std::pair<double, double>> reports_;
};

// ---- FFmpeg ----

std::wstring quoted_argument(const std::wstring &arg) {
    const bool quote = arg.empty() || arg.find_first_of(L" \t") != std::wstring::npos;
    std::wstring out = quote ? L"\"" : L"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out += std::wstring(2 * backslashes, L'\\') + L"\\\"";
        else
            out += std::wstring(backslashes, L'\\') + c;
        backslashes = 0;
    }
    out += std::wstring(quote ? 2 * backslashes : backslashes, L'\\');
    if (quote)
        out += L'"';
    return out;
}

std::vector<std::wstring> read_lines(const std::wstring &path) {
    std::vector<std::wstring> lines;
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return lines;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(widened(line));
        start = end + 1;
    }
    return lines;
}

struct Ffmpeg {
    PROCESS_INFORMATION info{};
    HANDLE input = nullptr;
    std::thread reader;
};

void pass_output_on(HANDLE pipe) {
    std::string pending;
    char chunk[4096];
    DWORD n = 0;
    auto flush_line = [&](std::string line) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        say("ff " + ms_text(now_ms()) + " " + line);
    };
    while (ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) && n > 0) {
        pending.append(chunk, n);
        size_t cut;
        while ((cut = pending.find_first_of("\r\n")) != std::string::npos) {
            if (cut > 0)
                flush_line(pending.substr(0, cut));
            pending.erase(0, cut + 1);
        }
    }
    if (!pending.empty())
        flush_line(pending);
    CloseHandle(pipe);
}

bool start_ffmpeg(const Options &options, Ffmpeg &ffmpeg) {
    const std::vector<std::wstring> args = read_lines(options.args_file);
    if (args.empty()) {
        std::fprintf(stderr, "no arguments in %s\n", narrow(options.args_file).c_str());
        return false;
    }
    std::wstring command = quoted_argument(options.ffmpeg);
    for (const std::wstring &arg : args)
        command += L" " + quoted_argument(arg);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &inherit, 0) ||
        !CreatePipe(&out_read, &out_write, &inherit, 0))
        return false;
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = out_write;
    const bool started =
        CreateProcessW(options.ffmpeg.c_str(), command.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &ffmpeg.info);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (!started) {
        std::fprintf(stderr, "FFmpeg did not start (error %lu)\n", GetLastError());
        CloseHandle(in_write);
        CloseHandle(out_read);
        return false;
    }
    ffmpeg.input = in_write;
    ffmpeg.reader = std::thread(pass_output_on, out_read);
    return true;
}

int stop_ffmpeg(Ffmpeg &ffmpeg) {
    DWORD written = 0;
    WriteFile(ffmpeg.input, "q", 1, &written, nullptr);
    say("ffmpeg-q " + ms_text(now_ms()));
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(ffmpeg.info.hProcess, 30000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "FFmpeg still runs 30 s after \"q\"; ending it\n");
        TerminateProcess(ffmpeg.info.hProcess, 1);
        WaitForSingleObject(ffmpeg.info.hProcess, 5000);
    }
    GetExitCodeProcess(ffmpeg.info.hProcess, &code);
    say("ffmpeg-exit " + ms_text(now_ms()) + " " + std::to_string(long(code)));
    CloseHandle(ffmpeg.input);
    if (ffmpeg.reader.joinable())
        ffmpeg.reader.join();
    CloseHandle(ffmpeg.info.hThread);
    CloseHandle(ffmpeg.info.hProcess);
    return int(code);
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: av-sync-beacon [--rect X,Y,W,H] [--lead MS] [--count N] "
                             "[--beep MS] [--seed N] [--device TEXT=HZ]... "
                             "[--ffmpeg EXE ARGS-FILE --seconds S] [--trace]\n");
        return 2;
    }
    QueryPerformanceFrequency(&g_frequency);
    QueryPerformanceCounter(&g_origin);
    timeBeginPeriod(1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (options.devices.empty())
        options.devices.emplace_back(L"", 1000);

    const std::vector<int> times = schedule_ms(options);
    const int total_ms = times.back() + options.beep_ms + 1500;
    IMMDeviceEnumerator *devices = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void **>(&devices)))) {
        std::fprintf(stderr, "no audio device enumerator\n");
        return 1;
    }
    std::vector<Output> outputs(options.devices.size());
    for (size_t d = 0; d < outputs.size(); ++d) {
        IMMDevice *device = find_device(devices, options.devices[d].first);
        const bool opened = device && open_output(device, outputs[d]);
        release(device);
        if (!opened) {
            std::fprintf(stderr, "cannot open output device '%s'\n",
                         narrow(options.devices[d].first).c_str());
            return 1;
        }
        Output &output = outputs[d];
        output.hz = options.devices[d].second;
        output.times = times;
        output.beep_frames = options.beep_ms * output.rate / 1000;
        output.starts = std::make_unique<std::atomic<long long>[]>(times.size());
        for (size_t k = 0; k < times.size(); ++k)
            output.starts[k] = -1;
        feed(output);
        say("device " + std::to_string(d) + " " + narrow(output.name) + " " +
            std::to_string(output.hz) + " rate " + std::to_string(output.rate) + " buffer " +
            std::to_string(output.buffer_frames));
    }
    release(devices);
    std::string schedule = "schedule";
    for (int t : times)
        schedule += " " + std::to_string(t);
    say(schedule);

    HWND window = make_window(options.rect);
    if (!window) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    light(window, false);
    pump_messages();

    QueryPerformanceCounter(&g_origin);
    Ffmpeg ffmpeg;
    const bool with_ffmpeg = !options.ffmpeg.empty();
    if (with_ffmpeg) {
        if (!start_ffmpeg(options, ffmpeg))
            return 1;
        say("ffmpeg-started " + ms_text(now_ms()));
    }
    // The sound's time 0: all devices start together, as close as the calls allow.
    const double sound_origin = now_ms();
    for (Output &output : outputs)
        output.client->Start();
    say("sound-started " + ms_text(sound_origin));

    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        while (feeding) {
            for (Output &output : outputs)
                feed(output);
            Sleep(10);
        }
    });

    std::vector<PlayClock> clocks;
    for (const Output &output : outputs)
        clocks.emplace_back(output.rate);
    const int rate = outputs[0].rate;
    const double end_ms =
        std::max(sound_origin + total_ms, with_ffmpeg ? options.seconds * 1000.0 : 0.0);
    size_t next = 0;
    double lit_at = 0;
    bool stopped = false;
    int code = 0;
    while (now_ms() < end_ms || (with_ffmpeg && !stopped)) {
        for (size_t d = 0; d < outputs.size(); ++d) {
            double frames = 0, at = 0;
            if (!played(outputs[d], frames, at))
                continue;
            clocks[d].observe(frames, at - sound_origin);
            if (d > 0 && clocks[0].known()) {
                // Where this device is against the first one, in its own frames: its beeps
                // are moved by as much, so that they sound with the first device's.
                const double t = now_ms() - sound_origin;
                outputs[d].shift = clocks[d].position_at(t) -
                                   clocks[0].position_at(t) * outputs[d].rate / outputs[0].rate;
            }
            if (options.trace)
                say("position " + std::to_string(d) + " " + ms_text(at) + " " +
                    ms_text(frames * 1000.0 / outputs[d].rate));
        }
        const double now = now_ms();
        if (clocks[0].known() && next < times.size()) {
            const double position = clocks[0].position_at(now - sound_origin);
            const double beep_start = double(times[next]) * rate / 1000.0;
            if (!g_lit && position >= beep_start) {
                light(window, true);
                lit_at = now_ms();
            } else if (g_lit && position >= beep_start + options.beep_ms * rate / 1000.0) {
                light(window, false);
                // How far each further device's beep was from the first device's: where it
                // was put against where the device is now, in ms.
                std::string skew;
                for (size_t d = 1; d < outputs.size(); ++d) {
                    const Output &output = outputs[d];
                    const double nominal = double(times[next]) * output.rate / 1000.0;
                    skew += " " + ms_text((double(output.starts[next]) - nominal - output.shift) *
                                          1000.0 / output.rate);
                }
                say("flash " + std::to_string(next) + " " + ms_text(lit_at) + " " +
                    ms_text(now_ms()) + skew);
                ++next;
            }
        }
        if (with_ffmpeg && !stopped && now >= options.seconds * 1000.0) {
            code = stop_ffmpeg(ffmpeg);
            stopped = true;
        }
        pump_messages();
        Sleep(1);
    }
    feeding = false;
    feeder.join();
    for (Output &output : outputs)
        close_output(output);
    DestroyWindow(window);
    CoUninitialize();
    timeEndPeriod(1);
    say("done");
    return with_ffmpeg && code != 0 ? 3 : 0;
}

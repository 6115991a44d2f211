#pragma once

// Known tones played into audio devices on the Linux side, and what a recording holds of them:
// which tone, how loud, and for how long against the picture. The window's test
// (tests/windows/tst_gui_win_audio.cpp) and the driver of the real program
// (tests/support/win-driver) both judge their recordings here, by the same measures and bounds.
// Plain Win32 and the C++ library, since the driver links nothing else.
//
// The devices are PulseAudio null sinks: Wine's audio driver offers each sink's monitor to
// DirectShow as a capture device named "Monitor of " and the sink's description, cut at 31
// UTF-16 units as Windows' legacy device names are. A tone is a raw PCM file written here and
// played into its sink by PulseAudio's pacat, which the Debian tree Wine runs in has (it has no
// FFmpeg). Wine starts Linux programs but hands back no process handle, so every Linux command
// here ends by writing a mark file with its status, and the caller waits for that.
//
// A recording is read back by an FFmpeg that can write raw PCM (the FFmpeg 4.1 of the tests; the
// shipped FFmpeg 7 has no such output): its picture's frames are counted, and the first channel
// of its sound is taken as 16-bit samples at 16 kHz. Each tenth of a second of that sound is then
// looked at through the Goertzel filter at every tone's frequency. Every tone here is a multiple
// of 10 Hz, so a tenth holds whole periods of each and no tone leaks into another's bin.

#include "win_text.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tones {

struct Device {
    const char *sink;        // PulseAudio's name of the null sink
    const char *description; // the sink's description (UTF-8), which Wine names the device by
    const wchar_t *name;     // the DirectShow device: "Monitor of " and the description, cut
    double hz;               // the tone played into it; 0 for none
    double amplitude;        // the tone's amplitude, as a fraction of full scale
};

// A microphone and a line input (non-ASCII letters, parentheses, double spaces, a name cut at 31
// characters), a headset plugged in and out, and a device pulled out while it records. The two
// recorded together play at different levels, so that each is seen at its own.
inline const Device MIC{"mic", "Mikrofón (USB  Audio)", L"Monitor of Mikrofón (USB  Audio", 440,
                        0.25};
inline const Device LINE{"line", "Linka  (Realtek)", L"Monitor of Linka  (Realtek)", 1000, 0.125};
inline const Device HEADSET{"headset", "Slúchadlá (BT)", L"Monitor of Slúchadlá (BT)", 0, 0};
inline const Device USB{"usb", "USB  Headset", L"Monitor of USB  Headset", 660, 0.25};
// Wine's own capture device, always there while PulseAudio runs.
inline const wchar_t *const DEFAULT_DEVICE = L"PulseAudio Input";
// DirectShow's alternative name of an audio capture device: its class, then its name.
inline const wchar_t *const ALT_PREFIX = L"@device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\";

// How much the sound may be longer or shorter than the picture: what the program records under
// Wine 10 today, with FFmpeg 7 and its command line as it stands. Measured on two shared cores
// (load 2.7 to 5.4), seven runs of every case, recordings of 6 s: one device 1.1 to 3.1 s less
// sound than picture (median 1.2 to 1.4 s), two devices mixed 0.2 to 1.8 s less (median 0.6 to
// 1.0 s). Two effects add up:
//   - the sound track, which starts at zero as the picture does, ends 0.1 to 1.5 s before it;
//   - with one device FFmpeg 7 under Wine loses whole seconds of sound, in gaps mostly soon after
//     the start, to the 50 ms device buffer (-audio_buffer_size 50): recordings of 5 s kept 1.4
//     to 2.2 s of sound at times (load 3.6 to 15), and FFmpeg alone with the same arguments,
//     stopped with "q", kept 4.3 to 5.6 s of 7.2 to 8.2 s, against all of it without that
//     option.
// So 4 s for now, which still fails a recording without sound, or one whose sound runs on far
// past the picture. Once the sound neither ends early nor loses seconds, about 1.5 s will do.
inline constexpr double SOUND_PICTURE_BOUND_S = 4.0;
// How far a tone's recorded level may lie from the level it was played at: measured within 0.1 dB
// through PulseAudio, Wine, AAC at 160 kbit/s and the resampling on the way, while a mix that
// scaled its two inputs down would put each 6 dB lower.
inline constexpr double LEVEL_BOUND_DB = 1.0;
// The share of the sound's power that the tones played must hold for them to dominate it:
// measured 92 to 100 %, 87 % when seconds of sound were lost (the joins of the gaps spread the
// tone); a device without the tone gives next to nothing.
inline constexpr double MIN_TONE_SHARE = 0.8;

inline constexpr double PI = 3.14159265358979323846;
inline constexpr int TONE_RATE = 44100;   // what the tones are played at
inline constexpr int SAMPLE_RATE = 16000; // what the recordings are read back at
inline constexpr int TENTH = SAMPLE_RATE / 10;
// A tone counts as heard in a tenth of a second when its amplitude there reaches this: far above
// anything AAC makes of silence, far below the tones played.
inline constexpr double HEARD = 0.02;

// ---- the Linux side ----

// A scratch folder seen from both sides: by its Linux path there, through drive Z: here.
class LinuxSide {
public:
    explicit LinuxSide(std::string folder) : _folder(std::move(folder)) {}

    const std::string &folder() const { return _folder; }
    std::wstring windows_path(const std::string &name) const {
        std::wstring path = L"Z:" + widened(_folder + "/" + name);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    }

    // Runs `script` with /bin/sh there and waits for its end; true when it ended with status 0.
    // What it prints goes to <name>.log in the folder.
    bool run(const std::string &name, const std::string &script, DWORD timeout_ms = 30000) const {
        const std::string mark = _folder + "/" + name + ".done";
        DeleteFileW(windows_path(name + ".done").c_str());
        const std::string text = "( " + script + "\n) >" + _folder + "/" + name +
                                 ".log 2>&1\necho $? >" + mark + ".part && mv " + mark + ".part " +
                                 mark + "\n";
        if (!write_file(name + ".sh", text.data(), text.size()))
            return false;
        std::wstring command = widened("/bin/sh " + _folder + "/" + name + ".sh");
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &si, &pi))
            return false;
        if (pi.hProcess)
            CloseHandle(pi.hProcess);
        if (pi.hThread)
            CloseHandle(pi.hThread);
        const ULONGLONG deadline = GetTickCount64() + timeout_ms;
        while (GetTickCount64() < deadline) {
            if (FILE *done = _wfopen(windows_path(name + ".done").c_str(), L"rb")) {
                int status = -1;
                const bool read = std::fscanf(done, "%d", &status) == 1;
                std::fclose(done);
                return read && status == 0;
            }
            Sleep(50);
        }
        return false;
    }

    // A device plugged in: a null sink with the device's description, in place of one of the
    // same name that an earlier check left.
    bool plug_in(const Device &device) const {
        const std::string sink = device.sink;
        return run("plug-" + sink,
                   "pactl list short modules | awk '$2 == \"module-null-sink\" && $3 == "
                   "\"sink_name=" +
                       sink +
                       "\" { print $1 }' | while read -r m; do "
                       "pactl unload-module \"$m\"; done\n"
                       "pactl load-module module-null-sink sink_name=" +
                       sink + " \"sink_properties='device.description=\\\"" + device.description +
                       "\\\"'\" >" + _folder + "/" + sink + ".module");
    }

    // The device pulled out. Its tone ends with it: PulseAudio would move the player to another
    // sink, whose device would then sound with it.
    bool pull_out(const Device &device) const {
        const std::string file = _folder + "/" + device.sink;
        return run(std::string("pull-") + device.sink,
                   "if [ -f " + file + ".pid ]; then kill \"$(cat " + file + ".pid)\"; rm " + file +
                       ".pid; fi\npactl unload-module \"$(cat " + file + ".module)\"");
    }

    // The device's tone, for `seconds` at most, played into it from now on.
    bool play(const Device &device, int seconds = 60) const {
        const std::string tone = std::string(device.sink) + ".raw";
        if (!write_tone(tone, device.hz, device.amplitude, seconds))
            return false;
        const std::string file = _folder + "/" + device.sink;
        return run(std::string("play-") + device.sink,
                   "if [ -f " + file + ".pid ]; then kill \"$(cat " + file + ".pid)\"; fi\n" +
                       std::string("pacat --playback --device=") + device.sink +
                       " --format=s16le --rate=" + std::to_string(TONE_RATE) +
                       " --channels=1 --latency-msec=50 " + _folder + "/" + tone +
                       " </dev/null >/dev/null 2>&1 &\necho $! >" + file + ".pid");
    }

    bool stop(const Device &device) const {
        const std::string file = _folder + "/" + device.sink + ".pid";
        return run(std::string("stop-") + device.sink,
                   "kill \"$(cat " + file + ")\"; rm -f " + file);
    }

private:
    bool write_file(const std::string &name, const void *data, size_t size) const {
        FILE *file = _wfopen(windows_path(name).c_str(), L"wb");
        if (!file)
            return false;
        const bool written = std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }

    bool write_tone(const std::string &name, double hz, double amplitude, int seconds) const {
        std::vector<int16_t> samples(size_t(TONE_RATE) * size_t(seconds));
        const double step = 2 * PI * hz / TONE_RATE;
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(std::lround(amplitude * 32767 * std::sin(step * double(i))));
        return write_file(name, samples.data(), samples.size() * sizeof(int16_t));
    }

    std::string _folder;
};

// ---- a recording, read back ----

struct Recording {
    std::string report; // what FFmpeg said of the file while reading it
    bool h264 = false;
    bool aac = false;
    int width = 0;
    int height = 0;
    double picture_seconds = -1;     // its frames at its frame rate
    std::vector<int16_t> sound;      // the first channel at SAMPLE_RATE
    double sound_track_seconds = -1; // where the sound ends by its time stamps
    // How long the sound plays: its samples, one after the other.
    double sound_seconds() const { return double(sound.size()) / SAMPLE_RATE; }
};

// Runs `ffmpeg` with `args` and waits for it: what it wrote to standard output and to standard
// error; nothing when it cannot be started.
inline void run_ffmpeg(const std::wstring &ffmpeg, const std::wstring &args, std::string &output,
                       std::string &errors) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 1 << 16))
        return;
    if (!CreatePipe(&err_read, &err_write, &inherit, 1 << 16)) {
        CloseHandle(out_read);
        CloseHandle(out_write);
        return;
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out_write;
    si.hStdError = err_write;
    std::wstring command = L"\"" + ffmpeg + L"\" -hide_banner -nostdin " + args;
    PROCESS_INFORMATION info{};
    const bool started = CreateProcessW(ffmpeg.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &info) != 0;
    CloseHandle(out_write);
    CloseHandle(err_write);
    // Both pipes at once: FFmpeg stops when either is full.
    std::thread reader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(err_read, buffer, sizeof buffer, &got, nullptr) && got > 0)
            errors.append(buffer, got);
    });
    std::vector<char> buffer(1 << 16);
    DWORD got = 0;
    while (ReadFile(out_read, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0)
        output.append(buffer.data(), got);
    reader.join();
    CloseHandle(out_read);
    CloseHandle(err_read);
    if (!started)
        return;
    WaitForSingleObject(info.hProcess, 60000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

// The last "time=" of FFmpeg's report, in seconds; -1 without one.
inline double reported_time(const std::string &report) {
    double seconds = -1;
    const std::regex time(R"(time=(\d+):(\d+):(\d+(\.\d+)?))");
    for (std::sregex_iterator it(report.begin(), report.end(), time), end; it != end; ++it)
        seconds = std::stod((*it)[1]) * 3600 + std::stod((*it)[2]) * 60 + std::stod((*it)[3]);
    return seconds;
}

// The file as `ffmpeg` reads it; what it could not read stays empty.
inline Recording read_recording(const std::wstring &ffmpeg, const std::wstring &file) {
    Recording recording;
    // The picture into nothing (FFmpeg's closing line counts its frames), the sound to us.
    std::string bytes;
    run_ffmpeg(ffmpeg,
               L"-nostats -i \"" + file +
                   L"\" -map 0:v:0 -f null - -map 0:a:0 -af \"pan=mono|c0=c0\" -ar " +
                   std::to_wstring(SAMPLE_RATE) + L" -f s16le -",
               bytes, recording.report);
    recording.sound.resize(bytes.size() / sizeof(int16_t));
    std::copy_n(bytes.data(), recording.sound.size() * sizeof(int16_t),
                reinterpret_cast<char *>(recording.sound.data()));
    const std::string &report = recording.report;
    recording.h264 = report.find("Video: h264") != std::string::npos;
    recording.aac = report.find("Audio: aac") != std::string::npos;
    std::smatch size;
    if (std::regex_search(report, size, std::regex(R"(Video: h264[^\n]*?, (\d+)x(\d+))"))) {
        recording.width = std::stoi(size[1]);
        recording.height = std::stoi(size[2]);
    }
    std::smatch fps;
    double frames = -1;
    const std::regex frame(R"(frame=\s*(\d+))");
    for (std::sregex_iterator it(report.begin(), report.end(), frame), end; it != end; ++it)
        frames = std::stod((*it)[1]);
    if (frames >= 0 &&
        std::regex_search(report, fps, std::regex(R"(Video: h264[^\n]*?, (\d+(\.\d+)?) fps)")))
        recording.picture_seconds = frames / std::stod(fps[1]);
    // Where the sound track ends by its time stamps, its packets copied, not decoded: later than
    // its samples last when the device delivered nothing for a while.
    std::string none;
    std::string copied;
    run_ffmpeg(ffmpeg, L"-i \"" + file + L"\" -map 0:a:0 -c copy -f null -", none, copied);
    recording.sound_track_seconds = reported_time(copied);
    return recording;
}

// ---- what the sound holds ----

// The amplitude of the `hz` component of `count` samples, as a fraction of full scale.
inline double amplitude_at(const int16_t *samples, size_t count, double hz) {
    const double coefficient = 2 * std::cos(2 * PI * hz / SAMPLE_RATE);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = samples[i] / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(count);
}

struct Heard {
    double seconds = 0;   // the tenths in which the tone sounds
    double amplitude = 0; // its median amplitude in them
};

inline Heard hear(const std::vector<int16_t> &sound, double hz) {
    std::vector<double> amplitudes;
    for (size_t at = 0; at + TENTH <= sound.size(); at += TENTH) {
        const double amplitude = amplitude_at(sound.data() + at, TENTH, hz);
        if (amplitude >= HEARD)
            amplitudes.push_back(amplitude);
    }
    Heard heard;
    heard.seconds = double(amplitudes.size()) / 10;
    if (!amplitudes.empty()) {
        std::nth_element(amplitudes.begin(), amplitudes.begin() + amplitudes.size() / 2,
                         amplitudes.end());
        heard.amplitude = amplitudes[amplitudes.size() / 2];
    }
    return heard;
}

// The share of the sound's power that these tones hold, over the tenths in which any of them
// sounds: 1 when nothing else sounds beside them.
inline double share_of(const std::vector<int16_t> &sound, const std::vector<double> &hz) {
    double tones = 0;
    double all = 0;
    for (size_t at = 0; at + TENTH <= sound.size(); at += TENTH) {
        double here = 0;
        bool heard = false;
        for (double f : hz) {
            const double amplitude = amplitude_at(sound.data() + at, TENTH, f);
            heard = heard || amplitude >= HEARD;
            here += amplitude * amplitude / 2 * TENTH;
        }
        if (!heard)
            continue;
        tones += here;
        for (size_t i = at; i < at + TENTH; ++i)
            all += (sound[i] / 32768.0) * (sound[i] / 32768.0);
    }
    return all > 0 ? tones / all : 0;
}

inline std::string fixed(double value, int decimals = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Finding {
    bool ok = false;
    std::string what;
};

// The sound and picture lengths, every tone heard with its level, and their share of the sound,
// in one line for the log.
inline std::string figures(const Recording &recording, const std::vector<Device> &recorded) {
    std::string text = "sound " + fixed(recording.sound_seconds()) + " s (its track ends at " +
                       fixed(recording.sound_track_seconds) + " s), picture " +
                       fixed(recording.picture_seconds) + " s";
    std::vector<double> played;
    for (const Device &device : recorded) {
        const Heard heard = hear(recording.sound, device.hz);
        text +=
            ", " + fixed(device.hz, 0) + " Hz heard " + fixed(heard.seconds, 1) + " s at " +
            fixed(heard.amplitude > 0 ? 20 * std::log10(heard.amplitude / device.amplitude) : -100,
                  1) +
            " dB";
        played.push_back(device.hz);
    }
    return text + ", " + fixed(100 * share_of(recording.sound, played), 0) + " % of the power";
}

// What a recording of the devices `recorded` must hold while their tones and those of `others`
// played throughout: a picture in H.264 and sound in AAC; each recorded tone for as long as the
// picture, at the level it was played at; together they dominate the sound; no other tone.
inline std::vector<Finding> judge(const Recording &recording, const std::vector<Device> &recorded,
                                  const std::vector<Device> &others) {
    std::vector<Finding> found;
    found.push_back({recording.h264 && recording.aac && recording.picture_seconds > 0,
                     "the recording holds H.264 video and AAC sound (" +
                         fixed(recording.picture_seconds) + " s of picture)" +
                         (recording.h264 && recording.aac ? "" : ": " + recording.report)});
    std::vector<double> played;
    for (const Device &device : recorded) {
        played.push_back(device.hz);
        const Heard heard = hear(recording.sound, device.hz);
        const std::string tone =
            fixed(device.hz, 0) + " Hz tone of \"" + narrow(device.name) + "\"";
        found.push_back(
            {std::abs(heard.seconds - recording.picture_seconds) <= SOUND_PICTURE_BOUND_S,
             "the " + tone + " sounds as long as the picture, within " +
                 fixed(SOUND_PICTURE_BOUND_S, 1) + " s (" + fixed(heard.seconds, 1) + " s of " +
                 fixed(recording.picture_seconds) + " s)"});
        const double db =
            heard.amplitude > 0 ? 20 * std::log10(heard.amplitude / device.amplitude) : -100;
        found.push_back({std::abs(db) <= LEVEL_BOUND_DB,
                         "the " + tone + " keeps the level it was played at, within " +
                             fixed(LEVEL_BOUND_DB, 1) + " dB (" + fixed(db, 1) + " dB)"});
    }
    const double share = share_of(recording.sound, played);
    found.push_back({share >= MIN_TONE_SHARE, "the tones played are what the sound holds (" +
                                                  fixed(100 * share, 0) + " % of its power)"});
    for (const Device &device : others) {
        const Heard heard = hear(recording.sound, device.hz);
        found.push_back({heard.seconds < 0.2,
                         "the " + fixed(device.hz, 0) + " Hz tone of \"" + narrow(device.name) +
                             "\", not recorded, is not heard (" + fixed(heard.seconds, 1) + " s)"});
    }
    return found;
}

} // namespace tones

/*
 * Turns an FFmpeg command line written for Windows capture into one that runs against an X11
 * display, with generated tones for microphones and libx264 for hardware encoders.
 * translate_recording() splits the arguments into inputs and output options, rewrites each input
 * by its format, adjusts the output options and joins everything again in the old order. What
 * exists and what fails comes from the Machine passed in. The first simulated fault ends the work
 * with its message in `failure` and `args` still empty, so callers must check `failure` before
 * they run `args`.
 */
#include "translate.h"

#include "listings.h"

#include <QRegularExpression>

namespace standin {

namespace {

// These names count as hardware encoders on every machine; Machine can add others.
const QStringList HARDWARE_ENCODERS = {QStringLiteral("h264_nvenc"), QStringLiteral("h264_amf"),
                                       QStringLiteral("h264_qsv")};

// Value of the last occurrence of `option` in `opts`, or empty text.
QString option_value(const QStringList &opts, const QString &option) {
    QString value;
    for (qsizetype i = 0; i + 1 < opts.size(); ++i) {
        if (opts[i] == option)
            value = opts[i + 1];
    }
    return value;
}

// `opts` without the given options and their values.
QStringList without(const QStringList &opts, const QStringList &options) {
    QStringList out;
    for (qsizetype i = 0; i < opts.size(); ++i) {
        // Skips the option together with its value. An option at the very end has no value and is
        // kept.
        if (options.contains(opts[i]) && i + 1 < opts.size()) {
            ++i;
            continue;
        }
        out << opts[i];
    }
    return out;
}

// "key=value:key=value" of a lavfi source (after the "name=") as a map-like list lookup.
QString source_option(const QString &source, const QString &key) {
    // The first "=" ends the source's name: "ddagrab=output_idx=1:framerate=5" leaves
    // "output_idx=1" and "framerate=5".
    const int eq = source.indexOf(QLatin1Char('='));
    const QStringList parts = source.mid(eq + 1).split(QLatin1Char(':'));
    for (const QString &part : parts) {
        // The "=" is part of the comparison, so a key does not match a longer one that merely
        // starts with it. The first match wins, and an absent key gives empty text, which toInt()
        // turns into 0.
        if (part.startsWith(key + QLatin1Char('=')))
            return part.mid(key.size() + 1);
    }
    return {};
}

// Builds x11grab's "display+x,y". A negative position is moved to the edge: ":0" with -1920 and 40
// gives ":0+0,40".
QString x11_input(const QString &display, int x, int y) {
    // Xvfb has nothing left of or above 0,0.
    return QStringLiteral("%1+%2,%3").arg(display).arg(qMax(0, x)).arg(qMax(0, y));
}

struct Input {
    QStringList opts; // options before "-i" that belong to this input (globals for the first)
    QString url;
};

QString format_of(const Input &input) {
    return option_value(input.opts, QStringLiteral("-f"));
}

} // namespace

// Names listed as extra or failing count too, so a test can bring in an encoder outside the fixed
// three.
bool is_hardware_encoder(const QString &name, const Machine &machine) {
    return HARDWARE_ENCODERS.contains(name) || machine.extra_encoders.contains(name) ||
           machine.failing_encoders.contains(name);
}

Translation translate_recording(const QStringList &args, const Machine &machine) {
    Translation result;
    QList<Input> inputs;
    Input pending;
    qsizetype i = 0;
    for (; i < args.size(); ++i) {
        // Options belong to the next "-i", so each one closes the pending input and starts a new
        // one. A final "-i" without a value stays among the options.
        if (args[i] == QLatin1String("-i") && i + 1 < args.size()) {
            pending.url = args[++i];
            inputs << pending;
            pending = {};
        } else {
            pending.opts << args[i];
        }
    }
    // Whatever follows the last input is for the output; without any input that is the whole
    // command line.
    QStringList output_opts = pending.opts;

    int audio_number = 0;
    for (Input &input : inputs) {
        const QString format = format_of(input);
        const QStringList geometry = {QStringLiteral("-offset_x"), QStringLiteral("-offset_y"),
                                      QStringLiteral("-video_size")};
        if (format == QLatin1String("gdigrab") && input.url == QLatin1String("desktop")) {
            result.recording = true;
            const int x = option_value(input.opts, QStringLiteral("-offset_x")).toInt();
            const int y = option_value(input.opts, QStringLiteral("-offset_y")).toInt();
            const QString size = option_value(input.opts, QStringLiteral("-video_size"));
            // x11grab takes the position in its URL, so the offsets leave the options, and the
            // size is put back below. "-offset_x 100 -offset_y 50 -video_size 1280x720 -i desktop"
            // becomes "-video_size 1280x720 -i :0+100,50", with the display ":0".
            QStringList opts = without(input.opts, geometry);
            // The format was read from the last "-f", so the last "gdigrab" is the one to replace.
            opts[opts.lastIndexOf(QStringLiteral("gdigrab"))] = QStringLiteral("x11grab");
            if (!size.isEmpty())
                opts << QStringLiteral("-video_size") << size;
            input.opts = opts;
            input.url = x11_input(machine.display, x, y);
        } else if (format == QLatin1String("lavfi") &&
                   input.url.startsWith(QLatin1String("ddagrab="))) {
            result.recording = true;
            const int index = source_option(input.url, QStringLiteral("output_idx")).toInt();
            // Without a list of outputs the index cannot be judged, and only `dda_fails` makes the
            // input fail. The text and code come from ddagrab_failure(), as for a probe in main().
            if (machine.dda_fails ||
                (machine.dxgi_known && (index < 0 || index >= machine.dxgi_outputs.size()))) {
                const Failure failure = ddagrab_failure(input.url, index, machine.dda_fails);
                result.failure = failure.text;
                result.failure_code = failure.exit_code;
                return result;
            }
            // The outputs are taken to lie side by side on the one X display, from left to right.
            // With widths 1920 and 1280 before it, output 2 starts at x = 3200.
            int origin = 0;
            for (int k = 0; k < index && k < machine.dxgi_outputs.size(); ++k)
                origin += machine.dxgi_outputs[k].width();
            QString size = source_option(input.url, QStringLiteral("video_size"));
            const int x = origin + source_option(input.url, QStringLiteral("offset_x")).toInt();
            const int y = source_option(input.url, QStringLiteral("offset_y")).toInt();
            // A later output without a size gets its own full size, so that the grab stays within
            // it: for "1920x1080,1280x720", output 1 becomes 1280x720 at x = 1920. Output 0 is
            // left without a size.
            if (size.isEmpty() && index > 0 && index < machine.dxgi_outputs.size()) {
                const QSize whole = machine.dxgi_outputs[index];
                size = QStringLiteral("%1x%2").arg(whole.width()).arg(whole.height());
            }
            QStringList opts = input.opts;
            opts[opts.lastIndexOf(QStringLiteral("lavfi"))] = QStringLiteral("x11grab");
            // ddagrab has its settings inside the source text, x11grab as options before "-i".
            // ddagrab's defaults, 30 frames per second and a visible pointer, are written out so
            // that they still hold.
            QString rate = source_option(input.url, QStringLiteral("framerate"));
            opts << QStringLiteral("-framerate") << (rate.isEmpty() ? QStringLiteral("30") : rate);
            QString mouse = source_option(input.url, QStringLiteral("draw_mouse"));
            opts << QStringLiteral("-draw_mouse")
                 << (mouse.isEmpty() ? QStringLiteral("1") : mouse);
            if (!size.isEmpty())
                opts << QStringLiteral("-video_size") << size;
            input.opts = opts;
            input.url = x11_input(machine.display, x, y);
        } else if (format == QLatin1String("dshow") &&
                   input.url.startsWith(QLatin1String("audio="))) {
            result.recording = true;
            const QString device = input.url.mid(6);
            if (machine.missing_devices.contains(device)) {
                result.failure =
                    QStringLiteral(
                        "[dshow @ 000001d2c4e0b380] Could not find audio only device with "
                        "name [%1] among source devices of type audio.\n"
                        "[dshow @ 000001d2c4e0b380] Searching for audio device within "
                        "video devices for %1\n"
                        "[dshow @ 000001d2c4e0b380] Could not find audio only device with "
                        "name [%1] among source devices of type video.\n"
                        "audio=%1: I/O error\n")
                        .arg(device);
                return result;
            }
            // These options deal with the buffering and timestamps of a live device, and the
            // generated tone that replaces it has no use for them.
            QStringList opts = without(
                input.opts, {QStringLiteral("-rtbufsize"), QStringLiteral("-audio_buffer_size"),
                             QStringLiteral("-use_wallclock_as_timestamps")});
            // f is the position of the value after "-f", so f - 1 is "-f" itself and "-re" goes in
            // front of the pair: "-f dshow" becomes "-re -f lavfi". Without "-re" the tone would
            // be produced as fast as possible instead of in real time.
            const qsizetype f = opts.lastIndexOf(QStringLiteral("dshow"));
            opts[f] = QStringLiteral("lavfi");
            opts.insert(f - 1, QStringLiteral("-re"));
            input.opts = opts;
            // The first device sounds at 440 Hz, the second at 660 Hz and so on, so the tracks can
            // be told apart in the recording.
            input.url =
                QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(440 + 220 * audio_number);
            ++audio_number;
        }
    }

    for (qsizetype k = 0; k + 1 < output_opts.size(); ++k) {
        if (output_opts[k] == QLatin1String("-filter_complex")) {
            // Frames from x11grab are already in main memory, and hwdownload accepts only hardware
            // frames, so the filter graph would fail with it.
            output_opts[k + 1].remove(QStringLiteral("hwdownload,format=bgra,"));
        } else if (output_opts[k] == QLatin1String("-c:v") &&
                   is_hardware_encoder(output_opts[k + 1], machine)) {
            // Checked before the replacement, so an encoder listed as both failing and extra
            // fails.
            if (machine.failing_encoders.contains(output_opts[k + 1])) {
                result.failure = encoder_failure(output_opts[k + 1]);
                return result;
            }
            if (result.recording || machine.extra_encoders.contains(output_opts[k + 1]))
                output_opts[k + 1] = QStringLiteral("libx264");
        }
    }

    // The inputs keep their order, so stream numbers in maps and filter graphs still point to the
    // same ones.
    for (const Input &input : std::as_const(inputs))
        result.args << input.opts << QStringLiteral("-i") << input.url;
    result.args << output_opts;
    return result;
}

// FFmpeg 7.1.5 for Windows printed these lines under Wine for the test encodes of h264_nvenc and
// h264_qsv; h264_amf (not in that build) opens AMF's runtime the same way, whose message is
// taken from FFmpeg's source.
QString encoder_failure(const QString &encoder) {
    // Starts with the h264_nvenc message, which also serves as the pattern for unknown encoders:
    // their name is put in place of "h264_nvenc" and the rest stays.
    QString reason = QStringLiteral("[h264_nvenc @ 0000000000d091c0] Cannot load nvcuda.dll\r\n");
    if (encoder == QLatin1String("h264_amf"))
        reason = QStringLiteral("[h264_amf @ 0000000000d091c0] DLL amfrt64.dll failed to open\r\n");
    else if (encoder == QLatin1String("h264_qsv"))
        reason =
            QStringLiteral("[h264_qsv @ 0000000000d091c0] Error creating a MFX session: -9.\r\n"
                           "[h264_qsv @ 0000000000d091c0] The current mfx implementation is "
                           "not supported, try next mfx implementation.\r\n"
                           "[h264_qsv @ 0000000000d091c0] Error creating a MFX session: -9.\r\n");
    else if (encoder != QLatin1String("h264_nvenc"))
        reason.replace(QLatin1String("h264_nvenc"), encoder);
    // arg() applies only to the shared ending, where each "%1" becomes the encoder's name;
    // `reason` is joined in front afterwards.
    return reason +
           QStringLiteral(
               "[vost#0:0/%1 @ 0000000000d08c40] Error while opening encoder - maybe incorrect "
               "parameters such as bit_rate, rate, width or height.\r\n"
               "[vf#0:0 @ 0000000000d24780] Error sending frames to consumers: Operation not "
               "permitted\r\n"
               "[vf#0:0 @ 0000000000d24780] Task finished with error code: -1 (Operation not "
               "permitted)\r\n"
               "[vost#0:0/%1 @ 0000000000d08c40] Could not open encoder before EOF\r\n"
               "[vost#0:0/%1 @ 0000000000d08c40] Task finished with error code: -22 (Invalid "
               "argument)\r\n"
               "[vost#0:0/%1 @ 0000000000d08c40] Terminating thread with return code -22 "
               "(Invalid argument)\r\n"
               "[vf#0:0 @ 0000000000d24780] Terminating thread with return code -1 (Operation "
               "not permitted)\r\n"
               "[out#0/null @ 0000000000d07c00] Nothing was written into output file, because "
               "at least one of its streams received no packets.\r\n"
               "frame=    0 fps=0.0 q=0.0 Lsize=       0KiB time=N/A bitrate=N/A speed=N/A    "
               "\r\n"
               "Conversion failed!\r\n")
               .arg(encoder);
}

} // namespace standin

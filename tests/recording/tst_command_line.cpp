#include "recording/command_line.h"

#include <QtTest>

using namespace orvimet;

namespace {

const QString OUTPUT = QStringLiteral("D:\\Rec\\zaznam_2025-03-14_09-05-07.mp4");
const AudioDevice MICROPHONE{QStringLiteral("Microphone (USB Audio Device)")};
// The alternative name is what FFmpeg's "audio=" wants when there is one.
const AudioDevice STEREO_MIX{QStringLiteral("Stereo Mix"),
                             QStringLiteral("Stereo Mix (High Definition Audio Device)")};

CaptureTarget gdi_target(std::optional<QRect> region = std::nullopt,
                         std::optional<IntPair> size = std::nullopt) {
    return CaptureTarget{CAPTURE_GDI, region, 0, std::nullopt, size};
}

CaptureTarget example_b_target() {
    return CaptureTarget{CAPTURE_DDA, QRect(2000, 100, 1280, 720), 1, IntPair{80, 100},
                         IntPair{1280, 720}};
}

QStringList audio_args(const QString &dshow_id) {
    return {"-thread_queue_size",
            "1024",
            "-rtbufsize",
            "256M",
            "-audio_buffer_size",
            "50",
            "-use_wallclock_as_timestamps",
            "1",
            "-f",
            "dshow",
            "-i",
            "audio=" + dshow_id};
}

QStringList example_a_args() {
    return {"-hide_banner",
            "-y",
            "-loglevel",
            "info",
            "-nostats",
            "-thread_queue_size",
            "1024",
            "-f",
            "gdigrab",
            "-framerate",
            "30",
            "-draw_mouse",
            "1",
            "-i",
            "desktop",
            "-filter_complex",
            "[0:v]crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p[v]",
            "-map",
            "[v]",
            "-c:v",
            "libx264",
            "-preset",
            "veryfast",
            "-crf",
            "23",
            "-r",
            "30",
            OUTPUT};
}

QStringList example_b_args(const QStringList &video_input, const QString &video_chain) {
    QStringList args{"-hide_banner", "-y", "-loglevel", "info", "-nostats"};
    args << video_input;
    args << audio_args("Microphone (USB Audio Device)");
    args << audio_args("Stereo Mix (High Definition Audio Device)");
    args << "-filter_complex" << video_chain << "-filter_complex"
         << "[1:a][2:a]amix=inputs=2:duration=longest:dropout_transition=0:normalize=0[a]";
    args << "-map"
         << "[v]"
         << "-map"
         << "[a]";
    args << "-c:v"
         << "h264_nvenc"
         << "-b:v"
         << "6635k"
         << "-maxrate"
         << "9952k"
         << "-bufsize"
         << "13270k";
    args << "-r"
         << "60"
         << "-c:a"
         << "aac"
         << "-b:a"
         << "160k" << OUTPUT;
    return args;
}

// Splits a command line the way a Windows program's start-up code does, so the quoting is
// checked against the reader and not only against hand-written strings.
QStringList split_windows_command_line(const QString &line) {
    QStringList args;
    QString current;
    bool in_arg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line.at(i);
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (in_arg)
                args << current;
            current.clear();
            in_arg = false;
            ++i;
            continue;
        }
        in_arg = true;
        if (c == QLatin1Char('\\')) {
            qsizetype run = 0;
            while (i < line.size() && line.at(i) == QLatin1Char('\\')) {
                ++run;
                ++i;
            }
            if (i < line.size() && line.at(i) == QLatin1Char('"')) {
                current += QString(run / 2, QLatin1Char('\\'));
                if (run % 2 == 1) {
                    current += QLatin1Char('"');
                    ++i;
                }
            } else {
                current += QString(run, QLatin1Char('\\'));
            }
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else
            current += c;
        ++i;
    }
    if (in_arg)
        args << current;
    return args;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void worked_example_a();
    void worked_example_b();
    void worked_example_b_gdi_fallback();
    void shapes_data();
    void shapes();
    void bitrate_data();
    void bitrate();
    void quoting_data();
    void quoting();
    void quoting_survives_the_windows_reader();
    void log_line_of_example_a();
};

void TestCommandLine::worked_example_a() {
    const QStringList args =
        build_ffmpeg_args(30, gdi_target(), true, "libx264", "medium", {}, OUTPUT);
    QCOMPARE(args.size(), 28);
    QCOMPARE(args, example_a_args());
}

void TestCommandLine::worked_example_b() {
    const QStringList args = build_ffmpeg_args(60, example_b_target(), true, "h264_nvenc", "high",
                                               {MICROPHONE, STEREO_MIX}, OUTPUT);
    QCOMPARE(args.size(), 56);
    const QStringList expected = example_b_args(
        {"-f", "lavfi", "-i",
         "ddagrab=output_idx=1:framerate=60:draw_mouse=1:offset_x=80:offset_y=100:video_size="
         "1280x720"},
        "[0:v]hwdownload,format=bgra,crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p[v]");
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(args.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("argument %1: %2").arg(i + 1).arg(args.at(i))));
    QCOMPARE(args, expected);
}

void TestCommandLine::worked_example_b_gdi_fallback() {
    const CaptureTarget fast = example_b_target();
    const QStringList args =
        build_ffmpeg_args(60, gdi_target(fast.region, fast.size), true, "h264_nvenc", "high",
                          {MICROPHONE, STEREO_MIX}, OUTPUT);
    const QStringList expected = example_b_args(
        {"-thread_queue_size", "1024", "-f", "gdigrab", "-framerate", "60", "-draw_mouse", "1",
         "-offset_x", "2000", "-offset_y", "100", "-video_size", "1280x720", "-i", "desktop"},
        "[0:v]crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p[v]");
    QCOMPARE(args, expected);
}

// Parts of the list that change with the inputs; each row names the stretch it checks by the
// argument that starts it.
void TestCommandLine::shapes_data() {
    QTest::addColumn<CaptureTarget>("capture");
    QTest::addColumn<bool>("cursor");
    QTest::addColumn<QList<AudioDevice>>("audio");
    QTest::addColumn<QStringList>("after_global_options");

    const QString crop = "crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p[v]";
    const QStringList x264_tail{"-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-r", "30"};
    const QStringList gdi_desktop{"-thread_queue_size", "1024", "-f", "gdigrab", "-framerate", "30",
                                  "-draw_mouse",        "1",    "-i", "desktop"};

    QTest::newRow("one device: no mix, map 1:a, aac after -r")
        << gdi_target() << true << QList<AudioDevice>{MICROPHONE}
        << (gdi_desktop + audio_args("Microphone (USB Audio Device)") +
            QStringList{"-filter_complex", "[0:v]" + crop, "-map", "[v]", "-map", "1:a"} +
            x264_tail + QStringList{"-c:a", "aac", "-b:a", "160k", OUTPUT});
    QTest::newRow("three devices: three labels in the mix")
        << gdi_target() << true << QList<AudioDevice>{MICROPHONE, STEREO_MIX, MICROPHONE}
        << (gdi_desktop + audio_args("Microphone (USB Audio Device)") +
            audio_args("Stereo Mix (High Definition Audio Device)") +
            audio_args("Microphone (USB Audio Device)") +
            QStringList{"-filter_complex", "[0:v]" + crop, "-filter_complex",
                        "[1:a][2:a][3:a]amix=inputs=3:duration=longest:dropout_transition=0:"
                        "normalize=0[a]",
                        "-map", "[v]", "-map", "[a]"} +
            x264_tail + QStringList{"-c:a", "aac", "-b:a", "160k", OUTPUT});
    QTest::newRow("fast capture without offset")
        << CaptureTarget{CAPTURE_DDA, std::nullopt, 2, std::nullopt, IntPair{1920, 1080}} << true
        << QList<AudioDevice>{}
        << (QStringList{"-f", "lavfi", "-i", "ddagrab=output_idx=2:framerate=30:draw_mouse=1",
                        "-filter_complex", "[0:v]hwdownload,format=bgra," + crop, "-map", "[v]"} +
            x264_tail + QStringList{OUTPUT});
    QTest::newRow("fast capture without size, no pointer")
        << CaptureTarget{CAPTURE_DDA, std::nullopt, 0, IntPair{0, 0}, std::nullopt} << false
        << QList<AudioDevice>{}
        << (QStringList{"-f", "lavfi", "-i", "ddagrab=output_idx=0:framerate=30:draw_mouse=0",
                        "-filter_complex", "[0:v]hwdownload,format=bgra," + crop, "-map", "[v]"} +
            x264_tail + QStringList{OUTPUT});
    QTest::newRow("GDI region left of the primary, no pointer")
        << gdi_target(QRect(-1800, 200, 800, 600)) << false << QList<AudioDevice>{}
        << (QStringList{"-thread_queue_size", "1024",         "-f",          "gdigrab",
                        "-framerate",         "30",           "-draw_mouse", "0",
                        "-offset_x",          "-1800",        "-offset_y",   "200",
                        "-video_size",        "800x600",      "-i",          "desktop",
                        "-filter_complex",    "[0:v]" + crop, "-map",        "[v]"} +
            x264_tail + QStringList{OUTPUT});
    QTest::newRow("unknown backend is captured with GDI")
        << CaptureTarget{"other", std::nullopt, 3, IntPair{1, 1}, IntPair{2, 2}} << true
        << QList<AudioDevice>{}
        << (gdi_desktop + QStringList{"-filter_complex", "[0:v]" + crop, "-map", "[v]"} +
            x264_tail + QStringList{OUTPUT});
}

void TestCommandLine::shapes() {
    QFETCH(CaptureTarget, capture);
    QFETCH(bool, cursor);
    QFETCH(QList<AudioDevice>, audio);
    QFETCH(QStringList, after_global_options);

    const QStringList args =
        build_ffmpeg_args(30, capture, cursor, "libx264", "medium", audio, OUTPUT);
    QCOMPARE(args.mid(0, 5), (QStringList{"-hide_banner", "-y", "-loglevel", "info", "-nostats"}));
    QCOMPARE(args.mid(5), after_global_options);
}

void TestCommandLine::bitrate_data() {
    QTest::addColumn<CaptureTarget>("capture");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QStringList>("encoder_args");

    QTest::newRow("below the floor: 640x480 at 15, low")
        << gdi_target(std::nullopt, IntPair{640, 480}) << 15 << "h264_amf"
        << "low" << QStringList{"-c:v",     "h264_amf", "-b:v",     "2000k",
                                "-maxrate", "3000k",    "-bufsize", "4000k"};
    QTest::newRow("whole desktop 3840x1080 at 30, medium")
        << gdi_target(std::nullopt, IntPair{3840, 1080}) << 30 << "h264_qsv"
        << "medium" << QStringList{"-c:v",     "h264_qsv", "-b:v",     "9953k",
                                   "-maxrate", "14929k",   "-bufsize", "19906k"};
    QTest::newRow("1920x1080 region at 30, medium")
        << gdi_target(QRect(0, 0, 1920, 1080)) << 30 << "h264_nvenc"
        << "medium" << QStringList{"-c:v",     "h264_nvenc", "-b:v",     "4976k",
                                   "-maxrate", "7464k",      "-bufsize", "9952k"};
    QTest::newRow("no region and no size: 1920x1080")
        << gdi_target() << 30 << "h264_nvenc"
        << "medium" << QStringList{"-c:v",     "h264_nvenc", "-b:v",     "4976k",
                                   "-maxrate", "7464k",      "-bufsize", "9952k"};
    QTest::newRow("size wins over the region")
        << gdi_target(QRect(0, 0, 640, 480), IntPair{1920, 1080}) << 30 << "h264_nvenc"
        << "medium" << QStringList{"-c:v",     "h264_nvenc", "-b:v",     "4976k",
                                   "-maxrate", "7464k",      "-bufsize", "9952k"};
    QTest::newRow("unknown quality counts as medium")
        << gdi_target(std::nullopt, IntPair{1920, 1080}) << 30 << "h264_nvenc"
        << "ultra" << QStringList{"-c:v",     "h264_nvenc", "-b:v",     "4976k",
                                  "-maxrate", "7464k",      "-bufsize", "9952k"};
    QTest::newRow("empty quality counts as medium")
        << gdi_target(std::nullopt, IntPair{1920, 1080}) << 30 << "h264_nvenc"
        << "" << QStringList{"-c:v",     "h264_nvenc", "-b:v",     "4976k",
                             "-maxrate", "7464k",      "-bufsize", "9952k"};
    QTest::newRow("odd encoder name gets a bitrate")
        << gdi_target(std::nullopt, IntPair{2560, 1440}) << 60 << "hevc_weird"
        << "high" << QStringList{"-c:v",     "hevc_weird", "-b:v",     "26542k",
                                 "-maxrate", "39813k",     "-bufsize", "53084k"};
    QTest::newRow("libx264 in other case is not libx264")
        << gdi_target(std::nullopt, IntPair{1280, 720}) << 60 << "LIBX264"
        << "high" << QStringList{"-c:v",     "LIBX264", "-b:v",     "6635k",
                                 "-maxrate", "9952k",   "-bufsize", "13270k"};
    QTest::newRow("empty encoder name gets a bitrate")
        << gdi_target(std::nullopt, IntPair{1280, 720}) << 60 << ""
        << "high"
        << QStringList{"-c:v", "", "-b:v", "6635k", "-maxrate", "9952k", "-bufsize", "13270k"};
    QTest::newRow("libx264 high uses the rate factor")
        << gdi_target(std::nullopt, IntPair{3840, 2160}) << 60 << "libx264"
        << "high" << QStringList{"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"};
    QTest::newRow("libx264 unknown quality: rate factor 23")
        << gdi_target() << 30 << "libx264"
        << "?" << QStringList{"-c:v", "libx264", "-preset", "veryfast", "-crf", "23"};
    QTest::newRow("libx264 low") << gdi_target() << 30 << "libx264"
                                 << "low" << QStringList{"-c:v",     "libx264", "-preset",
                                                         "veryfast", "-crf",    "28"};
    QTest::newRow("size beyond 32-bit pixel counts does not wrap")
        << gdi_target(std::nullopt, IntPair{100000, 100000}) << 60 << "h264_nvenc"
        << "low" << QStringList{"-c:v",     "h264_nvenc", "-b:v",     "30000000k",
                                "-maxrate", "45000000k",  "-bufsize", "60000000k"};
    QTest::newRow("negative size falls to the floor")
        << gdi_target(std::nullopt, IntPair{-1920, 1080}) << 30 << "h264_nvenc"
        << "high" << QStringList{"-c:v",     "h264_nvenc", "-b:v",     "2000k",
                                 "-maxrate", "3000k",      "-bufsize", "4000k"};
}

void TestCommandLine::bitrate() {
    QFETCH(CaptureTarget, capture);
    QFETCH(int, fps);
    QFETCH(QString, encoder);
    QFETCH(QString, quality);
    QFETCH(QStringList, encoder_args);

    const QStringList args = build_ffmpeg_args(fps, capture, true, encoder, quality, {}, OUTPUT);
    const qsizetype start = args.indexOf(QStringLiteral("-c:v"));
    QVERIFY(start > 0);
    QCOMPARE(args.mid(start, encoder_args.size()), encoder_args);
    QCOMPARE(args.mid(start + encoder_args.size()),
             (QStringList{"-r", QString::number(fps), OUTPUT}));
}

void TestCommandLine::quoting_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain") << "-hide_banner"
                           << "-hide_banner";
    QTest::newRow("path without spaces") << OUTPUT << OUTPUT;
    QTest::newRow("space") << "audio=Microphone (USB Audio Device)"
                           << "\"audio=Microphone (USB Audio Device)\"";
    QTest::newRow("tab") << "a\tb"
                         << "\"a\tb\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("embedded quote") << "say\"hi"
                                    << "say\\\"hi";
    QTest::newRow("quotes in a quoted argument") << "say \"hi\""
                                                 << "\"say \\\"hi\\\"\"";
    QTest::newRow("backslash before a quote") << "a\\\"b"
                                              << "a\\\\\\\"b";
    QTest::newRow("two backslashes before a quote") << "a\\\\\"b"
                                                    << "a\\\\\\\\\\\"b";
    QTest::newRow("backslashes elsewhere unchanged") << "C:\\a\\\\b"
                                                     << "C:\\a\\\\b";
    QTest::newRow("trailing backslash, unquoted") << "C:\\dir\\"
                                                  << "C:\\dir\\";
    QTest::newRow("trailing backslash, quoted") << "C:\\my dir\\"
                                                << "\"C:\\my dir\\\\\"";
    QTest::newRow("two trailing backslashes, quoted") << "a b\\\\"
                                                      << "\"a b\\\\\\\\\"";
    QTest::newRow("newline is not a separator") << "a\nb"
                                                << "a\nb";
    QTest::newRow("non-ASCII unchanged") << "audio=Mikrofón"
                                         << "audio=Mikrofón";
}

void TestCommandLine::quoting() {
    QFETCH(QString, argument);
    QFETCH(QString, written);

    QCOMPARE(windows_argument(argument), written);
    QCOMPARE(windows_command_line(QStringLiteral("ffmpeg"), {argument, argument}),
             QStringLiteral("ffmpeg ") + written + QLatin1Char(' ') + written);
}

void TestCommandLine::quoting_survives_the_windows_reader() {
    const QString program = QStringLiteral("C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe");
    const QStringList args{"",
                           "a b",
                           "a\tb",
                           "\"",
                           "\\\"",
                           "\\\\\"x",
                           "x\\",
                           "x \\",
                           "x \\\\",
                           " ",
                           "\\",
                           "a\"b c\\\\\"d\\",
                           "D:\\Rec\\zaznam.mp4",
                           "-i"};
    const QString line = windows_command_line(program, args);
    QVERIFY(line.startsWith(QStringLiteral("\"C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe\" ")));
    QCOMPARE(split_windows_command_line(line), QStringList{program} + args);
}

void TestCommandLine::log_line_of_example_a() {
    QCOMPARE(
        windows_command_line(QStringLiteral("C:\\Tools\\ffmpeg.exe"), example_a_args()),
        QStringLiteral("C:\\Tools\\ffmpeg.exe -hide_banner -y -loglevel info -nostats "
                       "-thread_queue_size 1024 -f gdigrab -framerate 30 -draw_mouse 1 -i desktop "
                       "-filter_complex [0:v]crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p[v] "
                       "-map [v] -c:v libx264 -preset veryfast -crf 23 -r 30 "
                       "D:\\Rec\\zaznam_2025-03-14_09-05-07.mp4"));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"

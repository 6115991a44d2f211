// Real short recordings through the FFmpeg stand-in on the X display xvfb-run provides:
// the Windows command lines the recorder builds must give a playable MP4 here.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestStandinRecording : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        QSKIP("The stand-in maps Windows capture inputs to an X display; Windows has its own.");
#endif
    }
    void records_mp4_data();
    void records_mp4();
};

namespace {

QStringList head() {
    return {"-hide_banner", "-y", "-loglevel", "info", "-nostats"};
}

QStringList gdi_input(const QStringList &geometry) {
    return QStringList{"-thread_queue_size", "1024", "-f",          "gdigrab",
                       "-framerate",         "30",   "-draw_mouse", "1"} +
           geometry + QStringList{"-i", "desktop"};
}

QStringList dshow_input(const QString &name) {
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
            "audio=" + name};
}

const QString CHAIN = QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p[v]");

QJsonArray probe_streams(const QString &file) {
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-show_entries",
                 "stream=codec_type,codec_name,pix_fmt,width,height", "-of", "json", file});
    if (!probe.waitForFinished(30000))
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object()["streams"].toArray();
}

} // namespace

void TestStandinRecording::records_mp4_data() {
    QTest::addColumn<QStringList>("middle"); // everything between the global options and the output
    QTest::addColumn<QString>("dxgi");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("audio_streams");

    // The recorder's GDI command line for the whole desktop, 30 fps, libx264, no sound.
    QTest::newRow("gdigrab whole desktop")
        << gdi_input({}) +
               QStringList{"-filter_complex", "[0:v]" + CHAIN, "-map", "[v]", "-c:v", "libx264",
                           "-preset",         "veryfast",      "-crf", "23",  "-r",   "30"}
        << QString() << QSize(1920, 1080) << 0;

    // An odd-sized region left of the primary monitor, one device, a hardware encoder.
    QTest::newRow("gdigrab region with one device")
        << gdi_input({"-offset_x", "-1800", "-offset_y", "200", "-video_size", "641x481"}) +
               dshow_input("Microphone (USB Audio)") +
               QStringList{"-filter_complex",
                           "[0:v]" + CHAIN,
                           "-map",
                           "[v]",
                           "-map",
                           "1:a",
                           "-c:v",
                           "h264_nvenc",
                           "-b:v",
                           "2000k",
                           "-maxrate",
                           "3000k",
                           "-bufsize",
                           "4000k",
                           "-r",
                           "30",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "160k"}
        << QString() << QSize(640, 480) << 1;

    // Fast capture of a region with two devices mixed.
    QTest::newRow("ddagrab region with two devices")
        << QStringList{"-f", "lavfi", "-i",
                       "ddagrab=output_idx=0:framerate=30:draw_mouse=1:offset_x=80:offset_y=100:"
                       "video_size=1280x720"} +
               dshow_input("Microphone (USB Audio)") + dshow_input("Stereo Mix (HD Audio(R))") +
               QStringList{"-filter_complex",
                           "[0:v]hwdownload,format=bgra," + CHAIN +
                               ";[1:a][2:a]amix=inputs=2:duration=longest:dropout_transition=0:"
                               "normalize=0[a]",
                           "-map",
                           "[v]",
                           "-map",
                           "[a]",
                           "-c:v",
                           "h264_qsv",
                           "-b:v",
                           "6635k",
                           "-maxrate",
                           "9952k",
                           "-bufsize",
                           "13270k",
                           "-r",
                           "30",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "160k"}
        << QStringLiteral("1920x1080") << QSize(1280, 720) << 1;

    // Fast capture of the whole output: the x11grab input takes the whole screen.
    QTest::newRow("ddagrab whole output")
        << QStringList{"-f",
                       "lavfi",
                       "-i",
                       "ddagrab=output_idx=0:framerate=30:draw_mouse=0",
                       "-filter_complex",
                       "[0:v]hwdownload,format=bgra," + CHAIN,
                       "-map",
                       "[v]",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "veryfast",
                       "-crf",
                       "23",
                       "-r",
                       "30"}
        << QStringLiteral("1920x1080") << QSize(1920, 1080) << 0;
}

void TestStandinRecording::records_mp4() {
    QFETCH(QStringList, middle);
    QFETCH(QString, dxgi);
    QFETCH(QSize, size);
    QFETCH(int, audio_streams);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath("zaznam_2025-03-14_09-05-07.mp4");

    QProcess ffmpeg;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!dxgi.isEmpty())
        env.insert("STANDIN_DXGI", dxgi);
    ffmpeg.setProcessEnvironment(env);
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray log;
    connect(&ffmpeg, &QProcess::readyRead, this, [&] { log += ffmpeg.readAll(); });
    ffmpeg.start(ORVIMET_FFMPEG_STANDIN, head() + middle + QStringList{output});
    QVERIFY2(ffmpeg.waitForStarted(10000), qPrintable(ffmpeg.errorString()));

    QTRY_VERIFY2_WITH_TIMEOUT(log.contains("Press [q] to stop"), log.constData(), 30000);
    // The recording itself needs some length: libx264 holds back its first frames.
    QTest::qWait(2000);
    ffmpeg.write("q");
    QSignalSpy finished(&ffmpeg, &QProcess::finished);
    QVERIFY2(finished.wait(30000), log.constData());
    QCOMPARE(ffmpeg.exitStatus(), QProcess::NormalExit);
    QVERIFY2(ffmpeg.exitCode() == 0, log.constData());

    const QJsonArray streams = probe_streams(output);
    int video = 0;
    int audio = 0;
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream["codec_type"] == "video") {
            ++video;
            QCOMPARE(stream["codec_name"].toString(), QStringLiteral("h264"));
            QCOMPARE(stream["pix_fmt"].toString(), QStringLiteral("yuv420p"));
            QCOMPARE(QSize(stream["width"].toInt(), stream["height"].toInt()), size);
        } else if (stream["codec_type"] == "audio") {
            ++audio;
            QCOMPARE(stream["codec_name"].toString(), QStringLiteral("aac"));
        }
    }
    QCOMPARE(video, 1);
    QCOMPARE(audio, audio_streams);
}

QTEST_GUILESS_MAIN(TestStandinRecording)
#include "tst_gui_ffmpeg_standin.moc"

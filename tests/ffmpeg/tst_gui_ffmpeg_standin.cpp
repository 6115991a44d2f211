// Real short recordings through the FFmpeg stand-in on the X display xvfb-run provides:
// the Windows command lines the recorder builds must give a playable MP4 here.
#include "recording/command_line.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orvimet;

Q_DECLARE_METATYPE(orvimet::CaptureTarget)

class TestStandinRecording : public QObject {
    Q_OBJECT

private slots:
    // A skip in initTestCase() skips all the tests of the class, not just this function.
    void initTestCase() {
#ifdef Q_OS_WIN
        QSKIP("The stand-in maps Windows capture inputs to an X display; Windows has its own.");
#endif
    }
    void records_mp4_data();
    void records_mp4();
};

namespace {

// One device with an alternative name and one without, so the row that mixes both puts both kinds
// of device into a single command line.
const AudioDevice MICROPHONE{QStringLiteral("Microphone (USB Audio)"),
                             QStringLiteral("@device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}"
                                            "\\wave_{9E1B7C38-0C1B-4E3A-8C9A-5B0D3E1F2A47}")};
const AudioDevice STEREO_MIX{QStringLiteral("Stereo Mix (HD Audio(R))")};

// A region is passed on without a size; only the whole-desktop case sets one.
CaptureTarget gdi(const std::optional<QRect> &region = std::nullopt) {
    CaptureTarget target{CAPTURE_GDI, region};
    if (!region)
        target.size = IntPair{1920, 1080}; // the whole desktop of the test display
    return target;
}

// Without an area, offset and size keep their defaults, which stands for the whole output.
CaptureTarget dda(const std::optional<QRect> &area = std::nullopt) {
    CaptureTarget target{CAPTURE_DDA};
    if (area) {
        target.offset = IntPair{area->x(), area->y()};
        target.size = IntPair{area->width(), area->height()};
    }
    return target;
}

// Returns an empty array when ffprobe does not finish in time or prints no usable JSON. The caller
// then counts no video stream and fails, so errors need no separate report.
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
    // What the recorder hands build_ffmpeg_args; its command line is what FFmpeg gets.
    QTest::addColumn<CaptureTarget>("target");
    QTest::addColumn<bool>("cursor");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QList<AudioDevice>>("devices");
    QTest::addColumn<QString>("dxgi");
    // What the file must hold.
    QTest::addColumn<QSize>("size");
    // Counts streams, not devices: two devices are mixed into one, so that row expects 1. `size`
    // may likewise differ from the request: the 641x481 region must come out as 640x480, as
    // yuv420p video needs even sides.
    QTest::addColumn<int>("audio_streams");

    QTest::newRow("gdigrab whole desktop")
        << gdi() << true << "libx264"
        << "medium" << QList<AudioDevice>{} << QString() << QSize(1920, 1080) << 0;
    // An odd-sized region left of the primary monitor, one device, a hardware encoder.
    QTest::newRow("gdigrab region with one device")
        << gdi(QRect(-1800, 200, 641, 481)) << true << "h264_nvenc"
        << "medium" << QList<AudioDevice>{MICROPHONE} << QString() << QSize(640, 480) << 1;
    // Fast capture of a region with two devices mixed.
    QTest::newRow("ddagrab region with two devices")
        << dda(QRect(80, 100, 1280, 720)) << true << "h264_qsv"
        << "high" << QList<AudioDevice>{MICROPHONE, STEREO_MIX} << QStringLiteral("1920x1080")
        << QSize(1280, 720) << 1;
    // Fast capture of the whole output: the x11grab input takes the whole screen.
    QTest::newRow("ddagrab whole output")
        << dda() << false << "libx264"
        << "low" << QList<AudioDevice>{} << QStringLiteral("1920x1080") << QSize(1920, 1080) << 0;
}

void TestStandinRecording::records_mp4() {
    QFETCH(CaptureTarget, target);
    QFETCH(bool, cursor);
    QFETCH(QString, encoder);
    QFETCH(QString, quality);
    QFETCH(QList<AudioDevice>, devices);
    QFETCH(QString, dxgi);
    QFETCH(QSize, size);
    QFETCH(int, audio_streams);

    // Declared before the process, so that on an early return the process is destroyed, and with
    // it killed, before the directory is removed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath("zaznam_2025-03-14_09-05-07.mp4");

    QProcess ffmpeg;
    // Changes a copy that only this child receives; the test's own environment stays as it was for
    // the next row.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!dxgi.isEmpty())
        env.insert("STANDIN_DXGI", dxgi);
    ffmpeg.setProcessEnvironment(env);
    // FFmpeg writes its messages, the key prompt among them, to standard error; merging puts them
    // in `log`, which the failure messages below print.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray log;
    connect(&ffmpeg, &QProcess::readyRead, this, [&] { log += ffmpeg.readAll(); });
    ffmpeg.start(ORVIMET_FFMPEG_STANDIN,
                 build_ffmpeg_args(30, target, cursor, encoder, quality, devices, output));
    QVERIFY2(ffmpeg.waitForStarted(10000), qPrintable(ffmpeg.errorString()));

    // Keeps the event loop running while it polls, and that is what lets the readyRead handler
    // fill `log`.
    QTRY_VERIFY2_WITH_TIMEOUT(log.contains("Press [q] to stop"), log.constData(), 30000);
    // The recording itself needs some length: libx264 holds back its first frames.
    QTest::qWait(2000);
    // The q key makes FFmpeg finish the file and write the MP4 index; killing the process would
    // leave a file that does not play. The byte goes out once finished.wait() runs the event loop,
    // so the spy is in place before the exit it causes.
    ffmpeg.write("q");
    QSignalSpy finished(&ffmpeg, &QProcess::finished);
    QVERIFY2(finished.wait(30000), log.constData());
    // Comes before the exit code, which means something only after a normal exit.
    QCOMPARE(ffmpeg.exitStatus(), QProcess::NormalExit);
    QVERIFY2(ffmpeg.exitCode() == 0, log.constData());

    const QJsonArray streams = probe_streams(output);
    int video = 0;
    int audio = 0;
    // Checks the format of each stream as it is met and leaves the counts for the end, so a
    // missing or surplus stream fails as well.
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

// The window with FFmpeg 7 for Windows as built here from Debian's sources
// (tools/windows/build-ffmpeg.sh), under Wine: what the detection makes of FFmpeg 7's real
// answers, and recordings through it. Run by tools/windows/e2e-ffmpeg7.sh, which names that
// ffmpeg.exe in ORVIMET_FFMPEG7.
//
// What Wine's FFmpeg 7 cannot do, and what the window must make of it:
// - NVIDIA's and Intel's encoders are built in, but their test encodes fail (no nvcuda.dll, no
//   Intel media session), so neither is offered;
// - Desktop Duplication: ddagrab cannot create its Direct3D 11 video device, so the probe opens
//   no output, and the window records through GDI from the start. (How it falls back when a
//   fast capture fails is checked with the stand-in, which answers with FFmpeg 7's own lines:
//   under Wine that failure comes 3 to 7 s after the start, around the 5 s the window allows.)

#include "app/scratch_store.h"
#include "app/texts.h"
#include "app/window_test_access.h"
#include "region/recorded.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvimet;

namespace {

QString ffmpeg7() {
    return QDir::toNativeSeparators(qEnvironmentVariable("ORVIMET_FFMPEG7"));
}

QString label_of(const QString &encoder) {
    for (const EncoderLabel &entry : ENCODER_LABELS)
        if (entry.name == encoder)
            return entry.label;
    return encoder;
}

QStringList encoders_offered(const QComboBox *combo) {
    QStringList names;
    for (int i = 0; i < combo->count(); ++i)
        names << combo->itemData(i).toString();
    return names;
}

struct Played {
    QString report; // FFmpeg's lines about the file
    QSize size;
    bool h264_yuv420p = false;
    bool decoded = false; // every frame decoded without a complaint
};

// The file as FFmpeg 7 reads it, and whether it decodes to the end.
Played play(const QString &file) {
    Played played;
    QProcess info;
    info.setProcessChannelMode(QProcess::MergedChannels);
    info.start(ffmpeg7(), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), file});
    if (info.waitForFinished(60000))
        played.report = QString::fromUtf8(info.readAll());
    const QRegularExpressionMatch video =
        QRegularExpression(QStringLiteral(R"(Video: h264\b[^\n]*yuv420p[^\n]*, (\d+)x(\d+))"))
            .match(played.report);
    played.h264_yuv420p = video.hasMatch();
    if (video.hasMatch())
        played.size = QSize(video.captured(1).toInt(), video.captured(2).toInt());
    QProcess decode;
    decode.setProcessChannelMode(QProcess::MergedChannels);
    decode.start(ffmpeg7(),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    played.decoded = decode.waitForFinished(120000) && decode.exitCode() == 0 &&
                     decode.readAll().trimmed().isEmpty();
    return played;
}

} // namespace

class TestGuiWinFfmpeg7 : public QObject {
    Q_OBJECT

    ScratchStore store;
    QTemporaryDir out;
    std::unique_ptr<RecorderWindow> w;

    // Records until FFmpeg has opened its encoder (from then on a stop flushes a picture into
    // the file), stops, and waits for the outcome.
    void record_and_stop() {
        QTRY_VERIFY_WITH_TIMEOUT(inside(w)._log_text().contains(QLatin1String("[libx264 @")),
                                 60000);
        QVERIFY(inside(w).process);
        w->toggle_recording();
        QTRY_VERIFY_WITH_TIMEOUT(!inside(w).process, 30000);
    }

    void check_saved(const QSize &size) {
        const QString saved = orvimet::tr(QStringLiteral("Uložené: {name} ({size})"))
                                  .section(QStringLiteral("{name}"), 0, 0);
        QVERIFY2(
            inside(w).status_label->text().startsWith(saved),
            qPrintable(inside(w).status_label->text() + QLatin1Char('\n') + inside(w)._log_text()));
        const Played played = play(inside(w).output_path);
        QVERIFY2(played.h264_yuv420p, qPrintable(played.report));
        QCOMPARE(played.size, size);
        QVERIFY2(played.decoded, qPrintable(inside(w).output_path));
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(ffmpeg7()), "ORVIMET_FFMPEG7 names FFmpeg 7's ffmpeg.exe");
        {
            QSettings settings = ScratchStore::store();
            settings.setValue(QStringLiteral("ffmpeg"), ffmpeg7());
            settings.setValue(QStringLiteral("output_dir"), QDir::toNativeSeparators(out.path()));
            settings.setValue(QStringLiteral("hide_window"), false);
            settings.setValue(QStringLiteral("audio"), false);
            settings.setValue(QStringLiteral("fps"), 15);
            // Wanted, so that it would be chosen if it were offered.
            settings.setValue(QStringLiteral("encoder"), QStringLiteral("h264_qsv"));
        }
        w = std::make_unique<RecorderWindow>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanupTestCase() { w.reset(); }

    void detection_reads_ffmpeg_7() {
        QCOMPARE(inside(w).ffmpeg_path, ffmpeg7());
        QCOMPARE(inside(w).status_label->text(), orvimet::tr(QStringLiteral("Pripravené.")));
        QCOMPARE(inside(w).status_label->styleSheet(), QString());
        const QString log = inside(w)._log_text();
        // Both hardware encoders are in FFmpeg 7's list and fail their test encodes here.
        QCOMPARE(encoders_offered(inside(w).encoder_combo), QStringList{"libx264"});
        for (const QString &encoder : {QStringLiteral("h264_nvenc"), QStringLiteral("h264_qsv")})
            QVERIFY2(log.contains(orvimet::tr(QStringLiteral("Kodér nie je použiteľný, "
                                                             "vynechávam: ")) +
                                  label_of(encoder)),
                     qPrintable(log));
        QVERIFY2(!log.contains(label_of(QStringLiteral("h264_amf"))), qPrintable(log));
        // No Desktop Duplication output opened: no fast capture.
        QVERIFY(inside(w).dxgi_outputs.isEmpty());
        QVERIFY2(!log.contains(orvimet::tr(QStringLiteral("Rýchle zachytávanie je dostupné, "
                                                          "výstupov: "))),
                 qPrintable(log));
        // Without PulseAudio, Wine offers FFmpeg no capture device.
        QCOMPARE(inside(w).audio_combo->count(), 1);
        QCOMPARE(inside(w).audio_combo->itemText(0),
                 orvimet::tr(QStringLiteral("(žiadne zvukové zariadenie sa nenašlo)")));
    }

    void region_recording_through_gdigrab() {
        inside(w).radio_region->setChecked(true);
        inside(w)._region_dragged(QRect(200, 120, 640, 480));
        inside(w)._clear_log();
        w->toggle_recording();
        QVERIFY(inside(w).process);
        const QString line = recorded::command_line_of(inside(w)._log_text());
        QVERIFY2(line.contains(QLatin1String(" -f gdigrab -framerate 15 -draw_mouse 1 -offset_x "
                                             "200 -offset_y 120 -video_size 640x480 -i desktop "
                                             "-filter_complex [0:v]crop=trunc(iw/2)*2:trunc(ih/"
                                             "2)*2,format=yuv420p[v] -map [v] -c:v libx264 ")),
                 qPrintable(line));
        QVERIFY(!inside(w)._retry_args);
        record_and_stop();
        check_saved(QSize(640, 480));
        inside(w).radio_full->setChecked(true);
    }
};

QTEST_MAIN(TestGuiWinFfmpeg7)
#include "tst_gui_win_ffmpeg7.moc"

// Capability probes: encoder list, test encodes, Desktop Duplication outputs, and their cache.
#include "ffmpeg/dshow_devices.h"
#include "ffmpeg/locate.h"
#include "ffmpeg/probes.h"
#include "ffmpeg7_answers.h"
#include "standin.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orvimet;

Q_DECLARE_METATYPE(QList<orvimet::DxgiOutput>)

class TestProbes : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void encoder_names_data();
    void encoder_names();
    void listed_encoders_data();
    void listed_encoders();
    void failure_phrases_data();
    void failure_phrases();
    void libx264_is_not_tested();
    void failed_test_is_cached_until_cleared();
    void each_path_is_tested_on_its_own();
    void unstartable_test_counts_as_usable();
    void real_ffmpeg_offers_libx264_and_rejects_hardware();
    void dxgi_outputs_data();
    void dxgi_outputs();
    void dxgi_cache_hands_out_copies();
    void dxgi_empty_answer_is_cached();
    void dxgi_match_ignores_the_output_number();
    void dxgi_nothing_off_windows();
    void dxgi_ffmpeg_7_without_desktop_duplication();
    void detection_probes_answer_like_single_probes();
    void detection_probes_run_side_by_side_data();
    void detection_probes_run_side_by_side();
    void detection_survives_a_cache_cleared_meanwhile();
    void entry_of_the_wrong_kind_is_no_answer();

private:
    // Lives as long as the test object, so files made by one test or row are still there for the
    // next; names must differ or old files must be removed.
    QTemporaryDir dir;
    QString log;
    int runs() const { return int(standin_test::runs(log).size()); }
};

// Qt calls this before every test and every data row. The log is named after the row, but tests
// without rows have no tag and share one name, so a log left by an earlier test is deleted before
// runs are counted.
void TestProbes::init() {
    standin_test::clear_all();
    clear_probe_cache();
    log = dir.filePath(
        QStringLiteral("runs-%1.jsonl").arg(QTest::currentDataTag()).replace(' ', '_'));
    QFile::remove(log);
    standin_test::set("STANDIN_LOG", QFile::encodeName(log));
}

void TestProbes::cleanup() {
    standin_test::clear_all();
    clear_probe_cache();
}

namespace {

// The start of Debian's real listing, with the lines around the H.264 encoders.
const QString LISTING = QStringLiteral(
    "Encoders:\n"
    " V..... = Video\n"
    " A..... = Audio\n"
    " ------\n"
    " V....D a64multi             Multicolor charset for Commodore 64 (codec a64_multi)\n"
    " V....D libx264              libx264 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10 (codec h264)\n"
    " V....D libx264rgb           libx264 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10 RGB (codec "
    "h264)\n"
    " V....D h264_nvenc           NVIDIA NVENC H.264 encoder (codec h264)\n"
    " V..... h264_qsv             H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10 (Intel Quick Sync "
    "Video acceleration) (codec h264)\n"
    " A....D aac                  AAC (Advanced Audio Coding)\n"
    " A....D h264_amf             not a video line\n"
    "V....D\th264_vaapi H.264/AVC (VAAPI) (codec h264)\n");

QStringList names_of(const QList<EncoderLabel> &labels) {
    QStringList names;
    for (const EncoderLabel &label : labels)
        names << label.name;
    return names;
}

} // namespace

void TestProbes::encoder_names_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("expected");
    // The legend line " V..... = Video" has the shape of an encoder line, so "=" is reported as a
    // name. The h264_amf line starts with A and is skipped, while h264_vaapi counts despite its
    // missing indent and its tab.
    QTest::newRow("debian listing")
        << LISTING << QStringList{"=",          "a64multi", "libx264",   "libx264rgb",
                                  "h264_nvenc", "h264_qsv", "h264_vaapi"};
    // The flags must be six characters long; "V...." has five, so the line is no encoder line.
    QTest::newRow("flags too short") << " V.... h264_amf x\n" << QStringList{};
    QTest::newRow("lower-case v") << " v..... h264_amf x\n" << QStringList{};
    // Windows programs end lines with CR LF; the carriage return must neither hide the next line
    // nor end up in a name.
    QTest::newRow("CR LF lines") << " V..... h264_amf x\r\n V..... h264_qsv y\r\n"
                                 << QStringList{"h264_amf", "h264_qsv"};
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("FFmpeg 7 for Windows")
        << ffmpeg7_answers::answer("ffmpeg7-wine-encoders.out", "")
        << QStringList{"=", "libx264", "h264_nvenc", "h264_qsv", "wrapped_avframe"};
}

void TestProbes::encoder_names() {
    QFETCH(QString, listing);
    QFETCH(QStringList, expected);
    QCOMPARE(video_encoder_names(listing), expected);
}

void TestProbes::listed_encoders_data() {
    QTest::addColumn<QByteArray>("only"); // STANDIN_ENCODERS_ONLY
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("three, table order") << QByteArray("h264_qsv,h264_nvenc,libx264")
                                        << QStringList{"libx264", "h264_nvenc", "h264_qsv"};
    QTest::newRow("only amf") << QByteArray("h264_amf") << QStringList{"h264_amf"};
    // Neither name is in the table of known encoders, and the list falls back to libx264 instead
    // of being empty.
    QTest::newRow("none known") << QByteArray("mpeg4,libx265") << QStringList{"libx264"};
}

void TestProbes::listed_encoders() {
    QFETCH(QByteArray, only);
    QFETCH(QStringList, expected);
    standin_test::set("STANDIN_ENCODERS_ONLY", only);
    const QList<EncoderLabel> labels = list_video_encoders(ORVIMET_FFMPEG_STANDIN);
    QCOMPARE(names_of(labels), expected);
    for (const EncoderLabel &label : labels) {
        // The comparison above ends the test on a mismatch, so only expected names are looked up
        // here. Each label must be the one from the table and not text taken from the listing.
        const auto entry =
            std::find_if(ENCODER_LABELS.begin(), ENCODER_LABELS.end(),
                         [&](const EncoderLabel &e) { return e.name == label.name; });
        QCOMPARE(label.label, entry->label);
    }
}

void TestProbes::failure_phrases_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("ok");
    QTest::newRow("clean run") << "\nframe=    3 fps=0.0 q=-0.0 Lsize=N/A\n" << true;
    // Silence counts as success: an encoder is rejected only when the output holds a known failure
    // phrase.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("conversion failed") << "\nConversion failed!\n" << false;
    QTest::newRow("opening encoder")
        << "\nError while opening encoder for output stream #0:0 - maybe" << false;
    QTest::newRow("cannot load") << "\n[h264_nvenc @ 0x1] Cannot load nvcuda.dll\n" << false;
    // The phrase has no line break before it, so it must also be recognized at the very start of
    // the output.
    QTest::newRow("could not open") << "Could not open encoder before EOF" << false;
    // The phrases are matched without regard to case.
    QTest::newRow("capitals") << "\nDEVICE NOT SUPPORTED\n" << false;
    QTest::newRow("no capable devices") << "[h264_nvenc] no capable devices found" << false;
    // FFmpeg 7 for Windows under Wine: no NVIDIA driver, no Intel media session.
    for (const char *encoder : {"h264_nvenc", "h264_qsv", "libx264"}) {
        const QString fixture = QStringLiteral("ffmpeg7-wine-test-encode-%1.err").arg(encoder);
        // Of the three recorded runs only the one with libx264 is expected to pass; both hardware
        // encoders must be rejected by their real messages.
        QTest::addRow("FFmpeg 7, %s", encoder)
            << ffmpeg7_answers::answer("", fixture) << (qstrcmp(encoder, "libx264") == 0);
    }
}

void TestProbes::failure_phrases() {
    QFETCH(QString, output);
    QFETCH(bool, ok);
    // An empty text would pass as a good encode, so the libx264 row could succeed without its
    // recording. This line proves that real output was read.
    if (QString(QTest::currentDataTag()).startsWith("FFmpeg 7"))
        QVERIFY2(output.contains("Stream mapping:"), "the fixture is there");
    QCOMPARE(encode_output_ok(output), ok);
}

// libx264 is reported as usable without starting a process, and no cache entry is made for it.
void TestProbes::libx264_is_not_tested() {
    QVERIFY(encoder_works(ORVIMET_FFMPEG_STANDIN, "libx264"));
    QCOMPARE(runs(), 0);
    QVERIFY(_probe_cache.empty());
}

void TestProbes::failed_test_is_cached_until_cleared() {
    standin_test::set("STANDIN_ENCODERS_FAIL", "h264_nvenc");
    QVERIFY(!encoder_works(ORVIMET_FFMPEG_STANDIN, "h264_nvenc"));
    QCOMPARE(runs(), 1);
    // The test encode makes three frames of a generated picture and sends them to the null output,
    // so it needs no input file and writes none.
    QCOMPARE(standin_test::args_of(standin_test::runs(log)[0]),
             (QStringList{"-hide_banner", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=5",
                          "-frames:v", "3", "-c:v", "h264_nvenc", "-f", "null", "-"}));
    // The same question again gives the same answer, and the count staying at 1 shows that it came
    // from the cache.
    QVERIFY(!encoder_works(ORVIMET_FFMPEG_STANDIN, "h264_nvenc"));
    QCOMPARE(runs(), 1);

    // Without this the stored failure would hide the changed settings below, as a failed test is
    // kept like a successful one.
    clear_probe_cache();
    standin_test::set("STANDIN_ENCODERS_FAIL", "");
    standin_test::set("STANDIN_ENCODERS", "h264_nvenc"); // the driver got fixed meanwhile
    QVERIFY(encoder_works(ORVIMET_FFMPEG_STANDIN, "h264_nvenc"));
    QCOMPARE(runs(), 2);
}

void TestProbes::each_path_is_tested_on_its_own() {
    const QString other = dir.filePath(IS_WINDOWS ? "other-ffmpeg.exe" : "other-ffmpeg");
    QFile::remove(other);
    QVERIFY(QFile::copy(ORVIMET_FFMPEG_STANDIN, other));
    standin_test::set("STANDIN_ENCODERS", "h264_amf");
    QVERIFY(encoder_works(ORVIMET_FFMPEG_STANDIN, "h264_amf"));
    QVERIFY(encoder_works(other, "h264_amf"));
    QVERIFY(encoder_works(other, "h264_amf"));
    QCOMPARE(runs(), 2);
    QCOMPARE(_probe_cache.size(), size_t(2));
}

void TestProbes::unstartable_test_counts_as_usable() {
    // No file has this name, so the test cannot start. That says nothing against the encoder, so
    // the answer is true, and it is cached like any other.
    const QString missing = dir.filePath("no-such-ffmpeg");
    QVERIFY(encoder_works(missing, "h264_qsv"));
    const auto hit = _probe_cache.find(probe_key(ProbeKind::Encoder, missing, "h264_qsv"));
    QCOMPARE(hit->first, ProbeKey("enc", missing, "h264_qsv"));
    QVERIFY(hit != _probe_cache.end());
    QCOMPARE(std::get<bool>(hit->second), true);
}

void TestProbes::real_ffmpeg_offers_libx264_and_rejects_hardware() {
#ifdef Q_OS_WIN
    QSKIP("checks Debian's ffmpeg");
#endif
    // Debian's ffmpeg has the NVIDIA and Intel encoders built in, and this machine has neither.
    const QString ffmpeg = find_ffmpeg();
    QVERIFY2(!ffmpeg.isEmpty(), "Debian's ffmpeg must be installed");
    // The listing only tells what was built in: h264_nvenc appears here, and the test encode
    // further down is what rejects it.
    const QStringList names = names_of(list_video_encoders(ffmpeg));
    QCOMPARE(names.value(0), QStringLiteral("libx264"));
    QVERIFY(names.contains("h264_nvenc"));
    QVERIFY(!encoder_works(ffmpeg, "h264_nvenc"));
    QVERIFY(!encoder_works(ffmpeg, "h264_qsv"));
    QVERIFY(encoder_works(ffmpeg, "libx264"));
}

void TestProbes::dxgi_outputs_data() {
    QTest::addColumn<QByteArray>("dxgi");
    QTest::addColumn<int>("bound");
    // The element type is registered at the top of the file so that a column can hold a whole list
    // of outputs.
    QTest::addColumn<QList<DxgiOutput>>("expected");
    QTest::addColumn<int>("expected_runs");
    // Two runs for one display: output 0 opens, output 1 does not, and the first failure ends the
    // search.
    QTest::newRow("one display") << QByteArray("2560x1440") << 4
                                 << QList<DxgiOutput>{{0, 2560, 1440}} << 2;
    // All four outputs open and the bound is reached, so no extra run is needed to find the end.
    QTest::newRow("four displays")
        << QByteArray("1920x1080,2560x1440,1280x1024,3840x2160") << 4
        << QList<DxgiOutput>{{0, 1920, 1080}, {1, 2560, 1440}, {2, 1280, 1024}, {3, 3840, 2160}}
        << 4;
    // The fifth display is not asked about; the bound limits the runs as well as the result.
    QTest::newRow("five displays, bound 4")
        << QByteArray("800x600,800x600,800x600,800x600,800x600") << 4
        << QList<DxgiOutput>{{0, 800, 600}, {1, 800, 600}, {2, 800, 600}, {3, 800, 600}} << 4;
    QTest::newRow("bound 2") << QByteArray("1920x1080,1920x1080,1920x1080") << 2
                             << QList<DxgiOutput>{{0, 1920, 1080}, {1, 1920, 1080}} << 2;
}

void TestProbes::dxgi_outputs() {
    QFETCH(QByteArray, dxgi);
    QFETCH(int, bound);
    QFETCH(QList<DxgiOutput>, expected);
    QFETCH(int, expected_runs);
    standin_test::set("STANDIN_DXGI", dxgi);
    QCOMPARE(probe_dxgi_outputs_with(run_ffmpeg_text, ORVIMET_FFMPEG_STANDIN, bound, true),
             expected);
    QCOMPARE(runs(), expected_runs);
    const QStringList first = standin_test::args_of(standin_test::runs(log)[0]);
    QCOMPARE(first, (QStringList{"-hide_banner", "-loglevel", "verbose", "-f", "lavfi", "-i",
                                 "ddagrab=output_idx=0:framerate=5", "-frames:v", "2", "-f", "null",
                                 "-"}));
    // A second detection of the same path runs nothing.
    QCOMPARE(probe_dxgi_outputs_with(run_ffmpeg_text, ORVIMET_FFMPEG_STANDIN, bound, true),
             expected);
    QCOMPARE(runs(), expected_runs);
}

void TestProbes::dxgi_cache_hands_out_copies() {
    standin_test::set("STANDIN_DXGI", "1920x1080");
    QList<DxgiOutput> mine =
        probe_dxgi_outputs_with(run_ffmpeg_text, ORVIMET_FFMPEG_STANDIN, 4, true);
    // Changes the caller's list in both ways, an edited entry and an added one. If the cache
    // shared its data with the caller, the next answer would show them.
    mine[0].width = 1;
    mine.append({5, 6, 7});
    const QList<DxgiOutput> again =
        probe_dxgi_outputs_with(run_ffmpeg_text, ORVIMET_FFMPEG_STANDIN, 4, true);
    QCOMPARE(again, (QList<DxgiOutput>{{0, 1920, 1080}}));
}

void TestProbes::dxgi_empty_answer_is_cached() {
    standin_test::set("STANDIN_DDA_FAIL", "1");
    standin_test::set("STANDIN_DXGI", "1920x1080");
    // Output 0 fails to open, so the probe stops after one run with an empty list.
    QVERIFY(probe_dxgi_outputs_with(run_ffmpeg_text, ORVIMET_FFMPEG_STANDIN, 4, true).isEmpty());
    QCOMPARE(runs(), 1);
    // The outputs would open from here on, yet the empty list is a stored answer like any other
    // and stays until the cache is cleared.
    standin_test::set("STANDIN_DDA_FAIL", "");
    QVERIFY(probe_dxgi_outputs_with(run_ffmpeg_text, ORVIMET_FFMPEG_STANDIN, 4, true).isEmpty());
    QCOMPARE(runs(), 1);
    clear_probe_cache();
    QCOMPARE(probe_dxgi_outputs_with(run_ffmpeg_text, ORVIMET_FFMPEG_STANDIN, 4, true).size(), 1);
}

void TestProbes::dxgi_match_ignores_the_output_number() {
    QStringList asked;
    // Stands in for the process. Argument 6 is the capture source with the output index, and a
    // timeout other than 20 gets an empty answer, which would make the comparison below fail.
    const ProbeRunner runner = [&](const QString &, const QStringList &args, double timeout) {
        asked << args.value(6);
        if (timeout != 20)
            return QString();
        // The first answer names output 7 although index 0 was asked, and the result must keep the
        // index asked for. The second has a width but no height, so it does not count as opened
        // and ends the search after two questions.
        return asked.size() == 1
                   ? QStringLiteral("\n[x] Opened dxgi output 7 with dimensions 1024x768\nmore")
                   : QStringLiteral("\nOpened dxgi output 1 with dimensions 10x");
    };
    QCOMPARE(probe_dxgi_outputs_with(runner, "C:\\ff\\ffmpeg.exe", 4, true),
             (QList<DxgiOutput>{{0, 1024, 768}}));
    QCOMPARE(asked,
             (QStringList{"ddagrab=output_idx=0:framerate=5", "ddagrab=output_idx=1:framerate=5"}));
}

void TestProbes::dxgi_nothing_off_windows() {
    standin_test::set("STANDIN_DXGI", "1920x1080");
    QVERIFY(probe_dxgi_outputs_with(run_ffmpeg_text, ORVIMET_FFMPEG_STANDIN, 4, false).isEmpty());
#ifndef Q_OS_WIN
    QVERIFY(probe_dxgi_outputs(ORVIMET_FFMPEG_STANDIN).isEmpty());
#endif
    QCOMPARE(runs(), 0);
    QVERIFY(_probe_cache.empty());
}

// FFmpeg 7 for Windows where Desktop Duplication cannot be used (under Wine, its Direct3D 11
// has no video device): no output opens, and the outputs after the first are not asked about.
void TestProbes::dxgi_ffmpeg_7_without_desktop_duplication() {
    const QString answer = ffmpeg7_answers::answer("", "ffmpeg7-wine-ddagrab-probe.err");
    QVERIFY2(answer.contains("Failed to create D3D11VA device."), qPrintable(answer));
    int asked = 0;
    const ProbeRunner runner = [&](const QString &, const QStringList &, double) {
        ++asked;
        return answer;
    };
    QVERIFY(probe_dxgi_outputs_with(runner, "C:\\ff7\\ffmpeg.exe", 4, true).isEmpty());
    QCOMPARE(asked, 1);
}

namespace {

QStringList device_names(const QList<AudioDevice> &devices) {
    QStringList names;
    for (const AudioDevice &device : devices)
        names << device.name;
    return names;
}

// The cache as readable lines, so a difference shows what differs.
QStringList cache_lines() {
    QStringList lines;
    for (const auto &[key, answer] : _probe_cache) {
        QString value;
        if (const bool *ok = std::get_if<bool>(&answer))
            value = *ok ? QStringLiteral("usable") : QStringLiteral("fails");
        // An entry holds either a bool or a list of outputs. Asking for the list on a bool entry
        // would throw, so such entries loop over an empty list.
        for (const DxgiOutput &output : std::get_if<QList<DxgiOutput>>(&answer)
                                            ? std::get<QList<DxgiOutput>>(answer)
                                            : QList<DxgiOutput>())
            value +=
                QStringLiteral("%1:%2x%3 ").arg(output.index).arg(output.width).arg(output.height);
        lines << std::get<0>(key) + QLatin1Char(' ') + std::get<2>(key) + QStringLiteral(" = ") +
                     value;
    }
    return lines;
}

void set_windows_machine() {
    standin_test::set("STANDIN_DXGI", "2560x1440,1920x1080");
    standin_test::set("STANDIN_DSHOW", "new");
    // amf is run with libx264 and works; nvenc and qsv fail as without their hardware. (The
    // stand-in answers for them: a Windows FFmpeg 4.1 under Wine now and then dies in its QSV
    // test without a word, which counts as usable.)
    standin_test::set("STANDIN_ENCODERS", "h264_amf");
    standin_test::set("STANDIN_ENCODERS_FAIL", "h264_nvenc,h264_qsv");
}

} // namespace

void TestProbes::detection_probes_answer_like_single_probes() {
    set_windows_machine();
    const QString ffmpeg = ORVIMET_FFMPEG_STANDIN;
    // First each probe is asked on its own. Its answers and the cache it leaves are the yardstick
    // for the combined detection below.
    const QList<DxgiOutput> dxgi = probe_dxgi_outputs_with(run_ffmpeg_text, ffmpeg, 4, true);
    const QList<EncoderLabel> encoders = list_video_encoders(ffmpeg);
    QStringList usable;
    for (const EncoderLabel &entry : encoders) {
        if (encoder_works(ffmpeg, entry.name))
            usable << entry.name;
    }
    const QList<AudioDevice> devices = list_dshow_audio_devices(ffmpeg);
    QCOMPARE(usable, (QStringList{"libx264", "h264_amf"}));
    QCOMPARE(dxgi.size(), 2);
    QCOMPARE(device_names(devices).size(), 2);
    const QStringList cache_of_single_probes = cache_lines();

    // Without an empty cache the combined detection would only hand back what the single probes
    // stored.
    clear_probe_cache();
    const DetectionProbes answers = run_detection_probes(ffmpeg, true);
    QCOMPARE(answers.dxgi_outputs, dxgi);
    QCOMPARE(names_of(answers.encoders), names_of(encoders));
    QCOMPARE(device_names(answers.audio_devices), device_names(devices));
    QCOMPARE(answers.audio_devices.value(0).alt_name, devices.value(0).alt_name);
    QCOMPARE(cache_lines(), cache_of_single_probes);

    // Again: the test encodes and the outputs come from the cache; only the lists run.
    const int before = runs();
    QCOMPARE(run_detection_probes(ffmpeg, true).dxgi_outputs, dxgi);
    // The two runs are the encoder list and the audio device list, which are not cached.
    QCOMPARE(runs(), before + 2);
    QCOMPARE(cache_lines(), cache_of_single_probes);

    // Off Windows no Desktop Duplication probe runs at all.
    clear_probe_cache();
    QVERIFY(run_detection_probes(ffmpeg, false).dxgi_outputs.isEmpty());
    // The log still holds the earlier runs, including real output probes, so only the entries
    // after them are searched.
    for (const QJsonObject &run : standin_test::runs(log).mid(before + 2))
        QVERIFY(!standin_test::args_of(run).join(' ').contains("ddagrab"));
}

void TestProbes::detection_probes_run_side_by_side_data() {
    QTest::addColumn<QByteArray>("match");
    QTest::addColumn<int>("together");
    // The pattern picks three different runs, one each for the encoder list, the device list and
    // output 0, which must all be under way at once.
    QTest::newRow("list, devices, outputs")
        << QByteArray("-encoders|-list_devices|output_idx=0") << 3;
    // The test picture appears only in the test encodes. There are three of them, for nvenc, amf
    // and qsv, since libx264 is not tested.
    QTest::newRow("test encodes") << QByteArray("testsrc2") << 3;
}

void TestProbes::detection_probes_run_side_by_side() {
    QFETCH(QByteArray, match);
    QFETCH(int, together);
    // Each matching run waits for the others; run one after another, they would fail instead.
    set_windows_machine();
    // Replaces the failing encoders of the shared setup, so that a failure below can only come
    // from runs that did not meet.
    standin_test::set("STANDIN_ENCODERS", "h264_nvenc,h264_amf,h264_qsv");
    standin_test::set("STANDIN_ENCODERS_FAIL", "");
    standin_test::set("STANDIN_MODE_MATCH", match);
    // The value has the form "meet:file:3". Both rows expect three runs and share one folder, so
    // the start of the pattern goes into the file name, giving "meet-3-enco" and "meet-3tests";
    // one common name would mix the rows up.
    standin_test::set("STANDIN_MODE",
                      "meet:" +
                          QFile::encodeName(dir.filePath("meet-" + QString::number(together) +
                                                         QString::fromLatin1(match).left(5))) +
                          ":" + QByteArray::number(together));
    const DetectionProbes answers = run_detection_probes(ORVIMET_FFMPEG_STANDIN, true);
    const QStringList names = names_of(answers.encoders);
    QCOMPARE(names, (QStringList{"libx264", "h264_nvenc", "h264_amf", "h264_qsv"}));
    // The detection has stored its test results, so these calls show whether each encoder passed
    // while the runs were waiting for each other.
    for (const QString &name : names)
        QVERIFY2(encoder_works(ORVIMET_FFMPEG_STANDIN, name), qPrintable(name));
    QCOMPARE(answers.dxgi_outputs.size(), 2);
    QCOMPARE(answers.audio_devices.size(), 2);
}

void TestProbes::detection_survives_a_cache_cleared_meanwhile() {
    set_windows_machine();
    const QString ffmpeg = ORVIMET_FFMPEG_STANDIN;
    // Fills the cache with both outputs before the detection starts.
    QCOMPARE(probe_dxgi_outputs_with(run_ffmpeg_text, ffmpeg, 4, true).size(), 2);
    // The outputs are known, so the detection starts no output probe ahead of time...
    DetectionRun detection(ffmpeg, true);
    // ...and a screen that comes or goes meanwhile empties the cache before it is finished.
    clear_probe_cache();
    const DetectionProbes answers = detection.finish();
    // The known outputs are gone from the cache by now, and the detection must still report both,
    // with their indexes and sizes.
    QCOMPARE(answers.dxgi_outputs, (QList<DxgiOutput>{{0, 2560, 1440}, {1, 1920, 1080}}));
    // Finishing also puts the answers back, so later questions find outputs and encoder results in
    // the cache again.
    QVERIFY(_probe_cache.count(probe_key(ProbeKind::Dxgi, ffmpeg)));
    QVERIFY(_probe_cache.count(probe_key(ProbeKind::Encoder, ffmpeg, "h264_amf")));
    QVERIFY(!encoder_works(ffmpeg, "h264_nvenc"));
}

void TestProbes::entry_of_the_wrong_kind_is_no_answer() {
    const QString ffmpeg = ORVIMET_FFMPEG_STANDIN;
    standin_test::set("STANDIN_DXGI", "1920x1080");
    standin_test::set("STANDIN_ENCODERS", "h264_amf");
    // Stores a bool where a list of outputs belongs, and on the next line a list where a bool
    // belongs. Both probes must treat such an entry as missing and run again, not fail on it or
    // read it as an answer.
    _probe_cache[probe_key(ProbeKind::Dxgi, ffmpeg)] = true;
    _probe_cache[probe_key(ProbeKind::Encoder, ffmpeg, "h264_amf")] = QList<DxgiOutput>{};
    QCOMPARE(probe_dxgi_outputs_with(run_ffmpeg_text, ffmpeg, 4, true),
             (QList<DxgiOutput>{{0, 1920, 1080}}));
    QVERIFY(encoder_works(ffmpeg, "h264_amf"));
    QCOMPARE(runs(), 3); // outputs 0 and 1, one test encode: both asked anew
}

QTEST_GUILESS_MAIN(TestProbes)
#include "tst_probes.moc"

// The window's FFmpeg detection and audio device lists, with the FFmpeg stand-in on PATH.
#include "app/window_test_access.h"
#include "app/scratch_store.h"
#include "app/texts.h"
#include "ffmpeg/locate.h"
#include "ffmpeg/probes.h"
#include "recording/ffmpeg_supervisor.h"
#include "standin.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace orvimet;

class TestWindowDetection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void no_ffmpeg_anywhere();
    void typed_path_naming_no_file();
    void empty_field_shows_found_path_as_hint();
    void typed_path_is_used();
    void start_asks_ffmpeg_once();
    void only_an_edited_path_is_looked_for_again();
    void encoder_choice_data();
    void encoder_choice();
    void refresh_keeps_the_selection();
    void empty_list_then_stored_names_preferred();
    void device_change_burst_is_one_refresh();
    void device_change_log_line_data();
    void device_change_log_line();
    void no_refresh_while_recording();
    void misbehaving_ffmpeg_data();
    void misbehaving_ffmpeg();

private:
    // Made anew in init and released in cleanup, so settings and files of one test do not reach
    // the next.
    std::unique_ptr<ScratchStore> scratch;
    std::unique_ptr<QTemporaryDir> dir;
    // PATH as it was before init replaced it; cleanup writes it back.
    QByteArray old_path;
    QString bin;      // a folder on PATH holding "ffmpeg", a copy of the stand-in
    QString on_path;  // that "ffmpeg" (with ".exe" on Windows)
    QString runs_log; // STANDIN_LOG
    QString listing;  // a dshow listing file for STANDIN_DSHOW

    // The language is set before the window is built, because the constructor already fills the
    // status and the lists and the tests compare them with Slovak texts. Later changes to the
    // environment or the store show only after another detection or refresh.
    std::unique_ptr<RecorderWindow> make_window() {
        set_language(QStringLiteral("sk"));
        return std::make_unique<RecorderWindow>();
    }
    void put_standin_on_path() { QVERIFY(QFile::copy(ORVIMET_FFMPEG_STANDIN, on_path)); }
    void set_devices(const QStringList &names);
    int listing_runs() const;
};

namespace {

const QString NOT_FOUND = QStringLiteral(
    "FFmpeg sa nenašiel – nainštaluj ho (winget install Brenk.FFmpeg) alebo zadaj cestu.");
// The single item left when a refresh finds no device. It carries no item data, which tells it
// from a real device.
const QString PLACEHOLDER = QStringLiteral("(žiadne zvukové zariadenie sa nenašlo)");

QString exe(const QString &path) {
    return IS_WINDOWS ? path + ".exe" : path;
}

// Windows spells the extension the way PATHEXT does, and its file names ignore case.
bool same_path(const QString &found, const QString &file) {
    // Only the expected file goes through normal_path: the window's own path has to be in normal
    // form already, or the comparison fails.
    return found.compare(normal_path(file, IS_WINDOWS),
                         IS_WINDOWS ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

// Item data, such as libx264, stay the same in both languages, while the item texts are
// translated.
QStringList item_data(const QComboBox *combo) {
    QStringList data;
    for (int i = 0; i < combo->count(); ++i)
        data << combo->itemData(i).toString();
    return data;
}

QStringList item_texts(const QComboBox *combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Dropping empty parts removes the one after a final line end, so a test can take the number of
// lines before an action and cut the new ones off with mid().
QStringList log_lines(RecorderWindow &w) {
    return inside(w)._log_text().split('\n', Qt::SkipEmptyParts);
}

} // namespace

void TestWindowDetection::init() {
    standin_test::clear_all();
    clear_probe_cache();
    scratch = std::make_unique<ScratchStore>();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    bin = dir->filePath("bin");
    QDir().mkpath(bin);
    // Must be read before PATH is replaced below, as cleanup restores this value.
    old_path = qgetenv("PATH");
    // Only our folder: Debian's ffmpeg in /usr/bin must not be found by the window.
#ifdef Q_OS_WIN
    // The children need the Qt libraries found through PATH, but no folder with an FFmpeg.
    QStringList dirs{QDir::toNativeSeparators(bin)};
    // An entry stays unless it holds an ffmpeg.exe. With "C:\a;C:\b", where only C:\b has that
    // file, dirs becomes our bin followed by C:\a.
    for (const QString &entry : QString::fromLocal8Bit(old_path).split(';', Qt::SkipEmptyParts)) {
        if (!QFileInfo::exists(QDir(entry).filePath("ffmpeg.exe")))
            dirs << entry;
    }
    qputenv("PATH", dirs.join(';').toLocal8Bit());
#else
    qputenv("PATH", QFile::encodeName(bin));
#endif
    on_path = exe(bin + "/ffmpeg");
    runs_log = dir->filePath("runs.jsonl");
    listing = dir->filePath("listing.txt");
    // Set before a window exists, so the runs made by its constructor are logged too; counts in
    // the tests therefore start above zero.
    standin_test::set("STANDIN_LOG", QFile::encodeName(runs_log));
    // Debian's encoder list and its real test encodes cost seconds per window; tests about
    // encoders ask for them, the others get an FFmpeg that has libx264 only.
    standin_test::set("STANDIN_ENCODERS_ONLY", "libx264");
}

// Windows are locals of the test functions, so they are gone before the folder with their FFmpeg
// and the settings store are released here.
void TestWindowDetection::cleanup() {
    qputenv("PATH", old_path);
    standin_test::clear_all();
    clear_probe_cache();
    dir.reset();
    scratch.reset();
}

void TestWindowDetection::set_devices(const QStringList &names) {
    QFile file(listing);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString &name : names)
        file.write(QStringLiteral("[dshow @ 0000021a] \"%1\" (audio)\r\n").arg(name).toUtf8());
    file.write("Error opening input file dummy.\r\n");
    standin_test::set("STANDIN_DSHOW", QFile::encodeName(listing));
}

// Counts the device listings since init; contains() adds 0 or 1 for each run. Building a window
// may already have made one, so tests compare with a count taken beforehand.
int TestWindowDetection::listing_runs() const {
    int count = 0;
    for (const QJsonObject &run : standin_test::runs(runs_log))
        count += standin_test::args_of(run).contains("-list_devices");
    return count;
}

void TestWindowDetection::no_ffmpeg_anywhere() {
    auto w = make_window();
    QVERIFY(inside(w).ffmpeg_path.isEmpty());
    QCOMPARE(inside(w).status_label->text(), NOT_FOUND);
    QCOMPARE(inside(w).status_label->styleSheet(), QStringLiteral("color: #C62828;"));
    // Without an FFmpeg there is no encoder list to read, yet libx264 is still offered, so the
    // combo is not left empty.
    QCOMPARE(item_texts(inside(w).encoder_combo), QStringList{"H.264 – procesor (libx264)"});
    QCOMPARE(item_data(inside(w).encoder_combo), QStringList{"libx264"});
    // A detection that finds nothing leaves the device lists alone, here empty from the start. The
    // placeholder appears only with the refresh below.
    QCOMPARE(inside(w).audio_combo->count(), 0);
    QCOMPARE(inside(w).audio2_combo->count(), 0);

    inside(w).audio_refresh->click();
    QCOMPARE(item_texts(inside(w).audio_combo), QStringList{PLACEHOLDER});
    QCOMPARE(item_texts(inside(w).audio2_combo), QStringList{PLACEHOLDER});
    QVERIFY(!inside(w).audio_combo->currentData().isValid());
    QVERIFY(inside(w).audio_devices.isEmpty());

    // English texts come through the table.
    set_language("en");
    // The status and the encoder items get their texts during detection, so it must run again
    // before the new language shows in them.
    inside(w)._detect_ffmpeg();
    QCOMPARE(inside(w).status_label->text(),
             QStringLiteral(
                 "FFmpeg not found – install it (winget install Brenk.FFmpeg) or enter its path."));
    QCOMPARE(item_texts(inside(w).encoder_combo), QStringList{"H.264 – CPU (libx264)"});
    set_language("sk");
}

void TestWindowDetection::typed_path_naming_no_file() {
    put_standin_on_path();
    // The stored path names no file, so the window falls back to PATH and reports itself ready,
    // while the field keeps the text the user once typed.
    ScratchStore::store().setValue("ffmpeg", dir->filePath("nowhere/ffmpeg.exe"));
    auto w = make_window();
    QVERIFY2(same_path(inside(w).ffmpeg_path, on_path), qPrintable(inside(w).ffmpeg_path));
    QCOMPARE(inside(w).status_label->text(), QStringLiteral("Pripravené."));
    QCOMPARE(inside(w).status_label->styleSheet(), QString());
    QCOMPARE(inside(w).ffmpeg_edit->text(), dir->filePath("nowhere/ffmpeg.exe"));
}

void TestWindowDetection::empty_field_shows_found_path_as_hint() {
    put_standin_on_path();
    auto w = make_window();
    QCOMPARE(inside(w).ffmpeg_edit->text(), QString());
    QVERIFY(same_path(inside(w).ffmpeg_edit->placeholderText(), on_path));
    const QString hint = inside(w).ffmpeg_edit->placeholderText();

    // FFmpeg removed, then detection again: red status; lists and hint stay as they were.
    standin_test::set("STANDIN_DSHOW", "new");
    inside(w).audio_refresh->click();
    QCOMPARE(inside(w).audio_combo->count(), 2);
    QVERIFY(QFile::remove(on_path));
    // Blanks alone count as an empty field, so the window turns to PATH, where nothing is left to
    // find.
    inside(w).ffmpeg_edit->setText("  ");
    // setText resets the modified flag, so it has to be raised afterwards; without it
    // editingFinished starts no detection.
    inside(w).ffmpeg_edit->setModified(true); // as typing does
    emit inside(w).ffmpeg_edit->editingFinished();
    QVERIFY(inside(w).ffmpeg_path.isEmpty());
    QCOMPARE(inside(w).status_label->text(), NOT_FOUND);
    QCOMPARE(inside(w).ffmpeg_edit->placeholderText(), hint);
    QCOMPARE(inside(w).audio_combo->count(), 2);
}

void TestWindowDetection::typed_path_is_used() {
    // The doubled slash, the dot and the blanks added around the path below must all disappear:
    // the window is expected to end up with plain tools/ffmpeg.
    const QString mine = exe(dir->filePath("tools//./ffmpeg"));
    QDir().mkpath(dir->filePath("tools"));
    QVERIFY(QFile::copy(ORVIMET_FFMPEG_STANDIN, exe(dir->filePath("tools/ffmpeg"))));
    put_standin_on_path();
    auto w = make_window();
    const QString hint = inside(w).ffmpeg_edit->placeholderText();
    inside(w).ffmpeg_edit->setText("  " + mine + " ");
    inside(w).ffmpeg_edit->setModified(true); // as typing does
    emit inside(w).ffmpeg_edit->editingFinished();
    QCOMPARE(inside(w).ffmpeg_path, normal_path(exe(dir->filePath("tools/ffmpeg")), IS_WINDOWS));
    QCOMPARE(inside(w).ffmpeg_edit->placeholderText(), hint); // a typed path leaves the hint alone
}

void TestWindowDetection::start_asks_ffmpeg_once() {
    // The probes the window starts before its controls exist are the ones detection uses.
    put_standin_on_path();
    // Both encoders are listed, but only h264_qsv is expected to get a test run; libx264 is
    // offered without one.
    standin_test::set("STANDIN_ENCODERS_ONLY", "libx264,h264_qsv");
    standin_test::set("STANDIN_ENCODERS", "h264_qsv");
    set_devices({"Mic"});
    auto w = make_window();
    QCOMPARE(item_data(inside(w).encoder_combo), (QStringList{"libx264", "h264_qsv"}));
    QCOMPARE(item_texts(inside(w).audio_combo), QStringList{"Mic"});
    QStringList asked;
    for (const QJsonObject &run : standin_test::runs(runs_log)) {
        const QStringList args = standin_test::args_of(run);
        // Names each run by its arguments. "ddagrab=" is only part of an argument, hence the
        // search in the joined text. A run of no expected kind keeps its whole command line, so it
        // shows up in the failure message.
        asked << (args.contains("-encoders")            ? "list"
                  : args.contains("-list_devices")      ? "devices"
                  : args.contains("h264_qsv")           ? "test qsv"
                  : args.join(' ').contains("ddagrab=") ? "outputs"
                                                        : args.join(' '));
    }
    // The order of the probes is not under test, so both lists are compared in alphabetical order.
    asked.sort();
    // Windows also asks for the Desktop Duplication outputs (none here: one probe).
    const QStringList expected = IS_WINDOWS ? QStringList{"devices", "list", "outputs", "test qsv"}
                                            : QStringList{"devices", "list", "test qsv"};
    // Joined into one string, a mismatch prints both lists in full instead of just the first
    // differing entry.
    QCOMPARE(asked.join(QLatin1String(", ")), expected.join(QLatin1String(", ")));
}

// Qt reports a mere loss of focus as finished editing: a recording that locks the controls
// while the FFmpeg field has the focus must not run the detection again.
void TestWindowDetection::only_an_edited_path_is_looked_for_again() {
    put_standin_on_path();
    auto w = make_window();
    // The encoder list is read afresh at each detection, unlike the cached encoder tests, so one
    // "-encoders" run stands for one detection.
    const auto detections = [&] {
        int lists = 0;
        for (const QJsonObject &run : standin_test::runs(runs_log))
            lists += standin_test::args_of(run).contains("-encoders") ? 1 : 0;
        return lists;
    };
    QCOMPARE(detections(), 1);
    emit inside(w).ffmpeg_edit->editingFinished();
    QCOMPARE(detections(), 1);

    // Typed in, but a recording is under way: looked for once the recording is over.
    const QString typed = QDir::toNativeSeparators(exe(bin + "/ffmpeg"));
    inside(w).ffmpeg_edit->clear();
    // Real key events raise the modified flag on their own, unlike setText.
    QTest::keyClicks(inside(w).ffmpeg_edit, typed);
    // A process that is not null is what the window takes for a recording in progress.
    inside(w).process = new FfmpegSupervisor(w.get());
    emit inside(w).ffmpeg_edit->editingFinished();
    QCOMPARE(detections(), 1);
    delete inside(w).process;
    // The window looks at this pointer, so it must not keep the address of the deleted object.
    inside(w).process = nullptr;
    // The edit made during the recording is still pending, so this signal starts the detection
    // that was held back. It also uses the edit up: the next signal leaves the count at 2.
    emit inside(w).ffmpeg_edit->editingFinished();
    QCOMPARE(detections(), 2);
    QVERIFY(same_path(inside(w).ffmpeg_path, typed));
    emit inside(w).ffmpeg_edit->editingFinished();
    QCOMPARE(detections(), 2);
}

void TestWindowDetection::encoder_choice_data() {
    QTest::addColumn<QByteArray>("only");    // STANDIN_ENCODERS_ONLY (empty: Debian's list)
    QTest::addColumn<QByteArray>("extra");   // STANDIN_ENCODERS
    QTest::addColumn<QByteArray>("failing"); // STANDIN_ENCODERS_FAIL
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("skipped");

    // Debian's build lists NVENC and QSV; on this machine both fail their test for real. The
    // Windows FFmpeg under Wine lists and fails other encoders, so the row is Linux's alone.
    if (!IS_WINDOWS) {
        QTest::newRow("debian, stored nvenc")
            << QByteArray() << QByteArray() << QByteArray() << "h264_nvenc"
            << QStringList{"libx264"} << "libx264"
            << QStringList{"H.264 – NVIDIA (NVENC)", "H.264 – Intel (QSV)"};
    }
    // h264_nvenc is stored and listed but fails its test, so it is left out. The selection then
    // falls to libx264, not to the working h264_qsv.
    QTest::newRow("stored nvenc fails, qsv works")
        << QByteArray("libx264,h264_nvenc,h264_qsv") << QByteArray("h264_qsv")
        << QByteArray("h264_nvenc") << "h264_nvenc" << QStringList{"libx264", "h264_qsv"}
        << "libx264" << QStringList{"H.264 – NVIDIA (NVENC)"};
    // STANDIN_ENCODERS names h264_qsv first, yet the items are expected with h264_nvenc before it.
    QTest::newRow("stored qsv works")
        << QByteArray("libx264,h264_nvenc,h264_qsv") << QByteArray("h264_qsv,h264_nvenc")
        << QByteArray() << "h264_qsv" << QStringList{"libx264", "h264_nvenc", "h264_qsv"}
        << "h264_qsv" << QStringList{};
    // libx264 is not in the list, but with the only listed encoder failing it is offered as the
    // last resort.
    QTest::newRow("only amf, failing")
        << QByteArray("h264_amf") << QByteArray() << QByteArray("h264_amf") << "h264_amf"
        << QStringList{"libx264"} << "libx264" << QStringList{"H.264 – AMD (AMF)"};
    // The empty stored value means that nothing is written to the store. As h264_amf works, the
    // unlisted libx264 is not added.
    QTest::newRow("only amf, working, stored libx264")
        << QByteArray("h264_amf") << QByteArray("h264_amf") << QByteArray() << ""
        << QStringList{"h264_amf"} << "h264_amf" << QStringList{};
}

void TestWindowDetection::encoder_choice() {
    QFETCH(QByteArray, only);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, failing);
    QFETCH(QString, stored);
    QFETCH(QStringList, items);
    QFETCH(QString, selected);
    QFETCH(QStringList, skipped);
    put_standin_on_path();
    // Replaces the libx264-only value from init. All three variables must be set before the window
    // is built and runs its encoder tests.
    standin_test::set("STANDIN_ENCODERS_ONLY", only);
    standin_test::set("STANDIN_ENCODERS", extra);
    standin_test::set("STANDIN_ENCODERS_FAIL", failing);
    if (!stored.isEmpty())
        ScratchStore::store().setValue("encoder", stored);

    auto w = make_window();
    QCOMPARE(item_data(inside(w).encoder_combo), items);
    QCOMPARE(inside(w).encoder_combo->currentData().toString(), selected);
    QStringList logged;
    for (const QString &line : log_lines(*w)) {
        if (line.startsWith("Kodér nie je použiteľný, vynechávam: "))
            logged << line.mid(QStringLiteral("Kodér nie je použiteľný, vynechávam: ").size());
    }
    QCOMPARE(logged, skipped);
    // Texts are the labels through tr.
    for (int i = 0; i < inside(w).encoder_combo->count(); ++i) {
        const auto entry = std::find_if(ENCODER_LABELS.begin(), ENCODER_LABELS.end(), [&](auto &e) {
            return e.name == inside(w).encoder_combo->itemData(i).toString();
        });
        QCOMPARE(inside(w).encoder_combo->itemText(i), orvimet::tr(entry->label));
    }

    // The stored choice is read afresh at every detection, not taken from the current item.
    const int runs_before = int(standin_test::runs(runs_log).size());
    // Makes the stored and the current encoder differ where there is more than one item. In
    // "stored qsv works", h264_qsv is stored and libx264 made current, and the detection must end
    // on h264_qsv.
    ScratchStore::store().setValue("encoder", items.last());
    inside(w).encoder_combo->setCurrentIndex(0);
    inside(w)._detect_ffmpeg();
    QCOMPARE(inside(w).encoder_combo->currentData().toString(), items.last());
    // Encoder tests are cached: only the list and the device listing run again.
    QCOMPARE(int(standin_test::runs(runs_log).size()), runs_before + 2);
}

void TestWindowDetection::refresh_keeps_the_selection() {
    put_standin_on_path();
    set_devices({"Mic A", "Mic B"});
    auto w = make_window();
    QCOMPARE(item_texts(inside(w).audio_combo), (QStringList{"Mic A", "Mic B"}));
    QCOMPARE(item_texts(inside(w).audio2_combo), (QStringList{"Mic A", "Mic B"}));
    QCOMPARE(inside(w).audio_combo->currentData().value<AudioDevice>(), AudioDevice{"Mic A"});
    inside(w).audio_combo->setCurrentIndex(1);

    inside(w).audio_refresh->click();
    QCOMPARE(inside(w).audio_combo->currentText(), QStringLiteral("Mic B"));
    // Each combo keeps its own selection: only the first one was moved to "Mic B".
    QCOMPARE(inside(w).audio2_combo->currentText(), QStringLiteral("Mic A"));

    // The selected device goes away: the first one is selected; when it comes back, the
    // selection stays on the device that was current meanwhile.
    set_devices({"Mic A", "mic b"});
    inside(w).audio_refresh->click();
    QCOMPARE(inside(w).audio_combo->currentText(), QStringLiteral("Mic A"));
    // "Mic A" moves from index 0 to 1, so the check of the index below shows that the selection
    // follows the name and not the position.
    set_devices({"Mic B", "Mic A"});
    inside(w).audio_refresh->click();
    QCOMPARE(inside(w).audio_combo->currentText(), QStringLiteral("Mic A"));
    QCOMPARE(inside(w).audio_combo->currentIndex(), 1);
    QCOMPARE(inside(w).audio_devices, (QList<AudioDevice>{{"Mic B"}, {"Mic A"}}));
}

void TestWindowDetection::empty_list_then_stored_names_preferred() {
    put_standin_on_path();
    ScratchStore::store().setValue("audio_device", "Line In");
    ScratchStore::store().setValue("audio_device2", "Stereo Mix");
    set_devices({"Mic", "Line In", "Stereo Mix"});
    auto w = make_window();
    QCOMPARE(inside(w).audio_combo->currentText(), QStringLiteral("Line In"));
    QCOMPARE(inside(w).audio2_combo->currentText(), QStringLiteral("Stereo Mix"));
    // Changes the current item but not the stored name, so the last refresh can tell which of the
    // two is preferred.
    inside(w).audio_combo->setCurrentIndex(0);

    // Leaves only the placeholder in both lists, so the next refresh has no current device to hold
    // on to.
    set_devices({});
    inside(w).audio_refresh->click();
    QCOMPARE(item_texts(inside(w).audio_combo), QStringList{PLACEHOLDER});
    QCOMPARE(item_texts(inside(w).audio2_combo), QStringList{PLACEHOLDER});

    // Back from the placeholder, the stored names win over "Mic" that was current before.
    set_devices({"Mic", "Line In", "Stereo Mix"});
    inside(w).audio_refresh->click();
    QCOMPARE(inside(w).audio_combo->currentText(), QStringLiteral("Line In"));
    QCOMPARE(inside(w).audio2_combo->currentText(), QStringLiteral("Stereo Mix"));
}

void TestWindowDetection::device_change_burst_is_one_refresh() {
    put_standin_on_path();
    set_devices({"Mic"});
    auto w = make_window();
    // Taken after the window is built, so its own first listing does not count.
    const int before = listing_runs();
    QSignalSpy fired(inside(w)._devchange_timer, &QTimer::timeout);
    for (int i = 0; i < 3; ++i) {
        // Calls that come while the timer is pending must not add refreshes of their own: three
        // calls end in one timeout.
        w->schedule_audio_refresh();
        QCoreApplication::processEvents();
    }
    QCOMPARE(inside(w)._devchange_timer->interval(), 2000);
    QVERIFY(inside(w)._devchange_timer->isSingleShot());
    // Returns at the first timeout, normally about 2 s after the last call; the 20 s only bound a
    // failing or very slow run.
    QVERIFY(fired.wait(20000));
    QCOMPARE(fired.size(), 1);
    QVERIFY(!inside(w)._devchange_timer->isActive()); // nothing more is pending
    QCOMPARE(listing_runs(), before + 1);
}

void TestWindowDetection::device_change_log_line_data() {
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("line"); // empty: no line
    QTest::newRow("same names") << QStringList{"A", "B"} << QStringList{"A", "B"} << QString();
    // The names are compared as an ordered list, so a mere change of order is logged, in the new
    // order.
    QTest::newRow("other order") << QStringList{"A", "B"} << QStringList{"B", "A"}
                                 << "Zvukové zariadenia sa zmenili: B, A";
    QTest::newRow("one added") << QStringList{"A"} << QStringList{"A", "USB Headset"}
                               << "Zvukové zariadenia sa zmenili: A, USB Headset";
    // With no device left, a dash stands in for the list of names.
    QTest::newRow("all removed") << QStringList{"A", "B"} << QStringList{}
                                 << "Zvukové zariadenia sa zmenili: –";
}

void TestWindowDetection::device_change_log_line() {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, line);
    put_standin_on_path();
    set_devices(first);
    auto w = make_window();
    // Lines logged while the window was built are cut off below, so only those from the device
    // change are compared.
    const QStringList before = log_lines(*w);
    set_devices(second);
    // Calls the timer's handler directly, which spares the 2 s delay.
    inside(w)._on_devices_changed();
    const QStringList added = log_lines(*w).mid(before.size());
    QCOMPARE(added, line.isEmpty() ? QStringList() : QStringList{line});
}

void TestWindowDetection::no_refresh_while_recording() {
    put_standin_on_path();
    set_devices({"Mic"});
    auto w = make_window();
    const int before = listing_runs();
    const QStringList log_before = log_lines(*w);
    inside(w).process = new FfmpegSupervisor(w.get()); // a recording is in progress

    set_devices({"Mic", "Headset"});
    QSignalSpy fired(inside(w)._devchange_timer, &QTimer::timeout);
    w->schedule_audio_refresh();
    // The timer fires during a recording as well; it is the handler that then leaves the devices
    // and the log alone.
    QVERIFY(fired.wait(20000));
    QCOMPARE(listing_runs(), before);
    QCOMPARE(log_lines(*w), log_before);
    QCOMPARE(item_texts(inside(w).audio_combo), QStringList{"Mic"});

    // The recording ends: the change was not remembered, nothing follows.
    delete inside(w).process;
    inside(w).process = nullptr;
    QVERIFY(!inside(w)._devchange_timer->isActive());
    QCOMPARE(listing_runs(), before);

    // Without FFmpeg nothing is run either.
    inside(w).ffmpeg_path.clear();
    inside(w)._on_devices_changed();
    QCOMPARE(listing_runs(), before);
}

void TestWindowDetection::misbehaving_ffmpeg_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("match");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QStringList>("encoders");
    QTest::addColumn<QStringList>("devices");
    const QStringList two{"Microphone (USB Audio)", "Headset (Hands-Free)"};
    const QStringList placeholder{PLACEHOLDER};

    // A program that cannot start yields empty text for every probe, which leads to the same
    // fallbacks as a crash: libx264 and the placeholder.
    QTest::newRow("not executable")
        << QByteArray() << QByteArray() << false << QStringList{"libx264"} << placeholder;
    QTest::newRow("crashes") << QByteArray("crash") << QByteArray() << true
                             << QStringList{"libx264"} << placeholder;
    // Bad bytes in the output must not cost the valid device names around them.
    QTest::newRow("invalid UTF-8")
        << QByteArray("garbage") << QByteArray() << true << QStringList{"libx264"} << two;
    // The listing has to be found even though it is surrounded by megabytes of other output on
    // both pipes.
    QTest::newRow("megabytes of log") << QByteArray("flood:4000000:both") << QByteArray() << true
                                      << QStringList{"libx264"} << two;
    // The match confines the hang to runs with "-list_devices", so the encoder list still answers.
    // The row lasts as long as the window's time-out for the listing.
    QTest::newRow("device listing hangs") << QByteArray("hang") << QByteArray("-list_devices")
                                          << true << QStringList{"libx264"} << placeholder;
}

void TestWindowDetection::misbehaving_ffmpeg() {
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, match);
    QFETCH(bool, executable);
    QFETCH(QStringList, encoders);
    QFETCH(QStringList, devices);
    const QString path = exe(dir->filePath("ff/ffmpeg"));
    QDir().mkpath(dir->filePath("ff"));
    if (executable) {
        QVERIFY(QFile::copy(ORVIMET_FFMPEG_STANDIN, path));
    } else {
        // A file created this way gets no execute permission on Linux, and its content is no valid
        // program on Windows either.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("MZ not a program");
    }
    ScratchStore::store().setValue("ffmpeg", path);
    standin_test::set("STANDIN_MODE", mode);
    standin_test::set("STANDIN_MODE_MATCH", match);
    standin_test::set("STANDIN_DSHOW", "new");

    auto w = make_window();
    w->show();
    // Shows that the window still comes up and handles events after the bad probes.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The path is accepted and the status is ready in every row, because the file exists; whether
    // it runs properly affects only the lists.
    QCOMPARE(inside(w).ffmpeg_path, normal_path(path, IS_WINDOWS));
    QCOMPARE(inside(w).status_label->text(), QStringLiteral("Pripravené."));
    QCOMPARE(item_data(inside(w).encoder_combo), encoders);
    QCOMPARE(item_texts(inside(w).audio_combo), devices);
    QCOMPARE(item_texts(inside(w).audio2_combo), devices);
}

// Widgets need a QApplication, which QTEST_MAIN creates and the guiless variant does not.
QTEST_MAIN(TestWindowDetection)
#include "tst_window_detection.moc"

/*
 * Checks how the window loads, saves and validates its settings, and what happens when the
 * language is changed. Each test gets its own ScratchStore; most put values into it, build a
 * RecorderWindow that loads them while being constructed, and then compare the controls or the
 * stored keys. state_of turns the controls into one text line, so a whole window can be compared
 * with an expected state or with another window. The last three pairs of tests check the
 * converters stored_int, stored_bool and stored_string directly. Values must be written before the
 * window is built, or loaded again by hand.
 */
#include "app/window_test_access.h"
#include "app/settings_values.h"
#include "app/texts.h"

#include "app/modal_answer.h"
#include "app/scratch_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace orvimet;

// Qt must know these types before they can be columns of a test table; the storedInt, storedBool
// and storedString tables use them for "a value or nothing".
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The keys an ordinary save may write. The language is not among them, because it is stored when
// the user picks another one; roundTrip relies on this list being complete.
const QStringList SAVED_KEYS{"ffmpeg",        "output_dir",  "fps",    "encoder", "quality",
                             "cursor",        "hide_window", "audio",  "audio2",  "audio_device",
                             "audio_device2", "mode",        "monitor"};

// The state of every setting control in one line, so two windows can be compared at once.
QString state_of(RecorderWindow &w) {
    // The order matters: loadRules_data changes fields by position, for instance 2 for the frame
    // rate, 9 for the mode and 12 for the monitor entry. The language must stay last, since
    // languageChangeAnsweredNo swaps the final two characters. The encoder and the chosen audio
    // devices are not part of the line.
    return QStringList{
        inside(w).ffmpeg_edit->text(),
        inside(w).out_edit->text(),
        inside(w).fps_combo->currentData().toString(),
        inside(w).quality_combo->currentData().toString(),
        QString::number(inside(w).cursor_check->isChecked()),
        QString::number(inside(w).hide_check->isChecked()),
        QString::number(inside(w).audio_check->isChecked()),
        QString::number(inside(w).audio2_check->isChecked()),
        QString::number(inside(w).audio2_combo->isEnabled()),
        inside(w).radio_region->isChecked() ? QStringLiteral("region") : QStringLiteral("full"),
        QString::number(inside(w).monitor_combo->isEnabled()),
        QString::number(inside(w).region_btn->isEnabled()),
        QString::number(inside(w).monitor_combo->currentIndex()),
        inside(w).language_combo->currentData().toString(),
    }
        .join(QLatin1Char('|'));
}

// Writes through a QSettings object of its own and flushes it at once, so a window built
// afterwards, or one that syncs its settings, sees the value.
void write(const QString &key, const QVariant &value) {
    QSettings store = ScratchStore::store();
    store.setValue(key, value);
    store.sync();
}

// The entry's data carries the whole AudioDevice, which sets it apart from a placeholder entry
// that has only text.
void add_device(QComboBox *combo, const QString &name) {
    combo->addItem(name,
                   QVariant::fromValue(AudioDevice{name, QStringLiteral("@device_cm_") + name}));
}

// A clean boolean as the store keeps it: a bool, or on Windows the registry's text "true" or
// "false" (Qt stores booleans as strings there).
bool is_clean_bool(const QVariant &value) {
    if (IS_WINDOWS)
        return value.typeId() == QMetaType::QString && (value.toString() == QLatin1String("true") ||
                                                        value.toString() == QLatin1String("false"));
    return value.typeId() == QMetaType::Bool;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private:
    // Made anew before each test and dropped after it. Windows are local to the tests, so they are
    // gone before the store is.
    std::unique_ptr<ScratchStore> m_scratch;
    // The language is set first because the window takes its texts and its language list entry
    // from the running language when it is built.
    std::unique_ptr<RecorderWindow> make_window(const QString &language = QStringLiteral("sk")) {
        set_language(language);
        return std::make_unique<RecorderWindow>();
    }

private slots:
    void init() { m_scratch = std::make_unique<ScratchStore>(); }
    // Slovak is restored so that a test running in English does not change the texts the next one
    // expects.
    void cleanup() {
        m_scratch.reset();
        set_language(QStringLiteral("sk"));
    }

    // Organization, application, format and scope together decide where the settings live.
    // Changing one of them would make the program look elsewhere and no longer find the choices
    // users have saved.
    void storeIdentity() {
        auto w = make_window();
        QCOMPARE(inside(w).settings->organizationName(), QStringLiteral("Orvimet"));
        QCOMPARE(inside(w).settings->applicationName(), QStringLiteral("ScreenRecorder"));
        QCOMPARE(inside(w).settings->format(), QSettings::NativeFormat);
        QCOMPARE(inside(w).settings->scope(), QSettings::UserScope);
        // Windows keeps the store in the registry, elsewhere a file in the test's own folder.
        if (IS_WINDOWS)
            QCOMPARE(inside(w).settings->fileName(),
                     QStringLiteral("\\HKEY_CURRENT_USER\\Software\\Orvimet\\ScreenRecorder"));
        else
            QVERIFY(inside(w).settings->fileName().startsWith(m_scratch->path()));
    }

    void emptyStoreGivesDefaults() {
        auto w = make_window();
        const QString home = m_scratch->default_output_dir();
        // Read in state_of's order: no FFmpeg path, the default folder, 30 frames, medium quality,
        // then cursor, hiding and first audio on, second audio off with its list disabled, full
        // screen with the monitor list enabled and the region button disabled, entry 0, Slovak.
        QCOMPARE(state_of(*w), QStringLiteral("|%1|30|medium|1|1|1|0|0|full|1|0|0|sk").arg(home));
        // Loading writes nothing.
        QVERIFY(ScratchStore::store().allKeys().isEmpty());
    }

    void loadRules_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected"); // the state line with only this key's part changed
        const QString home = QDir::toNativeSeparators(QStringLiteral("{home}"));
        // The folder stays a placeholder because Qt Test calls a data function before init(), when
        // this test's scratch store does not exist yet; loadRules fills it in.
        const QString base = QStringLiteral("|{home}|30|medium|1|1|1|0|0|full|1|0|0|sk");
        // Replaces one field of the default line: with(2, "60") gives "|{home}|60|medium|..." and
        // leaves the rest. The line starts with a separator, so field 0 is the empty FFmpeg path.
        const auto with = [&](int field, const QString &value) {
            QStringList parts = base.split(QLatin1Char('|'));
            parts[field] = value;
            return parts.join(QLatin1Char('|'));
        };
        // Loading keeps the surrounding spaces; they are trimmed on saving, as roundTrip shows.
        QTest::newRow("ffmpeg kept as typed")
            << "ffmpeg" << QVariant(" C:/ff/ffmpeg.exe ") << with(0, " C:/ff/ffmpeg.exe ");
        QTest::newRow("output_dir") << "output_dir" << QVariant("/srv/rec") << with(1, "/srv/rec");
        // A stored empty text is a value of its own. Only a missing key brings the default folder.
        QTest::newRow("empty output_dir stays empty")
            << "output_dir" << QVariant("") << with(1, "");
        QTest::newRow("fps 60 selects") << "fps" << QVariant(60) << with(2, "60");
        // A settings file can hand numbers back as text, so "15" must select the same entry as 15.
        QTest::newRow("fps 15 as text") << "fps" << QVariant("15") << with(2, "15");
        // A valid number that the list does not offer leaves the default selected instead of
        // clearing the selection.
        QTest::newRow("fps 25 keeps 30") << "fps" << QVariant(25) << base;
        QTest::newRow("fps abc keeps 30") << "fps" << QVariant("abc") << base;
        QTest::newRow("quality key") << "quality" << QVariant("low") << with(3, "low");
        QTest::newRow("legacy Vysoká") << "quality" << QVariant("Vysoká") << with(3, "high");
        QTest::newRow("legacy Nízka") << "quality" << QVariant("Nízka") << with(3, "low");
        QTest::newRow("unknown quality keeps medium") << "quality" << QVariant("ultra") << base;
        // Keys are matched exactly, so capitals count as unknown and medium stays.
        QTest::newRow("quality in capitals") << "quality" << QVariant("HIGH") << base;
        QTest::newRow("cursor off") << "cursor" << QVariant(false) << with(4, "0");
        QTest::newRow("cursor off as text") << "cursor" << QVariant("false") << with(4, "0");
        QTest::newRow("cursor garbage") << "cursor" << QVariant("nope") << base;
        QTest::newRow("hide off") << "hide_window" << QVariant(false) << with(5, "0");
        QTest::newRow("audio off") << "audio" << QVariant(false) << with(6, "0");
        // Two fields change here: ticking the second audio source also enables its device list,
        // field 8, which the replace turns from 0 to 1.
        QTest::newRow("audio2 on enables its list")
            << "audio2" << QVariant(true)
            << with(7, "1").replace(QStringLiteral("|1|0|full"), QStringLiteral("|1|1|full"));
        // Region mode swaps two more controls: the monitor list, field 10, is disabled and the
        // region button, field 11, is enabled.
        QTest::newRow("region mode") << "mode" << QVariant("region")
                                     << with(9, "region").replace("region|1|0|", "region|0|1|");
        QTest::newRow("Region keeps full") << "mode" << QVariant("Region") << base;
        // An index of -1 would leave a combo box with nothing selected, so it must not be passed
        // on to the list.
        QTest::newRow("monitor -1 keeps all") << "monitor" << QVariant(-1) << base;
        QTest::newRow("monitor past the list keeps all") << "monitor" << QVariant(5) << base;
        // Entry 0 is the whole desktop, so index 1 is the first monitor. This row needs at least
        // one monitor on the test display, and the row with index 5 needs fewer than five.
        QTest::newRow("monitor 1") << "monitor" << QVariant(1) << with(12, "1");
        Q_UNUSED(home);
    }

    void loadRules() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        // Stored before the window is made, since its constructor does the loading that is being
        // checked.
        write(key, stored);
        auto w = make_window();
        expected.replace(QStringLiteral("{home}"), m_scratch->default_output_dir());
        QCOMPARE(state_of(*w), expected);
        QVERIFY(!inside(w).region); // region mode never brings a region back
    }

    void monitorIndexAgainstThreeEntries_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("selected");
        QTest::newRow("second monitor") << 2 << 2;
        QTest::newRow("first monitor") << 1 << 1;
        // With three entries the valid indexes are 0 to 2, so 3 is the first one refused and the
        // whole desktop stays selected.
        QTest::newRow("one past the end") << 3 << 0;
        QTest::newRow("negative") << -1 << 0;
    }

    void monitorIndexAgainstThreeEntries() {
        QFETCH(int, stored);
        QFETCH(int, selected);
        auto w = make_window();
        // Two displays: the list holds the whole desktop and two monitors.
        while (inside(w).monitor_combo->count() > 1)
            inside(w).monitor_combo->removeItem(1);
        // The data is the monitor's number counted from 0, one less than its place in the list.
        // The setting stores the place.
        inside(w).monitor_combo->addItem(QStringLiteral("Monitor 1: 1920×1080 – hlavný"), 0);
        inside(w).monitor_combo->addItem(QStringLiteral("Monitor 2: 1280×1024"), 1);
        write(QStringLiteral("monitor"), stored);
        // The value was written through another QSettings object; syncing makes the window's own
        // object pick it up.
        inside(w).settings->sync();
        // The constructor has already loaded once against the real monitor list, so loading is
        // repeated against the three entries put in here.
        inside(w)._load_settings();
        QCOMPARE(inside(w).monitor_combo->currentIndex(), selected);
    }

    void garbageInEveryKey_data() {
        QTest::addColumn<QVariant>("garbage");
        QTest::newRow("text") << QVariant("abc");
        QTest::newRow("list") << QVariant(QStringList{"a", "b"});
        QTest::newRow("bytes") << QVariant(QByteArray("\xff\x00\x01", 3));
        QTest::newRow("rect") << QVariant(QRect(1, 2, 3, 4));
        // Larger than an int can hold (the limit is 2147483647), so it must be refused rather than
        // cut down to some other number.
        QTest::newRow("huge number") << QVariant(Q_INT64_C(99999999999));
        QTest::newRow("fraction") << QVariant(2.5);
        QTest::newRow("map") << QVariant(QVariantMap{{"x", 1}});
        QTest::newRow("empty") << QVariant(QString());
        QTest::newRow("invalid") << QVariant();
    }

    void garbageInEveryKey() {
        QFETCH(QVariant, garbage);
        {
            // The block ends this object's life before the window is built, and its destructor
            // writes out what is still pending.
            QSettings store = ScratchStore::store();
            for (const QString &key : SAVED_KEYS + QStringList{"language"})
                store.setValue(key, garbage);
        }
        auto w = make_window();
        // Whatever was stored, the selected frame rate must be one of those on offer; an empty
        // selection would read as 0 here.
        QVERIFY(FPS_OPTIONS.end() != std::find(FPS_OPTIONS.begin(), FPS_OPTIONS.end(),
                                               inside(w).fps_combo->currentData().toInt()));
        QVERIFY(inside(w).quality_combo->currentIndex() >= 0);
        QVERIFY(inside(w).monitor_combo->currentIndex() >= 0);
        // Only the exact text "region" selects region mode, so none of the garbage values may do
        // so.
        QVERIFY(inside(w).radio_full->isChecked());
        QVERIFY(inside(w).language_combo->currentIndex() >= 0);
        QCOMPARE(inside(w).audio2_combo->isEnabled(), inside(w).audio2_check->isChecked());
        // Saving over garbage writes clean values of the right types.
        inside(w)._save_settings();
        // The garbage under this key is replaced by a number taken from the list, so the next load
        // has a valid value.
        QCOMPARE(inside(w).settings->value(QStringLiteral("fps")).typeId(), QMetaType::Int);
        QVERIFY(is_clean_bool(inside(w).settings->value(QStringLiteral("cursor"))));
    }

    void roundTrip() {
        {
            // The first window is destroyed at the end of this block, so the second one can get
            // these choices only from the store.
            auto w = make_window();
            // The spaces and the tab typed around both paths must be gone in the stored values
            // below.
            inside(w).ffmpeg_edit->setText(QStringLiteral("  /opt/ff/ffmpeg  "));
            inside(w).out_edit->setText(QStringLiteral("\t/srv/recordings "));
            inside(w).fps_combo->setCurrentIndex(inside(w).fps_combo->findData(24));
            inside(w).quality_combo->setCurrentIndex(
                inside(w).quality_combo->findData(QStringLiteral("high")));
            inside(w).cursor_check->setChecked(false);
            inside(w).hide_check->setChecked(false);
            inside(w).audio_check->setChecked(false);
            inside(w).audio2_check->setChecked(true);
            inside(w).radio_region->setChecked(true);
            inside(w).monitor_combo->setCurrentIndex(1);
            // Acts as if FFmpeg had been found, so that the encoder choice counts as real and is
            // saved. choicesWithoutFfmpegAreKept covers the opposite case.
            inside(w).ffmpeg_path = QStringLiteral("/opt/ff/ffmpeg");
            // The lists are filled by hand so that the result does not depend on the encoders and
            // audio devices of the machine running the test.
            inside(w).encoder_combo->clear();
            inside(w).encoder_combo->addItem(QStringLiteral("H.264 – procesor (libx264)"),
                                             "libx264");
            inside(w).encoder_combo->addItem(QStringLiteral("H.264 – Intel (QSV)"), "h264_qsv");
            inside(w).encoder_combo->setCurrentIndex(1);
            inside(w).audio_combo->clear();
            inside(w).audio2_combo->clear();
            for (QComboBox *combo : {inside(w).audio_combo, inside(w).audio2_combo}) {
                add_device(combo, QStringLiteral("Mikrofón (Realtek)"));
                add_device(combo, QStringLiteral("Stereo Mix (Realtek)"));
            }
            // The first list stays on its first entry and the second goes to its other one, so
            // mixing up the two device keys would show.
            inside(w).audio2_combo->setCurrentIndex(1);
            inside(w)._save_settings();

            // The equal count together with the loop below proves that exactly the expected keys
            // were written and no others.
            QCOMPARE(inside(w).settings->allKeys().size(), SAVED_KEYS.size());
            for (const QString &key : SAVED_KEYS)
                QVERIFY2(inside(w).settings->contains(key), qPrintable(key));
            QCOMPARE(inside(w).settings->value("ffmpeg").toString(),
                     QStringLiteral("/opt/ff/ffmpeg"));
            QCOMPARE(inside(w).settings->value("output_dir").toString(),
                     QStringLiteral("/srv/recordings"));
            QCOMPARE(inside(w).settings->value("fps").typeId(), QMetaType::Int);
            QCOMPARE(inside(w).settings->value("monitor").typeId(), QMetaType::Int);
            QVERIFY(is_clean_bool(inside(w).settings->value("audio2")));
            // What is stored is the entry's data, the encoder's FFmpeg name, and not its label,
            // which is display text.
            QCOMPARE(inside(w).settings->value("encoder").toString(), QStringLiteral("h264_qsv"));
            // The device is remembered by its display name, not by the alternative name that
            // add_device also gave it.
            QCOMPARE(inside(w).settings->value("audio_device").toString(),
                     QStringLiteral("Mikrofón (Realtek)"));
            QCOMPARE(inside(w).settings->value("audio_device2").toString(),
                     QStringLiteral("Stereo Mix (Realtek)"));
            QCOMPARE(inside(w).settings->value("mode").toString(), QStringLiteral("region"));
            QVERIFY(!inside(w).settings->contains("language"));
        }
        auto again = make_window();
        // The monitor entry comes back as 1 although region mode has disabled that list. The
        // encoder and devices are not in this line; their stored values were checked above.
        QCOMPARE(
            state_of(*again),
            QStringLiteral("/opt/ff/ffmpeg|/srv/recordings|24|high|0|0|0|1|1|region|0|1|1|sk"));
    }

    // Saving an untouched window writes the defaults out as real values, including the full path
    // of the output folder. The values are read through conversions, so the check also holds where
    // the store keeps them as text.
    void savedDefaults() {
        auto w = make_window();
        inside(w)._save_settings();
        QSettings &s = *inside(w).settings;
        QCOMPARE(s.value("ffmpeg").toString(), QString());
        QCOMPARE(s.value("output_dir").toString(), m_scratch->default_output_dir());
        QCOMPARE(s.value("fps").toInt(), 30);
        QCOMPARE(s.value("quality").toString(), QStringLiteral("medium"));
        QCOMPARE(s.value("cursor").toBool(), true);
        QCOMPARE(s.value("hide_window").toBool(), true);
        QCOMPARE(s.value("audio").toBool(), true);
        QCOMPARE(s.value("audio2").toBool(), false);
        QCOMPARE(s.value("mode").toString(), QStringLiteral("full"));
        QCOMPARE(s.value("monitor").toInt(), 0);
    }

    void choicesWithoutFfmpegAreKept() {
        // A run without FFmpeg (or with every device unplugged) must not overwrite the encoder
        // and devices the user picked on a run that had them.
        write(QStringLiteral("encoder"), QStringLiteral("h264_nvenc"));
        write(QStringLiteral("audio_device"), QStringLiteral("Stereo Mix (Realtek)"));
        write(QStringLiteral("audio_device2"), QStringLiteral("Headset (Hands-Free)"));
        auto w = make_window();
        // Cleared explicitly, because the machine running the test may have an FFmpeg that the
        // window has found.
        inside(w).ffmpeg_path.clear();
        inside(w).encoder_combo->clear();
        inside(w).encoder_combo->addItem(QStringLiteral("H.264 – procesor (libx264)"), "libx264");
        inside(w).audio_combo->clear();
        inside(w).audio2_combo->clear();
        // Covers two ways of having no device: the first list is completely empty, while this one
        // shows a message entry that carries no AudioDevice. Neither may replace a stored name.
        inside(w).audio2_combo->addItem(QStringLiteral("(žiadne zvukové zariadenie sa nenašlo)"));
        inside(w)._save_settings();
        QCOMPARE(inside(w).settings->value("encoder").toString(), QStringLiteral("h264_nvenc"));
        QCOMPARE(inside(w).settings->value("audio_device").toString(),
                 QStringLiteral("Stereo Mix (Realtek)"));
        QCOMPARE(inside(w).settings->value("audio_device2").toString(),
                 QStringLiteral("Headset (Hands-Free)"));
    }

    void loadingAsksNothing_data() {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("stored");
        QTest::newRow("english run, slovak stored") << "en"
                                                    << "sk";
        QTest::newRow("slovak run, english stored") << "sk"
                                                    << "en";
        // An empty text means that nothing is written beforehand. Reading the missing key
        // afterwards also gives an empty text, so one comparison serves all three rows.
        QTest::newRow("english run, nothing stored") << "en"
                                                     << "";
    }

    void loadingAsksNothing() {
        QFETCH(QString, running);
        QFETCH(QString, stored);
        if (!stored.isEmpty())
            write(QStringLiteral("language"), stored);
        // Must exist before the window does, so that a question asked during construction would be
        // recorded in seen.
        ModalAnswer answer(QMessageBox::No);
        auto w = make_window(running);
        QVERIFY(answer.seen.isEmpty());
        // The list shows the language the program runs in, even where the store names the other
        // one, and the stored value is left alone.
        QCOMPARE(inside(w).language_combo->currentData().toString(), running);
        QCOMPARE(ScratchStore::store().value(QStringLiteral("language")).toString(), stored);
        QVERIFY(!inside(w).restart_requested);
    }

    void languageChangeAnsweredNo() {
        auto w = make_window();
        const QString before = state_of(*w);
        ModalAnswer answer(QMessageBox::No);
        // Entry 1 is English and entry 0 Slovak. The question is asked and answered within this
        // call, so the results can be checked straight away.
        inside(w).language_combo->setCurrentIndex(1);
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(answer.seen.first().title, APP_NAME);
        QCOMPARE(
            answer.seen.first().text,
            QStringLiteral("Zmena jazyka sa prejaví po reštarte aplikácie. Reštartovať teraz?"));
        QCOMPARE(answer.seen.first().parent, w.get());
        // Answering No still stores the new language for the next start, but it saves none of the
        // other settings.
        QCOMPARE(ScratchStore::store().allKeys(), QStringList{"language"});
        QCOMPARE(ScratchStore::store().value("language").toString(), QStringLiteral("en"));
        QVERIFY(!inside(w).restart_requested);
        // Nothing else changes: the texts stay Slovak, the list shows the new choice.
        QCOMPARE(inside(w).record_btn->text(), QStringLiteral("●  Nahrávať"));
        QCOMPARE(current_language(), QStringLiteral("sk"));
        // The line ends with the language code, so cutting two characters turns "...|0|sk" into
        // "...|0|" before "en" is added.
        QCOMPARE(state_of(*w), before.left(before.size() - 2) + QStringLiteral("en"));

        // Going back to the running language asks nothing, and the next start is Slovak again.
        inside(w).language_combo->setCurrentIndex(0);
        // Still one question in total: the running language needs no restart, yet the choice is
        // stored again.
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(ScratchStore::store().value("language").toString(), QStringLiteral("sk"));
        QCOMPARE(detect_language(*inside(w).settings), QStringLiteral("sk"));
    }

    void languageChangeAnsweredYes() {
        auto w = make_window();
        ModalAnswer answer(QMessageBox::Yes);
        inside(w).language_combo->setCurrentIndex(1);
        QCOMPARE(answer.seen.size(), 1);
        QVERIFY(inside(w).restart_requested);
        // The restart goes through the orderly end, which saves every setting.
        QSettings store = ScratchStore::store();
        // Read through a separate QSettings object, which shows that the values reached the store
        // and not only the window.
        QCOMPARE(store.value("language").toString(), QStringLiteral("en"));
        // (encoder and devices are written only when FFmpeg supplied real entries)
        for (const QString &key : SAVED_KEYS) {
            // The prefix covers audio_device and audio_device2. The keys audio and audio2 do not
            // match it, so they must be present.
            if (!key.startsWith(QLatin1String("audio_device")) && key != QLatin1String("encoder"))
                QVERIFY2(store.contains(key), qPrintable(key));
        }
    }

    // An empty result tells the loader that nothing usable is stored, so the control keeps its
    // default. That is why a refused value must never come back as 0.
    void storedInt_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("int") << QVariant(60) << std::optional<int>(60);
        QTest::newRow("negative") << QVariant(-1) << std::optional<int>(-1);
        QTest::newRow("text") << QVariant("24") << std::optional<int>(24);
        QTest::newRow("text with spaces") << QVariant(" 24 ") << std::optional<int>(24);
        QTest::newRow("long long") << QVariant(Q_INT64_C(15)) << std::optional<int>(15);
        // A number with no fraction is accepted whatever its type, while 30.5 is refused rather
        // than rounded.
        QTest::newRow("whole double") << QVariant(30.0) << std::optional<int>(30);
        QTest::newRow("fraction") << QVariant(30.5) << std::optional<int>();
        // This is 1099511627776, far outside the range of int.
        QTest::newRow("too big") << QVariant(Q_INT64_C(1) << 40) << std::optional<int>();
        QTest::newRow("letters") << QVariant("abc") << std::optional<int>();
        QTest::newRow("empty text") << QVariant("") << std::optional<int>();
        // QVariant itself would turn true into 1, so the type has to be checked before converting.
        QTest::newRow("bool") << QVariant(true) << std::optional<int>();
        // Qt can convert a list with a single text to that text, so a list must be refused by its
        // type even when its only entry is a number.
        QTest::newRow("list") << QVariant(QStringList{"30"}) << std::optional<int>();
        QTest::newRow("absent") << QVariant() << std::optional<int>();
    }

    void storedInt() {
        QFETCH(QVariant, value);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(stored_int(value), expected);
    }

    void storedBool_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("true") << QVariant(true) << std::optional<bool>(true);
        QTest::newRow("false") << QVariant(false) << std::optional<bool>(false);
        QTest::newRow("text true") << QVariant("true") << std::optional<bool>(true);
        QTest::newRow("text false") << QVariant("false") << std::optional<bool>(false);
        // Only the lower-case words count. QVariant's own conversion is more generous and would
        // read "True" and "1" as true.
        QTest::newRow("text True") << QVariant("True") << std::optional<bool>();
        QTest::newRow("text 1") << QVariant("1") << std::optional<bool>();
        // Numbers are no booleans here, so a stored 0 does not switch an option off; the default
        // stays.
        QTest::newRow("int 0") << QVariant(0) << std::optional<bool>();
        QTest::newRow("list") << QVariant(QStringList{"true"}) << std::optional<bool>();
        QTest::newRow("absent") << QVariant() << std::optional<bool>();
    }

    void storedBool() {
        QFETCH(QVariant, value);
        QFETCH(std::optional<bool>, expected);
        QCOMPARE(stored_bool(value), expected);
    }

    void storedString_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("text") << QVariant("C:/ff") << std::optional<QString>("C:/ff");
        // Empty text is a result, unlike the absent value in the last row. This difference lets an
        // emptied output folder stay empty after loading.
        QTest::newRow("empty") << QVariant("") << std::optional<QString>("");
        // A number has an unambiguous text form and is accepted.
        QTest::newRow("number") << QVariant(5) << std::optional<QString>("5");
        QTest::newRow("list") << QVariant(QStringList{"a", "b"}) << std::optional<QString>();
        // QVariant could convert bytes to text, but they are refused, as are lists and rectangles.
        QTest::newRow("bytes") << QVariant(QByteArray("x")) << std::optional<QString>();
        QTest::newRow("rect") << QVariant(QRect(0, 0, 1, 1)) << std::optional<QString>();
        QTest::newRow("absent") << QVariant() << std::optional<QString>();
    }

    void storedString() {
        QFETCH(QVariant, value);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(stored_string(value), expected);
    }
};

// The windows are widgets, so the tests need the full QApplication that this macro creates.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"

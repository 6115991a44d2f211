// Real audio capture devices as the Windows FFmpeg sees them: PulseAudio null sinks, whose
// monitor sources Wine's audio driver offers to DirectShow as capture devices. The device names
// come from Windows' legacy audio layer, cut at 31 characters. Run by tools/windows/e2e-audio.sh,
// which starts PulseAudio and names its scratch folder; the sinks are made and removed here, as
// a user plugs devices in and out, through PulseAudio's own pactl.
//
// Wine 8 cannot record from them (its DirectShow audio capture filter has no output pin), so a
// recording with a real device must take the failure path: FFmpeg's last lines in a box, nothing
// reported as saved, no file left behind.

#include "app/window_test_access.h"
#include "app/scratch_store.h"
#include "app/modal_answer.h"
#include "region/recorded.h"
#include "region/xdo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <string>

#include <windows.h>

using namespace orvimet;

namespace {

// Wine names a PulseAudio source "Monitor of " and the sink's description, cut at 31 UTF-16
// units as Windows' legacy device names are; DirectShow's alternative name is the device class
// of audio capture sources followed by that name.
const QString MIC_SINK = QStringLiteral("Mikrofón (USB  Audio)");
const QString MIC = QStringLiteral("Monitor of Mikrofón (USB  Audio");
const QString LINE_SINK = QStringLiteral("Linka  (Realtek)");
const QString LINE = QStringLiteral("Monitor of Linka  (Realtek)");
const QString HEADSET_SINK = QStringLiteral("Slúchadlá (BT)");
const QString HEADSET = QStringLiteral("Monitor of Slúchadlá (BT)");
const QString DEFAULT_DEVICE = QStringLiteral("PulseAudio");
const QString ALT_PREFIX = QStringLiteral("@device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\");

QString ffmpeg_exe() {
    return qEnvironmentVariable("STANDIN_REAL_FFMPEG");
}

// The runner's scratch folder as a Linux path (for the shell) and as Wine's drive Z: sees it.
QString unix_scratch() {
    return qEnvironmentVariable("ORVIMET_PULSE_SCRATCH");
}
QString windows_scratch() {
    return QStringLiteral("Z:") + QDir::toNativeSeparators(unix_scratch());
}

// Runs a shell script on the Linux side. Wine starts Linux programs but hands back no process
// handle, so the caller waits for the effect instead of the exit.
bool run_on_linux(const QString &name, const QString &script) {
    QFile file(QDir(windows_scratch()).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(script.toUtf8());
    file.close();
    std::wstring command =
        (QStringLiteral("/bin/sh ") + unix_scratch() + QLatin1Char('/') + name).toStdWString();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (pi.hThread)
        CloseHandle(pi.hThread);
    return true;
}

QString add_sink_line(const QString &sink_name, const QString &description) {
    return QStringLiteral("pactl load-module module-null-sink sink_name=%1 "
                          "\"sink_properties='device.description=\\\"%2\\\"'\"\n")
        .arg(sink_name, description);
}

// What the Windows FFmpeg lists right now, asked directly.
QString raw_listing() {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(ffmpeg_exe(),
                 {"-hide_banner", "-list_devices", "true", "-f", "dshow", "-i", "dummy"});
    if (!ffmpeg.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(ffmpeg.readAll());
}

bool listed(const QString &listing, const QString &name) {
    return listing.contains(QLatin1Char('"') + name + QLatin1Char('"'));
}

// Waits until the Windows FFmpeg lists (or no longer lists) each device.
bool wait_listing(const QStringList &present, const QStringList &absent) {
    return QTest::qWaitFor(
        [&] {
            const QString listing = raw_listing();
            for (const QString &name : present)
                if (!listed(listing, name))
                    return false;
            for (const QString &name : absent)
                if (listed(listing, name))
                    return false;
            return true;
        },
        60000);
}

QStringList device_names(const QComboBox *combo) {
    QStringList names;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i);
        if (data.metaType() == QMetaType::fromType<AudioDevice>())
            names << combo->itemText(i);
    }
    names.sort();
    return names;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

bool select_device(QComboBox *combo, const QString &name) {
    const int index = combo->findText(name);
    combo->setCurrentIndex(index);
    return index >= 0;
}

} // namespace

class TestGuiWinAudio : public QObject {
    Q_OBJECT

    ScratchStore store;
    QTemporaryDir out;
    std::unique_ptr<RecorderWindow> w;

    void open_window() {
        w = std::make_unique<RecorderWindow>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        if (inside(w).ffmpeg_path.isEmpty()) {
            // As a user does when the stored path was not taken: type it in.
            inside(w).ffmpeg_edit->setText(QDir::toNativeSeparators(ffmpeg_exe()));
            inside(w)._detect_ffmpeg();
        }
        QCOMPARE(QDir::toNativeSeparators(inside(w).ffmpeg_path),
                 QDir::toNativeSeparators(ffmpeg_exe()));
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(ffmpeg_exe()), "STANDIN_REAL_FFMPEG names ffmpeg.exe");
        QVERIFY2(!unix_scratch().isEmpty(), "ORVIMET_PULSE_SCRATCH names the runner's folder");
        QVERIFY(run_on_linux(QStringLiteral("add-two.sh"),
                             add_sink_line(QStringLiteral("mic"), MIC_SINK) +
                                 add_sink_line(QStringLiteral("line"), LINE_SINK)));
        QVERIFY2(wait_listing({MIC, LINE}, {}), qPrintable(raw_listing()));

        {
            QSettings settings = ScratchStore::store();
            settings.setValue(QStringLiteral("ffmpeg"), QDir::toNativeSeparators(ffmpeg_exe()));
            settings.setValue(QStringLiteral("output_dir"), QDir::toNativeSeparators(out.path()));
            settings.setValue(QStringLiteral("hide_window"), false);
        }
        open_window();
    }

    void cleanupTestCase() { w.reset(); }

    void lists_the_devices_as_windows_names_them() {
        const QStringList expected = sorted({MIC, LINE, DEFAULT_DEVICE});
        QCOMPARE(device_names(inside(w).audio_combo), expected);
        QCOMPARE(device_names(inside(w).audio2_combo), expected);
        for (int i = 0; i < inside(w).audio_combo->count(); ++i) {
            const auto device = inside(w).audio_combo->itemData(i).value<AudioDevice>();
            QCOMPARE(device.name, inside(w).audio_combo->itemText(i));
            QCOMPARE(device.alt_name, ALT_PREFIX + device.name);
            QCOMPARE(device.dshow_id(), device.alt_name);
        }
        inside(w).audio_check->setChecked(true);
        inside(w).audio_combo->showPopup();
        QTest::qWait(300);
        xdo::screenshot(QStringLiteral("audio-devices.png"));
        inside(w).audio_combo->hidePopup();
    }

    void stored_choice_survives_a_restart() {
        inside(w).audio_check->setChecked(true);
        QVERIFY(select_device(inside(w).audio_combo, LINE));
        inside(w).audio2_check->setChecked(true);
        QVERIFY(select_device(inside(w).audio2_combo, MIC));
        inside(w)._save_settings();
        w.reset();
        open_window();
        QVERIFY(inside(w).audio_check->isChecked());
        QCOMPARE(inside(w).audio_combo->currentText(), LINE);
        QVERIFY(inside(w).audio2_check->isChecked());
        QCOMPARE(inside(w).audio2_combo->currentText(), MIC);
    }

    void recording_with_real_devices_fails_cleanly_data() {
        QTest::addColumn<QStringList>("devices");
        QTest::newRow("one device") << QStringList{MIC};
        QTest::newRow("two devices") << QStringList{MIC, LINE};
    }
    void recording_with_real_devices_fails_cleanly() {
        QFETCH(QStringList, devices);
        inside(w).radio_full->setChecked(true);
        inside(w).monitor_combo->setCurrentIndex(0);
        inside(w).audio_check->setChecked(true);
        QVERIFY(select_device(inside(w).audio_combo, devices.first()));
        inside(w).audio2_check->setChecked(devices.size() > 1);
        if (devices.size() > 1)
            QVERIFY(select_device(inside(w).audio2_combo, devices.at(1)));
        inside(w)._clear_log();

        // The failure box is answered once it is on screen, after a screenshot of it.
        const QString shot = QStringLiteral("audio-failure-%1.png").arg(devices.size());
        ModalAnswer box(QMessageBox::Ok, {}, [shot](QMessageBox *) {
            QTest::qWait(300);
            xdo::screenshot(shot);
        });
        w->toggle_recording();
        QTRY_VERIFY_WITH_TIMEOUT(!inside(w).process, 60000);
        QTRY_COMPARE(box.seen.size(), 1);
        QCOMPARE(box.seen.first().icon, QMessageBox::Critical);
        QCOMPARE(box.seen.first().title, APP_NAME);
        // FFmpeg's own last words, not a summary of ours.
        const QString text = box.seen.first().text;
        QVERIFY2(text.contains(QLatin1String("I/O error")) ||
                     text.contains(QLatin1String("output pin")),
                 qPrintable(text));
        QCOMPARE(inside(w).status_label->styleSheet(), QStringLiteral("color: #C62828;"));
        QVERIFY(!inside(w).status_label->text().startsWith(QLatin1String("Uložené")));

        // Every device by the name DirectShow gives it, whole, as one argument.
        const QString line = recorded::command_line_of(inside(w)._log_text());
        QVERIFY2(!line.isEmpty(), qPrintable(inside(w)._log_text()));
        for (const QString &device : devices)
            QVERIFY2(line.contains(QStringLiteral("audio=") + ALT_PREFIX + device),
                     qPrintable(line));
        QCOMPARE(line.count(QLatin1String("-f dshow")), devices.size());

        QVERIFY(!inside(w).output_path.isEmpty());
        QVERIFY2(!QFileInfo::exists(inside(w).output_path), qPrintable(inside(w).output_path));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    }

    void added_and_removed_devices_show_after_refresh() {
        inside(w).audio_check->setChecked(true);
        QVERIFY(select_device(inside(w).audio_combo, MIC));
        // Plugged in: pactl prints the module's number, kept for the unplugging.
        QString add = add_sink_line(QStringLiteral("headset"), HEADSET_SINK);
        add.replace(QLatin1Char('\n'),
                    QStringLiteral(" > %1/headset.module\n").arg(unix_scratch()));
        QVERIFY(run_on_linux(QStringLiteral("add-headset.sh"), add));
        QVERIFY(wait_listing({HEADSET}, {}));
        QTest::mouseClick(inside(w).audio_refresh, Qt::LeftButton);
        QTRY_COMPARE(device_names(inside(w).audio_combo),
                     sorted({MIC, LINE, HEADSET, DEFAULT_DEVICE}));
        QCOMPARE(device_names(inside(w).audio2_combo),
                 sorted({MIC, LINE, HEADSET, DEFAULT_DEVICE}));
        QCOMPARE(inside(w).audio_combo->currentText(), MIC); // the choice stays

        // Unplugged again.
        QVERIFY(run_on_linux(QStringLiteral("remove-headset.sh"),
                             QStringLiteral("pactl unload-module \"$(cat %1/headset.module)\"\n")
                                 .arg(unix_scratch())));
        QVERIFY(wait_listing({MIC, LINE}, {HEADSET}));
        QTest::mouseClick(inside(w).audio_refresh, Qt::LeftButton);
        QTRY_COMPARE(device_names(inside(w).audio_combo), sorted({MIC, LINE, DEFAULT_DEVICE}));
        QCOMPARE(device_names(inside(w).audio2_combo), sorted({MIC, LINE, DEFAULT_DEVICE}));
        QCOMPARE(inside(w).audio_combo->currentText(), MIC);
    }
};

QTEST_MAIN(TestGuiWinAudio)
#include "tst_gui_win_audio.moc"

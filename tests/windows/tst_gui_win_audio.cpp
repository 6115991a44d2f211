// Sound from real audio capture devices, end to end, with the shipped FFmpeg 7 under Wine 10:
// PulseAudio null sinks, whose monitor sources Wine's audio driver offers to DirectShow as
// capture devices, each playing a known tone (tests/support/tones.h). Run by
// tools/windows/e2e-audio.sh, which starts PulseAudio, names its scratch folder and FFmpeg 7, at
// 100 % and at 150 % display scaling; the devices are plugged in and pulled out here, as a user
// does, through PulseAudio's own pactl.
//
// At 100 %: both device lists as FFmpeg 7 names the devices, the choices kept across a restart,
// a device plugged in and one pulled out seen after a device-change message and after
// "Obnoviť", and a device pulled out while it records. At both scales: recordings started and
// stopped with the record button, of a region and of the whole desktop, with one device and
// with two mixed, read back for their tones, levels and length.
//
// Wine sends no WM_DEVICECHANGE when a PulseAudio sink comes or goes (the test checks that none
// arrives, so that it shows when a later Wine does); Windows sends DBT_DEVNODES_CHANGED to every
// top-level window when an audio device is plugged in or pulled out, so the test posts that, as
// the display tests post WM_DISPLAYCHANGE.

#include "app/scratch_store.h"
#include "app/startup.h"
#include "app/texts.h"
#include "app/window_test_access.h"
#include "platform/hotkey.h"
#include "recording/ffmpeg_supervisor.h"
#include "recording/recording_harness.h"
#include "region/recorded.h"
#include "region/xdo.h"
#include "support/tones.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <dbt.h>
#include <windows.h>

using namespace orvimet;

Q_DECLARE_METATYPE(std::vector<tones::Device>)

namespace {

QString name_of(const tones::Device &device) {
    return QString::fromWCharArray(device.name);
}
const QString DEFAULT_DEVICE = QString::fromWCharArray(tones::DEFAULT_DEVICE);
const QString ALT_PREFIX = QString::fromWCharArray(tones::ALT_PREFIX);

// The FFmpeg the window records with, the one the downloads ship.
QString ffmpeg7() {
    return QDir::toNativeSeparators(qEnvironmentVariable("ORVIMET_FFMPEG7"));
}
// The one that reads recordings back as raw sound.
QString decoding_ffmpeg() {
    return qEnvironmentVariable("STANDIN_REAL_FFMPEG");
}
int record_seconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("ORVIMET_WIN_RECORD_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 4;
}
bool at_150_percent() {
    return QGuiApplication::primaryScreen()->devicePixelRatio() > 1.25;
}

// What FFmpeg 7 lists right now, asked directly.
QString raw_listing() {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(ffmpeg7(),
                 {"-hide_banner", "-list_devices", "true", "-f", "dshow", "-i", "dummy"});
    if (!ffmpeg.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(ffmpeg.readAll());
}

bool listed(const QString &listing, const QString &name) {
    return listing.contains(QLatin1Char('"') + name + QStringLiteral("\" (audio)"));
}

// Waits until FFmpeg lists (or no longer lists) each device: Wine's audio driver learns of a
// sink some moments after PulseAudio made it.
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
    for (int i = 0; i < combo->count(); ++i)
        if (audio_device_in(combo->itemData(i)))
            names << combo->itemText(i);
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

// Counts the device-change messages that reach the program's windows while it lives, to tell
// whether Wine sent any.
class DeviceChangeCounter final : public QAbstractNativeEventFilter {
public:
    DeviceChangeCounter() { qApp->installNativeEventFilter(this); }
    ~DeviceChangeCounter() override { qApp->removeNativeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(DeviceChangeCounter)

    int seen = 0;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (is_windows_message_type(type) &&
            static_cast<const MSG *>(message)->message == WM_DEVICECHANGE)
            ++seen;
        return false;
    }
};

// What Windows sends every top-level window when a device is plugged in or pulled out.
void announce_device_change() {
    PostMessageW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

// Has every box that opens photographed once it is drawn, before the answerer closes it.
void photograph_boxes(recording_test::BoxAnswerer &answerer, const QString &shot) {
    answerer.while_open = [shot](QMessageBox *) {
        QTest::qWait(300);
        xdo::screenshot(shot);
    };
}

QString saved_prefix() {
    return orvimet::tr(QStringLiteral("Uložené: {name} ({size})"))
        .section(QStringLiteral("{name}"), 0, 0);
}

} // namespace

class TestGuiWinAudio : public QObject {
    Q_OBJECT

    ScratchStore store;
    QTemporaryDir out;
    tones::LinuxSide linux_side{qEnvironmentVariable("ORVIMET_PULSE_SCRATCH").toStdString()};
    std::unique_ptr<RecorderWindow> w;
    // As the program's entry installs it, so device-change messages reach the window.
    std::unique_ptr<NativeMessageFilter> filter;

    void open_window() {
        w = std::make_unique<RecorderWindow>();
        filter = make_message_filter(*w, false);
        qApp->installNativeEventFilter(filter.get());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(QDir::toNativeSeparators(inside(w).ffmpeg_path), ffmpeg7());
    }

    void close_window() {
        if (filter)
            qApp->removeNativeEventFilter(filter.get());
        filter.reset();
        w.reset();
    }

    void click_record() { QTest::mouseClick(inside(w).record_btn, Qt::LeftButton); }

    // Plays both tones, however many devices record, so that a tone that is not recorded is
    // one that must not be heard.
    void play_tones() {
        QVERIFY(linux_side.play(tones::MIC));
        QVERIFY(linux_side.play(tones::LINE));
    }
    void stop_tones() {
        linux_side.stop(tones::MIC);
        linux_side.stop(tones::LINE);
    }

    // Starts a recording with the record button and waits until FFmpeg has opened its encoder,
    // which it does once every input, each device's among them, delivers.
    void start_with_button(const QList<QString> &devices) {
        inside(w)._clear_log();
        click_record();
        QVERIFY(inside(w).process);
        const QString line = recorded::command_line_of(inside(w)._log_text());
        // Each device by its alternative name, one argument (the log quotes it for its spaces).
        for (const QString &device : devices)
            QVERIFY2(line.contains(QStringLiteral(" -f dshow -i \"audio=") + ALT_PREFIX + device +
                                   QStringLiteral("\" -")),
                     qPrintable(line));
        QCOMPARE(line.count(QLatin1String("-f dshow")), devices.size());
        QTRY_VERIFY2_WITH_TIMEOUT(inside(w)._log_text().contains(QLatin1String("[libx264 @")),
                                  qPrintable(inside(w)._log_text()), 60000);
    }

    void choose_devices(const QStringList &devices) {
        inside(w).audio_check->setChecked(true);
        QVERIFY(select_device(inside(w).audio_combo, devices.first()));
        inside(w).audio2_check->setChecked(devices.size() > 1);
        if (devices.size() > 1)
            QVERIFY(select_device(inside(w).audio2_combo, devices.at(1)));
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(ffmpeg7()), "ORVIMET_FFMPEG7 names FFmpeg 7's ffmpeg.exe");
        QVERIFY2(QFileInfo::exists(decoding_ffmpeg()), "STANDIN_REAL_FFMPEG names ffmpeg.exe");
        QVERIFY2(!linux_side.folder().empty(), "ORVIMET_PULSE_SCRATCH names the runner's folder");
        QVERIFY(linux_side.plug_in(tones::MIC));
        QVERIFY(linux_side.plug_in(tones::LINE));
        QVERIFY2(wait_listing({name_of(tones::MIC), name_of(tones::LINE)}, {}),
                 qPrintable(raw_listing()));
        {
            QSettings settings = ScratchStore::store();
            settings.setValue(QStringLiteral("ffmpeg"), ffmpeg7());
            settings.setValue(QStringLiteral("output_dir"), QDir::toNativeSeparators(out.path()));
            settings.setValue(QStringLiteral("hide_window"), false);
            settings.setValue(QStringLiteral("fps"), 15);
        }
        open_window();
    }

    // A check that failed midway leaves no recording behind for the next one.
    void cleanup() {
        if (!w || !inside(w).process)
            return;
        recording_test::BoxAnswerer box;
        photograph_boxes(box, QStringLiteral("audio-left-over.png"));
        inside(w).stop_recording();
        QTRY_VERIFY_WITH_TIMEOUT(!inside(w).process, FfmpegSupervisor::STOP_GRACE_MS + 15000);
        stop_tones();
    }

    void cleanupTestCase() {
        close_window();
        stop_tones();
        linux_side.pull_out(tones::MIC);
        linux_side.pull_out(tones::LINE);
    }

    void lists_the_devices_as_windows_names_them() {
        if (at_150_percent())
            QSKIP("the lists are checked at 100 %");
        const QStringList expected =
            sorted({name_of(tones::MIC), name_of(tones::LINE), DEFAULT_DEVICE});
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

    void stored_choices_survive_a_restart() {
        if (at_150_percent())
            QSKIP("the lists are checked at 100 %");
        choose_devices({name_of(tones::LINE), name_of(tones::MIC)});
        inside(w)._save_settings();
        close_window();
        open_window();
        QVERIFY(inside(w).audio_check->isChecked());
        QCOMPARE(inside(w).audio_combo->currentText(), name_of(tones::LINE));
        QVERIFY(inside(w).audio2_check->isChecked());
        QCOMPARE(inside(w).audio2_combo->currentText(), name_of(tones::MIC));
    }

    void plugged_and_pulled_devices_show_after_a_refresh_data() {
        QTest::addColumn<bool>("device_change");
        QTest::newRow("the device-change message") << true;
        QTest::newRow("Obnoviť") << false;
    }
    void plugged_and_pulled_devices_show_after_a_refresh() {
        if (at_150_percent())
            QSKIP("the lists are checked at 100 %");
        QFETCH(bool, device_change);
        const QString headset = name_of(tones::HEADSET);
        const QStringList before =
            sorted({name_of(tones::MIC), name_of(tones::LINE), DEFAULT_DEVICE});
        const QStringList with_headset = sorted(before + QStringList{headset});
        QVERIFY(select_device(inside(w).audio_combo, name_of(tones::MIC)));
        QVERIFY(select_device(inside(w).audio2_combo, name_of(tones::LINE)));
        const auto refresh = [&] {
            inside(w)._clear_log();
            if (device_change)
                announce_device_change();
            else
                QTest::mouseClick(inside(w).audio_refresh, Qt::LeftButton);
        };
        // By the time FFmpeg lists the change, Windows would have told the windows of it.
        const auto wine_sent_nothing = [&](const DeviceChangeCounter &counter) {
            return counter.seen == 0 && !inside(w)._devchange_timer->isActive();
        };

        // The headset plugged in or pulled out: FFmpeg lists the change, Wine tells no window of
        // it, and the lists show it after the refresh, the choices kept.
        const auto change = [&](bool plug, const QStringList &from, const QStringList &to) {
            {
                DeviceChangeCounter counter;
                QVERIFY(plug ? linux_side.plug_in(tones::HEADSET)
                             : linux_side.pull_out(tones::HEADSET));
                QVERIFY(plug ? wait_listing({headset}, {}) : wait_listing({}, {headset}));
                QVERIFY2(wine_sent_nothing(counter),
                         plug ? "Wine sent a device-change message of its own when a device was "
                                "plugged in"
                              : "Wine sent a device-change message of its own when a device was "
                                "pulled out");
            }
            QCOMPARE(device_names(inside(w).audio_combo), from);
            refresh();
            // The message's refresh comes after 2 s of quiet, as after a burst of them.
            QTRY_COMPARE_WITH_TIMEOUT(device_names(inside(w).audio_combo), to, 30000);
            QCOMPARE(device_names(inside(w).audio2_combo), to);
            QCOMPARE(inside(w).audio_combo->currentText(), name_of(tones::MIC));
            QCOMPARE(inside(w).audio2_combo->currentText(), name_of(tones::LINE));
        };

        change(true, before, with_headset);
        if (QTest::currentTestFailed())
            return;
        if (device_change) {
            QStringList listed;
            for (const AudioDevice &device : std::as_const(inside(w).audio_devices))
                listed << device.name;
            QVERIFY2(inside(w)._log_text().contains(
                         orvimet::tr(QStringLiteral("Zvukové zariadenia sa zmenili: ")) +
                         listed.join(QStringLiteral(", "))),
                     qPrintable(inside(w)._log_text()));
        }
        change(false, with_headset, before);
    }

    void records_the_tones_data() {
        QTest::addColumn<std::vector<tones::Device>>("devices");
        QTest::addColumn<bool>("region");
        const std::vector<tones::Device> one{tones::MIC};
        const std::vector<tones::Device> two{tones::MIC, tones::LINE};
        // Each scale records a region and the whole desktop, one with each device count.
        if (at_150_percent()) {
            QTest::newRow("150 %, one device, whole desktop") << one << false;
            QTest::newRow("150 %, two devices, region") << two << true;
        } else {
            QTest::newRow("100 %, one device, region") << one << true;
            QTest::newRow("100 %, two devices, whole desktop") << two << false;
        }
    }
    void records_the_tones() {
        QFETCH(std::vector<tones::Device>, devices);
        QFETCH(bool, region);
        QStringList names;
        for (const tones::Device &device : devices)
            names << name_of(device);
        std::vector<tones::Device> others;
        for (const tones::Device &device : {tones::MIC, tones::LINE})
            if (!names.contains(name_of(device)))
                others.push_back(device);
        choose_devices(names);
        if (QTest::currentTestFailed())
            return;
        // A region in physical pixels, the same part of the screen at either scale.
        const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
        const auto even = [scale](int points) { return qRound(points * scale) / 2 * 2; };
        const QRect physical(even(200), even(120), even(640), even(480));
        if (region) {
            inside(w).radio_region->setChecked(true);
            inside(w)._region_dragged(physical);
        } else {
            inside(w).radio_full->setChecked(true);
            inside(w).monitor_combo->setCurrentIndex(0); // all monitors
        }
        play_tones();
        start_with_button(names);
        if (QTest::currentTestFailed())
            return stop_tones();
        QTest::qWait(record_seconds() * 1000);
        click_record();
        QTRY_VERIFY_WITH_TIMEOUT(!inside(w).process, 30000);
        stop_tones();
        QVERIFY2(inside(w).status_label->text().startsWith(saved_prefix()),
                 qPrintable(inside(w).status_label->text() + '\n' + inside(w)._log_text()));

        const tones::Recording recording =
            tones::read_recording(QDir::toNativeSeparators(decoding_ffmpeg()).toStdWString(),
                                  QDir::toNativeSeparators(inside(w).output_path).toStdWString());
        const QSize expected = region ? physical.size()
                                      : QSize(GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                              GetSystemMetrics(SM_CYVIRTUALSCREEN));
        QCOMPARE(QSize(recording.width, recording.height), expected);
        qInfo("%s: %s", QTest::currentDataTag(), tones::figures(recording, devices).c_str());
        for (const tones::Finding &finding : tones::judge(recording, devices, others))
            QVERIFY2(finding.ok, finding.what.c_str());
        inside(w).radio_full->setChecked(true);
    }

    // Under Wine 10 the DirectShow capture of a PulseAudio source that goes away delivers no more
    // sound and tells FFmpeg nothing (Windows raises EC_DEVICE_LOST, on which FFmpeg's dshow
    // input ends with an I/O error). FFmpeg 7 then waits for that input for ever, and "q" cannot
    // end it either: FFmpeg lets its inputs end before it writes the file's index. So the window
    // ends it when the stop's grace is over, and the file, in which FFmpeg had written nothing of
    // the recording yet, is reported incomplete. Whichever way FFmpeg goes, the rule holds: a
    // recording reported saved plays, with the device's sound up to its end; one that is not is
    // reported clearly, and whatever FFmpeg wrote stays.
    void device_pulled_out_while_recording() {
        if (at_150_percent())
            QSKIP("checked at 100 %");
        const QString usb = name_of(tones::USB);
        QVERIFY(linux_side.plug_in(tones::USB));
        QVERIFY(wait_listing({usb}, {}));
        QTest::mouseClick(inside(w).audio_refresh, Qt::LeftButton);
        choose_devices({usb});
        if (QTest::currentTestFailed())
            return;
        inside(w).radio_region->setChecked(true);
        inside(w)._region_dragged(QRect(200, 120, 320, 240));
        QVERIFY(linux_side.play(tones::USB));
        start_with_button({usb});
        if (QTest::currentTestFailed())
            return;
        constexpr int before_s = 3;
        QTest::qWait(before_s * 1000);
        QVERIFY(linux_side.pull_out(tones::USB));
        QTest::qWait(2000);
        QVERIFY2(inside(w).process, "FFmpeg runs on after the device went");
        recording_test::BoxAnswerer box;
        photograph_boxes(box, QStringLiteral("audio-device-pulled-out.png"));
        click_record();
        // FFmpeg's stop grace, then its kill.
        QTRY_VERIFY_WITH_TIMEOUT(!inside(w).process, FfmpegSupervisor::STOP_GRACE_MS + 15000);
        const QString status = inside(w).status_label->text();
        const QString log = inside(w)._log_text();
        const QString path = inside(w).output_path;
        qInfo("a device pulled out while recording: \"%s\"; FFmpeg %s", qPrintable(status),
              log.contains(orvimet::tr(QStringLiteral("FFmpeg neskončil včas – vynútené "
                                                      "ukončenie.")))
                  ? "did not end after \"q\" and was killed"
                  : "ended after \"q\"");

        if (status.startsWith(saved_prefix())) {
            QCOMPARE(box.seen.size(), 0);
            const tones::Recording recording =
                tones::read_recording(QDir::toNativeSeparators(decoding_ffmpeg()).toStdWString(),
                                      QDir::toNativeSeparators(path).toStdWString());
            QVERIFY2(recording.h264 && recording.aac, recording.report.c_str());
            const tones::Heard heard = tones::hear(recording.sound, tones::USB.hz);
            QVERIFY2(
                heard.seconds >= before_s - tones::SOUND_PICTURE_BOUND_S,
                qPrintable(
                    QStringLiteral("the device's tone up to its end: %1 s").arg(heard.seconds)));
        } else {
            QCOMPARE(inside(w).status_label->styleSheet(), QStringLiteral("color: #C62828;"));
            const QString incomplete =
                orvimet::tr(QStringLiteral("Súbor nahrávky je neúplný (FFmpeg skončil s kódom "
                                           "{code}): {name} ({size})."))
                    .section(QStringLiteral("{code}"), 0, 0);
            const QString failed =
                orvimet::tr(QStringLiteral("FFmpeg skončil s chybou (kód {code})."))
                    .section(QStringLiteral("{code}"), 0, 0);
            QVERIFY2(status.startsWith(incomplete) || status.startsWith(failed),
                     qPrintable(status));
            QTRY_COMPARE(box.seen.size(), 1);
            QCOMPARE(box.seen.first().icon, QMessageBox::Critical);
            // Not thrown away: what FFmpeg wrote, if anything, is where the status says.
            if (status.startsWith(incomplete))
                QVERIFY2(QFileInfo::exists(path) && status.contains(QFileInfo(path).fileName()),
                         qPrintable(path));
        }

        // Gone from the lists at the next refresh, and the choice falls to the first device.
        QTest::mouseClick(inside(w).audio_refresh, Qt::LeftButton);
        QTRY_VERIFY(!device_names(inside(w).audio_combo).contains(usb));
        QCOMPARE(inside(w).audio_combo->currentIndex(), 0);
        inside(w).radio_full->setChecked(true);
    }
};

QTEST_MAIN(TestGuiWinAudio)
#include "tst_gui_win_audio.moc"

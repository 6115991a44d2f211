#include "app/recorder_window.h"

#include "app/settings_values.h"
#include "app/texts.h"
#include "ffmpeg/dshow_devices.h"
#include "ffmpeg/locate.h"
#include "ffmpeg/probes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>

namespace orvimet {

namespace {

const QString ERROR_STYLE = QStringLiteral("color: #C62828;");

void add_encoder(QComboBox *combo, const EncoderLabel &entry) {
    combo->addItem(orvimet::tr(entry.label), entry.name);
}

// The device a choice should keep: the one it shows, or the stored one when it shows none.
QString wanted_device(const QComboBox *combo, QSettings &store, const QString &key) {
    if (audio_device_in(combo->currentData()))
        return combo->currentText();
    return stored_string(store.value(key)).value_or(QString());
}

void fill_devices(QComboBox *combo, const QList<AudioDevice> &devices, const QString &wanted) {
    combo->clear();
    for (const AudioDevice &device : devices)
        combo->addItem(device.name, QVariant::fromValue(device));
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == wanted) {
            combo->setCurrentIndex(i);
            break;
        }
    }
}

QStringList names_of(const QList<AudioDevice> &devices) {
    QStringList names;
    for (const AudioDevice &device : devices)
        names << device.name;
    return names;
}

} // namespace

void RecorderWindow::_detect_ffmpeg() {
    // Probes started ahead count only for the FFmpeg found now; any others are let go.
    const std::unique_ptr<DetectionRun> early = std::move(_early_detection);
    const QString typed = ffmpeg_edit->text().trimmed();
    const QString found = find_ffmpeg(typed);
    if (found.isEmpty()) {
        ffmpeg_path.clear();
        status_label->setText(
            orvimet::tr(QStringLiteral("FFmpeg sa nenašiel – nainštaluj ho (winget install "
                                       "Brenk.FFmpeg) alebo zadaj cestu.")));
        status_label->setStyleSheet(ERROR_STYLE);
        encoder_combo->clear();
        add_encoder(encoder_combo, ENCODER_LABELS[0]);
        return;
    }

    ffmpeg_path = found;
    // The found path shows as a grey hint; the field, and the stored path with it, stays empty.
    if (typed.isEmpty())
        ffmpeg_edit->setPlaceholderText(found);
    status_label->setStyleSheet(QString());
    status_label->setText(orvimet::tr(QStringLiteral("Pripravené.")));

    // All of FFmpeg's answers first, asked side by side; the window then takes them in order.
    const DetectionProbes answers =
        early && early->ffmpeg() == found ? early->finish() : run_detection_probes(found);
    dxgi_outputs = answers.dxgi_outputs;
    if (!dxgi_outputs.isEmpty()) {
        _append_log(orvimet::tr(QStringLiteral("Rýchle zachytávanie je dostupné, výstupov: ")) +
                    QString::number(dxgi_outputs.size()));
    }

    const QString wanted = stored_string(settings->value(QStringLiteral("encoder")))
                               .value_or(QStringLiteral("libx264"));
    encoder_combo->clear();
    for (const EncoderLabel &entry : answers.encoders) {
        // Answered from the cache the probes above filled.
        if (!encoder_works(found, entry.name)) {
            _append_log(orvimet::tr(QStringLiteral("Kodér nie je použiteľný, vynechávam: ")) +
                        entry.label);
            continue;
        }
        add_encoder(encoder_combo, entry);
    }
    if (encoder_combo->count() == 0)
        add_encoder(encoder_combo, ENCODER_LABELS[0]);
    const int index = encoder_combo->findData(wanted);
    encoder_combo->setCurrentIndex(index >= 0 ? index : 0);

    _show_audio_devices(answers.audio_devices);
}

void RecorderWindow::_on_ffmpeg_edit_finished() {
    // Qt reports every loss of focus as finished editing, also when a recording locks the
    // controls while the field has the focus: looking for FFmpeg again then would block the
    // start of the recording for seconds. Only a path the user changed is looked for, and not
    // while a recording is under way (its edit then counts at the next finished editing).
    if (!ffmpeg_edit->isModified() || process)
        return;
    ffmpeg_edit->setModified(false);
    _detect_ffmpeg();
}

void RecorderWindow::_refresh_audio_devices() {
    _show_audio_devices(ffmpeg_path.isEmpty() ? QList<AudioDevice>()
                                              : list_dshow_audio_devices(ffmpeg_path));
}

void RecorderWindow::_show_audio_devices(const QList<AudioDevice> &devices) {
    const QString wanted1 = wanted_device(audio_combo, *settings, QStringLiteral("audio_device"));
    const QString wanted2 = wanted_device(audio2_combo, *settings, QStringLiteral("audio_device2"));

    audio_devices = devices;

    fill_devices(audio_combo, audio_devices, wanted1);
    fill_devices(audio2_combo, audio_devices, wanted2);
    if (audio_devices.isEmpty()) {
        const QString none = orvimet::tr(QStringLiteral("(žiadne zvukové zariadenie sa nenašlo)"));
        audio_combo->addItem(none);
        audio2_combo->addItem(none);
    }
}

void RecorderWindow::schedule_audio_refresh() {
    // Windows sends several messages for one change: restarting the timer collapses them.
    if (_devchange_timer)
        _devchange_timer->start();
}

void RecorderWindow::_on_devices_changed() {
    // A recording keeps its devices; the change is not remembered for later.
    if (process || ffmpeg_path.isEmpty())
        return;
    const QStringList before = names_of(audio_devices);
    _refresh_audio_devices();
    const QStringList after = names_of(audio_devices);
    if (after != before) {
        _append_log(orvimet::tr(QStringLiteral("Zvukové zariadenia sa zmenili: ")) +
                    (after.isEmpty() ? QStringLiteral("–") : after.join(QStringLiteral(", "))));
    }
}

} // namespace orvimet

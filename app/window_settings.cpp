#include "app/recorder_window.h"

#include "app/settings_values.h"
#include "app/texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>

namespace orvimet {

namespace {

QString default_output_dir() {
    const QString home = QDir::homePath();
    return QDir::toNativeSeparators(IS_WINDOWS ? home + QStringLiteral("/Videos") : home);
}

// Every read names its key's type; an absent or unconvertible value gives the default.
QString read_string(QSettings &store, const QString &key, const QString &fallback) {
    return stored_string(store.value(key)).value_or(fallback);
}

int read_int(QSettings &store, const QString &key, int fallback) {
    return stored_int(store.value(key)).value_or(fallback);
}

bool read_bool(QSettings &store, const QString &key, bool fallback) {
    return stored_bool(store.value(key)).value_or(fallback);
}

} // namespace

void RecorderWindow::_load_settings() {
    QSettings &store = *settings;

    ffmpeg_edit->setText(read_string(store, QStringLiteral("ffmpeg"), QString()));
    out_edit->setText(read_string(store, QStringLiteral("output_dir"), default_output_dir()));

    const int fps = read_int(store, QStringLiteral("fps"), DEFAULT_FPS);
    const auto fps_at = std::find(FPS_OPTIONS.begin(), FPS_OPTIONS.end(), fps);
    if (fps_at != FPS_OPTIONS.end())
        fps_combo->setCurrentIndex(int(fps_at - FPS_OPTIONS.begin()));

    const QString quality = quality_from_legacy(
        read_string(store, QStringLiteral("quality"), QString::fromLatin1(DEFAULT_QUALITY)));
    const int quality_index = quality_combo->findData(quality);
    if (quality_index >= 0)
        quality_combo->setCurrentIndex(quality_index);

    {
        // Showing the running language is not a change of it: no question, nothing stored.
        const QSignalBlocker blocker(language_combo);
        const int language_index = language_combo->findData(current_language());
        if (language_index >= 0)
            language_combo->setCurrentIndex(language_index);
    }

    cursor_check->setChecked(read_bool(store, QStringLiteral("cursor"), true));
    hide_check->setChecked(read_bool(store, QStringLiteral("hide_window"), true));
    audio_check->setChecked(read_bool(store, QStringLiteral("audio"), true));
    audio2_check->setChecked(read_bool(store, QStringLiteral("audio2"), false));

    if (read_string(store, QStringLiteral("mode"), QStringLiteral("full")) ==
        QLatin1String("region"))
        radio_region->setChecked(true);

    const int monitor = read_int(store, QStringLiteral("monitor"), 0);
    if (monitor >= 0 && monitor < monitor_combo->count())
        monitor_combo->setCurrentIndex(monitor);
}

void RecorderWindow::_save_settings() {
    QSettings &store = *settings;
    store.setValue(QStringLiteral("ffmpeg"), ffmpeg_edit->text().trimmed());
    store.setValue(QStringLiteral("output_dir"), out_edit->text().trimmed());
    store.setValue(QStringLiteral("fps"), fps_combo->currentData().toInt());
    // Without FFmpeg the encoder list holds only its stand-in entry; writing that would throw
    // away the encoder the user chose on a run where FFmpeg was there.
    if (!ffmpeg_path.isEmpty() && encoder_combo->currentIndex() >= 0)
        store.setValue(QStringLiteral("encoder"), encoder_combo->currentData().toString());
    store.setValue(QStringLiteral("quality"), quality_combo->currentData().toString());
    store.setValue(QStringLiteral("cursor"), cursor_check->isChecked());
    store.setValue(QStringLiteral("hide_window"), hide_check->isChecked());
    store.setValue(QStringLiteral("audio"), audio_check->isChecked());
    store.setValue(QStringLiteral("audio2"), audio2_check->isChecked());
    // Only a real device is remembered: an empty list or its placeholder entry would otherwise
    // replace the device the user picked while it is merely unplugged.
    if (audio_device_in(audio_combo->currentData()))
        store.setValue(QStringLiteral("audio_device"), audio_combo->currentText());
    if (audio_device_in(audio2_combo->currentData()))
        store.setValue(QStringLiteral("audio_device2"), audio2_combo->currentText());
    store.setValue(QStringLiteral("mode"),
                   radio_region->isChecked() ? QStringLiteral("region") : QStringLiteral("full"));
    store.setValue(QStringLiteral("monitor"), monitor_combo->currentIndex());
}

} // namespace orvimet

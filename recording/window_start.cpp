#include "app/recorder_window.h"

#include "app/texts.h"
#include "recording/capture_choice.h"
#include "recording/command_line.h"
#include "recording/outcome.h"
#include "recording/recording_process.h"
#include "region/monitor_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

namespace orvimet {

namespace {

std::optional<AudioDevice> device_of(const QComboBox *combo) {
    const QVariant data = combo->currentData();
    if (data.metaType() != QMetaType::fromType<AudioDevice>())
        return std::nullopt;
    return data.value<AudioDevice>();
}

QRect evened(const QRect &rect) {
    return QRect(rect.topLeft(),
                 QSize(rect.width() - rect.width() % 2, rect.height() - rect.height() % 2));
}

} // namespace

QProcess *new_recording_process(RecorderWindow *window) {
    auto *proc = new QProcess(window);
    proc->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(proc, &QProcess::readyReadStandardOutput, window, [window, proc] {
        if (window->process == proc)
            window->_on_process_output();
    });
    QObject::connect(proc, &QProcess::started, window, [window, proc] {
        if (window->process == proc)
            window->_on_process_started();
    });
    QObject::connect(proc, &QProcess::errorOccurred, window,
                     [window, proc](QProcess::ProcessError error) {
                         if (window->process == proc)
                             window->_on_process_error(error);
                     });
    QObject::connect(proc, &QProcess::finished, window,
                     [window, proc](int exit_code, QProcess::ExitStatus status) {
                         if (window->process == proc)
                             window->_on_process_finished(exit_code, status);
                     });
    return proc;
}

void RecorderWindow::toggle_recording() {
    if (process)
        stop_recording();
    else
        start_recording();
}

QList<AudioDevice> RecorderWindow::_selected_audio() const {
    QList<AudioDevice> devices;
    if (!audio_check->isChecked())
        return devices;
    if (const auto first = device_of(audio_combo))
        devices.append(*first);
    if (audio2_check->isChecked()) {
        const auto second = device_of(audio2_combo);
        if (second && (devices.isEmpty() || devices.first().dshow_id() != second->dshow_id()))
            devices.append(*second);
    }
    return devices;
}

std::optional<CaptureTarget> RecorderWindow::_capture_target(QString &error) const {
    std::optional<QRect> target_region;
    std::optional<int> monitor_idx;
    if (radio_region->isChecked()) {
        if (!region) {
            error = orvimet::tr(QStringLiteral("Najprv vyber oblasť nahrávania."));
            return std::nullopt;
        }
        target_region = *region;
    } else if (const auto index = monitor_position(monitor_combo->currentData(), monitors.size())) {
        monitor_idx = index;
        target_region = evened(monitors.at(*index).rect());
    }

    const QList<DxgiOutput> outputs = _force_gdi ? QList<DxgiOutput>{} : dxgi_outputs;
    CaptureTarget target = choose_capture(target_region, monitor_idx, monitors, outputs);
    if (target.backend == CAPTURE_GDI && !target.region) {
        QRect desktop;
        for (const Monitor &monitor : monitors)
            desktop = desktop.united(monitor.rect());
        target.size = IntPair{qMax(2, desktop.width()), qMax(2, desktop.height())};
    }
    return target;
}

void RecorderWindow::start_recording() {
    if (process)
        return;
    if (ffmpeg_path.isEmpty()) {
        QMessageBox::warning(this, APP_NAME,
                             orvimet::tr(QStringLiteral("FFmpeg sa nenašiel. Nainštaluj ho alebo "
                                                        "zadaj cestu k ffmpeg.exe.")));
        return;
    }
    QString error;
    const std::optional<CaptureTarget> capture = _capture_target(error);
    if (!capture) {
        QMessageBox::information(this, APP_NAME, error);
        return;
    }
    const QList<AudioDevice> audio = _selected_audio();
    if (audio_check->isChecked() && audio.isEmpty()) {
        QMessageBox::warning(
            this, APP_NAME,
            orvimet::tr(QStringLiteral("Nie je vybrané žiadne zvukové zariadenie. "
                                       "Vypni zvuk alebo obnov zoznam zariadení.")));
        return;
    }
    QString folder = out_edit->text().trimmed();
    if (folder.isEmpty())
        folder = QDir::homePath();
    if (const QString failure = create_output_folder(folder); !failure.isEmpty()) {
        QMessageBox::warning(this, APP_NAME,
                             orvimet::tr(QStringLiteral("Priečinok sa nedá vytvoriť:\n{exc}"))
                                 .replace(QStringLiteral("{exc}"), failure));
        return;
    }
    output_path = unique_output_path(folder, QDateTime::currentDateTime(), IS_WINDOWS);

    const auto args_for = [this, &audio](const CaptureTarget &target) {
        int fps = fps_combo->currentData().toInt();
        if (fps <= 0)
            fps = DEFAULT_FPS;
        QString encoder = encoder_combo->currentData().toString();
        if (encoder.isEmpty())
            encoder = QStringLiteral("libx264");
        return build_ffmpeg_args(fps, target, cursor_check->isChecked(), encoder,
                                 quality_combo->currentData().toString(), audio, output_path);
    };
    const QStringList args = args_for(*capture);
    _retry_args.reset();
    if (capture->backend == CAPTURE_DDA) {
        CaptureTarget gdi;
        gdi.backend = CAPTURE_GDI;
        gdi.region = capture->region;
        gdi.size = capture->size;
        _retry_args = args_for(gdi);
    }

    _save_settings();
    _clear_log();
    _append_log(QStringLiteral("$ ") + windows_command_line(ffmpeg_path, args));

    process = new_recording_process(this);
    _stopping = false;
    _set_recording_ui(true);
    status_label->setText(orvimet::tr(QStringLiteral("Spúšťa sa…")));

    if (hide_check->isChecked() && tray && tray->isVisible()) {
        _hidden_for_recording = true;
        hide();
        // The delayed launch belongs to this process: a cancelled or newer recording is left alone.
        QTimer::singleShot(400, this, [this, own = QPointer<QProcess>(process), args] {
            if (own && own == process)
                _launch(args);
        });
    } else {
        _hidden_for_recording = false;
        _launch(args);
    }
}

void RecorderWindow::_launch(const QStringList &args) {
    if (!process)
        return;
    _launched_at = QDateTime::currentDateTime();
    _launch_clock.start();
    process->start(ffmpeg_path, args);
}

} // namespace orvimet

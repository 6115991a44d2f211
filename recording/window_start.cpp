/*
 * Takes a recording from the user's toggle to a running FFmpeg. A start first passes a chain of
 * checks, each of which can end it with a message, then turns the window's controls into a capture
 * target, an audio list and an argument list. Only then is a supervisor created and launched, at
 * once or after the window has hidden. From there its signals drive the window's handlers, and a
 * non-null process marks a run as current, even while its launch is still pending.
 */
#include "app/recorder_window.h"

#include "app/texts.h"
#include "recording/capture_choice.h"
#include "recording/command_line.h"
#include "recording/ffmpeg_supervisor.h"
#include "recording/outcome.h"
#include "region/monitor_list.h"
#include "region/region_geometry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>

namespace orvimet {

// The signals are wired before the caller launches anything, so a program that fails to start is
// reported too. The window is the parent and owns the run.
FfmpegSupervisor *RecorderWindow::_new_process() {
    auto *run = new FfmpegSupervisor(this);
    connect(run, &FfmpegSupervisor::outputReady, this, &RecorderWindow::_on_process_output);
    connect(run, &FfmpegSupervisor::started, this, &RecorderWindow::_on_process_started);
    connect(run, &FfmpegSupervisor::errorOccurred, this, &RecorderWindow::_on_process_error);
    connect(run, &FfmpegSupervisor::ended, this, &RecorderWindow::_on_process_finished);
    connect(run, &FfmpegSupervisor::stopOverdue, this, &RecorderWindow::_force_stop);
    connect(run, &FfmpegSupervisor::guardFailed, this, [this](const QString &reason) {
        _append_log(orvimet::tr(QStringLiteral("Strážca nahrávky sa nespustil, nahrávanie "
                                               "pokračuje bez ochrany pred pádom aplikácie: ")) +
                    reason);
    });
    return run;
}

// A run waiting out its launch delay already counts as a process, so a second toggle stops it
// instead of starting another.
void RecorderWindow::toggle_recording() {
    if (process) {
        stop_recording();
        return;
    }
    // While a region is being picked the overlays cover the screen: a recording would capture
    // them, and a box would open beneath them. The pick ends first, by the user.
    if (_picking_region)
        return;
    start_recording();
}

// exec() runs a nested event loop, so the hotkey can arrive while the box is open. The box is
// stored before that, which lets start_recording find it and raise it.
void RecorderWindow::_refuse_start(QMessageBox::Icon icon, const QString &text) {
    QPointer<QMessageBox> box = new QMessageBox(icon, APP_NAME, text, QMessageBox::Ok, this);
    _start_refusal = box;
    box->exec();
    delete box; // gone with the window already, if that was closed meanwhile
}

// The second device counts only while audio as a whole is on. It is dropped when its dshow_id
// equals the first one's, but stands alone when the first list yields no device.
QList<AudioDevice> RecorderWindow::_selected_audio() const {
    QList<AudioDevice> devices;
    if (!audio_check->isChecked())
        return devices;
    if (const auto first = audio_device_in(audio_combo->currentData()))
        devices.append(*first);
    if (audio2_check->isChecked()) {
        const auto second = audio_device_in(audio2_combo->currentData());
        if (second && (devices.isEmpty() || devices.first().dshow_id() != second->dshow_id()))
            devices.append(*second);
    }
    return devices;
}

// Only a missing region fills the error and returns nothing. With no valid monitor choice either,
// both optionals reach choose_capture empty.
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
        target_region = region::evened(monitors.at(*index).rect());
    }

    // An empty output list leaves choose_capture no DXGI output to pick from.
    const QList<DxgiOutput> outputs = _force_gdi ? QList<DxgiOutput>{} : dxgi_outputs;
    CaptureTarget target = choose_capture(target_region, monitor_idx, monitors, outputs);
    // A GDI capture without a region gets the bounding box of all monitors: 1920x1080 at 0,0
    // beside 1280x1024 at 1920,0 gives 3200x1080. With no monitors the size is 2x2.
    if (target.backend == CAPTURE_GDI && !target.region) {
        QRect desktop;
        for (const Monitor &monitor : monitors)
            desktop = desktop.united(monitor.rect());
        target.size = IntPair{qMax(2, desktop.width()), qMax(2, desktop.height())};
    }
    return target;
}

// All refusals come before the log, the interface or the current run is touched, so a refused
// start leaves those as they were.
void RecorderWindow::start_recording() {
    // Once the program has begun to end, it starts nothing it would not see to its end.
    if (process || _ending)
        return;
    if (_session_over) {
        // Nobody may be there to answer a box: the status line says why nothing starts.
        status_label->setStyleSheet(QString());
        status_label->setText(
            orvimet::tr(QStringLiteral("Windows ukončuje reláciu, nahrávanie sa preto nespustí.")));
        return;
    }
    // One refusal at a time: the hotkey pressed again while one is open brings it forward.
    if (_start_refusal) {
        _start_refusal->raise();
        _start_refusal->activateWindow();
        return;
    }
    if (ffmpeg_path.isEmpty()) {
        _refuse_start(QMessageBox::Warning,
                      orvimet::tr(QStringLiteral("FFmpeg sa nenašiel. Nainštaluj ho alebo "
                                                 "zadaj cestu k ffmpeg.exe.")));
        return;
    }
    QString error;
    const std::optional<CaptureTarget> capture = _capture_target(error);
    if (!capture) {
        _refuse_start(QMessageBox::Information, error);
        return;
    }
    const QList<AudioDevice> audio = _selected_audio();
    if (audio_check->isChecked() && audio.isEmpty()) {
        _refuse_start(QMessageBox::Warning,
                      orvimet::tr(QStringLiteral("Nie je vybrané žiadne zvukové zariadenie. "
                                                 "Vypni zvuk alebo obnov zoznam zariadení.")));
        return;
    }
    QString folder;
    if (const QString problem = _prepare_output_folder(folder); !problem.isEmpty()) {
        _refuse_start(QMessageBox::Warning, problem);
        return;
    }
    // Chosen once, before the arguments are built: the normal and the GDI retry line both name
    // this same file.
    output_path = unique_output_path(folder, QDateTime::currentDateTime(), IS_WINDOWS);

    const auto args_for = [this, &audio](const CaptureTarget &target) {
        // toInt() gives 0 for missing or non-numeric data, which selects the default rate.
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
    // Clears the line of an earlier run first; only a DDA capture gets a GDI line to fall back on.
    _retry_args.reset();
    if (capture->backend == CAPTURE_DDA)
        _retry_args = args_for(gdi_capture(capture->region, capture->size));

    _save_settings();
    _clear_log();
    _append_log(QStringLiteral("$ ") + windows_command_line(ffmpeg_path, args));

    // Must be set before _launch, which does nothing without a process.
    process = _new_process();
    _stopping = false;
    _set_recording_ui(true);
    status_label->setText(orvimet::tr(QStringLiteral("Spúšťa sa…")));

    // Without a visible tray icon the window stays on screen and the launch is immediate.
    if (hide_check->isChecked() && tray && tray->isVisible()) {
        _hidden_for_recording = true;
        hide();
        // The delay belongs to this run: a cancelled run takes its pending launch along.
        process->launch_after(400, [this, args] { _launch(args); });
    } else {
        _hidden_for_recording = false;
        _launch(args);
    }
}

void RecorderWindow::_launch(const QStringList &args) {
    if (!process)
        return;
    // Both times are taken here, not at the user's click, so the 400 ms delay is not counted. They
    // are set before the launch because an error signal can arrive from inside it.
    _launched_at = QDateTime::currentDateTime();
    _launch_clock.start();
    process->launch(ffmpeg_path, args);
}

} // namespace orvimet

#include "app/recorder_window.h"

#include "app/texts.h"
#include "platform/monitors.h"
#include "recording/outcome.h"
#include "recording/recording_process.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace orvimet {

void RecorderWindow::stop_recording() {
    if (!process || _stopping)
        return;
    _stopping = true;
    status_label->setText(orvimet::tr(QStringLiteral("Ukončuje sa nahrávanie…")));

    if (process->state() == QProcess::Running) {
        process->write("q");
        process->waitForBytesWritten(1000);
        // Bound to this process: a later recording must never be killed by an old timer.
        QTimer::singleShot(15000, this,
                           [this, own = QPointer<QProcess>(process)] { _force_stop(own.data()); });
        return;
    }

    // Not running yet: cancel. A child still starting is ended before the object goes.
    QProcess *cancelled = process;
    process = nullptr;
    if (cancelled->state() != QProcess::NotRunning) {
        cancelled->kill();
        cancelled->waitForFinished(1000); // its signals no longer reach us: it is not current
    }
    cancelled->deleteLater();
    _stopping = false;
    _set_recording_ui(false);
    status_label->setStyleSheet(QString());
    status_label->setText(orvimet::tr(QStringLiteral("Nahrávanie zrušené.")));
    if (_hidden_for_recording) {
        _hidden_for_recording = false;
        _show_window();
    }
}

void RecorderWindow::_force_stop(QProcess *for_process) {
    if (!for_process || for_process != process || process->state() == QProcess::NotRunning)
        return;
    _append_log(orvimet::tr(QStringLiteral("FFmpeg neskončil včas – vynútené ukončenie.")));
    process->kill();
}

bool RecorderWindow::_restart_with_gdi() {
    const std::optional<QStringList> args = _retry_args;
    _retry_args.reset();
    if (!args)
        return false;
    _force_gdi = true;
    _append_log(orvimet::tr(QStringLiteral("Rýchle zachytávanie zlyhalo, prepínam na GDI.")));
    process = new_recording_process(this);
    _stopping = false;
    _set_recording_ui(true);
    _launch(*args);
    return true;
}

void RecorderWindow::_on_process_started() {
    started_at = QDateTime::currentDateTime();
    _started_clock.start();
    raise_process_priority(process->processId());
    tick->start();
    _update_status();
    if (tray && tray->isVisible())
        tray->showMessage(APP_NAME,
                          orvimet::tr(QStringLiteral("Nahrávanie beží. Zastavíš ho cez {hotkey} "
                                                     "alebo ikonu v lište."))
                              .replace(QStringLiteral("{hotkey}"), HOTKEY_LABEL),
                          QSystemTrayIcon::Information, 3000);
}

void RecorderWindow::_on_process_output() {
    // Every read on its own: FFmpeg's bytes are not always valid UTF-8, and a bad byte becomes
    // U+FFFD instead of costing the rest of the line.
    _append_log(QString::fromUtf8(process->readAllStandardOutput()));
}

void RecorderWindow::_on_process_error(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart)
        return; // a crash brings its own finished signal
    _append_log(orvimet::tr(QStringLiteral("FFmpeg sa nepodarilo spustiť: ")) + ffmpeg_path);
    // No finished signal comes for a process that never ran; end exactly this one, once the
    // event loop has left QProcess::start.
    QTimer::singleShot(0, this, [this, own = QPointer<QProcess>(process)] {
        if (own && own == process)
            _on_process_finished(-1, QProcess::CrashExit);
    });
}

void RecorderWindow::_on_process_finished(int exit_code, QProcess::ExitStatus /*status*/) {
    if (!process)
        return;
    if (process->bytesAvailable() > 0) // the last words belong in the log before the verdict
        _on_process_output();

    tick->stop();
    QProcess *ended = process;
    process = nullptr;
    _set_recording_ui(false);
    ended->deleteLater();

    const std::optional<qint64> since_launch =
        _launch_clock.isValid() ? std::optional<qint64>(_launch_clock.elapsed()) : std::nullopt;
    if (wants_gdi_retry(exit_code, _stopping, since_launch, _retry_args.has_value()) &&
        _restart_with_gdi())
        return;
    _retry_args.reset();

    if (tray)
        tray->setToolTip(APP_NAME);
    if (_hidden_for_recording) {
        _hidden_for_recording = false;
        _show_window();
    }

    const qint64 size = output_file_size(output_path);
    const bool saved =
        recording_saved(exit_code, _stopping, size, size > 0 && mp4_has_moov(output_path));
    _stopping = false;

    if (saved) {
        status_label->setStyleSheet(QString());
        status_label->setText(
            orvimet::tr(QStringLiteral("Uložené: {name} ({size})"))
                .replace(QStringLiteral("{name}"), QFileInfo(output_path).fileName())
                .replace(QStringLiteral("{size}"), _fmt_size(size)));
        if (tray && tray->isVisible())
            tray->showMessage(APP_NAME,
                              orvimet::tr(QStringLiteral("Nahrávka uložená:\n{path}"))
                                  .replace(QStringLiteral("{path}"), output_path),
                              QSystemTrayIcon::Information, 4000);
        return;
    }

    status_label->setStyleSheet(QStringLiteral("color: #C62828;"));
    status_label->setText(orvimet::tr(QStringLiteral("FFmpeg skončil s chybou (kód {code})."))
                              .replace(QStringLiteral("{code}"), QString::number(exit_code)));
    const QString tail = last_lines(_log_text(), 12);
    log_check->setChecked(true);
    // Modal: a new recording may start from the tray or the hotkey while this is open; nothing
    // below this line touches the recording state.
    QMessageBox::critical(
        this, APP_NAME,
        orvimet::tr(QStringLiteral("Nahrávanie zlyhalo. Posledné riadky výstupu FFmpeg:\n\n")) +
            tail);
}

} // namespace orvimet

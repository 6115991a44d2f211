#include "app/recorder_window.h"

#include "app/texts.h"
#include "platform/monitors.h"
#include "platform/session_end.h"
#include "recording/ffmpeg_supervisor.h"
#include "recording/outcome.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

#include <utility>

namespace orvimet {

void RecorderWindow::_release_process() {
    if (FfmpegSupervisor *run = std::exchange(process, nullptr))
        run->retire();
}

void RecorderWindow::stop_recording() {
    if (!process || _stopping)
        return;
    _stopping = true;
    status_label->setText(t("Ukončuje sa nahrávanie…"));
    // Running: FFmpeg finishes the file, and its end brings the outcome.
    if (process->request_stop())
        return;

    // Not running yet (launch pending, or still starting): cancel. The supervisor takes the
    // pending launch along, and ends a child that is still starting.
    _release_process();
    _stopping = false;
    _set_recording_ui(false);
    status_label->setStyleSheet(QString());
    status_label->setText(t("Nahrávanie zrušené."));
    if (_hidden_for_recording) {
        _hidden_for_recording = false;
        _show_window();
    }
}

void RecorderWindow::_force_stop() {
    if (!process || process->state() == QProcess::NotRunning)
        return;
    _append_log(t("FFmpeg neskončil včas – vynútené ukončenie."));
    process->kill();
}

bool RecorderWindow::_restart_with_gdi() {
    const std::optional<QStringList> args = std::exchange(_retry_args, std::nullopt);
    if (!args)
        return false;
    _force_gdi = true;
    _append_log(t("Rýchle zachytávanie zlyhalo, prepínam na GDI."));
    process = _new_process();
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
                          t("Nahrávanie beží. Zastavíš ho cez {hotkey} alebo ikonu v lište.")
                              .replace(QStringLiteral("{hotkey}"), HOTKEY_LABEL),
                          QSystemTrayIcon::Information, 3000);
}

void RecorderWindow::_on_process_output() {
    // Every read on its own: FFmpeg's bytes are not always valid UTF-8, and a bad byte becomes
    // U+FFFD instead of costing the rest of the line.
    _append_log(QString::fromUtf8(process->read_output()));
}

void RecorderWindow::_on_process_error(QProcess::ProcessError error) {
    // A crash brings its own end; a start that failed is ended by the supervisor with -1.
    if (error == QProcess::FailedToStart)
        _append_log(t("FFmpeg sa nepodarilo spustiť: ") + ffmpeg_path);
}

void RecorderWindow::_on_process_finished(int exit_code, QProcess::ExitStatus /*status*/) {
    if (!process)
        return;
    if (process->output_available() > 0) // the last words belong in the log before the verdict
        _on_process_output();

    tick->stop();
    _release_process();
    _set_recording_ui(false);

    // At the end of the session Windows may have ended FFmpeg before it asked this program.
    const bool session_end = _session_ending || session_is_ending();
    const std::optional<qint64> since_launch =
        _launch_clock.isValid() ? std::optional<qint64>(_launch_clock.elapsed()) : std::nullopt;
    if (!session_end &&
        wants_gdi_retry(exit_code, _stopping, since_launch, _retry_args.has_value()) &&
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
    const Mp4Facts mp4 = size > 0 ? inspect_mp4(output_path) : Mp4Facts{};
    const Verdict verdict = session_end ? judge_session_end(size, mp4)
                                        : judge_recording(exit_code, _stopping, size, mp4);
    _stopping = false;
    // A file without a single frame is no recording; it is ours (every run gets a new name).
    if (verdict == Verdict::NothingRecorded || verdict == Verdict::NoRecordingLeft)
        QFile::remove(output_path);

    switch (verdict) {
    case Verdict::Saved:
        status_label->setStyleSheet(QString());
        status_label->setText(
            t("Uložené: {name} ({size})")
                .replace(QStringLiteral("{name}"), QFileInfo(output_path).fileName())
                .replace(QStringLiteral("{size}"), _fmt_size(size)));
        if (tray && tray->isVisible())
            tray->showMessage(
                APP_NAME,
                t("Nahrávka uložená:\n{path}").replace(QStringLiteral("{path}"), output_path),
                QSystemTrayIcon::Information, 4000);
        return;
    case Verdict::NothingRecorded:
        status_label->setStyleSheet(QString());
        status_label->setText(t("Nahrávanie zrušené."));
        return;
    case Verdict::NoRecordingLeft:
        status_label->setText(
            t("FFmpeg skončil bez chyby, ale súbor nahrávky chýba alebo je prázdny."));
        break;
    case Verdict::Incomplete:
        // Kept: it holds what was recorded, and tools exist that rebuild a missing index.
        status_label->setText(
            t("Súbor nahrávky je neúplný (FFmpeg skončil s kódom {code}): {name} ({size}).")
                .replace(QStringLiteral("{code}"), QString::number(exit_code))
                .replace(QStringLiteral("{name}"), QFileInfo(output_path).fileName())
                .replace(QStringLiteral("{size}"), _fmt_size(size)));
        break;
    case Verdict::Unreadable:
        // Kept: what cannot be read cannot be judged, and a recording is never removed on a
        // guess.
        status_label->setText(
            t("Súbor nahrávky sa nedá prečítať, preto zostáva, ako je "
              "(FFmpeg skončil s kódom {code}): {name} ({size}).")
                .replace(QStringLiteral("{code}"), QString::number(exit_code))
                .replace(QStringLiteral("{name}"), QFileInfo(output_path).fileName())
                .replace(QStringLiteral("{size}"), _fmt_size(size)));
        break;
    case Verdict::Failed:
        status_label->setText(t("FFmpeg skončil s chybou (kód {code}).")
                                  .replace(QStringLiteral("{code}"), QString::number(exit_code)));
        break;
    }
    status_label->setStyleSheet(QStringLiteral("color: #C62828;"));
    const QString tail = failure_tail(_log_text(), 12);
    log_check->setChecked(true);
    // At the end of the session, or when the system ends the program, nobody answers a box:
    // the status line and the log tell it.
    if (_unattended_end || session_end)
        return;
    // FFmpeg ended well and only reading the file back failed: nothing failed that FFmpeg's last
    // lines could explain, and the status line says what is known.
    if (verdict == Verdict::Unreadable && exit_code == 0)
        return;
    // Modal: a new recording may start from the tray or the hotkey while this is open; nothing
    // below this line touches the recording state.
    QMessageBox::critical(this, APP_NAME,
                          t("Nahrávanie zlyhalo. Posledné riadky výstupu FFmpeg:\n\n") + tail);
}

} // namespace orvimet

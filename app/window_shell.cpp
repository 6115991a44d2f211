#include "app/recorder_window.h"

#include "app/texts.h"
#include "platform/session_end.h"
#include "recording/ffmpeg_supervisor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMessageBox>
#include <QSettings>

#include <utility>

namespace orvimet {

namespace {

// How long the end of the program waits for FFmpeg to finish the file before it is killed.
constexpr int QUIT_WAIT_MS = 10000;

} // namespace

// Once only: a second request (a signal during the wait, say) finds the work done.
void RecorderWindow::_wind_down() {
    if (std::exchange(_ending, true))
        return;
    // From here on nothing starts (the outcome's box below runs an event loop, in which the
    // hotkey still arrives): a recording started now would be cut by the end without a word.
    if (tray_toggle_action)
        tray_toggle_action->setEnabled(false);
    _finish_recording_for_exit(QUIT_WAIT_MS);
    _save_settings();
    _drop_region_frames();
    if (tray)
        tray->hide();
}

void RecorderWindow::_finish_recording_for_exit(int grace_ms) {
    if (!process)
        return;
    stop_recording(); // "q" to a running FFmpeg; a run not launched yet is cancelled here
    if (process)
        process->finish_within(grace_ms);
}

void RecorderWindow::closeEvent(QCloseEvent *event) {
    if (process && !_unattended_end && !qApp->isSavingSession()) {
        const auto answer = QMessageBox::question(
            this, APP_NAME,
            orvimet::tr(QStringLiteral("Nahrávanie stále beží. Zastaviť ho a ukončiť aplikáciu?")),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    _wind_down();
    event->accept();
    QApplication::quit();
}

void RecorderWindow::_quit() {
    _wind_down();
    QApplication::quit();
}

void RecorderWindow::_end_unattended() {
    _unattended_end = true;
    _quit();
}

void RecorderWindow::_on_session_ending() {
    if (process) {
        // Nobody is there to answer a box, and the session waits for this answer.
        const bool was_unattended = std::exchange(_unattended_end, true);
        const quintptr handle = winId();
        block_session_end(handle, orvimet::tr(QStringLiteral("Dokončuje sa nahrávka…")));
        _finish_recording_for_exit(QUIT_WAIT_MS);
        unblock_session_end(handle);
        _unattended_end = was_unattended;
    }
    // Another program may still cancel the end; what the user chose is kept already.
    _save_settings();
}

void RecorderWindow::_language_changed(int /*index*/) {
    QString code = language_combo->currentData().toString();
    if (code.isEmpty())
        code = QStringLiteral("sk");
    // Stored before anything else, also when it is the running language again: a choice made
    // and taken back must not leave the other language for the next start.
    settings->setValue(QStringLiteral("language"), code);
    if (code == current_language())
        return;
    const auto answer = QMessageBox::question(
        this, APP_NAME,
        orvimet::tr(
            QStringLiteral("Zmena jazyka sa prejaví po reštarte aplikácie. Reštartovať teraz?")),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        restart_requested = true;
        _quit();
    }
}

} // namespace orvimet

#include "app/recorder_window.h"

#include "app/texts.h"
#include "platform/child_lifetime.h"
#include "platform/session_window.h"
#include "recording/ffmpeg_supervisor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <utility>

namespace orvimet {

namespace {

// How long the end of the program waits for FFmpeg to finish the file before it is killed.
constexpr int QUIT_WAIT_MS = 10000;
// Windows ends a program without a visible window that has not answered about 5 s after the
// end of the session was announced. The recording is finished within this; should FFmpeg need
// longer, it finishes the file on its own.
constexpr int SESSION_END_WAIT_MS = 4000;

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

bool RecorderWindow::_agrees_to_end_recording() {
    // A second request while the question is open (the setup asking again) waits for its answer.
    if (_asking_to_end)
        return false;
    _asking_to_end = true;
    const auto answer = QMessageBox::question(
        this, APP_NAME,
        orvimet::tr(QStringLiteral("Nahrávanie stále beží. Zastaviť ho a ukončiť aplikáciu?")),
        QMessageBox::Yes | QMessageBox::No);
    _asking_to_end = false;
    return answer == QMessageBox::Yes;
}

void RecorderWindow::closeEvent(QCloseEvent *event) {
    if (process && !_unattended_end && !qApp->isSavingSession() && !_agrees_to_end_recording()) {
        event->ignore();
        return;
    }
    _wind_down();
    event->accept();
    QApplication::quit();
}

void RecorderWindow::_on_close_request() {
    if (process && !_unattended_end && !_agrees_to_end_recording())
        return;
    _quit();
}

void RecorderWindow::_quit() {
    _wind_down();
    QApplication::quit();
}

void RecorderWindow::_end_unattended() {
    _unattended_end = true;
    _quit();
}

// The recording is finished at the announcement, not at the question: another program may
// still cancel the end after the question, and a recording ended then would have been ended for
// nothing. Only when nothing can cancel it is FFmpeg told at once, gaining the time in between.
void RecorderWindow::_on_session_query(bool certain) {
    _session_ending = true;
    _save_settings();
    if (certain)
        _refuse_starts_from_now();
    if (certain && process) {
        _unattended_end = true;
        let_children_outlive_this_program();
        stop_recording();
    }
}

// A recording started now would be cut by the end of the session (the hotkey may still be
// waiting in the queue until the orderly end has begun).
void RecorderWindow::_refuse_starts_from_now() {
    _session_over = true;
    if (tray_toggle_action && !process)
        tray_toggle_action->setEnabled(false);
}

void RecorderWindow::attach_session_window(SessionWindow *window) {
    _session_window = window;
    if (_session_window)
        _session_window->set_recording(process != nullptr);
}

// Windows says it will not end the session after all (Windows documents an end it announced as
// critical as one that is never called off, but nothing may stay behind should it happen): all
// that the question set is undone, or the program would go on unable to record, and its FFmpeg
// free to outlive it. A recording the question already stopped stays stopped.
void RecorderWindow::_call_off_session_end() {
    _session_ending = false;
    if (_ending)
        return; // the program ends for another reason meanwhile
    _session_over = false;
    _unattended_end = false;
    end_children_with_this_program();
    if (tray_toggle_action)
        tray_toggle_action->setEnabled(true);
}

void RecorderWindow::_on_session_end(bool ending) {
    if (!ending) {
        _call_off_session_end();
        return;
    }
    QElapsedTimer since_announced;
    since_announced.start();
    _session_ending = true;
    _refuse_starts_from_now();
    _unattended_end = true; // nobody is there to answer a box
    // Before any wait: from now on Windows may end this program at any moment, and neither may
    // that take a finishing FFmpeg along nor lose what the user chose.
    let_children_outlive_this_program();
    _save_settings();
    if (process) {
        stop_recording(); // "q" to a running FFmpeg; a run not launched yet is cancelled here
        if (process)
            process->finish_within(qMax(0, SESSION_END_WAIT_MS - int(since_announced.elapsed())),
                                   FfmpegSupervisor::Overdue::LetRun);
    }
    // Should Windows not end the program first, the orderly end follows (and waits for an
    // FFmpeg still writing) once Windows has this answer.
    QTimer::singleShot(0, this, &RecorderWindow::_quit);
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

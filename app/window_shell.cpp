#include "app/recorder_window.h"

#include "app/texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>

namespace orvimet {

namespace {

// Waits for a stopping FFmpeg; one that still runs after that is killed, so no child outlives us
// holding the output file open.
void finish_recording_for_shutdown(QProcess *proc) {
    QPointer<QProcess> guard(proc);
    guard->waitForFinished(10000);
    if (guard && guard->state() != QProcess::NotRunning) {
        guard->kill();
        if (guard)
            guard->waitForFinished(3000);
    }
}

// The orderly end shared by closing the window and quitting from the tray: the recording is
// stopped and waited for (its outcome is reported meanwhile), then the choices are kept.
void wind_down(RecorderWindow &window) {
    if (window.process) {
        window.stop_recording();
        if (window.process)
            finish_recording_for_shutdown(window.process);
    }
    window._save_settings();
    window._drop_region_frames();
    if (window.tray)
        window.tray->hide();
}

} // namespace

void RecorderWindow::closeEvent(QCloseEvent *event) {
    if (process) {
        const auto answer = QMessageBox::question(
            this, APP_NAME,
            orvimet::tr(QStringLiteral("Nahrávanie stále beží. Zastaviť ho a ukončiť aplikáciu?")),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    wind_down(*this);
    event->accept();
    QApplication::quit();
}

void RecorderWindow::_quit() {
    wind_down(*this);
    QApplication::quit();
}

void RecorderWindow::_language_changed(int /*index*/) {
    QString code = language_combo->currentData().toString();
    if (code.isEmpty())
        code = QStringLiteral("sk");
    if (code == current_language())
        return;
    // Stored before asking: a declined restart still applies at the next start.
    settings->setValue(QStringLiteral("language"), code);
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

// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "app/recorder_window.h"
namespace orvimet {
// Gives the window's recording methods empty bodies: a call changes no state and starts no
// process, and those with a result return an empty list, an empty optional, an empty string or
// false.
void RecorderWindow::toggle_recording() {}
void RecorderWindow::start_recording() {}
QList<AudioDevice> RecorderWindow::_selected_audio() const { return {}; }
// The error text stays untouched, so the caller gets neither a target nor a reason.
std::optional<CaptureTarget> RecorderWindow::_capture_target(QString &) const { return {}; }
void RecorderWindow::_launch(const QStringList &) {}
void RecorderWindow::stop_recording() {}
void RecorderWindow::_force_stop(QProcess *) {}
bool RecorderWindow::_restart_with_gdi() { return false; }
void RecorderWindow::_on_process_started() {}
void RecorderWindow::_on_process_output() {}
void RecorderWindow::_on_process_error(QProcess::ProcessError) {}
void RecorderWindow::_on_process_finished(int, QProcess::ExitStatus) {}
void RecorderWindow::_update_status() {}
QString RecorderWindow::_fmt_size(qint64) { return {}; }
}

// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "app/recorder_window.h"
namespace orvimet {
void RecorderWindow::_build_ui() {}
void RecorderWindow::_sync_mode_widgets() {}
void RecorderWindow::_toggle_log(bool) {}
void RecorderWindow::_browse_ffmpeg() {}
void RecorderWindow::_browse_output() {}
void RecorderWindow::_open_output_folder() {}
void RecorderWindow::_append_log(const QString &) {}
void RecorderWindow::_set_recording_ui(bool) {}
}

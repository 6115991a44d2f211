// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "app/recorder_window.h"
namespace orvimet {
void RecorderWindow::_detect_ffmpeg() {}
void RecorderWindow::_refresh_audio_devices() {}
void RecorderWindow::schedule_audio_refresh() {}
void RecorderWindow::_on_devices_changed() {}
}

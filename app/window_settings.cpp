// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "app/recorder_window.h"
namespace orvimet {
void RecorderWindow::_load_settings() {}
void RecorderWindow::_save_settings() {}
}

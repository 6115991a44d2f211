// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "app/recorder_window.h"
namespace orvimet {
void RecorderWindow::_build_tray() {}
void RecorderWindow::_tray_activated(QSystemTrayIcon::ActivationReason) {}
void RecorderWindow::_show_window() {}
}

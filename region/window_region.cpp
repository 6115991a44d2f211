// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "app/recorder_window.h"
namespace orvimet {
void RecorderWindow::_pick_region() {}
void RecorderWindow::_region_picked(const std::optional<QRect> &) {}
void RecorderWindow::_set_region_text(const QRect &) {}
void RecorderWindow::_region_dragged(const QRect &) {}
void RecorderWindow::_update_region_frame() {}
void RecorderWindow::_drop_region_frames() {}
void RecorderWindow::_rebuild_region_frames() {}
void RecorderWindow::_lock_region_frames(bool) {}
}

#include "app/recorder_window.h"

#include "app/monitor_entries.h"
#include "app/texts.h"
#include "ffmpeg/probes.h"
#include "platform/monitors.h"
#include "region/monitor_list.h"
#include "region/region_frame.h"
#include "region/region_geometry.h"
#include "region/region_selector.h"

#include <QAction>

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

namespace orvimet {

void RecorderWindow::_pick_region() {
    auto *selector = new RegionSelector(this);
    _selector = selector;
    connect(selector, &RegionSelector::finished, this, &RecorderWindow::_region_picked);
    _picking_region = true;
    // No recording starts while the overlays cover the screen (the hotkey is ignored as well).
    if (tray_toggle_action)
        tray_toggle_action->setEnabled(false);
    _update_region_frame();
    hide();
    // Give the window time to leave the screen, or the overlays would dim it too.
    QTimer::singleShot(250, selector, &RegionSelector::start);
}

void RecorderWindow::_region_picked(const std::optional<QRect> &rect) {
    _picking_region = false;
    if (tray_toggle_action)
        tray_toggle_action->setEnabled(!_ending);
    _show_window();
    if (rect) {
        region = *rect;
        if (radio_region)
            radio_region->setChecked(true);
        _set_region_text(*rect);
    }
    _update_region_frame();
}

void RecorderWindow::_set_region_text(const QRect &rect) {
    if (!region_label)
        return;
    region_label->setStyleSheet(QString());
    region_label->setText(region::region_text(rect));
}

void RecorderWindow::_region_dragged(const QRect &rect) {
    region = QRect(rect);
    _set_region_text(rect);
    // Every frame, the dragged one too: a region across two screens is drawn on both.
    for (RegionFrame *frame : std::as_const(_frames))
        frame->set_region(region);
}

void RecorderWindow::_update_region_frame() {
    const bool wanted = radio_region && radio_region->isChecked() && region && !_picking_region;
    if (!wanted) {
        for (RegionFrame *frame : std::as_const(_frames))
            frame->hide();
        return;
    }
    if (_frames.isEmpty()) {
        const auto screens = QGuiApplication::screens();
        for (QScreen *screen : screens) {
            auto *frame = new RegionFrame(screen);
            connect(frame, &RegionFrame::regionChanged, this, &RecorderWindow::_region_dragged);
            _frames.append(frame);
        }
    }
    for (RegionFrame *frame : std::as_const(_frames)) {
        frame->set_locked(process != nullptr);
        frame->set_region(region);
        if (!frame->isVisible())
            frame->show_on_screen();
    }
}

void RecorderWindow::_drop_region_frames() {
    for (RegionFrame *frame : std::as_const(_frames)) {
        frame->close();
        frame->deleteLater();
    }
    _frames.clear();
}

void RecorderWindow::_rebuild_region_frames() {
    _drop_region_frames();
    _update_region_frame();
    clear_probe_cache();
    const QList<Monitor> previous = monitors;
    monitors = list_monitors();
    _rebuild_monitor_combo(previous);
    _force_gdi = false;
    if (!ffmpeg_path.isEmpty())
        dxgi_outputs = probe_dxgi_outputs(ffmpeg_path);
}

void RecorderWindow::_follow_screen(QScreen *screen) {
    // A display that takes another resolution or place (monitors rearranged, a laptop docked)
    // leaves the monitor list, the frames and the fast-capture outputs as stale as one added or
    // removed: a recording of "its" monitor would capture the old rectangle.
    connect(screen, &QScreen::geometryChanged, this, [this] { _rebuild_region_frames(); });
}

void RecorderWindow::_rebuild_monitor_combo(const QList<Monitor> &previous) {
    if (!monitor_combo)
        return;
    // The entries carry positions in the list they were made from; after the screens changed
    // those positions may name another display or none, so the entries are made afresh.
    const auto was = monitor_position(monitor_combo->currentData(), previous.size());
    const auto now = same_monitor(previous, was, monitors);

    const QSignalBlocker blocker(monitor_combo);
    monitor_combo->clear();
    for (const MonitorEntry &entry : monitor_entries(monitors))
        monitor_combo->addItem(entry.text, entry.data);
    monitor_combo->setCurrentIndex(now ? *now + 1 : 0);
}

void RecorderWindow::_lock_region_frames(bool locked) {
    for (RegionFrame *frame : std::as_const(_frames))
        frame->set_locked(locked);
}

} // namespace orvimet

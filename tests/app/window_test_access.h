/*
 * Gives a test direct use of one RecorderWindow's members through a thin view: a struct of
 * references bound to that window, with templates that pass calls on to it. A test hands inside()
 * the window, a pointer or a unique_ptr and gets the view by value. What it reads or assigns there
 * is the window's own state, with no copy in between. The view owns nothing, so the window has to
 * outlive it.
 */
#pragma once

// The one way the tests look inside the main window: the window names this struct as its friend,
// and nothing else reaches its state. inside(w).status_label reads as w.status_label would.

#include "app/recorder_window.h"

#include <memory>
#include <utility>

namespace orvimet {

struct WindowTestAccess {
    explicit WindowTestAccess(RecorderWindow &window) : w(window) {}
    // Must stay declared ahead of the references below: members are initialized in declaration
    // order, and each of those initializers reads `w`.
    RecorderWindow &w;

    static QString _fmt_size(qint64 size) { return RecorderWindow::_fmt_size(size); }

// The access check happens inside this struct, so the friendship covers the call. Arguments keep
// their value category, and decltype(auto) hands back a reference where the window's method
// returns one. A call with fewer arguments still gets the window method's default arguments, but a
// bare braced list cannot be passed, since Args cannot be deduced from it.
#define ORVIMET_FORWARD(name)                                                                      \
    template <class... Args> decltype(auto) name(Args &&...args) {                                 \
        return w.name(std::forward<Args>(args)...);                                                \
    }

    ORVIMET_FORWARD(_browse_ffmpeg)
    ORVIMET_FORWARD(_browse_output)
    ORVIMET_FORWARD(_open_output_folder)
    ORVIMET_FORWARD(_append_log)
    ORVIMET_FORWARD(_log_floor_height)
    ORVIMET_FORWARD(_clear_log)
    ORVIMET_FORWARD(_log_text)
    ORVIMET_FORWARD(_set_recording_ui)
    ORVIMET_FORWARD(_load_settings)
    ORVIMET_FORWARD(_save_settings)
    ORVIMET_FORWARD(start_recording)
    ORVIMET_FORWARD(_selected_audio)
    ORVIMET_FORWARD(_capture_target)
    ORVIMET_FORWARD(stop_recording)
    ORVIMET_FORWARD(_force_stop)
    ORVIMET_FORWARD(_update_status)
    ORVIMET_FORWARD(_detect_ffmpeg)
    ORVIMET_FORWARD(_on_devices_changed)
    ORVIMET_FORWARD(_pick_region)
    ORVIMET_FORWARD(_region_picked)
    ORVIMET_FORWARD(_region_dragged)
    ORVIMET_FORWARD(_update_region_frame)
    ORVIMET_FORWARD(_rebuild_region_frames)
    ORVIMET_FORWARD(_rebuild_monitor_combo)
#undef ORVIMET_FORWARD

    QSettings *&settings = w.settings;
    QList<Monitor> &monitors = w.monitors;
    QList<AudioDevice> &audio_devices = w.audio_devices;
    QList<DxgiOutput> &dxgi_outputs = w.dxgi_outputs;
    bool &_force_gdi = w._force_gdi;
    std::optional<QStringList> &_retry_args = w._retry_args;
    std::optional<QRect> &region = w.region;
    QString &output_path = w.output_path;
    FfmpegSupervisor *&process = w.process;
    std::optional<QDateTime> &started_at = w.started_at;
    bool &_hidden_for_recording = w._hidden_for_recording;
    bool &restart_requested = w.restart_requested;
    QPointer<RegionSelector> &_selector = w._selector;
    QList<RegionFrame *> &_frames = w._frames;
    bool &_picking_region = w._picking_region;
    bool &_stopping = w._stopping;
    QString &ffmpeg_path = w.ffmpeg_path;
    // A reference to the pointer, not to the widget: a pointer the window sets later is seen here
    // too, and assigning here changes the window's own. The types must match exactly, because
    // QLabel *& cannot bind to a member that points to a class derived from QLabel.
    QLineEdit *&ffmpeg_edit = w.ffmpeg_edit;
    QPushButton *&ff_browse = w.ff_browse;
    QRadioButton *&radio_full = w.radio_full;
    QComboBox *&monitor_combo = w.monitor_combo;
    QRadioButton *&radio_region = w.radio_region;
    QPushButton *&region_btn = w.region_btn;
    QLabel *&region_label = w.region_label;
    QComboBox *&fps_combo = w.fps_combo;
    QComboBox *&encoder_combo = w.encoder_combo;
    QComboBox *&quality_combo = w.quality_combo;
    QCheckBox *&cursor_check = w.cursor_check;
    QCheckBox *&audio_check = w.audio_check;
    QComboBox *&audio_combo = w.audio_combo;
    QPushButton *&audio_refresh = w.audio_refresh;
    QCheckBox *&audio2_check = w.audio2_check;
    QComboBox *&audio2_combo = w.audio2_combo;
    QLabel *&audio_hint = w.audio_hint;
    QLineEdit *&out_edit = w.out_edit;
    QPushButton *&out_browse = w.out_browse;
    QCheckBox *&hide_check = w.hide_check;
    QPushButton *&record_btn = w.record_btn;
    QPushButton *&open_btn = w.open_btn;
    QLabel *&status_label = w.status_label;
    QCheckBox *&log_check = w.log_check;
    QComboBox *&language_combo = w.language_combo;
    QPlainTextEdit *&log = w.log;
    QStringList &_log_lines = w._log_lines;
    QSystemTrayIcon *&tray = w.tray;
    QMenu *&tray_menu = w.tray_menu;
    QAction *&tray_toggle_action = w.tray_toggle_action;
    QAction *&tray_show_action = w.tray_show_action;
    QAction *&tray_quit_action = w.tray_quit_action;
    QTimer *&tick = w.tick;
    QTimer *&_devchange_timer = w._devchange_timer;
};

inline WindowTestAccess inside(RecorderWindow &window) {
    return WindowTestAccess(window);
}
inline WindowTestAccess inside(RecorderWindow *window) {
    return WindowTestAccess(*window);
}
// Ownership stays with the caller. The pointer is dereferenced at once, so it must not be null;
// the same holds for the raw pointer above.
inline WindowTestAccess inside(const std::unique_ptr<RecorderWindow> &window) {
    return WindowTestAccess(*window);
}

} // namespace orvimet

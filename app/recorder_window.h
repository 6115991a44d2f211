#pragma once

#include "app/records.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QTimer;

namespace orvimet {

class DetectionRun;
class FfmpegSupervisor;
class RegionFrame;
class RegionSelector;
class SessionWindow;

// The program's one main window: every control, the recording state, the chosen region.
// Its methods are defined next to the subsystem they belong to (app/, recording/, ffmpeg/,
// region/).
class RecorderWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecorderWindow)

public:
    RecorderWindow();
    ~RecorderWindow() override;

    // ---- what the entry, the hotkey and the system call ----
    // Shows the window, or with `tray_only` and a tray icon there only a short balloon.
    void show_at_start(bool tray_only);
    // The global hotkey could not be had: the hint that names it names only the tray icon.
    void note_hotkey_unavailable();
    // The user changed the language and agreed to a restart, to be done once the loop ends.
    bool wants_restart() const { return restart_requested; }
    // The hotkey and the tray's record entry.
    void toggle_recording();
    // Windows says its audio devices changed; several such messages come at once.
    void schedule_audio_refresh();
    // The system ends the program (SIGTERM, SIGINT, the end of the session): the same orderly
    // end as the quit entry, with nobody there to answer a box.
    void _end_unattended();
    // Windows asks whether the session may end (`certain`: it ends whatever anyone answers).
    // The settings are kept at once; the recording is stopped only when the end is certain.
    void _on_session_query(bool certain);
    // The end of the session is decided (`ending` false: it was cancelled, and the recording
    // goes on). The recording is finished within the time Windows gives; the rest of the
    // orderly end follows once Windows has its answer.
    void _on_session_end(bool ending);
    // The setup program asks the program to close: as the window's close button does, a
    // recording is ended only when the user agrees.
    void _on_close_request();
    void _refuse_starts_from_now();
    // The program's session window, told whether a recording runs (none: nobody is told). The
    // caller detaches it before it goes.
    void attach_session_window(SessionWindow *window);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Tests look inside through this one struct and nothing else.
    friend struct WindowTestAccess;

    // ---- shell: start, shutdown, language (app/window_shell.cpp) ----
    void _quit();
    void _language_changed(int index);
    // The orderly end shared by closing the window, the quit entry and the system's requests:
    // the recording is stopped and waited for (its outcome is reported meanwhile), then the
    // choices are kept.
    void _wind_down();
    // Stops a recording and waits for its end, at most `grace_ms` before FFmpeg is killed; the
    // outcome is reported inside the wait.
    void _finish_recording_for_exit(int grace_ms);
    // Asks whether a running recording may be ended to quit; one question at a time.
    bool _agrees_to_end_recording();
    bool _unattended_end = false;
    bool _ending = false;
    // Windows has asked whether the session may end, and has not cancelled it since.
    bool _session_ending = false;
    // The end of the session is certain: nothing starts any more.
    bool _session_over = false;
    bool _asking_to_end = false;
    void _call_off_session_end();
    SessionWindow *_session_window = nullptr;

    // ---- controls (app/window_ui.cpp) ----
    void _build_ui();
    void _sync_mode_widgets();
    void _toggle_log(bool on);
    // The least height the log may shrink to when the screen has no more room: a few lines.
    int _log_floor_height() const;
    void _browse_ffmpeg();
    void _browse_output();
    void _open_output_folder();
    // The folder recordings go to: the field's text, or the home folder when it is empty, made
    // when missing. Empty text when it is there, else the message that says why it cannot be.
    QString _prepare_output_folder(QString &folder) const;
    void _append_log(const QString &text);
    void _clear_log();
    // The log's paragraphs joined by line breaks; the view shows the same while it is visible.
    QString _log_text() const;
    void _set_recording_ui(bool recording);

    // ---- tray (app/window_tray.cpp) ----
    void _build_tray();
    void _tray_activated(QSystemTrayIcon::ActivationReason reason);
    void _show_window();

    // ---- settings (app/window_settings.cpp) ----
    void _load_settings();
    void _save_settings();

    // ---- recording: start, stop, outcome, status (recording/) ----
    void start_recording();
    // A new FFmpeg run, its signals wired to the handlers below. Only the current run is
    // connected: a run taken out of the window is retired, which cuts its connections, so a
    // cancelled or replaced run never touches a later one.
    FfmpegSupervisor *_new_process();
    QList<AudioDevice> _selected_audio() const;
    // No value when region mode has no region yet; `error` then holds the translated reason.
    std::optional<CaptureTarget> _capture_target(QString &error) const;
    void _launch(const QStringList &args);
    // Shows a box that refuses a start; while it is open a further start only raises it.
    void _refuse_start(QMessageBox::Icon icon, const QString &text);
    QPointer<QMessageBox> _start_refusal;
    void stop_recording();
    void _force_stop();
    // Takes the current process out of the window; its supervisor ends what is left of it.
    void _release_process();
    bool _restart_with_gdi();
    void _on_process_started();
    void _on_process_output();
    void _on_process_error(QProcess::ProcessError error);
    void _on_process_finished(int exit_code, QProcess::ExitStatus status);
    void _update_status();
    static QString _fmt_size(qint64 size);
    // Monotonic twins of _launched_at and started_at: durations must not follow clock changes.
    QElapsedTimer _launch_clock;
    QElapsedTimer _started_clock;

    // ---- FFmpeg detection and audio lists (ffmpeg/window_detection.cpp) ----
    void _detect_ffmpeg();
    void _on_ffmpeg_edit_finished();
    // FFmpeg's answers asked for at the very start, taken by the first detection.
    std::unique_ptr<DetectionRun> _early_detection;
    void _refresh_audio_devices();
    void _show_audio_devices(const QList<AudioDevice> &devices);
    void _on_devices_changed();

    // ---- region handling (region/window_region.cpp) ----
    void _pick_region();
    void _region_picked(const std::optional<QRect> &rect);
    void _set_region_text(const QRect &rect);
    void _region_dragged(const QRect &rect);
    void _update_region_frame();
    void _drop_region_frames();
    void _rebuild_region_frames();
    // Rebuilds as above when the screen takes another size or place.
    void _follow_screen(QScreen *screen);
    // Remakes the monitor list after the screens changed; `previous` is what its entries named.
    void _rebuild_monitor_combo(const QList<Monitor> &previous);
    void _lock_region_frames(bool locked);

    // ---- state ----
    QSettings *settings = nullptr;
    QList<Monitor> monitors;
    QList<AudioDevice> audio_devices;
    QList<DxgiOutput> dxgi_outputs;
    bool _force_gdi = false;
    std::optional<QStringList> _retry_args;
    std::optional<QDateTime> _launched_at;
    std::optional<QRect> region;
    QString output_path;
    // The FFmpeg process of the recording in progress, with its timers; present from the start
    // of a recording until its end is handled.
    FfmpegSupervisor *process = nullptr;
    std::optional<QDateTime> started_at;
    bool _hidden_for_recording = false;
    bool restart_requested = false;
    QPointer<RegionSelector> _selector;
    QList<RegionFrame *> _frames;
    bool _picking_region = false;
    bool _stopping = false;
    QString ffmpeg_path;

    // ---- controls ----
    QLineEdit *ffmpeg_edit = nullptr;
    QPushButton *ff_browse = nullptr;
    QRadioButton *radio_full = nullptr;
    QComboBox *monitor_combo = nullptr;
    QRadioButton *radio_region = nullptr;
    QPushButton *region_btn = nullptr;
    QLabel *region_label = nullptr;
    QComboBox *fps_combo = nullptr;
    QComboBox *encoder_combo = nullptr;
    QComboBox *quality_combo = nullptr;
    QCheckBox *cursor_check = nullptr;
    QCheckBox *audio_check = nullptr;
    QComboBox *audio_combo = nullptr;
    QPushButton *audio_refresh = nullptr;
    QCheckBox *audio2_check = nullptr;
    QComboBox *audio2_combo = nullptr;
    QLabel *audio_hint = nullptr;
    QLineEdit *out_edit = nullptr;
    QPushButton *out_browse = nullptr;
    QCheckBox *hide_check = nullptr;
    QPushButton *record_btn = nullptr;
    QPushButton *open_btn = nullptr;
    QLabel *status_label = nullptr;
    QCheckBox *log_check = nullptr;
    QComboBox *language_combo = nullptr;
    QPlainTextEdit *log = nullptr;
    // The log itself: its last 2000 paragraphs, oldest first. The view above is filled from it
    // only while it is shown, because a hidden QPlainTextEdit dropping its oldest blocks on every
    // append of a chatty FFmpeg would cost more than the whole rest of the recording.
    QStringList _log_lines;

    // ---- tray ----
    QSystemTrayIcon *tray = nullptr;
    QMenu *tray_menu = nullptr;
    QAction *tray_toggle_action = nullptr;
    QAction *tray_show_action = nullptr;
    QAction *tray_quit_action = nullptr;

    // ---- timers ----
    QTimer *tick = nullptr;
    QTimer *_devchange_timer = nullptr;
};

} // namespace orvimet

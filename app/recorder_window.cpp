#include "app/recorder_window.h"

#include "app/icons.h"
#include "app/settings_values.h"
#include "ffmpeg/locate.h"
#include "ffmpeg/probes.h"
#include "platform/monitors.h"
#include "recording/ffmpeg_supervisor.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <utility>

namespace orvimet {

RecorderWindow::RecorderWindow() {
    setWindowTitle(APP_NAME + QLatin1Char(' ') + APP_VERSION);
    setWindowIcon(make_icon(false));
    setMinimumWidth(560);

    settings = new QSettings(ORG_NAME, SETTINGS_APP, this);
    // FFmpeg takes longer to answer than the controls take to build, so its probes start now;
    // _detect_ffmpeg below takes their answers, and the window still shows only after them.
    const QString stored_ffmpeg =
        stored_string(settings->value(QStringLiteral("ffmpeg"))).value_or(QString()).trimmed();
    if (const QString early = find_ffmpeg(stored_ffmpeg); !early.isEmpty())
        _early_detection = std::make_unique<DetectionRun>(early);
    monitors = list_monitors();

    _build_ui();
    _build_tray();
    _load_settings();
    // Runs FFmpeg synchronously: the window is complete only after the probes.
    _detect_ffmpeg();

    for (QScreen *screen : QGuiApplication::screens())
        _follow_screen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        _follow_screen(screen);
        _rebuild_region_frames();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this,
            [this](QScreen *) { _rebuild_region_frames(); });

    tick = new QTimer(this);
    tick->setInterval(500);
    connect(tick, &QTimer::timeout, this, &RecorderWindow::_update_status);

    _devchange_timer = new QTimer(this);
    _devchange_timer->setSingleShot(true);
    _devchange_timer->setInterval(2000);
    connect(_devchange_timer, &QTimer::timeout, this, &RecorderWindow::_on_devices_changed);
}

RecorderWindow::~RecorderWindow() {
    // A recording that still runs when the window goes must neither report to a half-destroyed
    // window nor leave FFmpeg behind.
    // Its supervisor, deleted here, asks FFmpeg to finish and kills it if it will not.
    if (FfmpegSupervisor *running = std::exchange(process, nullptr)) {
        running->retire();
        delete running;
    }
    // QWidget's destructor closes a visible window, which takes the focus from the path field;
    // its editingFinished would then run FFmpeg detection on a half-destroyed window.
    if (ffmpeg_edit)
        disconnect(ffmpeg_edit, nullptr, this, nullptr);
    // The frames are top-level windows without a parent, so nothing else would close them.
    _drop_region_frames();
}

} // namespace orvimet

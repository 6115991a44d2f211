#include "recording/ffmpeg_supervisor.h"

#include "platform/child_lifetime.h"

#include <utility>

namespace orvimet {

FfmpegSupervisor::FfmpegSupervisor(QObject *parent)
    : QObject(parent), _guard_program(default_guard_program()) {
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _launch_timer.setSingleShot(true);
    _stop_timer.setSingleShot(true);
    _stop_timer.setInterval(STOP_GRACE_MS);

    connect(&_process, &QProcess::started, this, &FfmpegSupervisor::started);
    connect(&_process, &QProcess::readyReadStandardOutput, this, &FfmpegSupervisor::outputReady);
    connect(&_process, &QProcess::errorOccurred, this, &FfmpegSupervisor::_on_error);
    connect(&_process, &QProcess::finished, this,
            [this](int exit_code, QProcess::ExitStatus status) {
                _stop_timer.stop();
                if (std::exchange(_ended, true))
                    return;
                emit ended(exit_code, status);
            });
    connect(&_stop_timer, &QTimer::timeout, this, &FfmpegSupervisor::_on_stop_timer);
}

FfmpegSupervisor::~FfmpegSupervisor() {
    // Nobody listens any more; a child that still runs gets the same bounded end as at quit,
    // only shorter, so a recording is finished rather than cut whenever FFmpeg can manage it.
    disconnect(&_process, nullptr, this, nullptr);
    _retire_when_done = false;
    if (_process.state() != QProcess::NotRunning)
        finish_within(2000);
}

void FfmpegSupervisor::launch_after(int delay_ms, std::function<void()> launch) {
    disconnect(&_launch_timer, nullptr, this, nullptr);
    connect(&_launch_timer, &QTimer::timeout, this, std::move(launch));
    _launch_timer.start(delay_ms);
}

void FfmpegSupervisor::launch(const QString &program, const QStringList &args) {
    if (std::exchange(_launched, true))
        return;
    _launch_timer.stop();
    // FFmpeg must never outlive this program: it would record on with nobody to stop it, and
    // a killed FFmpeg leaves an MP4 without its index.
    tie_child_to_this_process(_process, _guard_program);
    _process.start(program, args);
    // Not a reason to stop: the recording goes on, only without the guard's protection.
    if (const QString problem = adopt_started_child(_process); !problem.isEmpty())
        emit guardFailed(problem);
}

bool FfmpegSupervisor::request_stop() {
    if (_process.state() != QProcess::Running)
        return false;
    if (std::exchange(_stop_asked, true))
        return true;
    // FFmpeg's own stop key: it finishes the MP4 (writes its index) and exits with 0.
    send_stop_key(_process, STOP_BYTE_WAIT_MS);
    _stop_timer.start();
    return true;
}

void FfmpegSupervisor::kill() {
    _process.kill();
}

bool FfmpegSupervisor::finish_within(int grace_ms, Overdue overdue) {
    ++_waits;
    _launch_timer.stop();
    if (_process.state() == QProcess::Starting)
        _process.kill(); // not recording yet: there is no file to finish
    else if (_process.state() == QProcess::Running)
        request_stop();
    if (_process.state() != QProcess::NotRunning && !_process.waitForFinished(grace_ms) &&
        _process.state() != QProcess::NotRunning && overdue == Overdue::Kill) {
        emit stopOverdue(); // the window notes it in the log and kills
        if (_process.state() != QProcess::NotRunning)
            _process.kill();
        _process.waitForFinished(KILL_WAIT_MS);
    }
    --_waits;
    const bool over = _process.state() == QProcess::NotRunning;
    if (_waits == 0 && _retire_when_done)
        deleteLater();
    return over;
}

void FfmpegSupervisor::retire() {
    disconnect(this, nullptr, nullptr, nullptr);
    _launch_timer.stop();
    _stop_timer.stop();
    // Deleting it while one of its own waits is still on the stack (an outcome box opened
    // inside the wait runs a nested event loop) would pull the process out from under the wait.
    if (_waits > 0)
        _retire_when_done = true;
    else
        deleteLater();
}

void FfmpegSupervisor::_on_error(QProcess::ProcessError error) {
    emit errorOccurred(error);
    if (error != QProcess::FailedToStart)
        return; // a crash brings its own finished signal
    // No finished signal comes for a process that never ran; its end is reported once the
    // event loop has left QProcess::start, and never if the supervisor was retired meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (!std::exchange(_ended, true))
            emit ended(-1, QProcess::CrashExit);
    });
}

void FfmpegSupervisor::_on_stop_timer() {
    if (_process.state() != QProcess::NotRunning)
        emit stopOverdue();
}

} // namespace orvimet

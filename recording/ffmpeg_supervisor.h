#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace orvimet {

// The life of one FFmpeg recording process, from its (possibly delayed) launch to its end.
// One supervisor per run: it owns the QProcess and every timer that acts on it, so a timer can
// only ever touch its own run, and when the supervisor goes, its FFmpeg goes with it in a
// bounded time. The window reacts to the signals; it never waits or kills on its own.
class FfmpegSupervisor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FfmpegSupervisor)

public:
    // How long a stopping FFmpeg may take before it is killed, and how long a kill may take.
    static constexpr int STOP_GRACE_MS = 15000;
    static constexpr int KILL_WAIT_MS = 3000;
    static constexpr int STOP_BYTE_WAIT_MS = 1000;

    explicit FfmpegSupervisor(QObject *parent = nullptr);
    // Ends a child that still runs: "q", a short grace, then a kill. Reports nothing.
    ~FfmpegSupervisor() override;

    // Runs `launch` after `delay_ms`, unless the supervisor has been retired by then.
    void launch_after(int delay_ms, std::function<void()> launch);
    // A launch is still to come.
    bool launch_pending() const { return _launch_timer.isActive(); }
    // Starts `program` with `args`. Only the first call counts.
    void launch(const QString &program, const QStringList &args);
    // The guard started beside FFmpeg (platform/child_lifetime.h); empty for none.
    void set_guard_program(const QString &program) { _guard_program = program; }

    QProcess::ProcessState state() const { return _process.state(); }
    qint64 processId() const { return _process.processId(); }
    QByteArray read_output() { return _process.readAllStandardOutput(); }
    qint64 output_available() const { return _process.bytesAvailable(); }

    // Asks a running FFmpeg to finish its file ("q"), once; arms the forced-stop timer. False
    // when the process is not running (then there is nothing to ask).
    bool request_stop();
    void kill();

    // What becomes of an FFmpeg still running when the grace is over: killed, or left to
    // finish its file while the caller goes on (at the end of the session, when Windows may end
    // this program any moment and FFmpeg is better off writing on alone).
    enum class Overdue { Kill, LetRun };
    // The one way to wait for the end: asks for the stop if not yet asked (a process still
    // starting is killed: it has recorded nothing), waits up to
    // `grace_ms`, then reports the run as overdue (stopOverdue), kills what still runs and
    // waits up to KILL_WAIT_MS. The end signal is delivered inside the wait. Returns true when
    // the process had ended when it returned. Never longer than grace_ms + KILL_WAIT_MS.
    // With Overdue::LetRun it returns when the grace is over, reporting and killing nothing.
    bool finish_within(int grace_ms, Overdue overdue = Overdue::Kill);

    // Hands the supervisor back: it stops talking to anyone and is deleted once no wait of its
    // own is on the stack (its destructor then ends a child that still runs).
    void retire();

    // For tests: the process itself.
    QProcess *qprocess() { return &_process; }

signals:
    void started();
    void outputReady();
    void errorOccurred(QProcess::ProcessError error);
    // The run is over: FFmpeg exited, or could not be started (exit code -1, delivered on the
    // next pass of the event loop, since no finished signal comes for it).
    void ended(int exit_code, QProcess::ExitStatus status);
    // A stop was asked for STOP_GRACE_MS (or the grace of finish_within) and FFmpeg still runs.
    void stopOverdue();
    // FFmpeg runs without the guard that would finish its file should this program die;
    // `reason` names the guard and the system's message.
    void guardFailed(const QString &reason);

private:
    void _on_error(QProcess::ProcessError error);
    void _on_stop_timer();

    QProcess _process;
    QString _guard_program;
    QTimer _launch_timer;
    QTimer _stop_timer;
    bool _launched = false;
    bool _stop_asked = false;
    bool _ended = false;
    int _waits = 0; // finish_within calls on the stack
    bool _retire_when_done = false;
};

} // namespace orvimet

#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orvimet {

// FFmpeg runs started now and read later, several of them side by side, all on the calling
// thread. Waiting for one keeps reading the output of all the others, so none of them stalls on
// a full pipe, and each keeps its own time-out. Nothing of the caller's event loop runs
// meanwhile. Runs still going when the object goes are killed.
class ProbeRuns {
public:
    ProbeRuns();
    ~ProbeRuns();
    ProbeRuns(const ProbeRuns &) = delete;
    ProbeRuns &operator=(const ProbeRuns &) = delete;

    // Starts FFmpeg with `args` (stdin closed, no console window on Windows); the run's number.
    int start(const QString &ffmpeg, const QStringList &args, double timeout_s = 15);
    // Everything that run printed: stdout, "\n", stderr. Empty text when it could not start or
    // ran out of time.
    QString wait(int run);

private:
    struct Run;
    void _step(Run &run, int slice_ms);
    std::vector<std::unique_ptr<Run>> _runs;
};

} // namespace orvimet

#include "ffmpeg/side_by_side.h"

#include <QThread>

#include <memory>

namespace orvimet {

void run_side_by_side(const std::vector<std::function<void()>> &jobs)
{
    if (jobs.empty())
        return;
    // QThread rather than std::thread: a QProcess wants the event dispatcher a QThread brings
    // along, even though the probes only ever use its blocking waits.
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t i = 1; i < jobs.size(); ++i) {
        threads.emplace_back(QThread::create(jobs[i]));
        threads.back()->start();
    }
    jobs.front()();
    for (const auto &thread : threads)
        thread->wait();
}

} // namespace orvimet

// One look at one file with inspect_mp4: prints the answer, the wall time and the process's
// peak resident memory. Usage: mp4-inspect-bench <file.mp4>
#include "recording/outcome.h"

#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.mp4>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QElapsedTimer timer;
    timer.start();
    const orvimet::Mp4Facts facts = orvimet::inspect_mp4(path);
    const qint64 ns = timer.nsecsElapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("complete=%d video=%d ms=%.3f peak_rss_kb=%ld\n", int(facts.complete),
                int(facts.has_video), double(ns) / 1e6, usage.ru_maxrss);
    return 0;
}

#include "platform/child_lifetime.h"

#ifdef Q_OS_LINUX

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace orvimet {

void tie_child_to_this_process(QProcess &process) {
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        // SIGTERM, not SIGKILL: FFmpeg answers it like "q" and writes the MP4's index.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // This program may have died between the fork and the line above.
        if (::getppid() != parent)
            ::raise(SIGTERM);
    });
}

void adopt_started_child(QProcess &) {}

} // namespace orvimet

#endif

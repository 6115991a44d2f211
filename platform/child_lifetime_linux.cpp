#include "platform/child_lifetime.h"

#ifdef Q_OS_LINUX

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace orvimet {

namespace {

// A pipe whose write end only this program holds (close-on-exec keeps it out of every child
// once that child runs its program): its readers see the end of the file when this program is
// gone, whatever ended it, and exactly once.
struct LifePipe {
    int read_end = -1;
    int write_end = -1;
    LifePipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
};

const LifePipe &life_pipe() {
    static const LifePipe pipe;
    return pipe;
}

// Every descriptor but `keep`: the watchdog never runs another program, so close-on-exec does
// not clear what it inherited, and a copy of a pipe or of the display connection must not
// outlive the program because of it.
void close_all_but(int keep) {
    if ((keep == 0 || ::close_range(0, unsigned(keep) - 1, 0) == 0) &&
        ::close_range(unsigned(keep) + 1, ~0U, 0) == 0)
        return;
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 0; fd < (limit > 0 ? limit : 1024); ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

} // namespace

void tie_child_to_this_process(QProcess &process, const QString & /*guard_program*/) {
    const pid_t parent = ::getpid();
    const LifePipe &life = life_pipe();
    // Runs in the child before exec: only async-signal-safe calls. Qt makes that child the way
    // vfork does: it shares this program's memory on a small stack of its own, and the thread
    // that starts it (the GUI thread) stands still until it runs FFmpeg.
    process.setChildProcessModifier([parent, read_end = life.read_end] {
        ::setpgid(0, 0);
        const pid_t child = ::getpid();
        // FFmpeg ends its file on one SIGTERM, but a second one during that end aborts the
        // writing. The kernel's parent-death signal comes once for every thread of this
        // program that the child is handed to while the program dies, so it is sent by a
        // small single-threaded watchdog instead, which sends it exactly once.
        // _Fork, not fork: fork runs the pthread_atfork handlers and takes the allocator's and
        // stdio's locks, here in this program's own memory; with another thread holding one of
        // them the child, and with it the GUI thread, would wait for that thread.
        const pid_t watchdog = read_end >= 0 ? ::_Fork() : -1;
        if (watchdog == 0) {
            close_all_but(read_end);
            // Its only parent is the child, which has one thread now: FFmpeg's end ends it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != child)
                ::_exit(0);
            char byte;
            while (::read(read_end, &byte, 1) < 0 && errno == EINTR) {
            }
            // This program is gone. SIGTERM, not SIGKILL: FFmpeg answers it like "q" and
            // writes the MP4's index.
            ::kill(child, SIGTERM);
            ::_exit(0);
        }
        if (watchdog < 0) {
            // No watchdog: the kernel's signal is the next best.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // This program may have died between the fork and the line above.
            if (::getppid() != parent)
                ::raise(SIGTERM);
        }
    });
}

QString adopt_started_child(QProcess &) {
    return {};
}

} // namespace orvimet

#endif

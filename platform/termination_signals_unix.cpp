#include "platform/termination_signals.h"

#ifdef Q_OS_UNIX

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace orvimet {

namespace {

int g_pipe[2] = {-1, -1};
// SIGHUP: the terminal the program was started from has closed, which must not cut a recording.
constexpr int WATCHED[] = {SIGTERM, SIGINT, SIGHUP};
// The watched signals this instance took over.
bool g_taken[std::size(WATCHED)] = {};

// Whoever started the program with SIGHUP or SIGINT ignored (nohup, a shell's background job)
// wants it to outlive the terminal: that stays so. SIGTERM is always the system's request.
bool left_ignored(int number) {
    if (number == SIGTERM)
        return false;
    struct sigaction current {};
    return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void on_signal(int number) {
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void set_handler(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
    if (g_pipe[0] >= 0 || ::pipe(g_pipe) != 0)
        return;
    for (const int fd : g_pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC); // FFmpeg must not inherit it
    // A full pipe must not block the handler; the bytes already there wake us all the same.
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    _notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::_on_readable);
    for (std::size_t i = 0; i < std::size(WATCHED); ++i) {
        g_taken[i] = !left_ignored(WATCHED[i]);
        if (g_taken[i])
            set_handler(WATCHED[i], on_signal);
    }
}

TerminationSignals::~TerminationSignals() {
    if (!_notifier)
        return;
    for (std::size_t i = 0; i < std::size(WATCHED); ++i) {
        if (std::exchange(g_taken[i], false))
            set_handler(WATCHED[i], SIG_DFL);
    }
    delete _notifier;
    for (int &fd : g_pipe) {
        ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::_on_readable() {
    char byte = 0;
    if (::read(g_pipe[0], &byte, 1) == 1)
        emit requested(int(byte));
}

} // namespace orvimet

#endif

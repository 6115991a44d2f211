// Outside Windows the child's standard input is QProcess's own pipe, and no guard, job or busy
// pointer is to be had.
#include "platform/child_lifetime.h"

#ifndef Q_OS_WIN

#include <QProcess>

namespace orvimet {

QString default_guard_program() {
    return {};
}

void start_quietly(QProcess &, unsigned long) {}

void send_stop_key(QProcess &process, int wait_ms) {
    process.write("q");
    process.waitForBytesWritten(wait_ms);
}

void let_children_outlive_this_program() {}
void end_children_with_this_program() {}

} // namespace orvimet

#endif

// Only Windows holds the end of a session for a program that is still finishing its work.
#include "platform/session_end.h"

#ifndef Q_OS_WIN

namespace orvimet {

void block_session_end(quintptr, const QString &) {}
void unblock_session_end(quintptr) {}
void end_this_program_first() {}

bool session_is_ending() {
    return false;
}

} // namespace orvimet

#endif

#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QLockFile;

namespace orvimet {

// Whether a lock naming process `owner_pid` is a leftover that may be taken over, by what can be
// told of that process: `owner_image` is the file name of its program (no value when no such
// process runs or it cannot be told), `own_image` that of this program. A process id is handed
// out again once its process is gone, to this very process too (Wine does so at once after its
// server restarts, Windows after a restart), and QLockFile alone then keeps taking the lock for
// a live instance. On Windows the names are compared without regard to case.
bool lock_is_left_over(qint64 owner_pid, qint64 own_pid, const std::optional<QString> &owner_image,
                       const QString &own_image, bool windows);

// The single-instance lock, waiting at most `wait_ms` for an instance that is ending. A lock
// left over by an instance that is gone never keeps the program from starting, also when its
// process id now names this process or another program.
bool take_single_instance_lock(QLockFile &lock, int wait_ms);

} // namespace orvimet

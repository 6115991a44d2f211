#include "app/single_instance.h"

#include "app/records.h"
#include "platform/process_image.h"

#include <QCoreApplication>
#include <QLockFile>

namespace orvimet {

bool lock_is_left_over(qint64 owner_pid, qint64 own_pid, const std::optional<QString> &owner_image,
                       const QString &own_image, bool windows) {
    if (owner_pid <= 0)
        return false; // nothing to judge by; QLockFile decides
    if (owner_pid == own_pid)
        return true; // this process holds no lock yet: whoever wrote it is gone
    if (!owner_image || owner_image->isEmpty() || own_image.isEmpty())
        return false; // no such process (QLockFile sees that itself), or it cannot be told
    const Qt::CaseSensitivity cs = windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return owner_image->compare(own_image, cs) != 0;
}

namespace {

bool names_a_leftover(const QLockFile &lock) {
    qint64 pid = 0;
    if (!lock.getLockInfo(&pid, nullptr, nullptr))
        return false;
    const qint64 own = QCoreApplication::applicationPid();
    // The lock lives in this user's own temporary folder, on this machine: its process id is one
    // of this machine's, whatever host name the lock recorded.
    return lock_is_left_over(pid, own, process_image_name(pid),
                             process_image_name(own).value_or(QString()), IS_WINDOWS);
}

} // namespace

bool take_single_instance_lock(QLockFile &lock, int wait_ms) {
    if (lock.tryLock(0))
        return true;
    if (lock.error() == QLockFile::LockFailedError && names_a_leftover(lock)) {
        // One starting instance at a time looks and removes, as QLockFile does for its own
        // stale locks: another one may have just replaced the leftover with its live lock.
        QLockFile removal(lock.fileName() + QStringLiteral(".rmlock"));
        if (removal.tryLock(0) && names_a_leftover(lock))
            lock.removeStaleLockFile();
    }
    return lock.tryLock(wait_ms);
}

} // namespace orvimet

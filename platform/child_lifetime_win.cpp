#include "platform/child_lifetime.h"

#ifdef Q_OS_WIN

#include <QProcess>

#include "platform/windows_api.h"

namespace orvimet {

namespace {

// One job for the whole run. Its handle is deliberately never closed: Windows closes it when
// this process ends, however it ends, and that is what kills the children left in it.
HANDLE kill_on_close_job() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (!made)
            return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    return job;
}

} // namespace

void tie_child_to_this_process(QProcess &) {}

void adopt_started_child(QProcess &process) {
    const qint64 pid = process.processId();
    const HANDLE job = kill_on_close_job();
    if (pid <= 0 || !job)
        return;
    const HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (!child)
        return;
    AssignProcessToJobObject(job, child);
    CloseHandle(child);
}

} // namespace orvimet

#endif

#include "platform/child_lifetime.h"

#ifdef Q_OS_WIN

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "platform/windows_api.h"

#include <string>
#include <utility>

namespace orvimet {

namespace {

// A name of its own: ending the program by its image name (taskkill /im
// orvimet-screen-recorder.exe) must leave the guard to finish the recording.
const QString GUARD_PROGRAM = QStringLiteral("orvimet-ffmpeg-guard.exe");
// How long the guard lets FFmpeg finish its file after "q": as long as the program's own
// forced stop allows.
constexpr int GUARD_GRACE_MS = 15000;
const QString STDIN_LINE = QStringLiteral("orvimet-stdin-line");

HANDLE g_job = nullptr;
bool g_job_tried = false;

// One job for the whole run, made with the first child. This program's handle is deliberately
// never closed: Windows closes it when the program ends, however it ends, and when no guard
// holds the job any more, that kills the children left in it.
HANDLE kill_on_close_job() {
    if (std::exchange(g_job_tried, true))
        return g_job;
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (!made)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(made);
        return nullptr;
    }
    g_job = made;
    return g_job;
}

// The child's standard input, made here instead of by QProcess, so that the guard can hold a
// copy of its write end. Lives as long as the QProcess.
class StdinLine final : public QObject {
public:
    explicit StdinLine(QProcess &process) : QObject(&process) { setObjectName(STDIN_LINE); }
    ~StdinLine() override {
        close_read_end();
        if (write_end)
            CloseHandle(write_end);
    }
    Q_DISABLE_COPY_MOVE(StdinLine)

    void close_read_end() {
        if (read_end)
            CloseHandle(std::exchange(read_end, nullptr));
    }

    HANDLE read_end = nullptr;  // the child's; inheritable until the child has it
    HANDLE write_end = nullptr; // this program's; never inherited
};

StdinLine *stdin_line(QProcess &process) {
    return dynamic_cast<StdinLine *>(
        process.findChild<QObject *>(STDIN_LINE, Qt::FindDirectChildrenOnly));
}

// A copy of `handle` that the next child started with inheritance receives.
HANDLE inheritable_copy(HANDLE handle, DWORD access, DWORD options) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, access, TRUE,
                         options))
        return nullptr;
    return copy;
}

// The guard's command line: the handles it inherits (this program, the child, the write end of
// the child's input, the job) and the time it gives the child after "q".
void start_guard(HANDLE child, HANDLE stdin_write, HANDLE job) {
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                                     QLatin1Char('/') + GUARD_PROGRAM);
    if (!QFileInfo::exists(program))
        return;
    const HANDLE copies[] = {
        inheritable_copy(GetCurrentProcess(), SYNCHRONIZE, 0),
        inheritable_copy(child, SYNCHRONIZE | PROCESS_TERMINATE, 0),
        inheritable_copy(stdin_write, 0, DUPLICATE_SAME_ACCESS),
        inheritable_copy(job, 0, DUPLICATE_SAME_ACCESS),
    };
    bool complete = true;
    QString command = QLatin1Char('"') + program + QLatin1Char('"');
    for (const HANDLE copy : copies) {
        complete = complete && copy;
        command += QLatin1Char(' ') + QString::number(quintptr(copy));
    }
    command += QLatin1Char(' ') + QString::number(GUARD_GRACE_MS);
    if (complete) {
        std::wstring application = program.toStdWString();
        std::wstring command_line = command.toStdWString();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        // These copies are what the guard inherits: QProcess closes the inheritable ends of
        // its children's pipes right after each start, and the child's input end is closed.
        if (CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
        }
    }
    for (const HANDLE copy : copies) {
        if (copy)
            CloseHandle(copy);
    }
}

} // namespace

void tie_child_to_this_process(QProcess &process) {
    auto *line = new StdinLine(process);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        delete line; // QProcess's own input then, and no guard
        return;
    }
    line->read_end = read_end;
    line->write_end = write_end;
    if (!SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0)) {
        delete line;
        return;
    }
    // QProcess makes no input pipe of its own then; the child gets this one instead.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setCreateProcessArgumentsModifier([read_end](QProcess::CreateProcessArguments *args) {
        args->startupInfo->hStdInput = read_end;
    });
}

void adopt_started_child(QProcess &process) {
    StdinLine *line = stdin_line(process);
    if (line)
        line->close_read_end(); // the child has its own now; no other child may get one
    const qint64 pid = process.processId();
    const HANDLE job = kill_on_close_job();
    if (pid <= 0 || !job)
        return;
    const HANDLE child =
        OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!child)
        return;
    if (AssignProcessToJobObject(job, child) && line && line->write_end)
        start_guard(child, line->write_end, job);
    CloseHandle(child);
}

void send_stop_key(QProcess &process, int wait_ms) {
    if (StdinLine *line = stdin_line(process); line && line->write_end) {
        // One byte into an empty pipe: the write never waits.
        DWORD written = 0;
        WriteFile(line->write_end, "q", 1, &written, nullptr);
        return;
    }
    process.write("q");
    process.waitForBytesWritten(wait_ms);
}

void let_children_outlive_this_program() {
    if (!g_job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{}; // without kill-on-close
    SetInformationJobObject(g_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

void end_children_with_this_program() {
    if (!g_job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(g_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

bool children_end_with_this_program() {
    if (!g_job)
        return true; // no child was ever put into one
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (!QueryInformationJobObject(g_job, JobObjectExtendedLimitInformation, &limits, sizeof limits,
                                   nullptr))
        return false;
    return (limits.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE) != 0;
}

} // namespace orvimet

#endif

#include "platform/child_lifetime.h"

#ifdef Q_OS_WIN

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include "platform/windows_api.h"

#include <string>
#include <utility>
#include <vector>

namespace orvimet {

namespace {

// Older headers lack it: ProcThreadAttributeJobList (13), an input attribute.
constexpr DWORD_PTR JOB_LIST_ATTRIBUTE = 0x0002000D;

// How long the guard lets FFmpeg finish its file after "q": as long as the program's own
// forced stop allows.
constexpr int GUARD_GRACE_MS = 15000;
const QString CHILD_LAUNCH = QStringLiteral("orvimet-child-launch");

HANDLE g_job = nullptr;
bool g_job_tried = false;
DWORD g_job_error = 0;

// The kill-on-close limit on the job, set or taken off.
bool set_kill_on_close(HANDLE job, bool kill) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (kill)
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits) != 0;
}

// One job for the whole run, made with the first child. This program's handle is deliberately
// never closed: Windows closes it when the program ends, however it ends, and when no guard
// holds the job any more, that kills the children left in it.
HANDLE kill_on_close_job() {
    if (std::exchange(g_job_tried, true))
        return g_job;
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (!made || !set_kill_on_close(made, true)) {
        g_job_error = GetLastError();
        if (made)
            CloseHandle(made);
        return nullptr;
    }
    g_job = made;
    return g_job;
}

// "<what>: <the system's message> (<code>)", in the user's language.
QString system_error(const QString &what, DWORD code) {
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    if (text)
        LocalFree(text);
    if (message.isEmpty())
        message = QStringLiteral("Windows error");
    return what + QStringLiteral(": ") + message + QStringLiteral(" (") + QString::number(code) +
           QLatin1Char(')');
}

// A copy of `handle` that the next child started with inheritance receives.
HANDLE inheritable_copy(HANDLE handle, DWORD access, DWORD options) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, access, TRUE,
                         options))
        return nullptr;
    return copy;
}

// Starts the guard with the handles it inherits (this program, the child, the write end of the
// child's input, the job) and the time it gives the child after "q". Empty text when it runs,
// else why not.
QString start_guard(const QString &guard_program, HANDLE child, HANDLE stdin_write, HANDLE job) {
    const QString program = QDir::toNativeSeparators(guard_program);
    const HANDLE copies[] = {
        inheritable_copy(GetCurrentProcess(), SYNCHRONIZE, 0),
        inheritable_copy(child, SYNCHRONIZE | PROCESS_TERMINATE, 0),
        inheritable_copy(stdin_write, 0, DUPLICATE_SAME_ACCESS),
        inheritable_copy(job, 0, DUPLICATE_SAME_ACCESS),
    };
    DWORD error = 0;
    QString command = QLatin1Char('"') + program + QLatin1Char('"');
    for (const HANDLE copy : copies) {
        if (!copy && !error)
            error = GetLastError();
        command += QLatin1Char(' ') + QString::number(quintptr(copy));
    }
    command += QLatin1Char(' ') + QString::number(GUARD_GRACE_MS);
    if (!error) {
        std::wstring application = program.toStdWString();
        std::wstring command_line = command.toStdWString();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // A GUI program that never asks for a message would keep Windows' "working in the
        // background" pointer up for seconds, right where the recording captures the pointer.
        startup.dwFlags = STARTF_FORCEOFFFEEDBACK;
        PROCESS_INFORMATION started{};
        // These copies are what the guard inherits: QProcess closes the inheritable ends of
        // its children's pipes right after each start, and the child's input end is closed.
        if (CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
        } else {
            error = GetLastError();
        }
    }
    for (const HANDLE copy : copies) {
        if (copy)
            CloseHandle(copy);
    }
    return error ? system_error(program, error) : QString();
}

// Everything one start of a child needs beyond QProcess: the child's standard input, made here
// so that the guard can hold a copy of its write end; the extended start-up information that
// names the job; and what became of the guard. Lives as long as the QProcess.
class ChildLaunch final : public QObject {
public:
    ChildLaunch(QProcess &process, QString guard_program)
        : QObject(&process), _guard_program(std::move(guard_program)) {
        setObjectName(CHILD_LAUNCH);
    }
    ~ChildLaunch() override {
        close_read_end();
        drop_attributes();
        if (write_end)
            CloseHandle(write_end);
    }
    Q_DISABLE_COPY_MOVE(ChildLaunch)

    // QProcess's arguments to CreateProcess, as this child is to be made.
    void prepare(QProcess::CreateProcessArguments &args) {
        if (read_end)
            args.startupInfo->hStdInput = read_end;
        args.startupInfo->dwFlags |= STARTF_FORCEOFFFEEDBACK;
        // Nothing of the child runs before it is in the job and its guard is up.
        args.flags |= CREATE_SUSPENDED;
        _created = args.processInformation;
        // Made inside the job, where Windows can: no moment outside it at all.
        if (_job && name_job(*args.startupInfo)) {
            args.startupInfo = &_extended.StartupInfo;
            args.flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
    }

    // The child exists, suspended (QProcess reports it running, but has not yet said it
    // started): into the job if Windows did not put it there, the guard beside it, then off.
    void run_created_child() {
        close_read_end(); // the child has its own now; no other child may get one
        drop_attributes();
        if (!_created || !_created->hProcess)
            return;
        const HANDLE child = _created->hProcess;
        bool in_job = false;
        DWORD error = _job ? 0 : g_job_error;
        if (_job) {
            BOOL member = FALSE;
            in_job = (IsProcessInJob(child, _job, &member) && member) ||
                     AssignProcessToJobObject(_job, child);
            if (!in_job)
                error = GetLastError();
        }
        if (!_guard_program.isEmpty()) {
            if (in_job && write_end)
                guard_problem = start_guard(_guard_program, child, write_end, _job);
            else
                guard_problem = system_error(QDir::toNativeSeparators(_guard_program),
                                             error ? error : _pipe_error);
        }
        if (ResumeThread(_created->hThread) == DWORD(-1))
            TerminateProcess(child, 1); // a child that cannot run must not wait forever
    }

    // The child's input, this program holding the only write end.
    bool make_input() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&read_end, &write_end, &inherit, 0) ||
            !SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0)) {
            _pipe_error = GetLastError();
            close_read_end();
            if (write_end)
                CloseHandle(std::exchange(write_end, nullptr));
            return false;
        }
        return true;
    }

    void use_job(HANDLE job) { _job = job; }

    HANDLE read_end = nullptr;  // the child's; inheritable until the child has it
    HANDLE write_end = nullptr; // this program's; never inherited
    QString guard_problem;

private:
    void close_read_end() {
        if (read_end)
            CloseHandle(std::exchange(read_end, nullptr));
    }
    void drop_attributes() {
        if (_attributes_made) {
            DeleteProcThreadAttributeList(attributes());
            _attributes_made = false;
        }
    }
    LPPROC_THREAD_ATTRIBUTE_LIST attributes() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(_attribute_buffer.data());
    }
    // The extended start-up information: QProcess's own, and the job to make the child in.
    bool name_job(const STARTUPINFOW &startup) {
        drop_attributes();
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        _attribute_buffer.assign(size, 0);
        if (size == 0 || !InitializeProcThreadAttributeList(attributes(), 1, 0, &size))
            return false;
        _attributes_made = true;
        _job_list[0] = _job;
        if (!UpdateProcThreadAttribute(attributes(), 0, JOB_LIST_ATTRIBUTE, _job_list,
                                       sizeof _job_list, nullptr, nullptr)) {
            drop_attributes(); // then the child joins the job while it is still suspended
            return false;
        }
        _extended = STARTUPINFOEXW{};
        _extended.StartupInfo = startup;
        _extended.StartupInfo.cb = sizeof _extended;
        _extended.lpAttributeList = attributes();
        return true;
    }

    QString _guard_program;
    HANDLE _job = nullptr;
    HANDLE _job_list[1] = {};
    DWORD _pipe_error = 0;
    std::vector<unsigned char> _attribute_buffer;
    bool _attributes_made = false;
    STARTUPINFOEXW _extended{};
    // QProcess's record of the child it made, filled by CreateProcess; read while QProcess
    // reports the child running, within its start.
    PROCESS_INFORMATION *_created = nullptr;
};

ChildLaunch *child_launch(QProcess &process) {
    return dynamic_cast<ChildLaunch *>(
        process.findChild<QObject *>(CHILD_LAUNCH, Qt::FindDirectChildrenOnly));
}

} // namespace

QString default_guard_program() {
    // A name of its own: ending the program by its image name (taskkill /im
    // orvimet-screen-recorder.exe) must leave the guard to finish the recording.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orvimet-ffmpeg-guard.exe");
}

void tie_child_to_this_process(QProcess &process, const QString &guard_program) {
    auto *launch = new ChildLaunch(process, guard_program);
    launch->use_job(kill_on_close_job());
    // Without its own input pipe the child gets QProcess's, and no guard can be given a copy.
    if (launch->make_input())
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setCreateProcessArgumentsModifier(
        [launch](QProcess::CreateProcessArguments *args) { launch->prepare(*args); });
    // QProcess says "running" right after CreateProcess and "started" only after that: the
    // child runs, in its job and guarded, before anyone hears that it started.
    QObject::connect(&process, &QProcess::stateChanged, launch,
                     [launch](QProcess::ProcessState state) {
                         if (state == QProcess::Running)
                             launch->run_created_child();
                     });
}

QString adopt_started_child(QProcess &process) {
    ChildLaunch *launch = child_launch(process);
    return launch ? std::exchange(launch->guard_problem, QString()) : QString();
}

void start_quietly(QProcess &process, unsigned long creation_flags) {
    process.setCreateProcessArgumentsModifier(
        [creation_flags](QProcess::CreateProcessArguments *args) {
            args->flags |= creation_flags;
            args->startupInfo->dwFlags |= STARTF_FORCEOFFFEEDBACK;
        });
}

void send_stop_key(QProcess &process, int wait_ms) {
    if (ChildLaunch *launch = child_launch(process); launch && launch->write_end) {
        // One byte into an empty pipe: the write never waits.
        DWORD written = 0;
        WriteFile(launch->write_end, "q", 1, &written, nullptr);
        return;
    }
    process.write("q");
    process.waitForBytesWritten(wait_ms);
}

void let_children_outlive_this_program() {
    if (g_job)
        set_kill_on_close(g_job, false);
}

void end_children_with_this_program() {
    if (g_job)
        set_kill_on_close(g_job, true);
}

} // namespace orvimet

#endif

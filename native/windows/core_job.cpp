#include "core_job.h"

#include <windows.h>

#include <vector>

#include "wide_text.h"

namespace CoreJob {
namespace {

constexpr UINT stoppedExitCode = 1;

SRWLOCK lock = SRWLOCK_INIT;
HANDLE job = nullptr;  // never closed: closing it is what ends the cores with the client
std::vector<HANDLE> recorded;

std::string ensureJob() {
    if (job) {
        return {};
    }
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    if (!created) {
        return WideText::errorText("cannot create the job object", GetLastError());
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits))) {
        const DWORD error = GetLastError();
        CloseHandle(created);
        return WideText::errorText("cannot make the job end its processes", error);
    }
    // A child process must not hold the job open after the client has gone.
    SetHandleInformation(created, HANDLE_FLAG_INHERIT, 0);
    job = created;
    return {};
}

// The window program has no console of its own; a core it started then has a hidden console of
// its own, and a break on it lets the core shut down cleanly. A client with a console (the
// command-line tool) cannot attach to another one, and its cores only get the grace.
BOOL WINAPI ignoreBreak(DWORD event) {
    return event == CTRL_BREAK_EVENT || event == CTRL_C_EVENT;
}

void askToEnd(HANDLE process) {
    const DWORD id = GetProcessId(process);
    if (id == 0 || !AttachConsole(id)) {
        return;
    }
    // The break reaches every process on that console, this one included while attached.
    static bool ignoring = false;
    if (!ignoring) {
        ignoring = SetConsoleCtrlHandler(ignoreBreak, TRUE) != FALSE;
    }
    if (ignoring) {
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    }
    FreeConsole();
}

struct Stopping {
    std::vector<HANDLE> processes;
};

DWORD WINAPI finishStopping(void* parameter) {
    auto* stopping = static_cast<Stopping*>(parameter);
    const DWORD start = GetTickCount();
    for (HANDLE process : stopping->processes) {
        const DWORD spent = GetTickCount() - start;
        const DWORD left = spent < stopGraceMilliseconds ? stopGraceMilliseconds - spent : 0;
        if (WaitForSingleObject(process, left) != WAIT_OBJECT_0) {
            TerminateProcess(process, stoppedExitCode);
        }
        CloseHandle(process);
    }
    delete stopping;
    return 0;
}

}  // namespace

std::string assign(long long processId) {
    if (processId <= 0 || processId > 0xffffffffLL) {
        return "Error: invalid process id " + std::to_string(processId);
    }
    const DWORD id = static_cast<DWORD>(processId);
    if (id == GetCurrentProcessId()) {
        return "Error: the client cannot be assigned to its own job";
    }
    HANDLE process = OpenProcess(
        PROCESS_SET_QUOTA | PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
        FALSE, id);
    if (!process) {
        const DWORD error = GetLastError();
        return error == ERROR_INVALID_PARAMETER
                   ? "Error: no process with id " + std::to_string(processId)
                   : WideText::errorText("cannot open the process", error);
    }
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
        CloseHandle(process);
        return "Error: the process with id " + std::to_string(processId) + " has already ended";
    }
    AcquireSRWLockExclusive(&lock);
    std::string result = ensureJob();
    if (result.empty()) {
        if (AssignProcessToJobObject(job, process)) {
            recorded.push_back(process);
            process = nullptr;
            result = "success";
        } else {
            result = WideText::errorText("cannot assign the process to the job", GetLastError());
        }
    }
    ReleaseSRWLockExclusive(&lock);
    if (process) {
        CloseHandle(process);
    }
    return result;
}

void stopAll() {
    AcquireSRWLockExclusive(&lock);
    auto* stopping = new Stopping{std::move(recorded)};
    recorded.clear();
    // Under the lock: attaching to a console is a change of the whole process.
    for (HANDLE process : stopping->processes) {
        askToEnd(process);
    }
    ReleaseSRWLockExclusive(&lock);
    if (stopping->processes.empty()) {
        delete stopping;
        return;
    }
    HANDLE thread = CreateThread(nullptr, 0, finishStopping, stopping, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
        return;
    }
    // No thread to wait on: end them now rather than leave them running.
    for (HANDLE process : stopping->processes) {
        TerminateProcess(process, stoppedExitCode);
        CloseHandle(process);
    }
    delete stopping;
}

}  // namespace CoreJob

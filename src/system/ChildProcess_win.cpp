// The parent's side of the child process: starting it, its job, its pipes, its end.
#include "system/ChildProcess_win.h"

#include "system/ChildLines.h"
#include "system/ChildProtocol_win.h"
#include "system/Exceptions.h"
#include "system/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>
#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

// The work's lines are few and short; a child gone wrong may send without end.
constexpr std::size_t kResultKept = 8 << 20;
// How often the limits are looked at.
constexpr std::chrono::milliseconds kTick{20};

class Handle
{
public:
    explicit Handle(HANDLE h = nullptr) : m_h(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { Reset(); }
    Handle(Handle&& other) noexcept : m_h(std::exchange(other.m_h, nullptr)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE Get() const { return m_h; }
    HANDLE* Out() { return &m_h; }
    explicit operator bool() const { return m_h != nullptr; }
    void Reset()
    {
        if (m_h)
            CloseHandle(std::exchange(m_h, nullptr));
    }

private:
    HANDLE m_h;
};

[[noreturn]] void CannotStart()
{
    throw Exception("cannot start a process", SysErrorMessage(static_cast<int>(GetLastError())));
}

std::wstring ThisProgram()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            CannotStart();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// A pipe of which the child inherits one end, the writing end unless said otherwise.
struct Pipe
{
    Handle read;
    Handle write;
    explicit Pipe(bool childReads = false)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(read.Out(), write.Out(), &inherit, 0) ||
            !SetHandleInformation(childReads ? write.Get() : read.Get(), HANDLE_FLAG_INHERIT, 0))
            CannotStart();
    }
};

// The child's processor time as the job accounts it (user and kernel), across its processes.
std::chrono::milliseconds JobCpuTime(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                   nullptr))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds((info.TotalUserTime.QuadPart + info.TotalKernelTime.QuadPart) /
                                     10000);
}

enum class TDrained
{
    Nothing,
    Some,
    End, // the writers are gone and everything is read
};

// Reads what the pipe holds now, without waiting, into chunk.
TDrained Drain(HANDLE pipe, std::string& chunk)
{
    chunk.clear();
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
        return TDrained::End;
    if (available == 0)
        return TDrained::Nothing;
    chunk.resize(std::min<DWORD>(available, 1 << 16));
    DWORD n = 0;
    if (!ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr))
        return TDrained::End;
    chunk.resize(n);
    return TDrained::Some;
}

// The job that holds the child: its memory, and its end with this process.
Handle MakeJob(const TProcessLimits& limits)
{
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job)
        CannotStart();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (limits.memory > 0) {
        info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        info.ProcessMemoryLimit =
            static_cast<SIZE_T>(std::min<std::uint64_t>(limits.memory, static_cast<SIZE_T>(-1)));
    }
    if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &info, sizeof info))
        CannotStart();
    return job;
}

// Inherits exactly these handles, whatever else of this process is inheritable.
class InheritOnly
{
public:
    explicit InheritOnly(std::vector<HANDLE> handles) : m_handles(std::move(handles))
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_buffer.resize(size);
        m_list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.data());
        if (!InitializeProcThreadAttributeList(m_list, 1, 0, &size))
            CannotStart();
        if (!UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       m_handles.data(), m_handles.size() * sizeof(HANDLE), nullptr,
                                       nullptr)) {
            DeleteProcThreadAttributeList(m_list);
            CannotStart();
        }
    }
    ~InheritOnly() { DeleteProcThreadAttributeList(m_list); }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST List() const { return m_list; }

private:
    std::vector<HANDLE> m_handles;
    std::vector<unsigned char> m_buffer;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

std::wstring Number(std::uintptr_t n)
{
    return std::to_wstring(static_cast<unsigned long long>(n));
}

std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

} // namespace

TProcessOutcome RunThisProgram(const std::string& task, std::intptr_t file,
                               const TProcessLimits& limits, const TOnProcessLine& onLine)
{
    Pipe result;
    Pipe output;
    // The child's standard input: the file's handle in the child, once the child is in the job,
    // then the end.
    Pipe gate(true);
    Handle job = MakeJob(limits);

    const std::wstring program = ThisProgram();
    std::wstring command = L"\"" + program + L"\" " + Widen(kChildFlag) + L" " + Widen(task) +
                           L" " + Number(reinterpret_cast<std::uintptr_t>(result.write.Get())) +
                           L" " + Number(static_cast<std::uintptr_t>(limits.cpu.count()));
    InheritOnly inherited({gate.read.Get(), output.write.Get(), result.write.Get()});
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = gate.read.Get();
    startup.StartupInfo.hStdOutput = output.write.Get();
    startup.StartupInfo.hStdError = output.write.Get();
    startup.lpAttributeList = inherited.List();
    PROCESS_INFORMATION info{};
    // The file is not inherited: a child that this process never got going (were it ended inside
    // CreateProcessW, the child may never start) would keep it, and its copy of the database,
    // for good. It goes to the child only once the child is in the job, whose end ends the
    // child; a child whose gate closes without a word ends.
    // No console: its standard handles are the pipes. A console of its own comes with a host
    // process (conhost.exe), which Wine has the child start as it starts, before it is in the
    // job: a child ended before it joined that console left the host waiting for it for good.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &info))
        CannotStart();
    Handle process(info.hProcess);
    CloseHandle(info.hThread);
    if (!AssignProcessToJobObject(job.Get(), process.Get())) {
        const DWORD code = GetLastError();
        TerminateProcess(process.Get(), kEndedByParent);
        SetLastError(code);
        CannotStart();
    }
    HANDLE childFile = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(file), process.Get(),
                         &childFile, GENERIC_READ, FALSE, 0)) {
        const DWORD code = GetLastError();
        TerminateJobObject(job.Get(), kEndedByParent);
        SetLastError(code);
        CannotStart();
    }
    const std::string word = std::to_string(reinterpret_cast<std::uintptr_t>(childFile)) + "\n";
    DWORD written = 0;
    WriteFile(gate.write.Get(), word.data(), static_cast<DWORD>(word.size()), &written, nullptr);
    // Only the child holds its ends now: the pipes end when it does.
    gate.write.Reset();
    gate.read.Reset();
    result.write.Reset();
    output.write.Reset();

    TProcessOutcome outcome;
    TChildLines lines(onLine);
    const Clock::time_point start = Clock::now();
    bool resultOpen = true;
    bool outputOpen = true;
    bool ended = false;
    Clock::time_point nextLook = start;
    std::string chunk;
    while (!ended || resultOpen || outputOpen) {
        bool got = false;
        if (resultOpen) {
            const TDrained d = Drain(result.read.Get(), chunk);
            resultOpen = d != TDrained::End;
            got = got || d == TDrained::Some;
            outcome.result.append(chunk, 0,
                                  std::min(chunk.size(), kResultKept - outcome.result.size()));
        }
        if (outputOpen) {
            const TDrained d = Drain(output.read.Get(), chunk);
            outputOpen = d != TDrained::End;
            got = got || d == TDrained::Some;
            outcome.outputBytes += chunk.size();
            lines.Take(chunk.data(), chunk.size());
            outcome.output += chunk;
            if (outcome.output.size() > 2 * limits.outputKept) // the head goes now and then
                outcome.output.erase(0, outcome.output.size() - limits.outputKept);
        }
        if (!ended && Clock::now() >= nextLook) {
            nextLook = Clock::now() + kTick;
            if (JobCpuTime(job.Get()) >= limits.cpu)
                outcome.end = TProcessOutcome::TEnd::CpuLimit;
            else if (Clock::now() - start >= limits.wall)
                outcome.end = TProcessOutcome::TEnd::WallLimit;
            if (outcome.end != TProcessOutcome::TEnd::Finished) {
                TerminateJobObject(job.Get(), kEndedByParent);
                WaitForSingleObject(process.Get(), INFINITE);
            }
        }
        if (!ended && WaitForSingleObject(process.Get(), got ? 0 : 5) == WAIT_OBJECT_0) {
            ended = true;
            // Nothing that it may have started outlives it to hold the pipes open.
            TerminateJobObject(job.Get(), kEndedByParent);
        }
    }
    lines.Finish();

    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    outcome.exitCode = code;
    if (outcome.end == TProcessOutcome::TEnd::Finished) {
        if (code == kCpuTimeUsedUp)
            outcome.end = TProcessOutcome::TEnd::CpuLimit;
        else if ((code & 0xC0000000u) == 0xC0000000u) // an NTSTATUS error: an exception's code
            outcome.end = TProcessOutcome::TEnd::Crashed;
    }
    if (outcome.output.size() > limits.outputKept)
        outcome.output.erase(0, outcome.output.size() - limits.outputKept);
    return outcome;
}

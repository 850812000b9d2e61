#include "system/ChildProcess_win.h"

#include "system/Exceptions.h"
#include "system/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <utility>
#include <vector>
#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

// The first argument of a child: no user types it, and --help does not list it.
const char* const kChildFlag = "--tvl-child-process";
// The work's answer is small; a child gone wrong may not be.
constexpr std::size_t kResultKept = 1 << 20;
// How often the limits are looked at.
constexpr std::chrono::milliseconds kTick{20};
// Exit codes of a child that was ended for its time; no crash and no return gives these.
constexpr DWORD kCpuTimeUsedUp = 0x54564C01;
constexpr DWORD kEndedByParent = 0x54564C02;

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

std::chrono::milliseconds OwnCpuTime()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return std::chrono::milliseconds(0);
    auto value = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return std::chrono::milliseconds((value(kernel) + value(user)) / 10000);
}

// Cuts the child's output into lines for the caller.
class LineSplitter
{
public:
    explicit LineSplitter(const TOnProcessLine& onLine) : m_onLine(onLine) {}

    void Take(const char* bytes, std::size_t n)
    {
        if (!m_onLine)
            return;
        for (std::size_t i = 0; i < n; ++i) {
            if (bytes[i] == '\n' || m_line.size() == kLongestLine)
                Flush();
            if (bytes[i] != '\n')
                m_line += bytes[i];
        }
    }
    void Finish()
    {
        if (!m_line.empty())
            Flush();
    }

private:
    static constexpr std::size_t kLongestLine = 4096;

    void Flush()
    {
        m_onLine(m_line);
        m_line.clear();
    }

    const TOnProcessLine& m_onLine;
    std::string m_line;
};

enum class TDrained
{
    Nothing,
    Some,
    End, // the writers are gone and everything is read
};

// Reads what the pipe holds now, without waiting, keeping at most the last `keep` bytes.
TDrained Drain(HANDLE pipe, std::string& text, std::size_t keep, std::uint64_t* total,
               LineSplitter* lines)
{
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
        return TDrained::End;
    if (available == 0)
        return TDrained::Nothing;
    char buffer[65536];
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr))
        return TDrained::End;
    if (total)
        *total += n;
    if (lines)
        lines->Take(buffer, n);
    text.append(buffer, n);
    if (text.size() > 2 * keep) // drop the head now and then, not on every read
        text.erase(0, text.size() - keep);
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

// In the child: ends it with its exception code, at once: no error box, no debugger.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// In the child: ends it when it has used up its processor time. The parent counts it too, from
// the job, but Wine keeps no such account of another process.
DWORD WINAPI WatchCpuTime(void* limit)
{
    const std::chrono::milliseconds cpuTime(reinterpret_cast<std::uintptr_t>(limit));
    for (;;) {
        if (OwnCpuTime() >= cpuTime)
            TerminateProcess(GetCurrentProcess(), kCpuTimeUsedUp);
        Sleep(static_cast<DWORD>(kTick.count()));
    }
}

bool WriteAll(HANDLE h, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        if (!WriteFile(h, text.data() + done, chunk, &n, nullptr))
            return false;
        done += n;
    }
    return true;
}

// The program's text (the ANSI code page) as UTF-8, the encoding of what a C library prints.
std::string Utf8(const std::string& text)
{
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), m, nullptr, nullptr);
    return utf8;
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
                           L" " + Number(static_cast<std::uintptr_t>(limits.cpuTime.count()));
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
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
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
    LineSplitter lines(onLine);
    const Clock::time_point start = Clock::now();
    bool resultOpen = true;
    bool outputOpen = true;
    bool ended = false;
    Clock::time_point nextLook = start;
    while (!ended || resultOpen || outputOpen) {
        bool got = false;
        if (resultOpen) {
            const TDrained d =
                Drain(result.read.Get(), outcome.result, kResultKept, nullptr, nullptr);
            resultOpen = d != TDrained::End;
            got = got || d == TDrained::Some;
        }
        if (outputOpen) {
            const TDrained d = Drain(output.read.Get(), outcome.output, limits.outputKept,
                                     &outcome.outputBytes, &lines);
            outputOpen = d != TDrained::End;
            got = got || d == TDrained::Some;
        }
        if (!ended && Clock::now() >= nextLook) {
            nextLook = Clock::now() + kTick;
            if (JobCpuTime(job.Get()) >= limits.cpuTime)
                outcome.end = TProcessOutcome::TEnd::TimedOut;
            else if (Clock::now() - start >= limits.wallTime)
                outcome.end = TProcessOutcome::TEnd::Stalled;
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
            outcome.end = TProcessOutcome::TEnd::TimedOut;
        else if ((code & 0xC0000000u) == 0xC0000000u) // an NTSTATUS error: an exception's code
            outcome.end = TProcessOutcome::TEnd::Crashed;
    }
    if (outcome.output.size() > limits.outputKept)
        outcome.output.erase(0, outcome.output.size() - limits.outputKept);
    if (outcome.result.size() > kResultKept)
        outcome.result.resize(kResultKept);
    if (outcome.end != TProcessOutcome::TEnd::Finished || outcome.exitCode != 0)
        outcome.result.clear();
    return outcome;
}

bool IsChildCall(int argc, char** argv)
{
    return argc == 5 && std::strcmp(argv[1], kChildFlag) == 0;
}

int BeChild(int argc, char** argv, const TChildWork& work)
{
    if (!IsChildCall(argc, argv))
        return 1;
    // Nothing of the work runs before the parent has put this process in its job and handed it
    // the file: its handle here, on a line.
    std::string word;
    for (char c = 0; c != '\n'; word += c) {
        DWORD read = 0;
        if (word.size() > 32 || !ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &read, nullptr) ||
            read != 1)
            return 1;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
    const auto number = [](const char* text) {
        return static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 10));
    };
    const std::intptr_t file = static_cast<std::intptr_t>(number(word.c_str()));
    const HANDLE resultPipe = reinterpret_cast<HANDLE>(number(argv[3]));
    const std::uintptr_t cpuTime = number(argv[4]);
    DWORD flags;
    if (!GetHandleInformation(reinterpret_cast<HANDLE>(file), &flags) ||
        !GetHandleInformation(resultPipe, &flags))
        return 1;
    const HANDLE watch =
        CreateThread(nullptr, 0, WatchCpuTime, reinterpret_cast<void*>(cpuTime), 0, nullptr);
    if (!watch)
        return 1;
    CloseHandle(watch);

    // The library's words as it wrote them, "\n" and all.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int status = 0;
    try {
        if (!WriteAll(resultPipe, work(argv[2], file)))
            status = 1;
    } catch (const Exception& e) {
        const std::string text = e.Detail().empty() ? e.Message() : e.Message() + ": " + e.Detail();
        std::fprintf(stderr, "%s\n", Utf8(text).c_str());
        status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", Utf8(e.what()).c_str());
        status = 1;
    } catch (...) {
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

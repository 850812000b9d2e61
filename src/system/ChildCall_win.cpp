// The child's side of the child process: this program started again by RunThisProgram.
#include "system/ChildProcess_win.h"
#include "system/ChildProtocol_win.h"
#include "system/Exceptions.h"
#include "system/Text_win.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// How often the child looks at its processor time.
constexpr std::chrono::milliseconds kWatchEvery{20};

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

// Ends the child with its exception code, at once: no error box, no debugger.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Ends the child when it has used up its processor time. The parent counts it too, from the
// job, but Wine keeps no such account of another process.
DWORD WINAPI WatchCpuTime(void* limit)
{
    const std::chrono::milliseconds cpu(reinterpret_cast<std::uintptr_t>(limit));
    for (;;) {
        if (OwnCpuTime() >= cpu)
            TerminateProcess(GetCurrentProcess(), kCpuTimeUsedUp);
        Sleep(static_cast<DWORD>(kWatchEvery.count()));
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

} // namespace

bool IsChildCall(int argc, char** argv)
{
    return argc == 5 && std::strcmp(argv[1], kChildFlag) == 0;
}

int BeChild(int argc, char** argv, const TChildTask& work)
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
    const std::uintptr_t cpu = number(argv[4]);
    DWORD flags;
    if (!GetHandleInformation(reinterpret_cast<HANDLE>(file), &flags) ||
        !GetHandleInformation(resultPipe, &flags))
        return 1;
    const HANDLE watch =
        CreateThread(nullptr, 0, WatchCpuTime, reinterpret_cast<void*>(cpu), 0, nullptr);
    if (!watch)
        return 1;
    CloseHandle(watch);

    // The library's words as it wrote them, "\n" and all.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int status = 0;
    try {
        work(argv[2], file, [resultPipe](const std::string& line) {
            if (!WriteAll(resultPipe, line + "\n"))
                throw Exception("the parent process is gone");
        });
    } catch (const Exception& e) {
        const std::string text = e.Detail().empty() ? e.Message() : e.Message() + ": " + e.Detail();
        std::fprintf(stderr, "%s\n", Utf8FromProgramText(text).c_str());
        status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", Utf8FromProgramText(e.what()).c_str());
        status = 1;
    } catch (...) {
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

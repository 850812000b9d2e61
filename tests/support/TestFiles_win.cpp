// The parts of the test helpers that differ per system: Windows.
#include "support/TestFiles.h"

#include <stdexcept>
#include <utility>
#include <windows.h>

namespace {

// The system's description of an error code, as it gives it, less its line break.
std::string formatMessage(DWORD code)
{
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        --n;
    if (n == 0)
        throw std::runtime_error("no text for error " + std::to_string(code));
    return std::string(text, n);
}

} // namespace

// The folder of the running test program, ending with a backslash.
std::string programFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::vector<std::string> deepCheckSamples()
{
    const std::string folder = programFolder() + "samples\\";
    std::vector<std::string> paths;
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        return paths;
    for (const std::string& name : listFolder(folder)) {
        const std::string::size_type dot = name.rfind('.');
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
        if (ext == ".mdb" || ext == ".accdb")
            paths.push_back(folder + name);
    }
    return paths;
}

TempDir::TempDir()
{
    char temp[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp) == 0)
        throw std::runtime_error("GetTempPathA failed");
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = std::string(temp) + "tvl-test-" +
                                 std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++counter);
        if (CreateDirectoryA(path.c_str(), nullptr)) {
            m_path = path + "\\";
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

namespace {

// Closes the handle it owns, unless given up with release().
class Handle
{
public:
    explicit Handle(HANDLE h = nullptr) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE* out() { return &m_h; }
    HANDLE get() const { return m_h; }
    void reset()
    {
        if (m_h)
            CloseHandle(std::exchange(m_h, nullptr));
    }
    std::intptr_t release() { return reinterpret_cast<std::intptr_t>(std::exchange(m_h, nullptr)); }

private:
    HANDLE m_h;
};

} // namespace

// A second process (tvl_holdfile.exe, beside the tests) opens the file without sharing and keeps
// it until its standard input closes.
OtherProgramHolding::OtherProgramHolding(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle childIn, release, answer, childOut;
    if (!CreatePipe(childIn.out(), release.out(), &inherit, 0) ||
        !CreatePipe(answer.out(), childOut.out(), &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    // Only the child's ends are inherited.
    SetHandleInformation(release.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(answer.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn.get();
    startup.hStdOutput = childOut.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    std::string command = "\"" + programFolder() + "tvl_holdfile.exe\" \"" + path + "\"";
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info))
        throw std::runtime_error("cannot start " + command);
    Handle process(info.hProcess), thread(info.hThread);
    // Our copies of the child's ends must go, or the answer pipe never reports its end.
    childOut.reset();
    childIn.reset();
    char reply = 0;
    DWORD n = 0;
    if (!ReadFile(answer.get(), &reply, 1, &n, nullptr) || n != 1 || reply != '1')
        throw std::runtime_error("cannot hold " + path);
    m_handle = process.release();
    m_release = release.release();
}

OtherProgramHolding::~OtherProgramHolding()
{
    CloseHandle(reinterpret_cast<HANDLE>(m_release)); // the holder's standard input ends
    const auto process = reinterpret_cast<HANDLE>(m_handle);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

std::string systemText(Fault fault)
{
    switch (fault) {
    case Fault::FileNotFound:
        return formatMessage(ERROR_FILE_NOT_FOUND);
    case Fault::PathNotFound:
        return formatMessage(ERROR_PATH_NOT_FOUND);
    case Fault::IsAFolder:
        return formatMessage(ERROR_ACCESS_DENIED);
    case Fault::FileExists:
        return formatMessage(ERROR_FILE_EXISTS);
    case Fault::HeldByAnother:
        break;
    }
    return formatMessage(ERROR_SHARING_VIOLATION);
}

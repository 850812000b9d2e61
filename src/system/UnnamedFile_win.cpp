/*
 * Gives TUnnamedFileStream its bytes on Windows through one unshared handle to a randomly named
 * file, which the system deletes when the last handle to it closes. The constructor settles the
 * folder in UTF-16 and creates the file; reads, writes and seeks then move that handle's file
 * pointer, and m_position follows it, so Position() needs no system call. A failed system call
 * becomes an exception with the system's own message.
 */
#include "system/Paths.h"
#include "system/Text_win.h"
#include "system/UnnamedFile.h"

#include <algorithm>
#include <cwchar>
#include <random>
#include <windows.h>

namespace {

// ReadFile and WriteFile take a 32-bit count; larger requests go in pieces of this size.
constexpr std::size_t kLargestTransfer = 1u << 30;

std::wstring TemporaryFolderWide()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    // When the text fits, the result is its length without the final null; when it does not, the
    // size needed with the null, hence the second call.
    if (n > folder.size()) {
        folder.resize(n);
        n = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    }
    if (n == 0 || n > folder.size())
        throw EFCreateError("%TEMP%", SysErrorMessage(static_cast<int>(GetLastError())));
    folder.resize(n);
    return folder;
}

// The folder's name as the user reads it: without the separator that the system adds, but for a
// drive's root.
std::string Shown(const std::wstring& folder)
{
    // "C:\" has three characters and keeps its separator; "C:\Temp\" becomes "C:\Temp".
    std::wstring shown = folder;
    if (shown.size() > 3 && (shown.back() == L'\\' || shown.back() == L'/'))
        shown.pop_back();
    return ProgramTextFromWide(shown);
}

HANDLE CreateTemporary(const std::string& folderName)
{
    // The standard lets random_device repeat itself from run to run, so the process id and the
    // clock go into the seed too.
    static std::mt19937 random{std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount()};
    std::wstring folder =
        folderName.empty() ? TemporaryFolderWide() : WideFromProgramText(folderName);
    if (folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    // Starts as "exists" so that the first attempt runs. A taken name gives this code again and
    // another is drawn; any other failure, such as a missing folder, ends the loop at once.
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && code == ERROR_FILE_EXISTS; ++attempt) {
        wchar_t name[32];
        std::swprintf(name, sizeof name / sizeof name[0], L"tvl-%08x.tmp",
                      static_cast<unsigned>(random()));
        // Shared with no one, and gone with the last handle: a child that reads it gets a handle
        // of its own from this one, never the name.
        const HANDLE h =
            CreateFileW((folder + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        code = GetLastError();
    }
    throw EFCreateError(Shown(folder), SysErrorMessage(static_cast<int>(code)));
}

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

// A name to show: the constructor, given no folder, uses the UTF-16 name itself, which loses no
// character to the code page.
std::string TemporaryFolder()
{
    return Shown(TemporaryFolderWide());
}

TUnnamedFileStream::TUnnamedFileStream(const std::string& folder)
    : m_handle(reinterpret_cast<std::intptr_t>(CreateTemporary(folder)))
{
}

TUnnamedFileStream::~TUnnamedFileStream()
{
    CloseHandle(AsHandle(m_handle));
}

// One ReadFile per call, so a request above 1 GiB comes back short, and 0 means the end of the
// file.
std::size_t TUnnamedFileStream::Read(void* buffer, std::size_t count)
{
    DWORD n = 0;
    if (!ReadFile(AsHandle(m_handle), buffer, static_cast<DWORD>(std::min(count, kLargestTransfer)),
                  &n, nullptr))
        throw EReadError(SysErrorMessage(static_cast<int>(GetLastError())));
    m_position += n;
    return n;
}

// Goes on until all is taken: 2.5 GiB go as 1, 1 and 0.5. After an exception m_position still
// counts the pieces written before it.
void TUnnamedFileStream::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        DWORD n = 0;
        if (!WriteFile(AsHandle(m_handle), bytes,
                       static_cast<DWORD>(std::min(count, kLargestTransfer)), &n, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL)
                throw ENoRoom(SysErrorMessage(static_cast<int>(code)));
            throw EWriteError(SysErrorMessage(static_cast<int>(code)));
        }
        if (n == 0) // a write that takes nothing has no room either
            throw ENoRoom(SysErrorMessage(ERROR_DISK_FULL));
        bytes += n;
        count -= n;
        m_position += n;
    }
}

void TUnnamedFileStream::Seek(std::int64_t position)
{
    LARGE_INTEGER to;
    to.QuadPart = position;
    if (!SetFilePointerEx(AsHandle(m_handle), to, nullptr, FILE_BEGIN))
        throw EReadError(SysErrorMessage(static_cast<int>(GetLastError())));
    // Set only after the system has moved, so a failed seek leaves the position as it was.
    m_position = position;
}

std::int64_t TUnnamedFileStream::Size()
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(AsHandle(m_handle), &size))
        throw EReadError(SysErrorMessage(static_cast<int>(GetLastError())));
    return size.QuadPart;
}

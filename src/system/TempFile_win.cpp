/*
 * Creates a uniquely named file in the user's temporary folder and holds its one handle from
 * constructor to destructor. Write appends through that handle, and closing it lets the system
 * delete the file once no duplicate handle remains.
 */
#include "system/TempFile_win.h"

#include "system/Exceptions.h"
#include "system/Paths.h"
#include "system/Text_win.h"

#include <algorithm>
#include <cwchar>
#include <random>
#include <windows.h>

namespace {

// WriteFile takes a 32-bit count; larger requests go in pieces of this size.
constexpr std::size_t kLargestWrite = 1u << 30;

std::wstring TempFolder()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    // On success the result is the length without the final NUL; if the buffer is too small, it is
    // the size needed with the NUL, so one retry normally suffices.
    if (n > folder.size()) {
        folder.resize(n);
        n = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    }
    if (n == 0 || n > folder.size())
        throw EFCreateError("%TEMP%", SysErrorMessage(static_cast<int>(GetLastError())));
    folder.resize(n);
    return folder;
}

} // namespace

TTempFile::TTempFile()
{
    static std::mt19937 random{std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount()};
    const std::wstring folder = TempFolder();
    DWORD code = ERROR_FILE_EXISTS;
    // CREATE_NEW refuses a name that exists, and only that failure is tried again, up to 100
    // names. Any other error ends the loop and is reported below.
    for (int attempt = 0; attempt < 100 && code == ERROR_FILE_EXISTS; ++attempt) {
        wchar_t name[32];
        std::swprintf(name, sizeof name / sizeof name[0], L"tvl-%08x.tmp",
                      static_cast<unsigned>(random()));
        // Shared with no one, and gone with the last handle: the child that reads it gets a
        // handle of its own from this one, never the name.
        const HANDLE h =
            CreateFileW((folder + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_handle = reinterpret_cast<std::intptr_t>(h);
            return;
        }
        code = GetLastError();
    }
    throw EFCreateError(ProgramTextFromWide(folder), SysErrorMessage(static_cast<int>(code)));
}

TTempFile::~TTempFile()
{
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

void TTempFile::Write(const void* buffer, std::size_t count)
{
    const char* p = static_cast<const char*>(buffer);
    // WriteFile may take less than asked, so p and count move by what was written. A 3 GiB request
    // goes out in at least three calls; a zero count makes none.
    while (count > 0) {
        DWORD n = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(m_handle), p,
                       static_cast<DWORD>(std::min(count, kLargestWrite)), &n, nullptr))
            throw EWriteError(SysErrorMessage(static_cast<int>(GetLastError())));
        // Success with no bytes written would repeat forever, so it is raised as a full disk.
        if (n == 0)
            throw EWriteError(SysErrorMessage(ERROR_DISK_FULL));
        p += n;
        count -= n;
    }
}

// File streams on Windows. "Exclusively" is share mode 0: while the handle is open no other
// opener, in this process or another, may read, write or delete the file.
#include "system/Exceptions.h"
#include "system/FileStream.h"
#include "system/Paths.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <windows.h>

namespace {

// ReadFile and WriteFile take a 32-bit count; larger requests go in pieces of this size.
constexpr std::size_t kLargestTransfer = 1u << 30;

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t FromHandle(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

std::string LastErrorText()
{
    return SysErrorMessage(static_cast<int>(GetLastError()));
}

HANDLE OpenForReading(const std::string& fileName)
{
    // A folder fails here with "access denied", as it should.
    const HANDLE h = CreateFileA(fileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw EFOpenError(fileName, LastErrorText());
    return h;
}

// A new file under a unique name in the folder of fileName, so that the final move stays on one
// volume and can replace the target in one step. Returns the handle and sets tempName.
HANDLE CreateTempBeside(const std::string& fileName, std::string& tempName)
{
    static std::mt19937 random{std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount()};
    const std::string folder = ExtractFilePath(fileName);
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0;
         attempt < 100 && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS); ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        tempName = folder + ".tvl-" + suffix + ".tmp";
        // No hidden or temporary attribute: the file keeps its attributes when it takes the
        // target's name.
        const HANDLE h = CreateFileA(tempName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        code = GetLastError();
    }
    throw EFCreateError(fileName, SysErrorMessage(static_cast<int>(code)));
}

} // namespace

TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
    : m_fileName(ExpandFileName(fileName))
{
    if (mode == TFileMode::OpenRead) {
        m_handle = FromHandle(OpenForReading(m_fileName));
    } else {
        const std::string target = m_fileName;
        m_handle = FromHandle(CreateTempBeside(target, m_fileName));
    }
}

TFileStream::~TFileStream()
{
    if (AsHandle(m_handle) != INVALID_HANDLE_VALUE)
        CloseHandle(AsHandle(m_handle)); // nothing to do about a failure here
}

void TFileStream::Close()
{
    const HANDLE h = AsHandle(m_handle);
    m_handle = FromHandle(INVALID_HANDLE_VALUE);
    if (!CloseHandle(h))
        throw EWriteError(LastErrorText());
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    DWORD n = 0;
    if (!ReadFile(AsHandle(m_handle), buffer, static_cast<DWORD>(std::min(count, kLargestTransfer)),
                  &n, nullptr))
        throw EReadError(LastErrorText());
    m_position += n;
    return n;
}

void TFileStream::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        DWORD n = 0;
        if (!WriteFile(AsHandle(m_handle), bytes,
                       static_cast<DWORD>(std::min(count, kLargestTransfer)), &n, nullptr))
            throw EWriteError(LastErrorText());
        if (n == 0)
            throw EWriteError(SysErrorMessage(ERROR_DISK_FULL));
        bytes += n;
        count -= n;
        m_position += n;
    }
}

void TFileStream::Seek(std::int64_t position)
{
    LARGE_INTEGER to;
    to.QuadPart = position;
    if (!SetFilePointerEx(AsHandle(m_handle), to, nullptr, FILE_BEGIN))
        throw EReadError(LastErrorText());
    m_position = position;
}

std::int64_t TFileStream::Size()
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(AsHandle(m_handle), &size))
        throw EReadError(LastErrorText());
    return size.QuadPart;
}

void TFileStream::FlushToDisk()
{
    if (!FlushFileBuffers(AsHandle(m_handle)))
        throw EWriteError(LastErrorText());
}

void TAtomicFileStream::HoldTarget()
{
    // Opening for writing changes nothing in the file, but fails as replacing it would: a
    // folder in its place, a read-only file, another program that has it open.
    const HANDLE h = CreateFileA(m_fileName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return; // nothing to replace; a missing folder fails when the new file is made
        throw EFCreateError(m_fileName, SysErrorMessage(static_cast<int>(code)));
    }
    m_target = FromHandle(h);
}

void TAtomicFileStream::ReleaseTarget() noexcept
{
    if (AsHandle(m_target) != INVALID_HANDLE_VALUE)
        CloseHandle(AsHandle(m_target));
    m_target = FromHandle(INVALID_HANDLE_VALUE);
}

void TAtomicFileStream::ReplaceTarget()
{
    // A file open without sharing cannot be replaced, not even by its holder: let it go first.
    // Should another program take it in this instant, the move fails and the old file stays.
    ReleaseTarget();
    if (!MoveFileExA(m_temp->FileName().c_str(), m_fileName.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EFCreateError(m_fileName, LastErrorText());
}

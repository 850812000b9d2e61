// File streams on Windows. A writer holds its file with share mode 0: while the handle is open no
// other opener, in this process or another, may read, write or delete the file. A reader shares
// reading alone: other readers may open the file meanwhile, writers may not, and a file that a
// writer has open is not read.
//
// A new file has a hidden temporary name in its destination's folder until it is whole and on
// disk, and is marked all that time to go when its handle closes: however the program ends, the
// system removes it.
#include "system/Exceptions.h"
#include "system/FileStream.h"
#include "system/Folders.h"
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

// Errors show fileName, and are about the file named.
HANDLE OpenForReading(const std::string& fileName, const std::string& named, TFileMode mode)
{
    // A folder fails here with "access denied", as it should. A named pipe that has no instance
    // free fails at once (ERROR_PIPE_BUSY) rather than waiting.
    const HANDLE h =
        CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw EFOpenError(fileName, LastErrorText(), named);
    if (mode == TFileMode::OpenRead && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        throw EFOpenError(fileName, kNotARegularFile, named);
    }
    return h;
}

// Whether the system takes h for a file on a disk, rather than a pipe or a device.
bool IsDiskFile(HANDLE h)
{
    return GetFileType(h) == FILE_TYPE_DISK;
}

// The volume and index that tell one file from every other, or false.
bool IdentityOf(HANDLE h, BY_HANDLE_FILE_INFORMATION& info)
{
    return GetFileInformationByHandle(h, &info) != 0;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// A copy of a standard handle that the stream may close.
HANDLE CopyOf(DWORD which)
{
    const HANDLE standard = GetStdHandle(which);
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    if (!DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return INVALID_HANDLE_VALUE;
    return copy;
}

// Marks the file to go when its last handle closes, or takes that back. The new file is marked
// from its making until it takes its name: however the program ends (Ctrl-C, a closed console,
// the task manager), the system removes it with the program's handles.
bool DeleteOnClose(HANDLE h, bool remove)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
           0;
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
        // target's name. Sharing its deletion alone lets the move rename it while it is open.
        const HANDLE h =
            CreateFileA(tempName.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            if (!DeleteOnClose(h, true)) {
                code = GetLastError();
                CloseHandle(h);
                DeleteFileA(tempName.c_str());
                break;
            }
            return h;
        }
        code = GetLastError();
    }
    throw EFCreateError(fileName, SysErrorMessage(static_cast<int>(code)));
}

} // namespace

TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
    : m_fileName(ExpandFileName(fileName)), m_name(fileName)
{
    m_handle = FromHandle(OpenForReading(m_fileName, m_name, mode));
}

TFileStream::TFileStream(const TFolder& folder, const std::string& name, TFileMode mode)
    : TFileStream(folder.PathOf(name), mode)
{
}

TFileStream::TFileStream(std::intptr_t handle, std::string fileName)
    : m_fileName(std::move(fileName)), m_name(m_fileName), m_handle(handle)
{
}

std::unique_ptr<TFileStream> TFileStream::StandardInput()
{
    const HANDLE h = CopyOf(STD_INPUT_HANDLE);
    if (h == INVALID_HANDLE_VALUE)
        throw EFOpenError("-", LastErrorText());
    return std::unique_ptr<TFileStream>(new TFileStream(FromHandle(h), "-"));
}

std::unique_ptr<TFileStream> TFileStream::StandardOutput()
{
    const HANDLE h = CopyOf(STD_OUTPUT_HANDLE);
    if (h == INVALID_HANDLE_VALUE)
        throw EFCreateError("-", LastErrorText());
    return std::unique_ptr<TFileStream>(new TFileStream(FromHandle(h), "-"));
}

// Windows has no names for a process's handles: DescriptorNamed never gives one.
std::unique_ptr<TFileStream> TFileStream::OfDescriptor(int, const std::string& name)
{
    throw EFCreateError(name, SysErrorMessage(ERROR_INVALID_HANDLE));
}

int DescriptorNamed(const std::string&)
{
    return -1;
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
        throw EWriteError(LastErrorText(), m_name);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    DWORD n = 0;
    if (!ReadFile(AsHandle(m_handle), buffer, static_cast<DWORD>(std::min(count, kLargestTransfer)),
                  &n, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return 0; // the end of a pipe whose writer has gone
        throw EReadError(LastErrorText(), m_name);
    }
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
            throw EWriteError(LastErrorText(), m_name);
        if (n == 0)
            throw EWriteError(SysErrorMessage(ERROR_DISK_FULL), m_name);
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
        throw EReadError(LastErrorText(), m_name);
    m_position = position;
}

std::int64_t TFileStream::Size()
{
    if (!IsDiskFile(AsHandle(m_handle)))
        return 0;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(AsHandle(m_handle), &size))
        throw EReadError(LastErrorText(), m_name);
    return size.QuadPart;
}

bool TFileStream::IsRegular() const
{
    return IsDiskFile(AsHandle(m_handle));
}

bool TFileStream::IsFile(const std::string& path) const
{
    // No access asked for: that much is granted even while another handle holds the file
    // unshared, this stream's own included.
    const HANDLE h =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION mine, theirs;
    const bool same =
        IdentityOf(AsHandle(m_handle), mine) && IdentityOf(h, theirs) && SameFile(mine, theirs);
    CloseHandle(h);
    return same;
}

bool TFileStream::IsSameFile(const TFileStream& other) const
{
    BY_HANDLE_FILE_INFORMATION mine, theirs;
    return IsDiskFile(AsHandle(m_handle)) && IdentityOf(AsHandle(m_handle), mine) &&
           IdentityOf(AsHandle(other.m_handle), theirs) && SameFile(mine, theirs);
}

void TFileStream::FlushToDisk()
{
    if (!FlushFileBuffers(AsHandle(m_handle)))
        throw EWriteError(LastErrorText(), m_name);
}

void TAtomicFileStream::HoldTarget(const TFileStream* source)
{
    if (source && source->IsFile(m_fileName))
        throw EFCreateError(m_fileName, kSameFileAsSource);
    const DWORD attributes = GetFileAttributesA(m_fileName.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return; // nothing to replace; a missing folder fails when the new file is made
        throw EFCreateError(m_fileName, SysErrorMessage(static_cast<int>(code)));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw EFCreateError(m_fileName, SysErrorMessage(ERROR_ACCESS_DENIED));
    // Opening for writing changes nothing in the file, but fails as replacing it would: a
    // read-only file, another program that has it open.
    const HANDLE h = CreateFileA(m_fileName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (m_ifExists == TIfExists::Fail)
            throw EFileExists(m_fileName);
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return; // a link that leads nowhere: the move replaces the link
        throw EFCreateError(m_fileName, SysErrorMessage(static_cast<int>(code)));
    }
    const bool disk = IsDiskFile(h);
    if (!disk || m_ifExists == TIfExists::Fail) {
        CloseHandle(h);
        if (!disk)
            throw EFCreateError(m_fileName, kNotARegularFile);
        throw EFileExists(m_fileName);
    }
    m_target = FromHandle(h);
}

void TAtomicFileStream::CreateTemp()
{
    const HANDLE h = CreateTempBeside(m_fileName, m_tempName);
    m_temp.reset(new TFileStream(FromHandle(h), m_fileName)); // errors name the file made
}

void TAtomicFileStream::ReleaseTarget() noexcept
{
    if (AsHandle(m_target) != INVALID_HANDLE_VALUE)
        CloseHandle(AsHandle(m_target));
    m_target = FromHandle(INVALID_HANDLE_VALUE);
}

void TAtomicFileStream::ClaimName()
{
    const HANDLE h = AsHandle(m_temp->m_handle);
    m_temp->FlushToDisk();
    // A file that is to go when closed cannot be moved; from here until the move the new file
    // would stay if the program were killed, for the time of one call.
    if (!DeleteOnClose(h, false))
        throw EWriteError(LastErrorText(), m_fileName);
    // A file open without sharing cannot be replaced, not even by its holder: let it go first.
    // Should another program take it in this instant, the move fails and the old file stays.
    ReleaseTarget();
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (m_ifExists == TIfExists::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExA(m_tempName.c_str(), m_fileName.c_str(), flags)) {
        const DWORD code = GetLastError();
        DeleteOnClose(h, true);
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            throw EFileExists(m_fileName);
        throw EFCreateError(m_fileName, SysErrorMessage(static_cast<int>(code)));
    }
    m_committed = true;
    m_tempName.clear();
    m_temp->Close();
}

void TAtomicFileStream::DiscardTemp() noexcept
{
    m_temp.reset(); // marked to go when closed
    if (!m_tempName.empty())
        DeleteFileA(m_tempName.c_str()); // should the mark have been taken back
    m_tempName.clear();
}

// How a new file is made and named on POSIX (TAtomicFileStream). It is made without a name
// (O_TMPFILE) in its destination's folder, and linked in under its name once it is whole and on
// disk: a kill, a crash or a power cut in the meantime leaves nothing behind. Where the file
// system cannot do that, it has a hidden temporary name until then (HiddenFiles_posix.h), which
// every failure removes, and so does every signal that ends the program, SIGKILL aside.
//
// Everything happens relative to the destination's folder, opened once at the start: a folder
// renamed meanwhile takes the new file along. Replacing, a symbolic link is followed to the file
// it leads to, which is replaced in its own folder, as a shell's redirection writes through it.
#include "system/Destination_posix.h"
#include "system/Exceptions.h"
#include "system/FileLock_posix.h"
#include "system/FileStream.h"
#include "system/HiddenFiles_posix.h"
#include "system/KeepAttributes_posix.h"
#include "system/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set (to anything) by tests: every new file takes the named way, as on a file system that
// cannot make a file without a name.
const char* const kNoUnnamedFilesVariable = "TVL_TEST_NO_TMPFILE";

// The name by which linkat reaches a file that has none. Linking it through its descriptor
// alone (AT_EMPTY_PATH) takes a privilege that a user does not have.
std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

bool UnnamedFilesWanted()
{
    const char* off = std::getenv(kNoUnnamedFilesVariable);
    return !(off && *off) && access("/proc/self/fd", X_OK) == 0;
}

int Code(int result)
{
    return result == 0 ? 0 : errno;
}

// Makes a new name durable. Some file systems cannot sync a folder (EINVAL), and a folder that
// may not be read cannot be opened for it; the data is on disk already then, and only the name
// could be lost in a power cut.
void SyncFolder(int folder)
{
    const int dir = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Among tvl processes, the folder's own for the object's life. A folder that cannot be opened
// for reading, or a file system without locks, goes without.
class FolderLock
{
public:
    explicit FolderLock(int folder) : m_fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0)
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            close(m_fd); // and the lock goes with it
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

// Gives the file under the hidden name temp the name, which must be free, in one step where the
// file system can: of two programs that claim one name, one wins and the other hears EEXIST.
// Returns 0 or the errno of the failure. The caller holds the folder's lock.
int ClaimFreeName(int folder, const char* temp, const std::string& name)
{
    if (renameat2(folder, temp, folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // The file system cannot rename without replacing; a second link fails just as well on a
    // name that is taken.
    if (linkat(folder, temp, folder, name.c_str(), 0) == 0) {
        unlinkat(folder, temp, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Nor has it links (FAT): a look just before the rename is all it allows, and the folder's
    // lock keeps other tvl processes from claiming the name in between.
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return Code(renameat(folder, temp, folder, name.c_str()));
}

} // namespace

// --- TAtomicFileStream -------------------------------------------------------------------------

void TAtomicFileStream::HoldTarget(const TFileStream* source)
{
    if (source && source->IsFile(m_fileName))
        throw EFCreateError(m_fileName, kSameFileAsSource);
    TLinkEnd link = FollowLinks(m_fileName, true, m_fileName);
    // Without replacing, the name itself is claimed, whatever it leads to.
    TPlace* place = &link.origin;
    switch (link.kind) {
    case TLinkEnd::Nothing: // a missing folder is for the new file to report
        break;
    case TLinkEnd::Dangling: // a name taken all the same; replacing replaces the link
        if (m_ifExists == TIfExists::Fail)
            throw EFileExists(m_fileName);
        break;
    case TLinkEnd::Descriptor: // written as a stream, never replaced (DescriptorNamed)
        throw EFCreateError(m_fileName, kNotARegularFile);
    case TLinkEnd::File:
        // Never opened, not even to look: opening a device can act on it (a tape rewinds).
        if (S_ISDIR(link.st.st_mode))
            throw EFCreateError(m_fileName, SysErrorMessage(EISDIR));
        if (!S_ISREG(link.st.st_mode))
            throw EFCreateError(m_fileName, kNotARegularFile);
        if (m_ifExists == TIfExists::Fail)
            throw EFileExists(m_fileName);
        place = &link.end;
        // Opening for writing changes nothing in the file, but fails as creating it would: a
        // read-only file of another user.
        const int fd = openat(place->folder.Get(), place->name.c_str(),
                              O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0)
            throw EFCreateError(m_fileName, SysErrorMessage(errno));
        struct stat st;
        const char* why = nullptr;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) // something else took the name
            why = kNotARegularFile;
        else if (!TryLock(fd))
            why = kLockedByAnother;
        if (why) {
            close(fd);
            throw EFCreateError(m_fileName, why);
        }
        m_target = fd;
        break;
    }
    m_folder = place->folder.Release();
    m_name = place->name;
}

void TAtomicFileStream::CreateTemp()
{
    const int folder = static_cast<int>(m_folder);
    // A replacement starts with no more access than the file it replaces.
    mode_t mode = 0666;
    struct stat old;
    if (m_target >= 0 && fstat(static_cast<int>(m_target), &old) == 0)
        mode = old.st_mode & 0777;
    if (UnnamedFilesWanted()) {
        int fd;
        do
            fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            m_temp.reset(new TFileStream(fd, m_fileName));
            return;
        }
        // A file system without unnamed files says so in one of these ways; a missing or
        // read-only folder is for the user to know about.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw EFCreateError(m_fileName, SysErrorMessage(errno));
    }
    int fd = -1;
    m_tempName = MakeHiddenFile(
        folder,
        [&](const char* name) {
            do
                fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            while (fd < 0 && errno == EINTR);
            return fd >= 0 ? 0 : errno;
        },
        m_fileName);
    TryLock(fd); // nobody else knows the name yet
    m_temp.reset(new TFileStream(fd, m_fileName));
}

void TAtomicFileStream::ReleaseTarget() noexcept
{
    if (m_target >= 0)
        close(static_cast<int>(m_target));
    m_target = -1;
    if (m_folder >= 0) // the hidden file, if any, has been removed before
        close(static_cast<int>(m_folder));
    m_folder = -1;
}

void TAtomicFileStream::ClaimName()
{
    const int fd = static_cast<int>(m_temp->m_handle);
    const int folder = static_cast<int>(m_folder);
    if (m_target >= 0)
        m_notKept = KeepAttributes(fd, static_cast<int>(m_target), m_fileName);
    m_temp->FlushToDisk();

    if (m_tempName.empty() && m_ifExists == TIfExists::Fail) {
        // A second link fails on a name that is taken: one of two racers wins.
        EndingSignalsHeld held;
        if (linkat(AT_FDCWD, ProcPath(fd).c_str(), folder, m_name.c_str(), AT_SYMLINK_FOLLOW) !=
            0) {
            if (errno == EEXIST)
                throw EFileExists(m_fileName);
            throw EFCreateError(m_fileName, SysErrorMessage(errno));
        }
    } else if (m_tempName.empty()) {
        // rename() is what replaces a file in one step, and it takes a file with a name.
        const std::string unnamed = ProcPath(fd);
        const std::string temp = MakeHiddenFile(
            folder,
            [&](const char* name) {
                return Code(linkat(AT_FDCWD, unnamed.c_str(), folder, name, AT_SYMLINK_FOLLOW));
            },
            m_fileName);
        const int code = RenameHiddenFile(folder, temp, [&](const char* name) {
            return Code(renameat(folder, name, folder, m_name.c_str()));
        });
        if (code != 0) {
            RemoveHiddenFile(folder, temp);
            throw EFCreateError(m_fileName, SysErrorMessage(code));
        }
    } else {
        const bool replace = m_ifExists == TIfExists::Replace;
        std::optional<FolderLock> lock; // taken before the signals are held: it may have to wait
        if (!replace)
            lock.emplace(folder);
        const int code = RenameHiddenFile(folder, m_tempName, [&](const char* name) {
            return replace ? Code(renameat(folder, name, folder, m_name.c_str()))
                           : ClaimFreeName(folder, name, m_name);
        });
        if (code == EEXIST)
            throw EFileExists(m_fileName);
        if (code != 0)
            throw EFCreateError(m_fileName, SysErrorMessage(code));
        m_tempName.clear();
    }
    m_committed = true;
    m_temp->Close();
    SyncFolder(folder);
}

void TAtomicFileStream::DiscardTemp() noexcept
{
    m_temp.reset(); // a file without a name goes with its descriptor
    if (m_tempName.empty())
        return;
    RemoveHiddenFile(static_cast<int>(m_folder), m_tempName);
    m_tempName.clear();
}

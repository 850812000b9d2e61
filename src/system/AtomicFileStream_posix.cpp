// How a new file is made and named on POSIX (TAtomicFileStream). It is made without a name
// (O_TMPFILE) in its destination's folder, and linked in under its name once it is whole and on
// disk: a kill, a crash or a power cut in the meantime leaves nothing behind. Where the file
// system cannot do that, it has a hidden temporary name until then, which every failure removes,
// and so do the signals that end a program from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// before the process dies of them.
#include "system/Exceptions.h"
#include "system/FileLock_posix.h"
#include "system/FileStream.h"
#include "system/Paths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

EFileExists::EFileExists(const std::string& fileName)
    : EFCreateError(fileName, SysErrorMessage(EEXIST))
{
}

namespace {

// Set (to anything) by tests: every new file takes the named way, as on a file system that
// cannot make a file without a name.
const char* const kNoUnnamedFilesVariable = "TVL_TEST_NO_TMPFILE";

// --- Named temporary files and the signals that end the program --------------------------------

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// What the signal handler reads: fixed buffers and lock-free flags, nothing that allocates.
struct TempSlot
{
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
TempSlot gTempSlots[4];
int gTempCount = 0;
bool gHandled[kEndingSignalCount];
struct sigaction gPrevious[kEndingSignalCount];

extern "C" void RemoveTempFilesAndDie(int signal)
{
    for (TempSlot& slot : gTempSlots)
        if (slot.used.load())
            unlink(slot.path);
    // Dying of the same signal keeps the exit status what the sender expects. The signal is
    // blocked while this runs, so it ends the process as soon as the handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Keeps the ending signals from this thread for its life, so that a name is given, or its
// record changed, whole; a signal that came meanwhile is handled when it ends.
class EndingSignalsHeld
{
public:
    EndingSignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kEndingSignals)
            sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &m_previous);
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

// Records a temporary file for the handler, which comes in for the first one. A signal that the
// program ignores (nohup) or handles itself is left as it is. From one thread at a time.
void RecordTempFile(const std::string& path)
{
    EndingSignalsHeld held;
    if (path.size() >= PATH_MAX)
        return; // cannot be: the system takes no longer path
    for (TempSlot& slot : gTempSlots) {
        if (slot.used.load())
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true);
        if (gTempCount++ > 0)
            return;
        struct sigaction handler = {};
        handler.sa_handler = RemoveTempFilesAndDie;
        sigemptyset(&handler.sa_mask);
        for (int s : kEndingSignals)
            sigaddset(&handler.sa_mask, s);
        for (int i = 0; i < kEndingSignalCount; ++i) {
            struct sigaction current;
            sigaction(kEndingSignals[i], nullptr, &current);
            gHandled[i] = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
            if (gHandled[i])
                sigaction(kEndingSignals[i], &handler, &gPrevious[i]);
        }
        return;
    }
}

// The file is gone or has its final name: the handler has nothing more to remove, and goes when
// no temporary file is left.
void ForgetTempFile(const std::string& path)
{
    EndingSignalsHeld held;
    for (TempSlot& slot : gTempSlots) {
        if (!slot.used.load() || path != slot.path)
            continue;
        slot.used.store(false);
        if (--gTempCount > 0)
            return;
        for (int i = 0; i < kEndingSignalCount; ++i)
            if (gHandled[i])
                sigaction(kEndingSignals[i], &gPrevious[i], nullptr);
        return;
    }
}

// A hidden, unique name in folder (ending with its separator).
std::string TempNameIn(const std::string& folder)
{
    static std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return folder + ".tvl-" + suffix + ".tmp";
}

// Makes a new file under a hidden, unique name in the folder of fileName, so that the final
// rename never crosses file systems. Returns the descriptor and sets tempName.
int CreateNamedTemp(const std::string& fileName, std::string& tempName)
{
    const std::string folder = ExtractFilePath(fileName);
    int code = EEXIST;
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        tempName = TempNameIn(folder);
        const int fd =
            open(tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            RecordTempFile(tempName);
            TryLock(fd); // nobody else knows the name yet
            return fd;
        }
        code = errno;
    }
    throw EFCreateError(fileName, SysErrorMessage(code));
}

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

// The new file takes the owner, group and permissions of the one it replaces, as an overwrite
// would have kept them, as far as this process may set them: an owner that only root may give
// is no failure. The set-user-ID and set-group-ID bits stay only with the owner and group they
// came with, never on a file that someone else now owns.
void KeepAttributes(int fd, int target)
{
    struct stat old;
    if (fstat(target, &old) != 0)
        throw EWriteError(SysErrorMessage(errno));
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM && errno != EINVAL)
        throw EWriteError(SysErrorMessage(errno));
    struct stat now;
    if (fstat(fd, &now) != 0)
        throw EWriteError(SysErrorMessage(errno));
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (fchmod(fd, mode) != 0)
        throw EWriteError(SysErrorMessage(errno));
}

// Makes a new name durable. Some file systems cannot sync a folder (EINVAL); the data is on
// disk already then, and only the name could be lost in a power cut.
void SyncFolder(const std::string& folder)
{
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Gives the named file temp the name fileName, which must be free, in one step where the file
// system can: of two programs that claim one name, one wins and the other hears EEXIST. Returns
// 0 or the errno of the failure.
int ClaimFreeName(const std::string& temp, const std::string& fileName)
{
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, fileName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // The file system cannot rename without replacing; a second link fails just as well on a
    // name that is taken.
    if (link(temp.c_str(), fileName.c_str()) == 0) {
        unlink(temp.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Nor has it links (FAT): a look just before the rename is all it allows.
    struct stat st;
    if (lstat(fileName.c_str(), &st) == 0)
        return EEXIST;
    return rename(temp.c_str(), fileName.c_str()) == 0 ? 0 : errno;
}

} // namespace

// --- TAtomicFileStream -------------------------------------------------------------------------

void TAtomicFileStream::HoldTarget(const TFileStream* source)
{
    if (source && source->IsFile(m_fileName))
        throw EFCreateError(m_fileName, kSameFileAsSource);
    struct stat st;
    if (stat(m_fileName.c_str(), &st) != 0) {
        const int code = errno;
        if (code != ENOENT && code != ELOOP)
            throw EFCreateError(m_fileName, SysErrorMessage(code));
        // Nothing there (a missing folder is for the new file to report), or a symbolic link
        // that leads nowhere: that name is taken all the same, and replacing replaces the link.
        if (m_ifExists == TIfExists::Fail && lstat(m_fileName.c_str(), &st) == 0)
            throw EFileExists(m_fileName);
        return;
    }
    // Never opened, not even to look: opening a device can act on it (a tape rewinds).
    if (S_ISDIR(st.st_mode))
        throw EFCreateError(m_fileName, SysErrorMessage(EISDIR));
    if (!S_ISREG(st.st_mode))
        throw EFCreateError(m_fileName, kNotARegularFile);
    if (m_ifExists == TIfExists::Fail)
        throw EFileExists(m_fileName);
    // Opening for writing changes nothing in the file, but fails as creating it would: a
    // read-only file of another user.
    const int fd = open(m_fileName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EFCreateError(m_fileName, SysErrorMessage(errno));
    const char* why = nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) // something else took the name meanwhile
        why = kNotARegularFile;
    else if (!TryLock(fd))
        why = kLockedByAnother;
    if (why) {
        close(fd);
        throw EFCreateError(m_fileName, why);
    }
    m_target = fd;
}

void TAtomicFileStream::CreateTemp()
{
    std::string folder = ExtractFilePath(m_fileName);
    if (folder.empty())
        folder = ".";
    if (UnnamedFilesWanted()) {
        int fd;
        do
            fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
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
    const int fd = CreateNamedTemp(m_fileName, m_tempName);
    m_temp.reset(new TFileStream(fd, m_tempName));
}

void TAtomicFileStream::ReleaseTarget() noexcept
{
    if (m_target >= 0)
        close(static_cast<int>(m_target));
    m_target = -1;
}

void TAtomicFileStream::ClaimName()
{
    const int fd = static_cast<int>(m_temp->m_handle);
    if (m_target >= 0)
        KeepAttributes(fd, static_cast<int>(m_target));
    m_temp->FlushToDisk();

    // An interrupt from here on comes too late to stop anything: it waits until the file has its
    // name, or until the failure has been cleaned up.
    EndingSignalsHeld held;
    if (m_tempName.empty()) {
        const std::string unnamed = ProcPath(fd);
        if (m_ifExists == TIfExists::Fail) {
            if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, m_fileName.c_str(),
                       AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST)
                    throw EFileExists(m_fileName);
                throw EFCreateError(m_fileName, SysErrorMessage(errno));
            }
        } else {
            // rename() is what replaces a file in one step, and it takes a file with a name.
            std::string temp;
            int code = EEXIST;
            for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
                temp = TempNameIn(ExtractFilePath(m_fileName));
                code = linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, temp.c_str(),
                              AT_SYMLINK_FOLLOW) == 0
                           ? 0
                           : errno;
            }
            if (code != 0)
                throw EFCreateError(m_fileName, SysErrorMessage(code));
            RecordTempFile(temp);
            if (rename(temp.c_str(), m_fileName.c_str()) != 0) {
                code = errno;
                unlink(temp.c_str());
                ForgetTempFile(temp);
                throw EFCreateError(m_fileName, SysErrorMessage(code));
            }
            ForgetTempFile(temp);
        }
    } else {
        const int code = m_ifExists == TIfExists::Fail
                             ? ClaimFreeName(m_tempName, m_fileName)
                             : (rename(m_tempName.c_str(), m_fileName.c_str()) == 0 ? 0 : errno);
        if (code == EEXIST)
            throw EFileExists(m_fileName);
        if (code != 0)
            throw EFCreateError(m_fileName, SysErrorMessage(code));
        ForgetTempFile(m_tempName);
        m_tempName.clear();
    }
    m_committed = true;
    m_temp->Close();
    SyncFolder(ExtractFilePath(m_fileName));
}

void TAtomicFileStream::DiscardTemp() noexcept
{
    m_temp.reset(); // a file without a name goes with its descriptor
    if (m_tempName.empty())
        return;
    unlink(m_tempName.c_str());
    ForgetTempFile(m_tempName);
    m_tempName.clear();
}

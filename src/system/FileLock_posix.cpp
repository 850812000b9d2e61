/*
 * Both lock calls go through one flock helper that never waits, differing only in the kind asked
 * for.
 */
#include "system/FileLock_posix.h"

#include <cerrno>
#include <sys/file.h>

const char* const kLockedByAnother = "The file is locked by another process";

namespace {

bool TryFlock(int fd, int kind)
{
    if (flock(fd, kind | LOCK_NB) == 0)
        return true;
    // EWOULDBLOCK alone gives false; ENOLCK, say, gives true with no lock held.
    return errno != EWOULDBLOCK;
}

} // namespace

bool TryLock(int fd)
{
    return TryFlock(fd, LOCK_EX);
}

bool TryLockShared(int fd)
{
    return TryFlock(fd, LOCK_SH);
}

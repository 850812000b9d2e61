// The lock by which a POSIX file stream holds its file: an advisory lock (flock), which keeps out
// every other program that asks for it, as this one does. Inside src/system only.
#pragma once

// flock's EWOULDBLOCK reads "Resource temporarily unavailable", which tells a user nothing.
extern const char* const kLockedByAnother; // "The file is locked by another process"

// Takes the lock without waiting. Only a lock held elsewhere is a failure: a file system that
// has no locks at all (some network and FUSE mounts) still lets the copy run.
bool TryLock(int fd);

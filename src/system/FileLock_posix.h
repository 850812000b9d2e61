// The locks by which POSIX file streams hold their files: advisory locks (flock), which keep out
// every other program that asks for them, as this one does. A writer holds its file alone; readers
// share theirs with other readers, and keep writers out. Inside src/system only.
#pragma once

// flock's EWOULDBLOCK reads "Resource temporarily unavailable", which tells a user nothing.
extern const char* const kLockedByAnother; // "The file is locked by another process"

// Take the lock without waiting: TryLock a writer's, alone; TryLockShared a reader's, beside
// other readers. Only a lock held elsewhere is a failure: a file system that has no locks at all
// (some network and FUSE mounts) still lets the copy run.
bool TryLock(int fd);
bool TryLockShared(int fd);

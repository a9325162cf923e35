// Advisory file locks, on file systems that give them and on those that
// give none.
#pragma once

namespace platform {

enum class FileLock {
    Held,           // this descriptor holds it now
    HeldElsewhere,  // another holds it (EWOULDBLOCK)
    Unsupported,    // the file system gives no locks: go on without one
};

// The lock `how` (LOCK_EX or LOCK_SH) on fd, taken without waiting.  Only
// EWOULDBLOCK means that another holds it; any other failure (ENOLCK,
// EOPNOTSUPP, EINVAL on some network and FUSE file systems) that the file
// system gives no locks.
FileLock TryLockFile(int fd, int how);

// The lock call of TryLockFile, flock(2) unless replaced: tests play a file
// system without locks with it.  Null restores flock.  Not for use while
// files are locked on other threads.
using LockCall = int (*)(int fd, int operation);
void SetLockCall(LockCall call);

}  // namespace platform

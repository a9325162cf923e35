// Internals of the saved IP address, shared with the tests.
#pragma once

namespace kvl::savedaddr {

// The lock call of the settings file's saves, flock(2) unless replaced:
// tests play a file system without advisory locks with it, or one whose
// flock is a lock on the whole file owned by the open file (NFS).  A save
// locks its temporary file exclusively through a descriptor open for
// writing; the cleanup of what killed saves left asks for a shared lock on
// a read-only one.  Both ask without waiting (LOCK_NB).  Null restores
// flock.  Not for use while a save runs on another thread.
using LockCall = int (*)(int fd, int operation);
void SetLockCall(LockCall call);

}  // namespace kvl::savedaddr

// Internals of the saved IP address, shared with the tests.
#pragma once

namespace kvl::savedaddr {

// The lock call of the settings file's saves, flock(2) unless replaced:
// tests play a file system without advisory locks with it.  Null restores
// flock.  Not for use while a save runs on another thread.
using LockCall = int (*)(int fd, int operation);
void SetLockCall(LockCall call);

}  // namespace kvl::savedaddr

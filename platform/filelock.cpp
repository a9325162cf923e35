#include "filelock.h"

#include <atomic>
#include <cerrno>
#include <sys/file.h>

namespace platform {

namespace {
std::atomic<LockCall> g_lockCall{nullptr};
}  // namespace

FileLock TryLockFile(int fd, int how) {
    const LockCall call = g_lockCall.load();
    for (;;) {
        if ((call ? call : &::flock)(fd, how | LOCK_NB) == 0)
            return FileLock::Held;
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? FileLock::HeldElsewhere : FileLock::Unsupported;
    }
}

void SetLockCall(LockCall call) { g_lockCall.store(call); }

}  // namespace platform

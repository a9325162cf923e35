// A file system without advisory locks for the .dat files: while a
// FailingLocks lives, their lock call fails with the error given, as flock
// does where the file system has no locks (ENOLCK, EOPNOTSUPP, EINVAL), or
// as if another held every lock (EWOULDBLOCK).
#pragma once

#include "WaveFile.h"

#include <cerrno>

namespace wavetest {

class FailingLocks {
public:
    explicit FailingLocks(int err) {
        s_errno = err;
        wave::SetLockCall(&Fail);
    }
    ~FailingLocks() { wave::SetLockCall(nullptr); }
    FailingLocks(const FailingLocks&) = delete;
    FailingLocks& operator=(const FailingLocks&) = delete;

private:
    static int Fail(int, int) {
        errno = s_errno;
        return -1;
    }
    static inline int s_errno = 0;
};

}  // namespace wavetest

// A file system without advisory locks, for the code whose lock call a test
// can replace (a setter taking int (*)(int fd, int operation), null
// restoring flock): while a FailingLocks lives, those lock calls fail with
// the error given, as flock does where the file system has no locks
// (ENOLCK, EOPNOTSUPP, EINVAL), or as if another held every lock
// (EWOULDBLOCK).  It counts the calls.
#pragma once

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <vector>

class FailingLocks {
public:
    using LockCall = int (*)(int fd, int operation);
    using Setter = void (*)(LockCall);

    FailingLocks(int err, std::initializer_list<Setter> setters) : m_setters(setters) {
        s_errno = err;
        s_calls = 0;
        for (Setter set : m_setters)
            set(&Fail);
    }
    ~FailingLocks() {
        for (Setter set : m_setters)
            set(nullptr);
    }
    FailingLocks(const FailingLocks&) = delete;
    FailingLocks& operator=(const FailingLocks&) = delete;

    // Lock calls made since it was made.
    static int Calls() { return s_calls; }

private:
    static int Fail(int, int) {
        ++s_calls;
        errno = s_errno;
        return -1;
    }
    std::vector<Setter> m_setters;
    static inline std::atomic<int> s_errno{0};
    static inline std::atomic<int> s_calls{0};
};

// A file system without advisory locks, for the code whose lock calls a
// test can replace: setters taking a call of flock(2)'s shape,
// int (*)(int fd, int operation), and setters taking a record lock call of
// fcntl(2)'s, int (*)(int fd, int cmd, struct flock*), null restoring the
// system's.  While a FailingLocks lives, those calls fail with the error
// given, as they do where the file system has no locks (ENOLCK,
// EOPNOTSUPP, EINVAL), or as if another held every lock (EWOULDBLOCK).  It
// counts the calls.
#pragma once

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <vector>

struct flock;

class FailingLocks {
public:
    using LockCall = int (*)(int fd, int operation);
    using Setter = void (*)(LockCall);
    using RecordLockCall = int (*)(int fd, int cmd, struct flock* lock);
    using RecordSetter = void (*)(RecordLockCall);

    FailingLocks(int err, std::initializer_list<Setter> setters, std::initializer_list<RecordSetter> recordSetters = {})
        : m_setters(setters), m_recordSetters(recordSetters) {
        s_errno = err;
        s_calls = 0;
        for (Setter set : m_setters)
            set(&Fail);
        for (RecordSetter set : m_recordSetters)
            set(&FailRecord);
    }
    ~FailingLocks() {
        for (Setter set : m_setters)
            set(nullptr);
        for (RecordSetter set : m_recordSetters)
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
    static int FailRecord(int, int, struct flock*) { return Fail(0, 0); }
    std::vector<Setter> m_setters;
    std::vector<RecordSetter> m_recordSetters;
    static inline std::atomic<int> s_errno{0};
    static inline std::atomic<int> s_calls{0};
};

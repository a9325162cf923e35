// A file system whose flock(2) is a record lock of the whole file owned by
// the open file, as NFS makes it: it conflicts with the record locks that
// any other open file of the same file takes (SQLite's among them, in the
// same process too), and an exclusive one needs a descriptor open for
// writing (EBADF otherwise).  Record locks themselves behave as on a local
// disk there.  While an NfsFlock lives, the lock calls of flock's shape of
// the setters given (null restoring flock) are NfsLikeFlock.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <sys/file.h>
#include <vector>

inline int NfsLikeFlock(int fd, int operation) {
    struct flock whole {};
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;   // to the end of the file, however far it grows
    whole.l_type = (operation & LOCK_EX) ? F_WRLCK : (operation & LOCK_SH) ? F_RDLCK : F_UNLCK;
    const int r = ::fcntl(fd, (operation & LOCK_NB) ? F_OFD_SETLK : F_OFD_SETLKW, &whole);
    if (r != 0 && errno == EACCES)
        errno = EWOULDBLOCK;   // flock's word for a lock held elsewhere
    return r;
}

class NfsFlock {
public:
    using LockCall = int (*)(int fd, int operation);
    using Setter = void (*)(LockCall);
    explicit NfsFlock(std::initializer_list<Setter> setters) : m_setters(setters) {
        for (Setter set : m_setters)
            set(&NfsLikeFlock);
    }
    ~NfsFlock() {
        for (Setter set : m_setters)
            set(nullptr);
    }
    NfsFlock(const NfsFlock&) = delete;
    NfsFlock& operator=(const NfsFlock&) = delete;

private:
    std::vector<Setter> m_setters;
};

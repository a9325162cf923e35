#include "filelock.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<LockCall> g_lockCall{nullptr};
std::atomic<RecordLockCall> g_recordLockCall{nullptr};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file `name` leads to is still `own`.
bool StillNamed(const QByteArray& name, const struct stat& own) {
    struct stat named {};
    return ::lstat(name.constData(), &named) == 0 && SameFile(own, named);
}

int RecordLock(int fd, int cmd, struct flock* lock) { return ::fcntl(fd, cmd, lock); }

static_assert(sizeof(off_t) == 8, "the claim's byte lies past 4 GiB");

// The claim's lock without waiting: LOCK_EX a write lock (its descriptor
// open for writing), LOCK_SH a read lock; a record lock owned by the open
// file on kClaimByte.
FileLock TryClaim(int fd, int how) {
    const RecordLockCall call = g_recordLockCall.load();
    struct flock byte {};
    byte.l_whence = SEEK_SET;
    byte.l_start = off_t(kClaimByte);
    byte.l_len = 1;
    byte.l_type = how == LOCK_EX ? F_WRLCK : F_RDLCK;
    int r;
    while ((r = (call ? call : &RecordLock)(fd, F_OFD_SETLK, &byte)) != 0 && errno == EINTR) {
    }
    if (r == 0)
        return FileLock::Held;
    // A record lock held elsewhere fails with EAGAIN or EACCES; any other
    // failure means that the file system gives none (as for TryLockFile;
    // also EINVAL from a kernel without locks owned by the open file).
    return errno == EAGAIN || errno == EACCES ? FileLock::HeldElsewhere : FileLock::Unsupported;
}

}  // namespace

FileLock TryLockFile(int fd, int how) {
    const LockCall call = g_lockCall.load();
    int r;
    while ((r = (call ? call : &::flock)(fd, how | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r == 0)
        return FileLock::Held;
    return errno == EWOULDBLOCK ? FileLock::HeldElsewhere : FileLock::Unsupported;
}

void SetLockCall(LockCall call) { g_lockCall.store(call); }

void SetRecordLockCall(RecordLockCall call) { g_recordLockCall.store(call); }

bool ClaimNewFile(const std::function<QString()>& nextName, ClaimedFile& file, int* err) {
    int why = EAGAIN;
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.name = QFile::encodeName(nextName());
        file.fd = ::open(file.name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0) {
            why = errno;
            if (why == EEXIST)
                continue;
            break;
        }
        if (::fstat(file.fd, &file.st) != 0) {
            why = errno;
            ::unlink(file.name.constData());
            CloseClaimedFile(file);
            break;
        }
        // A cleanup may have taken the new file between its creation and
        // the claim (and removes it, if this does not first): another name.
        if (TryClaim(file.fd, LOCK_EX) != FileLock::HeldElsewhere && StillNamed(file.name, file.st))
            return true;
        DiscardClaimedFile(file);
        why = EAGAIN;
    }
    file.name.clear();
    if (err)
        *err = why;
    return false;
}

void DiscardClaimedFile(ClaimedFile& file) {
    if (file.fd >= 0 && StillNamed(file.name, file.st))
        ::unlink(file.name.constData());
    CloseClaimedFile(file);
}

void CloseClaimedFile(ClaimedFile& file) {
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
}

int RemoveUnclaimedFiles(const QString& folder, const QByteArray& prefix,
                         const std::function<bool(QByteArrayView rest)>& isRest) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    const int at = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || !isRest(name.sliced(prefix.size())))
            continue;
        // Only a plain file of this user's that no claim holds any more: its
        // read lock on the claim's byte keeps out a claim that comes after.
        const int fd = ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            TryClaim(fd, LOCK_SH) == FileLock::Held &&
            ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named) &&
            ::unlinkat(at, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

void SyncFolder(const QString& folder, int (*sync)(int fd)) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (sync ? sync : &::fsync)(fd);
        ::close(fd);
    }
}

bool FollowLinks(const QString& path, LinkTarget& target, int* err) {
    // Put together as the system reads it, never cleaned: a ".." after a
    // link to a folder is the link target's parent.
    QString at = path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
    // As many links as the system follows in one path; one more is a loop.
    constexpr int kMaxLinks = 40;
    bool ended = false;
    for (int hop = 0; hop <= kMaxLinks && !ended; ++hop) {
        char read[PATH_MAX];
        const ssize_t n = ::readlink(QFile::encodeName(at).constData(), read, sizeof read);
        if (n <= 0 || size_t(n) >= sizeof read) {
            ended = true;   // no link (or one no file operation could follow)
        } else if (hop < kMaxLinks) {
            const QString next = QFile::decodeName(QByteArray(read, n));
            at = next.startsWith(u'/') ? next : at.left(at.lastIndexOf(u'/') + 1) + next;
        }
    }
    if (!ended) {
        if (err)
            *err = ELOOP;
        return false;
    }
    const qsizetype slash = at.lastIndexOf(u'/');
    target.path = at;
    target.folder = slash > 0 ? at.left(slash) : QStringLiteral("/");
    target.name = at.mid(slash + 1);
    return true;
}

}  // namespace platform

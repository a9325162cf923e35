#include "filelock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<LockCall> g_lockCall{nullptr};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file `name` leads to is still `own`.
bool StillNamed(const QByteArray& name, const struct stat& own) {
    struct stat named {};
    return ::lstat(name.constData(), &named) == 0 && SameFile(own, named);
}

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
        // the lock (and removes it, if this does not first): another name.
        if (TryLockFile(file.fd, LOCK_EX) != FileLock::HeldElsewhere && StillNamed(file.name, file.st))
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

int RemoveUnclaimedFiles(const QString& folder, const QRegularExpression& pattern) {
    const QDir dir(folder);
    int removed = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray file = QFile::encodeName(dir.absoluteFilePath(name));
        // Only a plain file of this user's that no claim holds any more.
        const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            TryLockFile(fd, LOCK_EX) == FileLock::Held && StillNamed(file, held) && ::unlink(file.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

void SyncFolder(const QString& folder, int (*sync)(int fd)) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (sync ? sync : &::fsync)(fd);
        ::close(fd);
    }
}

QString LinkTargetPath(const QString& path) {
    // Put together as the system reads it, never cleaned: a ".." after a
    // link to a folder is the link target's parent.
    QString at = path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
    // As many links as the system follows in one path.
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(QFile::encodeName(at).constData(), target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target)
            break;
        const QString next = QFile::decodeName(QByteArray(target, n));
        at = next.startsWith(u'/') ? next : at.left(at.lastIndexOf(u'/') + 1) + next;
    }
    return at;
}

}  // namespace platform

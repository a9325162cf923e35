// Advisory file locks, on file systems that give them and on those that
// give none, and the new files of a replacement that they keep apart from
// the remains of one that was killed.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/stat.h>

class QRegularExpression;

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

// A new file under a name nobody else used: created exclusively (O_EXCL)
// and held under an exclusive lock from just after its creation until its
// descriptor is closed, so that RemoveUnclaimedFiles never takes it while
// it is in use.  Where the file system gives no locks it is held unlocked.
struct ClaimedFile {
    int fd = -1;          // read-write, close-on-exec; holds the lock
    QByteArray name;      // its path, encoded
    struct stat st {};    // the file, to know it again by
};

// Makes the file (`file` holding none yet) under the first name `nextName`
// gives that is free (a
// name is asked for again when a cleanup took the file before its lock,
// at most 100 names).  False, with the errno-style reason in *err, when it
// cannot be made (no such folder, no permission, a read-only file system,
// a name too long ...).
bool ClaimNewFile(const std::function<QString()>& nextName, ClaimedFile& file, int* err);

// Removes the file while its name still leads to it, and closes it.
void DiscardClaimedFile(ClaimedFile& file);

// Closes its descriptor: the lock goes, the file stays.
void CloseClaimedFile(ClaimedFile& file);

// Removes the files of `folder` whose whole names match `pattern` that are
// the remains of claims (ClaimNewFile) whose holders were killed: plain
// files of this user whose lock it gets.  Nothing else is touched: links,
// folders, files a running claim holds, and on a file system without
// advisory locks every file (there a remain cannot be told from a file in
// use).  Returns how many were removed.
int RemoveUnclaimedFiles(const QString& folder, const QRegularExpression& pattern);

// Puts a folder's entries (a rename in it) on the disk, best effort: with
// `sync` (fsync(2) when null).
void SyncFolder(const QString& folder, int (*sync)(int fd) = nullptr);

// The file a path leads to through symbolic links (a chain of them
// followed; a relative target read from its link's folder), absolute,
// whether or not it exists; the path itself, absolute, when it is no link.
QString LinkTargetPath(const QString& path);

}  // namespace platform

// Advisory file locks, on file systems that give them and on those that
// give none, and the new files of a replacement that they keep apart from
// the remains of one that was killed.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <sys/stat.h>

struct flock;

namespace platform {

enum class FileLock {
    Held,           // this descriptor holds it now
    HeldElsewhere,  // another holds it (EWOULDBLOCK)
    Unsupported,    // the file system gives no locks: go on without one
};

// The lock `how` (LOCK_EX or LOCK_SH) on the whole file fd (flock(2)),
// taken without waiting.  Only EWOULDBLOCK means that another holds it; any
// other failure (ENOLCK, EOPNOTSUPP, EINVAL on some network and FUSE file
// systems) that the file system gives no locks.
FileLock TryLockFile(int fd, int how);

// The lock call of TryLockFile, flock(2) unless replaced: tests play file
// systems with it (one without locks, one where flock is a record lock of
// the whole file, as on NFS).  Null restores flock.  Not for use while
// files are locked on other threads.
using LockCall = int (*)(int fd, int operation);
void SetLockCall(LockCall call);

// The record lock call of the claims below, fcntl(2) with F_OFD_SETLK
// unless replaced, for the same tests.  Null restores fcntl.
using RecordLockCall = int (*)(int fd, int cmd, struct flock* lock);
void SetRecordLockCall(RecordLockCall call);

// A new file under a name nobody else used: created exclusively (O_EXCL)
// and claimed from just after its creation until its descriptor is closed,
// so that RemoveUnclaimedFiles never takes it while it is in use.
//
// The claim is a record lock owned by the open file (an OFD lock: no other
// descriptor's close drops it) on one byte, kClaimByte, far past every byte
// that the file's content, or an SQLite database in it, reads, writes or
// locks (SQLite locks bytes from 1 GiB on): another program may open and
// lock the file as it likes.  On NFS it is a lock of the server's, so that a
// killed holder's claim goes with its process there too; on file systems
// that enforce byte-range locks on writes (SMB) it holds up no write.  A
// whole-file lock (flock) would shut SQLite out of the file where flock is
// a record lock of the whole file (NFS) or an enforced one (SMB).  Where
// the file system gives no record locks the file is held unlocked.
inline constexpr long long kClaimByte = 1LL << 62;

struct ClaimedFile {
    int fd = -1;          // read-write, close-on-exec; holds the claim
    QByteArray name;      // its path, encoded
    struct stat st {};    // the file, to know it again by
};

// Makes the file (`file` holding none yet) under the first name `nextName`
// gives that is free (a name is asked for again when a cleanup took the
// file before its claim, at most 100 names).  False, with the errno-style
// reason in *err, when it cannot be made (no such folder, no permission, a
// read-only file system, a name too long ...).
bool ClaimNewFile(const std::function<QString()>& nextName, ClaimedFile& file, int* err);

// Removes the file while its name still leads to it, and closes it.
void DiscardClaimedFile(ClaimedFile& file);

// Closes its descriptor: the claim goes, the file stays.
void CloseClaimedFile(ClaimedFile& file);

// Removes the files of `folder` whose names are `prefix` (encoded) followed
// by a rest that `isRest` accepts, and that are the remains of claims
// (ClaimNewFile) whose holders were killed: plain files of this user that
// no claim holds.  Names are matched as they are read from the folder,
// before any file is looked at, so that a folder of many other files costs
// no more than reading their names.  Nothing else is touched: links,
// folders, other users' files, files a running claim holds, and on a file
// system without record locks every file (there a remain cannot be told
// from a file in use).  Returns how many were removed.
int RemoveUnclaimedFiles(const QString& folder, const QByteArray& prefix,
                         const std::function<bool(QByteArrayView rest)>& isRest);

// Puts a folder's entries (a rename in it) on the disk, best effort: with
// `sync` (fsync(2) when null).
void SyncFolder(const QString& folder, int (*sync)(int fd) = nullptr);

// Where a path leads through symbolic links: a chain of them followed to its
// end, a relative target read from its link's folder, put together as the
// system reads it and never cleaned (a ".." after a link to a folder is the
// link target's parent), absolute, whether or not the file exists; the
// path itself, absolute, when it is no link.
struct LinkTarget {
    QString path;     // the file
    QString folder;   // its folder: `path` up to its last '/' ("/" for the root)
    QString name;     // its name in that folder
};
// False, with ELOOP in *err, when the links do not end within as many as
// the system follows in one path (a loop of links).
bool FollowLinks(const QString& path, LinkTarget& target, int* err = nullptr);

}  // namespace platform

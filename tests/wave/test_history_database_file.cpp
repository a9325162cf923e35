// What a history opening leaves on the disk, whatever ends it: openings
// killed part-way (in a process of their own, history_opening_child) leave
// hidden files that the next opening removes, never one that a running
// opening holds; the new database reaches the disk before it takes the old
// one's place; a database that is a symbolic link stays one; a name that
// fits the file system opens however long; a folder that cannot be written
// says why.
#include "HistoryReplay.h"
#include "history_test_util.h"

#include "../failing_locks.h"
#include "../nfs_flock.h"

#include <filelock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace histtest;
namespace replay = wave::replay;

namespace {

struct stat StatOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

class HistoryDatabaseFile : public ::testing::Test {
protected:
    GbkCharset gbk;
    QTemporaryDir dir;

    QString PathOf(const QString& name) const { return dir.filePath(name); }

    // A history file of `rows` rows, several import pieces long from a few
    // thousand rows on.
    QString WriteCsv(const QString& name, int rows) {
        const QString path = PathOf(name);
        QFile::remove(path);
        Append(path, RunBytes(RawPara(8), rows));
        return path;
    }

    // A file claimed as an opening under way claims its new database.
    static bool ClaimAs(const QString& path, platform::ClaimedFile& claim) {
        int err = 0;
        return platform::ClaimNewFile([&] { return path; }, claim, &err);
    }

    replay::ImportResult Open(const QString& csv, const QString& dbPath, QString* reason = nullptr) {
        replay::HistoryFile file;
        return replay::ImportHistoryFile(csv, dbPath, file, reason);
    }

    // The rows of the database at `dbPath`.
    qint64 RowsIn(const QString& dbPath) {
        CAdoDatabase db;
        db.SetConnectionString(QStringLiteral("SQLite"), dbPath, QString());
        if (!db.Open())
            return -1;
        qint64 low = 0, high = 0;
        return db.GetPidRange(replay::kTable, low, high) ? high - low + 1 : 0;
    }

    // The opening in a process of its own, which kills itself once it read
    // `killAfter` bytes (-1: never; 0: at the first piece) or runs as `user`
    // (-1: as this one).
    // Its printed result and reason, or "killed".
    // With nfsFlock its flock is a whole-file record lock, as on NFS.
    static QString OpenInChild(const QString& csv, const QString& dbPath, qint64 killAfter, int user = -1,
                               bool nfsFlock = false) {
        QStringList args{csv, dbPath};
        if (nfsFlock)
            args << QStringLiteral("--nfs-flock");
        if (killAfter >= 0)
            args << QStringLiteral("--kill-after") << QString::number(killAfter);
        if (user >= 0)
            args << QStringLiteral("--user") << QString::number(user);
        QProcess child;
        child.start(QStringLiteral(HISTORY_OPENING_CHILD), args);
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished(10000);
            return QStringLiteral("hung");
        }
        if (child.exitStatus() == QProcess::CrashExit)
            return QStringLiteral("killed");
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }
};

// Copies of the program killed while they built the database leave their
// hidden files (the database an earlier opening built whole); the next
// opening removes them, but not the file of an opening still under way
// (whose lock another process holds), nor anything else.  Where the file
// system gives no locks, nothing is removed: a killed opening's file cannot
// be told from a running one's.
TEST_F(HistoryDatabaseFile, OpeningsKilledPartWayLeaveNothingTheNextOpeningKeeps) {
    const QString csv = WriteCsv(QStringLiteral("run.csv"), 6000);
    ASSERT_GT(QFileInfo(csv).size(), 4 * replay::kImportPieceBytes);
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
    const QByteArray built = ReadAll(dbPath);
    // Each opening, killed or not, first removes what the killed ones left.
    QStringList killed;
    for (int kill = 1; kill <= 3; ++kill) {
        EXPECT_EQ(OpenInChild(csv, dbPath, 2 * replay::kImportPieceBytes), QStringLiteral("killed"));
        const QStringList left = Leftovers(dir.path());
        ASSERT_EQ(left.size(), 1);
        EXPECT_TRUE(left[0].startsWith(QStringLiteral(".run.db.new-"))) << left[0].toStdString();
        EXPECT_FALSE(killed.contains(left[0]));
        killed << left[0];
    }
    EXPECT_EQ(ReadAll(dbPath), built);

    // An opening under way elsewhere holds its file; another user's file
    // (in a shared folder) is that user's to remove; the other names are
    // none of an opening of this database's.
    const QString live = QStringLiteral(".run.db.new-live1");
    const QStringList others = {".run.db.new-ABC", ".run.db.new-abcdefgh", ".run.db.new-", "run.db.new-abc",
                                ".other.db.new-abc", ".run.db.new-abc.bak", ".run.db.new-lnk", ".run.db.new-dir"};
    platform::ClaimedFile liveClaim;
    ASSERT_TRUE(ClaimAs(PathOf(live), liveClaim));
    for (const QString& name : others.mid(0, 6))
        Append(PathOf(name), "x");
    ASSERT_TRUE(QFile::link(csv, PathOf(QStringLiteral(".run.db.new-lnk"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".run.db.new-dir")));
    QStringList kept = QStringList{live} + others;
    if (::geteuid() == 0) {
        const QString anothers = QStringLiteral(".run.db.new-other1");
        Append(PathOf(anothers), "x");
        ASSERT_EQ(::chown(QFile::encodeName(PathOf(anothers)).constData(), 65534, 65534), 0);
        kept << anothers;
    }

    QString reason;
    ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
    EXPECT_EQ(RowsIn(dbPath), 6000);
    kept.sort();
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("run.csv"));
    left.removeAll(QStringLiteral("run.db"));
    left.sort();
    EXPECT_EQ(left, kept);
    EXPECT_EQ(ReadAll(csv).size(), QFileInfo(csv).size()) << "the link's target is untouched";

    // Once that opening is gone, its file is a leftover too.
    platform::CloseClaimedFile(liveClaim);
    ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
    EXPECT_FALSE(QFileInfo::exists(PathOf(live)));

    {
        FailingLocks noLocks(ENOLCK, {&platform::SetLockCall}, {&platform::SetRecordLockCall});
        EXPECT_EQ(OpenInChild(csv, dbPath, 2 * replay::kImportPieceBytes), QStringLiteral("killed"));
        ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
        EXPECT_GE(FailingLocks::Calls(), 1) << "the lock was tried";
    }
    QStringList stale = Leftovers(dir.path());
    for (const QString& name : kept)
        stale.removeAll(name);
    EXPECT_EQ(stale.size(), 1) << "kept without locks";
    ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(PathOf(name))) << "removed with locks again";
    EXPECT_EQ(RowsIn(dbPath), 6000);
}

// Two openings of one database at once (two dialogs, two copies of the
// program): the one that starts later sweeps nothing of the one under way,
// which ends with its own rows in place.
TEST_F(HistoryDatabaseFile, AnOpeningUnderWayKeepsItsFileWhileAnotherRuns) {
    const QString longer = WriteCsv(QStringLiteral("longer.csv"), 4000);
    const QString shorter = WriteCsv(QStringLiteral("shorter.csv"), 100);
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    std::atomic<bool> held{false}, release{false};
    replay::ImportResult first = replay::ImportResult::Cancelled;
    std::thread under([&] {
        replay::HistoryFile file;
        first = replay::ImportHistoryFile(longer, dbPath, file, nullptr, [&](qint64) {
            held = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        });
    });
    EXPECT_TRUE(apptest::WaitFor([&] { return held.load(); }, 30000));
    const QStringList building = Leftovers(dir.path());
    EXPECT_EQ(building.size(), 1);
    EXPECT_EQ(Open(shorter, dbPath), replay::ImportResult::Ok);
    EXPECT_EQ(RowsIn(dbPath), 100);
    EXPECT_EQ(Leftovers(dir.path()), building) << "the file under way was kept";
    release = true;
    under.join();
    EXPECT_EQ(first, replay::ImportResult::Ok);
    EXPECT_EQ(RowsIn(dbPath), 4000);
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
}

// The new database is on the disk before it takes the old one's place:
// its file is synced while the old database is still in place, the folder
// after the rename.  A sync that fails fails the opening with its reason
// and leaves the old database as it was, nothing beside it.
struct SyncWatch {
    static inline QString target;
    static inline std::vector<QString> calls;   // what each sync found
    static inline int fail = 0;                 // errno of the file's sync
    static int Call(int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        const struct stat now = StatOf(target);
        if (S_ISDIR(st.st_mode)) {
            calls.push_back(now.st_ino == fileIno ? QStringLiteral("folder after the rename")
                                                  : QStringLiteral("folder before the rename"));
            return 0;
        }
        fileIno = st.st_ino;
        calls.push_back(now.st_ino != st.st_ino && st.st_size > 0 ? QStringLiteral("file in its hidden place")
                                                                  : QStringLiteral("file elsewhere"));
        if (fail) {
            errno = fail;
            return -1;
        }
        return ::fsync(fd);
    }
    static inline ino_t fileIno = 0;
    SyncWatch(const QString& path, int err) {
        target = path;
        calls.clear();
        fail = err;
        fileIno = 0;
        replay::SetSyncCall(&Call);
    }
    ~SyncWatch() { replay::SetSyncCall(nullptr); }
};

TEST_F(HistoryDatabaseFile, TheNewDatabaseIsOnTheDiskBeforeItTakesTheOldOnesPlace) {
    const QString csv = WriteCsv(QStringLiteral("run.csv"), 500);
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    {
        SyncWatch watch(dbPath, 0);
        ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
        EXPECT_EQ(SyncWatch::calls,
                  (std::vector<QString>{QStringLiteral("file in its hidden place"), QStringLiteral("folder after the rename")}));
    }
    const QByteArray built = ReadAll(dbPath);
    Append(csv, RowBytes(RawPara(8), 10, 500));
    {
        SyncWatch watch(dbPath, EIO);
        QString reason;
        EXPECT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::DatabaseFailed);
        EXPECT_EQ(reason, QStringLiteral("无法把 %1 的新数据库写入磁盘：输入/输出错误").arg(dbPath));
        EXPECT_EQ(SyncWatch::calls, std::vector<QString>{QStringLiteral("file in its hidden place")});
    }
    EXPECT_EQ(ReadAll(dbPath), built);
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
    // 取消 once the new file is on the disk is asked once more, before the
    // rename: the new database goes, the old one stays.
    {
        SyncWatch watch(dbPath, 0);
        replay::HistoryFile file;
        EXPECT_EQ(replay::ImportHistoryFile(csv, dbPath, file, nullptr, [&](qint64) { return SyncWatch::calls.empty(); }),
                  replay::ImportResult::Cancelled);
        EXPECT_EQ(SyncWatch::calls, std::vector<QString>{QStringLiteral("file in its hidden place")});
    }
    EXPECT_EQ(ReadAll(dbPath), built);
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
}

// A database kept elsewhere behind a symbolic link (absolute, relative, a
// chain of two, or a link whose target is not there yet) is built beside
// the link's target and renamed over it: the link stays a link, the target
// gets the rows, neither folder keeps anything else.
TEST_F(HistoryDatabaseFile, ADatabaseThatIsALinkIsReplacedAtItsTarget) {
    const QString csv = WriteCsv(QStringLiteral("run.csv"), 300);
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("disk/deeper")));
    const QString disk = PathOf(QStringLiteral("disk"));
    struct Case {
        const char* what;
        QString target;                        // where the rows go
        std::vector<std::pair<QString, QString>> links;   // link, what it reads
        bool targetExists;
    };
    const Case cases[] = {
        {"absolute", disk + "/run.db", {{dbPath, disk + "/run.db"}}, true},
        {"relative", disk + "/rel.db", {{dbPath, "disk/rel.db"}}, true},
        {"a chain", disk + "/deeper/end.db", {{dbPath, disk + "/mid.db"}, {disk + "/mid.db", "deeper/end.db"}}, true},
        {"not there yet", disk + "/new.db", {{dbPath, disk + "/new.db"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [link, reads] : c.links) {
            QFile::remove(link);
            ASSERT_EQ(::symlink(QFile::encodeName(reads).constData(), QFile::encodeName(link).constData()), 0);
        }
        if (c.targetExists) {
            ASSERT_EQ(Open(csv, c.target), replay::ImportResult::Ok);
        }
        const ino_t before = StatOf(c.target).st_ino;
        QString reason;
        ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
        for (const auto& [link, reads] : c.links) {
            char read[4096];
            const ssize_t n = ::readlink(QFile::encodeName(link).constData(), read, sizeof read);
            ASSERT_GT(n, 0) << "still a link: " << link.toStdString();
            EXPECT_EQ(QFile::decodeName(QByteArray(read, n)), reads);
        }
        EXPECT_TRUE(QFileInfo(c.target).isFile());
        EXPECT_FALSE(QFileInfo(c.target).isSymLink());
        EXPECT_NE(StatOf(c.target).st_ino, before) << "a new database in the target's place";
        EXPECT_EQ(RowsIn(dbPath), 300);
        EXPECT_EQ(RowsIn(c.target), 300);
        EXPECT_EQ(Leftovers(dir.path()), QStringList());
        EXPECT_EQ(Leftovers(disk), QStringList());
        EXPECT_EQ(Leftovers(disk + "/deeper"), QStringList());
    }
}

// A database name that fits the file system opens, and opens again, however
// little room its hidden name leaves (names of Chinese characters, three
// bytes each, and of four-byte characters, two UTF-16 units each, cut at a
// whole character); what a killed opening of it left is removed all the
// same.
TEST_F(HistoryDatabaseFile, ADatabaseNameThatFitsOpensWhateverTheHiddenNameAdds) {
    std::vector<QString> stems;
    for (int bytes : {230, 243, 247, 250, 253, 254}) {
        // "历" is three bytes: the rest in ASCII.
        const int chinese = (bytes - 3) / 3 - 1;
        stems.push_back(QString(chinese, QChar(u'历')) + QString((bytes - 3) - 3 * chinese, u'a'));
    }
    // Three bytes, then four-byte characters from the cut on: the hidden
    // name's copy of the name (room for 242 bytes) ends where a character
    // would be split.
    QString fourBytes = QStringLiteral("aaa");
    for (int i = 0; i < 60; ++i)
        fourBytes += QString::fromUcs4(U"\U00020000", 1);
    stems.push_back(fourBytes);
    for (const QString& stem : stems) {
        const QByteArray dbName = QFile::encodeName(stem + QStringLiteral(".db"));
        SCOPED_TRACE(dbName.size());
        ASSERT_LE(dbName.size(), 255);
        const QString csv = WriteCsv(stem + QStringLiteral(".csv"), 3000);
        const QString dbPath = replay::DatabasePathFor(csv);
        QString reason;
        ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
        EXPECT_EQ(OpenInChild(csv, dbPath, 2 * replay::kImportPieceBytes), QStringLiteral("killed"));
        const QStringList left = Leftovers(dir.path());
        ASSERT_EQ(left.size(), 1);
        // Whole characters of the name, as many as fit in 242 bytes.
        QByteArray kept;
        for (char32_t c : (stem + QStringLiteral(".db")).toUcs4()) {
            const QByteArray next = QString::fromUcs4(&c, 1).toUtf8();
            if (kept.size() + next.size() > 255 - 1 - 5 - 7)
                break;
            kept += next;
        }
        const QByteArray hidden = QFile::encodeName(left[0]);
        EXPECT_TRUE(hidden.startsWith("." + kept + ".new-")) << hidden.toStdString();
        EXPECT_EQ(QString::fromUtf8(hidden).toUtf8(), hidden) << "whole characters";
        EXPECT_LE(hidden.size(), 255);
        ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
        EXPECT_EQ(RowsIn(dbPath), 3000);
        EXPECT_EQ(Leftovers(dir.path()), QStringList());
        QFile::remove(csv);
        QFile::remove(dbPath);
    }
}

// A folder that cannot be written gives the system's reason, in Chinese, as
// a full disk does.  Root writes whatever the permission bits say: the
// opening then runs as another user, in a process of its own.
TEST_F(HistoryDatabaseFile, AFolderThatCannotBeWrittenSaysWhy) {
    const QString csv = WriteCsv(QStringLiteral("run.csv"), 20);
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    const QString expected = QStringLiteral("%1 %2").arg(int(replay::ImportResult::DatabaseFailed))
                                 .arg(QStringLiteral("无法在 %1 的文件夹中新建数据库文件：没有权限").arg(dbPath));
    if (::geteuid() == 0) {
        EXPECT_EQ(OpenInChild(csv, dbPath, -1, 65534), expected);
    } else {
        QString reason;
        EXPECT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::DatabaseFailed);
        EXPECT_EQ(QStringLiteral("%1 %2").arg(int(replay::ImportResult::DatabaseFailed)).arg(reason), expected);
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_FALSE(QFileInfo::exists(dbPath));
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
}

// Where flock is a record lock of the whole file owned by the open file
// (NFS), which would shut SQLite out of a file whose flock another
// descriptor holds: openings work as anywhere else, and a killed opening's
// file is still told from a running one's and removed.
TEST_F(HistoryDatabaseFile, OpeningsWorkAndSweepWhereFlockIsAWholeFileRecordLock) {
    NfsFlock nfs({&platform::SetLockCall});
    const QString csv = WriteCsv(QStringLiteral("run.csv"), 6000);
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    QString reason;
    ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
    EXPECT_EQ(RowsIn(dbPath), 6000);
    EXPECT_EQ(OpenInChild(csv, dbPath, 2 * replay::kImportPieceBytes, -1, true), QStringLiteral("killed"));
    ASSERT_EQ(Leftovers(dir.path()).size(), 1);
    const QString live = QStringLiteral(".run.db.new-live1");
    platform::ClaimedFile liveClaim;
    ASSERT_TRUE(ClaimAs(PathOf(live), liveClaim));
    ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
    EXPECT_EQ(RowsIn(dbPath), 6000);
    EXPECT_EQ(Leftovers(dir.path()), QStringList{live}) << "the killed one's removed, the running one's kept";
    platform::DiscardClaimedFile(liveClaim);
}

// The new database takes the permissions of the one it replaces: a private
// one stays private.
TEST_F(HistoryDatabaseFile, TheNewDatabaseKeepsTheOldOnesPermissions) {
    const QString csv = WriteCsv(QStringLiteral("run.csv"), 50);
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
    for (mode_t mode : {0600, 0640, 0444, 0666}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(QFile::encodeName(dbPath).constData(), mode), 0);
        const ino_t before = StatOf(dbPath).st_ino;
        QString reason;
        ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
        EXPECT_NE(StatOf(dbPath).st_ino, before);
        EXPECT_EQ(StatOf(dbPath).st_mode & 07777, mode);
    }
}

// What keeps an opening from putting its database in place is said at
// once, with its reason, before the file is read: a name longer than the
// file system takes, a loop of links, a folder whose sticky bit keeps the
// old database for its owner, a folder this user may not write.
TEST_F(HistoryDatabaseFile, WhatKeepsTheDatabaseFromItsPlaceIsSaidBeforeTheFileIsRead) {
    const QString csv = WriteCsv(QStringLiteral("run.csv"), 3000);
    const QString tooLong = PathOf(QString(253, u'a') + QStringLiteral(".db"));
    const QString loop = PathOf(QStringLiteral("loop.db"));
    ASSERT_EQ(::symlink("loop2.db", QFile::encodeName(loop).constData()), 0);
    ASSERT_EQ(::symlink("loop.db", QFile::encodeName(PathOf(QStringLiteral("loop2.db"))).constData()), 0);
    const struct {
        QString dbPath;
        QString reason;
    } cases[] = {
        {tooLong, QStringLiteral("无法使用 %1 作为历史数据库：文件名过长").arg(tooLong)},
        {loop, QStringLiteral("无法使用 %1 作为历史数据库：符号链接层数过多或构成循环").arg(loop)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dbPath.toStdString());
        replay::HistoryFile file;
        QString reason;
        int asked = 0;
        EXPECT_EQ(replay::ImportHistoryFile(csv, c.dbPath, file, &reason, [&](qint64) { return ++asked > 0; }),
                  replay::ImportResult::DatabaseFailed);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(asked, 0) << "nothing read";
    }
    char read[64];
    EXPECT_EQ(QByteArray(read, int(::readlink(QFile::encodeName(loop).constData(), read, sizeof read))), "loop2.db")
        << "the links stay";
    EXPECT_EQ(Leftovers(dir.path()), QStringList());

    // Another user's openings, as root: the child kills itself at the first
    // piece it reads.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to open as another user";
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
    const QByteArray built = ReadAll(dbPath);
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString failed = QString::number(int(replay::ImportResult::DatabaseFailed));
    ASSERT_EQ(::chmod(folder.constData(), 01777), 0);
    EXPECT_EQ(OpenInChild(csv, dbPath, 0, 65534), failed + QStringLiteral(" 无法替换 %1：没有权限").arg(dbPath));
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    EXPECT_EQ(OpenInChild(csv, dbPath, 0, 65534),
              failed + QStringLiteral(" 无法在 %1 的文件夹中新建数据库文件：没有权限").arg(dbPath));
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    EXPECT_EQ(ReadAll(dbPath), built);
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
}

// A file in the database's place is replaced only when it is the program's
// own replay database: empty, or holding nothing but its table.  Anything
// else is kept as it is, and the message says what it is: another
// program's database, no database, a damaged one, one another program is
// using, one this user may not read.  Also when it comes there while the
// file is read.
TEST_F(HistoryDatabaseFile, OnlyTheProgramsOwnDatabaseIsReplaced) {
    const QString csv = WriteCsv(QStringLiteral("run.csv"), 300);
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    auto make = [&](const QStringList& statements) {
        QFile::remove(dbPath);
        CAdoDatabase db;
        ASSERT_TRUE(db.CreateDatabase(dbPath));
        db.SetConnectionString(QStringLiteral("SQLite"), dbPath, QString());
        ASSERT_TRUE(db.Open());
        for (const QString& sql : statements)
            ASSERT_TRUE(db.ExecuteSql(sql)) << sql.toStdString() << db.GetLastError().toStdString();
    };
    const QString notes = QStringLiteral("CREATE TABLE notes (n TEXT); INSERT INTO notes VALUES ('keep me')");
    const QString another = QStringLiteral("打开数据库异常：%1 是其他程序的数据库，不会被覆盖；移走它后可再打开此历史文件");
    const struct {
        const char* what;
        std::function<void()> put;
        QString reason;   // empty: replaced
    } cases[] = {
        {"an empty file", [&] { QFile::remove(dbPath); Append(dbPath, QByteArray()); }, {}},
        {"an empty database", [&] { make({QStringLiteral("PRAGMA user_version = 7")}); }, {}},
        {"the program's table", [&] { ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok); }, {}},
        {"another program's table", [&] { make({notes}); }, another},
        {"the program's table and another",
         [&] { make({CAdoDatabase::CreateTableSql(replay::kTable, {QStringLiteral("Times")}), notes}); }, another},
        {"a table of the program's name made otherwise",
         [&] { make({QStringLiteral("CREATE TABLE DemoTable (P_ID INTEGER PRIMARY KEY, Times TEXT NOT NULL)")}); },
         another},
        {"an index on the program's table",
         [&] {
             make({CAdoDatabase::CreateTableSql(replay::kTable, {QStringLiteral("Times")}),
                   QStringLiteral("CREATE INDEX byTime ON DemoTable (Times)")});
         },
         another},
        {"no database",
         [&] { QFile::remove(dbPath); Append(dbPath, QByteArray("not a database, kept as it is\n").repeated(20)); },
         QStringLiteral("打开数据库异常：%1 不是数据库文件，不会被覆盖；删除或移走它后可再打开此历史文件")},
        {"a damaged database",
         [&] {
             QFile::remove(dbPath);
             ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
             QFile f(dbPath);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(100));   // the schema's page header
             f.write(QByteArray(8, '\x7f'));
         },
         QStringLiteral("打开数据库异常：%1 已损坏，不会被覆盖；移走它后可再打开此历史文件")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.put();
        const QByteArray before = ReadAll(dbPath);
        QString reason;
        if (c.reason.isEmpty()) {
            ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
            EXPECT_EQ(RowsIn(dbPath), 300);
        } else {
            EXPECT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::DatabaseFailed);
            EXPECT_EQ(reason, c.reason.arg(dbPath)) << reason.toStdString();
            EXPECT_EQ(ReadAll(dbPath), before);
        }
        EXPECT_EQ(Leftovers(dir.path()), QStringList());
    }

    // One another program holds: it is in use, not "no database".
    QFile::remove(dbPath);
    ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
    {
        CAdoDatabase holder;
        holder.SetConnectionString(QStringLiteral("SQLite"), dbPath, QString());
        ASSERT_TRUE(holder.Open() && holder.ExecuteSql(QStringLiteral("BEGIN EXCLUSIVE")));
        QString reason;
        EXPECT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::DatabaseFailed);
        EXPECT_EQ(reason, QStringLiteral("打开数据库异常：%1 正被其他程序使用，不会被覆盖；该程序用完它后可再打开此历史文件")
                              .arg(dbPath));
    }
    ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);

    // Another program's database put in its place while the file is read.
    {
        replay::HistoryFile file;
        QString reason;
        QByteArray foreign;
        EXPECT_EQ(replay::ImportHistoryFile(csv, dbPath, file, &reason,
                                            [&](qint64) {
                                                if (foreign.isEmpty()) {
                                                    make({notes});
                                                    foreign = ReadAll(dbPath);
                                                }
                                                return true;
                                            }),
                  replay::ImportResult::DatabaseFailed);
        EXPECT_EQ(reason, another.arg(dbPath)) << reason.toStdString();
        EXPECT_EQ(ReadAll(dbPath), foreign);
        EXPECT_EQ(Leftovers(dir.path()), QStringList());
    }

    // One this user may not read.
    QFile::remove(dbPath);
    ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
    ASSERT_EQ(::chmod(QFile::encodeName(dbPath).constData(), 0), 0);
    const QString unreadable = QStringLiteral("打开数据库异常：没有权限读取 %1，无法确认它是本程序的历史数据库，不会被覆盖").arg(dbPath);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        EXPECT_EQ(OpenInChild(csv, dbPath, 0, 65534),
                  QString::number(int(replay::ImportResult::DatabaseFailed)) + u' ' + unreadable);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    } else {
        QString reason;
        EXPECT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::DatabaseFailed);
        EXPECT_EQ(reason, unreadable);
    }
    EXPECT_EQ(StatOf(dbPath).st_mode & 07777, 0u);
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
}

}  // namespace

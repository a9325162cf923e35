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

#include <filelock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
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
    // `killAfter` bytes (-1: never) or runs as `user` (-1: as this one).
    // Its printed result and reason, or "killed".
    static QString OpenInChild(const QString& csv, const QString& dbPath, qint64 killAfter, int user = -1) {
        QStringList args{csv, dbPath};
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

    // An opening under way elsewhere holds its file; the other names are
    // none of an opening of this database's.
    const QString live = QStringLiteral(".run.db.new-live1");
    const QStringList others = {".run.db.new-ABC", ".run.db.new-abcdefgh", ".run.db.new-", "run.db.new-abc",
                                ".other.db.new-abc", ".run.db.new-abc.bak", ".run.db.new-lnk", ".run.db.new-dir"};
    for (const QString& name : QStringList{live} + others.mid(0, 6))
        Append(PathOf(name), "x");
    ASSERT_TRUE(QFile::link(csv, PathOf(QStringLiteral(".run.db.new-lnk"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".run.db.new-dir")));
    const int liveFd = ::open(QFile::encodeName(PathOf(live)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    QString reason;
    ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
    EXPECT_EQ(RowsIn(dbPath), 6000);
    QStringList kept = QStringList{live} + others;
    kept.sort();
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("run.csv"));
    left.removeAll(QStringLiteral("run.db"));
    left.sort();
    EXPECT_EQ(left, kept);
    EXPECT_EQ(ReadAll(csv).size(), QFileInfo(csv).size()) << "the link's target is untouched";

    // Once that opening is gone, its file is a leftover too.
    ::close(liveFd);
    ASSERT_EQ(Open(csv, dbPath), replay::ImportResult::Ok);
    EXPECT_FALSE(QFileInfo::exists(PathOf(live)));

    {
        FailingLocks noLocks(ENOLCK, {&platform::SetLockCall});
        EXPECT_EQ(OpenInChild(csv, dbPath, 2 * replay::kImportPieceBytes), QStringLiteral("killed"));
        ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
        EXPECT_GE(FailingLocks::Calls(), 1) << "the lock was tried";
    }
    QStringList stale = Leftovers(dir.path());
    for (const QString& name : others + QStringList{live})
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
    // Cancelled while it synced: the new database goes, the old one stays.
    replay::HistoryFile file;
    int asked = 0;
    const qint64 size = QFileInfo(csv).size();
    EXPECT_EQ(replay::ImportHistoryFile(csv, dbPath, file, nullptr,
                                        [&](qint64 read) { return read < size || ++asked < 2; }),
              replay::ImportResult::Cancelled);
    EXPECT_EQ(asked, 2) << "asked before the commit and again before the rename";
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
// bytes each, cut at a character); what a killed opening of it left is
// removed all the same.
TEST_F(HistoryDatabaseFile, ADatabaseNameThatFitsOpensWhateverTheHiddenNameAdds) {
    for (int bytes : {230, 243, 247, 250, 253, 254}) {
        SCOPED_TRACE(bytes);
        // "历" is three bytes: the rest in ASCII.
        const int chinese = (bytes - 3) / 3 - 1;
        const QString stem = QString(chinese, QChar(u'历')) + QString((bytes - 3) - 3 * chinese, u'a');
        const QString csvName = stem + QStringLiteral(".csv");
        ASSERT_EQ(QFile::encodeName(stem + QStringLiteral(".db")).size(), bytes);
        const QString csv = WriteCsv(csvName, 3000);
        const QString dbPath = replay::DatabasePathFor(csv);
        QString reason;
        ASSERT_EQ(Open(csv, dbPath, &reason), replay::ImportResult::Ok) << reason.toStdString();
        EXPECT_EQ(OpenInChild(csv, dbPath, 2 * replay::kImportPieceBytes), QStringLiteral("killed"));
        const QStringList left = Leftovers(dir.path());
        ASSERT_EQ(left.size(), 1);
        EXPECT_LE(QFile::encodeName(left[0]).size(), 255);
        EXPECT_TRUE(left[0].startsWith(u'.'));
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

}  // namespace

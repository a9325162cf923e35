// Windows-style profile files: reading, and writing that keeps every other
// line and never creates a missing file.
#include "ansi.h"
#include "appdir.h"
#include "filelock.h"
#include "oserror.h"
#include "profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../failing_locks.h"
#include "../nfs_flock.h"
#include "../file_size_limit.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace platform;

namespace {

class Profile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Config.ini")); }
    // A file claimed as a save under way claims its new file.
    static bool claim(const QString& file, ClaimedFile& claimed) {
        int err = 0;
        return ClaimNewFile([&] { return file; }, claimed, &err);
    }
    void put(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray content() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(Profile, AbsentFileGivesDefaultsAndIsNeverCreated) {
    EXPECT_EQ(getProfileString("Color", "background", "dflt", path()), QStringLiteral("dflt"));
    EXPECT_EQ(getProfileInt("Color", "background", 12048549, path()), 12048549);
    EXPECT_FALSE(writeProfileString("Color", "background", "255", path()));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(Profile, ReadsKeysWithoutRegardToCase) {
    put("; colours\r\nbackground=7\r\n[Other]\r\nbackground=1\r\n[ color ]\r\n  Background = 255 \r\n"
        "quoted=\"a b\"\r\nword=abc\r\nneg=-42x\r\nempty=\r\n[Tail]\r\nframe=9");
    struct Case {
        const char* section;
        const char* key;
        QString text;  // with the default "D"
        int number;    // with the default 77
    } cases[] = {
        {"Color", "background", "255", 255},
        {"COLOR", "BACKGROUND", "255", 255},
        {"Color", "quoted", "a b", 0},
        {"Color", "word", "abc", 0},        // present but not a number
        {"Color", "neg", "-42x", -42},
        {"Color", "empty", "", 0},
        {"Color", "frame", "D", 77},        // only in another section
        {"Tail", "frame", "9", 9},          // last line without a newline
        {"Missing", "frame", "D", 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getProfileString(c.section, c.key, "D", path()), c.text) << c.section << "/" << c.key;
        EXPECT_EQ(getProfileInt(c.section, c.key, 77, path()), c.number) << c.section << "/" << c.key;
    }
    EXPECT_EQ(getProfileString("Color", "word", "", path(), 3), QStringLiteral("ab"));  // buffer of 3
}

TEST_F(Profile, WritingKeepsOtherLinesByteForByte) {
    setAnsiCharset("GBK");
    // A GBK comment whose second byte is '[' must stay as it is.
    const QByteArray head = "; \xD8\x5B\xCA\xA7\xB0\xDC\r\n[Color]\r\nBackground = 1\r\n; keep me\r\n\r\n[Other]\r\nx=1\r\n";
    put(head);
    EXPECT_TRUE(writeProfileString("Color", "background", "255", path()));
    EXPECT_TRUE(writeProfileString("color", "frame", "12632256", path()));
    EXPECT_EQ(content(), QByteArray("; \xD8\x5B\xCA\xA7\xB0\xDC\r\n[Color]\r\nbackground=255\r\n; keep me\r\n"
                                    "frame=12632256\r\n\r\n[Other]\r\nx=1\r\n"));
    EXPECT_TRUE(writeProfileString("New", "k", "失败", path()));
    EXPECT_TRUE(content().endsWith("[New]\r\nk=\xCA\xA7\xB0\xDC\r\n"));
    EXPECT_EQ(getProfileString("new", "K", "", path()), QStringLiteral("失败"));
    setAnsiCharset(QByteArray());
}

TEST_F(Profile, WritingIntoFilesWithoutNewlineOrSection) {
    put("[Color]\nbackground=1");  // Unix newlines, no newline at the end
    EXPECT_TRUE(writeProfileString("Color", "frame", "2", path()));
    EXPECT_EQ(content(), QByteArray("[Color]\nbackground=1\nframe=2\n"));

    put("");
    EXPECT_TRUE(writeProfileString("Color", "background", "3", path()));
    EXPECT_EQ(content(), QByteArray("[Color]\r\nbackground=3\r\n"));
    EXPECT_EQ(getProfileInt("Color", "background", 0, path()), 3);
}

TEST_F(Profile, RefusesNamesAndValuesThatWouldAddLines) {
    const QByteArray old = "[Color]\r\nbackground=1\r\n";
    put(old);
    EXPECT_FALSE(writeProfileString("Color", "background", "1\r\n[Evil]\r\nx=1", path()));
    EXPECT_FALSE(writeProfileString("Color", "a=b", "1", path()));
    EXPECT_FALSE(writeProfileString("Co]lor", "frame", "1", path()));
    EXPECT_FALSE(writeProfileString("Color", "", "1", path()));
    EXPECT_EQ(content(), old);
}

TEST_F(Profile, FailedWriteKeepsTheOldFile) {
    const QByteArray old = "[Color]\r\nbackground=1\r\n; a comment long enough to pass the size limit\r\n";
    put(old);
    {
        // Files may grow to 16 bytes only: the new content cannot be written.
        FileSizeLimit limit(16);
        EXPECT_FALSE(writeProfileString("Color", "background", "2", path()));
    }
    EXPECT_EQ(content(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Config.ini")});
}

// A UTF-16 file of odd size (damaged): a line that would follow the stray
// byte could not be read back, so such a write fails and leaves the file as
// it was, however often it is tried; a line before the damage still works.
TEST_F(Profile, DamagedUtf16FileRefusesWritesItCouldNotReadBack) {
    auto utf16 = [](const char16_t* text) {
        return QByteArray(reinterpret_cast<const char*>(text), qsizetype(std::char_traits<char16_t>::length(text) * 2));
    };
    const QByteArray bom("\xFF\xFE");
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* section;
        const char* key;
        bool readable;  // the key's line would stand before the damage
    } cases[] = {
        {"stray byte at the end, new section", bom + utf16(u"[Color]\r\nbackground=1\r\n") + "X", "About", "WebAddress", false},
        {"stray byte at the end, new key", bom + utf16(u"[Color]\r\nbackground=1\r\n") + "X", "Color", "frame", true},
        {"stray byte at the end, same key", bom + utf16(u"[Color]\r\nbackground=1\r\n") + "X", "Color", "background", true},
        {"stray byte after the mark", bom + "X" + utf16(u"[Color]\r\nbackground=1\r\n"), "Color", "background", false},
        {"stray byte in the section", bom + utf16(u"[Color]\r\nbackground=1") + "X" + utf16(u"\r\n[About]\r\n"),
         "About", "WebAddress", false},
    };
    for (const Case& c : cases) {
        put(c.bytes);
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(writeProfileString(c.section, c.key, "12632256", path()), c.readable) << c.what;
            if (c.readable) {
                EXPECT_EQ(getProfileInt(c.section, c.key, 0, path()), 12632256) << c.what;
            } else {
                EXPECT_EQ(content(), c.bytes) << c.what << ", round " << round;
            }
        }
    }
    // An intact UTF-16 file takes the same writes.
    put(bom + utf16(u"[Color]\r\nbackground=1\r\n"));
    EXPECT_TRUE(writeProfileString("About", "WebAddress", "http://a.example", path()));
    EXPECT_EQ(getProfileString("About", "WebAddress", "", path()), QStringLiteral("http://a.example"));
    EXPECT_EQ(content(), bom + utf16(u"[Color]\r\nbackground=1\r\n[About]\r\nWebAddress=http://a.example\r\n"));
}

// What saves killed mid-write left beside the file goes with the next save;
// a save still being written (its file locked), names that only look alike,
// links and folders stay.
TEST_F(Profile, StaleTemporaryFilesOfKilledSavesAreRemoved) {
    put("[Color]\r\nbackground=1\r\n");
    QDir d(dir.path());
    auto make = [&](const QString& name) {
        QFile f(d.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write("[Color]\r\nbackgr");
    };
    const QStringList stale = {".Config.ini.0123abcd.tmp", ".Config.ini.ffffffff.tmp"};
    const QStringList others = {".Config.ini.0123ABCD.tmp", ".Config.ini.0123abc.tmp", ".Config.ini.0123abcde.tmp",
                                ".Config.ini.0123abcd.tmp.bak", "Config.ini.0123abcd.tmp", ".Other.ini.0123abcd.tmp",
                                ".Config.ini.0123abcd.TMP", ".Config.ini.0123abcd.tmp\n"};
    for (const QString& n : stale + others)
        make(n);
    // A save under way in another process claims its file.
    const QString live = QStringLiteral(".Config.ini.11111111.tmp");
    ClaimedFile liveClaim;
    ASSERT_TRUE(claim(d.filePath(live), liveClaim));
    // A link and a folder under names of ours.
    make(QStringLiteral("victim.txt"));
    ASSERT_TRUE(QFile::link(d.filePath("victim.txt"), d.filePath(".Config.ini.22222222.tmp")));
    ASSERT_TRUE(d.mkdir(".Config.ini.33333333.tmp"));

    EXPECT_TRUE(writeProfileString("Color", "background", "2", path()));
    QStringList expected = others;
    expected << "Config.ini" << live << "victim.txt" << ".Config.ini.22222222.tmp" << ".Config.ini.33333333.tmp";
    expected.sort();
    EXPECT_EQ(d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name), expected);
    EXPECT_EQ(getProfileInt("Color", "background", 0, path()), 2);

    // Once that save is gone too, its file is stale.
    CloseClaimedFile(liveClaim);
    EXPECT_EQ(removeStaleTempFiles(path()), 1);
    EXPECT_FALSE(d.exists(live));
    EXPECT_EQ(removeStaleTempFiles(path()), 0);
}

// Where flock is a record lock of the whole file owned by the open file
// (NFS; an exclusive one needs a descriptor open for writing), a save still
// removes what killed saves left and keeps what a running one claims.
TEST_F(Profile, WhereFlockIsAWholeFileRecordLockStaleFilesAreStillRemoved) {
    NfsFlock nfs({&platform::SetLockCall});
    put("[Color]\r\nbackground=1\r\n");
    QDir d(dir.path());
    const QString stale = QStringLiteral(".Config.ini.0123abcd.tmp"), live = QStringLiteral(".Config.ini.11111111.tmp");
    {
        QFile f(d.filePath(stale));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ClaimedFile liveClaim;
    ASSERT_TRUE(claim(d.filePath(live), liveClaim));
    EXPECT_TRUE(writeProfileString("Color", "background", "2", path()));
    EXPECT_EQ(getProfileInt("Color", "background", 0, path()), 2);
    EXPECT_EQ(d.entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{live, QStringLiteral("Config.ini")}));
    DiscardClaimedFile(liveClaim);
}

// A settings file that is a symbolic link is replaced where the system reads
// it: a chain of links followed to its end, a ".." after a link to a folder
// read as that folder's parent; the links stay.  A loop of links fails with
// its reason, the links kept.
TEST_F(Profile, ALinkIsReplacedWhereTheSystemReadsIt) {
    QDir d(dir.path());
    ASSERT_TRUE(d.mkpath(QStringLiteral("far/sub")));
    auto link = [&](const char* name, const char* reads) {
        ASSERT_EQ(::symlink(reads, QFile::encodeName(d.filePath(QString::fromUtf8(name))).constData()), 0);
    };
    auto write = [&](const QString& file, const QByteArray& bytes) {
        QFile f(d.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto reads = [&](const char* name) {
        char read[256];
        const ssize_t n = ::readlink(QFile::encodeName(d.filePath(QString::fromUtf8(name))).constData(), read, sizeof read);
        return n > 0 ? QByteArray(read, int(n)) : QByteArray();
    };
    // near/../x.ini is far/x.ini; the x.ini beside the link is another file.
    link("near", "far/sub");
    link("Config.ini", "near/../x.ini");
    write(QStringLiteral("far/x.ini"), "[Color]\r\nbackground=1\r\n");
    write(QStringLiteral("x.ini"), "[Color]\r\nbackground=9\r\n");
    EXPECT_TRUE(writeProfileString("Color", "background", "2", path()));
    EXPECT_EQ(getProfileInt("Color", "background", 0, path()), 2) << "read back where it was written";
    EXPECT_EQ(getProfileInt("Color", "background", 0, d.filePath(QStringLiteral("x.ini"))), 9);
    EXPECT_EQ(reads("Config.ini"), "near/../x.ini");

    // A chain of links.
    link("a.ini", "b.ini");
    link("b.ini", "far/c.ini");
    write(QStringLiteral("far/c.ini"), "[Color]\r\nbackground=1\r\n");
    QString why;
    EXPECT_TRUE(replaceFileContents(d.filePath(QStringLiteral("a.ini")), "[Color]\r\nbackground=3\r\n", &why))
        << why.toStdString();
    EXPECT_EQ(getProfileInt("Color", "background", 0, d.filePath(QStringLiteral("far/c.ini"))), 3);
    EXPECT_EQ(reads("a.ini"), "b.ini");
    EXPECT_EQ(reads("b.ini"), "far/c.ini");

    // A loop.
    link("l1.ini", "l2.ini");
    link("l2.ini", "l1.ini");
    EXPECT_FALSE(replaceFileContents(d.filePath(QStringLiteral("l1.ini")), "x", &why));
    EXPECT_EQ(why, QStringLiteral("无法替换 %1：%2").arg(d.filePath(QStringLiteral("l1.ini")), OsErrorText(ELOOP)));
    EXPECT_EQ(reads("l1.ini"), "l2.ini");
    EXPECT_EQ(reads("l2.ini"), "l1.ini");
    EXPECT_EQ(d.entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList()) << "nothing left";
}

// Where the file system gives no advisory locks, a file is replaced or
// created all the same, unlocked, and no new file stays behind.  What a
// killed save left stays too: without locks it cannot be told from a save
// still being written.
TEST_F(Profile, WithoutLocksFilesAreWrittenUnlocked) {
    QDir d(dir.path());
    const QString stale = QStringLiteral(".Config.ini.0123abcd.tmp");
    for (int err : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(std::strerror(err));
        put("[Color]\r\nbackground=1\r\n");
        {
            QFile f(d.filePath(stale));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        FailingLocks noLocks(err, {&platform::SetLockCall}, {&platform::SetRecordLockCall});
        EXPECT_TRUE(writeProfileString("Color", "background", "2", path()));
        EXPECT_EQ(content(), QByteArray("[Color]\r\nbackground=2\r\n"));
        QString why;
        EXPECT_TRUE(replaceFileContents(d.filePath("KVL-P7178S(127.0.0.1)_Wave.ini"), "new", &why)) << why.toStdString();
        EXPECT_EQ(removeStaleTempFiles(path()), 0);
        EXPECT_GE(FailingLocks::Calls(), 3) << "the lock was tried";
        QStringList expected = {QStringLiteral("Config.ini"), QStringLiteral("KVL-P7178S(127.0.0.1)_Wave.ini"), stale};
        expected.sort();
        EXPECT_EQ(d.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        QFile wave(d.filePath("KVL-P7178S(127.0.0.1)_Wave.ini"));
        ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
        EXPECT_EQ(wave.readAll(), QByteArray("new"));
        wave.close();
        ASSERT_TRUE(d.remove(stale));
        ASSERT_TRUE(d.remove("KVL-P7178S(127.0.0.1)_Wave.ini"));
    }
}

// A lock held elsewhere on every new file (as when a cleanup takes each
// one): the save tries other names, then fails and says why in Chinese; the
// old file stays and none of the new files.
TEST_F(Profile, ALockHeldElsewhereOnEveryNewFileFailsTheSave) {
    const QByteArray old = "[Color]\r\nbackground=1\r\n";
    put(old);
    FailingLocks heldElsewhere(EWOULDBLOCK, {&platform::SetLockCall}, {&platform::SetRecordLockCall});
    QString why;
    EXPECT_FALSE(replaceFileContents(path(), "[Color]\r\nbackground=2\r\n", &why));
    EXPECT_GT(FailingLocks::Calls(), 1) << "other names tried";
    EXPECT_EQ(content(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Config.ini")});
    EXPECT_EQ(why, QStringLiteral("无法为 %1 创建临时文件：%2").arg(path(), OsErrorText(EWOULDBLOCK)));
}

// Why a replacement failed, for the program's Chinese messages and log: what
// failed for which file, and the reason, without English.
TEST_F(Profile, AFailedReplacementSaysWhyInChinese) {
    QDir d(dir.path());
    ASSERT_TRUE(d.mkdir("folder.ini"));
    put("[Color]\r\nbackground=1\r\n; a comment long enough to pass the size limit\r\n");
    struct Case {
        const char* what;
        QString path;
        rlim_t sizeLimit;  // 0: none
        QString error;
    } const cases[] = {
        {"a missing folder", d.filePath("missing/a.ini"), 0,
         QStringLiteral("无法为 %1 创建临时文件：文件或文件夹不存在").arg(d.filePath("missing/a.ini"))},
        {"a folder in the way", d.filePath("folder.ini"), 0,
         QStringLiteral("无法替换 %1：这是一个文件夹").arg(d.filePath("folder.ini"))},
        {"a file size limit", path(), 16, QStringLiteral("无法写入 %1：文件过大").arg(path())},
    };
    for (const Case& c : cases) {
        QString why;
        {
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(c.sizeLimit);
            EXPECT_FALSE(replaceFileContents(c.path, QByteArray(64, 'x'), &why)) << c.what;
        }
        EXPECT_EQ(why, c.error) << c.what;
    }
    QStringList left = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, (QStringList{"Config.ini", "folder.ini"})) << "no new file left";
}

TEST(ProgramDirectory, EnvironmentOverridesAndExecutableDirectoryOtherwise) {
    QTemporaryDir dir;
    qputenv("ZAVIX_PROGRAM_DIR", (dir.path() + "/").toUtf8());
    EXPECT_EQ(programDirectory(), QDir(dir.path()).absolutePath());
    qunsetenv("ZAVIX_PROGRAM_DIR");
    const QString exe = executableDirectory();
    ASSERT_FALSE(exe.isEmpty());
    EXPECT_TRUE(QFile::exists(exe + "/platform_tests"));
    if (::access(QFile::encodeName(exe).constData(), W_OK) == 0) {
        EXPECT_EQ(programDirectory(), exe);
    }
}

}  // namespace

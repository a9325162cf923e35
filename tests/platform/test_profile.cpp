// Windows-style profile files: reading, and writing that keeps every other
// line and never creates a missing file.
#include "ansi.h"
#include "appdir.h"
#include "profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../file_size_limit.h"

#include <csignal>
#include <fcntl.h>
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
    // A save under way in another process holds its file.
    const QString live = QStringLiteral(".Config.ini.11111111.tmp");
    make(live);
    const int liveFd = ::open(QFile::encodeName(d.filePath(live)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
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
    ::close(liveFd);
    EXPECT_EQ(removeStaleTempFiles(path()), 1);
    EXPECT_FALSE(d.exists(live));
    EXPECT_EQ(removeStaleTempFiles(path()), 0);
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

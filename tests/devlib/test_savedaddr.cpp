// The saved IP address in the per-user settings file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../failing_locks.h"
#include "../file_size_limit.h"
#include "../nfs_flock.h"
#include "KVLP7000S.h"
#include "savedaddr_internal.h"

namespace fs = std::filesystem;

namespace {

class SavedAddress : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kvl-savedaddr-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("XDG_CONFIG_HOME", (root_ / "cfg").c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path file() const { return root_ / "cfg" / "Varnik" / "KVLP7000S.conf"; }
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(file().parent_path())) n.insert(e.path().filename().string());
        return n;
    }
    std::string contents() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void writeFile(const std::string& s) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << s;
    }
    static int save(const std::string& text) {
        char buf[16] = {};
        std::memcpy(buf, text.data(), std::min(text.size(), sizeof buf));
        return KVLP7000S_SaveIPAddress(buf);
    }
    static std::string load() {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(KVLP7000S_LoadIPAddress(buf), 1);
        if (!std::memchr(buf, 0, sizeof buf)) return "<unterminated>";
        return buf;
    }

    fs::path root_;
    std::string old_;
    bool hadOld_ = false;
};

TEST_F(SavedAddress, MissingFileLeavesTheBufferAlone) {
    char buf[16] = "untouched";
    EXPECT_EQ(KVLP7000S_LoadIPAddress(buf), 1);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SavedAddress, SaveThenLoad) {
    ASSERT_EQ(save("192.168.100.200"), 1);  // 15 characters, the longest address
    EXPECT_EQ(load(), "192.168.100.200");
    EXPECT_EQ(contents(), "IPAddr=192.168.100.200\n");
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(save("10.1.2.3"), 1);
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(KVLP7000S_LoadIPAddress(buf), 1);
    EXPECT_STREQ(buf, "10.1.2.3");
    for (size_t i = 8; i < 16; ++i) EXPECT_EQ(buf[i], 0) << i;  // the whole 16 bytes, as stored
}

TEST_F(SavedAddress, TextRules) {
    struct Case { std::string text; int result; const char* stored; };
    const Case cases[] = {
        {"  10.0.0.7", 1, "10.0.0.7"},  // leading blanks skipped
        {"\t10.0.0.8", 1, "10.0.0.8"},
        {"10.0.0.9 ", 0, nullptr},      // a blank after the start: refused
        {"10.0 .0.9", 0, nullptr},
        {"10.0.0.1\nX=1", 0, nullptr},  // would add a key
        {"10.0.0.1\rX", 0, nullptr},
        {"\n[other]", 0, nullptr},
        {"1.2.3.4\x7f", 0, nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(save("172.16.0.1"), 1);
        const std::string before = contents();
        EXPECT_EQ(save(c.text), c.result) << testing::PrintToString(c.text);
        if (c.stored) {
            EXPECT_EQ(load(), c.stored);
        } else {
            EXPECT_EQ(contents(), before) << "file changed by a refused text";
            EXPECT_EQ(load(), "172.16.0.1");
        }
    }
}

TEST_F(SavedAddress, SixteenBytesWithoutNulAreRefused) {
    ASSERT_EQ(save("10.9.8.7"), 1);
    char full[16];
    std::memset(full, '1', sizeof full);  // no NUL within the 16 bytes
    EXPECT_EQ(KVLP7000S_SaveIPAddress(full), 0);
    EXPECT_EQ(load(), "10.9.8.7");
}

TEST_F(SavedAddress, OtherLinesAreKeptAndHandEditsAreBounded) {
    writeFile("# user notes\nTheme=dark\nIPAddr=1.1.1.1\nIPAddr=2.2.2.2\nLast=x");
    EXPECT_EQ(load(), "1.1.1.1");
    ASSERT_EQ(save("3.3.3.3"), 1);
    EXPECT_EQ(contents(), "# user notes\nTheme=dark\nIPAddr=3.3.3.3\nLast=x\n");

    // A value longer than the caller's buffer is never copied.
    writeFile("IPAddr=123.123.123.123.123\n");
    char buf[16] = "keep";
    EXPECT_EQ(KVLP7000S_LoadIPAddress(buf), 1);
    EXPECT_STREQ(buf, "keep");
    // A file written on another system, with CR LF.
    writeFile("IPAddr = 4.4.4.4\r\n");
    EXPECT_EQ(load(), "4.4.4.4");
}

TEST_F(SavedAddress, FailedWriteKeepsTheOldFile) {
    // The settings path taken by a folder: nothing can be written there.
    ASSERT_EQ(save("7.7.7.7"), 1);
    fs::remove(file());
    fs::create_directories(file());
    EXPECT_EQ(save("8.8.8.8"), 0);
    EXPECT_TRUE(fs::is_directory(file()));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file().parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

// A save whose write fails once its temporary file has been made (the disk
// full at once, or part-way) fails, keeps the old file as it was, and
// removes the temporary file it made.
TEST_F(SavedAddress, FailedWriteLeavesNoTemporaryFile) {
    std::string notes;
    for (int i = 0; i < 100; ++i) notes += "# note line " + std::to_string(i) + "\n";
    writeFile(notes + "IPAddr=1.1.1.1\n");  // about 1.5 KB
    const std::string before = contents();
    for (const rlim_t room : {rlim_t(0), rlim_t(100)}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        {
            FileSizeLimit limit(room);
            EXPECT_EQ(save("2.2.2.2"), 0);
        }
        EXPECT_EQ(contents(), before);
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(file().parent_path())) names.insert(e.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"KVLP7000S.conf"}) << "a temporary file was left behind";
    }
    ASSERT_EQ(save("3.3.3.3"), 1);
    EXPECT_EQ(load(), "3.3.3.3");
}

// A save killed while it writes leaves its temporary file behind; the next
// save removes it, and nothing else: not a save still being written (its
// file locked), not names that only look alike.
TEST_F(SavedAddress, TemporaryFileOfAKilledSaveGoesWithTheNextSave) {
    std::string notes;
    for (int i = 0; i < 2000; ++i) notes += "# note line " + std::to_string(i) + " ......................\n";
    writeFile(notes + "IPAddr=1.1.1.1\n");  // about 90 KB
    const fs::path dir = file().parent_path();

    // The saving process is killed when its new file passes 16 KB.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit lim{16384, 16384};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        save("2.2.2.2");
        ::_exit(0);
    }
    int status = 0;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited > 20000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the saving process did not end";
        }
        ::usleep(10000);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    auto names = [&] {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir)) n.insert(e.path().filename().string());
        return n;
    };
    std::set<std::string> left = names();
    left.erase("KVLP7000S.conf");
    ASSERT_EQ(left.size(), 1u) << "the killed save left no file";
    const std::string killed = *left.begin();
    EXPECT_EQ(killed.rfind(".KVLP7000S.conf.", 0), 0u) << killed;
    EXPECT_EQ(load(), "1.1.1.1");

    const std::set<std::string> others = {".KVLP7000S.conf.abc", ".KVLP7000S.conf.abcdefg", ".KVLP7000S.conf.ab-cde",
                                          "KVLP7000S.conf.abcdef", ".KVLP7000S.conf.bak"};
    for (const std::string& n : others) std::ofstream(dir / n) << "x";
    const std::string live = ".KVLP7000S.conf.Live01";
    std::ofstream(dir / live) << "IPAddr=";
    const int liveFd = ::open((dir / live).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    ASSERT_EQ(save("3.3.3.3"), 1);
    EXPECT_EQ(load(), "3.3.3.3");
    std::set<std::string> expected = others;
    expected.insert(live);
    expected.insert("KVLP7000S.conf");
    EXPECT_EQ(names(), expected);

    ::close(liveFd);
    ASSERT_EQ(save("4.4.4.4"), 1);
    expected.erase(live);
    EXPECT_EQ(names(), expected);
}

// Where the file system gives no advisory locks, a save is written unlocked
// and leaves no temporary file; what a killed save left stays, as it cannot
// be told from a save still being written.  A lock held elsewhere on every
// new file (each taken by a cleanup, as it were) fails the save after other
// names were tried, the old file whole, and leaves none of them either.
TEST_F(SavedAddress, WithoutLocksSavesAreWrittenUnlocked) {
    struct Case {
        int err;
        int result;
        const char* loaded;
    } const cases[] = {
        {ENOLCK, 1, "10.0.0.2"},
        {EOPNOTSUPP, 1, "10.0.0.2"},
        {EINVAL, 1, "10.0.0.2"},
        {EWOULDBLOCK, 0, "10.0.0.1"},
    };
    const std::string stale = ".KVLP7000S.conf.Stale1";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        ASSERT_EQ(save("10.0.0.1"), 1);
        const std::string before = contents();
        std::ofstream(file().parent_path() / stale) << "IPAddr=";
        {
            FailingLocks locks(c.err, {&kvl::savedaddr::SetLockCall});
            EXPECT_EQ(save("10.0.0.2"), c.result);
            EXPECT_GE(FailingLocks::Calls(), c.result ? 2 : 3) << "the stale file's lock and the new file's";
        }
        EXPECT_EQ(load(), c.loaded);
        if (!c.result) {
            EXPECT_EQ(contents(), before);
        }
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(file().parent_path())) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"KVLP7000S.conf", stale}));
        fs::remove(file().parent_path() / stale);
    }
    // With locks again, saves go on as before.
    ASSERT_EQ(save("10.0.0.3"), 1);
    EXPECT_EQ(load(), "10.0.0.3");
}

// Where flock is a record lock on the whole file (NFS), the cleanup still
// tells a killed save's file from one being written: the file a killed save
// left (no lock on it) goes with the next save; a save still being written
// (its file locked exclusively through another open file, open for writing)
// keeps its file until it lets go.
TEST_F(SavedAddress, TemporaryFilesAreToldApartWhereFlockIsAWholeFileRecordLock) {
    ASSERT_EQ(save("10.0.0.1"), 1);
    const fs::path dir = file().parent_path();
    const std::string stale = ".KVLP7000S.conf.Stale1", live = ".KVLP7000S.conf.Live01";
    std::ofstream(dir / stale) << "IPAddr=";
    std::ofstream(dir / live) << "IPAddr=";
    NfsFlock locks({&kvl::savedaddr::SetLockCall});
    const int liveFd = ::open((dir / live).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(NfsLikeFlock(liveFd, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    {
        const int readOnly = ::open((dir / stale).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(readOnly, 0);
        EXPECT_EQ(NfsLikeFlock(readOnly, LOCK_EX | LOCK_NB), -1);
        EXPECT_EQ(errno, EBADF) << "not the lock the cleanup meets on NFS";
        ::close(readOnly);
    }

    ASSERT_EQ(save("10.0.0.2"), 1);
    EXPECT_EQ(load(), "10.0.0.2");
    EXPECT_EQ(names(), (std::set<std::string>{"KVLP7000S.conf", live}))
        << "the killed save's file stayed, or the live save's went";

    ::close(liveFd);
    ASSERT_EQ(save("10.0.0.3"), 1);
    EXPECT_EQ(load(), "10.0.0.3");
    EXPECT_EQ(names(), std::set<std::string>{"KVLP7000S.conf"});
}

// The cleanup removes only this user's files: another user's file named as a
// save names them stays, though no lock is held on it; this user's goes with
// the same save.
TEST_F(SavedAddress, AnotherUsersTemporaryFileIsKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(save("10.0.0.1"), 1);
    const fs::path dir = file().parent_path();
    const std::string other = ".KVLP7000S.conf.Other1", mine = ".KVLP7000S.conf.Mine01";
    std::ofstream(dir / other) << "IPAddr=";
    std::ofstream(dir / mine) << "IPAddr=";
    ASSERT_EQ(::chown((dir / other).c_str(), 65534, 65534), 0) << std::strerror(errno);
    ASSERT_EQ(save("10.0.0.2"), 1);
    EXPECT_EQ(load(), "10.0.0.2");
    EXPECT_EQ(names(), (std::set<std::string>{"KVLP7000S.conf", other}));
}

TEST_F(SavedAddress, HomeFallbackAndRelativeXdgIgnored) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    fs::create_directories(root_ / "home");
    EXPECT_EQ(save("9.9.9.9"), 1);
    EXPECT_TRUE(fs::exists(root_ / "home" / ".config" / "Varnik" / "KVLP7000S.conf"));
    EXPECT_EQ(load(), "9.9.9.9");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

}  // namespace

// The saved IP address: the value "IPAddr" that callers store and load
// between runs, kept in the per-user settings file
// $XDG_CONFIG_HOME/Varnik/KVLP7000S.conf (else ~/.config/Varnik/KVLP7000S.conf).
//
// The file holds one "key=value" per line; lines starting with '#' or ';' are
// comments.  Saving rewrites the IPAddr line and keeps every other line as it
// was; the new file is written next to the old one and renamed over it, so a
// failed save never leaves a half-written file (and what a killed save left
// is removed by the next save; where the file system gives no advisory
// locks a save is written unlocked and such remains stay).  A saved text has at most 15
// characters and no control characters, so it can neither overflow a caller's
// 16-byte buffer nor add lines or keys to the file.
#include "KVLP7000S.h"
#include "savedaddr_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextSize = 16;              // caller's buffer, NUL included
constexpr size_t kMaxFileSize = 1024 * 1024;  // larger files are not ours to rewrite
constexpr const char* kKey = "IPAddr";

std::mutex& fileMutex() {
    static std::mutex m;
    return m;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string configDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // a relative value is ignored, as the XDG rules say
    const char* home = std::getenv("HOME");
    std::string base;
    if (home && home[0] == '/') {
        base = home;
    } else {
        std::vector<char> buf(16384);
        passwd pw{}, *res = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir &&
            res->pw_dir[0] == '/')
            base = res->pw_dir;
    }
    if (base.empty()) return {};
    return base + "/.config";
}

bool makeDir(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat st{};
        return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

// Whole file, or nothing when it does not exist (exists = false) or cannot
// be read (nullopt).
std::optional<std::string> readFile(const std::string& path, bool& exists, mode_t& mode) {
    exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    exists = true;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxFileSize) {
        ::close(fd);
        return std::nullopt;
    }
    mode = st.st_mode & 07777;
    std::string data;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || data.size() + size_t(std::max<ssize_t>(n, 0)) > kMaxFileSize) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    ::close(fd);
    return data;
}

std::vector<std::string> splitLines(const std::string& data) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        if (nl == std::string::npos) nl = data.size();
        lines.push_back(data.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && (isBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// The key of a "key=value" line, or empty for a comment or any other line.
std::string keyOf(const std::string& line, std::string* value) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') return {};
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return {};
    if (value) *value = trim(t.substr(eq + 1));
    return trim(t.substr(0, eq));
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Temporary files of a save are named ".KVLP7000S.conf." and six letters or
// digits (mkstemp).  The saver holds an exclusive lock (flock) on its file
// until the rename, so one that no save holds is what a killed save left.
// The cleanup asks for a shared lock on its read-only descriptor: the saver's
// exclusive lock refuses it on any file system, and it needs no descriptor
// open for writing.  (On NFS flock is a lock on the whole file owned by the
// open file, and an exclusive one fails with EBADF on a read-only descriptor,
// which would read as "no locks here" and keep every stale file.)
constexpr const char* kTempPrefix = ".KVLP7000S.conf.";

bool isTempName(const char* name) {
    const size_t prefix = std::strlen(kTempPrefix);
    if (std::strncmp(name, kTempPrefix, prefix) != 0 || std::strlen(name) != prefix + 6) return false;
    for (const char* c = name + prefix; *c; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))) return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::atomic<kvl::savedaddr::LockCall> g_lockCall{nullptr};

enum class Lock { Held, HeldElsewhere, Unsupported };

// The file's lock (how: LOCK_EX or LOCK_SH), taken without waiting.  Only
// EWOULDBLOCK means that another holds a lock that refuses it; any other
// failure (ENOLCK, EOPNOTSUPP, EINVAL on some network and FUSE file systems)
// that the file system gives no locks.
Lock lockNow(int fd, int how) {
    const kvl::savedaddr::LockCall call = g_lockCall.load();
    for (;;) {
        if ((call ? call : &::flock)(fd, how | LOCK_NB) == 0) return Lock::Held;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Unsupported;
    }
}

// Removes the file a save made, while its name still leads to it.
void removeOwn(const std::string& name, const struct stat& own) {
    struct stat named{};
    if (::lstat(name.c_str(), &named) == 0 && sameFile(own, named)) ::unlink(name.c_str());
}

// Removes the temporary files of killed saves: plain files of this user,
// named as a save names them, that no save holds (whose shared lock this
// gets).
// Nothing else: on a file system without locks nothing is removed, as a
// stale file cannot be told from a save still being written.
void removeStaleTemps(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        if (!isTempName(e->d_name)) continue;
        const std::string file = dir + "/" + e->d_name;
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held{}, named{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            lockNow(fd, LOCK_SH) == Lock::Held && ::lstat(file.c_str(), &named) == 0 && sameFile(held, named))
            ::unlink(file.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

// Replaces the file with data: a temporary file in the same folder, locked
// while it is written (through a second descriptor of the same open file, so
// the lock lasts until the rename), flushed to disk, renamed over the old one.
// Where the file system gives no locks it is written unlocked.  A temporary
// file given up is removed again.
bool replaceFile(const std::string& dir, const std::string& path, const std::string& data, mode_t mode) {
    removeStaleTemps(dir);
    std::string tmpl;
    struct stat mine{};
    int fd = -1, lockFd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmpl = dir + "/" + kTempPrefix + "XXXXXX";
        fd = ::mkstemp(tmpl.data());
        if (fd < 0) return false;
        if (::fstat(fd, &mine) != 0 || (lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) {
            removeOwn(tmpl, mine);
            ::close(fd);
            return false;
        }
        const Lock lock = lockNow(lockFd, LOCK_EX);
        if (lock == Lock::Unsupported) {
            ::close(lockFd);
            lockFd = -1;
        }
        struct stat named{};
        if (lock != Lock::HeldElsewhere && ::lstat(tmpl.c_str(), &named) == 0 && sameFile(mine, named)) break;
        // Another process's cleanup took the new file before the lock (and
        // removes it, if this does not first).
        removeOwn(tmpl, mine);
        if (lockFd >= 0) ::close(lockFd);
        ::close(fd);
        fd = lockFd = -1;
    }
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    const bool saved = ::close(fd) == 0 && ok && ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!saved) removeOwn(tmpl, mine);
    if (lockFd >= 0) ::close(lockFd);
    return saved;
}

// The text to store: leading blanks skipped; refused (nullopt) when it has no
// NUL within the 16 bytes, or a blank or control character after its start.
std::optional<std::string> textToStore(const char* ip) {
    const void* nul = std::memchr(ip, 0, kTextSize);
    if (!nul) return std::nullopt;
    std::string text(ip, static_cast<const char*>(nul));
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    text.erase(0, start);
    for (char c : text)
        if (isBlank(c) || isControl(static_cast<unsigned char>(c))) return std::nullopt;
    return text;
}

}  // namespace

void kvl::savedaddr::SetLockCall(LockCall call) { g_lockCall.store(call); }

extern "C" {

static int SaveIPAddress(const char ip[16]) {
    if (!ip) return 0;
    const auto text = textToStore(ip);
    if (!text) return 0;
    const std::string base = configDir();
    if (base.empty()) return 0;
    const std::string dir = base + "/Varnik";
    const std::string path = dir + "/KVLP7000S.conf";

    std::lock_guard lock(fileMutex());
    if (!makeDir(base) || !makeDir(dir)) return 0;
    bool exists = false;
    mode_t mode = 0600;
    const auto old = readFile(path, exists, mode);
    if (!old) return 0;  // unreadable or not a plain file: leave it alone

    const std::string entry = std::string(kKey) + "=" + *text;
    std::string out;
    bool written = false;
    for (const std::string& line : splitLines(*old)) {
        if (keyOf(line, nullptr) == kKey) {
            if (written) continue;  // one entry is enough
            out += entry + "\n";
            written = true;
        } else {
            out += line + "\n";
        }
    }
    if (!written) out += entry + "\n";
    return replaceFile(dir, path, out, exists ? mode : 0600) ? 1 : 0;
}

static int LoadIPAddress(char buffer[16]) {
    if (!buffer) return 0;
    const std::string base = configDir();
    if (base.empty()) return 1;
    bool exists = false;
    mode_t mode = 0;
    std::optional<std::string> data;
    {
        std::lock_guard lock(fileMutex());
        data = readFile(base + "/Varnik/KVLP7000S.conf", exists, mode);
    }
    if (!data || !exists) return 1;
    for (const std::string& line : splitLines(*data)) {
        std::string value;
        if (keyOf(line, &value) != kKey) continue;
        // A value that could not have been saved (too long, control
        // characters) is left where it is.
        if (value.size() >= kTextSize) return 1;
        for (char c : value)
            if (isControl(static_cast<unsigned char>(c))) return 1;
        std::memset(buffer, 0, kTextSize);
        std::memcpy(buffer, value.data(), value.size());
        return 1;
    }
    return 1;
}

// Nothing is thrown across the library's interface.
KVL_API int KVLP7000S_SaveIPAddress(const char ip[16]) {
    try {
        return SaveIPAddress(ip);
    } catch (...) {
        return 0;
    }
}

KVL_API int KVLP7000S_LoadIPAddress(char buffer[16]) {
    try {
        return LoadIPAddress(buffer);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"

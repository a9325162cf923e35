#include "profile.h"

#include "ansi.h"
#include "filelock.h"
#include "oserror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

enum class Encoding { Ansi, Utf8Bom, Utf16LeBom };

// One line of the file: its raw bytes (terminator excluded) and the decoded
// text used for matching. Unchanged lines are written back from `raw`.
struct Line {
    QByteArray raw;
    QString text;
};

struct Profile {
    Encoding encoding = Encoding::Ansi;
    QByteArray bom;
    QByteArray eol = "\r\n";
    bool endsWithEol = true;
    std::vector<Line> lines;
};

QString decodeLine(const QByteArray& raw, Encoding enc) {
    switch (enc) {
    case Encoding::Utf8Bom:
        return QString::fromUtf8(raw);
    case Encoding::Utf16LeBom:
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
    case Encoding::Ansi:
        break;
    }
    return fromAnsi(raw);
}

QByteArray encodeLine(const QString& text, Encoding enc) {
    switch (enc) {
    case Encoding::Utf8Bom:
        return text.toUtf8();
    case Encoding::Utf16LeBom: {
        QByteArray out;
        for (QChar c : text) {
            out.append(static_cast<char>(c.unicode() & 0xFF));
            out.append(static_cast<char>(c.unicode() >> 8));
        }
        return out;
    }
    case Encoding::Ansi:
        break;
    }
    return toAnsi(text);
}

QByteArray wideEol(const QByteArray& eol) {
    QByteArray out;
    for (char c : eol) {
        out.append(c);
        out.append('\0');
    }
    return out;
}

Profile parseProfile(QByteArray data) {
    Profile p;
    if (data.startsWith("\xEF\xBB\xBF")) {
        p.encoding = Encoding::Utf8Bom;
        p.bom = data.left(3);
    } else if (data.startsWith("\xFF\xFE")) {
        p.encoding = Encoding::Utf16LeBom;
        p.bom = data.left(2);
    }
    data.remove(0, p.bom.size());

    // Split into lines on "\n" (units of the encoding), noting whether the
    // file uses "\r\n".
    const int unit = p.encoding == Encoding::Utf16LeBom ? 2 : 1;
    const QByteArray nl = unit == 2 ? QByteArray("\n\0", 2) : QByteArray("\n");
    const QByteArray cr = unit == 2 ? QByteArray("\r\0", 2) : QByteArray("\r");
    bool sawLf = false, sawCrLf = false;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype at = data.indexOf(nl, start);
        while (at >= 0 && (at - start) % unit != 0)
            at = data.indexOf(nl, at + 1);
        QByteArray raw = data.mid(start, at < 0 ? -1 : at - start);
        if (at >= 0) {
            sawLf = true;
            if (raw.endsWith(cr)) {
                sawCrLf = true;
                raw.chop(unit);
            }
        }
        p.lines.push_back(Line{raw, decodeLine(raw, p.encoding)});
        if (at < 0) {
            p.endsWithEol = false;
            break;
        }
        start = at + unit;
    }
    p.eol = (sawLf && !sawCrLf) ? QByteArray("\n") : QByteArray("\r\n");
    if (unit == 2)
        p.eol = wideEol(p.eol);
    return p;
}

std::optional<Profile> readProfile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parseProfile(std::move(data));
}

// "[name]" (blanks allowed around and inside the brackets) -> name.
std::optional<QString> sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

// "key=value" -> key; no '=' or a comment -> nothing.
std::optional<QString> keyName(const QString& line, QString* value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return t.left(eq).trimmed();
}

bool sameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Index of the first line of the first matching section's body, or -1.
qsizetype findSection(const Profile& p, const QString& section) {
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const auto name = sectionName(p.lines[i].text);
        if (name && sameName(*name, section))
            return static_cast<qsizetype>(i) + 1;
    }
    return -1;
}

// End (exclusive) of the section body starting at `body`.
qsizetype sectionEnd(const Profile& p, qsizetype body) {
    qsizetype i = body;
    while (i < static_cast<qsizetype>(p.lines.size()) && !sectionName(p.lines[static_cast<size_t>(i)].text))
        ++i;
    return i;
}

std::optional<QString> lookupIn(const Profile& p, const QString& section, const QString& key) {
    const qsizetype body = findSection(p, section);
    if (body < 0)
        return std::nullopt;
    const qsizetype end = sectionEnd(p, body);
    for (qsizetype i = body; i < end; ++i) {
        QString value;
        const auto name = keyName(p.lines[static_cast<size_t>(i)].text, &value);
        if (name && sameName(*name, key))
            return value;
    }
    return std::nullopt;
}

std::optional<QString> lookup(const QString& section, const QString& key, const QString& path) {
    const auto p = readProfile(path);
    if (!p)
        return std::nullopt;
    return lookupIn(*p, section, key);
}

}  // namespace

QString getProfileString(const QString& section, const QString& key, const QString& defaultValue,
                         const QString& path, int size) {
    const auto found = lookup(section, key, path);
    QString value = found.value_or(defaultValue);
    if (found && value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    if (size <= 0)
        return QString();
    if (value.size() > size - 1)
        value.truncate(size - 1);
    return value;
}

int getProfileInt(const QString& section, const QString& key, int defaultValue, const QString& path) {
    const auto value = lookup(section, key, path);
    if (!value)
        return defaultValue;
    const QString& s = *value;
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    qint64 n = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        n = n * 10 + (s[i].unicode() - u'0');
        if (n > 0xFFFFFFFFll)
            n = 0xFFFFFFFFll;  // keep the low 32 bits meaningful, never overflow
        ++i;
    }
    return static_cast<int>(static_cast<quint32>(negative ? -n : n));
}

bool writeProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& path) {
    if (!QFileInfo(path).isFile())
        return false;  // never created here
    // A name or value must not be able to add lines or change the structure.
    auto hasBreak = [](const QString& t) { return t.contains(u'\n') || t.contains(u'\r'); };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value) || section.trimmed().isEmpty() ||
        section.contains(u']') || key.trimmed().isEmpty() || key.contains(u'=') || key.trimmed().startsWith(u';'))
        return false;
    auto p = readProfile(path);
    if (!p)
        return false;

    const QString newLine = key.trimmed() + u'=' + value;
    const Line line{encodeLine(newLine, p->encoding), newLine};
    qsizetype body = findSection(*p, section);
    if (body < 0) {
        // A new section at the end of the file.
        const QString head = u'[' + section.trimmed() + u']';
        p->lines.push_back(Line{encodeLine(head, p->encoding), head});
        p->lines.push_back(line);
        p->endsWithEol = true;
    } else {
        const qsizetype end = sectionEnd(*p, body);
        qsizetype found = -1, lastContent = body - 1;
        for (qsizetype i = body; i < end; ++i) {
            const QString& t = p->lines[static_cast<size_t>(i)].text;
            if (!t.trimmed().isEmpty())
                lastContent = i;
            const auto name = keyName(t, nullptr);
            if (found < 0 && name && sameName(*name, key))
                found = i;
        }
        if (found >= 0) {
            p->lines[static_cast<size_t>(found)] = line;
        } else {
            const size_t at = static_cast<size_t>(lastContent + 1);
            if (at == p->lines.size())
                p->endsWithEol = true;  // the previous last line gains its newline
            p->lines.insert(p->lines.begin() + static_cast<qsizetype>(at), line);
        }
    }

    QByteArray out = p->bom;
    for (size_t i = 0; i < p->lines.size(); ++i) {
        out += p->lines[i].raw;
        if (i + 1 < p->lines.size() || p->endsWithEol)
            out += p->eol;
    }

    // What a reader would find in the new content must be the value written.
    // A damaged file (a UTF-16 file of odd size, say) can make the new line
    // unreadable: the write then fails and the file stays as it was, instead
    // of growing by a line nobody can read on every write.
    const auto readBack = lookupIn(parseProfile(out), section, key);
    if (!readBack || *readBack != value.trimmed())
        return false;

    return replaceFileContents(path, out);
}

namespace {

// Temporary files of a replacement: ".<name>.<8 hex digits>.tmp" beside the
// target, claimed (ClaimNewFile): the writer holds its claim on its file
// from just after creating it until the rename, so an unclaimed one is the
// remains of a save that was killed.  Where the file system gives no locks,
// the writer goes without one and no cleanup takes any file there: without
// a lock a stale file cannot be told from one still being written.
QByteArray tempPrefix(const QString& fileName) { return QFile::encodeName(u'.' + fileName + u'.'); }

bool isTempRest(QByteArrayView rest) {
    if (rest.size() != 12 || !rest.endsWith(".tmp"))
        return false;
    for (char c : rest.first(8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// What earlier saves of the file at `target` left when they were killed.
int removeStaleTemps(const LinkTarget& target) {
    return RemoveUnclaimedFiles(target.folder, tempPrefix(target.name), &isTempRest);
}

}  // namespace

int removeStaleTempFiles(const QString& path) {
    LinkTarget target;
    return FollowLinks(path, target) ? removeStaleTemps(target) : 0;
}

bool replaceFileContents(const QString& path, const QByteArray& bytes, QString* error) {
    // The file a link leads to, read as the system reads it: a ".." after a
    // link to a folder is that folder's parent, never the link's.
    LinkTarget place;
    int loop = 0;
    const bool followed = FollowLinks(path, place, &loop);
    const QString& target = followed ? place.path : path;
    const QByteArray targetName = QFile::encodeName(target);
    auto failed = [&](const QString& what, int err) {
        if (error)
            *error = QStringLiteral("%1：%2").arg(what.arg(target), OsErrorText(err));
        return false;
    };
    if (!followed)
        return failed(QStringLiteral("无法替换 %1"), loop);
    struct stat st {};
    const bool exists = ::stat(targetName.constData(), &st) == 0;

    // What earlier saves of this file left when they were killed goes first.
    removeStaleTemps(place);

    // A new file beside the target, under a name nobody else uses, claimed
    // (locked until the rename) so that no cleanup takes it for a stale
    // one; written through a second descriptor of the same open file, whose
    // close tells whether the bytes went.  A new file given up is removed
    // again.
    ClaimedFile claimed;
    int err = 0;
    if (!ClaimNewFile(
            [&] {
                return place.folder + QStringLiteral("/.") + place.name +
                       QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            },
            claimed, &err))
        return failed(QStringLiteral("无法为 %1 创建临时文件"), err);
    int fd = ::fcntl(claimed.fd, F_DUPFD_CLOEXEC, 0);
    auto abandon = [&](const QString& what) {
        const int why = errno;
        if (fd >= 0)
            ::close(fd);
        DiscardClaimedFile(claimed);
        return failed(what, why);
    };
    if (fd < 0)
        return abandon(QStringLiteral("无法为 %1 创建临时文件"));

    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(QStringLiteral("无法写入 %1"));
        }
        if (n == 0) {
            errno = EIO;
            return abandon(QStringLiteral("无法写入 %1"));
        }
        p += n;
        left -= n;
    }
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0)
        return abandon(QStringLiteral("无法保留 %1 的权限"));
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("无法写入 %1"));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(QStringLiteral("无法写入 %1"));
    if (::rename(claimed.name.constData(), targetName.constData()) != 0)
        return abandon(QStringLiteral("无法替换 %1"));
    CloseClaimedFile(claimed);

    // Make the rename itself durable (best effort).
    SyncFolder(place.folder);
    return true;
}

}  // namespace platform

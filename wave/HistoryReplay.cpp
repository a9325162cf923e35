#include "HistoryReplay.h"

#include "HistoryCsv.h"
#include "TypedNumber.h"

#include <filelock.h>
#include <oserror.h>

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wave::replay {
namespace {

constexpr int kHeaderLines = 6;

// A channel number: the whole field one decimal integer 0..7.
bool ChannelNumber(const QString& field, int& ch) {
    if (field.isEmpty() || field.size() > 2)
        return false;
    for (QChar c : field)
        if (c < u'0' || c > u'9')
            return false;
    ch = field.toInt();
    return ch >= 0 && ch < kFileChannels;
}

QString FieldOr(const QStringList& fields, qsizetype j) { return j < fields.size() ? fields[j] : QString(); }

bool Failed(const CAdoDatabase& db, QString* error) {
    if (error)
        *error = db.GetLastError();
    return false;
}

}  // namespace

HistoryReader::HistoryReader(HeaderCall header, RowCall row) : m_header(std::move(header)), m_row(std::move(row)) {}

bool HistoryReader::Feed(const char* data, qsizetype size) {
    qsizetype start = 0;
    while (!m_stopped && start < size) {
        const char* nl = static_cast<const char*>(std::memchr(data + start, '\n', size_t(size - start)));
        const qsizetype end = nl ? qsizetype(nl - data) : size;
        if (!m_skipping) {
            if (m_partial.size() + (end - start) > kMaxReadLineBytes) {
                // Too long for a line of a history file: skipped to its end.
                m_partial.resize(0);
                m_skipping = true;
            } else if (nl && m_partial.isEmpty()) {
                TakeLine(data + start, end - start);
            } else {
                m_partial.append(data + start, end - start);
                if (nl) {
                    TakeLine(m_partial.constData(), m_partial.size());
                    m_partial.resize(0);
                }
            }
        }
        if (nl && m_skipping) {
            m_skipping = false;
            TakeLine(nullptr, 0);   // a line without fields
        }
        start = end + (nl ? 1 : 0);
    }
    return !m_stopped;
}

void HistoryReader::PushLine(QByteArrayView text) {
    Line& line = At(m_count++);
    analog::csv::splitFields(text, line.fields);
    if (analog::csv::isTitleLine(line.fields))
        line.kind = Kind::Title;
    else if (!line.fields.isEmpty() && analog::csv::isTimeStamp(line.fields[0]))
        line.kind = Kind::Data;
    else
        line.kind = Kind::Other;
}

void HistoryReader::TakeLine(const char* data, qsizetype size) {
    // A line break is LF or CR LF; one CR before the LF belongs to it.
    if (size > 0 && data[size - 1] == '\r')
        --size;
    PushLine(QByteArrayView(data, size));
    if (m_count == kWindow)
        Step();
}

// A header block at the window's first line: lines 1-3 (channel numbers and
// limits, the first with at least one field) are neither title nor data
// lines, and the sixth line is a title line.  Lines 4 and 5 hold units and
// names, which may read like anything ("Times", a time), so they are taken
// by their place alone.
bool HistoryReader::BlockAtFront() const {
    if (m_count < kWindow || At(0).fields.isEmpty())
        return false;
    for (size_t k = 0; k < 3; ++k)
        if (At(k).kind != Kind::Other)
            return false;
    return At(kWindow - 1).kind == Kind::Title;
}

void HistoryReader::ReadHeader() {
    const QStringList numbers = At(0).fields.strings();
    const QStringList lowers = At(1).fields.strings();
    const QStringList uppers = At(2).fields.strings();
    const QStringList units = At(3).fields.strings();
    const QStringList names = At(4).fields.strings();
    HistoryFile& file = m_file;
    for (qsizetype j = 0; j < numbers.size(); ++j) {
        int ch = 0;
        if (!ChannelNumber(numbers[j], ch)) {
            m_result = ParseResult::BadChannels;
            m_stopped = true;
            return;
        }
        file.channels.append(ch);
        file.lower[ch + 1] = decimal::LeadingDouble(FieldOr(lowers, j));
        file.upper[ch + 1] = decimal::LeadingDouble(FieldOr(uppers, j));
        // More units or names than channels: a comma in one of them split
        // it, and no text can be told to belong to its channel any more.
        if (units.size() <= numbers.size())
            file.units[ch] = FieldOr(units, j);
        if (names.size() <= numbers.size())
            file.names[ch] = FieldOr(names, j);
    }
    // A row holds the time and one field per channel.  A name or unit with
    // a comma in it splits its title in two: the titles then no longer tell
    // the columns apart, and the table's columns are named by the channel
    // numbers instead.
    m_rowFields = numbers.size() + 1;
    file.titles = At(kWindow - 1).fields.strings();
    if (file.titles.size() != m_rowFields)
        file.titles = QStringList{file.titles.first()} + numbers;
    m_result = ParseResult::Ok;
    m_inBlock = true;
    if (m_header && !m_header(file))
        m_stopped = true;
}

void HistoryReader::Step() {
    if (!m_inBlock) {
        // The first block; stray title lines (switch-ons before a Start) and
        // the rows of a run saved without its header come before it.
        if (BlockAtFront()) {
            ReadHeader();
            m_count = 0;
        } else {
            m_first = (m_first + 1) % kWindow;
            --m_count;
        }
        return;
    }
    // The rows: data lines only, numbered among themselves; later header
    // blocks (whatever their units and names read like) and title lines are
    // skipped.
    if (BlockAtFront()) {
        m_count = 0;
        return;
    }
    const Line& line = At(0);
    if (line.kind == Kind::Data) {
        ++m_number;
        if (line.fields.size() == m_rowFields) {
            const QByteArrayView time = line.fields[0];
            if (m_lastTime.isEmpty())
                m_file.firstTime = QString::fromUtf8(time);
            m_lastTime.resize(0);
            m_lastTime.append(time.data(), time.size());
            if (m_row && !m_row(m_number, line.fields))
                m_stopped = true;
        }
    }
    m_first = (m_first + 1) % kWindow;
    --m_count;
}

ParseResult HistoryReader::Finish(HistoryFile& file) {
    // What follows the last line break is a line of its own unless it is
    // empty (the file then ended with its line break).  Its CR, if it has
    // one, is no line break: the splitting drops it.
    if (!m_stopped && (m_skipping || !m_partial.isEmpty())) {
        PushLine(m_skipping ? QByteArrayView() : QByteArrayView(m_partial));
        m_partial.resize(0);
        m_skipping = false;
    }
    while (!m_stopped && m_count > 0)
        Step();
    m_count = 0;
    m_file.dataLines = int(std::min<qint64>(m_number, INT_MAX));
    m_file.lastTime = QString::fromUtf8(m_lastTime);
    file = m_result == ParseResult::Ok ? m_file : HistoryFile{};
    return m_result;
}

namespace {

std::atomic<SyncCall> g_syncCall{nullptr};

int Sync(int fd) {
    const SyncCall call = g_syncCall.load();
    return (call ? call : &::fsync)(fd);
}

// Where an opening builds the database for `dbPath`, and under which names.
// A database that is a symbolic link (kept on another disk) is replaced at
// the link's target, the link kept.  The new file is hidden beside it,
// ".<name>.new-<1 to 7 of [0-9a-z]>", the name cut (at a character) so that
// the whole fits the file system's name length, whatever the name's own.
struct DatabasePlace {
    // False, with the reason's errno in *err, when there is no such place:
    // a loop of links, a name longer than the file system takes.
    bool Find(const QString& dbPath, int* err) {
        if (!platform::FollowLinks(dbPath, target, err))
            return false;
        const QByteArray folderName = QFile::encodeName(target.folder);
        const long pathMax = ::pathconf(folderName.constData(), _PC_NAME_MAX);
        const qsizetype nameMax = pathMax > 0 ? pathMax : NAME_MAX;
        if (QFile::encodeName(target.name).size() > nameMax) {
            *err = ENAMETOOLONG;
            return false;
        }
        const qsizetype room = nameMax - 1 - kSuffix.size() - kRandomChars;   // 1: the dot
        QString cut = target.name;
        while (!cut.isEmpty() && QFile::encodeName(cut).size() > room)
            cut.chop(cut.size() > 1 && cut.back().isLowSurrogate() ? 2 : 1);
        prefix = QFile::encodeName(u'.' + cut + kSuffix);
        return true;
    }
    QString NewName() const {
        return target.folder + u'/' + QFile::decodeName(prefix) +
               QString::number(QRandomGenerator::global()->generate(), 36);
    }
    // The rest of a new file's name after the prefix.
    static bool IsRandomPart(QByteArrayView rest) {
        if (rest.isEmpty() || rest.size() > kRandomChars)
            return false;
        for (char c : rest)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
                return false;
        return true;
    }

    static inline const QString kSuffix = QStringLiteral(".new-");
    static constexpr int kRandomChars = 7;   // a 32-bit number in base 36
    platform::LinkTarget target;   // the file replaced, its folder and name
    QByteArray prefix;             // of its new files' names, encoded
};

// This user may replace (or remove) `file` in its folder as far as the
// folder's sticky bit goes: a file of another's in a folder of another's
// is kept for its owner (EPERM) unless this is root.  0 when it may, or
// there is no such file.
int StickyRule(const QByteArray& folder, const QByteArray& file) {
    struct stat dir {}, st {};
    if (::stat(folder.constData(), &dir) != 0 || !(dir.st_mode & S_ISVTX) ||
        ::lstat(file.constData(), &st) != 0)
        return 0;
    const uid_t me = ::geteuid();
    return me == 0 || st.st_uid == me || dir.st_uid == me ? 0 : EPERM;
}

// Whether the file in the database's place may be replaced: nothing there,
// or a database of this program's (empty, or holding nothing but the
// replay's table).  Anything else is kept as it is: false, with what it is
// in *error.
bool OnlyOwnDatabaseThere(const QString& target, QString* error) {
    auto refuse = [&](const QString& what) {
        if (error)
            *error = QStringLiteral("打开数据库异常：") + what;
        return false;
    };
    auto unreadable = [&](const QString& why) {
        return refuse(QStringLiteral("无法读取 %1（%2），不会被覆盖").arg(target, why));
    };
    const QByteArray name = QFile::encodeName(target);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT || unreadable(platform::OsErrorText(errno));
    // Something else than a file (a folder, a FIFO, a device) is neither
    // opened nor replaced.
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = target + u' ' + platform::NotRegularFileText();
        return false;
    }
    if (st.st_size == 0)
        return true;   // an empty database
    // Whether this user may read it at all, apart from what the engine says.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES)
            return refuse(QStringLiteral("没有权限读取 %1，无法确认它是本程序的历史数据库，不会被覆盖").arg(target));
        return unreadable(platform::OsErrorText(errno));
    }
    ::close(fd);
    CAdoDatabase old;
    old.SetConnectionString(QStringLiteral("SQLite"), target, QString());
    if (old.Open() && old.HoldsOnlyOwnTable(kTable))
        return true;
    switch (old.GetLastErrorCode() & 0xFF) {
    case 0:
        return refuse(QStringLiteral("%1 是其他程序的数据库，不会被覆盖；移走它后可再打开此历史文件").arg(target));
    case CAdoDatabase::kSqliteNotADatabase:
        return refuse(QStringLiteral("%1 不是数据库文件，不会被覆盖；删除或移走它后可再打开此历史文件").arg(target));
    case CAdoDatabase::kSqliteCorrupt:
        return refuse(QStringLiteral("%1 已损坏，不会被覆盖；移走它后可再打开此历史文件").arg(target));
    case CAdoDatabase::kSqliteBusy:
    case CAdoDatabase::kSqliteLocked:
        return refuse(QStringLiteral("%1 正被其他程序使用，不会被覆盖；该程序用完它后可再打开此历史文件").arg(target));
    default:
        return unreadable(old.GetLastError());
    }
}

// The database an opening builds: a new file of a hidden name beside the
// one it replaces, claimed (made exclusively and claimed until it is
// renamed or removed, so that no other opening's sweep takes it), given the
// old one's permissions, synced and renamed over the old one once it holds
// every row; then the folder is synced.  Until then the database of an
// earlier opening stays as it was; after a power failure at any moment
// there is the old database or the new one, whole.  An opening that ends
// otherwise (cancelled, failed, an exception) removes its file; one that is
// killed leaves it to the next opening's sweep.
class NewDatabase {
public:
    explicit NewDatabase(const QString& dbPath) : m_dbPath(dbPath) {}
    ~NewDatabase() { Discard(); }
    NewDatabase(const NewDatabase&) = delete;
    NewDatabase& operator=(const NewDatabase&) = delete;

    // Before anything is read: the place found, what earlier openings that
    // were killed left beside it removed, the file in its place and the
    // right to replace it checked, the new file claimed.  What keeps the
    // database from being built is known here, not after the import.
    bool Prepare(QString* error);
    // The new file opened, the transaction begun, the table made and its
    // insert prepared.
    bool Begin(const HistoryFile& file, QString* error);
    bool Insert(qint64 pid, const analog::csv::FieldTexts& fields, QString* error) {
        return m_db.InsertRow(pid, fields.views()) || Failed(m_db, error);
    }
    // Commits, closes, gives the file the old one's permissions and puts
    // every byte of it on the disk.
    bool Finish(QString* error);
    // Puts the new file in the old one's place, on the disk.
    bool Replace(QString* error);
    // Closes and removes the new file, if there is one.
    void Discard();

private:
    bool OsFailed(const QString& what, int err, QString* error) const {
        if (error)
            *error = QStringLiteral("%1：%2").arg(what.arg(Target()), platform::OsErrorText(err));
        return false;
    }
    const QString& Target() const { return m_place.target.path.isEmpty() ? m_dbPath : m_place.target.path; }

    QString m_dbPath;
    DatabasePlace m_place;
    platform::ClaimedFile m_new;   // no descriptor while there is no new file
    CAdoDatabase m_db;
};

bool NewDatabase::Prepare(QString* error) {
    Discard();
    int err = 0;
    if (!m_place.Find(m_dbPath, &err))
        return OsFailed(QStringLiteral("无法使用 %1 作为历史数据库"), err, error);
    platform::RemoveUnclaimedFiles(m_place.target.folder, m_place.prefix, &DatabasePlace::IsRandomPart);
    const QByteArray target = QFile::encodeName(m_place.target.path);
    struct stat st {};
    if (::lstat(target.constData(), &st) != 0 && errno != ENOENT)
        return OsFailed(QStringLiteral("无法使用 %1 作为历史数据库"), errno, error);
    if (!OnlyOwnDatabaseThere(m_place.target.path, error))
        return false;
    // A folder whose sticky bit keeps the old database (or its journal)
    // for its owner would refuse the rename only at the end.
    const QByteArray folder = QFile::encodeName(m_place.target.folder);
    if ((err = StickyRule(folder, target)) != 0)
        return OsFailed(QStringLiteral("无法替换 %1"), err, error);
    if ((err = StickyRule(folder, target + "-journal")) != 0)
        return OsFailed(QStringLiteral("无法删除 %1 的日志文件"), err, error);
    if (!platform::ClaimNewFile([this] { return m_place.NewName(); }, m_new, &err))
        return OsFailed(QStringLiteral("无法在 %1 的文件夹中新建数据库文件"), err, error);
    return true;
}

bool NewDatabase::Begin(const HistoryFile& file, QString* error) {
    // An empty file is an empty database.  Nothing reads it before it is
    // renamed, and an opening that does not end well removes it: its
    // journal stays in memory and nothing is synced until every row is in
    // (Finish syncs it once).
    m_db.SetConnectionString(QStringLiteral("SQLite"), QFile::decodeName(m_new.name), QString());
    const QStringList columns = TableColumns(file);
    if (m_db.Open() && m_db.ExecuteSql(QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF")) &&
        m_db.BeginTransaction() && m_db.CreateTable(kTable, columns) && m_db.PrepareInsert(kTable, columns))
        return true;
    Failed(m_db, error);
    Discard();
    return false;
}

bool NewDatabase::Finish(QString* error) {
    if (m_new.fd < 0 || !m_db.CommitTransaction())
        return Failed(m_db, error);
    m_db.Close();
    // The old database's permissions (a private one stays private).
    struct stat old {};
    if (::stat(QFile::encodeName(m_place.target.path).constData(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(m_new.fd, old.st_mode & 07777) != 0)
        return OsFailed(QStringLiteral("无法保留 %1 的权限"), errno, error);
    // The rows on the disk before the file takes the old one's place: a
    // rename that reaches the disk first would leave a file of zeros after
    // a power failure on some file systems.
    if (Sync(m_new.fd) != 0)
        return OsFailed(QStringLiteral("无法把 %1 的新数据库写入磁盘"), errno, error);
    return true;
}

bool NewDatabase::Replace(QString* error) {
    // What another program may have put in the old one's place meanwhile
    // is kept too.
    if (!OnlyOwnDatabaseThere(m_place.target.path, error))
        return false;
    const QByteArray to = QFile::encodeName(m_place.target.path);
    // A journal the old database left (a program stopped while it wrote)
    // would be played back into the new one.  (A name too long for one has
    // none.)
    if (::unlink((to + "-journal").constData()) != 0 && errno != ENOENT && errno != ENAMETOOLONG)
        return OsFailed(QStringLiteral("无法删除 %1 的日志文件"), errno, error);
    if (::rename(m_new.name.constData(), to.constData()) != 0)
        return OsFailed(QStringLiteral("无法替换 %1"), errno, error);
    platform::CloseClaimedFile(m_new);
    // The rename on the disk too.  Where a folder cannot be synced the
    // old database or the new one is found after a power failure, both
    // whole.
    platform::SyncFolder(m_place.target.folder, g_syncCall.load());
    return true;
}

void NewDatabase::Discard() {
    m_db.Close();
    platform::DiscardClaimedFile(m_new);
}

}  // namespace

void SetSyncCall(SyncCall call) { g_syncCall.store(call); }

QString DatabasePathFor(const QString& csvPath) {
    const qsizetype slash = csvPath.lastIndexOf(u'/');
    const qsizetype dot = csvPath.lastIndexOf(u'.');
    if (dot > slash)
        return csvPath.left(dot) + QStringLiteral(".db");
    return csvPath + QStringLiteral(".db");
}

QStringList TableColumns(const HistoryFile& file) { return CAdoDatabase::MakeUniqueColumnNames(file.titles); }

ImportResult ImportHistoryFile(const QString& path, const QString& dbPath, HistoryFile& file, QString* reason,
                               const std::function<bool(qint64 bytesRead)>& keepGoing) {
    file = HistoryFile{};
    const int fd = platform::OpenRegularFile(path, reason);
    if (fd < 0)
        return ImportResult::CannotRead;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // This thread's own connection, made, used and closed here; the new
    // file goes when this ends without its commit, an exception included.
    NewDatabase db(dbPath);
    if (!db.Prepare(reason))
        return ImportResult::DatabaseFailed;
    bool dbFailed = false;
    HistoryReader reader(
        [&](const HistoryFile& header) {
            dbFailed = !db.Begin(header, reason);
            return !dbFailed;
        },
        [&](qint64 pid, const analog::csv::FieldTexts& fields) {
            dbFailed = !db.Insert(pid, fields, reason);
            return !dbFailed;
        });
    std::vector<char> piece(static_cast<size_t>(kImportPieceBytes));
    qint64 bytesRead = 0;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (reason)
                *reason = platform::OsErrorText(errno);
            return ImportResult::CannotRead;
        }
        if (n == 0)
            break;
        bytesRead += n;
        if (!reader.Feed(piece.data(), qsizetype(n)))
            break;
        if (keepGoing && !keepGoing(bytesRead))
            return ImportResult::Cancelled;
    }
    HistoryFile read;
    const ParseResult parsed = reader.Finish(read);
    if (dbFailed)
        return ImportResult::DatabaseFailed;
    if (parsed == ParseResult::NotHistory)
        return ImportResult::NotHistory;
    if (parsed == ParseResult::BadChannels)
        return ImportResult::BadChannels;
    if (keepGoing && !keepGoing(bytesRead))
        return ImportResult::Cancelled;
    if (!db.Finish(reason))
        return ImportResult::DatabaseFailed;
    if (keepGoing && !keepGoing(bytesRead))
        return ImportResult::Cancelled;
    if (!db.Replace(reason))
        return ImportResult::DatabaseFailed;
    file = std::move(read);
    return ImportResult::Ok;
}

bool PointRange(const QString& firstPoint, const QString& lastPoint, PidRange& range) {
    const qint64 a = decimal::Int(firstPoint);
    const qint64 b = decimal::Int(lastPoint);
    if (b < a)
        return false;
    range = {a + 1, b + 1};
    return true;
}

bool IsTimeText(const QString& text) { return text.count(u'-') == 2 && text.count(u':') == 3; }

QString TimeMinute(const QString& text) { return text.left(text.lastIndexOf(u':')); }

namespace {
int g_timeSearchBudgetMs = CAdoDatabase::kStepBudgetMs;
int g_timeSearchStepRows = kTimeSearchStepRows;
}  // namespace

int TimeSearchBudgetMs() { return g_timeSearchBudgetMs; }
void SetTimeSearchBudgetMs(int ms) { g_timeSearchBudgetMs = ms < 0 ? CAdoDatabase::kStepBudgetMs : ms; }
void SetTimeSearchStepRows(int rows) { g_timeSearchStepRows = rows < 1 ? kTimeSearchStepRows : rows; }

PidRange TimeRange(CAdoDatabase& db, const QStringList& columns, const QString& start, const QString& end,
                   TimeSearch* how, const std::function<bool(int permille)>& keepGoing) {
    PidRange range;
    TimeSearch result = TimeSearch::Done;
    qint64 low = 0, high = 0;
    // Each search looks at the rows a step at a time, the start's minute
    // from the first row on, the end's from the last row back; the bound is
    // each step's.
    const qint64 step = g_timeSearchStepRows;
    qint64 looked = 0;   // rows looked at by both searches, for the progress
    auto find = [&](const QString& time, bool highest, qint64& pid) {
        const QString minute = TimeMinute(time);
        for (qint64 done = 0; done <= high - low; done += step) {
            const qint64 a = highest ? std::max(high - done - step + 1, low) : low + done;
            const qint64 b = highest ? high - done : std::min(low + done + step - 1, high);
            if (db.FindPidByPrefix(kTable, columns.first(), minute, highest ? TRUE : FALSE, pid,
                                   g_timeSearchBudgetMs, a, b))
                return true;
            if (db.IsCutShort()) {
                result = TimeSearch::CutShort;
                return false;
            }
            if (db.GetLastErrorCode() != 0) {
                result = TimeSearch::Failed;
                return false;
            }
            looked += b - a + 1;
            const qint64 total = 2 * (high - low + 1);
            if (keepGoing && !keepGoing(int(std::min<qint64>(looked * 1000 / total, 1000)))) {
                result = TimeSearch::Cancelled;
                return false;
            }
        }
        return false;
    };
    if (columns.isEmpty())
        result = TimeSearch::Failed;
    else if (!db.GetPidRange(kTable, low, high))
        result = db.GetLastErrorCode() == 0 ? TimeSearch::Done : db.IsCutShort() ? TimeSearch::CutShort
                                                                                  : TimeSearch::Failed;
    else if (qint64 first = 0, last = 0; find(start, false, first) && find(end, true, last))
        range = {first, last};
    if (how)
        *how = result;
    return range;
}

float FieldNumber(const QString& text) {
    const double v = decimal::LeadingDouble(text);
    return float(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}

int ReadRows(CAdoDatabase& db, const QList<int>& channels, std::span<float> block, int stride, int rows,
             int budgetMs) {
    if (!db.IsRecordsetOpen() || stride < 1)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(budgetMs, 0));
    rows = int(std::clamp<qint64>(rows, 0, qint64(block.size() / size_t(stride))));
    // Field 0 is the time; data column c is field c + 1.
    const qsizetype columns = std::min<qsizetype>(channels.size(), std::max(db.GetFieldCount() - 1, 0));
    int r = 0;
    while (r < rows && !db.IsEOF()) {
        const std::span<float> row = block.subspan(size_t(r) * size_t(stride), size_t(stride));
        for (qsizetype c = 0; c < columns; ++c) {
            const int trace = channels[c] + 1;
            if (trace >= stride)
                continue;
            QString value;
            row[size_t(trace)] = db.GetFieldValue(int(c + 1), value) ? FieldNumber(value) : 0.0f;
        }
        db.MoveNext();
        ++r;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return r;
}

}  // namespace wave::replay

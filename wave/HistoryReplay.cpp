#include "HistoryReplay.h"

#include "HistoryCsv.h"
#include "TypedNumber.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

ParseResult ParseHistoryFile(const QByteArray& bytes, HistoryFile& file) {
    file = HistoryFile{};
    const QList<QByteArray> lines = analog::csv::splitLines(bytes);
    // What follows the last line break is a line of its own unless it is
    // empty (the file then ended with its line break).
    qsizetype end = lines.size();
    if (end > 0 && lines.last().isEmpty())
        --end;
    std::vector<QStringList> fields(size_t(std::max<qsizetype>(end, 0)));
    for (qsizetype i = 0; i < end; ++i)
        fields[size_t(i)] = analog::csv::splitFields(lines[i]);

    enum class Kind { Title, Data, Other };
    auto kindOf = [&](qsizetype i) {
        const QStringList& f = fields[size_t(i)];
        if (analog::csv::isTitleLine(f))
            return Kind::Title;
        if (!f.isEmpty() && analog::csv::isTimeStamp(f.first()))
            return Kind::Data;
        return Kind::Other;
    };
    // A header block at line i: lines 1-3 (channel numbers and limits, the
    // first with at least one field) are neither title nor data lines, and
    // the sixth line is a title line.  Lines 4 and 5 hold units and names,
    // which may read like anything ("Times", a time), so they are taken by
    // their place alone.
    auto blockAt = [&](qsizetype i) {
        if (i + kHeaderLines > end || fields[size_t(i)].isEmpty())
            return false;
        for (qsizetype k = i; k < i + 3; ++k)
            if (kindOf(k) != Kind::Other)
                return false;
        return kindOf(i + kHeaderLines - 1) == Kind::Title;
    };
    // The first block; stray title lines (switch-ons before a Start) and
    // the rows of a run saved without its header come before it.
    qsizetype first = -1;
    for (qsizetype i = 0; i + kHeaderLines <= end && first < 0; ++i)
        if (blockAt(i))
            first = i;
    if (first < 0)
        return ParseResult::NotHistory;
    const qsizetype title = first + kHeaderLines - 1;

    const QStringList& numbers = fields[size_t(first)];
    const QStringList& lowers = fields[size_t(first + 1)];
    const QStringList& uppers = fields[size_t(first + 2)];
    const QStringList& units = fields[size_t(first + 3)];
    const QStringList& names = fields[size_t(first + 4)];
    for (qsizetype j = 0; j < numbers.size(); ++j) {
        int ch = 0;
        if (!ChannelNumber(numbers[j], ch)) {
            file = HistoryFile{};
            return ParseResult::BadChannels;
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
    const qsizetype rowFields = numbers.size() + 1;
    file.titles = fields[size_t(title)];
    if (file.titles.size() != rowFields)
        file.titles = QStringList{file.titles.first()} + numbers;

    // The rows: data lines only, numbered among themselves; later header
    // blocks (whatever their units and names read like) and title lines are
    // skipped.
    qint64 number = 0;
    for (qsizetype i = title + 1; i < end; ++i) {
        if (blockAt(i)) {
            i += kHeaderLines - 1;
            continue;
        }
        if (kindOf(i) != Kind::Data)
            continue;
        ++number;
        if (fields[size_t(i)].size() == rowFields)
            file.rows.append({number, std::move(fields[size_t(i)])});
    }
    file.dataLines = int(std::min<qint64>(number, INT_MAX));
    return ParseResult::Ok;
}

QString NotRegularFileText() { return QStringLiteral("不是普通文件"); }

bool ReadHistoryBytes(const QString& path, QByteArray& bytes, QString* reason) {
    bytes.clear();
    auto failed = [&](int err) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(err));
        return false;
    };
    if (path.isEmpty())
        return failed(ENOENT);
    const QByteArray name = QFile::encodeName(path);
    // Only a regular file is opened: opening a device may act on it, and a
    // FIFO would hold the open until a writer comes.  The open does not
    // wait either, and what was opened is looked at again, in case the path
    // changed in between.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return failed(errno);
    if (S_ISDIR(st.st_mode))
        return failed(EISDIR);
    if (!S_ISREG(st.st_mode)) {
        if (reason)
            *reason = NotRegularFileText();
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            return failed(EISDIR);
        if (reason)
            *reason = NotRegularFileText();
        return false;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    if (st.st_size > 0)
        bytes.reserve(qsizetype(std::min<off_t>(st.st_size, off_t(1) << 30)));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return failed(err);
        }
        if (n == 0)
            break;
        bytes.append(buf, qsizetype(n));
    }
    ::close(fd);
    return true;
}

QString DatabasePathFor(const QString& csvPath) {
    const qsizetype slash = csvPath.lastIndexOf(u'/');
    const qsizetype dot = csvPath.lastIndexOf(u'.');
    if (dot > slash)
        return csvPath.left(dot) + QStringLiteral(".db");
    return csvPath + QStringLiteral(".db");
}

QStringList TableColumns(const HistoryFile& file) { return CAdoDatabase::MakeUniqueColumnNames(file.titles); }

bool BuildDatabase(CAdoDatabase& db, const HistoryFile& file, const QString& dbPath, QString* error) {
    db.Close();
    const QFileInfo info(dbPath);
    if (info.exists() || info.isSymLink()) {
        if (!db.DropTableIfExists(dbPath, kTable))
            return Failed(db, error);
    } else if (!db.CreateDatabase(dbPath)) {
        return Failed(db, error);
    }
    db.SetConnectionString(QStringLiteral("SQLite"), dbPath, QString());
    if (!db.Open())
        return Failed(db, error);
    const QStringList columns = TableColumns(file);
    bool ok = db.BeginTransaction() && db.CreateTable(kTable, columns) && db.PrepareInsert(kTable, columns);
    for (qsizetype i = 0; ok && i < file.rows.size(); ++i)
        ok = db.InsertRow(file.rows[i].pid, file.rows[i].fields);
    ok = ok && db.CommitTransaction();
    if (!ok) {
        Failed(db, error);
        db.Close();   // rolls back what the transaction holds
        return false;
    }
    db.Close();
    return true;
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
}  // namespace

int TimeSearchBudgetMs() { return g_timeSearchBudgetMs; }
void SetTimeSearchBudgetMs(int ms) { g_timeSearchBudgetMs = ms < 0 ? CAdoDatabase::kStepBudgetMs : ms; }

PidRange TimeRange(CAdoDatabase& db, const QStringList& columns, const QString& start, const QString& end,
                   TimeSearch* how) {
    PidRange range;
    TimeSearch result = TimeSearch::Done;
    qint64 first = 0, last = 0;
    auto find = [&](const QString& time, BOOL highest, qint64& pid) {
        if (db.FindPidByPrefix(kTable, columns.first(), TimeMinute(time), highest, pid, g_timeSearchBudgetMs))
            return true;
        if (db.IsCutShort())
            result = TimeSearch::CutShort;
        else if (db.GetLastErrorCode() != 0)
            result = TimeSearch::Failed;
        return false;
    };
    if (columns.isEmpty())
        result = TimeSearch::Failed;
    else if (find(start, FALSE, first) && find(end, TRUE, last))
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

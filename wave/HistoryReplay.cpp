#include "HistoryReplay.h"

#include "HistoryCsv.h"
#include "TypedNumber.h"

#include <QFileInfo>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>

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

    // The header block: a title line after five lines that are neither title
    // nor data lines (stray title lines of switch-ons before a Start, the
    // rows of a run saved without its header, come before it).
    enum class Kind { Title, Data, Other };
    auto kindOf = [](const QStringList& fields) {
        if (analog::csv::isTitleLine(fields))
            return Kind::Title;
        if (!fields.isEmpty() && analog::csv::isTimeStamp(fields.first()))
            return Kind::Data;
        return Kind::Other;
    };
    qsizetype title = -1;
    QStringList titles;
    int others = 0;   // Other lines just before the current one
    for (qsizetype i = 0; i < end && title < 0; ++i) {
        QStringList fields = analog::csv::splitFields(lines[i]);
        const Kind kind = kindOf(fields);
        if (kind == Kind::Title && others >= kHeaderLines - 1 &&
            !analog::csv::splitFields(lines[i - (kHeaderLines - 1)]).isEmpty()) {
            title = i;
            titles = std::move(fields);
        }
        others = kind == Kind::Other ? others + 1 : 0;
    }
    if (title < 0)
        return ParseResult::NotHistory;

    const qsizetype first = title - (kHeaderLines - 1);
    const QStringList numbers = analog::csv::splitFields(lines[first]);
    const QStringList lowers = analog::csv::splitFields(lines[first + 1]);
    const QStringList uppers = analog::csv::splitFields(lines[first + 2]);
    const QStringList units = analog::csv::splitFields(lines[first + 3]);
    const QStringList names = analog::csv::splitFields(lines[first + 4]);
    for (qsizetype j = 0; j < numbers.size(); ++j) {
        int ch = 0;
        if (!ChannelNumber(numbers[j], ch)) {
            file = HistoryFile{};
            return ParseResult::BadChannels;
        }
        file.channels.append(ch);
        file.lower[ch + 1] = decimal::LeadingDouble(FieldOr(lowers, j));
        file.upper[ch + 1] = decimal::LeadingDouble(FieldOr(uppers, j));
        file.units[ch] = FieldOr(units, j);
        file.names[ch] = FieldOr(names, j);
    }
    file.titles = std::move(titles);

    // The rows: data lines only, numbered among themselves; later header
    // blocks and title lines are skipped.
    qint64 number = 0;
    for (qsizetype i = title + 1; i < end; ++i) {
        QStringList fields = analog::csv::splitFields(lines[i]);
        if (kindOf(fields) != Kind::Data)
            continue;
        ++number;
        if (fields.size() == file.titles.size())
            file.rows.append({number, std::move(fields)});
    }
    file.dataLines = int(std::min<qint64>(number, INT_MAX));
    return ParseResult::Ok;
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

PidRange TimeRange(CAdoDatabase& db, const QStringList& columns, const QString& start, const QString& end) {
    PidRange range;
    if (columns.isEmpty())
        return range;
    qint64 first = 0, last = 0;
    if (db.FindPidByPrefix(kTable, columns.first(), TimeMinute(start), FALSE, first) &&
        db.FindPidByPrefix(kTable, columns.first(), TimeMinute(end), TRUE, last))
        range = {first, last};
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

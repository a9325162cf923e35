// History replay of the averaged waveform dialog, without any window: what a
// history CSV file holds for the replay, the database built from it, the
// ranges a replay selects and the reading of its rows into the replay block.
//
// The file is the CSV logging bar's (HistoryCsv.h), as the bar writes it
// over several runs.  Its first complete header block (five header lines
// followed by a title line beginning with "Times", the units and names of
// lines 4 and 5 whatever they read like) gives the columns: channel
// numbers, lower and upper limits, units and names per column, and the
// column titles.  After that block the data lines (first field a time) are
// the rows, numbered 1, 2, 3 ... over the data lines alone; title lines
// before the block, and header blocks and title lines after it, are not
// rows.  Lines are split by analog::csv's rules.  The file is only read,
// and read as a stream: a file of any size opens into its database while
// no more than a few lines of it are held (HistoryReader,
// ImportHistoryFile).
//
// The database is an SQLite file beside the CSV file with one table,
// "DemoTable": "P_ID" INTEGER PRIMARY KEY (the data line's number), then one
// TEXT column per title of the title line.  Titles that collide (letters
// compared without case, "P_ID" included) are made unique in the table only;
// values are read back by position.  A replay reads only the table as the
// program builds it (CAdoDatabase::IsOwnTable), in batches bounded by rows
// and by time.
//
// Traces are indexed as in the dialog: 0 the module's average channel, which
// a replay never fills, ch + 1 the module's channel ch.
#pragma once

#include "AdoDatabase.h"
#include "HistoryCsv.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <span>

namespace wave::replay {

inline constexpr int kTraces = 9;          // the average and eight channels
inline constexpr int kFileChannels = 8;    // channel numbers a file may hold: 0..7
// Rows of the replay block: the most rows one timer tick moves.
inline constexpr int kBlockRows = 7282;
// A batch of ReadRows ends early, after the row in hand, once it has taken
// this long; the rows left are read by the next batch.
inline constexpr int kReadBudgetMs = 1000;
inline const QString kTable = QStringLiteral("DemoTable");

// The lines of the header block, numbered as in a file that begins with it.
struct HistoryFile {
    QList<int> channels;                        // line 1: channel of each data column
    std::array<double, kTraces> lower{};        // line 2, at trace channel + 1
    std::array<double, kTraces> upper{};        // line 3, at trace channel + 1
    // Lines 4 and 5, at the channel; all empty when the line has more
    // fields than line 1 (a comma in a unit or name split it).
    std::array<QString, kFileChannels> units;
    std::array<QString, kFileChannels> names;
    // Line 6 as written: "Times", then one per column; when a comma in a
    // name or unit split a title, "Times" and then the channel numbers.
    QStringList titles;
    // Data lines after the header block, the last one counted also without a
    // line break.
    int dataLines = 0;
    // The times of the first and the last of those rows (empty when there is
    // none).
    QString firstTime;
    QString lastTime;
};

enum class ParseResult {
    Ok,
    NotHistory,    // no complete header block
    BadChannels,   // a field of the block's line 1 is not a channel number 0..7
};

// The longest line read, without its line end: the largest row the
// database stores.  A longer line is no line of a history file: it is
// skipped unread, as a line without fields.
inline constexpr qsizetype kMaxReadLineBytes = CAdoDatabase::kMaxRowBytes;

// Reads a history file as it comes, in pieces of any size, keeping no more
// of it than the six lines that tell a header block.  The header block: the
// first six lines whose first three are neither title nor data lines, the
// first of them holding at least one field, and whose sixth is a title
// line; lines 4 and 5 count by their place alone.  Fields that lines 2-5
// lack give limits of 0 and empty texts.  Once the block is read, `header`
// gets it, and then `row` each data line with its number and fields (UTF-8,
// valid during the call) as soon as it is read; either returning false
// stops the reading.
class HistoryReader {
public:
    using HeaderCall = std::function<bool(const HistoryFile& header)>;
    using RowCall = std::function<bool(qint64 pid, const analog::csv::FieldTexts& fields)>;
    HistoryReader(HeaderCall header, RowCall row);

    // The next bytes of the file.  False once the reading has stopped: a
    // call returned false, or the block's channel numbers were refused.
    bool Feed(const char* data, qsizetype size);
    // The end of the file: what is left is read (the last line also without
    // a line break).  `file` gets the header, the counts and the first and
    // last times, no rows; BadChannels leaves it empty.
    ParseResult Finish(HistoryFile& file);

private:
    static constexpr size_t kWindow = 6;   // the lines of a header block
    enum class Kind { Title, Data, Other };
    struct Line {
        analog::csv::FieldTexts fields;
        Kind kind = Kind::Other;
    };
    // The window's k-th line (k < m_count); its slots are used again, so
    // that reading a line allocates nothing once they have grown.
    Line& At(size_t k) { return m_lines[(m_first + k) % kWindow]; }
    const Line& At(size_t k) const { return m_lines[(m_first + k) % kWindow]; }
    // Splits a line (without its line end) into the next slot.
    void PushLine(QByteArrayView line);
    void TakeLine(const char* data, qsizetype size);
    bool BlockAtFront() const;
    void ReadHeader();
    void Step();   // the window's first line is done with

    HeaderCall m_header;
    RowCall m_row;
    QByteArray m_partial;      // a line not ended yet
    bool m_skipping = false;   // in a line longer than kMaxReadLineBytes
    std::array<Line, kWindow> m_lines;
    size_t m_first = 0;        // the window: m_count lines from slot m_first
    size_t m_count = 0;
    bool m_inBlock = false;    // the header block was read
    bool m_stopped = false;
    ParseResult m_result = ParseResult::NotHistory;
    HistoryFile m_file;        // the header, counts and times
    QByteArray m_lastTime;     // of the last row so far
    qint64 m_number = 0;       // data lines after the block
    qsizetype m_rowFields = 0;
};


// The database beside the CSV file: its file name's suffix (from its last
// '.') replaced by ".db"; a name without a '.' gets ".db" appended.
QString DatabasePathFor(const QString& csvPath);

// The table's column names after "P_ID": the titles, made unique.
QStringList TableColumns(const HistoryFile& file);

// Opens a history file into its database as a stream: the file is read in
// pieces, and each row goes into the table (one transaction, the prepared
// insert) as soon as it is read; nothing of the file is kept but its header
// (`file`).  Only a regular file is read, and opening it never waits (a
// FIFO or a device is refused, not opened).
//
// Before anything is read, what would keep the new database from taking
// dbPath's place fails the opening at once, with its reason: a name longer
// than the file system takes, a loop of links, a folder this user may not
// write, a folder whose sticky bit keeps the old database for its owner,
// and a file in dbPath's place that is not the program's own replay
// database (empty, or holding nothing but its table): another program's
// database, no database, a damaged one, one another program is using, one
// this user may not read.  Such a file is kept as it is, also when it comes
// there while the file is read.  Each opening first removes the hidden
// files that openings of the same database left when they were killed
// (those no running opening claims; on a file system without record locks,
// none).
//
// The new database is built beside dbPath (beside a symbolic link's target,
// the link kept) under a hidden name, claimed while it is built
// (platform::ClaimNewFile), and, with every row in it, given the old one's
// permissions and synced to the disk, renamed over dbPath (beside the
// file, DatabasePathFor), the folder synced after: the database an earlier
// opening built is replaced whole, never emptied table by table, a power
// failure at any moment leaves the old database or the new one, and a file
// without a block leaves it alone.  Runs on any thread, on a connection of
// its own, closed after.
//   Ok             the table holds every row, numbered as the data lines
//                  (a data line of a later run with other columns is left
//                  out but keeps its number)
//   CannotRead     *reason: as platform::OpenRegularFile gives it
//   NotHistory, BadChannels   as HistoryReader::Finish
//   DatabaseFailed *reason: what keeps the database from its place (above;
//                  the system's reasons in Chinese, platform::OsErrorText),
//                  the helper's error text (a full disk, an input/output
//                  error ...), or why the new file could not be made,
//                  synced or put in the old one's place
//   Cancelled      keepGoing (asked after every piece read, with the bytes
//                  read so far, before the commit and, once the new file is
//                  on the disk, before the rename) returned false
// On every result but Ok, and when an exception leaves it, the new database
// is removed (it keeps its journal in memory): dbPath is as it was.
enum class ImportResult { Ok, CannotRead, NotHistory, BadChannels, DatabaseFailed, Cancelled };
ImportResult ImportHistoryFile(const QString& path, const QString& dbPath, HistoryFile& file,
                               QString* reason = nullptr,
                               const std::function<bool(qint64 bytesRead)>& keepGoing = {});
// The sync call of ImportHistoryFile (for the new file, then its folder),
// fsync(2) unless replaced: tests watch and fail it.  Null restores fsync.
// Not for use while an opening runs.
using SyncCall = int (*)(int fd);
void SetSyncCall(SyncCall call);
// The size of the pieces ImportHistoryFile reads.
inline constexpr qsizetype kImportPieceBytes = 64 * 1024;

// The P_ID range of a replay by points: the texts as decimal integers (no
// number counts as 0), 0-based, so first..last selects P_ID first+1..last+1.
// False when last < first.
struct PidRange {
    qint64 first = 1;
    qint64 last = 0;   // empty while last < first
};
bool PointRange(const QString& firstPoint, const QString& lastPoint, PidRange& range);

// A time as the file writes it ("2020-05-06:14:03:22"): exactly two '-' and
// three ':'.  A replay by time uses its minute: the text before its last ':'.
bool IsTimeText(const QString& text);
QString TimeMinute(const QString& text);

// The P_ID range of a replay by time on the open database: from the first
// row whose time lies in the start's minute through the last row whose time
// lies in the end's minute; empty when either minute has no row, and when a
// search fails.  Each of the two searches looks at the rows a step of
// TimeSearchStepRows at a time (the start's minute from the table's first
// row on, the end's from its last row back); keepGoing, asked after each
// step with the progress of both searches (0 to 1000), stops them when it
// returns false.  A minute that is not there is searched through the whole
// table, about 1 to 4 s for 10 million rows (two weeks at 100 ms): the
// search is meant for a thread of its own.  How the searches ended goes to
// *how: CutShort when a step ran out of a bound (TimeSearchBudgetMs, or the
// wait for a lock) before it could tell, so that the range says nothing
// about the file; Cancelled when keepGoing stopped them.
enum class TimeSearch { Done, CutShort, Failed, Cancelled };
PidRange TimeRange(CAdoDatabase& db, const QStringList& columns, const QString& start, const QString& end,
                   TimeSearch* how = nullptr, const std::function<bool(int permille)>& keepGoing = {});

// The rows of one step of a time search: a few tens of milliseconds.
inline constexpr int kTimeSearchStepRows = 100000;
// The step budget of a time search: the helper's kStepBudgetMs, far more
// than a step takes.  Tests set a smaller budget (a negative value restores
// the default) and smaller steps (below 1: the default).
int TimeSearchBudgetMs();
void SetTimeSearchBudgetMs(int ms);
void SetTimeSearchStepRows(int rows);

// A value text as the replay plots it: its leading number (0 when there is
// none), kept within the range of a float.
float FieldNumber(const QString& text);

// Reads up to `rows` rows of the open recordset (its columns: the time, then
// the data columns in file order) into the block, row r at r * stride: the
// value of data column c goes to trace channels[c] + 1 when that trace is
// below `stride`; other entries keep what they held.  Moves past each row
// read; stops at the end, after `rows` rows, when the block is full or after
// kReadBudgetMs.  Returns the rows read (0 without a recordset).
int ReadRows(CAdoDatabase& db, const QList<int>& channels, std::span<float> block, int stride, int rows,
             int budgetMs = kReadBudgetMs);

}  // namespace wave::replay

// The history replay without the dialog: reading a history file as the CSV
// bar writes it over several runs, whatever its channels are called, files
// that cannot be read, the database beside it, the replay ranges (a time
// search cut short by its bound) and the reading of rows into the replay
// block with the stride of the dialog's chart.
#include "HistoryReplay.h"
#include "history_test_util.h"

#include <oserror.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../file_size_limit.h"

using namespace histtest;
namespace replay = wave::replay;

namespace {

// A data line of a file read in memory: its number and its fields.
struct HistoryRow {
    qint64 pid = 0;
    QStringList fields;
};

// A history file read whole in memory, its rows kept, and the bytes it was
// read from.
struct ParsedFile : replay::HistoryFile {
    QList<HistoryRow> rows;
    QByteArray bytes;
};

replay::ParseResult ParseHistoryFile(const QByteArray& bytes, ParsedFile& file) {
    QList<HistoryRow> rows;
    replay::HistoryReader reader(nullptr, [&](qint64 pid, const analog::csv::FieldTexts& fields) {
        rows.append({pid, fields.strings()});
        return true;
    });
    reader.Feed(bytes.constData(), bytes.size());
    const replay::ParseResult result = reader.Finish(file);
    file.rows = result == replay::ParseResult::Ok ? std::move(rows) : QList<HistoryRow>{};
    file.bytes = bytes;
    return result;
}

class HistoryReplayTest : public ::testing::Test {
protected:
    GbkCharset gbk;
    QTemporaryDir dir;
    CAdoDatabase db;

    QString PathOf(const QString& name) const { return dir.filePath(name); }

    ParsedFile Parse(const QByteArray& bytes) {
        ParsedFile file;
        EXPECT_EQ(ParseHistoryFile(bytes, file), replay::ParseResult::Ok);
        return file;
    }

    // The file `file` was read from, written once into the test's folder.
    QString CsvOf(const ParsedFile& file) {
        const QString path = PathOf(QStringLiteral("parsed%1.csv").arg(qHash(file.bytes), 16, 16, QLatin1Char('0')));
        if (!QFileInfo::exists(path))
            Append(path, file.bytes);
        return path;
    }

    // Opens the file `file` was read from into a database at `dbPath`, as
    // the dialog does; false, with the reason, when that fails.
    bool Build(const ParsedFile& file, const QString& dbPath, QString* error) {
        replay::HistoryFile opened;
        return replay::ImportHistoryFile(CsvOf(file), dbPath, opened, error) == replay::ImportResult::Ok;
    }

    // Builds the database of `file` at `dbPath` and opens it for reading.
    void BuildAndOpen(const ParsedFile& file, const QString& dbPath) {
        QString error;
        ASSERT_TRUE(Build(file, dbPath, &error)) << error.toStdString();
        EXPECT_FALSE(db.IsOpen());
        db.SetConnectionString(QStringLiteral("SQLite"), dbPath, QString());
        ASSERT_TRUE(db.Open());
    }

    // Every row of the table, its columns in order.
    std::vector<QStringList> Table(const QStringList& columns) {
        std::vector<QStringList> rows;
        EXPECT_TRUE(db.SelectRows(replay::kTable, columns, 0, 1 << 30));
        for (; !db.IsEOF(); db.MoveNext()) {
            QStringList row;
            for (int i = 0; i < db.GetFieldCount(); ++i) {
                QString v;
                EXPECT_TRUE(db.GetFieldValue(i, v));
                row << v;
            }
            rows.push_back(row);
        }
        return rows;
    }

    std::vector<qint64> Pids() {
        std::vector<qint64> pids;
        EXPECT_TRUE(db.OpenRecordset(QStringLiteral("SELECT CAST(\"P_ID\" AS TEXT) FROM \"DemoTable\" ORDER BY \"P_ID\"")));
        for (; !db.IsEOF(); db.MoveNext()) {
            QString v;
            db.GetFieldValue(0, v);
            pids.push_back(v.toLongLong());
        }
        return pids;
    }
};

TEST_F(HistoryReplayTest, AFileWrittenByTheBarGivesItsHeaderAndEveryDataLine) {
    _CHANNEL_PARA p = RawPara(8);
    p.bSampleEnable[1] = p.bSampleEnable[5] = 0;   // columns 0, 2, 3, 4, 6, 7
    p.nDisplayMode[2] = DISPLAY_ENGINEERING;
    p.strUnit[3].clear();
    const int d = 12;
    const ParsedFile f = Parse(RunBytes(p, d));
    EXPECT_EQ(f.channels, QList<int>({0, 2, 3, 4, 6, 7}));
    EXPECT_EQ(f.lower[3], -3000.0);
    EXPECT_EQ(f.upper[8], 8000.0);
    EXPECT_EQ(f.lower[2], 0.0) << "a channel without a column keeps 0";
    EXPECT_EQ(f.units[2], QStringLiteral("V2"));
    EXPECT_EQ(f.units[3], QStringLiteral("无"));
    EXPECT_EQ(f.names[7], QStringLiteral("通道7"));
    EXPECT_EQ(f.titles, QStringList({"Times", "通道0", "通道2V2", "通道3", "通道4", "通道6", "通道7"}));
    EXPECT_EQ(f.dataLines, d);
    ASSERT_EQ(f.rows.size(), d);
    EXPECT_EQ(f.rows.first().pid, 1);
    EXPECT_EQ(f.rows.last().pid, d);
    EXPECT_EQ(f.rows[4].fields[0], TimeText(4));
    EXPECT_EQ(f.rows[4].fields[1], QString::number(Code(4, 0)));
    EXPECT_EQ(f.rows[4].fields[3], QString::number(Code(4, 3)));
}

TEST_F(HistoryReplayTest, TheLastLineWithoutALineBreakAndLongLinesAreKept) {
    QByteArray bytes = RunBytes(RawPara(2), 3);
    bytes.chop(2);   // no CR LF after the last line
    ParsedFile f = Parse(bytes);
    EXPECT_EQ(f.dataLines, 3);
    ASSERT_EQ(f.rows.size(), 3);
    EXPECT_EQ(f.rows.last().fields[0], TimeText(2));

    // A line longer than the bar ever writes (another program's), and the
    // lines after it.
    const QString longValue = QStringLiteral("7") + QString(3000, u'0');
    bytes = RunBytes(RawPara(2), 2);
    bytes += (TimeText(2) + QStringLiteral(",") + longValue + QStringLiteral(", 5\r\n")).toLatin1();
    bytes += analog::csv::encodeLine(TimeText(3) + QStringLiteral(",1, 2"));
    f = Parse(bytes);
    EXPECT_EQ(f.dataLines, 4);
    ASSERT_EQ(f.rows.size(), 4);
    EXPECT_EQ(f.rows[2].fields[1], longValue);
    EXPECT_EQ(f.rows[3].fields, QStringList({TimeText(3), "1", "2"}));

    // A line longer than the largest row the database stores is no line of
    // a history file: skipped, neither a row nor counted, whether a line
    // break or the end of the file ends it.  The lines around it are read.
    const QByteArray huge = (TimeText(2) + QStringLiteral(",1, ")).toLatin1() +
                            QByteArray(replay::kMaxReadLineBytes, '9');
    bytes = RunBytes(RawPara(2), 2) + huge + "\r\n" + analog::csv::encodeLine(TimeText(3) + QStringLiteral(",1, 2"));
    f = Parse(bytes);
    EXPECT_EQ(f.dataLines, 3);
    ASSERT_EQ(f.rows.size(), 3);
    EXPECT_EQ(f.rows[2].pid, 3);
    EXPECT_EQ(f.rows[2].fields, QStringList({TimeText(3), "1", "2"}));
    f = Parse(RunBytes(RawPara(2), 2) + huge);
    EXPECT_EQ(f.dataLines, 2);
    EXPECT_EQ(f.lastTime, TimeText(1));
}

// However the file comes in pieces (a line break, even its CR and LF, cut
// apart), the reader gives what one whole read gives: the header, every row
// with its number, the count and the first and last times, and keeps no row.
TEST_F(HistoryReplayTest, AFileReadInPiecesOfAnySizeGivesWhatAWholeReadGives) {
    const _CHANNEL_PARA two = RawPara(2), three = RawPara(3);
    QByteArray bytes = TitleBytes(two) + RunBytes(two, 3) + RunBytes(three, 2, 3) + RowBytes(two, 1, 5);
    bytes += (TimeText(6) + QStringLiteral(",601, 602\n")).toLatin1();   // LF alone
    bytes += RowBytes(two, 2, 7);
    bytes.chop(1);   // the last line ends in a CR without its LF
    const ParsedFile whole = Parse(bytes);
    ASSERT_EQ(whole.dataLines, 9);
    ASSERT_EQ(whole.rows.size(), 7);
    EXPECT_EQ(whole.firstTime, TimeText(0));
    EXPECT_EQ(whole.lastTime, TimeText(8));
    for (qsizetype piece : {1, 2, 3, 7, 64, 4096}) {
        SCOPED_TRACE(piece);
        int headers = 0;
        QList<HistoryRow> rows;
        replay::HistoryReader reader(
            [&](const replay::HistoryFile& header) {
                ++headers;
                EXPECT_EQ(header.titles, whole.titles);
                EXPECT_TRUE(rows.isEmpty()) << "the header comes before every row";
                return true;
            },
            [&](qint64 pid, const analog::csv::FieldTexts& fields) {
                rows.append({pid, fields.strings()});
                return true;
            });
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            ASSERT_TRUE(reader.Feed(bytes.constData() + at, std::min(piece, bytes.size() - at)));
        replay::HistoryFile f;
        ASSERT_EQ(reader.Finish(f), replay::ParseResult::Ok);
        EXPECT_EQ(headers, 1);
        EXPECT_EQ(f.channels, whole.channels);
        EXPECT_EQ(f.units, whole.units);
        EXPECT_EQ(f.dataLines, whole.dataLines);
        EXPECT_EQ(f.firstTime, whole.firstTime);
        EXPECT_EQ(f.lastTime, whole.lastTime);
        ASSERT_EQ(rows.size(), whole.rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].pid, whole.rows[i].pid) << i;
            EXPECT_EQ(rows[i].fields, whole.rows[i].fields) << i;
        }
    }
}

// An opening cancelled while it reads, or before its commit, leaves the
// database an earlier opening built as it was, and nothing of its own
// beside it.  The progress it reports reaches the file's size.
TEST_F(HistoryReplayTest, AnOpeningCancelledLeavesTheEarlierDatabaseAsItWas) {
    const QString csv = PathOf(QStringLiteral("run.csv"));
    Append(csv, RunBytes(RawPara(8), 6000));
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    replay::HistoryFile f;
    ASSERT_EQ(replay::ImportHistoryFile(csv, dbPath, f), replay::ImportResult::Ok);
    EXPECT_EQ(f.dataLines, 6000);
    EXPECT_EQ(f.lastTime, TimeText(5999));
    const QByteArray built = ReadAll(dbPath);
    // The file grew since: a table built from it would differ.
    Append(csv, RowBytes(RawPara(8), 100, 6000));
    const qint64 size = QFileInfo(csv).size();
    const int pieces = int((size + replay::kImportPieceBytes - 1) / replay::kImportPieceBytes);
    ASSERT_GE(pieces, 4);

    for (int stopAt : {1, 3, pieces + 1}) {   // at the first piece; while reading; at the commit
        SCOPED_TRACE(stopAt);
        int calls = 0;
        qint64 last = 0;
        const replay::ImportResult r =
            replay::ImportHistoryFile(csv, dbPath, f, nullptr, [&](qint64 bytesRead) {
                EXPECT_GE(bytesRead, last);
                last = bytesRead;
                return ++calls < stopAt;
            });
        EXPECT_EQ(r, replay::ImportResult::Cancelled);
        EXPECT_EQ(calls, stopAt);
        EXPECT_EQ(last, stopAt > pieces ? size : stopAt * replay::kImportPieceBytes);
        EXPECT_TRUE(f.channels.isEmpty());
        EXPECT_EQ(ReadAll(dbPath), built);
        EXPECT_EQ(Leftovers(dir.path()), QStringList());
    }
    // Not cancelled: the new table in the old one's place.
    ASSERT_EQ(replay::ImportHistoryFile(csv, dbPath, f), replay::ImportResult::Ok);
    EXPECT_EQ(f.dataLines, 6100);
    db.SetConnectionString(QStringLiteral("SQLite"), dbPath, QString());
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(Pids().size(), 6100u);
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
}

TEST_F(HistoryReplayTest, FilesThatAreNoHistoryAreRefused) {
    ParsedFile f;
    QByteArray good = RunBytes(RawPara(2), 1);
    EXPECT_EQ(ParseHistoryFile(QByteArray(), f), replay::ParseResult::NotHistory);
    EXPECT_EQ(ParseHistoryFile("0, 1\r\n-1, -2\r\n1, 2\r\nV, V\r\na, b\r\n", f), replay::ParseResult::NotHistory);
    QByteArray lower = good;
    lower.replace("Times", "times");
    EXPECT_EQ(ParseHistoryFile(lower, f), replay::ParseResult::NotHistory);
    // A run whose saving began after its Start: title and rows, no lines 1-5.
    EXPECT_EQ(ParseHistoryFile(TitleBytes(RawPara(2)) + RowBytes(RawPara(2), 8), f),
              replay::ParseResult::NotHistory);
    // Five lines before the title, but data lines among them.
    EXPECT_EQ(ParseHistoryFile(RowBytes(RawPara(2), 5) + TitleBytes(RawPara(2)) + RowBytes(RawPara(2), 1), f),
              replay::ParseResult::NotHistory);
    // Channel numbers outside 0..7 or no number.
    for (const char* first : {"0, 8", "0, -1", "0, x", "0, 1.5", "0, 01x"}) {
        QByteArray bad = good;
        bad.replace(0, good.indexOf('\r'), first);
        EXPECT_EQ(ParseHistoryFile(bad, f), replay::ParseResult::BadChannels) << first;
        EXPECT_TRUE(f.channels.isEmpty());
    }
    // Short header lines give 0 and empty texts.
    QByteArray shortLines = "0, 3\r\n-1\r\n\r\nV\r\n\r\nTimes             ,a, b\r\n2020-05-06:14:03:22,1, 2\r\n";
    ASSERT_EQ(ParseHistoryFile(shortLines, f), replay::ParseResult::Ok);
    EXPECT_EQ(f.lower[1], -1.0);
    EXPECT_EQ(f.lower[4], 0.0);
    EXPECT_EQ(f.upper[4], 0.0);
    EXPECT_EQ(f.units[3], QString());
    EXPECT_EQ(f.names[0], QString());
    EXPECT_EQ(f.rows.size(), 1);
}

// Whatever the channels are called and measured in, a file the bar writes
// over two runs opens with its header and replays every data line: names
// and units that read like the title ("Times") or like a time, empty ones,
// Chinese ones, and ones with commas.  A comma splits its name's fields;
// the columns are then named by their channel numbers, and the split line's
// names or units are left empty.
TEST_F(HistoryReplayTest, EveryFileTheBarWritesReplaysWhateverItsNamesAndUnits) {
    using Set = std::function<void(_CHANNEL_PARA&)>;
    struct Case {
        const char* what;
        Set set;
        bool split;   // a comma splits a title
    };
    const QString times = QStringLiteral("Times");
    const Case cases[] = {
        {"channel 0 named Times", [&](_CHANNEL_PARA& p) { p.strName[0] = times; }, false},
        {"channel 0 measured in Times", [&](_CHANNEL_PARA& p) { p.strUnit[0] = times; }, false},
        {"every name and unit Times, titles with their units",
         [&](_CHANNEL_PARA& p) {
             for (int ch = 0; ch < 3; ++ch) {
                 p.strName[ch] = p.strUnit[ch] = times;
                 p.nDisplayMode[ch] = DISPLAY_CUSTOM;
             }
         },
         false},
        {"names and units empty",
         [](_CHANNEL_PARA& p) {
             for (int ch = 0; ch < 3; ++ch) {
                 p.strName[ch].clear();
                 p.strUnit[ch].clear();
             }
             p.nDisplayMode[1] = DISPLAY_CUSTOM;
         },
         false},
        {"Chinese names and units",
         [](_CHANNEL_PARA& p) {
             p.strName[0] = QStringLiteral("炉温");
             p.strUnit[0] = QStringLiteral("℃");
             p.strName[2] = QStringLiteral("出口压力");
             p.strUnit[2] = QStringLiteral("千帕");
             p.nDisplayMode[2] = DISPLAY_CUSTOM;
         },
         false},
        {"a name and a unit that read like a time",
         [](_CHANNEL_PARA& p) {
             p.strName[0] = QStringLiteral("2020-05-06:14:03:22");
             p.strUnit[1] = QStringLiteral("2020-05-06:14:03:23");
         },
         false},
        {"names with commas",
         [](_CHANNEL_PARA& p) {
             p.strName[0] = QStringLiteral("A,B");
             p.strName[2] = QStringLiteral("温度, 上");
         },
         true},
        {"a unit with a comma, in a title",
         [](_CHANNEL_PARA& p) {
             p.strUnit[1] = QStringLiteral("m,s");
             p.nDisplayMode[1] = DISPLAY_CUSTOM;
         },
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _CHANNEL_PARA p = RawPara(3);
        c.set(p);
        const ParsedFile f = Parse(RunBytes(p, 3) + RunBytes(p, 2, 3));
        ASSERT_EQ(f.channels, QList<int>({0, 1, 2}));
        EXPECT_EQ(f.upper[3], 3000.0);
        if (c.split) {
            EXPECT_EQ(f.titles, QStringList({"Times", "0", "1", "2"}));
            // The split line's texts can no longer be told to their channels
            // (a unit "m,s" would give channel 2 the unit "s"): none is taken;
            // the other line is taken as it stands.
            const bool namesSplit = p.strName[0].contains(u',') || p.strName[2].contains(u',');
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_EQ(f.names[ch], namesSplit ? QString() : p.strName[ch]) << ch;
                EXPECT_EQ(f.units[ch], namesSplit ? p.strUnit[ch] : QString()) << ch;
            }
        } else {
            const QStringList lines = analog::csv::headerLines(p, analog::RowShape{});
            EXPECT_EQ(f.titles, analog::csv::splitFields(analog::csv::encodeLine(lines[5])));
            ASSERT_EQ(f.titles.size(), 4);
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_EQ(f.names[ch], p.strName[ch].trimmed()) << ch;
                EXPECT_EQ(f.units[ch], p.strUnit[ch].isEmpty() ? QStringLiteral("无") : p.strUnit[ch].trimmed()) << ch;
            }
        }
        EXPECT_EQ(f.dataLines, 5) << "the second run's header lines are no rows";
        ASSERT_EQ(f.rows.size(), 5);
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(f.rows[r].pid, r + 1);
            EXPECT_EQ(f.rows[r].fields.first(), TimeText(r));
        }
        BuildAndOpen(f, PathOf(QStringLiteral("names%1.db").arg(n++)));
        ASSERT_TRUE(db.SelectRows(replay::kTable, replay::TableColumns(f), 1, 5));
        std::vector<float> block(5 * 9, -1.0f);
        ASSERT_EQ(replay::ReadRows(db, f.channels, block, 9, 5), 5);
        for (int r = 0; r < 5; ++r)
            for (int ch = 0; ch < 3; ++ch)
                if (p.nDisplayMode[ch] == DISPLAY_RAWCODE) {
                    EXPECT_EQ(block[size_t(9 * r + ch + 1)], float(Code(r, ch))) << "row " << r << " channel " << ch;
                }
        db.Close();
    }
}

// A file that cannot be opened or read gives the reason, in Chinese for
// what a user meets, and its database is not touched; opening never waits
// on a FIFO.  Root reads whatever the permission bits say, so the
// permission case runs only without it.
TEST_F(HistoryReplayTest, FilesThatCannotBeReadGiveTheReason) {
    const std::map<int, QString> reasons = {
        {ENOENT, QStringLiteral("文件或文件夹不存在")},
        {EACCES, QStringLiteral("没有权限")},
        {EISDIR, QStringLiteral("这是一个文件夹")},
        {EIO, QStringLiteral("输入/输出错误")},
    };
    auto reasonOf = [&](int err) { return reasons.at(err); };
    // An input/output error is not made here; another error keeps the
    // system's text.
    EXPECT_EQ(platform::OsErrorText(EIO), reasonOf(EIO));
    EXPECT_EQ(platform::OsErrorText(EXDEV), qt_error_string(EXDEV));
    replay::HistoryFile f;
    QString reason;
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    auto import = [&](const QString& path) { return replay::ImportHistoryFile(path, dbPath, f, &reason); };
    const QString good = PathOf(QStringLiteral("good.csv"));
    Append(good, RunBytes(RawPara(2), 2));
    ASSERT_EQ(import(good), replay::ImportResult::Ok);
    EXPECT_EQ(f.dataLines, 2);
    ASSERT_TRUE(QFile::remove(dbPath));

    EXPECT_EQ(import(PathOf(QStringLiteral("missing.csv"))), replay::ImportResult::CannotRead);
    EXPECT_EQ(reason, reasonOf(ENOENT));
    EXPECT_TRUE(f.channels.isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.csv")));
    EXPECT_EQ(import(PathOf(QStringLiteral("folder.csv"))), replay::ImportResult::CannotRead);
    EXPECT_EQ(reason, reasonOf(EISDIR));

    // Should the open wait for a writer, the watchdog becomes one and the
    // test fails.
    const QByteArray fifo = QFile::encodeName(PathOf(QStringLiteral("fifo.csv")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> blocked{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!done) {
            blocked = true;
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    const replay::ImportResult read = import(QFile::decodeName(fifo));
    done = true;
    watchdog.join();
    EXPECT_FALSE(blocked);
    EXPECT_EQ(read, replay::ImportResult::CannotRead);
    EXPECT_EQ(reason, platform::NotRegularFileText());

    if (::geteuid() != 0) {
        const QString locked = PathOf(QStringLiteral("locked.csv"));
        Append(locked, RunBytes(RawPara(2), 2));
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
        EXPECT_EQ(import(locked), replay::ImportResult::CannotRead);
        EXPECT_EQ(reason, reasonOf(EACCES));
    }
    EXPECT_FALSE(QFileInfo::exists(dbPath));
}

TEST_F(HistoryReplayTest, DatabaseSitsBesideTheFileWithTheSuffixReplaced) {
    struct Case { const char* csv; const char* db; } cases[] = {
        {"/data/run.csv", "/data/run.db"},
        {"/data/run", "/data/run.db"},
        {"/data.v2/run", "/data.v2/run.db"},   // a dot in a folder name is no suffix
        {"/data.v2/run.2020.csv", "/data.v2/run.2020.db"},
        {"run.txt", "run.db"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replay::DatabasePathFor(QString::fromUtf8(c.csv)), QString::fromUtf8(c.db)) << c.csv;
}

TEST_F(HistoryReplayTest, TheTableHoldsEveryStoredLineByNumberAndIsRebuiltOnTheNextImport) {
    const QString dbPath = PathOf(QStringLiteral("run.db"));
    ParsedFile f = Parse(RunBytes(RawPara(3), 5));
    BuildAndOpen(f, dbPath);
    const QStringList columns = replay::TableColumns(f);
    auto rows = Table(columns);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], QStringList({TimeText(0), "1", "2", "3"}));
    EXPECT_EQ(rows[4], QStringList({TimeText(4), "401", "402", "403"}));
    EXPECT_EQ(Pids(), std::vector<qint64>({1, 2, 3, 4, 5}));
    db.Close();

    // The same file again, now longer: the old table is dropped, not added to.
    f = Parse(RunBytes(RawPara(3), 7));
    BuildAndOpen(f, dbPath);
    EXPECT_EQ(Pids().size(), 7u);
}

// What the bar writes over several runs into one file: the first complete
// header block gives the columns, only data lines become rows, numbered
// among themselves; title lines and later header blocks are no rows.
TEST_F(HistoryReplayTest, AFileOfSeveralRunsGivesItsDataLinesOnly) {
    const _CHANNEL_PARA two = RawPara(2), three = RawPara(3);
    struct Case {
        const char* what;
        QByteArray bytes;
        int dataLines;
        std::vector<int> rows;   // the file's row (Code, TimeText) of each stored P_ID 1, 2, ...
        std::vector<qint64> pids;
    };
    const Case cases[] = {
        {"a run without saving, Stop, switch-on, Start", TitleBytes(two) + RunBytes(two, 3), 3, {0, 1, 2}, {1, 2, 3}},
        {"two runs", RunBytes(two, 3) + RunBytes(two, 2, 3), 5, {0, 1, 2, 3, 4}, {1, 2, 3, 4, 5}},
        {"two runs, switched on again before the second",
         TitleBytes(two) + RunBytes(two, 2) + TitleBytes(two) + RunBytes(two, 2, 2), 4, {0, 1, 2, 3}, {1, 2, 3, 4}},
        {"saving switched off and on during the run", RunBytes(two, 2) + TitleBytes(two) + RowBytes(two, 2, 2), 4,
         {0, 1, 2, 3}, {1, 2, 3, 4}},
        {"a run saved from after its Start, then a whole run",
         TitleBytes(two) + TitleBytes(two) + RowBytes(two, 2) + RunBytes(two, 2, 2), 2, {2, 3}, {1, 2}},
        {"a later run with other columns: numbered, not stored", RunBytes(two, 2) + RunBytes(three, 2, 2) +
                                                                      RowBytes(two, 1, 4),
         5, {0, 1, 4}, {1, 2, 5}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedFile f = Parse(c.bytes);
        EXPECT_EQ(f.channels, QList<int>({0, 1}));
        EXPECT_EQ(f.titles, QStringList({"Times", "通道0", "通道1"}));
        EXPECT_EQ(f.upper[2], 2000.0);
        EXPECT_EQ(f.dataLines, c.dataLines);
        // Opened from the file as a stream: the header, the counts and
        // times, and the table.
        const QString csv = PathOf(QStringLiteral("runs%1.csv").arg(n));
        Append(csv, c.bytes);
        const QString dbPath = PathOf(QStringLiteral("runs%1.db").arg(n));
        replay::HistoryFile streamed;
        ASSERT_EQ(replay::ImportHistoryFile(csv, dbPath, streamed), replay::ImportResult::Ok);
        EXPECT_EQ(streamed.titles, f.titles);
        EXPECT_EQ(streamed.dataLines, c.dataLines);
        EXPECT_EQ(streamed.firstTime, TimeText(c.rows.front()));
        EXPECT_EQ(streamed.lastTime, TimeText(c.rows.back()));
        db.SetConnectionString(QStringLiteral("SQLite"), dbPath, QString());
        ASSERT_TRUE(db.Open());
        EXPECT_EQ(Pids(), c.pids);
        const auto rows = Table(replay::TableColumns(f));
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], QStringList({TimeText(c.rows[i]), QString::number(Code(c.rows[i], 0)),
                                            QString::number(Code(c.rows[i], 1))}))
                << "P_ID " << c.pids[i];
        db.Close();
        ++n;
    }
}

TEST_F(HistoryReplayTest, CollidingTitlesAndABlankFirstFieldKeepTheirColumns) {
    // Channel 0 has neither name nor unit and a range without values: its
    // title and its value texts are empty, written as the bar's blank.
    // Channels 2, 3 and 4 have titles that collide in the table.
    _CHANNEL_PARA p = RawPara(5);
    p.strName[0].clear();
    p.strUnit[0].clear();
    p.nDisplayMode[0] = DISPLAY_ENGINEERING;
    p.nRangeCode[0] = -1;
    p.strName[2] = QStringLiteral("Flow");
    p.strName[3] = QStringLiteral("flow");
    p.strName[4] = QStringLiteral("P_ID");
    const ParsedFile f = Parse(RunBytes(p, 2));
    EXPECT_EQ(f.titles, QStringList({"Times", "", "通道1", "Flow", "flow", "P_ID"}));
    ASSERT_EQ(f.rows.size(), 2);
    EXPECT_EQ(f.rows[1].fields, QStringList({TimeText(1), "", "102", "103", "104", "105"}));
    const QStringList columns = replay::TableColumns(f);
    EXPECT_EQ(columns, QStringList({"Times", "", "通道1", "Flow", "flow_2", "P_ID_2"}));
    BuildAndOpen(f, PathOf(QStringLiteral("names.db")));
    ASSERT_TRUE(db.SelectRows(replay::kTable, columns, 1, 2));
    std::vector<float> block(2 * 9, -1.0f);
    ASSERT_EQ(replay::ReadRows(db, f.channels, block, 9, 2), 2);
    EXPECT_EQ(block[1], 0.0f) << "an empty value plots as 0";
    for (int ch = 1; ch < 5; ++ch) {
        EXPECT_EQ(block[size_t(ch + 1)], float(Code(0, ch))) << ch;
        EXPECT_EQ(block[size_t(9 + ch + 1)], float(Code(1, ch))) << ch;
    }
    EXPECT_EQ(block[0], -1.0f) << "the average is never filled";
    EXPECT_EQ(block[7], -1.0f) << "a trace without a column keeps its value";
}

TEST_F(HistoryReplayTest, ADatabaseThatCannotBeMadeFailsAndLeavesNoPartialTable) {
    const ParsedFile f = Parse(RunBytes(RawPara(2), 3));
    QString error;
    // No such folder.
    const QString missing = PathOf(QStringLiteral("missing/run.db"));
    EXPECT_FALSE(Build(f, missing, &error));
    EXPECT_EQ(error, QStringLiteral("无法在 %1 的文件夹中新建数据库文件：文件或文件夹不存在").arg(missing));
    // A file there that is no database (another program's, or zeros) is
    // left alone, and the message says which it is.
    const QString foreign = PathOf(QStringLiteral("foreign.db"));
    for (const QByteArray& bytes : {QByteArray("not a database, kept as it is\n").repeated(20), QByteArray(8192, '\0')}) {
        QFile::remove(foreign);
        Append(foreign, bytes);
        EXPECT_FALSE(Build(f, foreign, &error));
        EXPECT_EQ(error, QStringLiteral("打开数据库异常：%1 不是数据库文件，不会被覆盖；删除或移走它后可再打开此历史文件")
                             .arg(foreign));
        EXPECT_EQ(ReadAll(foreign), bytes);
    }
    // A folder in its place.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.db")));
    EXPECT_FALSE(Build(f, PathOf(QStringLiteral("folder.db")), &error));

    // A disk that fills during the import: the database an earlier opening
    // built stays as it was, nothing of the new one is left, and the reason
    // is the helper's.
    const QString full = PathOf(QStringLiteral("full.db"));
    const QString bigCsv = PathOf(QStringLiteral("big.csv"));
    Append(bigCsv, RunBytes(RawPara(8), 20));
    replay::HistoryFile streamed;
    ASSERT_EQ(replay::ImportHistoryFile(bigCsv, full, streamed, &error), replay::ImportResult::Ok);
    const QByteArray earlier = ReadAll(full);
    Append(bigCsv, RowBytes(RawPara(8), 20000, 20));
    {
        FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(replay::ImportHistoryFile(bigCsv, full, streamed, &error), replay::ImportResult::DatabaseFailed);
        EXPECT_TRUE(error.startsWith(QStringLiteral("SQLite 错误："))) << error.toStdString();
    }
    EXPECT_EQ(ReadAll(full), earlier);
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
    // Without the bound it opens.
    ASSERT_EQ(replay::ImportHistoryFile(bigCsv, full, streamed, &error), replay::ImportResult::Ok);
    EXPECT_EQ(streamed.dataLines, 20020);
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
}

TEST_F(HistoryReplayTest, PointAndTimeRanges) {
    replay::PidRange r;
    ASSERT_TRUE(replay::PointRange("0", "0", r));
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 1);
    ASSERT_TRUE(replay::PointRange("5", "9", r));
    EXPECT_EQ(r.first, 6);
    EXPECT_EQ(r.last, 10);
    ASSERT_TRUE(replay::PointRange("All", "All", r)) << "no number counts as 0";
    EXPECT_EQ(r.first, 1);
    EXPECT_FALSE(replay::PointRange("3", "2", r));
    ASSERT_TRUE(replay::PointRange("99999999999", "99999999999", r)) << "clamped, no overflow";
    EXPECT_EQ(r.first, r.last);

    EXPECT_TRUE(replay::IsTimeText(QStringLiteral("2020-05-06:14:03:22")));
    for (const char* bad : {"All", "2020-05-06 14:03:22", "2020-05-06:14:03", "2020-05-06-1:14:03:22"})
        EXPECT_FALSE(replay::IsTimeText(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(replay::TimeMinute(QStringLiteral("2020-05-06:14:03:99")), QStringLiteral("2020-05-06:14:03"));

    // Rows 0..179 span three minutes from 14:03:22; the seconds typed do not
    // matter, a wildcard typed matches only itself.
    const ParsedFile f = Parse(RunBytes(RawPara(1), 180));
    BuildAndOpen(f, PathOf(QStringLiteral("time.db")));
    const QStringList columns = replay::TableColumns(f);
    r = replay::TimeRange(db, columns, QStringLiteral("2020-05-06:14:04:59"), QStringLiteral("2020-05-06:14:05:00"));
    EXPECT_EQ(r.first, 39);    // 14:04:00 is row 38
    EXPECT_EQ(r.last, 158);    // 14:05:59 is row 157
    r = replay::TimeRange(db, columns, QStringLiteral("2020-05-06:14:0_:00"), QStringLiteral("2020-05-06:14:05:00"));
    EXPECT_LT(r.last, r.first) << "no row in that minute: empty";
    r = replay::TimeRange(db, columns, QStringLiteral("2020-05-06:14:03:00"), QStringLiteral("2020-05-06:15:00:00"));
    EXPECT_LT(r.last, r.first);
}

// A time search has a bound of its own; a search stopped by it says so,
// unlike one that ran to the end and found no row.
TEST_F(HistoryReplayTest, ATimeSearchCutShortByItsBoundSaysSo) {
    struct Budget {
        explicit Budget(int ms) { replay::SetTimeSearchBudgetMs(ms); }
        ~Budget() { replay::SetTimeSearchBudgetMs(-1); }
    };
    EXPECT_EQ(replay::TimeSearchBudgetMs(), CAdoDatabase::kStepBudgetMs);
    // 4000 rows from 14:03:22: a search for an absent minute reads them all.
    const ParsedFile f = Parse(RunBytes(RawPara(1), 4000));
    BuildAndOpen(f, PathOf(QStringLiteral("search.db")));
    const QStringList columns = replay::TableColumns(f);
    const QString present = QStringLiteral("2020-05-06:14:04:00"), absent = QStringLiteral("2021-01-01:00:00:00");
    replay::TimeSearch how = replay::TimeSearch::Failed;
    replay::PidRange r = replay::TimeRange(db, columns, present, present, &how);
    EXPECT_EQ(how, replay::TimeSearch::Done);
    EXPECT_EQ(r.first, 39);
    EXPECT_EQ(r.last, 98);
    r = replay::TimeRange(db, columns, absent, present, &how);
    EXPECT_EQ(how, replay::TimeSearch::Done) << "searched to the end: no such row";
    EXPECT_LT(r.last, r.first);
    {
        Budget none(0);
        r = replay::TimeRange(db, columns, absent, present, &how);
        EXPECT_EQ(how, replay::TimeSearch::CutShort);
        EXPECT_LT(r.last, r.first);
        EXPECT_TRUE(db.IsCutShort());
        r = replay::TimeRange(db, columns, present, absent, &how);
        EXPECT_EQ(how, replay::TimeSearch::CutShort) << "the end's search too";
    }
    EXPECT_EQ(replay::TimeSearchBudgetMs(), CAdoDatabase::kStepBudgetMs);
    r = replay::TimeRange(db, columns, present, present, &how);
    EXPECT_EQ(how, replay::TimeSearch::Done);
    EXPECT_FALSE(db.IsCutShort());
    db.Close();
    replay::TimeRange(db, columns, present, present, &how);
    EXPECT_EQ(how, replay::TimeSearch::Failed) << "no database";
}

// A time search goes through the table a step at a time, the bound each
// step's: a search that takes longer in all than the bound (a big file)
// still finds its rows, reports its progress between steps and can be
// stopped there.
TEST_F(HistoryReplayTest, ATimeSearchGoesByStepsEachWithinTheBound) {
    struct Steps {
        Steps(int rows, int ms) {
            replay::SetTimeSearchStepRows(rows);
            replay::SetTimeSearchBudgetMs(ms);
        }
        ~Steps() {
            replay::SetTimeSearchStepRows(0);
            replay::SetTimeSearchBudgetMs(-1);
        }
    };
    // 4000 rows from 14:03:22; the minute 15:09 holds rows 3938 to 3997.
    const ParsedFile f = Parse(RunBytes(RawPara(1), 4000));
    BuildAndOpen(f, PathOf(QStringLiteral("steps.db")));
    const QStringList columns = replay::TableColumns(f);
    const Steps steps(1000, 1500);
    std::vector<int> progress;
    replay::TimeSearch how = replay::TimeSearch::Failed;
    const auto began = std::chrono::steady_clock::now();
    replay::PidRange r = replay::TimeRange(db, columns, TimeText(3990), TimeText(3990), &how, [&](int permille) {
        progress.push_back(permille);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return true;
    });
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2400));
    EXPECT_EQ(how, replay::TimeSearch::Done) << "longer in all than the bound, each step within it";
    EXPECT_EQ(r.first, 3939);
    EXPECT_EQ(r.last, 3998);
    // The start's search looked at three steps before the one that found
    // it; the end's, from the last row back, found it in its first.
    EXPECT_EQ(progress, std::vector<int>({125, 250, 375}));   // of 2 x 4000 rows

    // Stopped between two steps: nothing found, and said so.
    int calls = 0;
    r = replay::TimeRange(db, columns, QStringLiteral("2021-01-01:00:00:00"), TimeText(0), &how,
                          [&](int) { return ++calls < 3; });
    EXPECT_EQ(how, replay::TimeSearch::Cancelled);
    EXPECT_EQ(calls, 3);
    EXPECT_LT(r.last, r.first);
}

// The block is read with the stride the chart reads: frames of the dialog's
// trace count (8, 6 or 4 channels and the average), rows per call as the
// replay speeds give them, never more rows than the block holds.
TEST_F(HistoryReplayTest, RowsLandOnTheirTracesForEveryChannelCountAndSpeed) {
    for (int n : {8, 6, 4}) {
        const int stride = n + 1;
        const ParsedFile f = Parse(RunBytes(RawPara(n), 9));
        BuildAndOpen(f, PathOf(QStringLiteral("stride%1.db").arg(n)));
        const QStringList columns = replay::TableColumns(f);
        for (int speed : {1, 2, 4}) {
            ASSERT_TRUE(db.SelectRows(replay::kTable, columns, 1, 9));
            std::vector<float> block(size_t(replay::kBlockRows) * 9, 0.0f);
            int row = 0;
            for (int got; (got = replay::ReadRows(db, f.channels, block, stride, speed)) > 0; row += got) {
                ASSERT_LE(got, speed);
                for (int r = 0; r < got; ++r) {
                    EXPECT_EQ(block[size_t(r * stride)], 0.0f);
                    for (int ch = 0; ch < n; ++ch)
                        ASSERT_EQ(block[size_t(r * stride + ch + 1)], float(Code(row + r, ch)))
                            << "channels " << n << " speed " << speed << " row " << row + r << " channel " << ch;
                }
            }
            EXPECT_EQ(row, 9);
        }
        db.Close();
    }

    // Channels beyond the dialog's are not written into the next frame.
    const ParsedFile eight = Parse(RunBytes(RawPara(8), 2));
    BuildAndOpen(eight, PathOf(QStringLiteral("narrow.db")));
    ASSERT_TRUE(db.SelectRows(replay::kTable, replay::TableColumns(eight), 1, 2));
    std::vector<float> block(2 * 5, -1.0f);
    ASSERT_EQ(replay::ReadRows(db, eight.channels, block, 5, 2), 2);
    EXPECT_EQ(block[5], -1.0f);
    EXPECT_EQ(block[6], float(Code(1, 0)));

    // Rows per call are bounded by the block.
    ASSERT_TRUE(db.SelectRows(replay::kTable, replay::TableColumns(eight), 1, 2));
    std::vector<float> tiny(9, 0.0f);
    EXPECT_EQ(replay::ReadRows(db, eight.channels, tiny, 9, 100000), 1);
    EXPECT_EQ(replay::ReadRows(db, eight.channels, tiny, 9, -3), 0);
    db.CloseRecordset();
    EXPECT_EQ(replay::ReadRows(db, eight.channels, tiny, 9, 1), 0);

    // A batch whose time is spent ends after the row in hand; the next goes
    // on from there.
    ASSERT_TRUE(db.SelectRows(replay::kTable, replay::TableColumns(eight), 1, 2));
    std::vector<float> two(2 * 9, 0.0f);
    ASSERT_EQ(replay::ReadRows(db, eight.channels, two, 9, 2, 0), 1);
    EXPECT_EQ(two[1], float(Code(0, 0)));
    ASSERT_EQ(replay::ReadRows(db, eight.channels, two, 9, 2, 0), 1);
    EXPECT_EQ(two[1], float(Code(1, 0)));
    EXPECT_EQ(replay::ReadRows(db, eight.channels, two, 9, 2, 0), 0);
}

TEST(HistoryReplayNumbers, ValueTextsBecomeFiniteFloats) {
    EXPECT_EQ(replay::FieldNumber(QStringLiteral("12.5")), 12.5f);
    EXPECT_EQ(replay::FieldNumber(QStringLiteral("-3.000V")), -3.0f);
    EXPECT_EQ(replay::FieldNumber(QString()), 0.0f);
    EXPECT_EQ(replay::FieldNumber(QStringLiteral("nan")), 0.0f);
    EXPECT_EQ(replay::FieldNumber(QStringLiteral("1e300")), FLT_MAX);
    EXPECT_EQ(replay::FieldNumber(QStringLiteral("-1e300")), -FLT_MAX);
}

}  // namespace

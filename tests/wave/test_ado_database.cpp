// The history database helper on SQLite: files, tables, the bulk insert in
// a transaction, the recordset, and hostile names and values from files.
#include "AdoDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTable = QStringLiteral("DemoTable");
const QString kSqliteError = QStringLiteral("SQLite 错误：");

class AdoDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // A new database at `name`, opened, with the table and rows given.
    void Build(CAdoDatabase& db, const QString& name, const QStringList& columns, const QList<QStringList>& rows) {
        ASSERT_TRUE(db.CreateDatabase(Path(name))) << db.GetLastError().toStdString();
        db.SetConnectionString(QStringLiteral("Microsoft.Jet.OLEDB.4.0"), Path(name), QString());
        ASSERT_TRUE(db.Open()) << db.GetLastError().toStdString();
        ASSERT_TRUE(db.CreateTable(kTable, columns)) << db.GetLastError().toStdString();
        ASSERT_TRUE(db.BeginTransaction());
        ASSERT_TRUE(db.PrepareInsert(kTable, columns)) << db.GetLastError().toStdString();
        for (qsizetype i = 0; i < rows.size(); ++i) ASSERT_TRUE(db.InsertRow(i + 1, rows[i])) << db.GetLastError().toStdString();
        ASSERT_TRUE(db.CommitTransaction());
    }

    // Every row of the recordset, field by field (fields that are not text: "<none>").
    static QList<QStringList> ReadAll(CAdoDatabase& db) {
        QList<QStringList> rows;
        for (db.MoveFirst(); !db.IsEOF(); db.MoveNext()) {
            QStringList row;
            for (int i = 0; i < db.GetFieldCount(); ++i) {
                QString v = QStringLiteral("<none>");
                db.GetFieldValue(i, v);
                row << v;
            }
            rows << row;
        }
        return rows;
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(AdoDatabaseTest, AMissingFileFailsToOpenAndIsNotCreated) {
    CAdoDatabase db;
    EXPECT_TRUE(db.CreateInstances());
    db.SetConnectionString(QStringLiteral("Microsoft.Jet.OLEDB.4.0"), Path("none.db"), QString());
    EXPECT_FALSE(db.Open());
    EXPECT_FALSE(db.IsOpen());
    // The reasons a user meets are Chinese, as the rest of the message.
    EXPECT_EQ(db.GetLastError(), kSqliteError + QStringLiteral("14，无法打开数据库文件"));
    EXPECT_FALSE(QFile::exists(Path("none.db")));
    EXPECT_FALSE(db.DropTableIfExists(Path("none.db"), kTable));
    EXPECT_EQ(db.GetLastError(), QStringLiteral("打开数据库异常"));
    EXPECT_FALSE(QFile::exists(Path("none.db")));

    // Nor a file that is not a database, nor an empty path, nor a password.
    QFile junk(Path("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    db.SetConnectionString(QString(), Path("junk.db"), QString());
    EXPECT_FALSE(db.Open());
    EXPECT_EQ(db.GetLastError(), kSqliteError + QStringLiteral("26，不是数据库文件"));
    db.SetConnectionString(QString(), QString(), QString());
    EXPECT_FALSE(db.Open());
    ASSERT_TRUE(db.CreateDatabase(Path("a.db")));
    db.SetConnectionString(QStringLiteral("p"), Path("a.db"), QStringLiteral("secret"));
    EXPECT_FALSE(db.GetConnectionString().contains(QStringLiteral("secret")));
    EXPECT_FALSE(db.Open());
    db.SetConnectionString(QStringLiteral("p"), Path("a.db"), QString());
    EXPECT_TRUE(db.Open());
}

TEST_F(AdoDatabaseTest, CreateDatabaseMakesAnEmptyDatabaseAndRefusesAnExistingFile) {
    CAdoDatabase db;
    ASSERT_TRUE(db.CreateDatabase(Path("h.db")));
    EXPECT_TRUE(QFile::exists(Path("h.db")));
    EXPECT_FALSE(db.CreateDatabase(Path("h.db")));
    EXPECT_EQ(db.GetLastError(), QStringLiteral("创建数据库出错"));
    EXPECT_FALSE(db.CreateDatabase(Path("no/such/dir/h.db")));
    EXPECT_FALSE(db.CreateDatabase(QString()));
    // A path that looks like a URI is still a plain file name.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    EXPECT_TRUE(db.CreateDatabase(QStringLiteral("file:x.db?mode=memory")));
    QDir::setCurrent(cwd);
    EXPECT_TRUE(QFile::exists(Path("file:x.db?mode=memory")));
}

TEST_F(AdoDatabaseTest, RowsComeBackInPidOrderAndByPosition) {
    CAdoDatabase db;
    const QStringList columns{"Times", "0", "3"};
    Build(db, "h.db", columns,
          {{"2024-01-02:10:11:12", "1.5", " -2"}, {"2024-01-02:10:11:13", "", "7"}, {"2024-01-02:10:12:00", "3", "4"}});
    ASSERT_TRUE(db.SelectRows(kTable, columns, 2, 3));
    EXPECT_EQ(db.GetRecordCount(), 2);
    EXPECT_EQ(ReadAll(db), (QList<QStringList>{{"2024-01-02:10:11:13", "", "7"}, {"2024-01-02:10:12:00", "3", "4"}}));
    // Leading blanks are removed; by name as well as by position.
    ASSERT_TRUE(db.SelectRows(kTable, {}, 1, 1));
    QString v;
    EXPECT_TRUE(db.GetFieldValue(QStringLiteral("3"), v));
    EXPECT_EQ(v, QStringLiteral("-2"));
    EXPECT_TRUE(db.GetFieldValue(QStringLiteral("times"), v));   // as the engine compares names
    EXPECT_EQ(v, QStringLiteral("2024-01-02:10:11:12"));
    // P_ID is a number: not a text, out unchanged, no error.
    const QString before = db.GetLastError();
    v = QStringLiteral("keep");
    EXPECT_FALSE(db.GetFieldValue(QStringLiteral("P_ID"), v));
    EXPECT_EQ(v, QStringLiteral("keep"));
    EXPECT_EQ(db.GetLastError(), before);
    EXPECT_FALSE(db.GetFieldValue(QStringLiteral("nope"), v));
    EXPECT_FALSE(db.GetFieldValue(99, v));
    EXPECT_TRUE(db.GetLastError().startsWith(kSqliteError));
    // Ranges: reversed or beyond the rows give nothing.
    ASSERT_TRUE(db.SelectRows(kTable, columns, 3, 1));
    EXPECT_TRUE(db.IsEOF());
    EXPECT_EQ(db.GetRecordCount(), 0);
    ASSERT_TRUE(db.SelectRows(kTable, columns, 3, 1000));
    EXPECT_EQ(ReadAll(db).size(), 1);
}

TEST_F(AdoDatabaseTest, NullNumberAndEmptyTextAreToldApart) {
    CAdoDatabase db;
    Build(db, "h.db", {"Times"}, {});
    ASSERT_TRUE(db.ExecuteSql(QStringLiteral("INSERT INTO \"DemoTable\" VALUES (?, ?), (?, ?), (?, ?)"),
                              {1, QVariant(), 2, 3.5, 3, QString("")}));
    ASSERT_TRUE(db.OpenRecordset(QStringLiteral("SELECT \"Times\", typeof(\"Times\") FROM \"DemoTable\" ORDER BY \"P_ID\"")));
    QString v = QStringLiteral("x");
    EXPECT_FALSE(db.GetFieldValue(0, v));   // null
    EXPECT_EQ(v, QStringLiteral("x"));
    db.MoveNext();
    QString type;
    db.GetFieldValue(1, type);
    EXPECT_EQ(type, QStringLiteral("text"));   // a number written to a text column reads back as text
    EXPECT_TRUE(db.GetFieldValue(0, v));
    EXPECT_EQ(v, QStringLiteral("3.5"));
    db.MoveNext();
    EXPECT_TRUE(db.GetFieldValue(0, v));   // an empty text is a text
    EXPECT_EQ(v, QString());
    db.MoveNext();
    EXPECT_TRUE(db.IsEOF());
    db.MoveNext();   // past the end: an error, still the end
    EXPECT_TRUE(db.IsEOF());
}

TEST_F(AdoDatabaseTest, HostileTitlesAndValuesAreNamesAndValuesOnly) {
    CAdoDatabase db;
    const QStringList titles{"Times", "a\"b", "x\" TEXT); DROP TABLE \"DemoTable\"; --", "'", "P_ID", "p_id", "Times",
                             "times", "%_\\", ""};
    const QStringList columns = CAdoDatabase::MakeUniqueColumnNames(titles);
    EXPECT_EQ(columns, (QStringList{"Times", "a\"b", "x\" TEXT); DROP TABLE \"DemoTable\"; --", "'", "P_ID_2", "p_id_3",
                                    "Times_2", "times_3", "%_\\", ""}));
    QStringList values;
    for (const QString& t : titles) values << t + QStringLiteral("'); DELETE FROM \"DemoTable\"; --");
    Build(db, "h.db", columns, {values, values});
    ASSERT_TRUE(db.SelectRows(kTable, columns, 1, 2));
    const QList<QStringList> rows = ReadAll(db);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1], values);

    // A table named by a file works the same way.
    const QString odd = QStringLiteral("T\"; DROP TABLE \"DemoTable");
    ASSERT_TRUE(db.CreateTable(odd, {"c"}));
    ASSERT_TRUE(db.DropTable(odd));
    EXPECT_FALSE(db.CreateTable(QString::fromUtf8("bad\0name", 8), {"c"}));
    // Duplicate names are the caller's to avoid.
    EXPECT_FALSE(db.CreateTable(QStringLiteral("T2"), {"c", "C"}));
    EXPECT_TRUE(db.GetLastError().startsWith(kSqliteError));
    // A double-quoted name never turns into a string literal.
    EXPECT_FALSE(db.OpenRecordset(QStringLiteral("SELECT \"Missing\" FROM \"DemoTable\"")));
}

TEST_F(AdoDatabaseTest, InsertsRunInOneTransactionThatCanBeRolledBack) {
    CAdoDatabase db;
    Build(db, "h.db", {"Times", "0"}, {{"t1", "1"}});
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.InTransaction());
    ASSERT_TRUE(db.PrepareInsert(kTable, {"Times", "0"}));
    EXPECT_TRUE(db.InsertRow(2, {"t2", "2"}));
    EXPECT_FALSE(db.InsertRow(3, {"t3"}));              // wrong field count: skipped
    EXPECT_FALSE(db.InsertRow(2, {"dup", "x"}));        // P_ID taken
    EXPECT_TRUE(db.InsertRow(4, {"t4", "4"}));          // the insert goes on
    ASSERT_TRUE(db.RollbackTransaction());
    EXPECT_FALSE(db.InTransaction());
    ASSERT_TRUE(db.SelectRows(kTable, {"Times"}, 1, 10));
    EXPECT_EQ(ReadAll(db), (QList<QStringList>{{"t1"}}));

    // A transaction left open is rolled back by Close; the file stays usable.
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.InsertRow(5, {"t5", "5"}));
    EXPECT_TRUE(db.Close());
    EXPECT_FALSE(db.InsertRow(6, {"t6", "6"}));
    ASSERT_TRUE(db.Open());
    ASSERT_TRUE(db.SelectRows(kTable, {"Times"}, 1, 10));
    EXPECT_EQ(db.GetRecordCount(), 1);
}

TEST_F(AdoDatabaseTest, PrefixSearchTreatsTheUsersWildcardsAsText) {
    CAdoDatabase db;
    Build(db, "h.db", {"Times"},
          {{"2024-01-02:10:11:12"}, {"2024-01-02:10:11:59"}, {"2024-01-02:10:12:00"}, {"2024-01-02:10:12:30"},
           {"50%_off\\x"}, {"50a_offy"}});
    qint64 pid = 0;
    ASSERT_TRUE(db.FindPidByPrefix(kTable, "Times", "2024-01-02:10:11", FALSE, pid));
    EXPECT_EQ(pid, 1);
    ASSERT_TRUE(db.FindPidByPrefix(kTable, "Times", "2024-01-02:10:12", TRUE, pid));
    EXPECT_EQ(pid, 4);
    pid = -1;
    EXPECT_FALSE(db.FindPidByPrefix(kTable, "Times", "2024-01-03", FALSE, pid));
    EXPECT_EQ(pid, -1);
    EXPECT_FALSE(db.FindPidByPrefix(kTable, "Times", "%", FALSE, pid));
    EXPECT_FALSE(db.FindPidByPrefix(kTable, "Times", "_024", FALSE, pid));
    ASSERT_TRUE(db.FindPidByPrefix(kTable, "Times", "50%_off\\", TRUE, pid));
    EXPECT_EQ(pid, 5);
    EXPECT_EQ(CAdoDatabase::EscapeLike("a\\%_b"), QStringLiteral("a\\\\\\%\\_b"));
    EXPECT_FALSE(db.FindPidByPrefix(kTable, "NoColumn", "x", FALSE, pid));
    EXPECT_TRUE(db.GetLastError().startsWith(kSqliteError));
}

// What holds the table's name, whatever its case (a table another tool
// left, a view, an index), is dropped, so that the table can be made again;
// nothing else is.
TEST_F(AdoDatabaseTest, DropTableIfExistsDropsWhatHoldsTheNameInAnyCase) {
    struct Case {
        const char* what;
        const char* make;   // statements run on a database holding "Other"
    };
    const Case cases[] = {
        {"the table itself", "CREATE TABLE \"DemoTable\" (\"P_ID\" INTEGER PRIMARY KEY, \"Times\" TEXT)"},
        {"a table in other letters", "CREATE TABLE demotable (a)"},
        {"a view", "CREATE VIEW \"DEMOTABLE\" AS SELECT * FROM \"Other\""},
        {"an index", "CREATE INDEX \"demoTable\" ON \"Other\" (c)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("h%1.db").arg(n++);
        {
            CAdoDatabase db;
            Build(db, name, {"Times"}, {{"t"}});
            ASSERT_TRUE(db.ExecuteSql(QStringLiteral("DROP TABLE \"DemoTable\"")));
            ASSERT_TRUE(db.CreateTable(QStringLiteral("Other"), {"c"}));
            ASSERT_TRUE(db.ExecuteSql(QStringLiteral("INSERT INTO \"Other\" VALUES (1, 'c')")));
            ASSERT_TRUE(db.ExecuteSql(QString::fromUtf8(c.make))) << db.GetLastError().toStdString();
            EXPECT_FALSE(db.CreateTable(kTable, {"Times"})) << "the name is taken";
        }
        CAdoDatabase db;
        EXPECT_TRUE(db.DropTableIfExists(Path(name), kTable));
        EXPECT_EQ(db.GetLastError(), QStringLiteral("该表已存在"));
        db.SetConnectionString(QString(), Path(name), QString());
        ASSERT_TRUE(db.Open());
        EXPECT_TRUE(db.CreateTable(kTable, {"Times"})) << db.GetLastError().toStdString();
        ASSERT_TRUE(db.SelectRows(QStringLiteral("Other"), {}, 1, 1));   // the other table stays
        EXPECT_EQ(ReadAll(db).size(), 1);
        db.CloseRecordset();

        // Nothing of the name: TRUE, the text as it was.
        CAdoDatabase other;
        ASSERT_TRUE(db.DropTable(kTable));
        db.Close();
        EXPECT_TRUE(other.DropTableIfExists(Path(name), kTable));
        EXPECT_TRUE(other.GetLastError().isEmpty());
    }

    // Refused while this connection reads the file: reported, not hidden,
    // and after the lock's bounded wait.
    CAdoDatabase db;
    db.SetConnectionString(QString(), Path("h0.db"), QString());
    ASSERT_TRUE(db.Open());
    ASSERT_TRUE(db.SelectRows(QStringLiteral("Other"), {}, 1, 1));
    EXPECT_FALSE(db.DropTableIfExists(Path("h0.db"), QStringLiteral("other")));
    EXPECT_EQ(db.GetLastError(), QStringLiteral("打开数据库异常"));
}

// The replay reads only the table as CreateTable makes it: not a view of
// its name, not a table of another shape or of another tool.
TEST_F(AdoDatabaseTest, IsOwnTableKnowsTheTableItMade) {
    CAdoDatabase db;
    const QStringList columns{"Times", "0", "3"};
    Build(db, "h.db", columns, {{"t", "1", "2"}});
    EXPECT_TRUE(db.IsOwnTable(kTable, columns));
    EXPECT_FALSE(db.IsOwnTable(kTable, {"Times", "0"}));
    EXPECT_FALSE(db.IsOwnTable(QStringLiteral("Missing"), columns));
    ASSERT_TRUE(db.ExecuteSql(QStringLiteral("ALTER TABLE \"DemoTable\" RENAME TO \"Kept\"")));
    struct Case {
        const char* what;
        const char* make;
    };
    const Case cases[] = {
        {"a view", "CREATE VIEW \"DemoTable\" (\"P_ID\", \"Times\", \"0\", \"3\") AS "
                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x, 't', '1', '2' FROM c"},
        {"another tool's table", "CREATE TABLE demotable (\"P_ID\" INTEGER PRIMARY KEY, \"Times\" TEXT, \"0\" TEXT, "
                                 "\"3\" TEXT)"},
        {"a table of other types", "CREATE TABLE \"DemoTable\" (\"P_ID\" INTEGER PRIMARY KEY, \"Times\" BLOB, "
                                   "\"0\" TEXT, \"3\" TEXT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db.ExecuteSql(QString::fromUtf8(c.make))) << db.GetLastError().toStdString();
        EXPECT_FALSE(db.IsOwnTable(kTable, columns));
        db.Close();
        ASSERT_TRUE(db.DropTableIfExists(Path("h.db"), kTable));
        ASSERT_TRUE(db.Open());
    }
    EXPECT_FALSE(db.IsOwnTable(kTable, columns));
    db.Close();
    EXPECT_FALSE(db.IsOwnTable(kTable, columns));
}

// Nothing a database file holds keeps the caller waiting: a FIFO in its
// place is not opened, a lock of another connection is waited for a bounded
// time, a statement that never ends is interrupted, a row too large is
// neither stored nor read.
TEST_F(AdoDatabaseTest, ReadsAndWaitsAreBounded) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };

    // A FIFO as the database and as its journal.  Should the open block, the
    // junk written into the FIFO ends it, and the test fails.
    for (const char* suffix : {"", "-journal"}) {
        SCOPED_TRACE(suffix);
        const QString db = Path(QStringLiteral("fifo%1.db").arg(suffix[0] ? 1 : 0));
        if (suffix[0]) {
            CAdoDatabase made;
            ASSERT_TRUE(made.CreateDatabase(db));
        }
        const QByteArray fifo = QFile::encodeName(db + QLatin1String(suffix));
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
        std::atomic<bool> done{false};
        std::thread opener([&] {
            CAdoDatabase d;
            d.SetConnectionString(QString(), db, QString());
            EXPECT_FALSE(d.Open());
            EXPECT_FALSE(d.DropTableIfExists(db, kTable));
            done = true;
        });
        const auto start = Clock::now();
        while (!done && seconds(start) < 10) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool blocked = !done;
        if (blocked) {
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            const QByteArray junk(8192, 'x');
            for (int i = 0; i < 4 && fd >= 0; ++i)
                if (::write(fd, junk.constData(), size_t(junk.size())) < 0) break;
            if (fd >= 0) ::close(fd);
        }
        opener.join();
        EXPECT_FALSE(blocked);
    }

    CAdoDatabase db;
    const QStringList columns{"Times"};
    Build(db, "h.db", columns, {{"t"}});

    // Another connection holds the file locked.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(Path("h.db")).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto start = Clock::now();
    EXPECT_FALSE(db.SelectRows(kTable, columns, 1, 1));
    EXPECT_LT(seconds(start), 10.0);
    EXPECT_GE(seconds(start), CAdoDatabase::kBusyTimeoutMs / 1000.0 * 0.9) << "a lock may end meanwhile";
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);

    // A statement without end.
    start = Clock::now();
    EXPECT_FALSE(db.OpenRecordset(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                                 "SELECT x FROM c WHERE x < 0")));
    EXPECT_LT(seconds(start), 20.0);
    EXPECT_EQ(db.GetLastError(), kSqliteError + QStringLiteral("9，操作超时，已中止"));
    EXPECT_TRUE(db.SelectRows(kTable, columns, 1, 1)) << "the next statement has its own time";
    db.CloseRecordset();

    // A row too large, stored by another tool: not read; not stored here.
    const QString big(CAdoDatabase::kMaxRowBytes + 1, u'x');
    ASSERT_TRUE(db.BeginTransaction());
    ASSERT_TRUE(db.PrepareInsert(kTable, columns));
    EXPECT_FALSE(db.InsertRow(2, {big}));
    ASSERT_TRUE(db.CommitTransaction());
    db.Close();
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(Path("h.db")).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    const QByteArray insert = "INSERT INTO \"DemoTable\" VALUES (2, '" + big.toUtf8() + "'), (3, 'after')";
    ASSERT_EQ(sqlite3_exec(other, insert.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    ASSERT_TRUE(db.Open());
    ASSERT_TRUE(db.SelectRows(kTable, columns, 1, 3));
    QString v;
    EXPECT_TRUE(db.GetFieldValue(0, v));
    EXPECT_EQ(v, QStringLiteral("t"));
    db.MoveNext();
    EXPECT_TRUE(db.IsEOF()) << "the read of the large row fails: the end";
    EXPECT_TRUE(db.GetLastError().startsWith(kSqliteError + QString::number(SQLITE_TOOBIG)))
        << db.GetLastError().toStdString();
}

TEST_F(AdoDatabaseTest, OperationsWithoutADatabaseOrRecordsetFailCleanly) {
    CAdoDatabase db;
    QString v = QStringLiteral("keep");
    EXPECT_TRUE(db.IsEOF());
    EXPECT_TRUE(db.GetLastError().startsWith(kSqliteError));
    EXPECT_FALSE(db.IsRecordsetOpen());
    EXPECT_EQ(db.GetRecordCount(), 0);
    EXPECT_FALSE(db.GetFieldValue(0, v));
    EXPECT_EQ(v, QStringLiteral("keep"));
    db.MoveFirst();
    db.MoveNext();
    EXPECT_FALSE(db.ExecuteSql(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(db.OpenRecordset(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(db.PrepareInsert(kTable, {"a"}));
    EXPECT_FALSE(db.InsertRow(1, {"a"}));
    EXPECT_TRUE(db.CloseRecordset());
    EXPECT_TRUE(db.Close());

    Build(db, "h.db", {"Times"}, {{"t"}});
    EXPECT_FALSE(db.ExecuteSql(QStringLiteral("SELEC oops")));
    EXPECT_TRUE(db.GetLastError().startsWith(kSqliteError + QStringLiteral("1，")));
    EXPECT_FALSE(db.ExecuteSql(QStringLiteral("SELECT ?; SELECT ?"), {1}));   // parameters: one statement
    EXPECT_FALSE(db.ExecuteSql(QStringLiteral("SELECT ?, ?"), {1}));          // count must match
    EXPECT_FALSE(db.OpenRecordset(QStringLiteral("CREATE TABLE z(a)")));      // not a query
    EXPECT_FALSE(db.IsRecordsetOpen());
    EXPECT_TRUE(db.ExecuteSql(QStringLiteral("CREATE TABLE z(a); DROP TABLE z;")));
}

// The helper's own texts for a call made out of turn are Chinese like the
// engine's reasons.
TEST_F(AdoDatabaseTest, MessagesOfMisuseAreChinese) {
    CAdoDatabase db;
    auto text = [&] { return db.GetLastError().section(QStringLiteral("，"), 1); };
    QString v;
    EXPECT_TRUE(db.IsEOF());
    EXPECT_EQ(text(), QStringLiteral("没有打开的记录集"));
    db.MoveFirst();
    EXPECT_EQ(text(), QStringLiteral("没有打开的记录集"));
    EXPECT_FALSE(db.GetFieldValue(QStringLiteral("时间"), v));
    EXPECT_EQ(text(), QStringLiteral("没有打开的记录集"));

    Build(db, "m.db", {"Times"}, {{"t"}});
    ASSERT_TRUE(db.SelectRows(kTable, {QStringLiteral("Times")}, 1, 1));
    EXPECT_FALSE(db.GetFieldValue(7, v));
    EXPECT_EQ(text(), QStringLiteral("没有字段 7"));
    EXPECT_FALSE(db.GetFieldValue(QStringLiteral("时间"), v));
    EXPECT_EQ(text(), QStringLiteral("没有字段 时间"));
    db.MoveNext();
    ASSERT_TRUE(db.IsEOF());
    db.MoveNext();
    EXPECT_EQ(text(), QStringLiteral("记录集没有当前行"));
    EXPECT_FALSE(db.GetFieldValue(0, v));
    EXPECT_EQ(text(), QStringLiteral("记录集没有当前行"));
    ASSERT_TRUE(db.PrepareInsert(kTable, {QStringLiteral("Times")}));
    EXPECT_FALSE(db.InsertRow(2, QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(text(), QStringLiteral("给出 2 个值，插入语句有 1 列"));
    const QByteArrayView views[] = {"a", "b", "c"};
    EXPECT_FALSE(db.InsertRow(2, std::span<const QByteArrayView>(views)));
    EXPECT_EQ(text(), QStringLiteral("给出 3 个值，插入语句有 1 列"));
}

// The history database helper on SQLite: files, tables, the bulk insert in
// a transaction, the recordset, and hostile names and values from files.
#include "AdoDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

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
    EXPECT_TRUE(db.GetLastError().startsWith(kSqliteError)) << db.GetLastError().toStdString();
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
    EXPECT_TRUE(db.GetLastError().startsWith(kSqliteError));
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

TEST_F(AdoDatabaseTest, DropTableIfExistsDropsTheExactNameOnly) {
    {
        CAdoDatabase db;
        Build(db, "h.db", {"Times"}, {{"t"}});
        ASSERT_TRUE(db.CreateTable(QStringLiteral("Other"), {"c"}));
        ASSERT_TRUE(db.ExecuteSql(QStringLiteral("INSERT INTO \"Other\" VALUES (1, 'c')")));
    }
    CAdoDatabase db;
    EXPECT_TRUE(db.DropTableIfExists(Path("h.db"), QStringLiteral("demotable")));   // case differs: kept
    EXPECT_TRUE(db.GetLastError().isEmpty());
    EXPECT_TRUE(db.DropTableIfExists(Path("h.db"), kTable));
    EXPECT_EQ(db.GetLastError(), QStringLiteral("该表已存在"));
    db.SetConnectionString(QString(), Path("h.db"), QString());
    ASSERT_TRUE(db.Open());
    EXPECT_FALSE(db.SelectRows(kTable, {}, 1, 1));
    ASSERT_TRUE(db.SelectRows(QStringLiteral("Other"), {}, 1, 1));   // the other table stays

    // Refused while this connection reads the file: reported, not hidden.
    EXPECT_FALSE(db.DropTableIfExists(Path("h.db"), QStringLiteral("Other")));
    EXPECT_EQ(db.GetLastError(), QStringLiteral("打开数据库异常"));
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

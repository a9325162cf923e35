// The history database helper: one SQLite connection, one recordset (a
// forward cursor over a SELECT) and one reusable prepared insert.
//
// Every operation returns its success flag (or value) and never throws; a
// failure leaves its text in GetLastError(): "SQLite 错误：<code>，<message>",
// or the fixed text an operation names below.
//
// Safe forms: whatever comes from a file (table and column names, values,
// search patterns) goes into a statement only as a quoted identifier
// (QuoteIdentifier) or as a bound value, never as statement text.  Double
// quotes never fall back to string literals on this connection.
//
// Files: Open never creates one (a missing file fails); CreateDatabase makes
// a new empty database and fails when the file exists.  A database file (or
// its journal, WAL or shared-memory file) that exists but is no regular file
// (a FIFO, a device) is refused before it is opened.
//
// Tables for history replay: "P_ID" INTEGER PRIMARY KEY, then TEXT columns;
// rows are read in "P_ID" order.
//
// Threads: an object and its connection belong to one thread at a time (the
// dialog's to the user-interface thread; a history file's opening makes its
// own on its thread), so a connection takes no mutex of its own
// (SQLITE_OPEN_NOMUTEX); the engine, built for threads, still guards what
// connections share.
//
// Bounds, so that no database file, however made, holds the calling thread:
// a lock held by another connection is waited for at most kBusyTimeoutMs;
// a statement step that runs longer than kStepBudgetMs (or the budget the
// operation is given) is interrupted (it fails as interrupted); IsCutShort
// tells a failure of either bound from other failures; a row larger than kMaxRowBytes is neither stored
// nor read (it fails as too big).  The schema is not trusted: functions with
// side effects do not run from it, and it cannot be written directly.
#pragma once

#include "wintypes.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <limits>
#include <span>

struct sqlite3;
struct sqlite3_stmt;

class CAdoDatabase {
public:
    static constexpr int kBusyTimeoutMs = 1000;
    static constexpr int kStepBudgetMs = 3000;
    static constexpr int kMaxRowBytes = 1 << 20;
    // The engine's result codes (GetLastErrorCode() & 0xFF) that tell what
    // is wrong with a database file: another connection holds it, it is
    // damaged, it is no database.
    static constexpr int kSqliteBusy = 5;
    static constexpr int kSqliteLocked = 6;
    static constexpr int kSqliteCorrupt = 11;
    static constexpr int kSqliteNotADatabase = 26;

    CAdoDatabase();
    ~CAdoDatabase();   // Close
    CAdoDatabase(const CAdoDatabase&) = delete;
    CAdoDatabase& operator=(const CAdoDatabase&) = delete;

    // Nothing has to be created for SQLite: TRUE.
    BOOL CreateInstances();
    // Remembers the database file (the provider is kept only in the text of
    // GetConnectionString).  A password cannot be honoured: Open then fails.
    BOOL SetConnectionString(const QString& provider, const QString& dataSource, const QString& password);
    const QString& GetConnectionString() const { return m_strConnection; }
    // Closes what is open, then opens the file for reading and writing (for
    // reading alone when this user may not write it); a failure leaves the
    // engine's code in GetLastErrorCode().
    BOOL Open();
    BOOL IsOpen() const { return m_db ? TRUE : FALSE; }
    // Closes the recordset, the prepared insert and the connection (an open
    // transaction is rolled back).
    BOOL Close();

    // A new empty database file; fails (text "创建数据库出错") when the file
    // exists or cannot be made.
    BOOL CreateDatabase(const QString& path);
    // On its own connection to an existing file: drops what holds the name
    // `table` in the engine's sense, letters compared without case (a table,
    // or a view or an index that would keep the table from being made), if
    // there is one, setting the text "该表已存在"; TRUE also when there is
    // none.  Fails with the text "打开数据库异常" (missing or unreadable
    // file, drop refused).
    BOOL DropTableIfExists(const QString& path, const QString& table);

    // Statements written by the program.  With params: one statement whose
    // '?' placeholders get the values (QString, integers, double, null).
    BOOL ExecuteSql(const QString& sql, const QVariantList& params = {});

    // One transaction around a bulk import (BEGIN IMMEDIATE ... COMMIT).
    BOOL BeginTransaction();
    BOOL CommitTransaction();
    BOOL RollbackTransaction();
    BOOL InTransaction() const;

    // CREATE TABLE "table" ("P_ID" INTEGER PRIMARY KEY, "c1" TEXT, ...);
    // the column names must be unique (MakeUniqueColumnNames).
    BOOL CreateTable(const QString& table, const QStringList& columns);
    // TRUE when the open database holds `table` exactly as CreateTable makes
    // it with these columns: a plain table (not a view or a virtual table)
    // of that statement.  FALSE otherwise, and without a database.
    BOOL IsOwnTable(const QString& table, const QStringList& columns);
    // TRUE when the open database holds nothing at all, or nothing but
    // `table` exactly as CreateTable makes it, whatever its columns.  FALSE
    // when it holds anything else (GetLastErrorCode() 0), and on error.
    BOOL HoldsOnlyOwnTable(const QString& table);
    BOOL DropTable(const QString& table);   // if it exists, on this connection
    // Prepares INSERT INTO "table" ("P_ID", "c1", ...) VALUES (?, ?, ...),
    // reused by every InsertRow until the next PrepareInsert or Close.
    BOOL PrepareInsert(const QString& table, const QStringList& columns);
    // One row: P_ID and one text per column (a different count fails).
    BOOL InsertRow(qint64 pid, const QStringList& values);
    // The same with UTF-8 texts, bound as they stand (not copied).
    BOOL InsertRow(qint64 pid, std::span<const QByteArrayView> values);

    // The recordset: a SELECT with bound params, positioned on its first row.
    BOOL OpenRecordset(const QString& sql, const QVariantList& params = {});
    // SELECT "c1", ... FROM "table" WHERE "P_ID" BETWEEN first AND last
    // ORDER BY "P_ID" (empty when last < first).
    BOOL SelectRows(const QString& table, const QStringList& columns, qint64 firstPid, qint64 lastPid);
    // The lowest (last = FALSE) or highest P_ID of the rows whose column
    // begins with `prefix` (LIKE with '\' escapes; the prefix's own '\', '%'
    // and '_' match only themselves), among the rows of P_ID firstPid to
    // lastPid.  FALSE when no row matches or on error; a search that ran
    // past budgetMs is cut short (IsCutShort).
    BOOL FindPidByPrefix(const QString& table, const QString& column, const QString& prefix, BOOL last, qint64& pid,
                         int budgetMs = kStepBudgetMs, qint64 firstPid = std::numeric_limits<qint64>::min(),
                         qint64 lastPid = std::numeric_limits<qint64>::max());
    // The lowest and highest P_ID of the table.  FALSE when it has no row
    // (GetLastErrorCode() 0) or on error.
    BOOL GetPidRange(const QString& table, qint64& firstPid, qint64& lastPid);
    BOOL CloseRecordset();
    BOOL IsRecordsetOpen() const;
    // TRUE past the last row, and without a recordset (an error then).
    BOOL IsEOF();
    void MoveFirst();
    void MoveNext();
    // Rows of the recordset's statement (counted apart); 0 without one.
    int GetRecordCount();
    int GetFieldCount() const;
    // A text value of the current row, leading white space removed: TRUE.
    // Any other value (number, null) or no such field: FALSE, out unchanged.
    BOOL GetFieldValue(const QString& column, QString& value);
    BOOL GetFieldValue(int index, QString& value);

    const QString& GetLastError() const { return m_strLastError; }
    // TRUE when the last operation failed because a bound ran out: its step
    // budget, or the wait for another connection's lock (FALSE after one
    // that succeeded or failed otherwise).
    BOOL IsCutShort() const { return m_lastCode == kSqliteInterrupt || m_lastCode == kSqliteBusy ? TRUE : FALSE; }
    // The engine's result code of the last operation's failure; 0 after one
    // that succeeded (or, searching, found no row).
    int GetLastErrorCode() const { return m_lastCode; }

    // The statement CreateTable runs.
    static QString CreateTableSql(const QString& table, const QStringList& columns);
    // "name" with every '"' doubled.
    static QString QuoteIdentifier(const QString& name);
    // The text with '\', '%' and '_' escaped by '\' (for LIKE ... ESCAPE '\').
    static QString EscapeLike(const QString& text);
    // Column names for the titles of a file: a title that repeats an earlier
    // one or "P_ID" (letters compared without case) gets "_2", "_3", ...
    static QStringList MakeUniqueColumnNames(const QStringList& titles);

private:
    static constexpr int kSqliteInterrupt = 9;   // SQLITE_INTERRUPT, without the engine's header
    static int Progress(void* self);           // the step budget's check
    void Arm(int budgetMs = kStepBudgetMs);    // a new step budget from now
    BOOL Fail(int code);                       // text from the connection
    BOOL Fail(int code, const QString& text);  // text given
    BOOL BindAll(sqlite3_stmt* stmt, const QVariantList& params);
    BOOL Step();                               // the recordset's next row
    sqlite3* OpenFile(const QString& path, int flags);   // a failure: GetLastErrorCode() and its text
    void FinalizeInsert();

    qint64 m_deadlineNs = 0;            // of the step budget, steady clock
    int m_lastCode = 0;                 // of the last operation's failure, 0 (SQLITE_OK) after Arm
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_rs = nullptr;       // the recordset
    bool m_rsRow = false;               // the recordset stands on a row
    QString m_rsSql;
    QVariantList m_rsParams;
    sqlite3_stmt* m_insert = nullptr;
    int m_insertColumns = 0;
    QString m_strDataSource;
    bool m_bPassword = false;
    QString m_strConnection;
    QString m_strLastError;
};

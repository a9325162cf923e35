/*
 * Wraps one SQLite connection in a record-set style interface: open a file, run statements, insert
 * rows through one kept statement, and read a query's rows one at a time. Every failure goes
 * through Fail, which stores the engine code in m_lastCode and a message in m_strLastError and
 * returns FALSE. Work that can run long is preceded by Arm, which sets a deadline that the
 * progress handler installed by OpenFile checks, interrupting the statement once it passes. Tables
 * made here hold a P_ID integer key and text columns, and IsOwnTable and HoldsOnlyOwnTable compare
 * a file's stored schema text with CreateTableSql's. The record set m_rs and the insert statement
 * m_insert belong to m_db, and Close finalizes both before closing it.
 */
#include "AdoDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <oserror.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

// Key column of every table CreateTableSql writes; MakeUniqueColumnNames reserves it so no user
// column takes its name.
const QString kPid = QStringLiteral("P_ID");

// Every error message has this shape: the numeric code, then the reason.
QString SqliteText(int code, const QString& reason) {
    return QStringLiteral("SQLite 错误：%1，%2").arg(QString::number(code), reason);
}

// The reason for an engine's result code: Chinese for what a user meets with
// a database file (it cannot be opened, the disk is full, it is read-only,
// busy, damaged or not a database, an input/output error, no permission, too
// little memory, a bound reached), the engine's own message for the rest.
QString EngineText(int code, const char* message) {
    // Extended codes keep the primary code in the low byte, so masking sends them to the primary
    // case: SQLITE_IOERR_READ is 266, and 266 & 0xFF is 10, SQLITE_IOERR. The message still shows
    // the full code.
    switch (code & 0xFF) {
    case SQLITE_CANTOPEN: return SqliteText(code, QStringLiteral("无法打开数据库文件"));
    case SQLITE_FULL: return SqliteText(code, QStringLiteral("磁盘空间不足"));
    case SQLITE_READONLY: return SqliteText(code, QStringLiteral("数据库只读"));
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqliteText(code, QStringLiteral("数据库被占用"));
    case SQLITE_CORRUPT: return SqliteText(code, QStringLiteral("数据库文件已损坏"));
    case SQLITE_NOTADB: return SqliteText(code, QStringLiteral("不是数据库文件"));
    case SQLITE_IOERR: return SqliteText(code, QStringLiteral("输入/输出错误"));
    case SQLITE_PERM:
    case SQLITE_AUTH: return SqliteText(code, QStringLiteral("没有权限"));
    case SQLITE_NOMEM: return SqliteText(code, QStringLiteral("内存不足"));
    case SQLITE_INTERRUPT: return SqliteText(code, QStringLiteral("操作超时，已中止"));
    case SQLITE_TOOBIG: return SqliteText(code, QStringLiteral("数据过大"));
    // With no connection message, sqlite3_errstr gives the engine's generic text for the code.
    default: return SqliteText(code, QString::fromUtf8(message ? message : sqlite3_errstr(code)));
    }
}

// A NUL would end a name early where it is passed as C text or to the SQL compiler, so callers
// reject such names before using them.
bool HasNul(const QString& s) { return s.contains(QChar(u'\0')); }

// A steady clock, so a change of the wall clock cannot stretch or cut a budget; m_deadlineNs is on
// this same scale.
qint64 NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// VM steps between two checks of the step budget.
constexpr int kProgressSteps = 1000;

// Checked before any of these names is quoted into SQL.
bool AnyNul(const QString& table, const QStringList& columns) {
    return HasNul(table) || std::any_of(columns.begin(), columns.end(), HasNul);
}

// Each name is quoted, so a name with spaces, quotes or a keyword stays one identifier: {a, b"c}
// gives "a", "b""c".
QString ColumnList(const QStringList& columns) {
    QStringList quoted;
    quoted.reserve(columns.size());
    for (const QString& c : columns) quoted << CAdoDatabase::QuoteIdentifier(c);
    return quoted.join(QStringLiteral(", "));
}

// A null tail counts as empty; used to tell whether a text held one statement or more.
bool OnlyBlanks(const char* tail) {
    for (; tail && *tail; ++tail)
        if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n' && *tail != ';') return false;
    return true;
}

// Finalizes the statement when the scope ends.
struct StmtGuard {
    // May stay null, and sqlite3_finalize on null does nothing, so a guard whose prepare failed is
    // harmless.
    sqlite3_stmt* stmt = nullptr;
    ~StmtGuard() { sqlite3_finalize(stmt); }
};

}  // namespace

CAdoDatabase::CAdoDatabase() = default;

// Close finalizes the statements before the connection, so the connection really closes here.
CAdoDatabase::~CAdoDatabase() { Close(); }

// Called by the engine every kProgressSteps VM steps; a non-zero return stops the running
// statement with SQLITE_INTERRUPT, which EngineText reports as an abort.
int CAdoDatabase::Progress(void* self) { return NowNs() > static_cast<CAdoDatabase*>(self)->m_deadlineNs ? 1 : 0; }

void CAdoDatabase::Arm(int budgetMs) {
    // The header's own copies of these codes must equal the engine's, or callers comparing
    // m_lastCode with them would misread it.
    static_assert(kSqliteInterrupt == SQLITE_INTERRUPT && kSqliteBusy == SQLITE_BUSY && kSqliteLocked == SQLITE_LOCKED &&
                  kSqliteCorrupt == SQLITE_CORRUPT && kSqliteNotADatabase == SQLITE_NOTADB);
    // A negative budget counts as zero, so the first progress check already interrupts. The
    // product is taken in 64 bits: 3,000,000 ms times 1,000,000 would overflow an int.
    m_deadlineNs = NowNs() + qint64(std::max(budgetMs, 0)) * 1000000;
    // m_lastCode then reflects only calls since this Arm; m_strLastError keeps whatever it held.
    m_lastCode = SQLITE_OK;
}

// The connection's own message is used when there is one; returning FALSE lets callers write
// return Fail(rc).
BOOL CAdoDatabase::Fail(int code) {
    m_lastCode = code;
    m_strLastError = EngineText(code, m_db ? sqlite3_errmsg(m_db) : nullptr);
    return FALSE;
}

// For checks made here rather than by the engine, with the reason given.
BOOL CAdoDatabase::Fail(int code, const QString& text) {
    m_lastCode = code;
    m_strLastError = SqliteText(code, text);
    return FALSE;
}

// Nothing needs creating, so this always succeeds.
BOOL CAdoDatabase::CreateInstances() { return TRUE; }

// Open uses only m_strDataSource; the provider goes only into m_strConnection.
BOOL CAdoDatabase::SetConnectionString(const QString& provider, const QString& dataSource, const QString& password) {
    m_strDataSource = dataSource;
    // Only whether a password was given is kept, and Open refuses to go on when one was.
    m_bPassword = !password.isEmpty();
    // The password itself is not kept.
    m_strConnection = QStringLiteral("Provider=%1;User ID=Admin;Data Source=%2;").arg(provider, dataSource);
    return TRUE;
}

// Opens, hardens and probes a connection; on failure returns null with m_lastCode and
// m_strLastError set. The caller owns the handle: Open keeps it as m_db, the others close it
// themselves. The progress handler holds this object, so the handle must be closed before the
// object is destroyed.
sqlite3* CAdoDatabase::OpenFile(const QString& path, int flags) {
    // A failure keeps the engine's code and its text.
    auto failed = [&](int code, const QString& text) -> sqlite3* {
        // Sets the fields directly because the text is already complete and the failed handle is
        // not m_db.
        m_lastCode = code;
        m_strLastError = text;
        return nullptr;
    };
    // An empty path or one holding NUL is refused before the engine sees it.
    if (path.isEmpty() || HasNul(path)) return failed(SQLITE_CANTOPEN, EngineText(SQLITE_CANTOPEN, nullptr));
    // A FIFO or a device would block the first read or write (the engine's
    // own files beside the database too).
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        // A missing file passes this check, since the open may create it.
        const QFileInfo info(path + QLatin1String(suffix));
        if (info.exists() && !info.isFile())
            return failed(SQLITE_CANTOPEN,
                          SqliteText(SQLITE_CANTOPEN, info.filePath() + u' ' + platform::NotRegularFileText()));
    }
    QByteArray name = QFile::encodeName(path);
    // The name then no longer starts with file:, so the engine cannot read it as a URI:
    // file:data.db becomes ./file:data.db, the same relative file.
    if (name.startsWith("file:")) name.prepend("./");   // a path, never a URI
    sqlite3* db = nullptr;
    // A connection is used by one thread only (the dialog's on the
    // user-interface thread, an opening's on the opening's thread, which
    // makes and closes it): no mutex of its own.  What connections share is
    // still guarded by the engine, built for threads.
    int code = sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open may still return a handle, whose message is read before it is closed; closing
    // null does nothing.
    if (code != SQLITE_OK) {
        const QString text = EngineText(code, db ? sqlite3_errmsg(db) : nullptr);
        sqlite3_close_v2(db);
        return failed(code, text);
    }
    // "name" is always an identifier here, never a string literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // DDL too, since the quoted names of CreateTableSql end up in the stored schema and are parsed
    // again whenever the file is opened.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // The file may come from anywhere: its schema runs nothing with side
    // effects and cannot be written as text; waits and work are bounded.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Another connection's lock is waited on for at most kBusyTimeoutMs before SQLITE_BUSY is
    // returned.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // A longer string, blob or row fails with SQLITE_TOOBIG.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxRowBytes);
    sqlite3_progress_handler(db, kProgressSteps, &CAdoDatabase::Progress, this);
    // So the probe below is bounded too.
    Arm();
    // A file that is not a database fails here rather than at first use.
    code = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // A file of another kind fails here, typically with SQLITE_NOTADB.
    if (code != SQLITE_OK) {
        const QString text = EngineText(code, sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return failed(code, text);
    }
    return db;
}

// Closing first means a failed Open leaves m_db null rather than the previous connection.
BOOL CAdoDatabase::Open() {
    Close();
    if (m_bPassword) return Fail(SQLITE_AUTH, QStringLiteral("不支持数据库密码"));
    m_db = OpenFile(m_strDataSource, SQLITE_OPEN_READWRITE);
    return m_db ? TRUE : FALSE;
}

// Also run by PrepareInsert first, so a failed prepare leaves no statement behind.
void CAdoDatabase::FinalizeInsert() {
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    m_insertColumns = 0;
}

// Statements go first; a connection closed with live statements is not freed until they are
// finalized.
BOOL CAdoDatabase::Close() {
    CloseRecordset();
    FinalizeInsert();
    if (m_db) {
        sqlite3_close_v2(m_db);   // rolls back a transaction left open
        m_db = nullptr;
    }
    return TRUE;
}

// Refuses an existing path and any symlink, a dangling one too, whose target QFileInfo::exists
// reports missing. Works on its own connection and leaves m_db alone; on failure m_lastCode keeps
// OpenFile's code while the message is replaced.
BOOL CAdoDatabase::CreateDatabase(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || info.exists() || info.isSymLink()) {
        m_strLastError = QStringLiteral("创建数据库出错");
        return FALSE;
    }
    sqlite3* db = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db) {
        m_strLastError = QStringLiteral("创建数据库出错");
        return FALSE;
    }
    sqlite3_close_v2(db);
    return TRUE;
}

// Opens its own connection to path and drops whatever table, view or index holds the name. TRUE
// when nothing held it or the drop succeeded.
BOOL CAdoDatabase::DropTableIfExists(const QString& path, const QString& table) {
    const QString failure = QStringLiteral("打开数据库异常");
    sqlite3* db = OpenFile(path, SQLITE_OPEN_READWRITE);
    if (!db) {
        m_strLastError = failure;
        return FALSE;
    }
    // Names are one namespace for tables, views and indexes, compared
    // without case as the engine compares them: whichever holds the name
    // keeps a new table of that name from being made.
    bool ok = !HasNul(table);
    QString type, found;
    if (ok) {
        StmtGuard list;
        const QByteArray name = table.toUtf8();
        Arm();
        // NOCASE, so asking for data also finds Data, as the engine would when creating a table.
        ok = sqlite3_prepare_v2(db,
                                "SELECT type, name FROM sqlite_master WHERE name = ?1 COLLATE NOCASE "
                                "AND type IN ('table', 'view', 'index') LIMIT 1",
                                -1, &list.stmt, nullptr) == SQLITE_OK &&
             sqlite3_bind_text(list.stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        if (ok) {
            const int rc = sqlite3_step(list.stmt);
            // SQLITE_DONE means no object has the name, which still counts as success.
            ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
            if (rc == SQLITE_ROW) {
                type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list.stmt, 0)));
                // The stored spelling is kept and used for the drop.
                found = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list.stmt, 1)),
                                          sqlite3_column_bytes(list.stmt, 1));
            }
        }
    }
    // This message stays in m_strLastError after a drop that succeeds; a failure replaces it.
    if (ok && !found.isEmpty()) {
        m_strLastError = QStringLiteral("该表已存在");
        // type is table, view or index, so a view named Data gives DROP VIEW "Data".
        const QByteArray sql = (QStringLiteral("DROP ") + type.toUpper() + u' ' + QuoteIdentifier(found)).toUtf8();
        Arm();
        ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Closed on every path once opened, whether or not the lookup or drop worked.
    sqlite3_close_v2(db);
    if (!ok) {
        m_strLastError = failure;
        return FALSE;
    }
    return TRUE;
}

// The parameter count must match exactly. A null variant binds NULL, integer types bind as 64-bit
// integers, floating types as doubles, anything else as its toString text; positions start at 1.
BOOL CAdoDatabase::BindAll(sqlite3_stmt* stmt, const QVariantList& params) {
    if (sqlite3_bind_parameter_count(stmt) != params.size())
        return Fail(SQLITE_RANGE, QStringLiteral("语句有 %1 个参数，给出了 %2 个")
                                      .arg(sqlite3_bind_parameter_count(stmt))
                                      .arg(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        int rc = SQLITE_OK;
        // A null variant binds NULL whatever its type.
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            // TRANSIENT makes the engine copy the text, as the local array is gone before the
            // statement runs.
            rc = sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK) return Fail(rc);
    }
    return TRUE;
}

// Runs each statement of the text in turn and throws its rows away. It stops at the first failure,
// and statements already run stay done. With parameters the text must be exactly one statement.
BOOL CAdoDatabase::ExecuteSql(const QString& sql, const QVariantList& params) {
    if (!m_db) return Fail(SQLITE_MISUSE, QStringLiteral("数据库未打开"));
    const QByteArray text = sql.toUtf8();
    const char* next = text.constData();
    const char* end = text.constData() + text.size();
    bool first = true;
    while (next < end && !OnlyBlanks(next)) {
        StmtGuard st;
        const char* tail = nullptr;
        Arm();
        // Compiles only the first statement and points tail at the rest; each statement gets its
        // own budget.
        int rc = sqlite3_prepare_v2(m_db, next, int(end - next), &st.stmt, &tail);
        if (rc != SQLITE_OK) return Fail(rc);
        next = tail;
        if (!st.stmt) continue;   // a comment or an empty statement
        if (!params.isEmpty()) {
            // So "INSERT ...; SELECT 1" with parameters fails before anything is bound or run.
            if (!first || !OnlyBlanks(tail))
                return Fail(SQLITE_MISUSE, QStringLiteral("带参数的只能是一条语句"));
            if (!BindAll(st.stmt, params)) return FALSE;
        }
        first = false;
        // Result rows are stepped through and discarded.
        while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) return Fail(rc);
    }
    return TRUE;
}

// IMMEDIATE takes the write lock at the start, so a busy file fails here after the busy timeout
// rather than at the first write.
BOOL CAdoDatabase::BeginTransaction() { return ExecuteSql(QStringLiteral("BEGIN IMMEDIATE")); }
BOOL CAdoDatabase::CommitTransaction() { return ExecuteSql(QStringLiteral("COMMIT")); }
BOOL CAdoDatabase::RollbackTransaction() { return ExecuteSql(QStringLiteral("ROLLBACK")); }
// Autocommit off means a transaction is open.
BOOL CAdoDatabase::InTransaction() const { return m_db && !sqlite3_get_autocommit(m_db) ? TRUE : FALSE; }

BOOL CAdoDatabase::CreateTable(const QString& table, const QStringList& columns) {
    if (AnyNul(table, columns)) return Fail(SQLITE_MISUSE, QStringLiteral("名称中含有空字符"));
    return ExecuteSql(CreateTableSql(table, columns));
}

// TRUE only if the entry of that name is a table whose stored text equals CreateTableSql(table,
// columns) exactly. The lookup ignores case but the text compare does not, so a stored table Data
// fails for table data.
BOOL CAdoDatabase::IsOwnTable(const QString& table, const QStringList& columns) {
    if (!m_db) return Fail(SQLITE_MISUSE, QStringLiteral("数据库未打开"));
    if (AnyNul(table, columns)) return FALSE;
    StmtGuard st;
    Arm();
    int rc = sqlite3_prepare_v2(m_db, "SELECT type, sql FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", -1,
                                &st.stmt, nullptr);
    if (rc != SQLITE_OK) return Fail(rc);
    if (!BindAll(st.stmt, {QVariant(table)})) return FALSE;
    rc = sqlite3_step(st.stmt);
    // No entry is a plain FALSE with m_lastCode still SQLITE_OK, not an error.
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? FALSE : Fail(rc);
    const auto text = [&](int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, i)),
                                 sqlite3_column_bytes(st.stmt, i));
    };
    return text(0) == QLatin1String("table") && text(1) == CreateTableSql(table, columns) ? TRUE : FALSE;
}

// TRUE for an empty schema, or for exactly one entry that is a table named exactly table, whose
// text is CreateTableSql for its own columns after P_ID. Any index, view or trigger makes two
// entries and FALSE.
BOOL CAdoDatabase::HoldsOnlyOwnTable(const QString& table) {
    if (!m_db) return Fail(SQLITE_MISUSE, QStringLiteral("数据库未打开"));
    if (HasNul(table)) return FALSE;
    const auto text = [](sqlite3_stmt* st, int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    };
    // Whatever the schema holds: tables, views, indexes, triggers.
    int entries = 0;
    QString type, name, sql;
    {
        StmtGuard st;
        Arm();
        // Two rows are enough to tell one entry from more.
        int rc = sqlite3_prepare_v2(m_db, "SELECT type, name, sql FROM sqlite_master LIMIT 2", -1, &st.stmt, nullptr);
        if (rc != SQLITE_OK) return Fail(rc);
        while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
            ++entries;
            type = text(st.stmt, 0);
            name = text(st.stmt, 1);
            sql = text(st.stmt, 2);
        }
        if (rc != SQLITE_DONE) return Fail(rc);
    }
    if (entries == 0) return TRUE;
    // Compared with case here, unlike the lookup in IsOwnTable.
    if (entries > 1 || type != QLatin1String("table") || name != table) return FALSE;
    // The table's own columns, as the engine read its statement: that
    // statement must be CreateTable's for them.
    QStringList columns;
    {
        StmtGuard st;
        Arm();
        // Columns in declaration order, so the first must be P_ID.
        int rc = sqlite3_prepare_v2(m_db, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", -1, &st.stmt, nullptr);
        if (rc != SQLITE_OK) return Fail(rc);
        if (!BindAll(st.stmt, {QVariant(table)})) return FALSE;
        while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) columns << text(st.stmt, 0);
        if (rc != SQLITE_DONE) return Fail(rc);
    }
    // Columns P_ID, a, b need the stored text CREATE TABLE "t" ("P_ID" INTEGER PRIMARY KEY, "a"
    // TEXT, "b" TEXT).
    return !columns.isEmpty() && columns.first() == kPid && sql == CreateTableSql(table, columns.mid(1)) ? TRUE : FALSE;
}

// Works on m_db; a missing table is no error.
BOOL CAdoDatabase::DropTable(const QString& table) {
    if (HasNul(table)) return Fail(SQLITE_MISUSE, QStringLiteral("名称中含有空字符"));
    return ExecuteSql(QStringLiteral("DROP TABLE IF EXISTS ") + QuoteIdentifier(table));
}

// Builds one INSERT of P_ID plus the columns with a ? each and keeps it in m_insert for repeated
// InsertRow calls.
BOOL CAdoDatabase::PrepareInsert(const QString& table, const QStringList& columns) {
    FinalizeInsert();
    if (!m_db) return Fail(SQLITE_MISUSE, QStringLiteral("数据库未打开"));
    if (AnyNul(table, columns)) return Fail(SQLITE_MISUSE, QStringLiteral("名称中含有空字符"));
    QStringList names{kPid};
    names += columns;
    QStringList marks;
    for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(QuoteIdentifier(table), ColumnList(names), marks.join(QStringLiteral(", ")))
                               .toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_insert, nullptr);
    if (rc != SQLITE_OK) {
        FinalizeInsert();
        return Fail(rc);
    }
    // Counts the value columns only, not P_ID.
    m_insertColumns = int(columns.size());
    return TRUE;
}

// Binds pid to position 1 and the values from 2 on, each copied. Resetting before clears any state
// a previous row left, and resetting after keeps the statement from staying active between rows.
BOOL CAdoDatabase::InsertRow(qint64 pid, const QStringList& values) {
    if (!m_insert) return Fail(SQLITE_MISUSE, QStringLiteral("没有准备好的插入语句"));
    if (values.size() != m_insertColumns)
        return Fail(SQLITE_RANGE,
                    QStringLiteral("给出 %1 个值，插入语句有 %2 列").arg(values.size()).arg(m_insertColumns));
    sqlite3_reset(m_insert);
    Arm();
    int rc = sqlite3_bind_int64(m_insert, 1, pid);
    for (int i = 0; rc == SQLITE_OK && i < values.size(); ++i) {
        const QByteArray text = values[i].toUtf8();
        rc = sqlite3_bind_text(m_insert, i + 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    if (rc != SQLITE_DONE) return Fail(rc == SQLITE_OK ? SQLITE_ERROR : rc);
    return TRUE;
}

// Binds the views without copying, so they only have to stay valid during this call; clearing the
// bindings afterwards leaves no pointer into the caller's memory. A view with no data binds empty
// text, since a null pointer would bind NULL.
BOOL CAdoDatabase::InsertRow(qint64 pid, std::span<const QByteArrayView> values) {
    if (!m_insert) return Fail(SQLITE_MISUSE, QStringLiteral("没有准备好的插入语句"));
    if (values.size() != size_t(m_insertColumns))
        return Fail(SQLITE_RANGE,
                    QStringLiteral("给出 %1 个值，插入语句有 %2 列").arg(values.size()).arg(m_insertColumns));
    sqlite3_reset(m_insert);
    Arm();
    int rc = sqlite3_bind_int64(m_insert, 1, pid);
    // The texts stay where they are until the statement has run.
    for (size_t i = 0; rc == SQLITE_OK && i < values.size(); ++i)
        rc = sqlite3_bind_text(m_insert, int(i) + 2, values[i].data() ? values[i].data() : "", int(values[i].size()),
                               SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    sqlite3_clear_bindings(m_insert);
    if (rc != SQLITE_DONE) return Fail(rc == SQLITE_OK ? SQLITE_ERROR : rc);
    return TRUE;
}

// Accepts exactly one statement that returns columns and steps to its first row at once, so IsEOF
// is known right away. Keeps the text and parameters for GetRecordCount.
BOOL CAdoDatabase::OpenRecordset(const QString& sql, const QVariantList& params) {
    CloseRecordset();
    if (!m_db) return Fail(SQLITE_MISUSE, QStringLiteral("数据库未打开"));
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    Arm();
    int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_rs, &tail);
    if (rc != SQLITE_OK) {
        CloseRecordset();
        return Fail(rc);
    }
    // Covers a text of only comments (no statement), a second statement, and one returning no
    // columns, such as an INSERT.
    if (!m_rs || !OnlyBlanks(tail) || sqlite3_column_count(m_rs) == 0) {
        CloseRecordset();
        return Fail(SQLITE_MISUSE, QStringLiteral("记录集只能来自一条查询"));
    }
    if (!BindAll(m_rs, params) || !Step()) {
        CloseRecordset();
        return FALSE;
    }
    m_rsSql = sql;
    m_rsParams = params;
    return TRUE;
}

// No columns selects *. BETWEEN includes both ends: 10 and 12 give the rows 10, 11 and 12 in order
// of P_ID.
BOOL CAdoDatabase::SelectRows(const QString& table, const QStringList& columns, qint64 firstPid, qint64 lastPid) {
    if (AnyNul(table, columns)) {
        CloseRecordset();
        return Fail(SQLITE_MISUSE, QStringLiteral("名称中含有空字符"));
    }
    const QString what = columns.isEmpty() ? QStringLiteral("*") : ColumnList(columns);
    const QString pid = QuoteIdentifier(kPid);
    return OpenRecordset(QStringLiteral("SELECT %1 FROM %2 WHERE %3 BETWEEN ? AND ? ORDER BY %3")
                             .arg(what, QuoteIdentifier(table), pid),
                         {QVariant(firstPid), QVariant(lastPid)});
}

// Finds the smallest or, with last, the largest P_ID in the range whose column starts with prefix.
// Running past budgetMs gives SQLITE_INTERRUPT; no match returns FALSE with m_lastCode SQLITE_OK.
BOOL CAdoDatabase::FindPidByPrefix(const QString& table, const QString& column, const QString& prefix, BOOL last,
                                   qint64& pid, int budgetMs, qint64 firstPid, qint64 lastPid) {
    if (!m_db) return Fail(SQLITE_MISUSE, QStringLiteral("数据库未打开"));
    if (HasNul(table) || HasNul(column)) return Fail(SQLITE_MISUSE, QStringLiteral("名称中含有空字符"));
    const QByteArray sql = QStringLiteral("SELECT %1(%2) FROM %3 WHERE %2 BETWEEN ? AND ? AND %4 LIKE ? ESCAPE '\\'")
                               .arg(last ? QStringLiteral("max") : QStringLiteral("min"), QuoteIdentifier(kPid),
                                    QuoteIdentifier(table), QuoteIdentifier(column))
                               .toUtf8();
    StmtGuard st;
    Arm(budgetMs);
    int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st.stmt, nullptr);
    if (rc != SQLITE_OK) return Fail(rc);
    // Escaped so % and _ match themselves: prefix 5% becomes 5\%%.
    if (!BindAll(st.stmt, {QVariant(firstPid), QVariant(lastPid), QVariant(EscapeLike(prefix) + QLatin1Char('%'))}))
        return FALSE;
    rc = sqlite3_step(st.stmt);
    if (rc != SQLITE_ROW) return Fail(rc);
    // An aggregate always yields one row; it holds NULL when nothing matched.
    if (sqlite3_column_type(st.stmt, 0) == SQLITE_NULL) return FALSE;   // no row matches
    pid = sqlite3_column_int64(st.stmt, 0);
    return TRUE;
}

BOOL CAdoDatabase::GetPidRange(const QString& table, qint64& firstPid, qint64& lastPid) {
    if (!m_db) return Fail(SQLITE_MISUSE, QStringLiteral("数据库未打开"));
    if (HasNul(table)) return Fail(SQLITE_MISUSE, QStringLiteral("名称中含有空字符"));
    // Each alone, so that each reads one end of the table rather than all
    // of it.
    const QByteArray sql = QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)")
                               .arg(QuoteIdentifier(kPid), QuoteIdentifier(table))
                               .toUtf8();
    StmtGuard st;
    Arm();
    int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st.stmt, nullptr);
    if (rc != SQLITE_OK) return Fail(rc);
    rc = sqlite3_step(st.stmt);
    if (rc != SQLITE_ROW) return Fail(rc);
    // min and max are NULL together, so checking the first column is enough.
    if (sqlite3_column_type(st.stmt, 0) == SQLITE_NULL) return FALSE;   // no row
    firstPid = sqlite3_column_int64(st.stmt, 0);
    lastPid = sqlite3_column_int64(st.stmt, 1);
    return TRUE;
}

// Finalizing null does nothing, so this is harmless when no record set is open.
BOOL CAdoDatabase::CloseRecordset() {
    sqlite3_finalize(m_rs);
    m_rs = nullptr;
    m_rsRow = false;
    m_rsSql.clear();
    m_rsParams.clear();
    return TRUE;
}

BOOL CAdoDatabase::IsRecordsetOpen() const { return m_rs ? TRUE : FALSE; }

// Each step has its own budget; m_rsRow is false after the last row and after an error.
BOOL CAdoDatabase::Step() {
    Arm();
    const int rc = sqlite3_step(m_rs);
    m_rsRow = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return TRUE;
    return Fail(rc);
}

// With no record set this reports end of data, so a read loop stops.
BOOL CAdoDatabase::IsEOF() {
    if (!m_rs) {
        Fail(SQLITE_MISUSE, QStringLiteral("没有打开的记录集"));
        return TRUE;
    }
    return m_rsRow ? FALSE : TRUE;
}

void CAdoDatabase::MoveFirst() {
    if (!m_rs) {
        Fail(SQLITE_MISUSE, QStringLiteral("没有打开的记录集"));
        return;
    }
    // Reset reruns the query from the start with the same bindings kept.
    sqlite3_reset(m_rs);
    Step();
}

void CAdoDatabase::MoveNext() {
    if (!m_rs) {
        Fail(SQLITE_MISUSE, QStringLiteral("没有打开的记录集"));
        return;
    }
    if (!m_rsRow) {
        Fail(SQLITE_MISUSE, QStringLiteral("记录集没有当前行"));
        return;
    }
    Step();
}

// Counts the whole result with the stored text and parameters, whatever the current row. Trailing
// semicolons are stripped because a subquery cannot hold them, and the closing bracket goes on a
// new line so a trailing -- comment cannot swallow it. Failures return 0 with the error recorded.
int CAdoDatabase::GetRecordCount() {
    if (!m_rs) return 0;
    QString inner = m_rsSql.trimmed();
    while (inner.endsWith(QLatin1Char(';'))) inner = inner.chopped(1).trimmed();
    const QByteArray sql = (QStringLiteral("SELECT count(*) FROM (") + inner + QStringLiteral("\n)")).toUtf8();
    StmtGuard st;
    Arm();
    int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st.stmt, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc);
        return 0;
    }
    if (!BindAll(st.stmt, m_rsParams)) return 0;
    rc = sqlite3_step(st.stmt);
    if (rc != SQLITE_ROW) {
        Fail(rc);
        return 0;
    }
    // Clamped into int range.
    return int(std::clamp<sqlite3_int64>(sqlite3_column_int64(st.stmt, 0), 0, INT_MAX));
}

int CAdoDatabase::GetFieldCount() const { return m_rs ? sqlite3_column_count(m_rs) : 0; }

// Only TEXT values are read; NULL, numbers and blobs give FALSE without recording an error.
// Leading whitespace is dropped and trailing kept: "  12 " gives "12 ".
BOOL CAdoDatabase::GetFieldValue(int index, QString& value) {
    if (!m_rs) return Fail(SQLITE_MISUSE, QStringLiteral("没有打开的记录集"));
    if (!m_rsRow) return Fail(SQLITE_MISUSE, QStringLiteral("记录集没有当前行"));
    if (index < 0 || index >= sqlite3_column_count(m_rs))
        return Fail(SQLITE_RANGE, QStringLiteral("没有字段 %1").arg(index));
    if (sqlite3_column_type(m_rs, index) != SQLITE_TEXT) return FALSE;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_rs, index));
    const QString s = QString::fromUtf8(text, sqlite3_column_bytes(m_rs, index));
    qsizetype start = 0;
    while (start < s.size() && s.at(start).isSpace()) ++start;
    value = s.mid(start);
    return TRUE;
}

BOOL CAdoDatabase::GetFieldValue(const QString& column, QString& value) {
    if (!m_rs) return Fail(SQLITE_MISUSE, QStringLiteral("没有打开的记录集"));
    const QByteArray name = column.toUtf8();
    const int count = sqlite3_column_count(m_rs);
    int found = -1;
    // An exact match wins first, so with columns a and A, asking for A picks A.
    for (int i = 0; i < count && found < 0; ++i)
        if (name == sqlite3_column_name(m_rs, i)) found = i;
    for (int i = 0; i < count && found < 0; ++i)   // as the engine compares names
        if (sqlite3_stricmp(name.constData(), sqlite3_column_name(m_rs, i)) == 0) found = i;
    if (found < 0) return Fail(SQLITE_RANGE, QStringLiteral("没有字段 %1").arg(column));
    return GetFieldValue(found, value);
}

// Table t with columns a, b gives CREATE TABLE "t" ("P_ID" INTEGER PRIMARY KEY, "a" TEXT, "b"
// TEXT). IsOwnTable and HoldsOnlyOwnTable compare stored text with this, so any change here makes
// files written before fail those checks.
QString CAdoDatabase::CreateTableSql(const QString& table, const QStringList& columns) {
    QString sql = QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY").arg(QuoteIdentifier(table), QuoteIdentifier(kPid));
    for (const QString& c : columns) sql += QStringLiteral(", ") + QuoteIdentifier(c) + QStringLiteral(" TEXT");
    sql += QLatin1Char(')');
    return sql;
}

// Doubles inner quotes: a"b becomes "a""b".
QString CAdoDatabase::QuoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Backslash escapes match ESCAPE '\' in FindPidByPrefix: a_b% becomes a\_b\%.
QString CAdoDatabase::EscapeLike(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_') out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Names are compared without case, as the engine does, and a clash takes the next free suffix: {x,
// X, x, P_ID} gives x, X_2, x_3, P_ID_2.
QStringList CAdoDatabase::MakeUniqueColumnNames(const QStringList& titles) {
    QStringList names;
    QSet<QString> used{kPid.toLower()};
    for (const QString& title : titles) {
        QString name = title;
        for (int n = 2; used.contains(name.toLower()); ++n) name = title + QLatin1Char('_') + QString::number(n);
        used.insert(name.toLower());
        names << name;
    }
    return names;
}

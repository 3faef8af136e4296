#include "core/database/sqlite_connection.h"

#include <sqlite3.h>

namespace tarvo::db {

namespace {

void updateHookTrampoline(void* context, int op, const char*, const char* table, sqlite3_int64)
{
    auto* hook = static_cast<SqliteConnection::ChangeHook*>(context);
    if (*hook)
        (*hook)(op, QString::fromUtf8(table));
}

void rollbackHookTrampoline(void* context)
{
    auto* hook = static_cast<std::function<void()>*>(context);
    if (*hook)
        (*hook)();
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

} // namespace

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::fail(const QString& context, int rc) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw DatabaseException(DatabaseException::Kind::Sqlite,
                            QStringLiteral("%1 (code %2)%3").arg(message).arg(code).arg(
                                context.isEmpty() ? QString() : QStringLiteral(" while running: ") + context),
                            code);
}

void SqliteConnection::open(const QString& path)
{
    close();
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseException(DatabaseException::Kind::Sqlite,
                                QStringLiteral("Cannot open %1: %2").arg(path, message), rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_update_hook(m_db, &updateHookTrampoline, &m_hook);
    sqlite3_rollback_hook(m_db, &rollbackHookTrampoline, &m_rollbackHook);
}

void SqliteConnection::close()
{
    if (m_db) {
        sqlite3_update_hook(m_db, nullptr, nullptr);
        sqlite3_rollback_hook(m_db, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteConnection::setChangeHook(ChangeHook hook) { m_hook = std::move(hook); }
void SqliteConnection::setRollbackHook(std::function<void()> hook) { m_rollbackHook = std::move(hook); }

static void bindAll(sqlite3_stmt* stmt, const SqliteConnection::Binds& binds)
{
    int index = 1;
    for (const SqlValue& v : binds) {
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    sqlite3_bind_null(stmt, index);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    sqlite3_bind_int64(stmt, index, x);
                } else if constexpr (std::is_same_v<T, double>) {
                    sqlite3_bind_double(stmt, index, x);
                } else if constexpr (std::is_same_v<T, QString>) {
                    const QByteArray utf8 = x.toUtf8();
                    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_blob(stmt, index, x.constData(), int(x.size()), SQLITE_TRANSIENT);
                }
            },
            v);
        ++index;
    }
}

static SqlValue columnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt, i);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt, i));
    }
    default:
        return SqlValue{};
    }
}

qint64 SqliteConnection::execute(const QString& sql, const Binds& binds)
{
    select(sql, binds);
    return sqlite3_changes64(m_db);
}

void SqliteConnection::executeScript(const QString& sql)
{
    if (!m_db)
        throw DatabaseException(DatabaseException::Kind::Closed, QStringLiteral("The database is closed"));
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        fail(sql.left(200), rc);
}

// Prepares, binds and steps one statement; `onRow` gets each row and returns whether to go on.
void SqliteConnection::run(const QString& sql, const Binds& binds, const std::function<bool(sqlite3_stmt*)>& onRow)
{
    if (!m_db)
        throw DatabaseException(DatabaseException::Kind::Closed, QStringLiteral("The database is closed"));
    Statement s;
    const QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &s.stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(sql, rc);
    bindAll(s.stmt, binds);
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
        if (!onRow(s.stmt))
            return;
    if (rc != SQLITE_DONE)
        fail(sql, rc);
}

std::vector<ResultRow> SqliteConnection::select(const QString& sql, const Binds& binds)
{
    std::vector<ResultRow> rows;
    QStringList labels;
    run(sql, binds, [&](sqlite3_stmt* stmt) {
        const int columns = sqlite3_column_count(stmt);
        if (labels.isEmpty())
            for (int i = 0; i < columns; ++i)
                labels << QString::fromUtf8(sqlite3_column_name(stmt, i));
        ResultRow row;
        for (int i = 0; i < columns; ++i)
            row.insert(labels[i], columnValue(stmt, i));
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

SqlValue SqliteConnection::selectValue(const QString& sql, const Binds& binds)
{
    SqlValue value;
    run(sql, binds, [&](sqlite3_stmt* stmt) {
        value = columnValue(stmt, 0);
        return false;
    });
    return value;
}

qint64 SqliteConnection::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
bool SqliteConnection::inTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

int SqliteConnection::userVersion()
{
    const SqlValue v = selectValue(QStringLiteral("PRAGMA user_version"));
    const auto* i = std::get_if<qint64>(&v);
    return i ? int(*i) : 0;
}

void SqliteConnection::setUserVersion(int version)
{
    executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteConnection::tableExists(const QString& table)
{
    return !select(QStringLiteral("SELECT 1 AS found FROM sqlite_master WHERE type = 'table' AND name = ?1"),
                   {table})
                .empty();
}

QStringList SqliteConnection::columnNames(const QString& table)
{
    QString escaped = table;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    QStringList names;
    for (const ResultRow& row : select(QStringLiteral("PRAGMA table_info('%1')").arg(escaped)))
        if (const auto* s = std::get_if<QString>(row.find(QStringLiteral("name"))))
            names << *s;
    return names;
}

bool SqliteConnection::hasColumn(const QString& table, const QString& column)
{
    return columnNames(table).contains(column, Qt::CaseSensitive);
}

void inTransaction(SqliteConnection& connection, const std::function<void()>& body)
{
    connection.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        body();
        connection.executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        if (connection.inTransaction())
            connection.executeScript(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace tarvo::db

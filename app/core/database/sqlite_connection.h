#pragma once

#include "core/database/sql_value.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvo::db {

// One SQLite connection. Not thread-safe: the database worker owns the one the application uses;
// tests may use one directly.
class SqliteConnection {
public:
    using Binds = std::vector<SqlValue>;
    // Called for every row change SQLite reports: operation (SQLITE_INSERT/UPDATE/DELETE), table
    // and rowid.
    using ChangeHook = std::function<void(int op, const QString& table, qint64 rowid)>;

    SqliteConnection();
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // How long a statement waits for another process's lock before it fails with SQLITE_BUSY.
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};
    // The most the statements kept prepared between runs may hold. A query of a page is a few
    // kilobytes to some 30; a write on the downloads table some 300, as every one of its triggers
    // is compiled into it, and preparing one anew takes milliseconds: the writes a download makes
    // stay, while the sixty-four statements the count allows could otherwise hold twenty MiB.
    static constexpr qint64 kCachedStatementBytes = 4 * 1024 * 1024;

    // Opens (creating when missing) the file; throws DatabaseException. The busy timeout holds
    // from the first statement on, so that an upgrade waits for a lock like any later query.
    void open(const QString& path, std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    // Runs one statement (or several without binds when binds is empty and multi is true).
    // Returns the number of rows changed by the last statement.
    qint64 execute(const QString& sql, const Binds& binds = {});
    void executeScript(const QString& sql);
    std::vector<ResultRow> select(const QString& sql, const Binds& binds = {});
    // The first column of the first row, or NULL.
    SqlValue selectValue(const QString& sql, const Binds& binds = {});
    qint64 lastInsertRowId() const;
    bool inTransaction() const;

    // Copies the whole database, as one consistent snapshot, into a new file at `path` (through
    // a temporary file beside it, so a half-written copy never carries the name).
    void backupTo(const QString& path);
    // The file of the main database; empty for an in-memory one.
    QString filePath() const;

    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString& table);
    bool triggerExists(const QString& trigger);
    bool hasColumn(const QString& table, const QString& column);
    QStringList columnNames(const QString& table);

    void setChangeHook(ChangeHook hook);
    // Called when a transaction (or a failed statement's implicit one) is rolled back.
    void setRollbackHook(std::function<void()> hook);

private:
    [[noreturn]] void fail(const QString& context, int rc) const;
    // Prepares (or reuses), binds and steps one statement; `onRow` gets each row and returns
    // whether to go on. With `columns` it also receives the result's shared column labels
    // (left empty when there is no row).
    void run(const QString& sql, const Binds& binds, const std::function<bool(sqlite3_stmt*)>& onRow,
             std::shared_ptr<const ResultColumns>* columns = nullptr);

    // Recently used statements, kept prepared: the same few queries run again and again.
    struct StatementCache;
    std::unique_ptr<StatementCache> m_statements;

    sqlite3* m_db = nullptr;
    ChangeHook m_hook;
    std::function<void()> m_rollbackHook;
};

} // namespace tarvo::db

#include "core/database/schema_migrator.h"

#include "core/database/schema_tables.h"
#include "core/database/transaction.h"
#include "core/logging/app_logger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarvo::db {

// Only a reference to the connection is kept, so it must outlive the migrator.
SchemaMigrator::SchemaMigrator(SqliteConnection& connection, Hooks hooks)
    : m_db(connection), m_hooks(std::move(hooks))
{
}

void SchemaMigrator::exec(const QString& sql) { m_db.executeScript(sql); }

QString SchemaMigrator::stepLabel(int version, const char* name)
{
    return QStringLiteral("v%1.%2").arg(version).arg(QLatin1String(name));
}

bool SchemaMigrator::hasColumns(const QString& table, const QStringList& columns)
{
    // A missing table gives false even for an empty column list; for an existing table an empty
    // list gives true. Names are compared case-sensitively.
    if (!m_db.tableExists(table))
        return false;
    const QStringList present = m_db.columnNames(table);
    for (const QString& c : columns)
        if (!present.contains(c))
            return false;
    return true;
}

// Works on SQLite's message text, lowercased first. "table downloads already exists" and
// "duplicate column name: x" match, while "no such table: x" does not, so that one still fails the
// step.
bool SchemaMigrator::isAlreadyAppliedDdlError(const QString& errorText)
{
    static const QRegularExpression table(QStringLiteral(R"(\btable\b.*\balready exists\b)"));
    static const QRegularExpression index(QStringLiteral(R"(\bindex\b.*\balready exists\b)"));
    const QString lower = errorText.toLower();
    return lower.contains(QStringLiteral("duplicate column name")) || table.match(lower).hasMatch()
           || index.match(lower).hasMatch();
}

QString SchemaMigrator::camelToSnake(const QString& name)
{
    // The lookbehind needs a lowercase letter or digit before the capital, so a run of capitals
    // gets one underscore: "sourceURL" becomes "source_url".
    static const QRegularExpression re(QStringLiteral("(?<=[a-z0-9])([A-Z])"));
    QString out = name;
    out.replace(re, QStringLiteral("_\\1"));
    return out.toLower();
}

void SchemaMigrator::safeCreateTable(const QString& label, const TableDef& table)
{
    try {
        exec(createTableSql(table));
    } catch (const DatabaseException& e) {
        // Only the name clash is tolerated here; the columns of the table already present are not
        // compared with the definition.
        if (isAlreadyAppliedDdlError(e.message())) {
            appLogger().warning(QStringLiteral("DB migration ") + label
                                + QStringLiteral(": createTable already applied; continuing safely"));
            return;
        }
        appLogger().error(QStringLiteral("DB migration ") + label + QStringLiteral(": createTable failed"), e.message());
        throw;
    }
}

void SchemaMigrator::safeAddColumn(const QString& label, const TableDef& table, std::string_view column)
{
    try {
        exec(addColumnSql(table, column));
    } catch (const DatabaseException& e) {
        if (isAlreadyAppliedDdlError(e.message())) {
            appLogger().warning(QStringLiteral("DB migration ") + label
                                + QStringLiteral(": addColumn already applied; continuing safely"));
            return;
        }
        appLogger().error(QStringLiteral("DB migration ") + label + QStringLiteral(": addColumn failed"), e.message());
        // Rethrowing lets the failure reach the surrounding transaction, so the step's version is
        // not recorded.
        throw;
    }
}

void SchemaMigrator::migrate()
{
    const int from = m_db.userVersion();
    if (from < 0)
        throw DatabaseException(DatabaseException::Kind::InvalidData,
                                QStringLiteral("The database reports schema version %1, which no version of the "
                                               "application writes. It was left unchanged.")
                                    .arg(from));
    // The copy has to come before anything below writes to the file.
    if (from > kSchemaVersion)
        keepCopyOfNewerFile(from);
    if (from == 0)
        createSchema();
    else if (from != kSchemaVersion)
        upgrade(from, kSchemaVersion);
    renewLooseHistoryKeyObjects();
    runPreOpenPragmas();
    // A newer file has no step to run; it is stored as the version this build knows, and the steps
    // of the newer build run again over it (they tolerate that) when it opens the file next.
    if (from > kSchemaVersion)
        m_db.setUserVersion(kSchemaVersion);
}

void SchemaMigrator::keepCopyOfNewerFile(int version)
{
    const QString file = m_db.filePath();
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    // Only the last suffix is dropped: "my.data.db" at version 48 is copied to "my.data.v48.bak".
    const QString copy = info.dir().filePath(info.completeBaseName() + QStringLiteral(".v") + QString::number(version) + QStringLiteral(".bak"));
    m_db.backupTo(copy);
    appLogger().warning(QStringLiteral("[AppDatabase] The database was written by a newer version of the application "
                                       "(schema version %1; this version knows up to %2). A copy was kept as %3 "
                                       "before opening it as version %2.")
                            .arg(version)
                            .arg(kSchemaVersion)
                            .arg(QFileInfo(copy).fileName()));
}

// Must run outside a transaction: SQLite ignores a foreign_keys change inside one and cannot
// switch to WAL there. WAL mode persists in the file, while the other two settings last only for
// this connection.
void SchemaMigrator::runPreOpenPragmas()
{
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    m_db.select(QStringLiteral("PRAGMA journal_mode = WAL"));
    exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
}

void SchemaMigrator::createSchema()
{
    // Tables come before the indexes that refer to them, and the version is written last in the
    // same transaction, so a failure leaves the file at 0 and the next run creates everything
    // again.
    Transaction::run(m_db, [&] {
        for (const TableDef* t : schema::allSchemaEntities())
            exec(createTableSql(*t));
        indexSetV17();
        indexSetV22();
        indexSetV23();
        indexSetV26();
        indexSetV27();
        indexSetV33();
        indexSetV35();
        indexSetV36();
        indexSetV40();
        indexSetV41();
        ensureHistoryRevisionInfrastructure();
        ensureVaultCapacityLockRow();
        m_db.setUserVersion(kSchemaVersion);
    });
}

void SchemaMigrator::runStep(int version, const std::function<void()>& body)
{
    Transaction::run(m_db, [&] {
        body();
        m_db.setUserVersion(version);
    });
    // Called after the commit, so an exception from the hook stops the upgrade but keeps this
    // step.
    if (m_hooks.afterStep)
        m_hooks.afterStep(version);
}

void SchemaMigrator::upgrade(int from, int to)
{
    // Runs ahead of the whole loop, even for a file at version 5, and records no version. If a
    // later step up to 28 fails, the next run executes it again, so it must tolerate repetition.
    if (from <= 27 && to >= 28)
        Transaction::run(m_db, [&] { v28PreStep(); });
    for (int n = 2; n <= to; ++n) {
        // No step 43 exists, so a file at 42 goes straight to 44.
        if (from < n && n != 43)
            runStep(n, [&] { step(n); });
    }
}

void SchemaMigrator::step(int n)
{
    if (n <= 27)
        stepUpToV27(n);
    else
        stepFromV28(n);
}

void SchemaMigrator::rebuildDownloadHistoryIndexes()
{
    // SQLite cannot redefine an index in place, so the old ones are dropped first; IF EXISTS
    // accepts files that lack some of them.
    for (const char* name : {"idx_downloads_history_entry_summary", "idx_downloads_history_group_entry_created",
                             "idx_downloads_history_ordinary_created"})
        exec(QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(name));
    indexSetV41();
}

void SchemaMigrator::ensureVaultCapacityLockRow()
{
    // OR IGNORE skips a conflicting insert, so an existing row keeps its revision instead of
    // returning to 0.
    exec(QStringLiteral("INSERT OR IGNORE INTO vault_capacity_locks (id, revision) VALUES (1, 0)"));
}

} // namespace tarvo::db

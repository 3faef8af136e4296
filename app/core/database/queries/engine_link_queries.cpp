/*
 * Stores and finds link rows with single guarded statements, so no caller has to read a row before
 * changing it. A link starts with a download id and a command id; confirmation finds it by command
 * id and writes the job id, and reconciliation then finds it by that job id. Each operation has
 * one form that runs on a connection the caller already holds and one that passes the same work to
 * AppDatabase::run and returns a future. Both updates judge success by the affected row count, so
 * true means exactly one row was written.
 */
#include "core/database/queries/engine_link_queries.h"

#include "core/database/queries/media_identity_rows.h"
#include "core/database/table_writes.h"

namespace tarvo::db {

namespace {

// The column name becomes part of the SQL text because a name cannot be bound, so it must stay a
// fixed literal as in the callers below; only the value is bound. The first row is taken without
// any order, so the column has to identify a single link.
std::optional<DownloadEngineLink> linkWhere(SqliteConnection& c, const QString& column, const SqlValue& value)
{
    const auto rows =
        c.select(QStringLiteral("SELECT * FROM download_engine_links WHERE %1 = ?").arg(column), {value});
    if (rows.empty())
        return std::nullopt;
    return DownloadEngineLink::map(rows.front());
}

} // namespace

void prepareDownloadDaemonOwnership(SqliteConnection& connection, const QString& commandId, qint64 downloadId)
{
    insertInto(connection, DownloadEngineLinksCompanion{.downloadId = downloadId, .commandId = commandId});
}

QFuture<void> prepareDownloadDaemonOwnership(AppDatabase& database, const QString& commandId, qint64 downloadId)
{
    // The captures are copies, since the caller's strings may be gone by the time the work runs.
    return database.run<void>(
        [=](SqliteConnection& c) { prepareDownloadDaemonOwnership(c, commandId, downloadId); });
}

bool confirmDownloadDaemonOwnership(SqliteConnection& connection, const QString& commandId, const QString& jobId,
                                    qint64 revision)
{
    // The numbered marks let one bound value serve both SET and WHERE. An equal revision passes,
    // so repeating a confirmation still returns true: with revision 3 stored, 3 is accepted and 2
    // is not. The job id may only fill an empty column or match the one already there, so a second
    // job cannot take over the command.
    return connection.execute(QStringLiteral("UPDATE download_engine_links SET engine_job_id = ?1, "
                                             "engine_revision = ?2, updated_at = ?3 WHERE command_id = ?4 AND "
                                             "engine_revision <= ?2 AND (engine_job_id IS NULL OR engine_job_id = ?1)"),
                              {jobId, revision, nowSeconds(), commandId})
           == 1;
}

QFuture<bool> confirmDownloadDaemonOwnership(AppDatabase& database, const QString& commandId, const QString& jobId,
                                             qint64 revision)
{
    return database.run<bool>(
        [=](SqliteConnection& c) { return confirmDownloadDaemonOwnership(c, commandId, jobId, revision); });
}

bool reconcileDownloadEngineLink(SqliteConnection& connection, const QString& jobId, qint64 revision, qint64 sequence)
{
    // Neither counter may go back. With revision 5 and sequence 40 stored, (5, 41) is written,
    // while (6, 39) changes nothing although its revision is newer. An unconfirmed link has a NULL
    // job id, which equals no value, so the result is false until confirmation has run.
    return connection.execute(QStringLiteral("UPDATE download_engine_links SET engine_revision = ?1, "
                                             "last_event_sequence = ?2, updated_at = ?3 WHERE engine_job_id = ?4 AND "
                                             "engine_revision <= ?1 AND last_event_sequence <= ?2"),
                              {revision, sequence, nowSeconds(), jobId})
           == 1;
}

QFuture<bool> reconcileDownloadEngineLink(AppDatabase& database, const QString& jobId, qint64 revision,
                                          qint64 sequence)
{
    return database.run<bool>(
        [=](SqliteConnection& c) { return reconcileDownloadEngineLink(c, jobId, revision, sequence); });
}

std::optional<DownloadEngineLink> getDownloadEngineLink(SqliteConnection& connection, qint64 downloadId)
{
    return linkWhere(connection, QStringLiteral("download_id"), downloadId);
}

QFuture<std::optional<DownloadEngineLink>> getDownloadEngineLink(AppDatabase& database, qint64 downloadId)
{
    return database.run<std::optional<DownloadEngineLink>>(
        [=](SqliteConnection& c) { return getDownloadEngineLink(c, downloadId); });
}

std::optional<DownloadEngineLink> getDownloadEngineLinkByCommandId(SqliteConnection& connection,
                                                                   const QString& commandId)
{
    return linkWhere(connection, QStringLiteral("command_id"), commandId);
}

QFuture<std::optional<DownloadEngineLink>> getDownloadEngineLinkByCommandId(AppDatabase& database,
                                                                            const QString& commandId)
{
    return database.run<std::optional<DownloadEngineLink>>(
        [=](SqliteConnection& c) { return getDownloadEngineLinkByCommandId(c, commandId); });
}

std::optional<DownloadEngineLink> getDownloadEngineLinkByJobId(SqliteConnection& connection, const QString& jobId)
{
    return linkWhere(connection, QStringLiteral("engine_job_id"), jobId);
}

QFuture<std::optional<DownloadEngineLink>> getDownloadEngineLinkByJobId(AppDatabase& database, const QString& jobId)
{
    return database.run<std::optional<DownloadEngineLink>>(
        [=](SqliteConnection& c) { return getDownloadEngineLinkByJobId(c, jobId); });
}

} // namespace tarvo::db

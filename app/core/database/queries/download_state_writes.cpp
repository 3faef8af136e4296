/*
 * Applies status, progress, completion, retry, field and visibility changes to rows of the
 * downloads table. Writes that depend on the current status put the allowed names into the
 * UPDATE's WHERE clause, so check and write are one statement and the changed-row count tells
 * whether it took place. SQL text and bind list grow side by side, and their order must match. A
 * completion through updateDownloadStatus or completeDownloadIfActive goes on to
 * markAssetAvailable, which carries the row's final values to the asset. The forms taking an
 * AppDatabase copy their arguments into a job that calls the connection form.
 */
#include "core/database/queries/download_state_writes.h"

#include "core/database/queries/media_identity_rows.h"
#include "core/database/queries/vault_queries.h"
#include "core/database/queries/download_rows.h"

namespace tarvo::db {

namespace {

// Taken from stored_status so that the names written and compared here are the ones the read
// queries use.
const QString kCompleted = stored_status::completed();
const QString kFailed = stored_status::failed();

// A missing text still yields a value to bind, so the column is overwritten instead of keeping its
// former text.
SqlValue optionalText(const std::optional<QString>& v) { return v ? SqlValue(*v) : SqlValue{}; }

// "status IN (?, ...)" with the statuses appended to binds; an empty list matches no row.
QString statusIn(const QStringList& statuses, SqliteConnection::Binds& binds)
{
    // The constant 0 is a false condition that needs no bind, so callers can append it after AND
    // like any other.
    if (statuses.isEmpty())
        return QStringLiteral("0");
    // Values go to the end of binds, so the caller must already have pushed those for marks that
    // stand earlier in the statement.
    for (const QString& s : statuses)
        binds.push_back(s);
    return QStringLiteral("status IN (%1)").arg(bindMarks(statuses.size()));
}

// Joins both halves of the guard into one condition. With anyOf {a, b} and noneOf {c} it asks for
// a status in the first list AND NOT in the second, and appends a, b, c in that order.
QString statusGuard(const StatusGuard& guard, SqliteConnection::Binds& binds)
{
    QStringList conditions;
    // A given but empty anyOf differs from a missing one: the first yields 0 and blocks the write,
    // the second sets no limit.
    if (guard.anyOf)
        conditions << statusIn(*guard.anyOf, binds);
    if (!guard.noneOf.isEmpty())
        conditions << QStringLiteral("NOT ") + statusIn(guard.noneOf, binds);
    // An empty guard becomes the constant 1, because the caller's SQL already ends in AND and
    // needs an operand.
    return conditions.isEmpty() ? QStringLiteral("1") : conditions.join(QStringLiteral(" AND "));
}

// The completed download's asset now holds its final folder, file name and size.
void markAssetAvailable(SqliteConnection& c, qint64 id, qint64 now)
{
    // Supplies the media item id that the asset UPDATE is keyed on, so it has to run first.
    const QString mediaItemId = ensureMediaIdentity(c, id);
    // Read after the caller's status UPDATE on the same connection, so a filename or size written
    // there is what reaches the asset.
    const std::optional<Download> row = selectDownloadRow(c, id);
    if (!row)
        return;
    c.execute(QStringLiteral("UPDATE physical_assets SET path = ?, filename = ?, size_bytes = ?, availability = ?, "
                             "updated_at = ? WHERE media_item_id = ?"),
              {row->savePath, row->filename, row->totalBytes, QStringLiteral("available"), now, mediaItemId});
}

// Sets one column without a status guard; an unknown id changes nothing and is not reported. The
// column name becomes part of the SQL text, so pass only fixed names from this code; the value
// travels as a bind.
void updateById(SqliteConnection& c, qint64 id, const QString& column, const SqlValue& value)
{
    c.execute(QStringLiteral("UPDATE downloads SET %1 = ?, updated_at = ? WHERE id = ?").arg(column),
              {value, nowSeconds(), id});
}

// Hides the rows matching the condition and returns their number. The condition runs twice with
// the same binds, in the SELECT and in the UPDATE, and the transaction holds both together.
qint64 hideWhere(SqliteConnection& c, const QString& condition, const SqliteConnection::Binds& binds)
{
    qint64 hidden = 0;
    Transaction::run(c, [&] {
        // Ids are collected before the UPDATE: the conditions passed in ask for history_visible =
        // 1, so rows already hidden would no longer be found.
        QList<qint64> ids;
        for (const ResultRow& row : c.select(QStringLiteral("SELECT id FROM downloads WHERE ") + condition, binds))
            ids << std::get<qint64>(row.value(QStringLiteral("id")));
        deleteItemProjectedExecutionsForDownloadIds(c, ids);
        // The SET mark precedes the condition's marks, so its 0 goes in front: for failed rows the
        // list is 0, failed, 1.
        SqliteConnection::Binds all{qint64(0)};
        all.insert(all.end(), binds.begin(), binds.end());
        hidden = c.execute(QStringLiteral("UPDATE downloads SET history_visible = ? WHERE ") + condition, all);
    });
    return hidden;
}

} // namespace

void updateDownloadStatus(SqliteConnection& connection, qint64 id, const QString& status,
                          const std::optional<QString>& errorMessage, const StatusGuard& guard)
{
    const qint64 now = nowSeconds();
    SqliteConnection::Binds binds{status, optionalText(errorMessage), now, id};
    // Must run after the four leading values are in binds and before execute, since it appends the
    // guard's values behind id.
    const QString condition = statusGuard(guard, binds);
    // Zero when the guard refuses or the id is unknown; the asset step is then skipped.
    const qint64 changed = connection.execute(
        QStringLiteral("UPDATE downloads SET status = ?, error_message = ?, updated_at = ? WHERE id = ? AND ")
            + condition,
        binds);
    // The status write stands on its own; the asset step after it is one unit.
    if (changed == 1 && status == kCompleted)
        Transaction::run(connection, [&] { markAssetAvailable(connection, id, now); });
}

QFuture<void> updateDownloadStatus(AppDatabase& database, qint64 id, const QString& status,
                                   const std::optional<QString>& errorMessage, const StatusGuard& guard)
{
    // Captured by copy, because the job may run after the caller's strings and guard are gone.
    return database.run<void>(
        [=](SqliteConnection& c) { updateDownloadStatus(c, id, status, errorMessage, guard); });
}

// Compare-and-set in a single UPDATE: once one caller has moved the row out of the expected
// statuses, a second caller matches no row and gets false. Only the row is written; unlike
// updateDownloadStatus, no asset step follows.
bool transitionDownloadStatusIfCurrent(SqliteConnection& connection, qint64 id, const QStringList& expectedStatuses,
                                       const QString& status, const std::optional<QString>& errorMessage)
{
    // Without an expected status there is no transition, and the database is not touched.
    if (expectedStatuses.isEmpty())
        return false;
    SqliteConnection::Binds binds{status, optionalText(errorMessage), nowSeconds(), id};
    const QString guard = statusIn(expectedStatuses, binds);
    return connection.execute(
               QStringLiteral("UPDATE downloads SET status = ?, error_message = ?, updated_at = ? WHERE id = ? AND ")
                   + guard,
               binds)
           == 1;
}

QFuture<bool> transitionDownloadStatusIfCurrent(AppDatabase& database, qint64 id, const QStringList& expectedStatuses,
                                                const QString& status, const std::optional<QString>& errorMessage)
{
    return database.run<bool>([=](SqliteConnection& c) {
        return transitionDownloadStatusIfCurrent(c, id, expectedStatuses, status, errorMessage);
    });
}

// A late progress report must not alter a row that has left the writable statuses: the guard then
// matches nothing and the report is dropped silently. An empty writableIn has the same effect.
void updateDownloadProgress(SqliteConnection& connection, qint64 id, qint64 downloadedBytes, qint64 speed,
                            const QStringList& writableIn)
{
    SqliteConnection::Binds binds{downloadedBytes, speed, nowSeconds(), id};
    const QString guard = statusIn(writableIn, binds);
    connection.execute(
        QStringLiteral("UPDATE downloads SET downloaded_bytes = ?, speed = ?, updated_at = ? WHERE id = ? AND ") + guard,
        binds);
}

QFuture<void> updateDownloadProgress(AppDatabase& database, qint64 id, qint64 downloadedBytes, qint64 speed,
                                     const QStringList& writableIn)
{
    return database.run<void>(
        [=](SqliteConnection& c) { updateDownloadProgress(c, id, downloadedBytes, speed, writableIn); });
}

// Row and asset change in one transaction. A repeated call finds the status already completed and
// returns false, provided completableFrom does not list that name.
bool completeDownloadIfActive(SqliteConnection& connection, qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                              const QStringList& completableFrom, const std::optional<QString>& filename)
{
    bool completed = false;
    Transaction::run(connection, [&] {
        const qint64 now = nowSeconds();
        // The SET list grows with what is known, and each mark's value is pushed in the same step.
        // With a total of 500 and no filename the binds are completed, downloadedBytes, 500, now,
        // id, then the statuses.
        QString sets = QStringLiteral("status = ?, downloaded_bytes = ?");
        SqliteConnection::Binds binds{kCompleted, downloadedBytes};
        // A total of zero or less leaves the stored total_bytes as it is.
        if (totalBytes > 0) {
            sets += QStringLiteral(", total_bytes = ?");
            binds.push_back(totalBytes);
        }
        if (filename) {
            sets += QStringLiteral(", filename = ?");
            binds.push_back(*filename);
        }
        sets += QStringLiteral(", speed = 0, error_message = NULL, updated_at = ?");
        binds.push_back(now);
        binds.push_back(id);
        const QString guard = statusIn(completableFrom, binds);
        // The return below leaves only the lambda: completed stays false and the asset is not
        // touched.
        if (connection.execute(QStringLiteral("UPDATE downloads SET %1 WHERE id = ? AND ").arg(sets) + guard, binds)
            != 1)
            return;
        markAssetAvailable(connection, id, now);
        completed = true;
    });
    return completed;
}

QFuture<bool> completeDownloadIfActive(AppDatabase& database, qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                       const QStringList& completableFrom, const std::optional<QString>& filename)
{
    return database.run<bool>([=](SqliteConnection& c) {
        return completeDownloadIfActive(c, id, downloadedBytes, totalBytes, completableFrom, filename);
    });
}

// The addition happens inside the UPDATE, so no count read earlier can overwrite a newer one.
void incrementRetryCount(SqliteConnection& connection, qint64 id)
{
    connection.execute(QStringLiteral("UPDATE downloads SET retry_count = retry_count + 1, updated_at = ? WHERE id = ?"),
                       {nowSeconds(), id});
}

QFuture<void> incrementRetryCount(AppDatabase& database, qint64 id)
{
    return database.run<void>([=](SqliteConnection& c) { incrementRetryCount(c, id); });
}

void resetRetryCount(SqliteConnection& connection, qint64 id)
{
    updateById(connection, id, QStringLiteral("retry_count"), qint64(0));
}

QFuture<void> resetRetryCount(AppDatabase& database, qint64 id)
{
    return database.run<void>([=](SqliteConnection& c) { resetRetryCount(c, id); });
}

void updateScheduledAt(SqliteConnection& connection, qint64 id, const std::optional<QDateTime>& scheduledAt)
{
    updateById(connection, id, QStringLiteral("scheduled_at"), toSql(scheduledAt));
}

QFuture<void> updateScheduledAt(AppDatabase& database, qint64 id, const std::optional<QDateTime>& scheduledAt)
{
    return database.run<void>([=](SqliteConnection& c) { updateScheduledAt(c, id, scheduledAt); });
}

// A non-empty rule leaves reservations alone; a missing or empty one moves only those in phase
// policyBlocked, within the same transaction as the rule.
void updateRecurrenceRuleJson(SqliteConnection& connection, qint64 id, const std::optional<QString>& ruleJson)
{
    Transaction::run(connection, [&] {
        // Serialised with the vault's capacity decisions, which run under the same lock.
        acquireVaultCapacityWriteLock(connection);
        const qint64 now = nowSeconds();
        connection.execute(QStringLiteral("UPDATE downloads SET recurrence_rule_json = ?, updated_at = ? WHERE id = ?"),
                           {optionalText(ruleJson), now, id});
        // A vault-bound download held back for its rule is released once the rule is gone.
        if (!ruleJson || ruleJson->isEmpty())
            connection.execute(QStringLiteral("UPDATE vault_capacity_reservations SET phase = ?, updated_at = ? "
                                              "WHERE download_id = ? AND phase = ?"),
                               {QStringLiteral("reserved"), now, id, QStringLiteral("policyBlocked")});
    });
}

QFuture<void> updateRecurrenceRuleJson(AppDatabase& database, qint64 id, const std::optional<QString>& ruleJson)
{
    return database.run<void>([=](SqliteConnection& c) { updateRecurrenceRuleJson(c, id, ruleJson); });
}

void updateUrl(SqliteConnection& connection, qint64 id, const QString& url)
{
    updateById(connection, id, QStringLiteral("url"), url);
}

QFuture<void> updateUrl(AppDatabase& database, qint64 id, const QString& url)
{
    return database.run<void>([=](SqliteConnection& c) { updateUrl(c, id, url); });
}

void updateTempDirPath(SqliteConnection& connection, qint64 id, const std::optional<QString>& path)
{
    updateById(connection, id, QStringLiteral("temp_dir_path"), optionalText(path));
}

QFuture<void> updateTempDirPath(AppDatabase& database, qint64 id, const std::optional<QString>& path)
{
    return database.run<void>([=](SqliteConnection& c) { updateTempDirPath(c, id, path); });
}

void updateIsWatched(SqliteConnection& connection, qint64 id, bool watched)
{
    updateById(connection, id, QStringLiteral("is_watched"), qint64(watched ? 1 : 0));
}

QFuture<void> updateIsWatched(AppDatabase& database, qint64 id, bool watched)
{
    return database.run<void>([=](SqliteConnection& c) { updateIsWatched(c, id, watched); });
}

// The row itself stays in the table. Projected executions are removed in the same transaction when
// asked for, otherwise they are kept.
void hideDownloadFromHistory(SqliteConnection& connection, qint64 id, bool removeHistoryProjection)
{
    Transaction::run(connection, [&] {
        if (removeHistoryProjection)
            deleteItemProjectedExecutionsForDownloadIds(connection, {id});
        connection.execute(QStringLiteral("UPDATE downloads SET history_visible = ? WHERE id = ?"), {qint64(0), id});
    });
}

QFuture<void> hideDownloadFromHistory(AppDatabase& database, qint64 id, bool removeHistoryProjection)
{
    return database.run<void>([=](SqliteConnection& c) { hideDownloadFromHistory(c, id, removeHistoryProjection); });
}

// Asking for history_visible = 1 keeps rows hidden earlier out of the returned count.
qint64 deleteFailedDownloads(SqliteConnection& connection)
{
    return hideWhere(connection, QStringLiteral("status = ? AND history_visible = ?"),
                     {kFailed, qint64(1)});
}

QFuture<qint64> deleteFailedDownloads(AppDatabase& database)
{
    return database.run<qint64>([](SqliteConnection& c) { return deleteFailedDownloads(c); });
}

// Rows with is_vaulted = 1 are skipped, so clearing the completed history leaves their visibility
// unchanged.
qint64 deleteCompletedDownloads(SqliteConnection& connection)
{
    return hideWhere(connection, QStringLiteral("status = ? AND is_vaulted = ? AND history_visible = ?"),
                     {kCompleted, qint64(0), qint64(1)});
}

QFuture<qint64> deleteCompletedDownloads(AppDatabase& database)
{
    return database.run<qint64>([](SqliteConnection& c) { return deleteCompletedDownloads(c); });
}

} // namespace tarvo::db

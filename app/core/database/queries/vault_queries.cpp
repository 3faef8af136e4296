#include "core/database/queries/vault_queries.h"

#include "core/database/queries/query_errors.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/query_support.h"
#include "core/database/table_writes.h"

#include <algorithm>

namespace tarvo::db {

namespace {

template <class Row> std::optional<Row> singleRow(SqliteConnection& c, const QString& where, const SqlValue& key)
{
    const auto rows = c.select(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(quoteIdentifier(Row::table().name()), where), {key});
    if (rows.empty())
        return std::nullopt;
    return Row::map(rows.front());
}

template <class Row> QList<Row> rowsOf(const std::vector<ResultRow>& rows)
{
    QList<Row> out;
    out.reserve(qsizetype(rows.size()));
    for (const ResultRow& r : rows)
        out.append(Row::map(r));
    return out;
}

template <class Companion> QFuture<void> insertRow(AppDatabase& db, const Companion& values)
{
    return db.run<void>([values](SqliteConnection& c) { insertInto(c, values); });
}

} // namespace

QFuture<void> insertVaultItem(AppDatabase& db, const VaultItemsCompanion& item) { return insertRow(db, item); }

QFuture<std::optional<VaultItem>> getVaultItemById(AppDatabase& db, const QString& id)
{
    return db.run<std::optional<VaultItem>>(
        [id](SqliteConnection& c) { return singleRow<VaultItem>(c, QStringLiteral("id"), id); });
}

QFuture<void> updateVaultItemStatus(AppDatabase& db, const QString& id, const QString& status)
{
    return db.run<void>([=](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE vault_items SET status = ? WHERE id = ?"), {status, id});
    });
}

QFuture<void> insertVaultObject(AppDatabase& db, const VaultObjectsCompanion& object) { return insertRow(db, object); }

QFuture<void> insertVaultOperation(AppDatabase& db, const VaultOperationsCompanion& operation)
{
    return insertRow(db, operation);
}

QFuture<std::optional<VaultOperation>> getVaultOperationById(AppDatabase& db, const QString& id)
{
    return db.run<std::optional<VaultOperation>>(
        [id](SqliteConnection& c) { return singleRow<VaultOperation>(c, QStringLiteral("id"), id); });
}

QFuture<void> updateVaultOperationPhase(AppDatabase& db, const QString& id, const QString& phase,
                                        std::optional<bool> commitStarted)
{
    return db.run<void>([=](SqliteConnection& c) {
        if (commitStarted)
            c.execute(QStringLiteral("UPDATE vault_operations SET phase = ?, commit_started = ?, updated_at = ? "
                                     "WHERE id = ?"),
                      {phase, qint64(*commitStarted ? 1 : 0), nowSeconds(), id});
        else
            c.execute(QStringLiteral("UPDATE vault_operations SET phase = ?, updated_at = ? WHERE id = ?"),
                      {phase, nowSeconds(), id});
    });
}

QFuture<QList<VaultOperation>> getPendingVaultOperations(AppDatabase& db)
{
    return db.run<QList<VaultOperation>>([](SqliteConnection& c) {
        return rowsOf<VaultOperation>(c.select(QStringLiteral(
            "SELECT * FROM vault_operations WHERE phase NOT IN ('committed', 'failedBeforeCommit')")));
    });
}

QFuture<void> insertVaultCapacityReservation(AppDatabase& db, const VaultCapacityReservationsCompanion& reservation)
{
    return insertRow(db, reservation);
}

QFuture<std::optional<VaultCapacityReservation>> getVaultCapacityReservationById(AppDatabase& db, const QString& id)
{
    return db.run<std::optional<VaultCapacityReservation>>(
        [id](SqliteConnection& c) { return singleRow<VaultCapacityReservation>(c, QStringLiteral("id"), id); });
}

QFuture<std::optional<VaultCapacityReservation>> getVaultCapacityReservationByDownloadId(AppDatabase& db,
                                                                                         qint64 downloadId)
{
    return db.run<std::optional<VaultCapacityReservation>>([downloadId](SqliteConnection& c) {
        return singleRow<VaultCapacityReservation>(c, QStringLiteral("download_id"), downloadId);
    });
}

QFuture<std::optional<VaultCapacityReservation>> getVaultCapacityReservationByVaultItemId(AppDatabase& db,
                                                                                          const QString& vaultItemId)
{
    return db.run<std::optional<VaultCapacityReservation>>([vaultItemId](SqliteConnection& c) {
        return singleRow<VaultCapacityReservation>(c, QStringLiteral("vault_item_id"), vaultItemId);
    });
}

QFuture<QList<VaultCapacityReservation>> getVaultCapacityReservationsByCommands(AppDatabase& db,
                                                                                const QList<QString>& commandIds)
{
    const QList<QString> ids = distinctInOrder(commandIds);
    if (ids.isEmpty())
        return readyFuture(QList<VaultCapacityReservation>());
    return db.run<QList<VaultCapacityReservation>>([ids](SqliteConnection& c) {
        QList<VaultCapacityReservation> out;
        for (const QList<QString>& chunk : chunked(ids))
            out += rowsOf<VaultCapacityReservation>(
                c.select(QStringLiteral("SELECT * FROM vault_capacity_reservations WHERE command_id IN (%1)")
                             .arg(bindMarks(chunk.size())),
                         bindsOf(chunk)));
        return out;
    });
}

QFuture<QList<VaultCapacityReservation>> getVaultCapacityReservations(AppDatabase& db)
{
    return db.run<QList<VaultCapacityReservation>>([](SqliteConnection& c) {
        return rowsOf<VaultCapacityReservation>(c.select(QStringLiteral("SELECT * FROM vault_capacity_reservations")));
    });
}

qint64 updateVaultCapacityReservationPhase(SqliteConnection& c, const QString& id, const QString& phase,
                                           const std::optional<QString>& expectedPhase)
{
    if (expectedPhase)
        return c.execute(QStringLiteral("UPDATE vault_capacity_reservations SET phase = ?, updated_at = ? "
                                        "WHERE id = ? AND phase = ?"),
                         {phase, nowSeconds(), id, *expectedPhase});
    return c.execute(QStringLiteral("UPDATE vault_capacity_reservations SET phase = ?, updated_at = ? WHERE id = ?"),
                     {phase, nowSeconds(), id});
}

QFuture<qint64> updateVaultCapacityReservationPhase(AppDatabase& db, const QString& id, const QString& phase,
                                                    const std::optional<QString>& expectedPhase)
{
    return db.run<qint64>(
        [=](SqliteConnection& c) { return updateVaultCapacityReservationPhase(c, id, phase, expectedPhase); });
}

qint64 bindVaultCapacityReservation(SqliteConnection& c, const QString& reservationId, qint64 downloadId)
{
    return c.execute(QStringLiteral("UPDATE vault_capacity_reservations SET download_id = ?, updated_at = ? "
                                    "WHERE id = ? AND download_id IS NULL AND phase = 'reserved'"),
                     {downloadId, nowSeconds(), reservationId});
}

QFuture<qint64> bindVaultCapacityReservation(AppDatabase& db, const QString& reservationId, qint64 downloadId)
{
    return db.run<qint64>(
        [=](SqliteConnection& c) { return bindVaultCapacityReservation(c, reservationId, downloadId); });
}

QFuture<qint64> deleteVaultCapacityReservation(AppDatabase& db, const QString& id)
{
    return db.run<qint64>([id](SqliteConnection& c) {
        return c.execute(QStringLiteral("DELETE FROM vault_capacity_reservations WHERE id = ?"), {id});
    });
}

void ensureVaultCapacityLockRow(SqliteConnection& c)
{
    c.execute(QStringLiteral("INSERT INTO vault_capacity_locks (id, revision) VALUES (1, 0) ON CONFLICT (id) DO NOTHING"));
}

void acquireVaultCapacityWriteLock(SqliteConnection& c)
{
    ensureVaultCapacityLockRow(c);
    c.execute(QStringLiteral("UPDATE vault_capacity_locks SET revision = revision + 1 WHERE id = 1"));
}

QFuture<qint64> insertDownloadAndBindVaultReservation(AppDatabase& db, const DownloadsCompanion& download,
                                                      const QString& vaultReservationId)
{
    return db.transaction<qint64>([download, vaultReservationId](SqliteConnection& c) {
        acquireVaultCapacityWriteLock(c);
        const auto reservation = singleRow<VaultCapacityReservation>(c, QStringLiteral("id"), vaultReservationId);
        if (!reservation || reservation->kind != QStringLiteral("directDownload")
            || reservation->phase != QStringLiteral("reserved") || reservation->downloadId.has_value())
            throw StateError(QStringLiteral("vault_reservation_bind_rejected"));
        const qint64 downloadId = insertInto(c, download);
        materializeMediaIdentity(c, downloadId);
        if (bindVaultCapacityReservation(c, vaultReservationId, downloadId) != 1)
            throw StateError(QStringLiteral("vault_reservation_bind_rejected"));
        return downloadId;
    });
}

void stripDownloadRowForVault(SqliteConnection& c, qint64 downloadId, const QString& vaultItemId)
{
    const auto rows = c.select(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {downloadId});
    if (rows.empty())
        return;
    const SqlValue mediaItemId = rows.front().value(QStringLiteral("media_item_id"));
    static const QStringList cleared{
        QStringLiteral("thumbnail"),          QStringLiteral("local_thumbnail_path"),
        QStringLiteral("error_message"),      QStringLiteral("title"),
        QStringLiteral("description"),        QStringLiteral("uploader"),
        QStringLiteral("duration"),           QStringLiteral("view_count"),
        QStringLiteral("upload_date"),        QStringLiteral("chapters_json"),
        QStringLiteral("recurrence_rule_json"), QStringLiteral("temp_dir_path"),
        QStringLiteral("playlist_id"),        QStringLiteral("playlist_title"),
        QStringLiteral("playlist_index"),     QStringLiteral("browser_intent_id"),
        QStringLiteral("execution_plan_json"), QStringLiteral("source_kind"),
        QStringLiteral("source_id"),          QStringLiteral("source_selection_id"),
        QStringLiteral("source_collection_url"), QStringLiteral("media_item_id")};
    QStringList sets{QStringLiteral("url = ?"),       QStringLiteral("filename = 'vaulted'"),
                     QStringLiteral("save_path = ''"), QStringLiteral("user_note = ''"),
                     QStringLiteral("source_url = ''"), QStringLiteral("platform = 'unknown'"),
                     QStringLiteral("is_vaulted = 1"), QStringLiteral("updated_at = ?")};
    for (const QString& column : cleared)
        sets << column + QStringLiteral(" = NULL");
    c.execute(QStringLiteral("UPDATE downloads SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))),
              {QStringLiteral("vault://") + vaultItemId, nowSeconds(), downloadId});
    if (const auto* id = std::get_if<QString>(&mediaItemId))
        deleteMediaIdentity(c, *id);
    c.execute(QStringLiteral("DELETE FROM download_tags WHERE download_id = ?"), {downloadId});
    c.execute(QStringLiteral("DELETE FROM user_playlist_items WHERE download_id = ?"), {downloadId});
    c.execute(QStringLiteral("DELETE FROM browser_intent_journal_entries WHERE download_id = ?"), {downloadId});
}

QFuture<void> stripDownloadRowForVault(AppDatabase& db, qint64 downloadId, const QString& vaultItemId)
{
    return db.transaction<void>(
        [downloadId, vaultItemId](SqliteConnection& c) { stripDownloadRowForVault(c, downloadId, vaultItemId); });
}

QFuture<QList<Download>> getDownloadsForVaultReset(AppDatabase& db)
{
    return db.run<QList<Download>>(
        [](SqliteConnection& c) { return rowsOf<Download>(c.select(QStringLiteral("SELECT * FROM downloads"))); });
}

QFuture<void> resetVaultState(AppDatabase& db, const QSet<qint64>& downloadIds)
{
    QList<qint64> ids(downloadIds.begin(), downloadIds.end());
    std::sort(ids.begin(), ids.end());
    return db.transaction<void>([ids](SqliteConnection& c) {
        acquireVaultCapacityWriteLock(c);
        for (const QList<qint64>& chunk : chunked(ids))
            c.execute(QStringLiteral("DELETE FROM browser_intent_journal_entries WHERE download_id IN (%1)")
                          .arg(bindMarks(chunk.size())),
                      bindsOf(chunk));
        // A bare DELETE of a table without keys or triggers empties it at once, past the change
        // hook, and its watchers would never hear of it; the WHERE makes it go row by row.
        c.execute(QStringLiteral("DELETE FROM vault_operations WHERE 1"));
        c.execute(QStringLiteral("DELETE FROM vault_capacity_reservations"));
        c.execute(QStringLiteral("DELETE FROM vault_objects"));
        c.execute(QStringLiteral("DELETE FROM vault_items"));
        for (const QList<qint64>& chunk : chunked(ids))
            c.execute(QStringLiteral("DELETE FROM downloads WHERE id IN (%1)").arg(bindMarks(chunk.size())),
                      bindsOf(chunk));
    });
}

} // namespace tarvo::db

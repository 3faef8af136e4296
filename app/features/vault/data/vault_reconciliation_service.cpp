/*
 * Brings the vault's journal, capacity reservations and files back into agreement after the
 * program stopped in the middle of an operation. Downloads found in the inbox without a
 * reservation are adopted first, then pending journal entries are settled, and then the
 * reservations are checked against items, entries and download rows. The deciding question is how
 * far an operation got: before its commit it is undone, while after it the item is kept and
 * flagged. Steps that delete files come before the records that name those files are closed, so a
 * failed deletion leaves its record for a later run. An exception from one step ends the whole
 * run, and the steps after it do not happen.
 */
#include "features/vault/data/vault_reconciliation_service.h"

#include "core/database/app_database.h"
#include "core/database/queries/download_rows.h"
#include "core/database/queries/query_errors.h"
#include "core/database/queries/vault_queries.h"
#include "features/vault/data/vault_direct_download.h"
#include "features/vault/data/vault_move_service_impl.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include <QCoroFuture>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace tarvo {

namespace {

// Purely textual, with links left as they are, so that both sides of the inbox comparison have the
// same form.
QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

// A rule made only of blanks counts as none.
bool hasRule(const std::optional<QString>& rule) { return rule && !rule->trimmed().isEmpty(); }

} // namespace

// "completed" counts as active, because a finished output may still be waiting in the inbox. A
// status that is not in the set, compared with exact case, counts as stopped, and
// repairReservations then releases its reservation.
bool isActiveVaultDownloadStatus(const QString& status)
{
    static const QSet<QString> active{QStringLiteral("pending"),        QStringLiteral("queued"),
                                      QStringLiteral("downloading"),    QStringLiteral("postProcessing"),
                                      QStringLiteral("merging"),        QStringLiteral("remuxing"),
                                      QStringLiteral("converting"),     QStringLiteral("paused"),
                                      QStringLiteral("waitingForNetwork"), QStringLiteral("completed")};
    return active.contains(status);
}

VaultReconciliationService::VaultReconciliationService(db::AppDatabase& database, std::shared_ptr<VaultRepository> items,
                                                       std::shared_ptr<VaultCapacityRepository> capacity,
                                                       std::shared_ptr<VaultPathResolver> paths, QString engineTempRoot)
    : m_database(database), m_items(std::move(items)), m_capacity(std::move(capacity)), m_paths(std::move(paths)),
      m_engineTempRoot(std::move(engineTempRoot))
{
}

QCoro::Task<void> VaultReconciliationService::runStartupReconciliation()
{
    // Called with no names to keep, so it clears whatever it can from tmp. This has to happen
    // before a move starts writing its temporary files there.
    m_paths->sweepTmp();
    QCoro::Task<void> adopting = adoptInboxDownloads();
    co_await adopting;
    // Settled before the reservations, because repairReservations reads the pending entries again
    // and leaves alone a reservation whose item still has one.
    QCoro::Task<void> journal = repairJournal();
    co_await journal;
    QCoro::Task<void> reservations = repairReservations();
    co_await reservations;
}

// Gives a reservation to each download that saves into the inbox but has none. The reservation's
// id is read from the save path, so the existing folder stays in use. A row that cannot be adopted
// throws and stops the run.
QCoro::Task<void> VaultReconciliationService::adoptInboxDownloads()
{
    const QString inbox = cleanAbsolute(m_paths->inboxDir());
    // Only rows whose folder starts with the inbox can lie in it; the exact test follows.
    QFuture<db::Downloads> reading = db::DownloadSelect()
                                         .where(QStringLiteral("is_vaulted = 0 AND instr(save_path, ?) = 1"), {inbox})
                                         .orderBy(QStringLiteral("id"))
                                         .get(m_database);
    const db::Downloads rows = co_await reading;
    for (const db::Download& row : rows) {
        if (row.isVaulted || !VaultDownloadDestination::isInboxPath(row.savePath, inbox))
            continue;
        // A download that already holds a token is passed by, so rows adopted in an earlier run
        // are not adopted twice.
        QCoro::Task<std::optional<VaultCapacityToken>> bound = m_capacity->tokenForDownload(row.id);
        if (co_await bound)
            continue;
        // With the inbox at "/v/inbox", a save path of "/v/inbox/<id>/a.mp4" becomes "<id>/a.mp4",
        // and its first part is the reservation id. A path equal to the inbox gives ".", which
        // names no reservation and is refused below.
        const QString relative = QDir(inbox).relativeFilePath(cleanAbsolute(row.savePath));
        const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.front() == QLatin1String(".") || parts.front() == QLatin1String(".."))
            throw db::StateError(QStringLiteral("legacy_vault_inbox_unadoptable"));
        const QString reservationId = parts.front();
        // The folder name must have the form of an id, and links on the way must not lead out of
        // the inbox, before the path is tied to a reservation.
        if (!VaultPathResolver::isValidReservationId(reservationId)
            || !m_paths->isSecureReservationInboxPath(row.savePath, reservationId))
            throw db::StateError(QStringLiteral("legacy_vault_inbox_unadoptable"));
        QCoro::Task<VaultCapacityResult> adopting =
            m_capacity->adoptLegacyDirectDownload(row.id, hasRule(row.recurrenceRuleJson), reservationId);
        const VaultCapacityResult result = co_await adopting;
        if (!grantedTokens(result))
            throw db::StateError(QStringLiteral("legacy_vault_adoption_failed"));
    }
}

// Removes the files of the objects listed in an entry's detail; true only if the detail could be
// read and nothing listed is left. For {"objects":["a1","b/2"]} the files of "a1" are removed,
// "b/2" fails the id check, and the answer is false.
bool VaultReconciliationService::discardEntryObjects(const std::optional<QString>& detailJson) const
{
    // Without a detail no objects are recorded, so there is nothing to remove.
    if (!detailJson)
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(detailJson->toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject detail = document.object();
    // A missing list is read as empty further down, but a value of another type means the detail
    // cannot be relied on.
    if (detail.contains(QStringLiteral("objects")) && !detail.value(QStringLiteral("objects")).isArray())
        return false;
    bool allGone = true;
    for (const QJsonValue& value : detail.value(QStringLiteral("objects")).toArray()) {
        if (!value.isString()) {
            allGone = false;
            // A bad element is skipped rather than ending the loop, so the remaining objects are
            // still removed.
            continue;
        }
        const QString id = value.toString();
        try {
            VaultPathResolver::validateObjectId(id);
        } catch (const std::exception&) {
            allGone = false;
            continue;
        }
        // The call stands on the left so that it runs even when an earlier object has already
        // failed.
        allGone = m_paths->discardObjectFiles(id) && allGone;
    }
    return allGone;
}

QCoro::Task<void> VaultReconciliationService::releaseEntryReservation(const std::optional<QString>& vaultItemId)
{
    if (!vaultItemId)
        co_return;
    QFuture<std::optional<db::VaultCapacityReservation>> reading =
        db::getVaultCapacityReservationByVaultItemId(m_database, *vaultItemId);
    const std::optional<db::VaultCapacityReservation> reservation = co_await reading;
    if (!reservation)
        co_return;
    // A reservation for an existing file is dropped whatever its phase. The other kind belongs to
    // a download that may go on, so it is only rolled back, and only out of the committing phase;
    // in other phases it is left for repairReservations.
    if (reservation->kind == name(VaultReservationKind::existingMove)) {
        QCoro::Task<void> deleting = m_capacity->deleteReservation(reservation->id);
        co_await deleting;
    } else if (reservation->phase == name(VaultReservationPhase::committing)) {
        QCoro::Task<bool> rolling = m_capacity->rollbackCommitting(reservation->id);
        co_await rolling;
    }
}

// Settles each pending entry by its kind, by whether its commit had started, and by whether its
// item exists. Entries of a kind other than the two handled here stay untouched.
QCoro::Task<void> VaultReconciliationService::repairJournal()
{
    QCoro::Task<QList<VaultOperationRow>> reading = m_items->pendingOperationRows();
    const QList<VaultOperationRow> entries = co_await reading;
    for (const VaultOperationRow& entry : entries) {
        // Stays empty both when the entry names no item and when the item's row is gone.
        std::optional<db::VaultItem> item;
        if (entry.vaultItemId) {
            QFuture<std::optional<db::VaultItem>> finding = db::getVaultItemById(m_database, *entry.vaultItemId);
            item = co_await finding;
        }
        if (entry.kind == QLatin1String("restore")) {
            // Nothing had been committed, so the item needs no change and only the entry is closed
            // as failed.
            if (!entry.commitStarted) {
                QCoro::Task<void> failing = m_items->advanceOperation(entry.id, VaultOperationPhase::failedBeforeCommit);
                co_await failing;
            } else if (item) {
                // The commit had started but the item is still there, so the restore did not
                // finish. The item is flagged before the entry is advanced; a stop in between
                // leaves the entry as it was, and the next run repeats both.
                QCoro::Task<void> flagging = m_items->updateItemStatus(item->id, VaultItemStatus::restoreInterrupted);
                co_await flagging;
                QCoro::Task<void> attention = m_items->advanceOperation(entry.id, VaultOperationPhase::needsAttention);
                co_await attention;
            } else {
                // The item's row is gone although the commit had started, which is taken as a
                // finished restore.
                QCoro::Task<void> done = m_items->advanceOperation(entry.id, VaultOperationPhase::committed);
                co_await done;
            }
            continue;
        }
        if (entry.kind != QLatin1String("moveToVault"))
            continue;
        // Both conditions are needed to keep the objects. A commit that started but left no item
        // is undone below like one that never began.
        if (entry.commitStarted && item) {
            QFuture<std::optional<db::VaultCapacityReservation>> left =
                db::getVaultCapacityReservationByVaultItemId(m_database, item->id);
            if (const std::optional<db::VaultCapacityReservation> reservation = co_await left) {
                // The stored item exists, so the space set aside for it is no longer needed.
                QCoro::Task<void> deleting = m_capacity->deleteReservation(reservation->id);
                co_await deleting;
            }
            // The run does not check whether the plain file was deleted, so the item gets the
            // status that assumes it may remain.
            QCoro::Task<void> flagging = m_items->updateItemStatus(item->id, VaultItemStatus::publicCopyDeleteFailed);
            co_await flagging;
            QCoro::Task<void> attention = m_items->advanceOperation(entry.id, VaultOperationPhase::needsAttention);
            co_await attention;
            continue;
        }
        // If something could not be removed, the entry is not advanced and keeps the list of
        // objects for another try. Its reservation is kept as well.
        if (!discardEntryObjects(entry.detailJson))
            continue;
        QCoro::Task<void> failing = m_items->advanceOperation(entry.id, VaultOperationPhase::failedBeforeCommit);
        co_await failing;
        QCoro::Task<void> releasing = releaseEntryReservation(entry.vaultItemId);
        co_await releasing;
    }
}

// Checks every reservation after the journal is settled. The order of the tests matters: an
// existing item or a pending entry decides first, and only then do the kind, the download row, the
// phase and the status count.
QCoro::Task<void> VaultReconciliationService::repairReservations()
{
    QFuture<QList<db::VaultCapacityReservation>> reading = db::getVaultCapacityReservations(m_database);
    const QList<db::VaultCapacityReservation> reservations = co_await reading;
    QCoro::Task<QList<VaultOperationRow>> pendingReading = m_items->pendingOperationRows();
    const QList<VaultOperationRow> pending = co_await pendingReading;
    QSet<QString> pendingItems;
    for (const VaultOperationRow& entry : pending)
        if (entry.vaultItemId)
            pendingItems.insert(*entry.vaultItemId);

    for (const db::VaultCapacityReservation& reservation : reservations) {
        QFuture<std::optional<db::VaultItem>> finding = db::getVaultItemById(m_database, reservation.vaultItemId);
        // An item under the reserved id means the reservation has served its purpose.
        if (co_await finding) {
            QCoro::Task<void> deleting = m_capacity->deleteReservation(reservation.id);
            co_await deleting;
            continue;
        }
        // An operation that is still pending may need its reservation, for example when its
        // objects could not be removed a moment ago.
        if (pendingItems.contains(reservation.vaultItemId))
            continue;
        const std::optional<VaultReservationKind> kind = vaultReservationKindFromName(reservation.kind);
        // A kind name that is not recognised is left alone, as is an unknown phase further down,
        // rather than guessed at.
        if (!kind)
            continue;
        // With no item and no pending entry, nothing stands behind this move any more.
        if (*kind == VaultReservationKind::existingMove) {
            QCoro::Task<void> deleting = m_capacity->deleteReservation(reservation.id);
            co_await deleting;
            continue;
        }
        std::optional<db::Download> row;
        if (reservation.downloadId) {
            QFuture<std::optional<db::Download>> rowReading = db::getDownloadById(m_database, *reservation.downloadId);
            row = co_await rowReading;
        }
        if (!row) {
            // The inbox goes first and the reservation only once that has worked. Otherwise the
            // folder would remain with no record leading to it.
            if (m_paths->deleteReservationInbox(reservation.id)) {
                QCoro::Task<void> deleting = m_capacity->deleteReservation(reservation.id);
                co_await deleting;
            }
            continue;
        }
        const std::optional<VaultReservationPhase> phase = vaultReservationPhaseFromName(reservation.phase);
        if (!phase)
            continue;
        // The block applies to downloads with a recurrence rule; once the rule is gone, the
        // reservation returns to the reserved phase.
        if (*phase == VaultReservationPhase::policyBlocked && !hasRule(row->recurrenceRuleJson)) {
            QFuture<qint64> freeing = db::updateVaultCapacityReservationPhase(
                m_database, reservation.id, name(VaultReservationPhase::reserved), name(VaultReservationPhase::policyBlocked));
            co_await freeing;
            continue;
        }
        const bool stopped = !isActiveVaultDownloadStatus(row->status);
        // A finished output waiting in the inbox is kept for the move at the next unlock; cleaning
        // up would delete the only copy.
        const bool completed = row->status == QLatin1String("completed");
        // Must come before the cleanup test below, which would otherwise take a completed download
        // in the cleanupRequired phase and release it. For example, "completed" with committing
        // goes back to reserved and its file stays.
        if (completed && (*phase == VaultReservationPhase::cleanupRequired || *phase == VaultReservationPhase::committing)) {
            QFuture<qint64> keeping = db::updateVaultCapacityReservationPhase(m_database, reservation.id,
                                                                              name(VaultReservationPhase::reserved));
            co_await keeping;
            continue;
        }
        // Reached by a stopped download in any phase that was recognised, and by an active one
        // only when cleanup was already asked for.
        if (stopped || *phase == VaultReservationPhase::cleanupRequired) {
            QCoro::Task<bool> releasing = releaseStoppedDirectDownload(*m_capacity, *m_paths, reservation.id, *phase,
                                                                       row->id, row->tempDirPath, m_engineTempRoot);
            co_await releasing;
            continue;
        }
        // The download is still active but its commit was cut off, as with status "downloading" in
        // the committing phase. It is only marked here; the cleanup branch above acts on the mark
        // in a later run.
        if (*phase == VaultReservationPhase::committing) {
            QCoro::Task<bool> marking = m_capacity->markDirectCleanupRequired(row->id, reservation.id);
            co_await marking;
        }
    }
}

} // namespace tarvo

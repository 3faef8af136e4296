#include "features/vault/data/vault_reset_coordinator.h"

#include "core/database/app_database.h"
#include "core/database/queries/vault_queries.h"
#include "features/vault/data/vault_direct_download.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSet>

#include <filesystem>

namespace tarvo {

VaultResetCoordinator::VaultResetCoordinator(db::AppDatabase& database, std::shared_ptr<VaultPathResolver> paths,
                                             std::shared_ptr<VaultKeyService> keys,
                                             std::shared_ptr<VaultMoveService> moves,
                                             std::shared_ptr<VaultReconciliationService> reconciliation,
                                             QString engineTempRoot, Functions functions)
    : m_database(database), m_paths(std::move(paths)), m_keys(std::move(keys)), m_moves(std::move(moves)),
      m_reconciliation(std::move(reconciliation)), m_engineTempRoot(std::move(engineTempRoot)),
      m_functions(std::move(functions))
{
}

QCoro::Task<void> VaultResetCoordinator::reset()
{
    m_paths->markResetPending();
    QCoro::Task<void> quiescing = m_moves->quiesceForReset();
    co_await quiescing;
    m_keys->lock();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> wiping = wipe();
        co_await wiping;
    } catch (...) {
        failure = std::current_exception();
    }
    m_moves->resumeAfterReset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> VaultResetCoordinator::wipe()
{
    QFuture<QList<db::VaultCapacityReservation>> reservationsReading = db::getVaultCapacityReservations(m_database);
    const QList<db::VaultCapacityReservation> reservations = co_await reservationsReading;
    QFuture<QList<db::Download>> rowsReading = db::getDownloadsForVaultReset(m_database);
    const QList<db::Download> rows = co_await rowsReading;

    const QString inbox = QDir(m_paths->root()).filePath(QStringLiteral("inbox"));
    QList<qint64> stopSet;
    for (const db::VaultCapacityReservation& reservation : reservations)
        if (reservation.kind == name(VaultReservationKind::directDownload) && reservation.downloadId
            && !stopSet.contains(*reservation.downloadId))
            stopSet << *reservation.downloadId;
    for (const db::Download& row : rows)
        if (!row.isVaulted && VaultDownloadDestination::isInboxPath(row.savePath, inbox) && !stopSet.contains(row.id))
            stopSet << row.id;
    QSet<qint64> purgeSet(stopSet.begin(), stopSet.end());
    for (const db::Download& row : rows)
        if (row.isVaulted)
            purgeSet.insert(row.id);

    QHash<qint64, const db::Download*> byId;
    for (const db::Download& row : rows)
        byId.insert(row.id, &row);
    for (qint64 id : stopSet) {
        // A download that has already ended needs no stopping: refusing to cancel it would fail
        // every reset at every start.
        if (const db::Download* row = byId.value(id); row
            && (row->status == QLatin1String("completed") || row->status == QLatin1String("failed")
                || row->status == QLatin1String("cancelled")))
            continue;
        QCoro::Task<bool> stopping = m_functions.stopDownload(id);
        if (!co_await stopping)
            throw VaultResetException(QStringLiteral("vault_reset_engine_stop_failed"));
    }
    for (const db::Download& row : rows) {
        if (!purgeSet.contains(row.id))
            continue;
        QCoro::Task<bool> requestSecrets = m_functions.deleteDirectRequestSecrets(row.id);
        if (!co_await requestSecrets)
            throw VaultResetException(QStringLiteral("vault_reset_browser_secret_cleanup_failed"));
        if (row.browserIntentId && !row.browserIntentId->isEmpty()) {
            QCoro::Task<bool> intentSecrets = m_functions.deleteIntentSecrets(*row.browserIntentId);
            if (!co_await intentSecrets)
                throw VaultResetException(QStringLiteral("vault_reset_browser_secret_cleanup_failed"));
        }
    }
    QCoro::Task<void> reconciling = m_reconciliation->runStartupReconciliation();
    co_await reconciling;
    for (const db::Download& row : rows) {
        if (!purgeSet.contains(row.id) || !row.tempDirPath || row.tempDirPath->isEmpty())
            continue;
        if (!isOwnedEngineTempDir(*row.tempDirPath, row.id, m_engineTempRoot))
            throw VaultResetException(QStringLiteral("vault_reset_temp_ownership_invalid"));
        if (!deleteOwnedEngineTempDir(row.tempDirPath, row.id, m_engineTempRoot))
            throw VaultResetException(QStringLiteral("vault_reset_temp_cleanup_failed"));
    }
    m_paths->deletePayloadForReset();
    QFuture<void> clearing = db::resetVaultState(m_database, purgeSet);
    co_await clearing;
    QCoro::Task<void> keys = m_keys->reset();
    co_await keys;
    m_paths->clearResetPending();
}

} // namespace tarvo

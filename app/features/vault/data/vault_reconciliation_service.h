#pragma once

#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/vault_capacity.h"
#include "features/vault/domain/vault_repository.h"

#include <QCoroTask>

#include <memory>

namespace tarvo {

namespace db {
class AppDatabase;
}

// Brings the vault's files, journal and reservations back to agreement after a stop in the middle
// of something. It never decrypts anything, so it needs no key; it runs once per start before the
// vault's state is decided.
class VaultReconciliationService {
public:
    VaultReconciliationService(db::AppDatabase& database, std::shared_ptr<VaultRepository> items,
                               std::shared_ptr<VaultCapacityRepository> capacity,
                               std::shared_ptr<VaultPathResolver> paths, QString engineTempRoot);

    QCoro::Task<void> runStartupReconciliation();

private:
    QCoro::Task<void> adoptInboxDownloads();
    QCoro::Task<void> repairJournal();
    QCoro::Task<void> repairReservations();
    QCoro::Task<void> releaseEntryReservation(const std::optional<QString>& vaultItemId);
    bool discardEntryObjects(const std::optional<QString>& detailJson) const;

    db::AppDatabase& m_database;
    std::shared_ptr<VaultRepository> m_items;
    std::shared_ptr<VaultCapacityRepository> m_capacity;
    std::shared_ptr<VaultPathResolver> m_paths;
    QString m_engineTempRoot;
};

// Stopped downloads are the ones whose stored status is none of the active ones.
bool isActiveVaultDownloadStatus(const QString& status);

} // namespace tarvo

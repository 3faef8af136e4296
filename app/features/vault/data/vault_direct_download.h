#pragma once

#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/vault_capacity.h"
#include "features/vault/domain/repositories/vault_move.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

namespace db {
class AppDatabase;
}

// A download's own engine workspace: strictly inside the engines' temporary root and named by the
// download id, "_" and 1 to 5 digits. Only such a folder is ever deleted for the vault.
bool isOwnedEngineTempDir(const QString& path, qint64 downloadId, const QString& engineTempRoot);

// Deletes a download's recorded engine workspace. True when none is recorded or it is gone;
// false, touching nothing, for a folder that is not the download's own.
bool deleteOwnedEngineTempDir(const std::optional<QString>& recorded, qint64 downloadId, const QString& engineTempRoot);

// A direct download that has stopped for good: its reservation's inbox and its own engine workspace
// are both deleted; when both are gone the reservation is released (a "committing" one rolled back
// first), otherwise it is marked as needing cleanup. True when it was released.
QCoro::Task<bool> releaseStoppedDirectDownload(VaultCapacityRepository& capacity, const VaultPathResolver& paths,
                                               QString reservationId, VaultReservationPhase phase, qint64 downloadId,
                                               std::optional<QString> tempDirPath, QString engineTempRoot);

class VaultDirectDownloadAdmissionImpl : public VaultDirectDownloadAdmission {
public:
    using ResolverFactory = std::function<std::shared_ptr<VaultPathResolver>()>;

    VaultDirectDownloadAdmissionImpl(std::shared_ptr<VaultCapacityRepository> capacity, ResolverFactory paths);

    QCoro::Task<void> validate(std::optional<QString> reservationId, QString destination) override;
    QCoro::Task<void> validateBound(qint64 downloadId, QString destination) override;
    QCoro::Task<bool> hasDirectBinding(qint64 downloadId) override;

private:
    std::shared_ptr<VaultCapacityRepository> m_capacity;
    ResolverFactory m_paths;
};

class VaultDirectDownloadCleanupServiceImpl : public VaultDirectDownloadCleanupService {
public:
    VaultDirectDownloadCleanupServiceImpl(db::AppDatabase& database, std::shared_ptr<VaultCapacityRepository> capacity,
                                          std::shared_ptr<VaultPathResolver> paths, QString engineTempRoot);

    QCoro::Task<bool> releaseAfterFinalStop(qint64 downloadId) override;

private:
    db::AppDatabase& m_database;
    std::shared_ptr<VaultCapacityRepository> m_capacity;
    std::shared_ptr<VaultPathResolver> m_paths;
    QString m_engineTempRoot;
};

} // namespace tarvo

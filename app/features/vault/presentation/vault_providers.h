#pragma once

#include "core/providers/provider_container.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/vault_capacity.h"
#include "features/vault/domain/vault_key_service.h"
#include "features/vault/domain/repositories/vault_move.h"
#include "features/vault/domain/vault_repository.h"
#include "features/vault/presentation/vault_notifier.h"

#include <QCoroTask>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The vault's start-up maintenance, run once: everyone who awaits it shares its one outcome.
class VaultStartupMaintenance {
public:
    explicit VaultStartupMaintenance(std::function<QCoro::Task<void>()> body);
    // Starts the maintenance on the first call; rethrows its failure to every caller.
    QCoro::Task<void> run();
    bool started() const { return m_outcome.has_value(); }

private:
    std::function<QCoro::Task<void>()> m_body;
    std::optional<QFuture<void>> m_outcome;
};

// What the vault needs of the program around it; the composition root binds it.
struct VaultEnvironment {
    // The download engines' temporary root: only a download's own folder in it is ever deleted.
    QString engineTempRoot;
    // The download repository's cancel; true when the download stopped.
    std::function<QCoro::Task<bool>(qint64 downloadId)> stopDownload;
    // The stored browser secrets of a download and of a browser intent; true when none is left.
    std::function<QCoro::Task<bool>(qint64 downloadId)> deleteDirectRequestSecrets;
    std::function<QCoro::Task<bool>(QString intentId)> deleteIntentSecrets;
    // Forgets a network image (memory and disk) of the program's image cache.
    std::function<void(const QString& address)> evictCachedImage;
};

class VaultReconciliationService;
class VaultResetCoordinator;

// The vault root below the application-support folder, its folders created.
extern const Provider<VaultPathResolver> vaultPathsProvider;
// The key service with its own crypto service and the desktop's Secret Service.
extern const Provider<VaultKeyService> vaultKeyServiceProvider;
// The stored items and the operation journal, and the capacity reservations, over the program's database.
extern const Provider<VaultRepository> vaultRepositoryProvider;
extern const Provider<VaultCapacityRepository> vaultCapacityRepositoryProvider;
extern const Provider<VaultEnvironment> vaultEnvironmentProvider;
extern const Provider<VaultMoveService> vaultMoveServiceProvider;
extern const Provider<VaultDirectDownloadAdmission> vaultDirectDownloadAdmissionProvider;
extern const Provider<VaultDirectDownloadCleanupService> vaultDirectDownloadCleanupProvider;
extern const Provider<VaultReconciliationService> vaultReconciliationProvider;
extern const Provider<VaultResetCoordinator> vaultResetProvider;
// The reset when a reset is pending, else the reconciliation.
extern const Provider<VaultStartupMaintenance> vaultStartupMaintenanceProvider;
extern const Provider<VaultNotifier> vaultNotifierProvider;

} // namespace tarvo

#pragma once

#include "core/providers/provider_container.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/vault_capacity.h"
#include "features/vault/domain/vault_key_service.h"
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

// The vault root below the application-support folder, its folders created.
extern const Provider<VaultPathResolver> vaultPathsProvider;
// The key service with its own crypto service and the desktop's Secret Service.
extern const Provider<VaultKeyService> vaultKeyServiceProvider;
// The stored items and the operation journal, and the capacity reservations, over the program's database.
extern const Provider<VaultRepository> vaultRepositoryProvider;
extern const Provider<VaultCapacityRepository> vaultCapacityRepositoryProvider;
extern const Provider<VaultStartupMaintenance> vaultStartupMaintenanceProvider;
extern const Provider<VaultNotifier> vaultNotifierProvider;

} // namespace tarvo

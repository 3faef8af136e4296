#include "features/vault/presentation/vault_providers.h"

#include "core/storage/secure_credential_store.h"
#include "core/utils/clock_provider.h"
#include "core/database/app_database.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_capacity_repository_impl.h"
#include "features/vault/data/vault_repository_impl.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/domain/vault_gate.h"

#include <QCoroFuture>
#include <QPromise>

namespace tarvo {

VaultStartupMaintenance::VaultStartupMaintenance(std::function<QCoro::Task<void>()> body) : m_body(std::move(body)) {}

namespace {

QCoro::Task<void> runVaultMaintenanceInto(std::function<QCoro::Task<void>()> body, std::shared_ptr<QPromise<void>> promise)
{
    try {
        QCoro::Task<void> running = body();
        co_await running;
    } catch (...) {
        promise->setException(std::current_exception());
    }
    promise->finish();
}

} // namespace

QCoro::Task<void> VaultStartupMaintenance::run()
{
    if (!m_outcome) {
        auto promise = std::make_shared<QPromise<void>>();
        m_outcome = promise->future();
        promise->start();
        QCoro::Task<void> running = runVaultMaintenanceInto(m_body, promise);
        Q_UNUSED(running);
    }
    QFuture<void> outcome = *m_outcome;
    co_await outcome;
}

const Provider<VaultPathResolver> vaultPathsProvider{
    [](ProviderRef&) {
        auto paths = VaultPathResolver::forAppSupport();
        paths->ensureLayout();
        return paths;
    },
    "vaultPathsProvider"};

const Provider<VaultKeyService> vaultKeyServiceProvider{
    [](ProviderRef& ref) -> std::shared_ptr<VaultKeyService> {
        std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        return std::make_shared<VaultKeyServiceImpl>(std::make_shared<DefaultVaultCryptoService>(),
                                                     ref.readShared(vaultPathsProvider),
                                                     ref.read(desktopKeyringProvider).backend,
                                                     [clock] { return clock->now(); });
    },
    "vaultKeyServiceProvider"};

const Provider<VaultRepository> vaultRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<VaultRepository> {
        std::shared_ptr<db::AppDatabase> database = ref.readShared(db::databaseProvider);
        // Each repository keeps the database it works on alive as long as itself.
        return std::shared_ptr<VaultRepository>(
            new VaultRepositoryImpl(*database, std::make_shared<DefaultVaultCryptoService>()),
            [database](VaultRepository* p) { delete p; });
    },
    "vaultRepositoryProvider"};

const Provider<VaultCapacityRepository> vaultCapacityRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<VaultCapacityRepository> {
        std::shared_ptr<db::AppDatabase> database = ref.readShared(db::databaseProvider);
        return std::shared_ptr<VaultCapacityRepository>(new VaultCapacityRepositoryImpl(*database),
                                                        [database](VaultCapacityRepository* p) { delete p; });
    },
    "vaultCapacityRepositoryProvider"};

const Provider<VaultStartupMaintenance> vaultStartupMaintenanceProvider{
    [](ProviderRef& ref) {
        ProviderContainer* root = &ref.container();
        return std::make_shared<VaultStartupMaintenance>([root]() -> QCoro::Task<void> {
            // Building the resolver lays the vault's folders out.
            root->readShared(vaultPathsProvider);
            co_return;
        });
    },
    "vaultStartupMaintenanceProvider"};

const Provider<VaultNotifier> vaultNotifierProvider{
    [](ProviderRef& ref) {
        ProviderContainer* root = &ref.container();
        VaultNotifier::Services services;
        services.keyService = [root] { return root->readShared(vaultKeyServiceProvider); };
        services.paths = [root] { return root->readShared(vaultPathsProvider); };
        services.startupMaintenance = [root]() -> QCoro::Task<void> {
            auto maintenance = root->readShared(vaultStartupMaintenanceProvider);
            QCoro::Task<void> running = maintenance->run();
            co_await running;
        };
        services.unlockSignal = ref.readShared(vaultUnlockSignalProvider);
        services.clock = ref.readShared(clockProvider);
        return std::make_shared<VaultNotifier>(std::move(services));
    },
    "vaultNotifierProvider"};

} // namespace tarvo

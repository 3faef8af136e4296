#include "features/vault/presentation/vault_providers.h"

#include "core/storage/secure_credential_store.h"
#include "core/utils/clock_provider.h"
#include "core/database/app_database.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_capacity_repository_impl.h"
#include "features/vault/data/vault_repository_impl.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_direct_download.h"
#include "features/vault/data/vault_move_service_impl.h"
#include "features/vault/data/vault_reconciliation_service.h"
#include "features/vault/data/vault_reset_coordinator.h"
#include "core/database/queries/download_rows.h"
#include "features/vault/domain/repositories/vault_gate.h"

#include <QCoroFuture>
#include <QDir>
#include "features/vault/domain/entities/vault_download_destination.h"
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

const Provider<VaultEnvironment> vaultEnvironmentProvider{
    [](ProviderRef&) {
        // Bound by the program; alone the vault owns no engine folder and stops no download.
        auto environment = std::make_shared<VaultEnvironment>();
        environment->stopDownload = [](qint64) -> QCoro::Task<bool> { co_return false; };
        environment->deleteDirectRequestSecrets = [](qint64) -> QCoro::Task<bool> { co_return true; };
        environment->deleteIntentSecrets = [](QString) -> QCoro::Task<bool> { co_return true; };
        return environment;
    },
    "vaultEnvironmentProvider"};

namespace {

// Keeps the database alive as long as the service built over it.
template <class Interface, class Impl>
std::shared_ptr<Interface> overDatabase(std::shared_ptr<db::AppDatabase> database, Impl* impl)
{
    return std::shared_ptr<Interface>(impl, [database](Interface* p) { delete p; });
}

} // namespace

const Provider<VaultMoveService> vaultMoveServiceProvider{
    [](ProviderRef& ref) -> std::shared_ptr<VaultMoveService> {
        std::shared_ptr<db::AppDatabase> database = ref.readShared(db::databaseProvider);
        VaultMoveServiceImpl::Dependencies deps;
        deps.capacity = ref.readShared(vaultCapacityRepositoryProvider);
        deps.paths = ref.readShared(vaultPathsProvider);
        deps.items = ref.readShared(vaultRepositoryProvider);
        deps.files = VaultRelatedFileResolverImpl::overDatabase(*database);
        deps.crypto = std::make_shared<DefaultVaultCryptoService>();
        deps.evictCachedImage = ref.read(vaultEnvironmentProvider).evictCachedImage;
        return overDatabase<VaultMoveService>(database, new VaultMoveServiceImpl(*database, std::move(deps)));
    },
    "vaultMoveServiceProvider"};

const Provider<VaultDirectDownloadAdmission> vaultDirectDownloadAdmissionProvider{
    [](ProviderRef& ref) -> std::shared_ptr<VaultDirectDownloadAdmission> {
        return std::make_shared<VaultDirectDownloadAdmissionImpl>(ref.readShared(vaultCapacityRepositoryProvider),
                                                                  [] { return VaultPathResolver::forAppSupport(); });
    },
    "vaultDirectDownloadAdmissionProvider"};

const Provider<VaultDirectDownloadCleanupService> vaultDirectDownloadCleanupProvider{
    [](ProviderRef& ref) -> std::shared_ptr<VaultDirectDownloadCleanupService> {
        std::shared_ptr<db::AppDatabase> database = ref.readShared(db::databaseProvider);
        return overDatabase<VaultDirectDownloadCleanupService>(
            database, new VaultDirectDownloadCleanupServiceImpl(*database, ref.readShared(vaultCapacityRepositoryProvider),
                                                                ref.readShared(vaultPathsProvider),
                                                                ref.read(vaultEnvironmentProvider).engineTempRoot));
    },
    "vaultDirectDownloadCleanupProvider"};

const Provider<VaultReconciliationService> vaultReconciliationProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<db::AppDatabase> database = ref.readShared(db::databaseProvider);
        return overDatabase<VaultReconciliationService>(
            database, new VaultReconciliationService(*database, ref.readShared(vaultRepositoryProvider),
                                                     ref.readShared(vaultCapacityRepositoryProvider),
                                                     ref.readShared(vaultPathsProvider),
                                                     ref.read(vaultEnvironmentProvider).engineTempRoot));
    },
    "vaultReconciliationProvider"};

const Provider<VaultResetCoordinator> vaultResetProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<db::AppDatabase> database = ref.readShared(db::databaseProvider);
        const VaultEnvironment& environment = ref.read(vaultEnvironmentProvider);
        VaultResetCoordinator::Functions functions{environment.stopDownload, environment.deleteDirectRequestSecrets,
                                                   environment.deleteIntentSecrets};
        return overDatabase<VaultResetCoordinator>(
            database, new VaultResetCoordinator(*database, ref.readShared(vaultPathsProvider),
                                                ref.readShared(vaultKeyServiceProvider),
                                                ref.readShared(vaultMoveServiceProvider),
                                                ref.readShared(vaultReconciliationProvider),
                                                environment.engineTempRoot, std::move(functions)));
    },
    "vaultResetProvider"};

const Provider<VaultStartupMaintenance> vaultStartupMaintenanceProvider{
    [](ProviderRef& ref) {
        ProviderContainer* root = &ref.container();
        return std::make_shared<VaultStartupMaintenance>([root]() -> QCoro::Task<void> {
            // Building the resolver lays the vault's folders out.
            std::shared_ptr<VaultPathResolver> paths = root->readShared(vaultPathsProvider);
            if (paths->isResetPending()) {
                QCoro::Task<void> resetting = root->read(vaultResetProvider).reset();
                co_await resetting;
            } else {
                QCoro::Task<void> reconciling = root->read(vaultReconciliationProvider).runStartupReconciliation();
                co_await reconciling;
            }
        });
    },
    "vaultStartupMaintenanceProvider"};

namespace {

// Moves every completed download waiting in the inbox, one after another; a failed move is
// logged and the next one goes on.
QCoro::Task<void> drainInbox(ProviderContainer* root, std::shared_ptr<SecureBytes> key)
{
    std::shared_ptr<db::AppDatabase> database = root->readShared(db::databaseProvider);
    std::shared_ptr<VaultPathResolver> paths = root->readShared(vaultPathsProvider);
    const QString inbox = QDir::cleanPath(paths->inboxDir());
    QFuture<db::Downloads> reading =
        db::DownloadSelect()
            .where(QStringLiteral("is_vaulted = 0 AND status = 'completed' AND instr(save_path, ?) = 1"), {inbox})
            .orderBy(QStringLiteral("id"))
            .get(*database);
    const db::Downloads rows = co_await reading;
    std::shared_ptr<VaultMoveService> moves = root->readShared(vaultMoveServiceProvider);
    for (const db::Download& row : rows) {
        if (!VaultDownloadDestination::isInboxPath(row.savePath, inbox))
            continue;
        VaultMoveService::Progress touch = [root](int, int) { root->read(vaultNotifierProvider).touch(); };
        QCoro::Task<VaultMoveOutcome> moving = moves->moveToVault(row.id, *key, touch, true);
        const VaultMoveOutcome outcome = co_await moving;
        settleInboxMove(outcome, row.savePath);
    }
}

} // namespace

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
        services.temporaryFilesInUse = [root] { return root->read(vaultMoveServiceProvider).temporaryFilesInUse(); };
        services.drainCompletedInbox = [root](std::shared_ptr<SecureBytes> key) { return drainInbox(root, key); };
        services.unlockSignal = ref.readShared(vaultUnlockSignalProvider);
        services.clock = ref.readShared(clockProvider);
        return std::make_shared<VaultNotifier>(std::move(services));
    },
    "vaultNotifierProvider"};

} // namespace tarvo

// Resets the vault and stops at a chosen point of the reset so that the test can kill the process
// there:
//   vault_reset_driver <database> <vault root> <engine root> <stop-at>
// stop-at is "stopping" (the reset stops a running download into the vault), "secrets" (every
// download is stopped; a purged download's stored request details are being deleted) or "keys"
// (the objects, the inbox and the vault's tables are gone; the keystore and the marker are not).
// At that point the driver prints "STOPPED <stop-at>" and waits to be killed; a reset that ends
// first prints "DONE", a failure "FAILED <message>".
#include "core/database/app_database.h"
#include "core/storage/secure_credential_backends.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_capacity_repository_impl.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_move_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/data/vault_reconciliation_service.h"
#include "features/vault/data/vault_repository_impl.h"
#include "features/vault/data/vault_reset_coordinator.h"

#include "vault_driver_main.h"

#include <QCoreApplication>

#include <cstdio>

using namespace tarvo;

namespace {

// A passphrase vault keeps nothing in the desktop's keyring.
class NoKeyring : public SecretBackend {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

// The real key service; told to, it stops where the reset forgets the keys.
class HaltingKeys : public VaultKeyService {
public:
    HaltingKeys(std::shared_ptr<VaultPathResolver> paths, bool halt)
        : m_real(std::make_shared<DefaultVaultCryptoService>(), std::move(paths), std::make_shared<NoKeyring>()),
          m_halt(halt)
    {
    }
    QCoro::Task<bool> isConfigured() override { return m_real.isConfigured(); }
    QCoro::Task<bool> isPinModeAvailable() override { return m_real.isPinModeAvailable(); }
    QCoro::Task<VaultSetupResult> setup(VaultUnlockMode mode, QString secret) override { return m_real.setup(mode, secret); }
    QCoro::Task<VaultKey> unlock(QString secret) override { return m_real.unlock(secret); }
    void lock() override { m_real.lock(); }
    QCoro::Task<void> reset() override
    {
        if (m_halt)
            stopDriverAt(QStringLiteral("keys"));
        return m_real.reset();
    }
    VaultKey masterKey() const override { return m_real.masterKey(); }

private:
    VaultKeyServiceImpl m_real;
    bool m_halt;
};

QCoro::Task<void> run(db::AppDatabase& database, QString vaultRoot, QString engineRoot, QString stopAt)
{
    auto paths = std::make_shared<VaultPathResolver>(vaultRoot);
    paths->ensureLayout();
    auto crypto = std::make_shared<DefaultVaultCryptoService>();
    auto capacity = std::make_shared<VaultCapacityRepositoryImpl>(database);
    auto items = std::make_shared<VaultRepositoryImpl>(database, crypto);
    VaultMoveServiceImpl::Dependencies deps;
    deps.capacity = capacity;
    deps.paths = paths;
    deps.items = items;
    deps.files = VaultRelatedFileResolverImpl::overDatabase(database);
    deps.crypto = crypto;
    auto moves = std::make_shared<VaultMoveServiceImpl>(database, std::move(deps));
    auto reconciliation = std::make_shared<VaultReconciliationService>(database, items, capacity, paths, engineRoot);
    VaultResetCoordinator::Functions functions;
    functions.stopDownload = [stopAt](qint64) -> QCoro::Task<bool> {
        if (stopAt == QLatin1String("stopping"))
            stopDriverAt(stopAt);
        co_return true;
    };
    functions.deleteDirectRequestSecrets = [stopAt](qint64) -> QCoro::Task<bool> {
        if (stopAt == QLatin1String("secrets"))
            stopDriverAt(stopAt);
        co_return true;
    };
    functions.deleteIntentSecrets = [](QString) -> QCoro::Task<bool> { co_return true; };
    VaultResetCoordinator reset(database, paths, std::make_shared<HaltingKeys>(paths, stopAt == QLatin1String("keys")),
                                moves, reconciliation, engineRoot, std::move(functions));
    try {
        QCoro::Task<void> resetting = reset.reset();
        co_await resetting;
        std::printf("DONE\n");
    } catch (const std::exception& e) {
        std::printf("FAILED %s\n", e.what());
    }
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv) { return runVaultDriver(argc, argv, run); }

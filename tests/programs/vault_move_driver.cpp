// Moves one finished download into the vault and stops at a chosen point of the move so that the
// test can kill the process there:
//   vault_move_driver <database> <vault root> <key file> <stop-at>
// The database holds one completed download (its file and companions beside it); the key file
// holds the 32-byte master key. stop-at is "encrypting" (the first object file is half written),
// "objectsVerified" (every object sealed, nothing committed) or "committed" (the item is stored,
// the plain files not yet deleted). At that point the driver prints "STOPPED <stop-at>" and waits
// to be killed; a move that ends first prints "DONE", a failure "FAILED <message>".
#include "core/database/app_database.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_capacity_repository_impl.h"
#include "features/vault/data/vault_move_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/data/vault_repository_impl.h"

#include "vault_driver_main.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace tarvo;

namespace {

// Seals with the real service; told to, it stops once the first object file is half written.
class StoppingCrypto : public VaultCryptoService {
public:
    bool stopWhileSealing = false;
    DefaultVaultCryptoService real;
    SecureBytes generateMasterKey() override { return real.generateMasterKey(); }
    QCoro::Task<QByteArray> wrapMasterKey(const SecureBytes& k, const SecureBytes& s) override { return real.wrapMasterKey(k, s); }
    QCoro::Task<SecureBytes> unwrapMasterKey(const SecureBytes& s, QByteArray d) override { return real.unwrapMasterKey(s, d); }
    QCoro::Task<QByteArray> encryptMetadata(const SecureBytes& k, QByteArray p) override { return real.encryptMetadata(k, p); }
    QCoro::Task<VaultEncryptResult> encryptFile(QString source, QString destination, const SecureBytes& key,
                                                QString objectId) override
    {
        if (stopWhileSealing) {
            const qint64 half = QFileInfo(source).size() / 2;
            auto* watch = new QTimer(qApp);
            QObject::connect(watch, &QTimer::timeout, [destination, half] {
                if (QFileInfo(destination).size() > half)
                    stopDriverAt(QStringLiteral("encrypting"));
            });
            watch->start(1);
        }
        QCoro::Task<VaultEncryptResult> sealing = real.encryptFile(source, destination, key, objectId);
        co_return co_await sealing;
    }
};

// The real journal and commit, with a stop right after the point the test names.
class StoppingRepository : public VaultRepository {
public:
    StoppingRepository(db::AppDatabase& database, QString stopAt)
        : m_real(database, std::make_shared<DefaultVaultCryptoService>()), m_stopAt(std::move(stopAt))
    {
    }
    QCoro::Task<QString> beginOperation(QString detailJson, QString vaultItemId) override
    {
        return m_real.beginOperation(detailJson, vaultItemId);
    }
    QCoro::Task<void> advanceOperation(QString operationId, VaultOperationPhase phase) override
    {
        QCoro::Task<void> advancing = m_real.advanceOperation(operationId, phase);
        co_await advancing;
        if (phase == VaultOperationPhase::objectsVerified && m_stopAt == QLatin1String("objectsVerified"))
            stopDriverAt(m_stopAt);
    }
    QCoro::Task<void> updateItemStatus(QString vaultItemId, VaultItemStatus status) override
    {
        return m_real.updateItemStatus(vaultItemId, status);
    }
    QCoro::Task<QList<VaultOperationRow>> pendingOperationRows() override { return m_real.pendingOperationRows(); }
    QCoro::Task<void> createItem(VaultItemEntity entity, const SecureBytes& masterKey, VaultMetadata metadata,
                                 QString operationId, QString reservationId) override
    {
        QCoro::Task<void> committing = m_real.createItem(entity, masterKey, metadata, operationId, reservationId);
        co_await committing;
        if (m_stopAt == QLatin1String("committed"))
            stopDriverAt(m_stopAt);
    }

private:
    VaultRepositoryImpl m_real;
    QString m_stopAt;
};

QCoro::Task<void> run(db::AppDatabase& database, QString vaultRoot, QString keyFile, QString stopAt)
{
    QFile keyBytes(keyFile);
    if (!keyBytes.open(QIODevice::ReadOnly)) {
        std::printf("FAILED no key\n");
        QCoreApplication::exit(1);
        co_return;
    }
    QByteArray raw = keyBytes.readAll();
    const SecureBytes key = SecureBytes::takeFrom(raw);
    auto crypto = std::make_shared<StoppingCrypto>();
    crypto->stopWhileSealing = stopAt == QLatin1String("encrypting");
    auto paths = std::make_shared<VaultPathResolver>(vaultRoot);
    paths->ensureLayout();
    VaultMoveServiceImpl::Dependencies deps;
    deps.capacity = std::make_shared<VaultCapacityRepositoryImpl>(database);
    deps.paths = paths;
    deps.items = std::make_shared<StoppingRepository>(database, stopAt);
    deps.files = VaultRelatedFileResolverImpl::overDatabase(database);
    deps.crypto = crypto;
    VaultMoveServiceImpl moves(database, std::move(deps));
    QCoro::Task<VaultMoveOutcome> moving = moves.moveToVault(1, key, {}, true);
    const VaultMoveOutcome outcome = co_await moving;
    if (const auto* failed = std::get_if<VaultMoveFailed>(&outcome))
        std::printf("FAILED %s\n", qPrintable(failed->code));
    else if (std::holds_alternative<VaultMoveBlocked>(outcome))
        std::printf("FAILED blocked\n");
    else
        std::printf("DONE\n");
    std::fflush(stdout);
    QCoreApplication::exit(std::holds_alternative<VaultMoveSuccess>(outcome) ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) { return runVaultDriver(argc, argv, run); }

#pragma once

#include "features/vault/domain/vault_crypto_service.h"
#include "features/vault/domain/vault_repository.h"

#include <functional>
#include <memory>

namespace tarvo {

namespace db {
class AppDatabase;
}

class VaultRepositoryImpl : public VaultRepository {
public:
    using UuidGenerator = std::function<QString()>;

    // The generator gives version-4 UUID texts; the default draws from QUuid.
    VaultRepositoryImpl(db::AppDatabase& database, std::shared_ptr<VaultCryptoService> crypto,
                        UuidGenerator uuid = {});

    QCoro::Task<QString> beginOperation(QString detailJson, QString vaultItemId) override;
    QCoro::Task<void> advanceOperation(QString operationId, VaultOperationPhase phase) override;
    QCoro::Task<void> updateItemStatus(QString vaultItemId, VaultItemStatus status) override;
    QCoro::Task<QList<VaultOperationRow>> pendingOperationRows() override;
    QCoro::Task<void> createItem(VaultItemEntity entity, const SecureBytes& masterKey, VaultMetadata metadata,
                                 QString operationId, QString reservationId) override;

private:
    db::AppDatabase& m_database;
    std::shared_ptr<VaultCryptoService> m_crypto;
    UuidGenerator m_uuid;
};

// A fresh version-4 UUID text, lowercase, without braces.
QString newVaultUuid();

} // namespace tarvo

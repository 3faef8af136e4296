#pragma once

// The vault's stored items and its operation journal. A move into the vault opens a journal
// entry before its first object file exists, advances it as the files are written and verified,
// and commits in one step that stores the item and its objects, strips the download's row and
// consumes the capacity reservation.

#include "features/vault/domain/entities/secure_bytes.h"
#include "features/vault/domain/entities/vault_enums.h"
#include "features/vault/domain/vault_records.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// One journal entry as stored.
struct VaultOperationRow {
    QString id;
    std::optional<QString> vaultItemId;
    QString kind;
    QString phase;
    bool commitStarted = false;
    std::optional<QString> detailJson;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const VaultOperationRow&) const = default;
};

class VaultRepository {
public:
    virtual ~VaultRepository() = default;

    // A new "moveToVault" entry in phase "prepared"; its id.
    virtual QCoro::Task<QString> beginOperation(QString detailJson, QString vaultItemId) = 0;
    virtual QCoro::Task<void> advanceOperation(QString operationId, VaultOperationPhase phase) = 0;
    virtual QCoro::Task<void> updateItemStatus(QString vaultItemId, VaultItemStatus status) = 0;
    // The entries neither "committed" nor "failedBeforeCommit".
    virtual QCoro::Task<QList<VaultOperationRow>> pendingOperationRows() = 0;
    // The commit. StateError "vault_commit_ownership_mismatch" unless the reservation is the
    // download's and the item's and "committing" and the entry is the item's, "objectsVerified"
    // and not yet committing; "vault_commit_reservation_missing" when the reservation could not
    // be consumed. A failure leaves the database as it was.
    virtual QCoro::Task<void> createItem(VaultItemEntity entity, const SecureBytes& masterKey, VaultMetadata metadata,
                                         QString operationId, QString reservationId) = 0;
};

} // namespace tarvo

#include "features/vault/data/vault_repository_impl.h"

#include "core/database/app_database.h"
#include "core/database/queries/query_errors.h"
#include "core/database/queries/query_support.h"
#include "core/database/queries/vault_queries.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"

#include <QCoroFuture>
#include <QUuid>

namespace tarvo {

namespace {

const QString kMoveToVault = QStringLiteral("moveToVault");
const QString kPrepared = QStringLiteral("prepared");
const QString kCommitStarted = QStringLiteral("commitStarted");

VaultOperationRow operationRowOf(const db::VaultOperation& row)
{
    return VaultOperationRow{.id = row.id,
                             .vaultItemId = row.vaultItemId,
                             .kind = row.kind,
                             .phase = row.phase,
                             .commitStarted = row.commitStarted,
                             .detailJson = row.detailJson,
                             .createdAt = row.createdAt,
                             .updatedAt = row.updatedAt};
}

template <class Row>
std::optional<Row> vaultRowById(db::SqliteConnection& c, const QString& id)
{
    const auto rows = c.select(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(Row::table().name()), {id});
    if (rows.empty())
        return std::nullopt;
    return Row::map(rows.front());
}

// Everything the commit depends on is checked under the write lock before the first write, so a
// refused commit leaves the reservation, the journal entry and the download row as they were.
void commitVaultItem(db::SqliteConnection& c, const VaultItemEntity& entity, const QByteArray& sealedMetadata,
                     const QList<VaultObjectManifestEntry>& objects, const QString& operationId,
                     const QString& reservationId)
{
    db::acquireVaultCapacityWriteLock(c);
    const auto reservation = vaultRowById<db::VaultCapacityReservation>(c, reservationId);
    const auto operation = vaultRowById<db::VaultOperation>(c, operationId);
    const bool owned = reservation && reservation->downloadId == entity.downloadId
                       && reservation->vaultItemId == entity.id
                       && reservation->phase == name(VaultReservationPhase::committing) && operation
                       && operation->vaultItemId == entity.id
                       && operation->phase == name(VaultOperationPhase::objectsVerified) && !operation->commitStarted;
    if (!owned)
        throw db::StateError(QStringLiteral("vault_commit_ownership_mismatch"));
    c.execute(QStringLiteral("UPDATE vault_operations SET phase = ?, commit_started = 1, updated_at = ? WHERE id = ?"),
              {kCommitStarted, db::nowSeconds(), operationId});
    db::insertInto(c, db::VaultItemsCompanion{.id = entity.id,
                                              .downloadId = entity.downloadId,
                                              .totalSizeBytes = entity.totalSizeBytes,
                                              .objectCount = entity.objectCount,
                                              .status = name(VaultItemStatus::active),
                                              .encryptedMetadata = sealedMetadata});
    for (const VaultObjectManifestEntry& object : objects)
        db::insertInto(c, db::VaultObjectsCompanion{.id = object.objectId, .vaultItemId = entity.id, .role = object.role});
    db::stripDownloadRowForVault(c, entity.downloadId, entity.id);
    if (c.execute(QStringLiteral("DELETE FROM vault_capacity_reservations WHERE id = ?"), {reservationId}) != 1)
        throw db::StateError(QStringLiteral("vault_commit_reservation_missing"));
}

} // namespace

QString newVaultUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

VaultRepositoryImpl::VaultRepositoryImpl(db::AppDatabase& database, std::shared_ptr<VaultCryptoService> crypto,
                                         UuidGenerator uuid)
    : m_database(database), m_crypto(std::move(crypto)), m_uuid(uuid ? std::move(uuid) : UuidGenerator(newVaultUuid))
{
}

QCoro::Task<QString> VaultRepositoryImpl::beginOperation(QString detailJson, QString vaultItemId)
{
    const QString id = m_uuid();
    auto inserting = db::insertVaultOperation(m_database, db::VaultOperationsCompanion{.id = id,
                                                                                       .vaultItemId = vaultItemId,
                                                                                       .kind = kMoveToVault,
                                                                                       .phase = kPrepared,
                                                                                       .detailJson = detailJson});
    co_await inserting;
    co_return id;
}

QCoro::Task<void> VaultRepositoryImpl::advanceOperation(QString operationId, VaultOperationPhase phase)
{
    auto updating = db::updateVaultOperationPhase(m_database, operationId, name(phase));
    co_await updating;
}

QCoro::Task<void> VaultRepositoryImpl::updateItemStatus(QString vaultItemId, VaultItemStatus status)
{
    auto updating = db::updateVaultItemStatus(m_database, vaultItemId, name(status));
    co_await updating;
}

QCoro::Task<QList<VaultOperationRow>> VaultRepositoryImpl::pendingOperationRows()
{
    auto reading = db::getPendingVaultOperations(m_database);
    const QList<db::VaultOperation> rows = co_await reading;
    QList<VaultOperationRow> out;
    out.reserve(rows.size());
    for (const db::VaultOperation& row : rows)
        out.append(operationRowOf(row));
    co_return out;
}

QCoro::Task<void> VaultRepositoryImpl::createItem(VaultItemEntity entity, const SecureBytes& masterKey,
                                                  VaultMetadata metadata, QString operationId, QString reservationId)
{
    // Sealed before any database work: a failure here leaves the database untouched.
    auto sealing = m_crypto->encryptMetadata(masterKey, metadata.toJsonText());
    const QByteArray sealed = co_await sealing;
    auto committing = m_database.transaction<void>(
        [entity, sealed, objects = metadata.objects, operationId, reservationId](db::SqliteConnection& c) {
            commitVaultItem(c, entity, sealed, objects, operationId, reservationId);
        });
    co_await committing;
}

} // namespace tarvo

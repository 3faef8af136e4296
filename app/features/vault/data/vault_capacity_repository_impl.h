/*
 * Declares the database-backed store of vault capacity reservations. Reserving calls answer with a
 * VaultCapacityResult holding tokens or a conflict code, and the other changes mostly answer with
 * a bool. A token's id and vaultItemId are what a caller hands back to markCommitting later.
 */
#pragma once

#include "features/vault/domain/vault_capacity.h"

#include <functional>

namespace tarvo {

namespace db {
class AppDatabase;
}

// Each change is one transaction whose first statement takes the vault's capacity write lock,
// and whose checks all come before its first write.
class VaultCapacityRepositoryImpl : public VaultCapacityRepository {
public:
    using UuidGenerator = std::function<QString()>;

    // The database is kept by reference and must outlive this object. An empty generator is
    // replaced with newVaultUuid.
    explicit VaultCapacityRepositoryImpl(db::AppDatabase& database, UuidGenerator uuid = {});

    QCoro::Task<VaultCapacityResult> tryReserveDirect(QList<VaultCapacityReservationRequest> requests) override;
    QCoro::Task<VaultCapacityResult>
    tryReserveExistingMoves(QList<VaultExistingMoveReservationRequest> requests) override;
    QCoro::Task<bool> markCommitting(qint64 downloadId, QString reservationId, QString vaultItemId) override;
    QCoro::Task<bool> rollbackCommitting(QString reservationId) override;
    QCoro::Task<void> deleteReservation(QString reservationId) override;
    QCoro::Task<std::optional<VaultCapacityToken>> tokenForDownload(qint64 downloadId) override;
    QCoro::Task<std::optional<VaultCapacityToken>> tokenById(QString reservationId) override;
    QCoro::Task<VaultCapacityResult> reacquireDirectDownload(qint64 downloadId) override;
    QCoro::Task<bool> releaseUnboundDirectReservation(QString reservationId) override;
    QCoro::Task<bool> markDirectReleasedAfterCleanup(qint64 downloadId, QString reservationId) override;
    QCoro::Task<bool> markDirectCleanupRequired(qint64 downloadId, QString reservationId) override;
    QCoro::Task<VaultCapacityResult> adoptLegacyDirectDownload(qint64 downloadId, bool hasRecurrenceRule,
                                                               QString reservationId) override;

private:
    db::AppDatabase& m_database;
    // Copied into the jobs that insert rows, so anything a custom generator refers to must stay
    // alive until those jobs end.
    UuidGenerator m_uuid;
};

} // namespace tarvo

#pragma once

// Capacity reservations: every file set that enters the vault first sets a vault item id aside,
// tied to one download. A reservation is never refused for lack of room; the results below are
// the only outcomes.

#include "features/vault/domain/entities/vault_enums.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tarvo {

// The handle of one stored reservation.
struct VaultCapacityToken {
    QString id;
    QString vaultItemId;
    std::optional<qint64> downloadId;
    VaultReservationKind kind = VaultReservationKind::directDownload;
    VaultReservationPhase phase = VaultReservationPhase::reserved;

    bool operator==(const VaultCapacityToken&) const = default;
};

// One reservation for a download that will write into the vault's inbox.
struct VaultCapacityReservationRequest {
    // The caller's key: asking again with the same key finds the same reservation.
    QString commandId;
    // The owner asking; the same key under another owner is refused.
    QString leaseId;
};

// One reservation for a finished download that lies outside the vault.
struct VaultExistingMoveReservationRequest {
    QString commandId;
    qint64 downloadId = 0;
};

struct VaultCapacityGranted {
    QList<VaultCapacityToken> tokens;
    bool operator==(const VaultCapacityGranted&) const = default;
};
struct VaultCapacityOwnershipConflict {
    QString code;
    bool operator==(const VaultCapacityOwnershipConflict&) const = default;
};
struct VaultCapacityStorageUnavailable {
    QString code = QStringLiteral("vault_capacity_storage_unavailable");
    bool operator==(const VaultCapacityStorageUnavailable&) const = default;
};
using VaultCapacityResult =
    std::variant<VaultCapacityGranted, VaultCapacityOwnershipConflict, VaultCapacityStorageUnavailable>;

// The granted tokens, or none for any other result.
const QList<VaultCapacityToken>* grantedTokens(const VaultCapacityResult& result);
// The conflict's or the storage failure's code; empty for a grant.
QString capacityResultCode(const VaultCapacityResult& result);

// Every change is exclusive with every other reservation change, with the binding of a
// reservation to a new download and with the vault's commit and reset.
class VaultCapacityRepository {
public:
    virtual ~VaultCapacityRepository() = default;

    virtual QCoro::Task<VaultCapacityResult> tryReserveDirect(QList<VaultCapacityReservationRequest> requests) = 0;
    virtual QCoro::Task<VaultCapacityResult>
    tryReserveExistingMoves(QList<VaultExistingMoveReservationRequest> requests) = 0;
    // "reserved" to "committing" for the download and item it names; a repeated call succeeds.
    virtual QCoro::Task<bool> markCommitting(qint64 downloadId, QString reservationId, QString vaultItemId) = 0;
    // True when a "committing" reservation went back to "reserved".
    virtual QCoro::Task<bool> rollbackCommitting(QString reservationId) = 0;
    virtual QCoro::Task<void> deleteReservation(QString reservationId) = 0;
    virtual QCoro::Task<std::optional<VaultCapacityToken>> tokenForDownload(qint64 downloadId) = 0;
    virtual QCoro::Task<std::optional<VaultCapacityToken>> tokenById(QString reservationId) = 0;
    // A retry takes a released direct download's capacity back.
    virtual QCoro::Task<VaultCapacityResult> reacquireDirectDownload(qint64 downloadId) = 0;
    // Drops a direct reservation no download took; true when none is left.
    virtual QCoro::Task<bool> releaseUnboundDirectReservation(QString reservationId) = 0;
    virtual QCoro::Task<bool> markDirectReleasedAfterCleanup(qint64 downloadId, QString reservationId) = 0;
    virtual QCoro::Task<bool> markDirectCleanupRequired(qint64 downloadId, QString reservationId) = 0;
    // Gives a reservation, named after its inbox folder, to a download that writes into an inbox
    // but has none.
    virtual QCoro::Task<VaultCapacityResult> adoptLegacyDirectDownload(qint64 downloadId, bool hasRecurrenceRule,
                                                                       QString reservationId) = 0;
};

} // namespace tarvo

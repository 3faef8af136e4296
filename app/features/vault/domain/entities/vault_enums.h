#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The state of a stored item, by its stored name in `vault_items.status`.
enum class VaultItemStatus { active, publicCopyDeleteFailed, restoreInterrupted };
// What one encrypted file of an item is, stored in `vault_objects.role` and the manifest.
enum class VaultObjectRole { primary, subtitle, thumbnail, sidecar };
// The journal phases that carry a name of their own in `vault_operations.phase`.
enum class VaultOperationPhase { objectsVerified, committed, needsAttention, failedBeforeCommit };
// How the vault opens; stored as "mode" in keystore.json.
enum class VaultUnlockMode { pin, passphrase };
// Why a capacity reservation exists, stored in `vault_capacity_reservations.kind`.
enum class VaultReservationKind { existingMove, directDownload };
// Where a capacity reservation stands, stored in `vault_capacity_reservations.phase`.
enum class VaultReservationPhase { reserved, committing, policyBlocked, cleanupRequired, released };

QString name(VaultItemStatus value);
QString name(VaultObjectRole value);
QString name(VaultOperationPhase value);
QString name(VaultUnlockMode value);
QString name(VaultReservationKind value);
QString name(VaultReservationPhase value);

// Exact, case-sensitive lookups by stored name; none for any other text.
std::optional<VaultItemStatus> vaultItemStatusFromName(QStringView text);
std::optional<VaultObjectRole> vaultObjectRoleFromName(QStringView text);
std::optional<VaultOperationPhase> vaultOperationPhaseFromName(QStringView text);
std::optional<VaultUnlockMode> vaultUnlockModeFromName(QStringView text);
std::optional<VaultReservationKind> vaultReservationKindFromName(QStringView text);
std::optional<VaultReservationPhase> vaultReservationPhaseFromName(QStringView text);

// "VaultUnlockMode.pin" and the like.
QString toString(VaultItemStatus value);
QString toString(VaultObjectRole value);
QString toString(VaultOperationPhase value);
QString toString(VaultUnlockMode value);

} // namespace tarvo

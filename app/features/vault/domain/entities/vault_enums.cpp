/*
 * Ties each enum value of the vault to the fixed text that stands for it in the database, the
 * manifest and keystore.json. One table per enum serves both directions: name() goes from value to
 * text and the FromName functions go from text to value, so the two cannot drift apart. The
 * toString functions build on name() and add the enum's type in front. There is no state beyond
 * the constant tables.
 */
#include "features/vault/domain/entities/vault_enums.h"

#include "core/utils/enum_names.h"

#include <array>

namespace tarvo {

namespace {

// These texts are stored data, not labels: changing one means rows already written with the old
// text no longer match on reading. The array size is written by hand here and in the tables below.
// A row too many does not compile, but a size larger than the rows leaves a value-initialized
// entry at the end, so raise both together.
constexpr std::array<EnumName<VaultItemStatus>, 3> kVaultItemStatusNames{{
    {VaultItemStatus::active, "active"},
    {VaultItemStatus::publicCopyDeleteFailed, "publicCopyDeleteFailed"},
    {VaultItemStatus::restoreInterrupted, "restoreInterrupted"},
}};
constexpr std::array<EnumName<VaultObjectRole>, 4> kVaultObjectRoleNames{{
    {VaultObjectRole::primary, "primary"},
    {VaultObjectRole::subtitle, "subtitle"},
    {VaultObjectRole::thumbnail, "thumbnail"},
    {VaultObjectRole::sidecar, "sidecar"},
}};
// A phase text from the journal that is not among these four rows gives none from
// vaultOperationPhaseFromName, so a caller must expect that for a row that is otherwise sound.
constexpr std::array<EnumName<VaultOperationPhase>, 4> kVaultOperationPhaseNames{{
    {VaultOperationPhase::objectsVerified, "objectsVerified"},
    {VaultOperationPhase::committed, "committed"},
    {VaultOperationPhase::needsAttention, "needsAttention"},
    {VaultOperationPhase::failedBeforeCommit, "failedBeforeCommit"},
}};
constexpr std::array<EnumName<VaultUnlockMode>, 2> kVaultUnlockModeNames{{
    {VaultUnlockMode::pin, "pin"},
    {VaultUnlockMode::passphrase, "passphrase"},
}};
constexpr std::array<EnumName<VaultReservationKind>, 2> kVaultReservationKindNames{{
    {VaultReservationKind::existingMove, "existingMove"},
    {VaultReservationKind::directDownload, "directDownload"},
}};
// A new phase needs a row here as well as its enumerator; the compiler does not notice when the
// row is left out.
constexpr std::array<EnumName<VaultReservationPhase>, 5> kVaultReservationPhaseNames{{
    {VaultReservationPhase::reserved, "reserved"},
    {VaultReservationPhase::committing, "committing"},
    {VaultReservationPhase::policyBlocked, "policyBlocked"},
    {VaultReservationPhase::cleanupRequired, "cleanupRequired"},
    {VaultReservationPhase::released, "released"},
}};

} // namespace

QString name(VaultItemStatus value) { return enumName(kVaultItemStatusNames, value); }
QString name(VaultObjectRole value) { return enumName(kVaultObjectRoleNames, value); }
QString name(VaultOperationPhase value) { return enumName(kVaultOperationPhaseNames, value); }
QString name(VaultUnlockMode value) { return enumName(kVaultUnlockModeNames, value); }
QString name(VaultReservationKind value) { return enumName(kVaultReservationKindNames, value); }
QString name(VaultReservationPhase value) { return enumName(kVaultReservationPhaseNames, value); }

// The text must match a row exactly: "active" gives VaultItemStatus::active, while "Active" gives
// none. Callers have to handle none, since the text comes from storage.
std::optional<VaultItemStatus> vaultItemStatusFromName(QStringView text) { return enumFromName(kVaultItemStatusNames, text); }
std::optional<VaultObjectRole> vaultObjectRoleFromName(QStringView text) { return enumFromName(kVaultObjectRoleNames, text); }
std::optional<VaultOperationPhase> vaultOperationPhaseFromName(QStringView text)
{
    return enumFromName(kVaultOperationPhaseNames, text);
}
std::optional<VaultUnlockMode> vaultUnlockModeFromName(QStringView text) { return enumFromName(kVaultUnlockModeNames, text); }
std::optional<VaultReservationKind> vaultReservationKindFromName(QStringView text)
{
    return enumFromName(kVaultReservationKindNames, text);
}
std::optional<VaultReservationPhase> vaultReservationPhaseFromName(QStringView text)
{
    return enumFromName(kVaultReservationPhaseNames, text);
}

// Not a form to store: "VaultItemStatus.active" carries the type prefix, so
// vaultItemStatusFromName does not find it. Use name() for anything that is read back.
QString toString(VaultItemStatus value) { return QStringLiteral("VaultItemStatus.") + name(value); }
QString toString(VaultObjectRole value) { return QStringLiteral("VaultObjectRole.") + name(value); }
QString toString(VaultOperationPhase value) { return QStringLiteral("VaultOperationPhase.") + name(value); }
QString toString(VaultUnlockMode value) { return QStringLiteral("VaultUnlockMode.") + name(value); }

} // namespace tarvo

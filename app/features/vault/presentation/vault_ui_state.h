#pragma once

#include "features/vault/domain/entities/secure_bytes.h"

#include <QString>

#include <optional>
#include <variant>

namespace tarvo {

// Until start-up maintenance and the first look at the keystore are done.
struct VaultChecking {
    bool operator==(const VaultChecking&) const = default;
};
// No vault exists yet.
struct VaultSetupRequired {
    bool operator==(const VaultSetupRequired&) const = default;
};
// A vault exists and is locked; at most one field tells why the last attempt failed.
struct VaultLocked {
    // "wrong_secret", "device_secret_missing" or "service_unavailable".
    std::optional<QString> errorCode;
    std::optional<int> retryAfterSeconds;
    bool operator==(const VaultLocked&) const = default;
};
struct VaultUnlocking {
    bool operator==(const VaultUnlocking&) const = default;
};
// Open: the key is the very buffer the key service holds, so a lock wipes it here too.
struct VaultUnlocked {
    VaultKey masterKey;
    bool operator==(const VaultUnlocked&) const = default;
};

using VaultUiState = std::variant<VaultChecking, VaultSetupRequired, VaultLocked, VaultUnlocking, VaultUnlocked>;

} // namespace tarvo

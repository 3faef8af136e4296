#pragma once

#include "features/vault/domain/entities/secure_bytes.h"
#include "features/vault/domain/entities/vault_enums.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tarvo {

// What a new vault hands the user once: the recovery file to save and the code that opens it.
struct VaultSetupResult {
    QByteArray recoveryFileBytes;
    // As shown, with its hyphens.
    QString recoveryCode;
};

// Owns the vault's keys: sets a vault up, opens it (waiting longer after repeated wrong secrets),
// holds the master key while open and wipes it when the vault locks.
class VaultKeyService {
public:
    virtual ~VaultKeyService() = default;

    virtual QCoro::Task<bool> isConfigured() = 0;
    // Whether a PIN vault can keep its device secret here; asked once, then remembered.
    virtual QCoro::Task<bool> isPinModeAvailable() = 0;
    // VaultSetupException "already_configured", "secret_too_short", "secure_storage_unavailable".
    virtual QCoro::Task<VaultSetupResult> setup(VaultUnlockMode mode, QString secret) = 0;
    // VaultAuthException "wrong_secret" or "device_secret_missing", VaultThrottledException.
    virtual QCoro::Task<VaultKey> unlock(QString secret) = 0;
    virtual void lock() = 0;
    // Forgets the vault: the key, keystore.json and the device secret.
    virtual QCoro::Task<void> reset() = 0;
    // The held key while open, else null.
    virtual VaultKey masterKey() const = 0;
};

} // namespace tarvo

#pragma once

#include "core/utils/clock.h"
#include "features/vault/domain/vault_crypto_service.h"
#include "features/vault/domain/vault_key_service.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

class SecretBackend;
class VaultPathResolver;

// The key service over "keystore.json" in the vault root and, for a PIN vault, a device secret in
// the desktop's Secret Service. The device secret never goes to a file: without a Secret Service a
// PIN vault cannot be set up (its keystore alone would fall to 10,000 guesses).
class VaultKeyServiceImpl : public VaultKeyService {
public:
    static constexpr const char* kDeviceSecretKey = "vault_device_secret_v1";
    static constexpr const char* kProbeKey = "_drux_vault_probe";
    static constexpr int kPinMinLength = 4;
    static constexpr int kPassphraseMinLength = 8;

    // secrets may be null: no Secret Service, so no PIN vault.
    VaultKeyServiceImpl(std::shared_ptr<VaultCryptoService> crypto, std::shared_ptr<VaultPathResolver> paths,
                        std::shared_ptr<SecretBackend> secrets, TimeSource now = systemTimeSource());
    ~VaultKeyServiceImpl() override;

    QCoro::Task<bool> isConfigured() override;
    QCoro::Task<bool> isPinModeAvailable() override;
    QCoro::Task<VaultSetupResult> setup(VaultUnlockMode mode, QString secret) override;
    QCoro::Task<VaultKey> unlock(QString secret) override;
    void lock() override;
    QCoro::Task<void> reset() override;
    VaultKey masterKey() const override { return m_masterKey; }

    // Four groups of five Crockford Base32 characters joined by "-".
    static QString generateRecoveryCode();
    // Without hyphens and spaces, in upper case.
    static QString normalizeRecoveryCode(const QString& code);
    // The wait after failedAttempts wrong secrets in a row, in seconds (0: none).
    static int throttleSeconds(int failedAttempts);

private:
    struct Keystore {
        QString mode;
        QString wrapped;
        int failedAttempts = 0;
        std::optional<qint64> lastFailedAtMs;
    };
    Keystore readKeystore() const;
    void writeKeystore(const Keystore& keystore) const;
    QCoro::Task<SecureBytes> secretBytes(VaultUnlockMode mode, QString secret, bool creating);

    std::shared_ptr<VaultCryptoService> m_crypto;
    std::shared_ptr<VaultPathResolver> m_paths;
    std::shared_ptr<SecretBackend> m_secrets;
    TimeSource m_now;
    VaultKey m_masterKey;
    std::optional<bool> m_pinAvailable;
};

} // namespace tarvo

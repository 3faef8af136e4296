#pragma once

#include "core/utils/clock.h"
#include "core/storage/secure_credential_backends.h"
#include "core/storage/secure_credential_store.h"

#include <memory>
#include <optional>

namespace tarvo {

class PreferencesStore;
class ErrorReporter;

// The store the application uses. It prefers the secret service and falls back to a private file
// (0600) when the secret service does not work; after a failed probe it stays on the file for 24
// hours, across launches too ("secure_storage_unavailable_until" in the preferences). Credentials
// that older versions kept in the preferences file are moved out once by migrateIfNeeded.
class PlatformSecureCredentialStore : public SecureCredentialStore {
public:
    // secure may be null (no secret service on this platform); reporter may be null.
    PlatformSecureCredentialStore(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<SecretBackend> secure,
                                  std::shared_ptr<PrivateFileSecretBackend> fallback,
                                  std::shared_ptr<ErrorReporter> reporter = nullptr, TimeSource clock = systemTimeSource());

    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    QCoro::Task<void> write(const QString& key, const QString& value) override;
    QCoro::Task<void> remove(const QString& key) override;
    QCoro::Task<bool> containsKey(const QString& key) override;
    QCoro::Task<std::optional<QString>> readVerified(const QString& key) override;
    QCoro::Task<void> writeVerified(const QString& key, const QString& value) override;
    QCoro::Task<void> removeVerified(const QString& key) override;
    QCoro::Task<void> migrateIfNeeded() override;

    static constexpr const char* kUnavailableUntilKey = "secure_storage_unavailable_until";
    static constexpr const char* kMigratedKey = "secure_storage_migrated";
    static constexpr const char* kProbeKey = "_drux_secure_probe";
    static constexpr qint64 kUnavailableTtlMs = 86'400'000;

private:
    QCoro::Task<bool> isSecureAvailable();

    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<SecretBackend> m_secure;
    std::shared_ptr<PrivateFileSecretBackend> m_fallback;
    std::shared_ptr<ErrorReporter> m_reporter;
    TimeSource m_clock;
    std::optional<bool> m_available;
};

} // namespace tarvo

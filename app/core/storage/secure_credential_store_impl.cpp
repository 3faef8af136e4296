/*
 * Stores each credential in the secret service or in the private file, depending on a probe that
 * runs at most once to completion per store and is remembered in m_available. The public methods
 * first await isSecureAvailable, then try the service if it may be used, and turn to the file when
 * the service is ruled out or holds no value. The plain forms log or swallow service errors and
 * carry on with the file, while the verified forms let them reach the caller. A failed probe also
 * leaves a deadline in the preferences, so later launches skip the service until it passes.
 * migrateIfNeeded uses the same choice to move old values out of the preferences.
 */
#include "core/storage/secure_credential_store_impl.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/errors/error_reporter.h"
#include "core/storage/preferences_store.h"

namespace tarvo {

namespace {
QString quoted(const QString& key) { return QLatin1Char('"') + key + QLatin1Char('"'); }
QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }
// Each name serves both as the preferences key to read from and as the key to write under, so a
// migrated value is found by the ordinary read with the same name.
const QStringList kMigratedCredentials{QStringLiteral("backend_api_key"), QStringLiteral("device_id")};
} // namespace

// Nothing is probed here; the secret service is first contacted by the first call that needs to
// know whether it works.
PlatformSecureCredentialStore::PlatformSecureCredentialStore(std::shared_ptr<PreferencesStore> preferences,
                                                             std::shared_ptr<SecretBackend> secure,
                                                             std::shared_ptr<PrivateFileSecretBackend> fallback,
                                                             std::shared_ptr<ErrorReporter> reporter, TimeSource clock)
    : m_preferences(std::move(preferences)),
      m_secure(std::move(secure)),
      m_fallback(std::move(fallback)),
      m_reporter(std::move(reporter)),
      m_clock(std::move(clock))
{
}

QCoro::Task<bool> PlatformSecureCredentialStore::isSecureAvailable()
{
    // The first answer holds for the life of the store. A service that fails later is still tried
    // on each call, and one that comes up later is not noticed until a new store is made.
    if (m_available)
        co_return *m_available;
    // Having no backend sets no deadline in the preferences, so a run that does have one can probe
    // at once.
    if (!m_secure) {
        m_available = false;
        co_return false;
    }
    const QString untilKey = QString::fromLatin1(kUnavailableUntilKey);
    const qint64 nowMs = m_clock().toMSecsSinceEpoch();
    // The deadline is exclusive: after a failed probe at 1,000 ms it is 86,401,000, so a launch at
    // 86,400,999 stays on the file and one at 86,401,000 removes the entry and probes again.
    if (const auto until = m_preferences->getInt(untilKey)) {
        if (nowMs < *until) {
            m_available = false;
            co_return false;
        }
        m_preferences->remove(untilKey);
    }
    bool available = false;
    try {
        const QString probeKey = QString::fromLatin1(kProbeKey);
        // The probe is a full round trip. A service that accepts the write but returns something
        // else, or throws at any of the three steps, counts as unavailable.
        co_await m_secure->write(probeKey, QStringLiteral("ok"));
        const std::optional<QString> back = co_await m_secure->read(probeKey);
        co_await m_secure->remove(probeKey);
        available = back == QStringLiteral("ok");
    } catch (const std::exception& e) {
        appLogger().info(QStringLiteral("Secure storage unavailable, using the private credential file: ") + what(e));
        available = false;
    }
    m_available = available;
    if (!available) {
        // nowMs was taken before the probe, so the time a slow service needs to fail is part of
        // the waiting period.
        m_preferences->setInt(untilKey, nowMs + kUnavailableTtlMs);
        safeBreadcrumb(m_reporter.get(), QStringLiteral("secure_credential_fallback"),
                       QVariantMap{{QStringLiteral("ttl_hours"), 24}});
    }
    co_return available;
}

QCoro::Task<std::optional<QString>> PlatformSecureCredentialStore::read(const QString& key)
{
    // key is a reference, and the caller's string may be gone once this coroutine has been
    // suspended. The copy must therefore be made before the first co_await; the other methods do
    // the same.
    const QString k = key;
    if (co_await isSecureAvailable()) {
        try {
            const std::optional<QString> value = co_await m_secure->read(k);
            // An empty value in the service counts as absent, so the file is asked too.
            if (value && !value->isEmpty())
                co_return value;
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("Secure storage read failed for ") + quoted(k) + QStringLiteral(": ") + what(e));
        }
    }
    // Reached even when the service works but has no value, which keeps credentials readable that
    // were put in the file while the service was unavailable.
    co_return m_fallback->readNow(k);
}

QCoro::Task<void> PlatformSecureCredentialStore::write(const QString& key, const QString& value)
{
    const QString k = key;
    const QString v = value;
    if (co_await isSecureAvailable()) {
        try {
            co_await m_secure->write(k, v);
            // The old file copy has to go, or a later read that falls back would return an
            // outdated value. If clearing it throws, the catch below leads on to the file write,
            // which replaces the old copy with the new value.
            if (m_fallback->contains(k))
                m_fallback->writeNow(k, std::nullopt);
            co_return;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Secure storage write failed for ") + quoted(k) + QStringLiteral(": ") + what(e));
        }
    }
    m_fallback->writeNow(k, v);
}

QCoro::Task<void> PlatformSecureCredentialStore::remove(const QString& key)
{
    const QString k = key;
    if (co_await isSecureAvailable()) {
        try {
            co_await m_secure->remove(k);
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("Secure storage delete failed for ") + quoted(k) + QStringLiteral(": ") + what(e));
        }
    }
    // Runs whatever the service did, because read looks in both places and a copy left in the file
    // would bring the credential back.
    m_fallback->writeNow(k, std::nullopt);
}

QCoro::Task<bool> PlatformSecureCredentialStore::containsKey(const QString& key)
{
    const QString k = key;
    if (co_await isSecureAvailable()) {
        try {
            // Reads the value instead of asking only for its presence, so that an empty one counts
            // as absent here just as it does in read.
            const std::optional<QString> value = co_await m_secure->read(k);
            if (value && !value->isEmpty())
                co_return true;
        } catch (...) {
        }
    }
    co_return m_fallback->contains(k);
}

QCoro::Task<std::optional<QString>> PlatformSecureCredentialStore::readVerified(const QString& key)
{
    const QString k = key;
    if (co_await isSecureAvailable()) {
        // No try here: an error from the service must reach the caller instead of passing for a
        // missing credential.
        const std::optional<QString> value = co_await m_secure->read(k);
        if (value && !value->isEmpty())
            co_return value;
    }
    co_return m_fallback->readNow(k);
}

QCoro::Task<void> PlatformSecureCredentialStore::writeVerified(const QString& key, const QString& value)
{
    const QString k = key;
    const QString v = value;
    if (co_await isSecureAvailable()) {
        co_await m_secure->write(k, v);
        if (m_fallback->contains(k)) {
            try {
                // By now the service holds the new value. A failure here still throws, since an
                // outdated copy remains in the file.
                m_fallback->writeNow(k, std::nullopt);
            } catch (...) {
                throw Exception(QStringLiteral("Failed to remove fallback credential"));
            }
        }
        co_return;
    }
    try {
        m_fallback->writeNow(k, v);
    } catch (...) {
        throw Exception(QStringLiteral("Failed to persist credential"));
    }
}

QCoro::Task<void> PlatformSecureCredentialStore::removeVerified(const QString& key)
{
    const QString k = key;
    if (co_await isSecureAvailable())
        co_await m_secure->remove(k);
    // The service comes first; if it throws, the file copy is untouched and the caller can repeat
    // the whole removal.
    try {
        m_fallback->writeNow(k, std::nullopt);
    } catch (...) {
        throw Exception(QStringLiteral("Failed to persist credential deletion"));
    }
}

QCoro::Task<void> PlatformSecureCredentialStore::migrateIfNeeded()
{
    const QString migratedKey = QString::fromLatin1(kMigratedKey);
    if (m_preferences->getBool(migratedKey).value_or(false))
        co_return;
    // Credentials written by older versions sit in the plain preferences file; they move into the
    // secret service, or into the private file when there is no secret service.
    const bool secure = co_await isSecureAvailable();
    appLogger().info(QStringLiteral("Migrating credentials to secure storage..."));
    bool partial = false;
    // The reference stays valid across the co_await because it points into a constant list that
    // outlives the call.
    for (const QString& key : kMigratedCredentials) {
        const std::optional<QString> value = m_preferences->getString(key);
        // A missing or empty value is nothing to move and does not make the migration partial.
        if (!value || value->isEmpty())
            continue;
        try {
            if (secure)
                co_await m_secure->write(key, *value);
            else
                m_fallback->writeNow(key, *value);
            // The plain copy is removed only after the new place has accepted the value, so a
            // failure in between loses nothing. A false result is turned into an exception to
            // count as a failure like the others.
            if (!m_preferences->remove(key))
                throw Exception(QStringLiteral("the preferences file could not be written"));
            appLogger().debug(QStringLiteral("Migrated ") + quoted(key) + QStringLiteral(" to secure storage"));
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Failed to migrate ") + quoted(key) + QStringLiteral(" to secure storage: ") + what(e));
            // One failed key does not stop the rest. It stays in the preferences, even when the
            // private file could have taken it.
            partial = true;
        }
    }
    // The flag is set only when no key failed. If backend_api_key moves and device_id fails, the
    // next run skips the first, now gone from the preferences, and tries device_id again. Values
    // moved to the private file also count as done; read finds them there if the service works
    // later.
    if (!partial) {
        m_preferences->setBool(migratedKey, true);
        appLogger().info(QStringLiteral("Credential migration complete"));
    } else {
        appLogger().warning(QStringLiteral("Partial migration — will retry next launch"));
    }
}

std::shared_ptr<DesktopKeyring> makeDesktopKeyring()
{
    return std::make_shared<DesktopKeyring>(
        DesktopKeyring{std::make_shared<KeychainSecretBackend>(BrandConfig::current().applicationId())});
}

} // namespace tarvo

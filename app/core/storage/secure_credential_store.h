#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace tarvo {

// Keeps credentials (API key, device id, proxy URLs with passwords) out of the plain preferences
// file: the desktop's secret service when it answers, otherwise a file that only the user can read.
// read, write, remove and containsKey never throw because of the secret service; the verified
// forms throw every failure, so that a caller can tell "nothing stored" from "could not look".
class SecureCredentialStore {
public:
    virtual ~SecureCredentialStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(const QString& key) = 0;
    virtual QCoro::Task<void> write(const QString& key, const QString& value) = 0;
    virtual QCoro::Task<void> remove(const QString& key) = 0;
    virtual QCoro::Task<bool> containsKey(const QString& key) = 0;
    // Like read, write and remove, but every failure is thrown.
    virtual QCoro::Task<std::optional<QString>> readVerified(const QString& key) = 0;
    virtual QCoro::Task<void> writeVerified(const QString& key, const QString& value) = 0;
    virtual QCoro::Task<void> removeVerified(const QString& key) = 0;
    virtual QCoro::Task<void> migrateIfNeeded() = 0;
};

// A store held in memory only, for tests and for windows that must not touch credentials.
class InMemorySecureCredentialStore : public SecureCredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString& key) override
    {
        auto it = m_values.find(key);
        co_return it == m_values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> write(const QString& key, const QString& value) override
    {
        m_values[key] = value;
        co_return;
    }
    QCoro::Task<void> remove(const QString& key) override
    {
        m_values.erase(key);
        co_return;
    }
    QCoro::Task<bool> containsKey(const QString& key) override { co_return m_values.count(key) > 0; }
    QCoro::Task<std::optional<QString>> readVerified(const QString& key) override
    {
        auto it = m_values.find(key);
        co_return it == m_values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> writeVerified(const QString& key, const QString& value) override
    {
        m_values[key] = value;
        co_return;
    }
    QCoro::Task<void> removeVerified(const QString& key) override
    {
        m_values.erase(key);
        co_return;
    }
    QCoro::Task<void> migrateIfNeeded() override { co_return; }

    const std::map<QString, QString>& values() const { return m_values; }

private:
    std::map<QString, QString> m_values;
};

class SecretBackend;

// The desktop's Secret Service as the platform store reaches it. The same in every run of a
// shipped build; tests replace it in their container with a fake (or none: backend null).
struct DesktopKeyring {
    std::shared_ptr<SecretBackend> backend;
};
std::shared_ptr<DesktopKeyring> makeDesktopKeyring();
inline const Provider<DesktopKeyring> desktopKeyringProvider{[](ProviderRef&) { return makeDesktopKeyring(); },
                                                             "desktopKeyringProvider"};

} // namespace tarvo

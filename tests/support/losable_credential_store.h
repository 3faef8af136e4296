#pragma once

#include "core/errors/app_exception.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_credential_backends.h"
#include "core/storage/secure_credential_store_impl.h"

#include <QDir>
#include <QFile>

#include <map>
#include <memory>

namespace tarvo::test {

// The application's own credential store over a private file in a folder, with or without a
// secret service in front of it. lose() makes every later read fail the way that store fails in
// use: the secret service locks, or, without one, the private file is found damaged. regain()
// unlocks the secret service again.
class LosableCredentialStore {
public:
    LosableCredentialStore(const QString& folder, bool withKeyring)
        : m_file(QDir(folder).filePath(QStringLiteral("credentials.json"))),
          m_keyring(withKeyring ? std::make_shared<Keyring>() : nullptr),
          m_store(std::make_shared<PlatformSecureCredentialStore>(
              std::make_shared<PreferencesStore>(QDir(folder).filePath(QStringLiteral("preferences.json"))), m_keyring,
              std::make_shared<PrivateFileSecretBackend>(m_file)))
    {
    }

    std::shared_ptr<SecureCredentialStore> store() const { return m_store; }

    void lose()
    {
        if (m_keyring) {
            m_keyring->locked = true;
            return;
        }
        QFile file(m_file);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("{\"cut off");
    }

    void regain()
    {
        if (m_keyring)
            m_keyring->locked = false;
    }

private:
    // A secret service that answers until it locks, then refuses every read.
    class Keyring : public SecretBackend {
    public:
        QCoro::Task<std::optional<QString>> read(QString key) override
        {
            if (locked)
                throw Exception(QStringLiteral("the keyring is locked"));
            auto it = values.find(key);
            co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
        }
        QCoro::Task<void> write(QString key, QString value) override
        {
            values[key] = value;
            co_return;
        }
        QCoro::Task<void> remove(QString key) override
        {
            values.erase(key);
            co_return;
        }
        std::map<QString, QString> values;
        bool locked = false;
    };

    QString m_file;
    std::shared_ptr<Keyring> m_keyring;
    std::shared_ptr<PlatformSecureCredentialStore> m_store;
};

} // namespace tarvo::test

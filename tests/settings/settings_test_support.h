#pragma once

#include "core/logging/app_logger.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_credential_store.h"
#include "features/settings/data/settings_local_datasource.h"
#include "features/settings/data/settings_repository_impl.h"
#include "support/temp_environment.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <QVariant>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>


namespace tarvo::test {

// Writes a value with the kind of its QVariant.
inline void putTyped(PreferencesStore& store, const QString& key, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: ASSERT_TRUE(store.setBool(key, value.toBool())); break;
    case QMetaType::Int:
    case QMetaType::LongLong: ASSERT_TRUE(store.setInt(key, value.toLongLong())); break;
    case QMetaType::Double: ASSERT_TRUE(store.setDouble(key, value.toDouble())); break;
    case QMetaType::QString: ASSERT_TRUE(store.setString(key, value.toString())); break;
    case QMetaType::QStringList: ASSERT_TRUE(store.setStringList(key, value.toStringList())); break;
    default: FAIL() << "no store kind for " << value.typeName();
    }
}

// A credential store whose writes and removals fail, as an unavailable secret service would.
class FailingCredentialStore : public InMemorySecureCredentialStore {
public:
    QCoro::Task<void> writeVerified(const QString&, const QString&) override
    {
        throw std::runtime_error("secret service unavailable");
        co_return;
    }
    QCoro::Task<void> removeVerified(const QString&) override
    {
        throw std::runtime_error("secret service unavailable");
        co_return;
    }
};

// A preferences store, credential store, data source and repository on a fresh file in the
// test's temporary folder.
class SettingsStoreTest : public TempEnvTest {
protected:
    QString storePath() const { return env.path(QStringLiteral("support/preferences.json")); }

    void SetUp() override { reopen(); }

    // Opens the store file again, as the next start of the application would.
    void reopen()
    {
        preferences = std::make_shared<PreferencesStore>(storePath());
        datasource = std::make_shared<SettingsLocalDatasource>(preferences, credentials);
        repository = std::make_shared<SettingsRepositoryImpl>(datasource);
    }

    QString fileText() const
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString recentLogs() const { return appLogger().getRecentLogs(500); }

    std::shared_ptr<InMemorySecureCredentialStore> credentials = std::make_shared<InMemorySecureCredentialStore>();
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<SettingsLocalDatasource> datasource;
    std::shared_ptr<SettingsRepositoryImpl> repository;
};

} // namespace tarvo::test

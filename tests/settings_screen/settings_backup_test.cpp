// The settings backup: what an export leaves out, what an import restores, and that a refused
// file changes nothing.
#include <gtest/gtest.h>
#include "features/settings/presentation/settings_backup.h"
#include "settings_screen/settings_screen_support.h"

#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class SettingsBackupTest : public SettingsScreenTest {
protected:
    SettingsBackup backup() const { return SettingsBackup(preferences, notifier); }

    QString writeFile(const QByteArray& text)
    {
        const QString path = env.path(QStringLiteral("backup-%1.json").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QByteArray storeBytes() const
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::optional<QString> secret(const QString& key) { return awaitTask(credentials->read(key)); }

private:
    int m_files = 0;
};

TEST_F(SettingsBackupTest, ExportCarriesNoCredentials)
{
    ASSERT_TRUE(preferences->setString(QStringLiteral("opensubtitles_api_key"), QStringLiteral("APIKEY-42")));
    awaitTask(notifier->updateProxyUrl(QStringLiteral("http://alice:hunter2@127.0.0.1:8080")));
    awaitTask(notifier->updateProxyList({QStringLiteral("socks5://bob:swordfish@127.0.0.1:1080")}));
    ASSERT_EQ(notifier->state().proxyUrl, QStringLiteral("http://alice:hunter2@127.0.0.1:8080"));

    const QString path = env.path(QStringLiteral("out.json"));
    ASSERT_TRUE(backup().exportTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char* secretText : {"alice", "hunter2", "bob", "swordfish", "APIKEY-42", "opensubtitles_api_key"})
        EXPECT_FALSE(text.contains(secretText)) << secretText;
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(root.keys(), (QStringList{"app", "exportedAt", "settings", "version"}));
    const QJsonObject settings = root.value("settings").toObject();
    EXPECT_EQ(settings.value("settings_proxy_url").toString(), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(settings.value("settings_proxy_list").toArray().first().toString(), QStringLiteral("socks5://127.0.0.1:1080"));
    // The preferences file itself never held them either.
    EXPECT_FALSE(fileText().contains(QStringLiteral("hunter2")));
}

TEST_F(SettingsBackupTest, ExportResetImportRestoresEveryValueWithItsKind)
{
    const QList<std::pair<QString, QVariant>> values = {
        {QStringLiteral("settings_max_retries"), QVariant(qlonglong(5))},
        {QStringLiteral("settings_theme_mode"), QVariant(QStringLiteral("dark"))},
        {QStringLiteral("settings_auto_start_downloads"), QVariant(false)},
        {QStringLiteral("window_scale"), QVariant(2.0)},
        {QStringLiteral("window_count"), QVariant(qlonglong(2))},
        {QStringLiteral("browser_recent"), QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b \"c\"")})},
        {QStringLiteral("format_presets"), QVariant(QStringLiteral("[{\"id\":\"x\"}]"))},
    };
    for (const auto& [key, value] : values)
        putTyped(*preferences, key, value);
    const QString path = env.path(QStringLiteral("round.json"));
    ASSERT_TRUE(backup().exportTo(path));

    ASSERT_TRUE(awaitTask(notifier->resetToDefaults()));
    for (const auto& [key, value] : values)
        preferences->remove(key);
    ASSERT_EQ(notifier->state().transfer.maxRetries, 3);

    ASSERT_TRUE(awaitTask(backup().importFrom(path)));
    for (const auto& [key, value] : values) {
        const QVariant restored = preferences->get(key);
        EXPECT_EQ(restored.typeId(), value.typeId()) << key.toStdString();
        EXPECT_EQ(restored, value) << key.toStdString();
    }
    // The holder was reloaded from the store.
    EXPECT_EQ(notifier->state().transfer.maxRetries, 5);
    EXPECT_EQ(notifier->state().themeMode, ThemeMode::dark);
    EXPECT_FALSE(notifier->state().autoStartDownloads);
}

TEST_F(SettingsBackupTest, ARefusedFileLeavesThePreferencesFileAsItWas)
{
    ASSERT_TRUE(preferences->setInt(QStringLiteral("settings_max_retries"), 7));
    ASSERT_TRUE(preferences->setString(QStringLiteral("keep_me"), QStringLiteral("yes")));
    const QByteArray before = storeBytes();
    ASSERT_FALSE(before.isEmpty());

    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"not JSON", "this is not json"},
        {"truncated", "{\"app\": \"Tarvo\", \"settings\": {\"settings_max_retries\": 1"},
        {"top level array", "[1, 2]"},
        {"no app", "{\"settings\": {\"settings_max_retries\": 1}}"},
        {"no settings", "{\"app\": \"Tarvo\"}"},
        {"settings not an object", "{\"app\": \"Tarvo\", \"settings\": [1]}"},
        {"number in an array",
         "{\"app\": \"Tarvo\", \"settings\": {\"a_first\": 1, \"settings_max_retries\": 2, \"z\": [\"x\", 3]}}"},
        {"proxy list not texts", "{\"app\": \"Tarvo\", \"settings\": {\"settings_proxy_list\": \"x\"}}"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(awaitTask(backup().importFrom(writeFile(c.text)))) << c.name;
        EXPECT_EQ(storeBytes(), before) << c.name;
    }
    EXPECT_FALSE(awaitTask(backup().importFrom(env.path(QStringLiteral("missing.json")))));
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(preferences->get(QStringLiteral("settings_max_retries")).toLongLong(), 7);
}

TEST_F(SettingsBackupTest, ImportedProxyCredentialsGoToTheSecureStoreOnly)
{
    ASSERT_TRUE(preferences->setBool(QStringLiteral("settings_archive_enabled"), true));
    ASSERT_TRUE(preferences->setString(QStringLiteral("newer_setting"), QStringLiteral("kept")));
    const QByteArray file = R"({
  "app": "Other brand",
  "version": "0.1",
  "settings": {
    "settings_proxy_url": "http://carol:opensesame@127.0.0.1:3128",
    "settings_proxy_list": ["socks5://dave:letmein@127.0.0.1:1080"],
    "opensubtitles_api_key": "STOLEN-KEY",
    "app_update_pending_install_v1": "{\"target_version\":\"9\"}",
    "app_update_install_paused_work_tarvo_v1": "[]",
    "settings_date_after": "20200101",
    "settings_max_retries": 4,
    "ignored_null": null,
    "ignored_object": {"a": 1}
  }
})";
    ASSERT_TRUE(awaitTask(backup().importFrom(writeFile(file))));

    const QString text = fileText();
    for (const char* absent : {"opensesame", "letmein", "carol", "STOLEN-KEY", "opensubtitles_api_key",
                               "app_update_pending_install_v1", "app_update_install_paused_work_tarvo_v1",
                               "settings_archive_enabled", "settings_date_after", "ignored_null", "ignored_object"})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
    EXPECT_EQ(preferences->get(QStringLiteral("newer_setting")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(preferences->get(QStringLiteral("settings_max_retries")).toLongLong(), 4);

    EXPECT_EQ(notifier->state().proxyUrl, QStringLiteral("http://carol:opensesame@127.0.0.1:3128"));
    EXPECT_EQ(notifier->state().proxyList, QStringList{QStringLiteral("socks5://dave:letmein@127.0.0.1:1080")});
    EXPECT_TRUE(secret(QStringLiteral("settings_proxy_url")).value_or(QString()).contains(QStringLiteral("opensesame")));
}

} // namespace

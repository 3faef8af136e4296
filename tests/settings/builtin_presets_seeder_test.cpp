#include <gtest/gtest.h>
#include "core/errors/app_exception.h"
#include "support/await.h"
#include "features/settings/data/builtin_presets_seeder.h"
#include "features/settings/data/format_preset_list.h"
#include "settings_test_support.h"

#include <QJsonArray>

namespace tarvo::test {
namespace {

const QStringList builtinIds{"auto", "1080p_mp4", "720p_compact", "audio_mp3_320", "4k_max", "archive"};

class SeederTest : public SettingsStoreTest {
protected:
    QString stored() const { return preferences->getString(BuiltinPresetsSeeder::presetsKey).value_or(QString()); }
    QStringList storedIds() const
    {
        QStringList ids;
        for (const QJsonValue& v : QJsonDocument::fromJson(stored().toUtf8()).array())
            ids << (v.isObject() ? v.toObject().value(QStringLiteral("id")).toVariant().toString() : QStringLiteral("<not an object>"));
        return ids;
    }
    int seed() { return tarvo::test::awaitTask(BuiltinPresetsSeeder(preferences).ensureSeeded()); }
};

TEST_F(SeederTest, TheSixBuiltInsAreAsShipped)
{
    const auto builtins = BuiltinPresetsSeeder::canonicalBuiltins();
    ASSERT_EQ(builtins.size(), 6u);
    QStringList ids;
    for (const auto& p : builtins) {
        ids << p.id;
        EXPECT_TRUE(p.isBuiltIn);
        EXPECT_EQ(p.schemaVersion, 4);
        EXPECT_EQ(p.createdAt, QDateTime(QDate(2026, 5, 5), QTime(0, 0), Qt::UTC));
        const bool archive = p.id == QLatin1String("archive");
        EXPECT_EQ(p.subtitlesEnabled.has_value(), archive);
        EXPECT_EQ(p.embedThumbnail.has_value() && p.embedMetadata.has_value() && p.embedChapters.has_value(), archive);
    }
    EXPECT_EQ(ids, builtinIds);
    EXPECT_EQ(builtins[3].audioQualityIntent, AudioQualityIntent::explicitBitrate);
    EXPECT_EQ(builtins[3].audioBitrate, 320);
    EXPECT_TRUE(builtins[3].audioOnly);
    EXPECT_EQ(builtins[1].maxResolution, 1080);
    EXPECT_EQ(builtins[5].containerFormat, QStringLiteral("mkv"));

    auto mine = BuiltinPresetsSeeder::canonicalBuiltins();
    mine[0].name = QStringLiteral("changed");
    EXPECT_EQ(BuiltinPresetsSeeder::canonicalBuiltins()[0].name, QStringLiteral("Auto (highest)"));
}

TEST_F(SeederTest, SeedsOnceAndReseedsMissingBuiltInsAtEveryStart)
{
    EXPECT_EQ(seed(), 6);
    EXPECT_EQ(storedIds(), builtinIds);
    EXPECT_TRUE(stored().startsWith(QStringLiteral(R"x([{"id":"auto","name":"Auto (highest)","isBuiltIn":true,"maxResolution":0,)x")));
    const QString afterFirst = fileText();
    EXPECT_EQ(seed(), 0);
    EXPECT_EQ(fileText(), afterFirst) << "nothing rewritten when nothing is missing";

    // The user deleted two built-ins and added a preset of their own; the next start restores the two.
    QJsonArray list = QJsonDocument::fromJson(stored().toUtf8()).array();
    list.removeAt(4);
    list.removeAt(1);
    list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("mine")}, {QStringLiteral("schemaVersion"), 4}});
    ASSERT_TRUE(preferences->setString(BuiltinPresetsSeeder::presetsKey,
                                       QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))));
    reopen();
    EXPECT_EQ(seed(), 2);
    EXPECT_EQ(storedIds(), (QStringList{"auto", "720p_compact", "audio_mp3_320", "archive", "mine", "1080p_mp4", "4k_max"}));
}

TEST_F(SeederTest, AppendsAfterExistingObjectsAndIgnoresNonTextIds)
{
    ASSERT_TRUE(preferences->setString(BuiltinPresetsSeeder::presetsKey,
                                       QStringLiteral(R"([{"id":"auto"},{"id":1},3,{"id":"u2"}])")));
    EXPECT_EQ(seed(), 5);
    EXPECT_EQ(storedIds(), (QStringList{"auto", "1", "u2", "1080p_mp4", "720p_compact", "audio_mp3_320", "4k_max", "archive"}));

    // With nothing missing, a stray element stays because nothing is written.
    QJsonArray all = QJsonDocument::fromJson(stored().toUtf8()).array();
    all.append(7);
    const QString withStray = QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(preferences->setString(BuiltinPresetsSeeder::presetsKey, withStray));
    EXPECT_EQ(seed(), 0);
    EXPECT_EQ(stored(), withStray);
}

TEST_F(SeederTest, AnUnreadableListIsKeptAndBackedUpRatherThanOverwritten)
{
    const QString broken = QStringLiteral(R"([{"id":"mine","name":"Hand edited"},)");
    ASSERT_TRUE(preferences->setString(BuiltinPresetsSeeder::presetsKey, broken));
    BuiltinPresetsSeeder seeder(preferences);
    EXPECT_EQ(tarvo::test::awaitTask(seeder.ensureSeeded()), 0);
    EXPECT_EQ(stored(), broken);
    ASSERT_FALSE(seeder.lastBackupPath().isEmpty());
    QFile backup(seeder.lastBackupPath());
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(backup.readAll()), broken);
    EXPECT_TRUE(recentLogs().contains(QStringLiteral("The stored preset list cannot be read")));

    // The preset list still offers the built-ins meanwhile, and the next start backs up nothing new.
    EXPECT_EQ(readAvailablePresets(*preferences).size(), 6u);
    BuiltinPresetsSeeder again(preferences);
    EXPECT_EQ(tarvo::test::awaitTask(again.ensureSeeded()), 0);
    EXPECT_EQ(again.lastBackupPath(), seeder.lastBackupPath());
    EXPECT_EQ(QDir(QFileInfo(seeder.lastBackupPath()).path()).entryList({QStringLiteral("format_presets.*")}).size(), 1);

    // A JSON object instead of a list is kept the same way.
    ASSERT_TRUE(preferences->setString(BuiltinPresetsSeeder::presetsKey, QStringLiteral("{}")));
    EXPECT_EQ(seed(), 0);
    EXPECT_EQ(stored(), QStringLiteral("{}"));
}

// The caller of the seeder awaits it and catches what it throws.
QCoro::Task<QString> failureOf(BuiltinPresetsSeeder& seeder)
{
    try {
        co_await seeder.ensureSeeded();
    } catch (const StorageException& e) {
        co_return e.message();
    }
    co_return QString();
}

TEST_F(SeederTest, AFailedWriteIsReported)
{
    env.writeFile(QStringLiteral("blocked"), "not a folder");
    BuiltinPresetsSeeder seeder(std::make_shared<PreferencesStore>(env.path(QStringLiteral("blocked/preferences.json"))));
    EXPECT_TRUE(tarvo::test::awaitTask(failureOf(seeder)).startsWith(QStringLiteral("Could not write the preset list")));
}

} // namespace
} // namespace tarvo::test

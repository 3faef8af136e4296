/*
 * Runs the start-up migrations over preference files of older builds and checks both the values
 * they leave and that a second run changes nothing. Each fixture is copied into a temporary folder
 * and opened as a store, which then goes through the preset schema upgrade, the import of
 * per-platform choices and the clearing of retired filter keys, in that order. The steps share
 * nothing but the store: the importer adds to the preset list the upgrade has just written. The
 * detail tests look at single presets, unreadable values, lists that need no change and the
 * removal of an old cache folder.
 */
#include "core/storage/preferences_store.h"
#include "features/settings/data/builtin_presets_seeder.h"
#include "features/settings/data/migrations/clear_hidden_download_filters.h"
#include "features/settings/data/migrations/format_preset_schema_upgrade.h"
#include "features/settings/data/migrations/platform_choices_preset_importer.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Taken from the seeder itself, so the expected counts follow when a built-in preset is added or
// removed.
const int kBuiltins = static_cast<int>(BuiltinPresetsSeeder::canonicalBuiltins().size());

// A preferences file of an older build, copied into the test's folder.
std::shared_ptr<PreferencesStore> openFixture(const TempEnvironment& env, const QString& name)
{
    // The migrations write to the store's file, so they get a copy and the fixture stays as it
    // was. The folder must be made first, because QFile::copy creates none.
    const QString target = env.path(QStringLiteral("support/") + name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::copy((tarvo::test::fixturesDir() + QStringLiteral("/startup/preferences/")) + name, target);
    // QFile::copy carries the source's permissions over, so a copy of a read-only fixture could
    // not be written without this.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return std::make_shared<PreferencesStore>(target);
}

// A missing key, text that is not JSON and JSON that is not an array all give an empty array.
// Loops over the result then check nothing, as happens with the corrupt fixture.
QJsonArray presets(const PreferencesStore& store)
{
    return QJsonDocument::fromJson(store.getString(QStringLiteral("format_presets")).value_or(QString()).toUtf8()).array();
}

QStringList ids(const QJsonArray& list)
{
    // An entry without a string id still adds an empty string, so positions here match positions
    // in the stored list.
    QStringList out;
    for (const QJsonValue& v : list)
        out << v.toObject().value(QStringLiteral("id")).toString();
    return out;
}

// The first match wins. No match gives an empty object, whose values read as false, 0 or an empty
// string, so only an assertion that expects something else proves the preset exists.
QJsonObject byId(const QJsonArray& list, const QString& id)
{
    for (const QJsonValue& v : list)
        if (v.toObject().value(QStringLiteral("id")).toString() == id)
            return v.toObject();
    return {};
}

// One fixture file and what the three migrations must make of it.
struct MigrationCase {
    QString fixture;
    // The counts of migrated and seeded presets come first; the flag is true only when the list
    // was already current and was left alone.
    FormatPresetSchemaUpgradeResult presetResult;
    int imported;
    QStringList presetIdsStart; // the stored presets before the built-ins, in order
    // A retired key that is not named here must be gone after the run.
    QStringList remainingRetiredKeys;
    // False for a list that cannot be read, which gets no built-ins added to it.
    bool builtinsStored = true;
};

class PreferenceMigrations : public TempEnvTest, public ::testing::WithParamInterface<MigrationCase> {};
class PreferenceMigrationDetails : public TempEnvTest {};

TEST_P(PreferenceMigrations, BringOldPreferencesToTheCurrentShapeOnce)
{
    const MigrationCase& c = GetParam();
    auto store = openFixture(env, c.fixture);
    // Replaces random ids with a counter, so a preset that needs a new id gets a predictable one:
    // the first is "uuid-1", which the v3 case expects in second place.
    int uuid = 0;
    FormatPresetSchemaUpgrade migration(store, [&] { return QStringLiteral("uuid-%1").arg(++uuid); });
    EXPECT_EQ(awaitTask(migration.run()), c.presetResult);
    PlatformChoicesPresetImporter importer(store, [](VideoPlatform p) { return QStringLiteral("Imported ") + videoPlatformName(p); });
    EXPECT_EQ(awaitTask(importer.run()), c.imported);
    awaitTask(ClearHiddenDownloadFilters::run(*store));

    const QJsonArray list = presets(*store);
    // Only the head of the list is compared. With no expected ids both sides are empty, and the
    // check says nothing about the order.
    EXPECT_EQ(ids(list).mid(0, c.presetIdsStart.size()), c.presetIdsStart);
    // The lambda is called on the spot to collect the built-in ids; a case without stored
    // built-ins loops over an empty list instead.
    for (const QString& builtin : !c.builtinsStored ? QStringList() : [] {
             QStringList out;
             for (const auto& p : BuiltinPresetsSeeder::canonicalBuiltins())
                 out << p.id;
             return out;
         }())
        EXPECT_TRUE(ids(list).contains(builtin)) << builtin.toStdString();
    // Runs after the import, so imported presets must have the current shape too. A newer shape
    // also passes: in the v3 case the preset "future" keeps schema version 5, while upgraded data
    // gets 4.
    for (const QJsonValue& v : list)
        EXPECT_TRUE(FormatPresetSchemaUpgrade::isCurrent(v.toObject())) << v.toObject().value(QStringLiteral("id")).toString().toStdString();
    // Both markers are expected for every fixture, even where nothing was imported.
    EXPECT_EQ(store->getBool(QStringLiteral("imported_savedprefs_v1")), true);
    EXPECT_EQ(store->getBool(QStringLiteral("migration_hidden_filters_cleared_v1")), true);
    for (const QString& key : ClearHiddenDownloadFilters::retiredKeys())
        EXPECT_EQ(store->containsKey(key), c.remainingRetiredKeys.contains(key)) << key.toStdString();
    // A setting none of the migrations deals with has to survive them.
    EXPECT_EQ(store->getString(QStringLiteral("theme_mode")).has_value(), true);

    // A second start changes nothing.
    const QString before = store->getString(QStringLiteral("format_presets")).value_or(QString());
    // A new store on the same path knows only what reached the disk, as a real next start would.
    auto again = std::make_shared<PreferencesStore>(store->filePath());
    FormatPresetSchemaUpgrade second(again);
    const auto secondResult = awaitTask(second.run());
    EXPECT_EQ(secondResult.migratedCount, 0);
    EXPECT_EQ(secondResult.seededCount, 0);
    EXPECT_EQ(awaitTask(PlatformChoicesPresetImporter(again).run()), 0);
    // Comparing the stored text rather than the parsed list also catches a rewrite that merely
    // reorders presets or gives one a new id.
    EXPECT_EQ(again->getString(QStringLiteral("format_presets")).value_or(QString()), before);
}

// The file's base name becomes the test name, "v3_build.json" giving "v3_build". GoogleTest
// accepts only letters, digits and underscores there, so fixture files must be named accordingly.
INSTANTIATE_TEST_SUITE_P(
    OldBuilds, PreferenceMigrations,
    ::testing::Values(
        MigrationCase{QStringLiteral("clean_install.json"), {0, kBuiltins, false}, 0, {}, {}},
        // Four legacy maps (the one from a newer build stays), the working copy, and three of the
        // four per-platform entries (one is unreadable).
        MigrationCase{QStringLiteral("v3_build.json"),
                      {4, kBuiltins, false},
                      3,
                      {QStringLiteral("user_1080"), QStringLiteral("uuid-1"), QStringLiteral(" a "), QStringLiteral("future")},
                      {}},
        // The unreadable list is kept (and backed up), never dropped; the import waits for it.
        MigrationCase{QStringLiteral("corrupt_values.json"), {0, 0, false}, 0, {}, {}, false}),
    [](const auto& info) { return QFileInfo(info.param.fixture).baseName().toStdString(); });

TEST_F(PreferenceMigrationDetails, V3BuildDetails)
{
    auto store = openFixture(env, QStringLiteral("v3_build.json"));
    awaitTask(FormatPresetSchemaUpgrade(store).run());
    EXPECT_EQ(awaitTask(PlatformChoicesPresetImporter(store, [](VideoPlatform p) { return videoPlatformName(p); }).run()), 3);
    const QJsonArray list = presets(*store);
    EXPECT_EQ(byId(list, QStringLiteral("user_1080")).value(QStringLiteral("maxResolution")).toInt(), 1080);
    EXPECT_EQ(byId(list, QStringLiteral("future")).value(QStringLiteral("schemaVersion")).toInt(), 5);
    // Imported presets go to the end, after the user's own presets and the built-ins.
    EXPECT_EQ(list.last().toObject().value(QStringLiteral("id")).toString().startsWith(QStringLiteral("imported_")), true);
    // The imported presets follow the stored map's order, not its keys' alphabet.
    QStringList imported;
    for (const QJsonValue& preset : list)
        if (preset.toObject().value(QStringLiteral("id")).toString().startsWith(QStringLiteral("imported_")))
            imported.append(preset.toObject().value(QStringLiteral("id")).toString());
    EXPECT_EQ(imported, (QStringList{QStringLiteral("imported_youtube"), QStringLiteral("imported_tiktok"),
                                     QStringLiteral("imported_unknown")}));

    const QJsonObject youtube = byId(list, QStringLiteral("imported_youtube"));
    // An audio-only choice with a fixed bitrate: the intent must say so, or the 320 beside it
    // would contradict it.
    EXPECT_EQ(youtube.value(QStringLiteral("audioOnly")).toBool(), true);
    EXPECT_EQ(youtube.value(QStringLiteral("audioQualityIntent")).toString(), QStringLiteral("explicitBitrate"));
    EXPECT_EQ(youtube.value(QStringLiteral("audioBitrate")).toInt(), 320);
    EXPECT_EQ(youtube.value(QStringLiteral("containerFormat")).toString(), QStringLiteral("mp3"));
    EXPECT_EQ(youtube.value(QStringLiteral("platformScope")).toString(), QStringLiteral("youtube"));

    // A video choice keeps its resolution limit and its audio bitrate side by side.
    const QJsonObject tiktok = byId(list, QStringLiteral("imported_tiktok"));
    EXPECT_EQ(tiktok.value(QStringLiteral("audioOnly")).toBool(), false);
    EXPECT_EQ(tiktok.value(QStringLiteral("containerFormat")).toString(), QStringLiteral("mkv"));
    EXPECT_EQ(tiktok.value(QStringLiteral("maxResolution")).toInt(), 1080);
    EXPECT_EQ(tiktok.value(QStringLiteral("audioBitrate")).toInt(), 128);
    EXPECT_EQ(tiktok.value(QStringLiteral("embedThumbnail")).toBool(), true);

    // A key that names no platform imports as "unknown"; best-available audio has no bitrate.
    const QJsonObject unknown = byId(list, QStringLiteral("imported_unknown"));
    EXPECT_EQ(unknown.value(QStringLiteral("audioQualityIntent")).toString(), QStringLiteral("bestAvailable"));
    // QJsonValue::isNull is true only for a stored null. A missing key reads as undefined and
    // would fail, so the key must be written, and the preset must exist.
    EXPECT_TRUE(unknown.value(QStringLiteral("audioBitrate")).isNull());

    // The working copy is a single object under its own key, outside the preset list, and is
    // upgraded along with it.
    const QJsonObject working =
        QJsonDocument::fromJson(store->getString(QStringLiteral("current_config")).value_or(QString()).toUtf8()).object();
    EXPECT_EQ(working.value(QStringLiteral("schemaVersion")).toInt(), 4);
    EXPECT_EQ(working.value(QStringLiteral("id")).toString(), QStringLiteral("working"));
}

TEST_F(PreferenceMigrationDetails, CorruptValuesAreKeptAndBackedUp)
{
    auto store = openFixture(env, QStringLiteral("corrupt_values.json"));
    // Both raw texts are taken before the run, since the check is that not one character of them
    // changes.
    const QString corrupt = store->getString(QStringLiteral("format_presets")).value_or(QString());
    const QString working = store->getString(QStringLiteral("current_config")).value_or(QString());
    awaitTask(FormatPresetSchemaUpgrade(store).run());
    EXPECT_EQ(store->getString(QStringLiteral("format_presets")), corrupt);
    EXPECT_EQ(store->getString(QStringLiteral("current_config")), working);
    EXPECT_EQ(awaitTask(PlatformChoicesPresetImporter(store).run()), 0);
    EXPECT_EQ(store->getBool(QStringLiteral("imported_savedprefs_v1")), true);
    // With the import bringing in nothing, the platform choices it reads from must stay stored.
    EXPECT_EQ(store->getString(QStringLiteral("settings_platform_preferences")).has_value(), true);
}

TEST_F(PreferenceMigrationDetails, AllCurrentListIsLeftAsItIsAndAnEmptyListIsRefilled)
{
    auto store = std::make_shared<PreferencesStore>(env.path(QStringLiteral("support/p.json")));
    QJsonArray current;
    for (const auto& p : BuiltinPresetsSeeder::canonicalBuiltins())
        current.append(p.toJson());
    // An element that is not an object does not make the list outdated: the result still reports
    // it as current, and the exact text, stray element included, is kept.
    current.append(QStringLiteral("stray"));
    const QString text = QString::fromUtf8(QJsonDocument(current).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(store->setString(QStringLiteral("format_presets"), text));
    EXPECT_EQ(awaitTask(FormatPresetSchemaUpgrade(store).run()), (FormatPresetSchemaUpgradeResult{0, 0, true}));
    EXPECT_EQ(store->getString(QStringLiteral("format_presets")), text);

    // An empty array is readable, unlike the corrupt value, so it is filled with the built-ins:
    // none migrated, all seeded.
    ASSERT_TRUE(store->setString(QStringLiteral("format_presets"), QStringLiteral("[]")));
    EXPECT_EQ(awaitTask(FormatPresetSchemaUpgrade(store).run()), (FormatPresetSchemaUpgradeResult{0, kBuiltins, false}));

    // A legacy preset whose id has the wrong type fails the run and leaves the list unchanged.
    const QString bad = QStringLiteral("[{\"id\": 5, \"schemaVersion\": 2}]");
    // Version 2 is below the current 4, so this preset has to be migrated and its numeric id is
    // actually read. The error must come before anything is stored.
    ASSERT_TRUE(store->setString(QStringLiteral("format_presets"), bad));
    EXPECT_ANY_THROW(awaitTask(FormatPresetSchemaUpgrade(store).run()));
    EXPECT_EQ(store->getString(QStringLiteral("format_presets")), bad);
}

TEST_F(PreferenceMigrationDetails, RetiredFilterKeysAreListedOnlyWhenPresent)
{
    PreferencesStore store(env.path(QStringLiteral("support/p.json")));
    ASSERT_TRUE(store.setBool(QStringLiteral("settings_archive_enabled"), true));
    ASSERT_TRUE(store.setInt(QStringLiteral("settings_max_duration"), 5));
    // The result names the keys that were removed, so only the two that were set appear, and the
    // second call finds none.
    EXPECT_EQ(awaitTask(ClearHiddenDownloadFilters::removeRetiredKeys(store)),
              (QStringList{QStringLiteral("settings_archive_enabled"), QStringLiteral("settings_max_duration")}));
    EXPECT_TRUE(awaitTask(ClearHiddenDownloadFilters::removeRetiredKeys(store)).isEmpty());
}

TEST_F(PreferenceMigrationDetails, RemovesTheLegacyPreloadCache)
{
    env.writeFile(QStringLiteral("cache/preload_cache/a/b.bin"), "x");
    env.writeFile(QStringLiteral("cache/keep.bin"), "y");
    // The whole tree below preload_cache goes, while its neighbour in the cache folder stays.
    awaitTask(RemoveLegacyPreloadCache::run(env.path(QStringLiteral("cache"))));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("cache/preload_cache"))));
    EXPECT_TRUE(QFileInfo::exists(env.path(QStringLiteral("cache/keep.bin"))));
    // Repeats the run with the folder already gone; an exception here would fail the test.
    awaitTask(RemoveLegacyPreloadCache::run(env.path(QStringLiteral("cache"))));
}

} // namespace

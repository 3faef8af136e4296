#include <gtest/gtest.h>
#include "features/settings/data/builtin_presets_seeder.h"
#include "features/settings/data/format_preset_list.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "settings_test_support.h"

#include <QJsonArray>
#include "support/test_paths.h"

namespace tarvo::test {
namespace {

QJsonObject parseObject(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

QByteArray fixture(const char* name)
{
    QFile file((tarvo::test::fixturesDir() + QStringLiteral("/settings/")) + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

bool recent(const QDateTime& time) { return qAbs(time.secsTo(QDateTime::currentDateTime())) < 60; }

TEST(FormatPresetJson, EmptyObjectReadsEveryDefault)
{
    const auto p = FormatPresetExtended::fromJson(QJsonObject());
    EXPECT_EQ(p.id, QString());
    EXPECT_EQ(p.name, QStringLiteral("Untitled"));
    EXPECT_FALSE(p.isBuiltIn);
    EXPECT_EQ(p.maxResolution, 0);
    EXPECT_EQ(p.videoCodec, QStringLiteral("auto"));
    EXPECT_EQ(p.audioCodec, QStringLiteral("auto"));
    EXPECT_EQ(p.fpsPreference, QStringLiteral("auto"));
    EXPECT_EQ(p.containerFormat, QStringLiteral("mp4"));
    EXPECT_FALSE(p.audioOnly);
    EXPECT_EQ(p.audioQualityIntent, AudioQualityIntent::boundedAutomatic);
    EXPECT_EQ(p.audioBitrate, 128);
    EXPECT_EQ(p.fallbackBehavior, FormatPresetFallback::nearest);
    EXPECT_FALSE(p.autoUseMkvForHighResolution);
    EXPECT_EQ(p.audioLanguagePolicy, LanguagePreferencePolicy::sourceDefault);
    EXPECT_EQ(p.preferredAudioLanguage, QStringLiteral("vi"));
    EXPECT_EQ(p.subtitleLanguagePolicy, LanguagePreferencePolicy::sourceDefault);
    EXPECT_EQ(p.preferredSubtitleLanguage, QStringLiteral("vi"));
    EXPECT_EQ(p.audioTrackFallback, AudioTrackFallback::original);
    EXPECT_EQ(p.subtitleTrackFallback, SubtitleTrackFallback::skip);
    EXPECT_EQ(p.conversionFallback, ConversionFallback::compatible);
    EXPECT_FALSE(p.saveLocation.has_value());
    EXPECT_FALSE(p.saveToVault);
    EXPECT_FALSE(p.subtitlesEnabled.has_value());
    EXPECT_FALSE(p.playbackTarget.has_value());
    EXPECT_EQ(p.schemaVersion, 4);
    EXPECT_TRUE(recent(p.createdAt));
}

struct ReadCase {
    const char* json;
    std::function<bool(const FormatPresetExtended&)> check;
};

TEST(FormatPresetJson, ReadsAudioPairsEnumerationsNumbersAndDates)
{
    using P = const FormatPresetExtended&;
    const std::vector<ReadCase> cases = {
        {R"({"audioBitrate":192})", [](P p) { return p.audioQualityIntent == AudioQualityIntent::explicitBitrate && p.audioBitrate == 192; }},
        {R"({"audioQualityIntent":"explicitBitrate","audioBitrate":0})",
         [](P p) { return p.audioQualityIntent == AudioQualityIntent::boundedAutomatic && p.audioBitrate == 128; }},
        {R"({"audioQualityIntent":"bestAvailable","audioBitrate":320})",
         [](P p) { return p.audioQualityIntent == AudioQualityIntent::bestAvailable && !p.audioBitrate; }},
        {R"({"audioQualityIntent":"boundedAutomatic","audioBitrate":256})",
         [](P p) { return p.audioQualityIntent == AudioQualityIntent::boundedAutomatic && p.audioBitrate == 128; }},
        {R"({"audioQualityIntent":"loud","audioBitrate":64})",
         [](P p) { return p.audioQualityIntent == AudioQualityIntent::explicitBitrate && p.audioBitrate == 64; }},
        {R"({"fallbackBehavior":"Higher"})", [](P p) { return p.fallbackBehavior == FormatPresetFallback::nearest; }},
        {R"({"fallbackBehavior":"block","conversionFallback":7})",
         [](P p) { return p.fallbackBehavior == FormatPresetFallback::block && p.conversionFallback == ConversionFallback::compatible; }},
        {R"({"playbackTarget":"linux"})", [](P p) { return !p.playbackTarget; }},
        {R"({"playbackTarget":"android"})", [](P p) { return p.playbackTarget == PlaybackPlatformTarget::android; }},
        {R"({"maxResolution":1080.9,"schemaVersion":3.7})", [](P p) { return p.maxResolution == 1080 && p.schemaVersion == 3; }},
        {R"({"createdAt":"yesterday"})", [](P p) { return recent(p.createdAt); }},
        {R"({"createdAt":12})", [](P p) { return recent(p.createdAt); }},
        {R"({"createdAt":"2026-05-05T00:00:00.000Z"})",
         [](P p) { return p.createdAt == QDateTime(QDate(2026, 5, 5), QTime(0, 0), Qt::UTC); }},
        {R"({"saveLocation":null,"embedChapters":false})", [](P p) { return !p.saveLocation && p.embedChapters == false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_TRUE(c.check(FormatPresetExtended::fromJson(parseObject(c.json))));
    }
}

TEST(FormatPresetJson, AValueOfTheWrongTypeFailsTheRead)
{
    for (const char* json : {R"({"name":5})", R"({"audioOnly":"yes"})", R"({"maxResolution":"1080"})",
                             R"({"saveLocation":3})", R"({"embedThumbnail":1})", R"({"audioBitrate":"320"})",
                             // Beyond what a whole number of the record holds.
                             R"({"maxResolution":7.7e96})", R"({"audioBitrate":-3e9})", R"({"schemaVersion":2147483648})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(FormatPresetExtended::fromJson(parseObject(json)), std::invalid_argument);
    }
}

TEST(FormatPresetJson, WritesAll33KeysWithNullsAndReadsItselfBack)
{
    FormatPresetExtended p;
    p.id = QStringLiteral("x");
    p.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::LocalTime);
    const QJsonObject json = p.toJson();
    EXPECT_EQ(json.size(), 33);
    EXPECT_TRUE(json.value(QStringLiteral("playbackTarget")).isNull());
    EXPECT_TRUE(json.value(QStringLiteral("saveLocation")).isNull());
    EXPECT_TRUE(json.value(QStringLiteral("subtitlesFormat")).isNull());
    EXPECT_EQ(json.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2026-01-02T03:04:05.678"));
    EXPECT_EQ(FormatPresetExtended::fromJson(json), p);

    for (const auto& builtin : BuiltinPresetsSeeder::canonicalBuiltins()) {
        SCOPED_TRACE(builtin.id.toStdString());
        const auto back = FormatPresetExtended::fromJson(builtin.toJson());
        EXPECT_EQ(back, builtin);
        EXPECT_TRUE(builtin.toJson().value(QStringLiteral("createdAt")).toString().endsWith(QLatin1Char('Z')));
    }
}

TEST(FormatPresetJson, SchemaVersion4FixtureRoundTripsExactly)
{
    // One record a line, written in the stored form: the same text comes back, member order included.
    QStringList lines;
    for (const QByteArray& line : fixture("format_presets_v4.json").split('\n')) {
        const QByteArray record = line.trimmed();
        if (record.startsWith('{'))
            lines << QString::fromUtf8(record.endsWith(',') ? record.chopped(1) : record);
    }
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines) {
        const auto preset = FormatPresetExtended::fromJson(QJsonDocument::fromJson(line.toUtf8()).object());
        EXPECT_EQ(preset.toJsonText(), line);
        EXPECT_EQ(preset.toJson(), QJsonDocument::fromJson(line.toUtf8()).object());
    }
}

TEST_F(SettingsStoreTest, OlderPresetRecordsAreRaisedToTheCurrentSchema)
{
    ASSERT_TRUE(preferences->setString(BuiltinPresetsSeeder::presetsKey, QString::fromUtf8(fixture("format_presets_legacy.json"))));
    const auto presets = readAvailablePresets(*preferences);
    ASSERT_EQ(presets.size(), 5u) << "the stray text is skipped";

    EXPECT_EQ(presets[0].id, QStringLiteral("legacy_my_preset_1080_h264_aac_mp4_auto"));
    EXPECT_EQ(presets[0].maxResolution, 1080);
    EXPECT_EQ(presets[0].schemaVersion, 4);
    EXPECT_EQ(presets[0].createdAt, QDateTime(QDate(2024, 11, 20), QTime(10, 0)));
    EXPECT_EQ(presets[0].audioQualityIntent, AudioQualityIntent::boundedAutomatic);

    EXPECT_EQ(presets[1].id, QStringLiteral("legacy_music_null_null_null_mp3_null"));
    EXPECT_TRUE(presets[1].audioOnly);
    EXPECT_EQ(presets[1].containerFormat, QStringLiteral(" MP3 ")) << "the container is kept as stored";

    EXPECT_EQ(presets[2].id, QStringLiteral("legacy_old_high_bitrate_720_vp9_null_webm_prefer60"));
    EXPECT_EQ(presets[2].maxResolution, 720);
    EXPECT_TRUE(recent(presets[2].createdAt));

    // Records with a schema version read by their own form; a bare legacy bitrate becomes the intent.
    EXPECT_EQ(presets[3].id, QStringLiteral("v3_audio"));
    EXPECT_EQ(presets[3].audioQualityIntent, AudioQualityIntent::explicitBitrate);
    EXPECT_EQ(presets[3].audioBitrate, 256);
    EXPECT_EQ(presets[4].audioQualityIntent, AudioQualityIntent::boundedAutomatic);
    EXPECT_EQ(presets[4].audioBitrate, 128);

    // Written back in the current form, they read the same.
    for (const auto& preset : presets) {
        EXPECT_EQ(FormatPresetExtended::fromJson(preset.toJson()), preset);
    }
}

TEST(FormatPresetJson, LegacyIdsAreStableAndBounded)
{
    EXPECT_EQ(legacyPresetId(parseObject(R"({"name":"My Preset","maxResolution":1080,"videoCodec":"h264","audioCodec":"aac","containerFormat":"mp4"})")),
              QStringLiteral("legacy_my_preset_1080_h264_aac_mp4_null"));
    EXPECT_EQ(legacyPresetId(parseObject(R"({"name":"___"})")).left(12), QStringLiteral("legacy_null_"));
    const QString longName(200, QLatin1Char('a'));
    const QString id = legacyPresetId(QJsonObject{{QStringLiteral("name"), longName}});
    EXPECT_EQ(id, QStringLiteral("legacy_") + QString(80, QLatin1Char('a')));
}

TEST_F(SettingsStoreTest, UnreadableOrEmptyStoredListsShowTheBuiltIns)
{
    for (const char* text : {"", "{}", "[1, \"x\"]", "not json", "[{\"name\": 5}]", "[{\"maxResolution\": 1e61}]"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(preferences->setString(BuiltinPresetsSeeder::presetsKey, QString::fromUtf8(text)));
        const auto presets = readAvailablePresets(*preferences);
        ASSERT_EQ(presets.size(), 6u);
        EXPECT_EQ(presets[0].id, QStringLiteral("auto"));
        EXPECT_EQ(preferences->getString(BuiltinPresetsSeeder::presetsKey), QString::fromUtf8(text)) << "stored text unchanged";
    }
}

struct CopyCase {
    const char* name;
    std::function<FormatPresetPatch()> patch;
    std::function<bool(const FormatPresetExtended&)> check;
};

TEST(FormatPresetCopy, FollowsTheAudioAndClearingRules)
{
    FormatPresetExtended base; // boundedAutomatic 128
    base.saveLocation = QStringLiteral("/media");
    base.containerFormat = QStringLiteral("mkv");
    using P = const FormatPresetExtended&;
    const std::vector<CopyCase> cases = {
        {"bitrate only", [] { FormatPresetPatch p; p.audioBitrate = std::optional<int>(256); return p; },
         [](P c) { return c.audioQualityIntent == AudioQualityIntent::explicitBitrate && c.audioBitrate == 256; }},
        {"none bitrate", [] { FormatPresetPatch p; p.audioBitrate = std::optional<int>(); return p; },
         [](P c) { return c.audioQualityIntent == AudioQualityIntent::boundedAutomatic && c.audioBitrate == 128; }},
        {"best with bitrate", [] { FormatPresetPatch p; p.audioQualityIntent = AudioQualityIntent::bestAvailable; p.audioBitrate = std::optional<int>(320); return p; },
         [](P c) { return c.audioQualityIntent == AudioQualityIntent::bestAvailable && !c.audioBitrate; }},
        {"cleared save location", [] { FormatPresetPatch p; p.saveLocation = std::optional<QString>(); return p; },
         [](P c) { return !c.saveLocation; }},
        {"save location not given", [] { return FormatPresetPatch{}; },
         [](P c) { return c.saveLocation == QStringLiteral("/media") && c.containerFormat == QStringLiteral("mkv"); }},
        {"target set", [] { FormatPresetPatch p; p.playbackTarget = std::optional<PlaybackPlatformTarget>(PlaybackPlatformTarget::macos); return p; },
         [](P c) { return c.playbackTarget == PlaybackPlatformTarget::macos; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto copy = base.copyWith(c.patch());
        EXPECT_TRUE(c.check(copy));
        EXPECT_EQ(copy.createdAt, base.createdAt);
    }
    const auto explicitOne = base.copyWithAudioQuality({AudioQualityIntent::explicitBitrate, 48});
    EXPECT_EQ(explicitOne.audioQualityChoice(), (AudioQualityChoice{AudioQualityIntent::explicitBitrate, 48}));
}

TEST(AudioQualityChoices, TheCurrentChoiceIsAlwaysListed)
{
    EXPECT_EQ(AudioQualityChoice::options().size(), 11u);
    EXPECT_EQ(AudioQualityChoice::optionsIncluding({AudioQualityIntent::explicitBitrate, 192}), AudioQualityChoice::options());
    std::vector<int> bitrates;
    for (const auto& choice : AudioQualityChoice::optionsIncluding({AudioQualityIntent::explicitBitrate, 200}))
        bitrates.push_back(choice.bitrateKbps.value_or(0));
    EXPECT_EQ(bitrates, (std::vector<int>{0, 128, 320, 256, 200, 192, 160, 128, 96, 64, 48, 32}));
    EXPECT_EQ(playbackTargetFromFormatChoice(QStringLiteral("platform:ios")), PlaybackPlatformTarget::ios);
    EXPECT_FALSE(playbackTargetFromFormatChoice(QStringLiteral("platform:")).has_value());
    EXPECT_FALSE(playbackTargetFromFormatChoice(QStringLiteral("mp4")).has_value());
}

} // namespace
} // namespace tarvo::test

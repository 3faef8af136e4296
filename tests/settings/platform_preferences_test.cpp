#include <gtest/gtest.h>
#include "features/settings/data/settings_keys.h"
#include "support/await.h"
#include "features/settings/presentation/providers/platform_preferences_notifier.h"
#include "settings_test_support.h"

#include <QJsonDocument>

namespace tarvo::test {
namespace {

class PlatformPreferencesTest : public SettingsStoreTest {
protected:
    std::unique_ptr<PlatformPreferencesNotifier> make()
    {
        return std::make_unique<PlatformPreferencesNotifier>(datasource);
    }
};

TEST_F(PlatformPreferencesTest, SavedChoicesArePerPlatformAndSurviveARestart)
{
    auto notifier = make();
    PlatformQualityPreference choice;
    choice.videoCodec = QStringLiteral("h264");
    choice.subtitlesLanguages = QStringList{"en", "de"};
    choice.qualityIntent = DownloadQualityIntent::specific;
    choice.qualityTarget = videoQualityTarget(1080);
    choice.forceRemux = true; // not remembered per platform
    tarvo::test::awaitTask(notifier->savePreference(VideoPlatform::youtube, QStringLiteral("1080p"), MediaType::video, choice));
    EXPECT_FALSE(notifier->getPreference(VideoPlatform::youtube)->forceRemux.has_value());
    EXPECT_EQ(notifier->getPreference(VideoPlatform::youtube)->videoCodec, QStringLiteral("h264"));
    tarvo::test::awaitTask(notifier->savePreference(VideoPlatform::tiktok, QStringLiteral("720p"), MediaType::video));
    const QDateTime firstSave = notifier->getPreference(VideoPlatform::youtube)->savedAt;
    tarvo::test::awaitTask(notifier->savePreference(VideoPlatform::youtube, QStringLiteral("Audio"), MediaType::audio));
    EXPECT_EQ(notifier->state().preferences.size(), 2u);
    EXPECT_EQ(notifier->getPreference(VideoPlatform::youtube)->qualityText, QStringLiteral("Audio"));
    EXPECT_GE(notifier->getPreference(VideoPlatform::youtube)->savedAt, firstSave);

    // The stored map holds each entry in that same text.
    EXPECT_TRUE(preferences->getString(SettingsKeys::platformPreferences)
                    ->contains(QStringLiteral("\"youtube\":") + notifier->getPreference(VideoPlatform::youtube)->toJsonText()));

    reopen();
    auto restarted = make();
    EXPECT_EQ(restarted->state(), notifier->state());
    EXPECT_FALSE(restarted->getPreference(VideoPlatform::vimeo).has_value());
}

TEST_F(PlatformPreferencesTest, ATechnicalStreamChoiceIsNotKept)
{
    auto notifier = make();
    PlatformQualityPreference choice;
    choice.qualityIntent = DownloadQualityIntent::technicalStream;
    tarvo::test::awaitTask(notifier->savePreference(VideoPlatform::youtube, QStringLiteral("f137"), MediaType::video, choice));
    EXPECT_FALSE(preferences->containsKey(SettingsKeys::platformPreferences));
    EXPECT_TRUE(notifier->state().preferences.empty());
}

TEST_F(PlatformPreferencesTest, AFailedSaveLeavesTheStateAsItWas)
{
    env.writeFile(QStringLiteral("blocked"), "not a folder");
    auto blocked = std::make_shared<PreferencesStore>(env.path(QStringLiteral("blocked/preferences.json")));
    PlatformPreferencesNotifier notifier(std::make_shared<SettingsLocalDatasource>(blocked, credentials));
    tarvo::test::awaitTask(notifier.savePreference(VideoPlatform::reddit, QStringLiteral("480p"), MediaType::video));
    EXPECT_TRUE(notifier.state().preferences.empty());
    EXPECT_TRUE(recentLogs().contains(QStringLiteral("Failed to save platform preference")));
}

struct StoredMapCase {
    const char* name;
    QString text;
    std::size_t entries;
    std::function<bool(const PlatformPreferenceMap&)> check;
};

TEST_F(PlatformPreferencesTest, ReadsTheStoredMapOrNothingAtAll)
{
    auto youtubeWith = [](const char* extra) {
        return QStringLiteral(R"({"youtube":{"platform":"youtube","qualityText":"1080p","mediaType":"video","savedAt":"2026-01-01T10:00:00.000",%1}})")
            .arg(QLatin1String(extra));
    };
    auto any = [](const PlatformPreferenceMap&) { return true; };
    const std::vector<StoredMapCase> cases = {
        {"unknown platform name",
         QStringLiteral(R"({"myspace":{"platform":"myspace","qualityText":"x","mediaType":"audio","savedAt":"2026-01-01T10:00:00"}})"), 1,
         [](const PlatformPreferenceMap& m) { return m.count(VideoPlatform::unknown) && m.at(VideoPlatform::unknown).mediaType == MediaType::audio; }},
        {"file type of the wrong kind is unset", youtubeWith(R"("fileType":3)"), 1,
         [](const PlatformPreferenceMap& m) { return !m.at(VideoPlatform::youtube).fileType.has_value(); }},
        {"unknown file type name reads as video", youtubeWith(R"("fileType":"hologram")"), 1,
         [](const PlatformPreferenceMap& m) { return m.at(VideoPlatform::youtube).fileType == DownloadFileType::video; }},
        {"codec of the wrong kind empties the map", youtubeWith(R"("videoCodec":264)"), 0, any},
        {"list entry of the wrong kind empties the map", youtubeWith(R"("subtitlesLanguages":["en",1])"), 0, any},
        {"not JSON", QStringLiteral("{"), 0, any},
        {"a list", QStringLiteral("[]"), 0, any},
        {"unknown media type reads as video",
         QStringLiteral(R"({"vimeo":{"platform":"vimeo","qualityText":"x","mediaType":"hologram","savedAt":"2026-01-01T10:00:00"}})"), 1,
         [](const PlatformPreferenceMap& m) { return m.at(VideoPlatform::vimeo).mediaType == MediaType::video; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(preferences->setString(SettingsKeys::platformPreferences, c.text));
        const auto map = datasource->getPlatformPreferences();
        ASSERT_EQ(map.size(), c.entries);
        EXPECT_TRUE(c.check(map));
    }
}

TEST(PlatformQualityPreference, FormatOverridesAndTextForm)
{
    PlatformQualityPreference p;
    p.platform = VideoPlatform::youtube;
    p.qualityText = QStringLiteral("1080p");
    p.savedAt = QDateTime::currentDateTime();
    p.fileType = DownloadFileType::video;
    p.qualityIntent = DownloadQualityIntent::specific;
    p.qualityTarget = videoQualityTarget(1080);
    EXPECT_FALSE(p.hasFormatOverrides());
    EXPECT_EQ(p.toString(), QStringLiteral("PlatformQualityPreference(platform: platforms.youtube, quality: 1080p, type: MediaType.video)"));
    p.embedChapters = true;
    EXPECT_TRUE(p.hasFormatOverrides());
    EXPECT_TRUE(p.toString().endsWith(QStringLiteral(" +overrides)")));
    const QJsonObject json = p.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("videoCodec")));
    EXPECT_EQ(PlatformQualityPreference::fromJson(json), p);
    // The text keeps the members in their declared order, not sorted by name.
    const QString text = p.toJsonText();
    qsizetype last = -1;
    for (const char* key : {"platform", "qualityText", "mediaType", "savedAt", "fileType", "qualityIntent",
                            "qualityTarget", "embedChapters"}) {
        const qsizetype at = text.indexOf(QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":"));
        EXPECT_GT(at, last) << key << " in " << text.toStdString();
        last = at;
    }
    EXPECT_EQ(PlatformQualityPreference::fromJson(QJsonDocument::fromJson(text.toUtf8()).object()), p);
}

} // namespace
} // namespace tarvo::test

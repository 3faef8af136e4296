/*
 * Checks how a retry plan is made from a download record, the settings and an optional preset. A
 * saved plan is reused with current authentication; without one, the plan is derived from the
 * filename and the quality label, with the settings filling the gaps and the preset overriding
 * them. The fixture's helper makes a new builder for each call and reads the settings and preset
 * through callbacks, so a test changes those fields and simply asks again. The records exist in
 * memory only.
 */
#include "core/network/proxy_configuration.h"
#include "features/downloads/domain/recovery/container_planner.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/presentation/services/settings_retry_plan_builder.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Leaving out the saved plan makes the builder derive one. The fixed address is not a YouTube one,
// which the WebM expectations depend on.
DownloadEntity download(const QString& method, const QString& filename, const std::optional<QString>& label = std::nullopt,
                        const std::optional<QString>& storedPlan = std::nullopt)
{
    DownloadEntity d;
    d.id = 3;
    d.downloadMethod = method;
    d.filename = filename;
    d.qualityLabel = label;
    d.url = QStringLiteral("https://media.example/v/1");
    d.executionPlanJson = storedPlan;
    return d;
}

class RetryPlanTest : public ::testing::Test {
protected:
    std::optional<RetryDownloadPlan> plan(const DownloadEntity& d)
    {
        SettingsRetryPlanBuilder::Dependencies deps;
        // The callbacks capture the fixture and read it when called, so they see whatever the test
        // set last.
        deps.settings = [this] { return settings; };
        deps.activePreset = [this] { return preset; };
        deps.cookiesFromBrowser = [] { return std::optional<QString>(QStringLiteral("firefox")); };
        // The program's own resolver over these settings: the list's rotation, else the single setting.
        deps.nextProxy = ProxySnapshotResolver([this] { return ProxySettings{settings.proxyList, settings.proxyUrl.value_or(QString())}; }).asResolver();
        SettingsRetryPlanBuilder builder(deps);
        // The wait ends before the function returns, so the task never outlives the local builder
        // it runs on.
        return awaitTask(builder.build(d));
    }
    SettingsState settings;
    std::optional<FormatPresetExtended> preset;
    // One rotated proxy is there from the start, so a plan that keeps another address, or none,
    // has done so on purpose.
    RetryPlanTest() { settings.proxyList = {QStringLiteral("http://rotated:8080")}; }
};

TEST_F(RetryPlanTest, StoredPlansAndEngines)
{
    RetryDownloadPlan stored;
    stored.format = QStringLiteral("bv*+ba");
    stored.cookiesFile = QStringLiteral("/old/cookies.txt");
    stored.numSegments = 7;
    stored.route.proxyUrl = QStringLiteral("http://stored:1");
    const std::optional<RetryDownloadPlan> kept = plan(download(download_method::ytdlp, "a.mp4", {}, stored.toJsonString()));
    ASSERT_TRUE(kept);
    // Only the authentication changes: the old cookie file gives way to the browser's name. The
    // format, the 7 segments and the saved proxy stay, even though a rotated proxy is available.
    EXPECT_EQ(*kept, stored.withAuthentication(std::nullopt, QStringLiteral("firefox")));

    // A native download has no plan, which is a normal answer. A saved plan that cannot be used
    // throws instead of being quietly replaced by a derived one.
    EXPECT_FALSE(plan(download(download_method::native, "a.mp4")));
    EXPECT_THROW(plan(download(download_method::ytdlp, "a.mp4", {}, QStringLiteral("{}"))), IncompatibleSavedPlanException);

    // The version decides what the saved proxy means. In version 1 it is passed over and the
    // current proxy is used; in version 2 it is binding, and null there means no proxy even though
    // the rotation has one.
    const QString v1 = R"({"kind":"gallerydl","version":1,"outputFilename":"x","expectedItemCount":1,"proxyUrl":"http://old:1"})";
    const QString v2 = R"({"kind":"gallerydl","version":2,"outputFilename":"x","expectedItemCount":1,"proxyUrl":null})";
    EXPECT_EQ(plan(download(download_method::gallerydl, "x.jpg", {}, v1))->route.proxyUrl, QStringLiteral("http://rotated:8080"));
    EXPECT_EQ(plan(download(download_method::gallerydl, "x.jpg", {}, v2))->route.proxyUrl, std::nullopt);
    // A list whose every entry is unusable means no proxy, even beside a usable single setting.
    settings.proxyList = {QStringLiteral("not a proxy")};
    settings.proxyUrl = QStringLiteral("http://setting:1");
    EXPECT_EQ(plan(download(download_method::gallerydl, "x.jpg"))->route.proxyUrl, std::nullopt);
    EXPECT_EQ(plan(download(download_method::ytdlp, "x.mp4"))->route.proxyUrl, std::nullopt);
    // The single setting counts only when the list is empty, not when its entries are unusable.
    settings.proxyList.clear();
    EXPECT_EQ(plan(download(download_method::gallerydl, "x.jpg"))->route.proxyUrl, QStringLiteral("http://setting:1"));
    EXPECT_EQ(plan(download(download_method::ytdlp, "x.mp4"))->route.proxyUrl, QStringLiteral("http://setting:1"));
}

TEST_F(RetryPlanTest, SubtitleAndAudioPlansReadTheRecord)
{
    const RetryDownloadPlan subtitle = *plan(download(download_method::ytdlpSubtitle, "clip.de.vtt", QStringLiteral("Auto subtitles")));
    // The name clip.de.vtt gives both the language, de, and the format, vtt.
    EXPECT_EQ(subtitle.subtitlesLanguages, QStringList{"de"});
    EXPECT_EQ(subtitle.subtitlesFormat, "vtt");
    EXPECT_TRUE(subtitle.autoSubsOnly);
    EXPECT_TRUE(subtitle.includeAutoSubs);
    // The subtitles are the whole download here, so they are required and the video itself is
    // skipped.
    EXPECT_TRUE(subtitle.requireSubtitles);
    EXPECT_TRUE(subtitle.skipDownload);
    EXPECT_FALSE(subtitle.postProcessing.embedThumbnail);

    const struct {
        const char* filename;
        const char* label;
        QString format;
        // The filename comes first: ogg gives vorbis, and 96k in the name beats 256 kbps in the
        // label. With no extension the label's codec is taken, as in Opus 160k, and when the label
        // names none either, the setting decides, which gives aac for the plain track. Without a
        // number in either place the bitrate stays unset.
        std::optional<int> kbps;
    } audio[] = {
        {"song.ogg", "192 kbps", "vorbis", 192},
        {"track", "Audio 1500kb/s", "aac", 1500},
        {"x.flac", "audio", "flac", std::nullopt},
        {"x", "Opus 160k", "opus", 160},
        {"x 96k.m4a", "AAC 256 kbps", "m4a", 96},
    };
    for (const auto& a : audio) {
        const QString label = QString::fromLatin1(a.label);
        EXPECT_EQ(SettingsRetryPlanBuilder::resolveRetryAudioFormat(a.filename, label, settings.audioCodecPreference), a.format)
            << a.filename;
        EXPECT_EQ(SettingsRetryPlanBuilder::resolveRetryAudioBitrateKbps(a.filename, label), a.kbps) << a.filename;
    }
    // A label that names audio makes an audio plan; a bare bitrate does not.
    const RetryDownloadPlan audioPlan = *plan(download(download_method::ytdlp, "song.ogg", QStringLiteral("Audio 192 kbps")));
    EXPECT_TRUE(audioPlan.extractAudio);
    EXPECT_EQ(audioPlan.audioFormat, "vorbis");
    EXPECT_EQ(audioPlan.audioBitrateKbps, 192);
    // The audio plan leaves the format selector unset and relies on the extraction fields instead.
    EXPECT_FALSE(audioPlan.format);
    EXPECT_FALSE(plan(download(download_method::ytdlp, "song.ogg", QStringLiteral("192 kbps")))->extractAudio);
    // With the automatic preference, a record that names no codec falls back to mp3.
    settings.audioCodecPreference = AudioCodecPreference::auto_;
    EXPECT_EQ(plan(download(download_method::ytdlp, "track", QStringLiteral("audio")))->audioFormat, "mp3");
}

TEST_F(RetryPlanTest, VideoPlansFollowTheFileAndTheLabel)
{
    const RetryDownloadPlan webm = *plan(download(download_method::ytdlp, "video.webm", QStringLiteral("1080p")));
    // The label 1080p becomes the target height, while the separate maximum height stays unset.
    EXPECT_EQ(webm.targetVideoHeight, 1080);
    EXPECT_EQ(webm.videoFormat, "webm");
    EXPECT_FALSE(webm.maxVideoHeight);
    // Unknown source codecs on a site other than YouTube: the WebM output is recoded.
    EXPECT_EQ(webm.recodeVideo, QStringLiteral("webm"));
    EXPECT_EQ(webm.mergeFormatPriority, QStringLiteral("webm/mkv/mp4"));
    EXPECT_EQ(webm.sortOptions, QStringLiteral("res:1080,ext:webm:opus"));
    // The expected text comes from the planner itself, so this checks which selector is used and
    // with which arguments, not its exact wording.
    EXPECT_EQ(webm.format, ContainerPlanner::buildWebmRecodeSourceSelector(std::nullopt, 1080));
    EXPECT_EQ(webm.cookiesFromBrowser, QStringLiteral("firefox"));
    EXPECT_EQ(webm.transfer.socketTimeout, 30);
    EXPECT_EQ(webm.numSegments, 1);

    const RetryDownloadPlan plain = *plan(download(download_method::ytdlp, "video", std::nullopt));
    EXPECT_FALSE(plain.targetVideoHeight);
    EXPECT_EQ(plain.videoFormat, "mp4") << "the container setting when the file names none";
    // The presence check comes first because the format is optional and must not be dereferenced
    // when empty.
    EXPECT_TRUE(plain.format && !plain.format->isEmpty());
}

TEST_F(RetryPlanTest, ThePresetWinsOverTheSettings)
{
    settings.subtitlesEnabled = true;
    settings.subtitlesLanguages = QStringList{"en", "de"};
    settings.postProcessing.embedThumbnail = true;
    const RetryDownloadPlan fromSettings = *plan(download(download_method::ytdlp, "v.mp4"));
    // Subtitles switched on in the settings are a wish: both languages are asked for, but a
    // missing one must not fail the download.
    EXPECT_EQ(fromSettings.subtitlesLanguages, (QStringList{"en", "de"}));
    EXPECT_FALSE(fromSettings.requireSubtitles);
    EXPECT_TRUE(fromSettings.postProcessing.embedThumbnail);

    FormatPresetExtended p;
    p.subtitleLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
    p.preferredSubtitleLanguage = QStringLiteral("fr");
    // Blocking the track fallback is what makes the subtitles required in the resulting plan.
    p.subtitleTrackFallback = SubtitleTrackFallback::block;
    p.embedThumbnail = false;
    preset = p;
    const RetryDownloadPlan fromPreset = *plan(download(download_method::ytdlp, "v.mp4"));
    // The preset replaces the languages instead of adding to them: en and de from the settings are
    // gone and fr stands alone.
    EXPECT_EQ(fromPreset.subtitlesLanguages, QStringList{"fr"});
    EXPECT_TRUE(fromPreset.requireSubtitles);
    // An explicit false in the preset also wins over the true in the settings.
    EXPECT_FALSE(fromPreset.postProcessing.embedThumbnail);
}

} // namespace

#include <gtest/gtest.h>

#include "core/errors/general_errors.h"
#include "features/browser/domain/handoff/browser_recipe_planner.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace tarvo;

namespace {

BrowserDownloadEnvelope envelopeOf(BrowserRecipeKind kind, BrowserSelectionMode mode, const QString& container,
                                   const QString& source, std::optional<QString> page = std::nullopt)
{
    BrowserDownloadEnvelope e;
    e.intentId = QStringLiteral("intent_") + QString(24, QLatin1Char('1'));
    e.analysisId = QStringLiteral("analysis_") + QString(24, QLatin1Char('2'));
    e.selection.mode = mode;
    e.selection.container = container;
    e.recipe.kind = kind;
    e.recipe.sourceUrl = source;
    e.recipe.pageUrl = std::move(page);
    return e;
}

const QString kWatch = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");

TEST(BrowserRecipePlanner, SelectorsByKindAndMode)
{
    auto direct = envelopeOf(BrowserRecipeKind::direct, BrowserSelectionMode::video, "mp4", "http://127.0.0.1/a.mp4");
    EXPECT_EQ(BrowserRecipePlanner::qualityKey(direct), "ytdlp:raw:best");
    EXPECT_EQ(BrowserRecipePlanner::formatSelector(direct), "best");
    EXPECT_FALSE(BrowserRecipePlanner::retrySourceUrl(direct));
    EXPECT_FALSE(BrowserRecipePlanner::resolvedInfoJson(direct));

    auto hls = envelopeOf(BrowserRecipeKind::hls, BrowserSelectionMode::audio, "mp3", "http://127.0.0.1/m.m3u8");
    EXPECT_EQ(BrowserRecipePlanner::qualityKey(hls), "ytdlp:audio:mp3");
    EXPECT_EQ(BrowserRecipePlanner::formatSelector(hls), "bestaudio[acodec!=none]/best[acodec!=none]");

    auto dash = envelopeOf(BrowserRecipeKind::dash, BrowserSelectionMode::video, "mp4", "http://127.0.0.1/m.mpd");
    dash.recipe.videoFormatId = "v1";
    dash.recipe.audioFormatIds = {"a1"};
    EXPECT_EQ(BrowserRecipePlanner::formatSelector(dash), "v1+a1");

    auto youtube = envelopeOf(BrowserRecipeKind::ytdlp, BrowserSelectionMode::video, "mp4", kWatch, kWatch);
    youtube.recipe.videoFormatId = "137";
    youtube.recipe.audioFormatIds = {"140"};
    EXPECT_EQ(BrowserRecipePlanner::formatSelector(youtube),
              "137+140/137+bestaudio[acodec!=none]/bestvideo[height<=1080][ext=mp4]+bestaudio[acodec!=none][ext=m4a]/"
              "bestvideo[height<=1080]+bestaudio[acodec!=none]/best[height<=1080]");
    EXPECT_EQ(BrowserRecipePlanner::retryFormatSelector(youtube), BrowserRecipePlanner::formatSelector(youtube));

    auto noHeight = youtube;
    noHeight.recipe.videoFormatId = "9999";
    EXPECT_EQ(BrowserRecipePlanner::formatSelector(noHeight), "9999+140");

    auto language = youtube;
    language.recipe.audioLanguage = "de";
    EXPECT_EQ(BrowserRecipePlanner::formatSelector(language),
              "137+140[language=de]/137+bestaudio[acodec!=none][language=de]/137+bestaudio[acodec!=none][language=de]/"
              "bestvideo[height<=1080][ext=mp4]+bestaudio[acodec!=none][ext=m4a][language=de]/"
              "bestvideo[height<=1080]+bestaudio[acodec!=none][language=de]");

    auto instagram = envelopeOf(BrowserRecipeKind::ytdlp, BrowserSelectionMode::video, "mp4",
                                "https://www.instagram.com/reel/x/");
    instagram.recipe.videoFormatId = "dash-1";
    EXPECT_EQ(BrowserRecipePlanner::formatSelector(instagram), "dash-1");

    auto audio = envelopeOf(BrowserRecipeKind::ytdlp, BrowserSelectionMode::audio, "m4a", kWatch, kWatch);
    audio.recipe.audioFormatIds = {"140"};
    EXPECT_EQ(BrowserRecipePlanner::qualityKey(audio), "ytdlp:rawaudio:140/bestaudio[acodec!=none]:m4a");

    EXPECT_THROW(BrowserRecipePlanner::formatSelectorOfKey("native:best"), FormatException);
    EXPECT_EQ(BrowserRecipePlanner::youtubeHeightForItag(QStringLiteral("402")), 4320);
    EXPECT_FALSE(BrowserRecipePlanner::youtubeHeightForItag(std::nullopt));
}

TEST(BrowserRecipePlanner, ResolvedMediaInfoDocumentAndRetryPage)
{
    auto resolved = envelopeOf(BrowserRecipeKind::resolved, BrowserSelectionMode::video, "mp4",
                               "https://rr1.googlevideo.com/videoplayback?itag=137",
                               "https://www.youtube.com/shorts/abcdefghijk");
    resolved.recipe.videoFormatId = "137";
    resolved.recipe.audioCodec = "mp4a.40.2";
    EXPECT_EQ(BrowserRecipePlanner::qualityKey(resolved),
              "ytdlp:raw:tarvo-video/137/bestvideo[height<=1080][ext=mp4]+bestaudio[acodec!=none][ext=m4a]/"
              "bestvideo[height<=1080]+bestaudio[acodec!=none]/best[height<=1080]");
    EXPECT_EQ(BrowserRecipePlanner::retrySourceUrl(resolved), kWatch);
    const QString info = *BrowserRecipePlanner::resolvedInfoJson(resolved);
    EXPECT_EQ(info, "{\"_type\":\"video\",\"id\":\"analysis_222222222222222222222222\",\"title\":\"Tarvo Browser "
                    "media\",\"extractor\":\"TarvoBrowser\",\"extractor_key\":\"TarvoBrowser\",\"formats\":[{\"format_"
                    "id\":\"tarvo-video\",\"url\":\"https://rr1.googlevideo.com/videoplayback?itag=137\",\"ext\":"
                    "\"mp4\",\"protocol\":\"https\",\"vcodec\":\"unknown\",\"acodec\":\"mp4a.40.2\"}]}");

    auto pair = resolved;
    pair.recipe.pageUrl = "http://127.0.0.1/page";
    pair.recipe.title = "Two \"streams\"";
    pair.recipe.audioSourceUrls = {"http://127.0.0.1/audio.m3u8"};
    pair.recipe.audioMimeType = "audio/mpeg";
    const auto doc = QJsonDocument::fromJson(BrowserRecipePlanner::resolvedInfoJson(pair)->toUtf8()).object();
    EXPECT_EQ(doc["title"].toString(), "Two \"streams\"");
    const auto formats = doc["formats"].toArray();
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(formats[0]["acodec"].toString(), "none");
    EXPECT_EQ(formats[1]["ext"].toString(), "mp3");
    EXPECT_EQ(formats[1]["protocol"].toString(), "m3u8_native");
    EXPECT_EQ(BrowserRecipePlanner::qualityKey(pair), "ytdlp:raw:tarvo-video+tarvo-audio");
    EXPECT_FALSE(BrowserRecipePlanner::retrySourceUrl(pair));

    // The page decides; the referer only stands in for a YouTube page without an id.
    auto shortId = resolved;
    shortId.recipe.pageUrl = "https://www.youtube.com/shorts/abcde";
    EXPECT_FALSE(BrowserRecipePlanner::retrySourceUrl(shortId));
    shortId.recipe.headers = {{"referer", kWatch}};
    EXPECT_EQ(BrowserRecipePlanner::retrySourceUrl(shortId), kWatch);
    auto foreign = resolved;
    foreign.recipe.pageUrl = "https://example.test/watch?v=abcdefghijk";
    foreign.recipe.headers = {{"referer", kWatch}};
    EXPECT_FALSE(BrowserRecipePlanner::retrySourceUrl(foreign));
    // Only a page whose scheme is exactly "https" is retried from its watch page.
    auto capitals = resolved;
    capitals.recipe.pageUrl = "HTTPS://www.youtube.com/shorts/abcdefghijk";
    EXPECT_FALSE(BrowserRecipePlanner::retrySourceUrl(capitals));
}

} // namespace

// Which analysed results start at once and which ask the user, and where a browser download is
// saved before its platform subfolder.
#include "features/browser/domain/entities/browser_download_decision.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Feeds hand-built analysis results to BrowserDownloadDecision::decide and pairs of folders to
// saveLocationOverride, and compares each answer with a table row. Two helpers build the input
// with fixed address and title, so a row differs only in its qualities, download method, carousel
// items, platform and remembered choice. Both functions are called without an object and the tests
// share no state, so rows can be added or moved freely.
Quality decisionQuality(const QString& text, MediaType type = MediaType::video, const QString& selector = {})
{
    Quality quality;
    quality.qualityText = text;
    quality.mediaType = type;
    // Without an explicit selector one is made from the text, so "360p" becomes "ytdlp:360p" and
    // qualities with different texts get different selectors.
    quality.encryptedUrl = selector.isEmpty() ? QStringLiteral("ytdlp:") + text : selector;
    return quality;
}

VideoInfo decisionInfo(QList<Quality> qualities, const QString& method = QStringLiteral("ytdlp"), bool carousel = false)
{
    VideoInfo info;
    info.url = QStringLiteral("https://media.test/watch/1");
    info.title = QStringLiteral("Clip");
    info.availableQualities = std::move(qualities);
    info.downloadMethod = method;
    // Two default-constructed items are enough to make the result a carousel; their contents play
    // no part in the table.
    if (carousel)
        info.galleryItems = QList<GalleryItem>{GalleryItem{}, GalleryItem{}};
    return info;
}

} // namespace

TEST(BrowserDownloadDecision, RoutesEachKindOfResult)
{
    const Quality p360 = decisionQuality(QStringLiteral("360p"));
    const Quality p720 = decisionQuality(QStringLiteral("720p"));
    // Told apart from the single image by its selector. In the gallery row it stands second in the
    // list and still has to be the one chosen.
    const Quality allImages =
        decisionQuality(QStringLiteral("All images"), MediaType::image, QStringLiteral("gallerydl:all:images"));
    const Quality oneImage = decisionQuality(QStringLiteral("Image 1"), MediaType::image, QStringLiteral("gallerydl:image:0"));
    const Quality oneVideo = decisionQuality(QStringLiteral("Video 1"), MediaType::video, QStringLiteral("gallerydl:video:0"));
    // The last member of expected is true only where the remembered choice is what starts the
    // download; a quality picked for another reason leaves it false.
    struct Case {
        const char* name;
        VideoInfo info;
        VideoPlatform platform;
        std::optional<Quality> remembered;
        BrowserDownloadDecision expected;
    };
    // The rows also fix which rule wins. The TikTok row has a single quality that is remembered as
    // well, yet goes to the profile. A single quality of 720p beats a remembered 360p. A
    // remembered choice counts among several qualities, but not for a carousel. A gallery that
    // offers a video asks even though an all-images entry is present, and an empty list asks too.
    const Case cases[] = {
        {"a TikTok post follows its profile, even with one quality", decisionInfo({p360}), VideoPlatform::tiktok, p360,
         {BrowserDownloadRoute::tiktokProfile, std::nullopt, false}},
        {"one quality starts without the sheet", decisionInfo({p720}), VideoPlatform::unknown, std::nullopt,
         {BrowserDownloadRoute::startAtOnce, p720, false}},
        {"one quality wins over a remembered choice", decisionInfo({p720}), VideoPlatform::youtube, p360,
         {BrowserDownloadRoute::startAtOnce, p720, false}},
        {"an all-images gallery takes all images", decisionInfo({oneImage, allImages}, QStringLiteral("gallerydl")),
         VideoPlatform::instagram, std::nullopt, {BrowserDownloadRoute::startAtOnce, allImages, false}},
        {"a gallery with a video asks", decisionInfo({allImages, oneVideo}, QStringLiteral("gallerydl")),
         VideoPlatform::instagram, std::nullopt, {BrowserDownloadRoute::askSheet, std::nullopt, false}},
        {"a remembered choice starts with its options", decisionInfo({p360, p720}), VideoPlatform::youtube, p720,
         {BrowserDownloadRoute::startAtOnce, p720, true}},
        {"a carousel ignores the remembered choice", decisionInfo({p360, p720}, QStringLiteral("ytdlp"), true),
         VideoPlatform::instagram, p720, {BrowserDownloadRoute::askSheet, std::nullopt, false}},
        {"several qualities without a choice ask", decisionInfo({p360, p720}), VideoPlatform::unknown, std::nullopt,
         {BrowserDownloadRoute::askSheet, std::nullopt, false}},
        {"nothing offered asks", decisionInfo({}), VideoPlatform::unknown, std::nullopt,
         {BrowserDownloadRoute::askSheet, std::nullopt, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserDownloadDecision::decide(c.info, c.platform, c.remembered), c.expected) << c.name;
}

TEST(BrowserDownloadDecision, SaveLocationSkipsTheVaultAndBlanks)
{
    // This location is never passed on as an override: it counts as no choice, wherever it was
    // set.
    const QString vault = QStringLiteral("vault://downloads");
    struct Case {
        std::optional<QString> configOverride;
        std::optional<QString> presetLocation;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("/chosen"), QStringLiteral("/preset"), QStringLiteral("/chosen")},
        {vault, QStringLiteral("/preset"), QStringLiteral("/preset")},
        {QStringLiteral(" vault://downloads "), QStringLiteral(" /preset "), QStringLiteral("/preset")},
        {QStringLiteral("   "), std::nullopt, std::nullopt},
        {vault, vault, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    // An absent value is printed as "(none)", so a failed row can be told from one holding blanks.
    for (const Case& c : cases)
        EXPECT_EQ(BrowserDownloadDecision::saveLocationOverride(c.configOverride, c.presetLocation), c.expected)
            << c.configOverride.value_or(QStringLiteral("(none)")).toStdString() << " / "
            << c.presetLocation.value_or(QStringLiteral("(none)")).toStdString();
}

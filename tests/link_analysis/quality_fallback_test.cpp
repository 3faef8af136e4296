/*
 * Pins down which offered quality stands in for a requested one that is missing, and when nothing
 * may stand in. Small builders make qualities mostly out of labels, because heights and many bit
 * rates are read from the label text. A table sends a request and a list through findBestMatch and
 * compares the whole result, including the message about the replacement. Further tests cover the
 * parsing of subtitle ids and audio bit rates, and the rule that decides when a login hint is due.
 * The tests share no state, so their order does not matter.
 */
#include "features/downloads/domain/rules/quality_fallback_service.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

Quality video(const char* label, const char* codec = nullptr)
{
    // A null codec leaves vcodec at its default, which is how a row describes a quality whose
    // codec is unknown.
    Quality q{.qualityText = label, .mediaType = MediaType::video};
    if (codec)
        q.vcodec = QString(codec);
    return q;
}

// The bit rate can come from the label, as in "Opus 96k", or from tbr when the label has no
// number, so rows can exercise both sources.
Quality audio(const char* label, std::optional<double> tbr = std::nullopt)
{
    return Quality{.qualityText = label, .mediaType = MediaType::audio, .tbr = tbr};
}

Quality subtitle(const char* label, const char* size, const char* id)
{
    return Quality{.qualityText = label, .size = size, .encryptedUrl = id, .mediaType = MediaType::subtitle};
}

TEST(QualityFallback, Table)
{
    struct Case {
        const char* name;
        Quality requested;
        QList<Quality> available;
        // No value means the request gets no answer at all. Otherwise it holds the chosen quality,
        // whether that is a substitute, and the message, which is absent for a true match.
        std::optional<QualityFallbackResult> expected;
    };
    const QList<Quality> none;
    // Distances behind the rows: 720p and 1440p both lie 360 from 1080p, so the lower wins; 900p
    // lies only 180 away but loses to 720p because its codec differs. For audio, 96 and 160 both
    // lie 32 from 128, and there the higher wins. A tbr of 127.5 counts as 128, far closer to
    // 129.4 than to 96. Where heights or bit rates cannot be compared, the first entry of the kind
    // is taken and the message names no replacement.
    const Case cases[] = {
        {"empty list", video("1080p"), none, std::nullopt},
        {"no quality of the kind", video("1080p"), {audio("128k")}, std::nullopt},
        {"exact label", video("720p", "avc1"), {video("1080p"), video("720p")}, QualityFallbackResult{video("720p"), false, std::nullopt}},
        {"equal distance takes the lower height",
         video("1080p", "avc1.64001F"),
         {video("720p", "avc1.4d401f"), video("1440p", "avc1.640032")},
         QualityFallbackResult{video("720p", "avc1.4d401f"), true, QString("1080p unavailable, using 720p")}},
        {"same codec beats a nearer height",
         video("1080p", "avc1"),
         {video("900p", "vp9"), video("720p", "avc1")},
         QualityFallbackResult{video("720p", "avc1"), true, QString("1080p unavailable, using 720p")}},
        {"an exact height beats the codec",
         video("1080p", "avc1"),
         {video("720p", "avc1"), video("1920x1080 VP9", "vp09.00.40.08")},
         QualityFallbackResult{video("1920x1080 VP9", "vp09.00.40.08"), true, QString("1080p unavailable, using 1080p")}},
        {"request without height", video("Best"), {video("480p"), video("720p")},
         QualityFallbackResult{video("480p"), true, QString("Best unavailable")}},
        {"no offered height", video("1080p"), {video("HD"), video("SD")},
         QualityFallbackResult{video("HD"), true, QString("1080p unavailable")}},
        {"audio equal distance takes the higher bit rate",
         audio("MP3 128kbps"),
         {audio("Opus 96k"), audio("AAC 160 kbps")},
         QualityFallbackResult{audio("AAC 160 kbps"), true, QString("MP3 128kbps unavailable, using AAC 160 kbps")}},
        {"audio bit rate from tbr, rounded half away from zero",
         audio("Audio Stream - Opus", 127.5),
         {audio("Audio Stream - AAC", 96.0), audio("Audio Stream - M4A", 129.4)},
         QualityFallbackResult{audio("Audio Stream - M4A", 129.4), true,
                               QString("Audio Stream - Opus unavailable, using Audio Stream - M4A")}},
        {"audio without any bit rate", audio("Audio"), {audio("Stream A"), audio("Stream B")},
         QualityFallbackResult{audio("Stream A"), true, QString("Audio unavailable")}},
        {"images take the first", Quality{.qualityText = "Image 3", .mediaType = MediaType::image},
         {Quality{.qualityText = "Image 1", .mediaType = MediaType::image}},
         QualityFallbackResult{Quality{.qualityText = "Image 1", .mediaType = MediaType::image}, true,
                               QString("Image 3 unavailable")}},
        {"auto subtitles match auto subtitles of any case",
         subtitle("English (en)", "Auto-generated", "ytdlp:subtitle:auto:en"),
         {subtitle("English (en)", "Original subtitle", "ytdlp:subtitle:en"),
          subtitle("English (EN)", "Auto-generated", "ytdlp:subtitle:auto:EN")},
         QualityFallbackResult{subtitle("English (EN)", "Auto-generated", "ytdlp:subtitle:auto:EN"), false, std::nullopt}},
        {"no subtitle match is no substitute",
         subtitle("English (en)", "Auto-generated", "ytdlp:subtitle:auto:en"),
         {subtitle("English (en)", "Original subtitle", "ytdlp:subtitle:en")},
         std::nullopt},
        {"subtitles without ids match by label and kind",
         subtitle("German", "auto", "https://subs.test/de"),
         {subtitle("German", "Original", "https://subs.test/1"), subtitle("German", "AUTO", "https://subs.test/2")},
         QualityFallbackResult{subtitle("German", "AUTO", "https://subs.test/2"), false, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QualityFallbackService::findBestMatch(c.requested, c.available), c.expected) << c.name;
}

TEST(QualityFallback, SubtitleIdsAndBitRates)
{
    EXPECT_FALSE(SubtitleQualityIdentity::tryParse("ytdlp:subtitle:"));
    EXPECT_FALSE(SubtitleQualityIdentity::tryParse("ytdlp:subtitle:auto:"));
    EXPECT_FALSE(SubtitleQualityIdentity::tryParse("ytdlp:best:mp4"));
    // With nothing after it, "auto" is itself read as the language and the track is not automatic.
    // The automatic form needs another colon and a language that is not empty.
    EXPECT_EQ(SubtitleQualityIdentity::tryParse("ytdlp:subtitle:auto"), (SubtitleQualityIdentity{"auto", false}));
    EXPECT_EQ(SubtitleQualityIdentity::tryParse("ytdlp:subtitle:auto:pt-BR"), (SubtitleQualityIdentity{"pt-BR", true}));
    EXPECT_EQ(QualityFallbackService::parseAudioBitrate("AAC 160 KB/s"), 160);
    EXPECT_EQ(QualityFallbackService::parseAudioBitrate("Opus 96k"), 96);
    EXPECT_FALSE(QualityFallbackService::parseAudioBitrate("Opus"));
}

TEST(QualityFallback, LoginHintOnlyForLowBilibiliAnalysesWithoutCookies)
{
    const auto info = [](QList<Quality> qualities) {
        VideoInfo v;
        v.availableQualities = std::move(qualities);
        return v;
    };
    // Its label would read as a height of 1080, so this entry shows that audio does not count
    // towards the best height on offer.
    Quality highAudio = audio("Audio 1080p");
    highAudio.isAudioOnly = true;
    const VideoInfo low = info({video("480p"), video("640x360"), highAudio});
    EXPECT_TRUE(PlatformQualityHint::shouldHintLoginForHq(false, VideoPlatform::bilibili, low));
    EXPECT_FALSE(PlatformQualityHint::shouldHintLoginForHq(true, VideoPlatform::bilibili, low));
    EXPECT_FALSE(PlatformQualityHint::shouldHintLoginForHq(false, VideoPlatform::youtube, low));
    EXPECT_FALSE(PlatformQualityHint::shouldHintLoginForHq(false, VideoPlatform::bilibili, info({video("Best")})));
    EXPECT_FALSE(PlatformQualityHint::shouldHintLoginForHq(false, VideoPlatform::bilibili, info({video("480p"), video("4K")})));
    // A best of 480p brings the hint up and a lone 720p keeps it away, so the limit lies above 480
    // and no higher than 720.
    EXPECT_FALSE(PlatformQualityHint::shouldHintLoginForHq(false, VideoPlatform::bilibili, info({video("720p")})));
}

} // namespace

#include <gtest/gtest.h>
#include "features/settings/domain/entities/preset_quality_matcher.h"
#include "features/settings/domain/entities/quality_resolution_parser.h"
#include "settings_test_support.h"

namespace tarvo::test {
namespace {

Quality quality(const char* label, MediaType type, std::optional<double> tbr)
{
    Quality q;
    q.qualityText = QString::fromUtf8(label);
    q.mediaType = type;
    q.tbr = tbr;
    return q;
}
Quality video(const char* label) { return quality(label, MediaType::video, std::nullopt); }
Quality audio(const char* label, std::optional<double> tbr) { return quality(label, MediaType::audio, tbr); }

FormatPresetExtended videoPreset(int height, FormatPresetFallback fallback = FormatPresetFallback::nearest,
                                 const char* container = "auto")
{
    FormatPresetExtended p;
    p.maxResolution = height;
    p.fallbackBehavior = fallback;
    p.containerFormat = QString::fromLatin1(container);
    return p;
}

FormatPresetExtended audioPreset(AudioQualityIntent intent, std::optional<int> bitrate)
{
    FormatPresetExtended p;
    p.audioOnly = true;
    p.containerFormat = QStringLiteral("auto");
    p.audioQualityIntent = intent;
    p.audioBitrate = bitrate;
    return p;
}

struct MatchCase {
    const char* name;
    std::vector<Quality> offered;
    FormatPresetExtended preset;
    VideoPlatform platform;
    PresetMatchOutcome expected;
};

TEST(PresetQualityMatcher, ChoosesAsThePresetAsks)
{
    const std::vector<Quality> ladder{video("2160p mp4"), video("1440p mp4"), video("1080p mp4"), video("1080p webm"),
                                      video("720p mp4")};
    FormatPresetExtended scoped = videoPreset(1080);
    scoped.platformScope = QStringLiteral("youtube");
    FormatPresetExtended emptyScope = videoPreset(1080);
    emptyScope.platformScope = QString();
    const auto yt = VideoPlatform::youtube;
    const std::vector<MatchCase> cases = {
        {"scope mismatch before anything", {}, scoped, VideoPlatform::tiktok, PresetScopeMismatch{}},
        {"scope matches", ladder, scoped, yt, PresetMatched{video("1080p mp4")}},
        {"empty scope matches every platform", ladder, emptyScope, VideoPlatform::vimeo, PresetMatched{video("1080p mp4")}},
        {"nothing offered", {}, videoPreset(1080), yt, PresetNoCandidate{}},
        {"exact: first in list order", ladder, videoPreset(1080), yt, PresetMatched{video("1080p mp4")}},
        {"nearest below", {video("1440p"), video("720p"), video("480p")}, videoPreset(1080), yt, PresetMatched{video("720p")}},
        {"nearest above when nothing below", {video("1440p"), video("2160p")}, videoPreset(1080), yt, PresetMatched{video("1440p")}},
        {"higher: smallest above", {video("720p"), video("2160p"), video("1440p")}, videoPreset(1080, FormatPresetFallback::higher), yt,
         PresetMatched{video("1440p")}},
        {"higher: none above", {video("720p"), video("480p")}, videoPreset(1080, FormatPresetFallback::higher), yt, PresetNoCandidate{}},
        {"block", {video("720p")}, videoPreset(1080, FormatPresetFallback::block), yt, PresetBlocked{}},
        {"exact wins before block", {video("720p"), video("1080p")}, videoPreset(1080, FormatPresetFallback::block), yt,
         PresetMatched{video("1080p")}},
        {"no limit: highest, unreadable last", {video("Original"), video("720p"), video("3840x2160"), video("1080p60")},
         videoPreset(0), yt, PresetMatched{video("3840x2160")}},
        {"container narrows", {video("1080p mp4"), video("1080p MKV"), video("720p mkv")}, videoPreset(720, FormatPresetFallback::nearest, "MKV"), yt,
         PresetMatched{video("720p mkv")}},
        {"container never fails", {video("1080p mp4"), video("720p mp4")}, videoPreset(1080, FormatPresetFallback::nearest, "mkv"), yt,
         PresetMatched{video("1080p mp4")}},
        {"audio preset on video only", ladder, audioPreset(AudioQualityIntent::bestAvailable, std::nullopt), yt, PresetNoCandidate{}},
        {"video preset ignores audio", {audio("m4a 128k", 128), video("480p")}, videoPreset(1080), yt, PresetMatched{video("480p")}},
        {"best available", {audio("a", 128), audio("b", 160), audio("c", std::nullopt)},
         audioPreset(AudioQualityIntent::bestAvailable, std::nullopt), yt, PresetMatched{audio("b", 160)}},
        {"automatic near 128", {audio("a", 48), audio("b", 129.6), audio("c", 256)},
         audioPreset(AudioQualityIntent::boundedAutomatic, 128), yt, PresetMatched{audio("b", 129.6)}},
        {"explicit 320", {audio("a", 128), audio("b", 256), audio("c", 320)},
         audioPreset(AudioQualityIntent::explicitBitrate, 320), yt, PresetMatched{audio("c", 320)}},
        {"explicit without bitrate: first", {audio("a", 128), audio("b", 320)},
         audioPreset(AudioQualityIntent::explicitBitrate, std::nullopt), yt, PresetMatched{audio("a", 128)}},
        {"ties keep offered order", {audio("a", 120), audio("b", 136)},
         audioPreset(AudioQualityIntent::boundedAutomatic, 128), yt, PresetMatched{audio("a", 120)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = PresetQualityMatcher::match(c.offered, c.preset, c.platform);
        EXPECT_EQ(outcome.index(), c.expected.index());
        EXPECT_TRUE(outcome == c.expected);
    }
}

struct HeightCase {
    const char* label;
    std::optional<int> height;
};

TEST(PresetQualityMatcher, ReadsHeightsFromLabels)
{
    const std::vector<HeightCase> cases = {
        {"1080p", 1080}, {"720P60 mp4", 720}, {"2160p 60", 2160}, {"1920x1080", 1080}, {"1080 × 1920", 1080},
        {"4K HDR", 2160}, {"8k", 4320}, {"uhd", 2160}, {"QHD", 1440}, {"2k60", 1440}, {"audio only", std::nullopt},
        {"   ", std::nullopt}, {"4kb", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(QualityResolutionParser::parseHeight(QString::fromUtf8(c.label)), c.height);
    }
    EXPECT_FALSE(QualityResolutionParser::heightForQuality(audio("1080p", 1)).has_value());
}

} // namespace
} // namespace tarvo::test

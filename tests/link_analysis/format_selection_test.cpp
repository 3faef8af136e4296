/*
 * Pins the exact strings that FormatSelectorService builds from container, height, codec and
 * language preferences, and checks the dimension filters, the reading of heights from quality
 * labels and the equality of warnings. The longer checks are tables whose rows hold the inputs and
 * the whole expected text. The order of alternatives is therefore fixed as firmly as their
 * content, which matters because yt-dlp tries the parts between slashes from left to right and
 * takes the first that matches. The tests share no state and can run in any order.
 */
#include "features/downloads/domain/entities/format_selection_warning.h"
#include "features/downloads/domain/services/format_selector_service.h"
#include "features/settings/domain/entities/quality_resolution_parser.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

using C = ContainerFormatPreference;
using V = VideoCodecPreference;
using A = AudioCodecPreference;

TEST(FormatSelection, BestSelectors)
{
    // One row of inputs with the complete selector they must give. An unset height means no size
    // limit, and an unset language means no filter on the audio track.
    struct Case {
        C container;
        std::optional<int> height;
        V video;
        A audio;
        std::optional<QString> language;
        const char* expected;
    };
    // A height yields a width variant beside the height variant because portrait video has its
    // short side as width: 720x1280 fails [height<=720] but passes [width<=720]. In the German row
    // the last two alternatives drop the language, so a video without a German track still finds a
    // match.
    const Case cases[] = {
        {C::mp4, std::nullopt, V::auto_, A::auto_, std::nullopt,
         "bestvideo[vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[ext=mp4]+bestaudio[ext=m4a]/best[ext=mp4]"},
        {C::mkv, std::nullopt, V::auto_, A::auto_, std::nullopt, "bestvideo+bestaudio/best"},
        // An empty language counts as none.
        {C::mkv, std::nullopt, V::auto_, A::auto_, QString(""), "bestvideo+bestaudio/best"},
        // The first two alternatives repeat: that is what the rule builds.
        {C::mkv, 720, V::auto_, A::auto_, std::nullopt,
         "bestvideo[height<=720]+bestaudio/bestvideo[width<=720]+bestaudio/bestvideo[height<=720]+bestaudio/"
         "bestvideo[width<=720]+bestaudio/best[width<=720][height>=720]/best[height<=?720]"},
        {C::mp4, 720, V::auto_, A::auto_, std::nullopt,
         "bestvideo+bestaudio/"
         "bestvideo[vcodec^=avc1][height<=720]+bestaudio[acodec^=mp4a]/"
         "bestvideo[vcodec^=avc1][width<=720]+bestaudio[acodec^=mp4a]/"
         "bestvideo[ext=mp4][height<=720]+bestaudio[ext=m4a]/bestvideo[ext=mp4][width<=720]+bestaudio[ext=m4a]/"
         "best[ext=mp4][width<=720][height>=720]/best[ext=mp4][height<=?720]"},
        {C::mkv, std::nullopt, V::vp9, A::auto_, QString("de"),
         "bestvideo+bestaudio[language=de]/bestvideo[vcodec^=vp9]+bestaudio[language=de]/bestvideo+bestaudio/best"},
    };
    // The rows list the audio codec last while the call takes it first, so a new row must follow
    // the order of the struct, not that of the function.
    for (const Case& c : cases)
        EXPECT_EQ(FormatSelectorService::buildBestFormatSelector(c.audio, c.container, c.height, c.video, c.language),
                  c.expected);
}

TEST(FormatSelection, ResolutionSelectorsAndSortOrders)
{
    // With true as the fourth argument the height is matched as text, 1080p inside format_note,
    // and the last alternative drops the label so that sites without such notes still give a
    // result.
    EXPECT_EQ(FormatSelectorService::buildResolutionFormatSelector(A::auto_, C::mkv, 1080, true, V::auto_),
              "bestvideo[format_note*=1080p]+bestaudio/best[format_note*=1080p]/bestvideo+bestaudio");
    // With false the height becomes dimension filters instead. The leading bestvideo+bestaudio
    // carries no limit, so there a height can only act through the sort order, such as res:1080.
    EXPECT_EQ(FormatSelectorService::buildResolutionFormatSelector(A::auto_, C::mp4, 1080, false, V::auto_),
              "bestvideo+bestaudio/bestvideo[vcodec^=avc1][height<=1080]+bestaudio[acodec^=mp4a]/"
              "bestvideo[vcodec^=avc1][width<=1080]+bestaudio[acodec^=mp4a]/"
              "bestvideo[ext=mp4][height<=1080]+bestaudio[ext=m4a]/bestvideo[ext=mp4][width<=1080]+bestaudio[ext=m4a]");
    // A language puts a [language=en] version in front of the label pair and of the unfiltered
    // pair, each followed by the same pair without it.
    EXPECT_EQ(FormatSelectorService::buildResolutionFormatSelector(A::auto_, C::mkv, 720, true, V::auto_, QString("en")),
              "bestvideo[format_note*=720p]+bestaudio[language=en]/bestvideo[format_note*=720p]+bestaudio/"
              "best[format_note*=720p]/bestvideo+bestaudio[language=en]/bestvideo+bestaudio/"
              "bestvideo[height<=720]+bestaudio[language=en]/bestvideo[width<=720]+bestaudio[language=en]");

    struct Sort {
        C container;
        FpsPreference fps;
        std::optional<int> height;
        V video;
        A audio;
        const char* expected;
    };
    // The keys keep one order: res, fps, vcodec, acodec, ext. For mp4 with automatic codecs,
    // vcodec:h264 is written at 1080 but not at 1440 or without a height, while mkv gets no ext
    // key at all.
    const Sort sorts[] = {
        {C::mp4, FpsPreference::auto_, 1080, V::auto_, A::auto_, "res:1080,vcodec:h264,ext:mp4:m4a"},
        {C::mp4, FpsPreference::auto_, 1440, V::auto_, A::auto_, "res:1440,ext:mp4:m4a"},
        {C::mp4, FpsPreference::auto_, std::nullopt, V::auto_, A::auto_, "res,ext:mp4:m4a"},
        // h265 is no webm codec: webm's defaults apply and no codec key is written.
        {C::webm, FpsPreference::prefer60, 720, V::h265, A::opus, "res:720,fps:60,acodec:opus,ext:webm:opus"},
        {C::mkv, FpsPreference::prefer30, std::nullopt, V::av1, A::mp3, "res,fps:30,vcodec:av01,acodec:mp3"},
    };
    for (const Sort& s : sorts)
        EXPECT_EQ(FormatSelectorService::buildSortOptions(s.audio, s.container, s.fps, s.height, s.video), s.expected);

    // A codec that does not go with the container falls back to auto_ instead of failing, so h265
    // survives for mp4 but not for webm.
    EXPECT_EQ(FormatSelectorService::normalizeVideoCodecForContainer(V::h265, C::webm), V::auto_);
    EXPECT_EQ(FormatSelectorService::normalizeVideoCodecForContainer(V::h265, C::mp4), V::h265);
    EXPECT_EQ(FormatSelectorService::normalizeAudioCodecForContainer(A::opus, C::mp4), A::auto_);
    // The wanted container leads the list when it is webm; avi does not appear in its own list,
    // which starts with mkv.
    EXPECT_EQ(FormatSelectorService::resolveMergeFormatPriority(C::webm), "webm/mkv/mp4");
    EXPECT_EQ(FormatSelectorService::resolveMergeFormatPriority(C::avi), "mkv/mp4/webm");
}

TEST(FormatSelection, DimensionFilters)
{
    // The second argument turns the bound into an exact match, and the third, when false, drops
    // the plain width filter.
    EXPECT_EQ(ResolutionFilterUtils::boundedDimensionFilters(720), QStringList({"[height<=720]", "[width<=720]"}));
    EXPECT_EQ(ResolutionFilterUtils::boundedDimensionFilters(720, true), QStringList({"[height=720]", "[width=720]"}));
    EXPECT_EQ(ResolutionFilterUtils::boundedDimensionFilters(720, true, false), QStringList({"[height=720]"}));
    // Without the plain width filter, portrait video is caught by a pair: 720x1280 has width 720
    // and a height of at least 720. The question mark in the other filter also lets through
    // formats whose height is unknown.
    EXPECT_EQ(ResolutionFilterUtils::boundedDimensionFilters(720, false, false),
              QStringList({"[width<=720][height>=720]", "[height<=?720]"}));
    // No height gives the base selector back as a list of one, so a caller can loop over the
    // result without a special case.
    EXPECT_EQ(ResolutionFilterUtils::boundedSelectorVariants("best", std::nullopt), QStringList({"best"}));
}

TEST(FormatSelection, HeightsOfQualityLabels)
{
    struct Case {
        const char* label;
        std::optional<int> height;
    };
    // Of two dimensions the smaller counts, so 1920 × 1080 and 1080x1920 both give 1080. A
    // trailing frame rate is ignored, as in 8K60. The k of a bitrate is no resolution, and a
    // keyword must stand apart: uhd-stream is read, video4k is not.
    const Case cases[] = {
        {"720P", 720},           {"1080p60", 1080},   {"1920 \u00d7 1080", 1080}, {"1080x1920", 1080},
        {"4K", 2160},            {"QHD", 1440},       {"144p", 144},              {"Audio 128k", std::nullopt},
        {"", std::nullopt},      {"   ", std::nullopt}, {"8K60 HDR", 4320},        {"uhd-stream", 2160},
        {"video4k", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QualityResolutionParser::parseHeight(QString::fromUtf8(c.label)), c.height) << c.label;
    // The media type decides before the text does: the same 720p label gives a height for video
    // and none for audio.
    EXPECT_EQ(QualityResolutionParser::heightForQuality(Quality{.qualityText = "720p", .mediaType = MediaType::video}), 720);
    EXPECT_FALSE(QualityResolutionParser::heightForQuality(Quality{.qualityText = "720p", .mediaType = MediaType::audio}));
}

TEST(FormatSelection, WarningsCompareByTheirLabels)
{
    const FormatSelectionWarning a{.requestedLabel = "1080p", .chosenLabel = "720p"};
    FormatSelectionWarning b = a;
    // A different messageKey leaves the two equal, since only the labels take part in the
    // comparison.
    b.messageKey = "other";
    EXPECT_EQ(a, b);
    EXPECT_NE(a, (FormatSelectionWarning{.requestedLabel = "1080p", .chosenLabel = "480p"}));
    // Equal warnings must hash alike, or QSet and QHash would treat them as different entries.
    EXPECT_EQ(qHash(a), qHash(FormatSelectionWarning{.requestedLabel = "1080p", .chosenLabel = "720p"}));
}

} // namespace

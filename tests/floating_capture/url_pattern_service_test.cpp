/*
 * Checks how copied text is sorted into platform, kind, id, start time and playlist, and how a
 * time text becomes a duration. Both tests walk a table whose rows hold an input and the complete
 * expected result, so a new link form is covered by adding a row. No network or shared state is
 * involved.
 */
#include "features/floating_capture/domain/url_pattern_service.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

TEST(UrlPatternServiceTest, ClassifiesPlatformKindIdsAndStartOffsets)
{
    // Typed empty values for the rows: an id or playlist, or a start time, that must be absent
    // from the result.
    const std::optional<QString> none;
    const std::optional<microseconds> noTime;
    // In the first row the upper-case scheme and the outer spaces are accepted and 1m30s gives 90
    // seconds. In the youtu.be row the id is the first eleven characters, with "extra" dropped.
    const struct {
        const char* text;
        VideoPlatform platform;
        UrlType type;
        std::optional<QString> id;
        // Zero and absent differ: t=0 expects a start of 0 seconds, while t=abc expects none, even
        // with start=30 behind it.
        std::optional<microseconds> timestamp;
        // A video inside a playlist carries this beside its own id, whereas a playlist page has
        // the list's id in both places.
        std::optional<QString> playlist;
    } cases[] = {
        {"  HTTPS://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL1&t=1m30s  ", VideoPlatform::youtube, UrlType::video,
         QString("dQw4w9WgXcQ"), seconds(90), QString("PL1")},
        {"ftp://www.youtube.com/watch?v=dQw4w9WgXcQ", VideoPlatform::unknown, UrlType::notUrl, none, noTime, none},
        {"www.youtube.com/watch?v=dQw4w9WgXcQ", VideoPlatform::unknown, UrlType::notUrl, none, noTime, none},
        {"", VideoPlatform::unknown, UrlType::notUrl, none, noTime, none},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=abc&start=30", VideoPlatform::youtube, UrlType::video,
         QString("dQw4w9WgXcQ"), noTime, none},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ#t=2m", VideoPlatform::youtube, UrlType::video,
         QString("dQw4w9WgXcQ"), seconds(120), none},
        // A start the query names but does not say leaves the later keys alone, not the fragment.
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=abc&start=30#t=2m", VideoPlatform::youtube, UrlType::video,
         QString("dQw4w9WgXcQ"), seconds(120), none},
        {"https://youtu.be/dQw4w9WgXcQextra?t=0", VideoPlatform::youtube, UrlType::video, QString("dQw4w9WgXcQ"),
         seconds(0), none},
        {"https://www.youtube.com/results?search_query=cats", VideoPlatform::youtube, UrlType::search, none, noTime, none},
        {"https://www.youtube.com/results", VideoPlatform::youtube, UrlType::unknown, none, noTime, none},
        {"https://www.youtube.com/playlist?list=PLabc", VideoPlatform::youtube, UrlType::playlist, QString("PLabc"), noTime,
         QString("PLabc")},
        {"https://www.youtube.com/@name/videos", VideoPlatform::youtube, UrlType::channel, none, noTime, none},
        {"https://www.youtube.com/shorts/abcdefghijk", VideoPlatform::youtube, UrlType::video, QString("abcdefghijk"),
         noTime, none},
        {"https://www.youtube.com/live/abcdefghijk?t=1h", VideoPlatform::youtube, UrlType::live, QString("abcdefghijk"),
         seconds(3600), none},
        {"https://vm.tiktok.com/ZMabc/", VideoPlatform::tiktok, UrlType::video, none, noTime, none},
        {"https://www.tiktok.com/@user/photo/123", VideoPlatform::tiktok, UrlType::video, QString("123"), noTime, none},
        {"https://www.tiktok.com/@user", VideoPlatform::tiktok, UrlType::channel, none, noTime, none},
        {"https://www.tiktok.com/@user/", VideoPlatform::tiktok, UrlType::channel, none, noTime, none},
        {"https://www.tiktok.com/tag/x", VideoPlatform::tiktok, UrlType::unknown, none, noTime, none},
        {"https://x.com/someone/status/1234", VideoPlatform::twitter, UrlType::video, QString("1234"), noTime, none},
        {"https://twitter.com/someone", VideoPlatform::twitter, UrlType::channel, none, noTime, none},
        {"https://www.reddit.com/r/videos/comments/AbC1", VideoPlatform::reddit, UrlType::channel, none, noTime, none},
        {"https://www.reddit.com/r/videos/comments/abc1/title", VideoPlatform::reddit, UrlType::video, QString("abc1"),
         noTime, none},
        {"https://vimeo.com/123456/", VideoPlatform::vimeo, UrlType::video, QString("123456"), noTime, none},
        {"https://vimeo.com/123456#t=1h30", VideoPlatform::vimeo, UrlType::video, QString("123456"), seconds(3600), none},
        {"https://vimeo.com/channels/x/123", VideoPlatform::vimeo, UrlType::channel, none, noTime, none},
        {"https://vimeo.com/user123", VideoPlatform::vimeo, UrlType::channel, none, noTime, none},
        {"https://vimeo.com/about", VideoPlatform::vimeo, UrlType::unknown, none, noTime, none},
        {"https://www.instagram.com/someone/", VideoPlatform::instagram, UrlType::video, none, noTime, none},
        {"https://media.example.org/watch/1", VideoPlatform::unknown, UrlType::unknown, none, noTime, none},
    };
    // The trace names the row's text, so a failure among these rows can be found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const UrlClassification result = UrlPatternService::classify(QString::fromUtf8(c.text));
        EXPECT_EQ(result.platform, c.platform);
        EXPECT_EQ(result.urlType, c.type);
        EXPECT_EQ(result.id, c.id);
        EXPECT_EQ(result.timestamp, c.timestamp);
        EXPECT_EQ(result.playlistId, c.playlist);
        // The link is kept as typed apart from the outer spaces: the first row keeps its HTTPS in
        // capitals, and text that is no link is returned too.
        EXPECT_EQ(result.rawUrl, QString::fromUtf8(c.text).trimmed());
    }
}

// A bare "0" is a real start, but "0h0m0s" says nothing. "2m5s" gives 2 * 60 + 5 = 125 seconds,
// and "1h30" gives 3600 because the 30 has no unit. Text in front of the number, as in "x1h",
// yields no value.
TEST(UrlPatternServiceTest, TimeTextsCountSecondsOrUnitsAndSayNothingWhenAllAreZero)
{
    const struct {
        const char* text;
        // An empty optional stands for a text that names no time, which callers must keep apart
        // from zero seconds.
        std::optional<microseconds> expected;
    } cases[] = {
        {"0", seconds(0)},      {"75", seconds(75)}, {"0h0m0s", std::nullopt}, {"1h", seconds(3600)},
        {"x1h", std::nullopt},  {"1h30", seconds(3600)}, {"2m5s", seconds(125)}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlPatternService::parseTimeString(QString::fromLatin1(c.text)), c.expected) << c.text;
}

} // namespace
} // namespace tarvo

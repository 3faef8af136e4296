// The values search and discovery pass around: a result's derived texts and thumbnails, and the
// filters' matching of length and upload date.

#include "core/l10n/localization.h"
#include "features/youtube_search/domain/youtube_search_filters.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Fixes what a search result derives from its raw fields and which results the filters let
// through. The moment of judging is passed in as kNow rather than read from the system clock, so
// texts such as "Today" come out the same on each run. Dates that depend on it are written through
// daysAgo. The filter tests sit on the boundaries, one value on each side, because an off-by-one
// there would be hard to notice in use.
const QDateTime kNow(QDate(2026, 3, 10), QTime(15, 0), Qt::LocalTime);

// Gives the eight-digit form the uploadDate field carries: daysAgo(10) is "20260228", as February
// 2026 has 28 days.
QString daysAgo(int days) { return kNow.date().addDays(-days).toString(QStringLiteral("yyyyMMdd")); }

TEST(YouTubeSearchResultTest, ChannelsAreTheLengthlessChannelPages)
{
    YouTubeSearchResult r{.id = "UC1", .url = "https://www.youtube.com/@handle"};
    // A length of 0 counts as no length. With 30 seconds the same handle address is no longer a
    // channel, so address and length decide together.
    r.durationSeconds = 0;
    EXPECT_TRUE(r.isChannel());
    r.durationSeconds = 30;
    EXPECT_FALSE(r.isChannel());
    for (const char* url : {"https://www.youtube.com/channel/UC1", "https://www.youtube.com/user/x", "https://www.youtube.com/c/x"})
        EXPECT_TRUE((YouTubeSearchResult{.url = url}).isChannel()) << url;
    EXPECT_FALSE((YouTubeSearchResult{.url = "https://www.youtube.com/watch?v=abc"}).isChannel());
}

TEST(YouTubeSearchResultTest, DurationViewsAndUploadDateTexts)
{
    // Counts are written in the language on show.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    // Hours appear only from 3600 seconds and are not padded, while minutes are: 3725 is 1 hour, 2
    // minutes and 5 seconds.
    const QList<std::pair<qint64, QString>> durations{{0, "00:00"}, {59, "00:59"}, {245, "04:05"},
                                                      {3600, "1:00:00"}, {3725, "1:02:05"}, {36000, "10:00:00"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ((YouTubeSearchResult{.durationSeconds = seconds}).formattedDuration(), text);
    // The unit is chosen before rounding: 999999 is below a million, so it is divided by 1000 and
    // 999.999 rounds to "1000.0K".
    const QList<std::pair<qint64, QString>> views{{999, "999 views"},          {1000, "1.0K views"},
                                                  {1500, "1.5K views"},        {999999, "1000.0K views"},
                                                  {1000000, "1.0M views"},     {2500000000, "2.5B views"}};
    for (const auto& [count, text] : views)
        EXPECT_EQ((YouTubeSearchResult{.viewCount = count}).formattedViewCount(), text);
    // An unset length gives an empty text, unlike a length of 0, which gives "00:00".
    EXPECT_TRUE(YouTubeSearchResult{}.formattedDuration().isEmpty());

    // Text that is not eight digits comes back as it is; "2026ab01" has the right size but holds
    // letters. Units are cut down, not rounded: 45 days is 1 month, 800 days is 2 years.
    const QList<std::pair<QString, QString>> dates{{"3 days ago", "3 days ago"}, {"2026-03-01", "2026-03-01"},
                                                   {"2026ab01", "2026ab01"},     {daysAgo(0), "Today"},
                                                   {daysAgo(1), "1 day ago"},    {daysAgo(5), "5 days ago"},
                                                   {daysAgo(10), "1 weeks ago"}, {daysAgo(45), "1 months ago"},
                                                   {daysAgo(800), "2 years ago"},
                                                   // Days and months past their end carry over: 3 March, 2 February.
                                                   {"20260231", "1 weeks ago"},  {"20260133", "1 months ago"}};
    for (const auto& [date, text] : dates)
        EXPECT_EQ((YouTubeSearchResult{.uploadDate = date}).formattedUploadDate(kNow), text) << date.toStdString();
}

TEST(YouTubeSearchResultTest, ThumbnailsOfYouTubeVideosAreRebuiltOthersKept)
{
    YouTubeSearchResult video{.id = "abcdefghijk", .thumbnail = "https://i.ytimg.com/vi/abcdefghijk/default.jpg",
                              .url = "https://www.youtube.com/watch?v=abcdefghijk"};
    EXPECT_EQ(video.highQualityThumbnail(), QStringLiteral("https://i.ytimg.com/vi/abcdefghijk/mqdefault.jpg"));
    EXPECT_EQ(video.maxResThumbnail(), QStringLiteral("https://i.ytimg.com/vi/abcdefghijk/maxresdefault.jpg"));
    YouTubeSearchResult noId = video;
    noId.id.clear();
    EXPECT_EQ(noId.highQualityThumbnail(), video.thumbnail);
    YouTubeSearchResult elsewhere = video;
    // The page address and id still name a YouTube video here, so it is the picture's own address
    // that decides whether it is rebuilt.
    elsewhere.thumbnail = QStringLiteral("https://cdn.example/pic.jpg");
    EXPECT_EQ(elsewhere.maxResThumbnail(), elsewhere.thumbnail);
    // An empty picture address yields no value at all, not an empty string.
    EXPECT_FALSE((YouTubeSearchResult{.id = "x", .thumbnail = ""}).highQualityThumbnail());
    EXPECT_TRUE(video.toString().startsWith("YouTubeSearchResult(id: abcdefghijk, title: , channel: null"));
}

TEST(YouTubeSearchFiltersTest, LengthAndUploadDateFilters)
{
    const auto withLength = [](qint64 s) { return YouTubeSearchResult{.durationSeconds = s}; };
    // A nullopt argument keeps the current value, so only the length filter differs from the
    // defaults.
    const YouTubeSearchFilters shortOnly = kDefaultSearchFilters.copyWith(std::nullopt, SearchDuration::short_);
    EXPECT_TRUE(shortOnly.matches(withLength(239), kNow));
    EXPECT_FALSE(shortOnly.matches(withLength(240), kNow));
    EXPECT_FALSE(shortOnly.matches(YouTubeSearchResult{}, kNow)) << "no length, no match";
    // Medium includes both ends, 240 and 1200 seconds; 240 is the first length that is no longer
    // short.
    const YouTubeSearchFilters medium = kDefaultSearchFilters.copyWith(std::nullopt, SearchDuration::medium);
    EXPECT_TRUE(medium.matches(withLength(240), kNow));
    EXPECT_TRUE(medium.matches(withLength(1200), kNow));
    EXPECT_FALSE(medium.matches(withLength(1201), kNow));

    const YouTubeSearchFilters today = kDefaultSearchFilters.copyWith(std::nullopt, std::nullopt, SearchUploadDate::today);
    // A missing date passes the date filter, whereas a missing length fails the length filter.
    EXPECT_TRUE(today.matches(YouTubeSearchResult{}, kNow));
    EXPECT_TRUE(today.matches(YouTubeSearchResult{.uploadDate = daysAgo(0)}, kNow));
    EXPECT_FALSE(today.matches(YouTubeSearchResult{.uploadDate = daysAgo(1)}, kNow));
    // Carried over to 3 March, this is a readable date and is refused; the word on the next line
    // cannot be read as a date and passes like a missing one.
    EXPECT_FALSE(today.matches(YouTubeSearchResult{.uploadDate = "20260231"}, kNow));
    EXPECT_TRUE(today.matches(YouTubeSearchResult{.uploadDate = QStringLiteral("yesterday")}, kNow));
    const YouTubeSearchFilters week = kDefaultSearchFilters.copyWith(std::nullopt, std::nullopt, SearchUploadDate::thisWeek);
    // Counted from its midnight, this date lies 7 days and 15 hours before kNow, yet it still
    // belongs to the week.
    EXPECT_TRUE(week.matches(YouTubeSearchResult{.uploadDate = daysAgo(7)}, kNow));
    EXPECT_FALSE(week.matches(YouTubeSearchResult{.uploadDate = daysAgo(8)}, kNow));

    EXPECT_EQ(kDefaultSearchFilters.copyWith(), kDefaultSearchFilters);
    EXPECT_EQ(toString(SearchSortBy::relevance), "SearchSortBy.relevance");
    // The enumerator's trailing underscore, needed because long is a C++ keyword, does not show in
    // the text.
    EXPECT_EQ(toString(SearchDuration::long_), "SearchDuration.long");
    EXPECT_EQ(toString(SearchUploadDate::thisYear), "SearchUploadDate.thisYear");
}

} // namespace
} // namespace tarvo::test

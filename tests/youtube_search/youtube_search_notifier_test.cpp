// The search state over the real search repository, whose native search is a table of numbered
// videos: paging by asking again for more, answers of superseded searches, the channel a query
// names, and filters that keep that channel first.

#include "features/youtube_search/presentation/youtube_search_notifier.h"
#include "support/await.h"
#include "support/fake_clock.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Drives the search notifier through its calls and reads the outcome from its state, with a lambda
// answering in place of the native search. Fields of the fixture steer that lambda (available,
// failing, hold, channelInAnswer) or record what reached it (asked, proxies), so a test sets the
// former before it searches. Held searches wait at gates until release opens them, which lets a
// test overlap several. Each video's fields follow from its number, so paging, order and filtering
// can be read off the results.
YouTubeSearchResultDto numberedVideo(int n)
{
    YouTubeSearchResultDto dto;
    // Padding to eight digits gives ids of one length: 7 becomes "vid00000007".
    dto.id = QStringLiteral("vid%1").arg(n, 8, 10, QLatin1Char('0'));
    dto.title = QStringLiteral("Result %1").arg(n);
    dto.url = QStringLiteral("https://www.youtube.com/watch?v=") + dto.id;
    // Odd numbers last 120 seconds and even ones 1800, so the short filter keeps exactly the odd
    // videos.
    dto.durationSeconds = uint64_t(n % 2 ? 120 : 1800);
    // Views grow with the number, so sorting by views reverses the fetch order.
    dto.viewCount = uint64_t(1000 * n);
    dto.channel = QStringLiteral("Channel %1").arg(n % 3);
    dto.channelId = QStringLiteral("UC%1").arg(n % 3);
    return dto;
}

class YouTubeSearchNotifierTest : public ::testing::Test {
protected:
    YouTubeSearchNotifierTest()
        : clock(std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)))
    {
        // This lambda is a coroutine: after a suspension it still reaches the fixture through its
        // own closure, so the closure must outlive a held call. The parameters are taken by value
        // because references could dangle by then.
        auto search = [this](QString, QString query, uint32_t max, std::optional<QString> proxy,
                             std::optional<QString>) -> QCoro::Task<QList<YouTubeSearchResultDto>> {
            // Recorded before the gate, so calls still being held are counted too.
            asked << std::pair<QString, int>(query, int(max));
            proxies << proxy;
            if (hold) {
                // Each held call has its own gate, and the list keeps it reachable for release.
                auto gate = std::make_shared<QPromise<void>>();
                gate->start();
                gates << gate;
                // Raised after the gate is listed, so a test that has seen held reach a number can
                // already release that many.
                ++held;
                QFuture<void> opened = gate->future();
                co_await opened;
            }
            // The fields below the gate are read once it opens, so a held call answers by their
            // values at that time, not at the time of asking.
            if (failing.contains(query))
                throw Exception(QStringLiteral("no network"));
            QList<YouTubeSearchResultDto> entries;
            for (int n = 1; n <= int(max) && n <= available; ++n)
                entries << numberedVideo(n);
            // Goes in third, behind two videos, so at least two entries must be there already. The
            // answer grows by one: 20 asked for gives 21.
            if (query.startsWith(QLatin1Char('@')) && channelInAnswer)
                entries.insert(2, channelDto());
            co_return entries;
        };
        repository = std::make_shared<YouTubeSearchRepository>(QStringLiteral("yt-dlp"), std::nullopt, clock, search);
        YouTubeSearchNotifier::Dependencies deps;
        deps.repository = [this]() -> QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> {
            std::shared_ptr<YouTubeSearchRepository> shared = repository;
            co_return shared;
        };
        // Reads the field on each call, so a proxy set after construction still takes effect.
        deps.proxyResolver = [this] { return proxy; };
        deps.channelMetadata = [this](QString url, std::optional<QString>) -> QCoro::Task<Result<ChannelInfo>> {
            metadataAsked << url;
            // Unset metadata makes the lookup fail, which is the default for a test.
            if (!metadata)
                co_return Result<ChannelInfo>::failure(Exception(QStringLiteral("none")));
            const ChannelInfo info = *metadata;
            co_return Result<ChannelInfo>::success(info);
        };
        deps.clock = clock;
        notifier = std::make_unique<YouTubeSearchNotifier>(std::move(deps));
    }
    // The id and channelId differ in case and the address uses the handle, so recognising this as
    // the channel of "@skyline" cannot rest on exact equality of ids.
    static YouTubeSearchResultDto channelDto()
    {
        YouTubeSearchResultDto dto;
        dto.id = QStringLiteral("UCSkyline");
        dto.title = QStringLiteral("Skyline");
        dto.channelId = QStringLiteral("ucskyline");
        dto.url = QStringLiteral("https://www.youtube.com/@skyline");
        return dto;
    }
    QStringList ids() const
    {
        QStringList out;
        for (const YouTubeSearchResult& r : notifier->state().results)
            out << r.id;
        return out;
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<YouTubeSearchRepository> repository;
    std::unique_ptr<YouTubeSearchNotifier> notifier;
    QList<std::pair<QString, int>> asked;
    QList<std::optional<QString>> proxies;
    QStringList failing;
    QStringList metadataAsked;
    std::optional<ChannelInfo> metadata;
    std::optional<QString> proxy;
    int available = 50;
    bool channelInAnswer = false;
    bool hold = false;
    int held = 0;
    QList<std::shared_ptr<QPromise<void>>> gates;
    // The count runs from the first gate ever made, not from the last release. Gates already open
    // are skipped, so release(3) after release(2) opens just the third.
    void release(int count)
    {
        for (int i = 0; i < count && i < gates.size(); ++i)
            if (!gates[i]->future().isFinished())
                gates[i]->finish();
    }
};

TEST_F(YouTubeSearchNotifierTest, PagesAskAgainForTwentyMoreUpToTheRepositorysFifty)
{
    struct Step {
        int asks;
        int shown;
        bool hasMore;
    };
    proxy = QStringLiteral("http://127.0.0.1:1");
    awaitTask(notifier->search(QStringLiteral("  cats  ")));
    EXPECT_EQ(notifier->state().query, "cats");
    // A page is fetched by asking for the whole list again with a higher count: 20, 40, then 50
    // where 60 would be next. Reaching 50 ends the paging.
    const QList<Step> steps{{20, 20, true}, {40, 40, true}, {50, 50, false}};
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (i > 0)
            awaitTask(notifier->loadMore());
        ASSERT_EQ(asked.size(), i + 1);
        EXPECT_EQ(asked.last().second, steps[i].asks) << "step " << i;
        EXPECT_EQ(notifier->state().results.size(), steps[i].shown) << "step " << i;
        EXPECT_EQ(notifier->state().hasMore, steps[i].hasMore) << "step " << i;
        EXPECT_EQ(notifier->state().currentPage, i + 1);
    }
    // The second answer starts again at video 1; had it been appended whole, video 1 would stand
    // at this place.
    EXPECT_EQ(notifier->state().results.at(20).id, numberedVideo(21).id) << "only entries beyond those fetched";
    awaitTask(notifier->loadMore());
    EXPECT_EQ(asked.size(), 3) << "nothing more to ask for";
    EXPECT_EQ(proxies, (QList<std::optional<QString>>(3, proxy))) << "pages keep the search's proxy";

    // An answer shorter than the 20 asked for means the source is exhausted, while exactly 20
    // leaves the possibility of more.
    available = 19;
    awaitTask(notifier->search(QStringLiteral("dogs")));
    EXPECT_FALSE(notifier->state().hasMore) << "19 entries: no further page";
    available = 20;
    awaitTask(notifier->search(QStringLiteral("dogs")));
    EXPECT_TRUE(notifier->state().hasMore);
    failing << QStringLiteral("dogs");
    awaitTask(notifier->loadMore());
    EXPECT_EQ(notifier->state().results.size(), 20) << "a failed page keeps what was shown";
    // Since hasMore survives the failure, the same page can be asked for again.
    EXPECT_TRUE(notifier->state().hasMore);
    EXPECT_TRUE(notifier->state().error);
}

TEST_F(YouTubeSearchNotifierTest, AnswersOfSupersededSearchesAreDropped)
{
    hold = true;
    QCoro::Task<> first = notifier->search(QStringLiteral("first"));
    QCoro::Task<> second = notifier->search(QStringLiteral("second"));
    // Both searches must be waiting at their gates before any opens, or they would run one after
    // the other and nothing would be superseded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held == 2; }, 5000));
    release(2);
    awaitTask(std::move(second));
    awaitTask(std::move(first));
    EXPECT_EQ(notifier->state().query, "second");
    EXPECT_EQ(notifier->state().results.size(), 20);

    // A blank search goes idle; the answer still on its way is dropped.
    QCoro::Task<> third = notifier->search(QStringLiteral("third"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held == 3; }, 5000));
    // hold is still set, so this can finish only because a blank query never reaches the search.
    awaitTask(notifier->search(QStringLiteral("   ")));
    release(3);
    awaitTask(std::move(third));
    EXPECT_EQ(notifier->state(), YouTubeSearchState{});
}

TEST_F(YouTubeSearchNotifierTest, AQueryThatNamesAChannelPutsThatChannelFirst)
{
    struct Case {
        QString query;
        std::optional<QString> url;
    };
    // A bare "@" has no handle, and a watch address names a video. A missing scheme becomes https,
    // while host and query string stay as typed. A handle on a foreign host does not count.
    const QList<Case> cases{
        {QStringLiteral("@a"), QStringLiteral("https://www.youtube.com/@a")},
        {QStringLiteral("@"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/watch?v=abc"), std::nullopt},
        {QStringLiteral("youtube.com/@skyline"), QStringLiteral("https://youtube.com/@skyline")},
        {QStringLiteral("www.youtube.com/channel/UC1"), QStringLiteral("https://www.youtube.com/channel/UC1")},
        {QStringLiteral("https://music.youtube.com/c/name?x=1"), QStringLiteral("https://music.youtube.com/c/name?x=1")},
        {QStringLiteral("https://example.com/@skyline"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YouTubeSearchNotifier::channelSearchUrlForQuery(c.query), c.url) << c.query.toStdString();

    // The search fails: the lead built from the address alone, no error; then its details arrive.
    failing << QStringLiteral("@skyline");
    metadata = ChannelInfo{.id = QStringLiteral("UCsky"), .title = QStringLiteral("Skyline Films"),
                           .thumbnail = QStringLiteral("https://i/avatar.jpg"),
                           .webpageUrl = QStringLiteral("https://www.youtube.com/@skyline")};
    awaitTask(notifier->search(QStringLiteral("@skyline")));
    // Gives the event loop a turn, so that a details lookup begun by the search can get under way
    // before metadataAsked is read.
    QTest::qWait(0);
    ASSERT_EQ(notifier->state().results.size(), 1);
    EXPECT_FALSE(notifier->state().error);
    EXPECT_FALSE(notifier->state().hasMore);
    EXPECT_EQ(metadataAsked, QStringList{"https://www.youtube.com/@skyline"});
    // The details may come in after the search's own task has ended, hence the polling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().results.first().title == "Skyline Films"; }, 5000));
    EXPECT_EQ(notifier->state().results.first().thumbnail, "https://i/avatar.jpg");

    // Without details: the token is the id and the handle without "@" the title.
    metadata.reset();
    failing << QStringLiteral("@harbour");
    awaitTask(notifier->search(QStringLiteral("@harbour")));
    EXPECT_EQ(notifier->state().results.first().id, "harbour");
    EXPECT_EQ(notifier->state().results.first().title, "harbour");

    // The answer holds the same channel third: it moves first, once, and stays first under a
    // duration filter that drops every long video.
    failing.clear();
    channelInAnswer = true;
    awaitTask(notifier->search(QStringLiteral("@skyline")));
    ASSERT_FALSE(notifier->state().results.isEmpty());
    // This id is the one in the answer; a lead built from the address alone would carry the bare
    // handle, as "harbour" did above.
    EXPECT_EQ(notifier->state().results.first().id, "UCSkyline");
    int channels = 0;
    for (const YouTubeSearchResult& r : notifier->state().results)
        channels += r.isChannel();
    // Two would mean that the entry had been copied to the front without leaving its old place.
    EXPECT_EQ(channels, 1);
    // A channel has no length and so fails a length filter by itself; the lead stays because it is
    // exempt.
    notifier->updateFilters(kDefaultSearchFilters.copyWith(std::nullopt, SearchDuration::short_));
    EXPECT_EQ(notifier->state().results.first().id, "UCSkyline");
    // Starts at 1 because the lead has no duration to dereference.
    for (qsizetype i = 1; i < notifier->state().results.size(); ++i)
        EXPECT_LT(*notifier->state().results.at(i).durationSeconds, 240);
    // Built from the defaults, so the short filter is gone again and video 20, with 1800 seconds
    // and 20000 views, can come back.
    notifier->updateFilters(kDefaultSearchFilters.copyWith(SearchSortBy::viewCount));
    EXPECT_EQ(notifier->state().results.at(1).id, numberedVideo(20).id) << "most viewed after the lead";
    notifier->updateFilters(kDefaultSearchFilters);
    // Filtering and sorting leave allResults untouched, which is what makes the fetch order
    // recoverable.
    EXPECT_EQ(notifier->state().results, notifier->state().allResults) << "back in fetch order";

    // A channel-only search starts from the default filters.
    notifier->updateFilters(kDefaultSearchFilters.copyWith(SearchSortBy::viewCount));
    awaitTask(notifier->search(QStringLiteral("music"), true));
    EXPECT_EQ(notifier->state().filters, kDefaultSearchFilters);
}

TEST(ChannelSearchResults, OneChannelPerUploaderInOrderOfFirstAppearance)
{
    // This id and the next differ only in case and count as one uploader; the address keeps the
    // spelling met first.
    YouTubeSearchResult a{.id = "v1", .title = "One", .channel = "Skyline", .channelId = "UCsky", .url = "u1"};
    YouTubeSearchResult b{.id = "v2", .title = "Two", .channel = "Skyline", .channelId = "UCSKY", .url = "u2"};
    // Without a channel name there is no title to show, so this uploader is left out despite its
    // id.
    YouTubeSearchResult none{.id = "v3", .title = "Three", .channel = "", .channelId = "UCx", .url = "u3"};
    YouTubeSearchResult other{.id = "v4", .title = "Four", .channel = "Harbour", .channelId = "@harbour", .url = "u4"};
    const QList<YouTubeSearchResult> channels = channelSearchResults({a, none, b, other});
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels.first().title, "Skyline");
    EXPECT_EQ(channels.first().url, "https://www.youtube.com/channel/UCsky");
    // A channelId that is a handle goes straight after the host, without "/channel/".
    EXPECT_EQ(channels.last().url, "https://www.youtube.com/@harbour");
}

} // namespace
} // namespace tarvo::test

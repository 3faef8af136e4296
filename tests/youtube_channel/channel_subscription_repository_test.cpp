// Following and scanning sources through the real native library and a real SQLite file: a fake
// yt-dlp replays channel listings that gain uploads between scans; Instagram pages come from a
// loader standing in for gallery-dl. Then the channel URL normalisation.

#include "bridge/native_lib.h"
#include "bridge/native_library.h"
#include "core/database/app_database.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"
#include "features/youtube_channel/data/channel_subscription_repository_impl.h"
#include "features/youtube_channel/data/youtube_channel_repository.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

const QString kChannelUrl = QStringLiteral("https://www.youtube.com/@chan");
const QString kTikTokUrl = QStringLiteral("https://www.tiktok.com/@dancer");

// Both ends are included: idsFrom(1, 3) gives v1, v2, v3. Listings run from the newest entry down,
// so v1 is the latest upload, not the oldest.
QStringList idsFrom(int first, int last, const QString& prefix = QStringLiteral("v"))
{
    QStringList ids;
    for (int n = first; n <= last; ++n)
        ids << prefix + QString::number(n);
    return ids;
}

// Tests describe a channel with setChannel or setListing, let the repository follow or scan it,
// then read the outcome back from the database and the run log. The listing has to be written
// before the call that reads it.
class ChannelSubscriptionRepositoryTest : public TempEnvTest {
protected:
    ChannelSubscriptionRepositoryTest()
        : clock(std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC))),
          database(std::make_shared<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")})),
          local(std::make_shared<ChannelSubscriptionLocalDataSource>(*database, clock))
    {
        // The fixture is constructed anew for each test, while the native library is bound once
        // for the whole process.
        static bool bound = false;
        if (!bound) {
            awaitTask(NativeLib::instance().init(NativeExternalLibrary::open(nativeLibraryPath())));
            bound = true;
        }
        // The script learns from the environment where its listings are and where to log its runs;
        // both paths lie in this test's own folder.
        qputenv("FAKE_CHANNELS", env.path("channels.json").toUtf8());
        qputenv("FAKE_YTDLP_LOG", env.path("runs.jsonl").toUtf8());
        youtube = std::make_shared<YouTubeChannelRepository>(fixturesDir() + QStringLiteral("/youtube_channel/fake-yt-dlp"),
                                                             std::nullopt, std::nullopt, clock);
        ChannelSubscriptionRepositoryImpl::Dependencies deps;
        deps.localDataSource = local;
        deps.youtubeChannelRepository = youtube;
        deps.channelLoader = [this](QString url, int start, int end, std::optional<QString> proxy) {
            return youtube->getChannelInfo(url, start, end, proxy);
        };
        // The login flag and the page are read at the time of the call, so a test can follow a
        // profile and then put it behind the wall. The failure comes as a result value, not as an
        // exception.
        deps.instagramProfileLoader = [this](QString, int start, int end, std::optional<QString>)
            -> QCoro::Task<Result<InstagramProfilePage>> {
            if (instagramLoginWall)
                co_return Result<InstagramProfilePage>::failure(
                    GalleryDlException(QStringLiteral("login required"), GalleryDlErrorType::loginRequired));
            InstagramProfilePage page = instagramPage;
            // The range is counted from 1 with both ends included, while mid takes an offset from
            // 0 and a length: posts 1 to 15 become mid(0, 15). A range past the end yields fewer
            // posts.
            page.posts = page.posts.mid(start - 1, end - start + 1);
            co_return Result<InstagramProfilePage>::success(page);
        };
        deps.proxyUrlResolver = [] { return std::optional<QString>(); };
        deps.clock = clock;
        repository = std::make_unique<ChannelSubscriptionRepositoryImpl>(std::move(deps));
    }
    ~ChannelSubscriptionRepositoryTest() override
    {
        qunsetenv("FAKE_CHANNELS");
        qunsetenv("FAKE_YTDLP_LOG");
    }

    // Replaces one channel and writes the whole set again, so channels set earlier stay listed. An
    // object with a "fail" key in place of the entries makes the listing fail.
    void setChannel(const QString& key, QJsonObject channel)
    {
        channels.insert(key, channel);
        QFile file(env.path("channels.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(channels).toJson());
    }
    void setListing(const QString& key, const QStringList& ids, const QString& id = QStringLiteral("UCchan"))
    {
        setChannel(key, QJsonObject{{"id", id}, {"title", "Channel " + key}, {"uploader_id", "@" + key},
                                    {"entries", QJsonArray::fromStringList(ids)}});
    }
    // Each run of the script leaves one line in the log, so the difference of two counts tells how
    // many listings a call cost. No log yet means no run.
    int runs() const
    {
        QFile file(env.path("runs.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(file.readAll().count('\n'));
    }
    ChannelInfo youtubeInfo() const
    {
        return {.id = QStringLiteral("UCchan"), .title = QStringLiteral("Chan"), .webpageUrl = kChannelUrl};
    }
    // A missing source fails the test but still returns a default value, so the caller never reads
    // an empty optional.
    SubscribedChannel stored(const QString& id = QStringLiteral("UCchan"))
    {
        const std::optional<SubscribedChannel> source = awaitTask(local->getByChannelId(id));
        EXPECT_TRUE(source);
        return source.value_or(SubscribedChannel{});
    }
    QList<SubscriptionDiscoveredItem> unread()
    {
        QList<SubscriptionDiscoveredItem> items;
        for (const SubscriptionDiscoveredItem& item : awaitTask(local->getUnnotifiedItems()))
            items << item;
        return items;
    }
    // Scans at once, whatever next check time is stored; the schedule decides how the following
    // one is set.
    Result<SubscriptionCheckResult> scan(const QString& id = QStringLiteral("UCchan"),
                                         SubscriptionScanSchedule schedule = SubscriptionScanSchedule::hourly)
    {
        return awaitTask(repository->checkChannel(id, schedule));
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<ChannelSubscriptionLocalDataSource> local;
    std::shared_ptr<YouTubeChannelRepository> youtube;
    std::unique_ptr<ChannelSubscriptionRepositoryImpl> repository;
    QJsonObject channels;
    bool instagramLoginWall = false;
    InstagramProfilePage instagramPage;
};

TEST_F(ChannelSubscriptionRepositoryTest, FollowingStoresABaselineAndLaterUploadsBecomeUnread)
{
    setListing(QStringLiteral("@chan"), idsFrom(1, 10));
    ASSERT_TRUE(awaitTask(repository->subscribe(youtubeInfo())).isSuccess());
    SubscribedChannel source = stored();
    EXPECT_EQ(source.latestVideoId, QStringLiteral("v1"));
    EXPECT_EQ(source.channelHandle, QStringLiteral("@chan")) << "the handle from the channel's own metadata";
    EXPECT_TRUE(unread().isEmpty()) << "what was listed when followed is seen";
    EXPECT_EQ(source.nextCheckAt, clock->now().addSecs(3600));

    const int before = runs();
    ASSERT_TRUE(awaitTask(repository->subscribe(youtubeInfo())).isSuccess());
    EXPECT_EQ(runs(), before) << "following a followed channel again changes nothing";

    // The old cursor v1 is now fourth, so the three entries above it are new.
    setListing(QStringLiteral("@chan"), QStringList{"n3", "n2", "n1"} + idsFrom(1, 10));
    clock->advance(std::chrono::hours(1));
    const Result<SubscriptionCheckResult> found = scan();
    ASSERT_TRUE(found.isSuccess()) << found.exceptionOrNull()->toString().toStdString();
    EXPECT_EQ(found.dataOrNull()->newItemCount, 3);
    QStringList fresh;
    for (const SubscriptionDiscoveredItem& item : unread())
        fresh << item.videoId;
    fresh.sort();
    EXPECT_EQ(fresh, (QStringList{"n1", "n2", "n3"}));
    EXPECT_EQ(stored().latestVideoId, QStringLiteral("n3"));
    // The cursor has moved to n3, now the first entry, so nothing stands above it.
    EXPECT_EQ(awaitTask(repository->checkChannel(QStringLiteral("UCchan"), SubscriptionScanSchedule::hourly))
                  .dataOrNull()
                  ->newItemCount,
              0)
        << "a rescan finds nothing new";
}

TEST_F(ChannelSubscriptionRepositoryTest, TheCursorDecidesWhatIsNewAndWhenTheDeeperPageIsListed)
{
    // The entries above the stored cursor are new. With a1, a2, a3, c the first page answers: 3
    // new, one run. With d1 to d19 above c the first page does not reach it; a second run lists
    // deeper and gives 19. For e1 to e100 the cursor is in neither page, and 15 are taken instead
    // of all. A list of 12 ends without the cursor, so it is not listed deeper: one run, 12 new.
    // The last two also record the miss.
    struct Case {
        const char* name;
        QStringList listing;
        int expectedNew;
        bool deeperPage;
        bool cursorMiss;
    };
    // The baseline cursor is "c".
    const QList<Case> cases{
        {"cursor 4th of 10", QStringList{"a1", "a2", "a3", "c"} + idsFrom(5, 10), 3, false, false},
        {"full page, cursor 20th combined", idsFrom(1, 19, "d") + QStringList{"c"} + idsFrom(21, 40), 19, true, false},
        {"full page, cursor nowhere", idsFrom(1, 100, "e"), 15, true, true},
        {"12 without the cursor", idsFrom(1, 12, "f"), 12, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QStringLiteral("@case%1").arg(n);
        // The increment sits in the second use, so key and id carry the same number, and each case
        // has a source of its own with a fresh cursor.
        const QString id = QStringLiteral("UCcase%1").arg(n++);
        setListing(key, QStringList{"c", "old1"}, id);
        ASSERT_TRUE(awaitTask(repository->subscribe(
                                  {.id = id, .title = QStringLiteral("Case"), .webpageUrl = "https://www.youtube.com/" + key}))
                        .isSuccess());
        // The listing changes after following; had it been in place before, its entries would
        // count as seen.
        setListing(key, c.listing, id);
        const int before = runs();
        const Result<SubscriptionCheckResult> found = scan(id);
        ASSERT_TRUE(found.isSuccess()) << found.exceptionOrNull()->toString().toStdString();
        EXPECT_EQ(found.dataOrNull()->newItemCount, c.expectedNew);
        EXPECT_EQ(runs() - before, c.deeperPage ? 2 : 1);
        const SubscribedChannel source = stored(id);
        // A missed cursor is no failure: the scan succeeds, and the code tells that the count may
        // not cover every upload.
        EXPECT_EQ(source.lastCheckErrorCode,
                  c.cursorMiss ? std::optional<QString>(subscriptionCheckCode::boundedCursorMiss) : std::nullopt);
        // The cursor moves to the newest entry even after a miss, so the next scan has a current
        // mark to look for.
        EXPECT_EQ(source.latestVideoId, c.listing.first());
        awaitTask(local->markItemsNotified([&] {
            QList<qint64> ids;
            for (const SubscriptionDiscoveredItem& item : unread())
                ids << item.id;
            return ids;
        }(), clock->now(), false));
    }
}

TEST_F(ChannelSubscriptionRepositoryTest, FailedScansBackOffAndRecordTheirCode)
{
    setListing(QStringLiteral("@chan"), idsFrom(1, 3));
    ASSERT_TRUE(awaitTask(repository->subscribe(youtubeInfo())).isSuccess());
    setChannel(QStringLiteral("@chan"), QJsonObject{{"fail", "This channel does not exist."}});
    // The wait grows with the failures in a row: 1, 3, 6, then 12 hours, where it stays.
    const QList<int> hours{1, 3, 6, 12, 12};
    for (int expected : hours) {
        SCOPED_TRACE(expected);
        // The clock is not moved between rounds, so each next check is reckoned from the same
        // moment and the growth comes from the failure count alone.
        const QDateTime now = clock->now();
        EXPECT_TRUE(scan().isFailure());
        const SubscribedChannel source = stored();
        EXPECT_EQ(source.nextCheckAt, now.addSecs(qint64(expected) * 3600));
        EXPECT_EQ(source.lastCheckErrorCode, subscriptionCheckCode::sourceCheckFailed);
    }
    EXPECT_EQ(stored().consecutiveFailureCount, 5);
    EXPECT_TRUE(scan(QStringLiteral("UCchan"), SubscriptionScanSchedule::manual).isFailure());
    EXPECT_FALSE(stored().nextCheckAt) << "under the manual schedule a failure leaves no next check";
    // A daily schedule is longer than the first back-offs.
    setListing(QStringLiteral("@chan"), idsFrom(1, 3));
    ASSERT_TRUE(scan().isSuccess());
    setChannel(QStringLiteral("@chan"), QJsonObject{{"fail", "gone"}});
    const QDateTime now = clock->now();
    EXPECT_TRUE(scan(QStringLiteral("UCchan"), SubscriptionScanSchedule::daily).isFailure());
    // The later of the two times wins: even the longest back-off of 12 hours lies before the daily
    // interval of 24.
    EXPECT_EQ(stored().nextCheckAt, now.addSecs(24 * 3600));

    const Result<SubscriptionCheckResult> missing = scan(QStringLiteral("UCnobody"));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_EQ(missing.exceptionOrNull()->message(), "Followed channel no longer exists");
}

TEST_F(ChannelSubscriptionRepositoryTest, PausedSourcesAndBlankFieldsAreRefusedOrSkipped)
{
    const Result<void> blank = awaitTask(repository->subscribe(
        {.id = QStringLiteral("UCx"), .title = QStringLiteral("  "), .webpageUrl = kChannelUrl}));
    ASSERT_TRUE(blank.isFailure());
    EXPECT_EQ(blank.exceptionOrNull()->message(), "Channel title is required");
    EXPECT_EQ(runs(), 0) << "refused before any listing";

    setListing(QStringLiteral("@chan"), idsFrom(1, 3));
    ASSERT_TRUE(awaitTask(repository->subscribe(youtubeInfo())).isSuccess());
    ASSERT_TRUE(awaitTask(repository->setPaused(QStringLiteral("UCchan"), true)).isSuccess());
    // The upload is there to be found, so a count of 0 comes from the pause and not from an
    // unchanged listing.
    setListing(QStringLiteral("@chan"), QStringList{"n1"} + idsFrom(1, 3));
    const int before = runs();
    const Result<SubscriptionCheckResult> paused = scan();
    ASSERT_TRUE(paused.isSuccess());
    EXPECT_EQ(paused.dataOrNull()->newItemCount, 0);
    EXPECT_EQ(runs(), before) << "a paused source is not listed";
}

TEST_F(ChannelSubscriptionRepositoryTest, TikTokCreatorsAreFollowedOnceUnderTheirCreatorId)
{
    // Without a creator id in the metadata the follow is refused; the id "x" passed in is not used
    // as a substitute.
    setChannel(QStringLiteral("@dancer"),
               QJsonObject{{"id", ""}, {"title", "Dancer"}, {"entries", QJsonArray{}}});
    const Result<void> anonymous = awaitTask(repository->subscribe(
        {.id = QStringLiteral("x"), .title = QStringLiteral("Dancer"), .webpageUrl = kTikTokUrl}));
    ASSERT_TRUE(anonymous.isFailure());
    EXPECT_EQ(anonymous.exceptionOrNull()->message(), "TikTok creator identity could not be resolved");

    setChannel(QStringLiteral("@dancer"),
               QJsonObject{{"id", "6800"}, {"title", "Dancer"}, {"entries", QJsonArray{QJsonObject{{"id", "t1"}, {"title", "one"}, {"url", "https://www.tiktok.com/@dancer/video/t1"}}}}});
    // Both rounds pass the id "x", yet the row is stored as "tiktok:6800". Recognising the second
    // follow as a repeat depends on the resolved creator id.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(awaitTask(repository->subscribe(
                                  {.id = QStringLiteral("x"), .title = QStringLiteral("Dancer"), .webpageUrl = kTikTokUrl}))
                        .isSuccess());
    EXPECT_EQ(awaitTask(local->getAllSubscriptions()).size(), 1);
    EXPECT_EQ(stored(QStringLiteral("tiktok:6800")).latestVideoId, QStringLiteral("t1"));

    // A listed entry without a usable URL takes the profile's video page; a blank title a default.
    setChannel(QStringLiteral("@dancer"),
               QJsonObject{{"id", "6800"},
                           {"title", "Dancer"},
                           {"entries", QJsonArray{QJsonObject{{"id", "t2"}, {"title", " "}, {"url", "t2"}},
                                                  QJsonObject{{"id", "t1"}, {"title", "one"}}}}});
    ASSERT_TRUE(scan(QStringLiteral("tiktok:6800")).isSuccess());
    const QList<SubscriptionDiscoveredItem> items = unread();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().sourceUrl, kTikTokUrl + QStringLiteral("/video/t2"));
    EXPECT_EQ(items.first().title, "Untitled video");
}

TEST_F(ChannelSubscriptionRepositoryTest, AnInstagramLoginWallIsRecordedAsAuthenticationRequired)
{
    // The loader serves this page from the member, so it has to be filled before the profile is
    // followed. Its owner id makes the stored key "instagram:4242", and its title replaces the
    // "photos" the caller gave.
    instagramPage.profileUrl = QStringLiteral("https://www.instagram.com/photos/");
    instagramPage.ownerId = QStringLiteral("4242");
    instagramPage.username = QStringLiteral("photos");
    instagramPage.title = QStringLiteral("Photos");
    for (int n = 1; n <= 3; ++n)
        instagramPage.posts << InstagramProfilePost{.id = QStringLiteral("p%1").arg(n),
                                                    .permalink = QStringLiteral("https://www.instagram.com/p/p%1/").arg(n),
                                                    .title = QStringLiteral("Post %1").arg(n)};
    ASSERT_TRUE(awaitTask(repository->subscribe({.id = QStringLiteral("photos"),
                                                 .title = QStringLiteral("photos"),
                                                 .webpageUrl = QStringLiteral("https://www.instagram.com/photos/")}))
                    .isSuccess());
    const SubscribedChannel source = stored(QStringLiteral("instagram:4242"));
    EXPECT_EQ(source.channelName, "Photos");
    EXPECT_EQ(source.latestVideoId, QStringLiteral("p1"));

    // The same profile now answers with a login error, which is stored under its own code rather
    // than the general sourceCheckFailed.
    instagramLoginWall = true;
    EXPECT_TRUE(scan(QStringLiteral("instagram:4242")).isFailure());
    EXPECT_EQ(stored(QStringLiteral("instagram:4242")).lastCheckErrorCode, subscriptionCheckCode::authenticationRequired);
}

TEST_F(ChannelSubscriptionRepositoryTest, CheckingAllScansEverySourceAndCountsTheFailures)
{
    // Each source is followed with x and then gains y, so a scan that works finds exactly one
    // upload.
    for (int n = 0; n < 5; ++n) {
        const QString key = QStringLiteral("@all%1").arg(n);
        setListing(key, QStringList{"x"}, QStringLiteral("UCall%1").arg(n));
        ASSERT_TRUE(awaitTask(repository->subscribe({.id = QStringLiteral("UCall%1").arg(n),
                                                     .title = QStringLiteral("All"),
                                                     .webpageUrl = "https://www.youtube.com/" + key}))
                        .isSuccess());
        setListing(key, QStringList{"y", "x"}, QStringLiteral("UCall%1").arg(n));
    }
    setChannel(QStringLiteral("@all2"), QJsonObject{{"fail", "gone"}});
    // The task is not handed to awaitTask, since this test has to move the clock while the scan is
    // under way.
    auto run = repository->checkAllChannelsForNewVideos();
    // The batches wait half a second on the clock between them.
    bool done = false;
    Result<int> total;
    // Carries the result out of the task and signals the loop. The lambda is a named local because
    // the coroutine reads its references from the closure, which must live until done is set.
    auto wait = [&]() -> QCoro::Task<> {
        total = co_await run;
        done = true;
    };
    wait();
    // Only the pause between batches is moved on; the listings' guards stay far ahead.
    while (!done) {
        QTest::qWait(10);
        const std::optional<QDateTime> due = clock->nextDue();
        // A timer due within 500 ms is taken for the pause between batches. Anything later is left
        // alone, and with no timer pending the loop just waits on.
        if (due && *due <= clock->now().addMSecs(500))
            clock->advance(std::chrono::milliseconds(500));
    }
    // One failing source turns the total into a failure without stopping the rest: 5 sources less
    // 1 leave 4 uploads stored.
    ASSERT_TRUE(total.isFailure());
    EXPECT_EQ(total.exceptionOrNull()->message(), "Failed to check 1 of 5 followed sources");
    EXPECT_EQ(unread().size(), 4) << "the other sources' uploads were stored";
}

TEST(YouTubeChannelUrls, RootAndAboutAddressesOfChannelPages)
{
    // A missing scheme is added; port, query and fragment are dropped. Tab names are taken off the
    // end of the path repeatedly, so /videos/shorts goes entirely, and the match is
    // case-sensitive: /Videos stays. The unclosed bracket in the last two rows makes a host that
    // does not parse; there the text itself is cut, and one tab name at most is removed:
    // /about/videos keeps /about.
    const QList<std::pair<QString, QString>> roots{
        {"www.youtube.com/@name/videos", "https://www.youtube.com/@name"},
        {"https://www.youtube.com/channel/ID/featured/", "https://www.youtube.com/channel/ID"},
        {"https://www.youtube.com/@name/videos/shorts", "https://www.youtube.com/@name"},
        {"https://www.youtube.com/videos", "https://www.youtube.com"},
        {"https://www.youtube.com:8443/@name?si=abc#top", "https://www.youtube.com/@name"},
        {"https://www.youtube.com/@name/Videos", "https://www.youtube.com/@name/Videos"},
        {"  ", ""},
        {"http://[bad/videos/", "http://[bad"},
        {"http://[bad/about/videos", "http://[bad/about"},
    };
    for (const auto& [url, root] : roots)
        EXPECT_EQ(YouTubeChannelRepository::channelRootUrl(url), root) << url.toStdString();
    // The tab is stripped before /about is added, or the result would end in /videos/about.
    EXPECT_EQ(YouTubeChannelRepository::channelAboutUrl("https://www.youtube.com/@name/videos"),
              "https://www.youtube.com/@name/about");
    EXPECT_EQ(YouTubeChannelRepository::channelAboutUrl(""), "");
}

} // namespace
} // namespace tarvo::test

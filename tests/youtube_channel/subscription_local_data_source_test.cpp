/*
 * Drives the subscription data source against a real SQLite file and a hand-set clock, covering
 * following, scanning, pausing, pruning, download admission, scheduling and unfollowing. A typical
 * test follows a channel, feeds it a made-up listing through scan(), then checks what comes back
 * both through the data source and through raw SQL on the same database. The clock is shared with
 * the data source, so moving it in a test changes the times the source stores. The scan helper
 * needs the channel to be followed first, and channel objects already read are snapshots that must
 * be fetched again after a write.
 */
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"

#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"
#include "core/errors/general_errors.h"

#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

class SubscriptionLocalDataSourceTest : public TempEnvTest {
protected:
    // The members are built in declaration order, clock, database, source, and the source is given
    // a reference to the database, so the database has to be declared before it and is destroyed
    // after it.
    SubscriptionLocalDataSourceTest()
        : clock(std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(1, 0), Qt::UTC))),
          database(std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")})),
          source(*database, clock)
    {
    }

    // The title embeds the id, so "UC1" becomes "Channel UC1", which lets tests tell channels
    // apart by name. The handle in the URL is the same for each id.
    ChannelInfo info(const QString& id = QStringLiteral("UC1")) const
    {
        return {.id = id,
                .title = QStringLiteral("Channel ") + id,
                .uploaderId = QStringLiteral("uploader"),
                .webpageUrl = QStringLiteral("https://www.youtube.com/@handle/videos")};
    }
    // Dereferences the lookup result without a check, so it relies on subscribe() having stored
    // the row; a refused subscription leaves by exception before that.
    SubscribedChannel follow(const QString& id = QStringLiteral("UC1"))
    {
        awaitTask(source.subscribe(info(id)));
        return *awaitTask(source.getByChannelId(id));
    }
    // isNew decides whether a first-seen item starts unread or seen. Leaving out publishedAt makes
    // an undated item, which several tests depend on.
    static SubscriptionDiscoveryCandidate candidate(const QString& id, bool isNew,
                                                    std::optional<QDateTime> publishedAt = std::nullopt)
    {
        return {.remoteMediaId = id,
                .sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=") + id,
                .title = QStringLiteral("Video ") + id,
                .thumbnailUrl = QStringLiteral("https://i.ytimg.com/") + id,
                .publishedAt = publishedAt,
                .isNew = isNew};
    }
    QList<SubscriptionDiscoveredItem> scan(const QString& sourceId, QList<SubscriptionDiscoveryCandidate> candidates,
                                           std::optional<QString> warning = std::nullopt)
    {
        // Listings are taken as newest first: the front candidate becomes the latest video. An
        // empty listing has no front, so the baseline constant stands in for it.
        const QString latest = candidates.isEmpty() ? kEmptyChannelBaseline : candidates.front().remoteMediaId;
        // The next check is set one hour after the current fake time whatever schedule is stored,
        // so tests can compute it as now + 3600 s.
        return awaitTask(source.reconcileDiscovery({.candidates = candidates,
                                                    .sourceId = sourceId,
                                                    .now = clock->now(),
                                                    .latestVideoId = latest,
                                                    .latestVideoTitle = QString(),
                                                    .nextCheckAt = clock->now().addSecs(3600),
                                                    .warningCode = warning}));
    }
    // Reads one column of one row straight from the database, bypassing the data source, so a test
    // can check columns that the entities do not carry. The lambda copies the SQL and the binds,
    // so the queued work does not depend on the caller's references.
    db::SqlValue value(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return awaitFuture(
            database->run<db::SqlValue>([=](db::SqliteConnection& c) { return c.selectValue(sql, binds); }));
    }
    // std::get throws if the column holds anything but an integer, NULL included, so use value()
    // where NULL is a possible answer.
    qint64 integer(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return std::get<qint64>(value(sql, binds));
    }
    // Looks the row up by remote id alone, without the subscription, so the id must be unique in
    // the table for the answer to be clear.
    qint64 itemId(const QString& remoteId)
    {
        return integer(QStringLiteral("SELECT id FROM subscription_discovered_items WHERE remote_media_id = ?"),
                       {remoteId});
    }
    void exec(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) { return c.execute(sql, binds); }));
    }
    QList<SubscriptionDiscoveredItem> feed(int limit)
    {
        auto watch = source.watchFeed(limit);
        // The spy is attached before start(), otherwise an emission made while starting would be
        // missed.
        QSignalSpy spy(watch.get(), &SubscriptionWatch::changed);
        watch->start();
        // Waits for at most 100 rounds of 50 ms, about five seconds, and stops at the first
        // emission. A timeout yields an empty list, which looks the same as an empty feed, so
        // callers should check for a size they expect.
        for (int i = 0; i < 100 && spy.isEmpty(); ++i)
            spy.wait(50);
        // Only the first emission is read; later changes to the feed are not seen by this helper.
        return spy.isEmpty() ? QList<SubscriptionDiscoveredItem>{}
                             : spy.first().first().value<QList<SubscriptionDiscoveredItem>>();
    }
    // A configuration that passes validation, with an absolute destination path. Tests spoil a
    // single field to provoke a refusal.
    static SubscriptionAutoDownloadConfig config()
    {
        return {.presetId = QStringLiteral("p"),
                .preset = QJsonObject{{QStringLiteral("id"), QStringLiteral("p")}},
                .destinationPath = QStringLiteral("/srv/videos")};
    }

    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<db::AppDatabase> database;
    ChannelSubscriptionLocalDataSource source;
};

// A new subscription has no next check time, yet it already counts as due: a missing time on an
// unpaused, never checked channel means "check now", not "never".
TEST_F(SubscriptionLocalDataSourceTest, FollowingStoresAnActiveNotifyOnlySourceDueAtOnce)
{
    const SubscribedChannel followed = follow();
    EXPECT_EQ(followed.channelName, QStringLiteral("Channel UC1"));
    // The expected handle is not a field of the channel info; it can only come from the "@handle"
    // segment of the webpage URL.
    EXPECT_EQ(followed.channelHandle, QStringLiteral("@handle"));
    EXPECT_EQ(followed.subscribedAt, clock->now());
    EXPECT_EQ(followed.watchMode, SubscriptionWatchMode::notifyOnly);
    EXPECT_EQ(followed.autoDownloadLookbackHours, 24);
    EXPECT_FALSE(followed.isPaused);
    EXPECT_EQ(followed.nextCheckAt, std::nullopt);
    EXPECT_TRUE(awaitTask(source.isSubscribed(QStringLiteral("UC1"))));
    EXPECT_EQ(awaitTask(source.getDueSubscriptions(clock->now())).size(), 1);

    struct Refusal {
        ChannelInfo info;
        QString message;
    };
    // Blank values are made of spaces or a tab rather than left empty, so a plain isEmpty() check
    // without trimming would let them through.
    ChannelInfo noId = info(QStringLiteral("  "));
    ChannelInfo noUrl = info(QStringLiteral("UC2"));
    noUrl.webpageUrl = QStringLiteral(" ");
    // This case lacks both URL and title but expects the URL message, which pins the order of the
    // checks: URL before title.
    noUrl.title = QString();
    ChannelInfo noTitle = info(QStringLiteral("UC3"));
    noTitle.title = QStringLiteral("\t");
    for (const Refusal& r : {Refusal{noId, QStringLiteral("Cannot subscribe: Channel ID is required")},
                             Refusal{noUrl, QStringLiteral("Cannot subscribe: Channel URL is required")},
                             Refusal{noTitle, QStringLiteral("Cannot subscribe: Channel title is required")}}) {
        try {
            awaitTask(source.subscribe(r.info));
            // Reached only when no exception was thrown; without it an accepted bad channel would
            // pass unnoticed.
            ADD_FAILURE() << "accepted " << r.message.toStdString();
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
    // Still one subscription, so none of the three refusals left a row behind.
    EXPECT_EQ(awaitTask(source.getAllSubscriptions()).size(), 1);
}

TEST_F(SubscriptionLocalDataSourceTest, ReconcilingKeepsKnownItemsStatesAndReturnsOnlyNewUnreadOnes)
{
    follow();
    const QDateTime published = clock->now().addSecs(-600);
    // The first scan stores "a" with isNew false, so it starts as seen and is not returned.
    EXPECT_TRUE(scan(QStringLiteral("UC1"), {candidate(QStringLiteral("a"), false, published)}).isEmpty());

    // The relisted "a" claims to be new, has another title, and carries neither thumbnail nor
    // date. It checks three rules at once: the read state is kept, a given value overwrites, and a
    // missing value does not erase what is stored.
    SubscriptionDiscoveryCandidate relisted = candidate(QStringLiteral("a"), true);
    relisted.title = QStringLiteral("Renamed");
    relisted.thumbnailUrl.reset();
    // "b" comes first, so it also becomes the channel's latest video below.
    const auto fresh = scan(QStringLiteral("UC1"), {candidate(QStringLiteral("b"), true), relisted});
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh[0].videoId, QStringLiteral("b"));
    EXPECT_EQ(fresh[0].channelName, QStringLiteral("Channel UC1"));
    EXPECT_EQ(fresh[0].readState, SubscriptionReadState::unread);

    EXPECT_EQ(value(QStringLiteral("SELECT read_state FROM subscription_discovered_items WHERE remote_media_id = 'a'")),
              db::SqlValue(QStringLiteral("seen")));
    EXPECT_EQ(value(QStringLiteral("SELECT title FROM subscription_discovered_items WHERE remote_media_id = 'a'")),
              db::SqlValue(QStringLiteral("Renamed")));
    EXPECT_EQ(value(QStringLiteral("SELECT thumbnail_url FROM subscription_discovered_items WHERE remote_media_id = 'a'")),
              db::SqlValue(QStringLiteral("https://i.ytimg.com/a")));
    // Dates are stored as whole seconds since the epoch. The second listing had no date for "a",
    // so the value from the first scan must survive.
    EXPECT_EQ(integer(QStringLiteral("SELECT published_at FROM subscription_discovered_items WHERE remote_media_id = 'a'")),
              published.toSecsSinceEpoch());
    const SubscribedChannel after = *awaitTask(source.getByChannelId(QStringLiteral("UC1")));
    // Set by the unread "b" alone, since "a" is still seen.
    EXPECT_TRUE(after.hasNewVideos);
    EXPECT_EQ(after.latestVideoId, QStringLiteral("b"));
    EXPECT_EQ(after.nextCheckAt, clock->now().addSecs(3600));

    // An empty listing still records a successful scan and clears the failure count.
    awaitTask(source.recordCheckFailure(clock->now(), QStringLiteral("UC1"), subscriptionCheckCode::network,
                                        std::nullopt));
    EXPECT_EQ(awaitTask(source.getByChannelId(QStringLiteral("UC1")))->consecutiveFailureCount, 1);
    EXPECT_TRUE(scan(QStringLiteral("UC1"), {}).isEmpty());
    const SubscribedChannel empty = *awaitTask(source.getByChannelId(QStringLiteral("UC1")));
    EXPECT_EQ(empty.latestVideoId, kEmptyChannelBaseline);
    EXPECT_EQ(empty.latestVideoTitle, QString());
    EXPECT_EQ(empty.latestVideoDate, std::nullopt);
    EXPECT_EQ(empty.consecutiveFailureCount, 0);
    EXPECT_EQ(empty.lastCheckErrorCode, std::nullopt);
}

TEST_F(SubscriptionLocalDataSourceTest, PausedSourcesAreNeitherScannedNorDue)
{
    follow();
    awaitTask(source.setPaused(QStringLiteral("UC1"), true));
    // A scan that finishes after the channel was paused must leave no trace: it returns nothing
    // and, as the next check shows, does not even record the check time.
    EXPECT_TRUE(scan(QStringLiteral("UC1"), {candidate(QStringLiteral("a"), true)}).isEmpty());
    const SubscribedChannel paused = *awaitTask(source.getByChannelId(QStringLiteral("UC1")));
    EXPECT_EQ(paused.lastChecked, std::nullopt);
    EXPECT_TRUE(awaitTask(source.getDueSubscriptions(clock->now())).isEmpty());

    // The clock goes back two days, so a resume that kept or compared against an earlier time
    // would show up here.
    clock->setNow(clock->now().addDays(-2));
    awaitTask(source.setPaused(QStringLiteral("UC1"), false));
    EXPECT_EQ(awaitTask(source.getByChannelId(QStringLiteral("UC1")))->nextCheckAt, clock->now());
    // The next check equals the current time and the channel is already due, so the due comparison
    // includes equality.
    EXPECT_EQ(awaitTask(source.getDueSubscriptions(clock->now())).size(), 1);
}

// Items linked to a download are exempt from the limit and do not count towards it.
TEST_F(SubscriptionLocalDataSourceTest, PruningKeepsTheNewest500UnlinkedItemsAndEveryLinkedOne)
{
    const SubscribedChannel followed = follow();
    // The rows are inserted directly with rising discovery times, m0 oldest and m609 newest, all
    // on one connection. Capturing by reference holds because the future is awaited before the
    // locals go away.
    awaitFuture(database->run<void>([&](db::SqliteConnection& c) {
        for (int i = 0; i < 610; ++i)
            c.execute(QStringLiteral("INSERT INTO subscription_discovered_items (subscription_id, remote_media_id, "
                                     "source_url, title, discovered_at) VALUES (?, ?, 'u', 't', ?)"),
                      {followed.id, QStringLiteral("m%1").arg(i), qint64(1'700'000'000 + i)});
        // Links the ten oldest items, m0 to m9, which pruning purely by age would delete first.
        for (int i = 0; i < 10; ++i) {
            c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) "
                                     "VALUES ('u', 'f.mp4', '/v', 'completed')"));
            // lastInsertRowId() refers to the download inserted just before, so no other insert
            // may come between the two statements.
            c.execute(QStringLiteral("UPDATE subscription_discovered_items SET download_id = ? WHERE remote_media_id = ?"),
                      {c.lastInsertRowId(), QStringLiteral("m%1").arg(i)});
        }
    }));
    // Pruning happens as part of a scan, even one with an empty listing.
    scan(QStringLiteral("UC1"), {});
    EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM subscription_discovered_items WHERE download_id IS NULL")), 500);
    EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM subscription_discovered_items WHERE download_id IS NOT NULL")), 10);
    // Of 610 items 10 are linked, leaving 600 unlinked, m10 to m609. Keeping the newest 500 drops
    // m10 to m109, so the oldest survivor is m110, discovered at base + 110.
    EXPECT_EQ(integer(QStringLiteral("SELECT min(discovered_at) FROM subscription_discovered_items WHERE download_id IS NULL")),
              1'700'000'000 + 110);
}

// An item can be claimed for download by one caller at a time: tryBeginAdmission() returns true to
// the caller that moves it to admitting, and false while it is there or once it has completed. A
// reset or failed item can be claimed again.
TEST_F(SubscriptionLocalDataSourceTest, AdmissionIsOneCompareAndSetAndInterruptedOnesAreRecovered)
{
    follow();
    scan(QStringLiteral("UC1"), {candidate(QStringLiteral("a"), true), candidate(QStringLiteral("b"), true)});
    const qint64 a = itemId(QStringLiteral("a"));
    const qint64 b = itemId(QStringLiteral("b"));
    EXPECT_TRUE(awaitTask(source.tryBeginAdmission(a)));
    EXPECT_FALSE(awaitTask(source.tryBeginAdmission(a)));
    awaitTask(source.resetAdmission(a));
    EXPECT_TRUE(awaitTask(source.tryBeginAdmission(a)));
    awaitTask(source.failAdmission(QStringLiteral("admission_failed"), a));
    awaitTask(source.resetAdmission(a)); // no longer admitting: unchanged
    EXPECT_EQ(value(QStringLiteral("SELECT admission_state FROM subscription_discovered_items WHERE id = ?"), {a}),
              db::SqlValue(QStringLiteral("failed")));
    // A failed item may be claimed again. It then stays in the admitting state, which is what the
    // recovery step below finds.
    EXPECT_TRUE(awaitTask(source.tryBeginAdmission(a)));

    EXPECT_TRUE(awaitTask(source.tryBeginAdmission(b)));
    exec(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) VALUES ('u', 'f.mp4', '/v', 'pending')"));
    // The download id comes first and the item id second; both are plain integers, so swapping
    // them would still compile.
    awaitTask(source.completeAdmission(integer(QStringLiteral("SELECT max(id) FROM downloads")), b));
    EXPECT_FALSE(awaitTask(source.tryBeginAdmission(b)));

    // Only "a" is still admitting; "b" completed, so it is neither counted nor touched. The
    // recovered item keeps "interrupted" as its error code.
    EXPECT_EQ(awaitTask(source.recoverInterruptedAdmissions()), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT last_admission_error_code FROM subscription_discovered_items WHERE id = ?"), {a}),
              db::SqlValue(QStringLiteral("interrupted")));
}

TEST_F(SubscriptionLocalDataSourceTest, PendingAutomaticDownloadsHonourModeCursorEnableTimeAndLookback)
{
    follow();
    // 01:00 UTC with a 24-hour lookback: from midnight UTC of the previous day.
    EXPECT_EQ(ChannelSubscriptionLocalDataSource::autoDownloadLowerBound(clock->now(), 24),
              QDateTime(QDate(2026, 3, 9), QTime(0, 0), Qt::UTC));
    // Found at 01:00, before automatic downloads are switched on at 01:01, so it must never be
    // picked up automatically.
    scan(QStringLiteral("UC1"), {candidate(QStringLiteral("before"), true, clock->now().addSecs(-600))});
    clock->setNow(clock->now().addSecs(60));
    awaitTask(source.setWatchConfiguration(QStringLiteral("UC1"), config(), 24,
                                           SubscriptionWatchMode::notifyAndAutoDownload));
    const QDateTime enabledAt = clock->now();
    clock->setNow(clock->now().addSecs(60));
    const QDateTime now = clock->now();
    // Scanned at 01:02. "edge" lies exactly on the lower bound and is accepted, "older" misses it
    // by one minute, "future" is dated 01:03, and "undated" cannot be placed in the window.
    // "before" is relisted with a date inside the window, which leaves its earlier discovery as
    // the reason to skip it.
    scan(QStringLiteral("UC1"), {candidate(QStringLiteral("edge"), true, QDateTime(QDate(2026, 3, 9), QTime(0, 0), Qt::UTC)),
                                 candidate(QStringLiteral("older"), true, QDateTime(QDate(2026, 3, 8), QTime(23, 59), Qt::UTC)),
                                 candidate(QStringLiteral("future"), true, now.addSecs(60)),
                                 candidate(QStringLiteral("undated"), true),
                                 candidate(QStringLiteral("before"), true, now)});
    // Read after the scan, because the pending query is handed this channel object and would
    // otherwise work from settings and scan results that are out of date.
    SubscribedChannel followed = *awaitTask(source.getByChannelId(QStringLiteral("UC1")));
    EXPECT_EQ(followed.autoDownloadEnabledAt, enabledAt);
    auto pending = awaitTask(source.getPendingAutoDownloadItems(followed, now));
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].videoId, QStringLiteral("edge"));

    // Saving the automatic settings again keeps the first enable time.
    clock->setNow(now.addSecs(300));
    // Moving the enable time forward on each save would drop items found between the first save
    // and this one, so only the lookback may change here.
    awaitTask(source.setWatchConfiguration(QStringLiteral("UC1"), config(), 48,
                                           SubscriptionWatchMode::notifyAndAutoDownload));
    EXPECT_EQ(awaitTask(source.getByChannelId(QStringLiteral("UC1")))->autoDownloadEnabledAt, enabledAt);

    // Records a scan that did not reach the previous cursor. After it nothing is pending, although
    // "edge" is still stored and the lookback has grown to 48 hours, so the warning holds back
    // automatic downloads for the channel.
    scan(QStringLiteral("UC1"), {}, subscriptionCheckCode::boundedCursorMiss);
    followed = *awaitTask(source.getByChannelId(QStringLiteral("UC1")));
    EXPECT_TRUE(awaitTask(source.getPendingAutoDownloadItems(followed, now)).isEmpty());
}

TEST_F(SubscriptionLocalDataSourceTest, WatchConfigurationClampsNotifyOnlyAndRefusesInvalidAutomaticSettings)
{
    follow();
    struct Case {
        qint64 given;
        qint64 stored;
    };
    // In notify-only mode an out-of-range lookback is corrected, not refused: 0 rises to 1, 1000
    // drops to 720, and 36 is within the range and kept.
    for (const Case& c : {Case{0, 1}, Case{1000, 720}, Case{36, 36}}) {
        awaitTask(source.setWatchConfiguration(QStringLiteral("UC1"), std::nullopt, c.given,
                                               SubscriptionWatchMode::notifyOnly));
        const SubscribedChannel s = *awaitTask(source.getByChannelId(QStringLiteral("UC1")));
        EXPECT_EQ(s.autoDownloadLookbackHours, c.stored);
        EXPECT_EQ(s.autoDownloadEnabledAt, std::nullopt);
    }
    // Valid apart from the destination, which is relative, so the error can only be about the
    // path.
    SubscriptionAutoDownloadConfig relative = config();
    relative.destinationPath = QStringLiteral("videos");
    // Caught by hand rather than with EXPECT_THROW, because the name, message and invalid value of
    // the error are all checked.
    try {
        awaitTask(source.setWatchConfiguration(QStringLiteral("UC1"), relative, 24,
                                               SubscriptionWatchMode::notifyAndAutoDownload));
        ADD_FAILURE() << "relative folder accepted";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.name(), QStringLiteral("configuration"));
        EXPECT_EQ(e.message(), QStringLiteral("Invalid automatic download configuration"));
        EXPECT_EQ(e.invalidValue(), QStringLiteral("invalid_destination"));
    }
    // The refused call changed nothing: the mode from the loop above is still in place.
    EXPECT_EQ(awaitTask(source.getByChannelId(QStringLiteral("UC1")))->watchMode, SubscriptionWatchMode::notifyOnly);
    // The configuration is valid here, so an unknown channel is reported as a state error and not
    // as a bad argument.
    EXPECT_THROW(awaitTask(source.setWatchConfiguration(QStringLiteral("gone"), config(), 24,
                                                        SubscriptionWatchMode::notifyAndAutoDownload)),
                 StateError);
}

TEST_F(SubscriptionLocalDataSourceTest, FeedClampsItsLimitAndPutsUndatedItemsLast)
{
    follow();
    // The undated item is listed first, so an order taken from insertion would put it at the top
    // and fail the checks below.
    scan(QStringLiteral("UC1"), {candidate(QStringLiteral("undated"), true),
                                 candidate(QStringLiteral("old"), true, clock->now().addDays(-3)),
                                 candidate(QStringLiteral("new"), true, clock->now().addDays(-1))});
    const auto all = feed(10'000);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].videoId, QStringLiteral("new"));
    EXPECT_EQ(all[2].videoId, QStringLiteral("undated"));
    // A limit of 0 is raised to 1 rather than giving an empty feed or an unlimited one.
    EXPECT_EQ(feed(0).size(), 1);

    // The same id twice must count as one item. Two others are still unread, so the channel keeps
    // its new-videos flag.
    awaitTask(source.markItemsSeenByIds({itemId(QStringLiteral("new")), itemId(QStringLiteral("new"))}));
    EXPECT_TRUE(awaitTask(source.getByChannelId(QStringLiteral("UC1")))->hasNewVideos);
    // These are the last unread items; the flag clears only once none is left.
    awaitTask(source.markItemsSeenByIds({itemId(QStringLiteral("old")), itemId(QStringLiteral("undated"))}));
    EXPECT_FALSE(awaitTask(source.getByChannelId(QStringLiteral("UC1")))->hasNewVideos);
    EXPECT_EQ(integer(QStringLiteral("SELECT seen_at FROM subscription_discovered_items WHERE remote_media_id = 'old'")),
              clock->now().toSecsSinceEpoch());
}

TEST_F(SubscriptionLocalDataSourceTest, NoticesAreHandedOutOnce)
{
    follow();
    scan(QStringLiteral("UC1"), {candidate(QStringLiteral("a"), true), candidate(QStringLiteral("b"), true)});
    const auto unnotified = awaitTask(source.getUnnotifiedItems());
    ASSERT_EQ(unnotified.size(), 2);
    // With false as the last argument os_notified_at stays NULL, yet the item is not handed out
    // again at the end, so that column alone does not decide what is unnotified.
    awaitTask(source.markItemsNotified({unnotified[0].id}, clock->now(), false));
    EXPECT_TRUE(db::isNull(value(QStringLiteral("SELECT os_notified_at FROM subscription_discovered_items WHERE id = ?"),
                             {unnotified[0].id})));
    awaitTask(source.markItemsNotified({unnotified[1].id}, clock->now(), true));
    EXPECT_TRUE(awaitTask(source.getUnnotifiedItems()).isEmpty());
}

// Sets up the three cases a schedule change has to tell apart: UC1 with a successful scan, UC2
// never checked, and UC3 paused.
TEST_F(SubscriptionLocalDataSourceTest, ScheduleChangesRescheduleActiveSources)
{
    // With nothing saved yet, the schedule reads as hourly.
    EXPECT_EQ(awaitTask(source.getScanSchedule()), SubscriptionScanSchedule::hourly);
    follow(QStringLiteral("UC1"));
    follow(QStringLiteral("UC2"));
    follow(QStringLiteral("UC3"));
    scan(QStringLiteral("UC1"), {});
    awaitTask(source.setPaused(QStringLiteral("UC3"), true));
    // Taken before the clock moves on, since this is the moment UC1 was scanned.
    const QDateTime lastSuccess = clock->now();
    clock->setNow(clock->now().addSecs(900));

    awaitTask(source.setScanSchedule(SubscriptionScanSchedule::every6Hours));
    EXPECT_EQ(awaitTask(source.getScanSchedule()), SubscriptionScanSchedule::every6Hours);
    // Counted from the last success, not from the change: scanned at 01:00, so next due at 07:00
    // although the schedule was changed at 01:15.
    EXPECT_EQ(awaitTask(source.getByChannelId(QStringLiteral("UC1")))->nextCheckAt, lastSuccess.addSecs(6 * 3600));
    // Without an earlier success to count from, the channel becomes due at the moment of the
    // change.
    EXPECT_EQ(awaitTask(source.getByChannelId(QStringLiteral("UC2")))->nextCheckAt, clock->now());
    EXPECT_EQ(awaitTask(source.getByChannelId(QStringLiteral("UC3")))->nextCheckAt, std::nullopt);

    // The manual schedule clears the next check of each channel, including the times just set for
    // UC1 and UC2.
    awaitTask(source.setScanSchedule(SubscriptionScanSchedule::manual));
    for (const SubscribedChannel& s : awaitTask(source.getAllSubscriptions()))
        EXPECT_EQ(s.nextCheckAt, std::nullopt) << s.channelId.toStdString();
}

TEST_F(SubscriptionLocalDataSourceTest, UnfollowingRemovesItemsAndTheBackfillMarker)
{
    follow();
    scan(QStringLiteral("UC1"), {candidate(QStringLiteral("a"), true)});
    // The only item has no published date and no completion marker exists, so a backfill is
    // wanted.
    EXPECT_TRUE(awaitTask(source.needsPublishedDateBackfill(QStringLiteral("UC1"))));
    awaitTask(source.markPublishedDateBackfillCompleted(QStringLiteral("UC1")));
    EXPECT_FALSE(awaitTask(source.needsPublishedDateBackfill(QStringLiteral("UC1"))));

    awaitTask(source.unsubscribe(QStringLiteral("UC1")));
    EXPECT_FALSE(awaitTask(source.isSubscribed(QStringLiteral("UC1"))));
    EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM subscription_discovered_items")), 0);
    // The marker lives in the general settings table, not in the subscription's own rows, so
    // unsubscribing has to delete it separately.
    EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM app_settings WHERE key LIKE 'subscription_published%'")), 0);
    follow();
    scan(QStringLiteral("UC1"), {candidate(QStringLiteral("a"), true)});
    // Following the same channel again starts from scratch; a leftover marker would make this
    // false and the dates would never be filled in.
    EXPECT_TRUE(awaitTask(source.needsPublishedDateBackfill(QStringLiteral("UC1"))));
}

} // namespace
} // namespace tarvo::test

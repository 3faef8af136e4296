/*
 * Runs the queries behind followed channels against a real database: storing what a channel check
 * found, pruning, marking items seen or notified, and watching the unread counts and the feed.
 * Tests follow a channel first, then feed candidates through reconciliation with hand-picked times
 * in seconds, and check the returned items, the stored columns and the channel's own row. Watches
 * are started with a spy attached beforehand, and their values are taken one after another, so the
 * order of writes and reads matters in those tests.
 */
#include <gtest/gtest.h>
#include "core/database/queries/discovered_item_queries.h"
#include "core/database/queries/feed_queries.h"
#include "core/database/queries/followed_channel_queries.h"
#include "core/database/queries/notification_queries.h"

#include "database_library_queries/library_queries_test_support.h"

using namespace tarvo;
using namespace tarvo::db;
using tarvo::test::LibraryQueriesTest;

namespace {

class DiscoveredItemQueriesTest : public LibraryQueriesTest {
protected:
    // Returns the row id of the subscription, which items refer to as subscription_id; the channel
    // id string is the key the reconciliation takes.
    qint64 follow(const QString& channelId)
    {
        return await(subscribeToChannel(
            database, SubscribedChannelsCompanion{.channelId = channelId,
                                                  .channelName = channelId,
                                                  .webpageUrl = QStringLiteral("https://media.test/c/") + channelId}));
    }
    static QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }
    // A missing date stays absent instead of becoming second 0, so tests can tell an undated item
    // from one published at the epoch.
    static SubscriptionDiscoveryCandidate candidate(const QString& id, bool isNew,
                                                    std::optional<qint64> publishedAt = std::nullopt,
                                                    std::optional<QString> thumbnail = std::nullopt)
    {
        return {id, QStringLiteral("https://media.test/v/") + id, QStringLiteral("Title ") + id, thumbnail,
                publishedAt ? std::optional<QDateTime>(at(*publishedAt)) : std::nullopt, isNew};
    }
    // Composes the outcome of one successful check: the first candidate counts as the latest
    // video, a marker string takes its place when the listing is empty, and the next check falls
    // 3600 seconds after this one. A warning travels along without making the check a failure.
    QList<SubscriptionDiscoveredItem> reconcile(const QString& channelId,
                                                const QList<SubscriptionDiscoveryCandidate>& candidates,
                                                qint64 checkedAt = 1000,
                                                std::optional<QString> warning = std::nullopt)
    {
        return await(reconcileSubscriptionDiscovery(
            database, candidates, channelId,
            SubscriptionCheckOutcome{at(checkedAt), at(900), candidates.isEmpty() ? QStringLiteral("__empty_channel_baseline__")
                                                                                   : candidates.first().remoteMediaId,
                                     QStringLiteral("Latest"), at(checkedAt + 3600), warning}));
    }
    // Dereferences the result at once, so the channel must have been followed before.
    SubscribedChannel channel(const QString& channelId) { return *await(getSubscribedChannelByChannelId(database, channelId)); }
    // The column expression is spliced into the statement because a bind can carry a value but not
    // a column; the remote id is bound. Callers join several columns with '|' to compare them in
    // one string. In SQLite a NULL operand makes the whole concatenation NULL, so a column that
    // may be NULL needs COALESCE.
    QString item(const QString& remoteId, const QString& columns)
    {
        return textValue(QStringLiteral("SELECT %1 FROM subscription_discovered_items WHERE remote_media_id = ?").arg(columns),
                         {remoteId});
    }
};

TEST_F(DiscoveredItemQueriesTest, ReconciliationInsertsNewItemsUpdatesKnownOnesAndWritesTheCheck)
{
    follow(QStringLiteral("UC"));
    // Starts from a failing state, so the zero count and the cleared error further down prove that
    // the check reset them.
    execute(QStringLiteral("UPDATE subscribed_channels SET consecutive_failure_count = 3, last_check_error_code = 'network'"));

    // Baseline: nothing new.
    EXPECT_TRUE(reconcile(QStringLiteral("UC"), {candidate("a", false, 10, QStringLiteral("thumb-a"))}, 1000).isEmpty());
    // An item not flagged new is stored as already seen, with the time of the check as seen_at,
    // and does not raise the channel's flag.
    EXPECT_EQ(item(QStringLiteral("a"), QStringLiteral("read_state || '|' || seen_at || '|' || admission_state")),
              QStringLiteral("seen|1000|notRequested"));
    SubscribedChannel source = channel(QStringLiteral("UC"));
    EXPECT_EQ(source.consecutiveFailureCount, 0);
    EXPECT_EQ(source.lastCheckErrorCode, std::nullopt);
    EXPECT_FALSE(source.hasNewVideos);
    EXPECT_EQ(source.latestVideoId, QStringLiteral("a"));
    EXPECT_EQ(source.nextCheckAt->toSecsSinceEpoch(), 1000 + 3600);
    EXPECT_EQ(source.lastSuccessfulCheck->toSecsSinceEpoch(), 1000);

    // New items come back in candidate order; a known one flagged new is updated, not returned;
    // a repeated identifier inserts once; missing thumbnails and dates keep the stored ones.
    const auto inserted = reconcile(QStringLiteral("UC"),
                                    {candidate("c", true, 30), candidate("b", true), candidate("a", true),
                                     candidate("c", true, std::nullopt, QStringLiteral("thumb-c"))},
                                    2000, QStringLiteral("bounded_cursor_miss"));
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[0].remoteMediaId, QStringLiteral("c"));
    EXPECT_EQ(inserted[1].remoteMediaId, QStringLiteral("b"));
    EXPECT_EQ(inserted[0].readState, QStringLiteral("unread"));
    EXPECT_EQ(inserted[0].discoveredAt.toSecsSinceEpoch(), 2000);
    // "a" stays seen although it is flagged new this time; updated_at moving to 2000 shows that
    // the row was written all the same.
    EXPECT_EQ(item(QStringLiteral("a"), QStringLiteral("read_state || '|' || thumbnail_url || '|' || published_at || '|' || updated_at")),
              QStringLiteral("seen|thumb-a|10|2000"));
    EXPECT_EQ(item(QStringLiteral("c"), QStringLiteral("thumbnail_url || '|' || published_at")), QStringLiteral("thumb-c|30"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM subscription_discovered_items")), 3);
    source = channel(QStringLiteral("UC"));
    EXPECT_TRUE(source.hasNewVideos);
    // The warning of a successful check lands in the error code column.
    EXPECT_EQ(source.lastCheckErrorCode, QStringLiteral("bounded_cursor_miss"));

    // An empty listing still records the check; has_new_videos stays once set.
    execute(QStringLiteral("UPDATE subscribed_channels SET consecutive_failure_count = 2"));
    EXPECT_TRUE(reconcile(QStringLiteral("UC"), {}, 3000).isEmpty());
    source = channel(QStringLiteral("UC"));
    EXPECT_EQ(source.consecutiveFailureCount, 0);
    EXPECT_EQ(source.lastChecked->toSecsSinceEpoch(), 3000);
    EXPECT_TRUE(source.hasNewVideos);

    // Paused or unknown sources: nothing written.
    await(setSubscriptionPaused(database, QStringLiteral("UC"), true));
    EXPECT_TRUE(reconcile(QStringLiteral("UC"), {candidate("z", true)}, 4000).isEmpty());
    EXPECT_TRUE(reconcile(QStringLiteral("UCnone"), {candidate("z", true)}, 4000).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM subscription_discovered_items WHERE remote_media_id = 'z'")), 0);
    EXPECT_EQ(channel(QStringLiteral("UC")).lastChecked->toSecsSinceEpoch(), 3000);
}

// Pruning runs as part of a reconciliation and is counted per source; items linked to a download
// neither count towards the 500 nor get removed.
TEST_F(DiscoveredItemQueriesTest, PruningKeepsTheNewest500WithoutADownloadAndEveryLinkedItem)
{
    const qint64 source = follow(QStringLiteral("UC"));
    const qint64 other = follow(QStringLiteral("UCother"));
    const qint64 download = insertDownload();
    // 521 items, discovered two per second so that the cut falls inside a tie; the two oldest link a download.
    onConnection([source, other, download](SqliteConnection& c) {
        Transaction::run(c, [&] {
            // Integer division gives the pairs: items 0 and 1 are discovered at 100, items 20 and
            // 21 at 110, item 520 at 360.
            for (int i = 0; i < 521; ++i)
                c.execute(QStringLiteral("INSERT INTO subscription_discovered_items (subscription_id, remote_media_id, "
                                         "source_url, title, discovered_at, download_id) VALUES (?, ?, 'u', 't', ?, ?)"),
                          {source, QStringLiteral("old%1").arg(i), qint64(100 + i / 2),
                           i < 2 ? SqlValue(download) : SqlValue{}});
            // The oldest item of all belongs to another source. A cut made across sources would
            // take it first.
            c.execute(QStringLiteral("INSERT INTO subscription_discovered_items (subscription_id, remote_media_id, "
                                     "source_url, title, discovered_at) VALUES (?, 'elsewhere', 'u', 't', 1)"),
                      {other});
        });
        return 0;
    });
    // An empty listing is enough to set off the pruning, and it adds no item that would shift the
    // numbers.
    reconcile(QStringLiteral("UC"), {}, 5000);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM subscription_discovered_items WHERE subscription_id = ? "
                                   "AND download_id IS NULL"),
                    {source}),
              500);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM subscription_discovered_items WHERE download_id IS NOT NULL")), 2);
    // 519 without a download: old2..old520; the 19 oldest go, and of the pair old20/old21 discovered
    // in the same second the higher id stays.
    EXPECT_EQ(textValue(QStringLiteral("SELECT remote_media_id FROM subscription_discovered_items WHERE subscription_id = ? "
                                       "AND download_id IS NULL ORDER BY discovered_at, id LIMIT 1"),
                        {source}),
              QStringLiteral("old21"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM subscription_discovered_items WHERE subscription_id = ?"), {other}), 1);
}

TEST_F(DiscoveredItemQueriesTest, MarkingSeenRecomputesTheSourceFlagAndTheCountsFollow)
{
    follow(QStringLiteral("A"));
    const qint64 b = follow(QStringLiteral("B"));
    const auto fromA = reconcile(QStringLiteral("A"), {candidate("a1", true), candidate("a2", true)});
    reconcile(QStringLiteral("B"), {candidate("b1", true)});

    // Both watches are created after the items exist, so their first values already hold the full
    // state: two unread for A, one for B, three in total.
    auto counts = watchSubscriptionUnreadCounts(database);
    auto total = watchNewVideosCount(database);
    QSignalSpy countValues(counts.get(), &WatchQuery::changed);
    QSignalSpy totalValues(total.get(), &WatchQuery::changed);
    counts->start();
    total->start();
    const auto firstCounts = nextValue(countValues).value<QMap<qint64, qint64>>();
    EXPECT_EQ(firstCounts.value(b), 1);
    EXPECT_EQ(firstCounts.value(fromA[0].subscriptionId), 2);
    EXPECT_EQ(nextValue(totalValues).toLongLong(), 3);

    await(markSubscriptionItemsSeenByIds(database, {}));
    // The repeated id counts once and the unknown one is ignored, so the total drops from 3 to 2.
    // A still has a2 unread and keeps its flag.
    await(markSubscriptionItemsSeenByIds(database, {fromA[0].id, fromA[0].id, 99999}));
    EXPECT_TRUE(channel(QStringLiteral("A")).hasNewVideos);
    EXPECT_EQ(nextValue(totalValues).toLongLong(), 2);
    await(markSubscriptionItemsSeenByIds(database, {fromA[1].id}));
    EXPECT_FALSE(channel(QStringLiteral("A")).hasNewVideos);
    EXPECT_EQ(nextValue(totalValues).toLongLong(), 1);
    // Skips the value in between, where A still had one unread item, to reach the one after the
    // second marking.
    nextValue(countValues);
    const auto lastCounts = nextValue(countValues).value<QMap<qint64, qint64>>();
    // A source without unread items is absent from the map rather than present with 0.
    EXPECT_EQ(lastCounts, (QMap<qint64, qint64>{{b, 1}}));
    EXPECT_TRUE(channel(QStringLiteral("B")).hasNewVideos);

    // Only unknown ids: nothing is written.
    const QString seenAt = item(QStringLiteral("a1"), QStringLiteral("seen_at"));
    await(markSubscriptionItemsSeenByIds(database, {424242}));
    EXPECT_EQ(item(QStringLiteral("a1"), QStringLiteral("seen_at")), seenAt);
}

TEST_F(DiscoveredItemQueriesTest, PublishedDateBackfillIsNeededOnlyForKnownSourcesWithUndatedItems)
{
    follow(QStringLiteral("UC"));
    // An unknown channel and a followed one without items both answer false, so neither asks for a
    // backfill.
    EXPECT_FALSE(await(hasSubscriptionItemsMissingPublishedDate(database, QStringLiteral("UCnone"))));
    EXPECT_FALSE(await(hasSubscriptionItemsMissingPublishedDate(database, QStringLiteral("UC"))));
    reconcile(QStringLiteral("UC"), {candidate("dated", false, 10), candidate("undated", false)});
    EXPECT_TRUE(await(hasSubscriptionItemsMissingPublishedDate(database, QStringLiteral("UC"))));
    // The same remote id arrives again, now dated, and fills the gap in the existing row; no
    // undated item is left.
    reconcile(QStringLiteral("UC"), {candidate("undated", false, 20)});
    EXPECT_FALSE(await(hasSubscriptionItemsMissingPublishedDate(database, QStringLiteral("UC"))));
}

TEST_F(DiscoveredItemQueriesTest, TheFeedOrdersByPublicationThenDiscoveryClampsItsLimitAndJoinsDownloads)
{
    const qint64 a = follow(QStringLiteral("A"));
    follow(QStringLiteral("B"));
    // The times set publication against discovery: "new" is discovered first, at 500, but
    // published last, at 20, and must lead the feed. Undated items follow the dated ones, the
    // later discovery first, so 2000 comes before 1000.
    reconcile(QStringLiteral("A"), {candidate("undated", true), candidate("old", true, 10)}, 1000);
    reconcile(QStringLiteral("B"), {candidate("new", true, 20)}, 500);
    reconcile(QStringLiteral("A"), {candidate("undated-later", true)}, 2000);
    const qint64 download = insertDownload();
    execute(QStringLiteral("UPDATE subscription_discovered_items SET download_id = ? WHERE remote_media_id = 'old'"),
            {download});

    auto remoteIds = [](const QVariant& v) {
        QStringList out;
        for (const auto& e : v.value<QList<SubscriptionFeedEntry>>())
            out << e.item.remoteMediaId;
        return out;
    };
    auto all = watchSubscriptionFeed(database, 1000, std::nullopt);
    QSignalSpy feed(all.get(), &WatchQuery::changed);
    all->start();
    const QVariant first = nextValue(feed);
    EXPECT_EQ(remoteIds(first), (QStringList{"new", "old", "undated-later", "undated"}));
    const auto entries = first.value<QList<SubscriptionFeedEntry>>();
    EXPECT_EQ(entries[0].source.channelId, QStringLiteral("B"));
    EXPECT_EQ(entries[0].download, std::nullopt);
    ASSERT_TRUE(entries[1].download.has_value());
    EXPECT_EQ(entries[1].download->id, download);

    // A write to the joined downloads table reaches the feed too.
    execute(QStringLiteral("UPDATE downloads SET status = 'completed' WHERE id = ?"), {download});
    // The entry is still at index 1, because the order does not depend on the download's status.
    EXPECT_EQ(nextValue(feed).value<QList<SubscriptionFeedEntry>>()[1].download->status, QStringLiteral("completed"));

    // A limit of 0 is raised to one entry. The filter on A leaves out "new", which would otherwise
    // be first, so "old" is the answer.
    auto one = watchSubscriptionFeed(database, 0, a);
    QSignalSpy limited(one.get(), &WatchQuery::changed);
    one->start();
    EXPECT_EQ(remoteIds(nextValue(limited)), QStringList{"old"});
}

TEST_F(DiscoveredItemQueriesTest, NotificationBookkeepingTakesTheOldestUnreadAndMarksWhatWasShown)
{
    follow(QStringLiteral("UC"));
    // The item discovered later is inserted first and so gets the lower id; the expected order can
    // come from the discovery time but not from the ids.
    reconcile(QStringLiteral("UC"), {candidate("later", true)}, 2000);
    reconcile(QStringLiteral("UC"), {candidate("earlier", true), candidate("seen", false)}, 1000);
    await(setSubscriptionPaused(database, QStringLiteral("UC"), true));

    const auto pending = await(getUnnotifiedSubscriptionItems(database));
    ASSERT_EQ(pending.size(), 2) << "paused sources are included, seen items are not";
    EXPECT_EQ(pending[0].item.remoteMediaId, QStringLiteral("earlier"));
    EXPECT_EQ(pending[0].source.channelId, QStringLiteral("UC"));

    // An empty list is accepted and leaves both pending items as they were.
    await(markSubscriptionItemsNotified(database, {}, at(5000), true));
    // The last argument decides whether the system notification time is written too: false sets
    // in_app_notified_at alone, true sets both columns.
    await(markSubscriptionItemsNotified(database, {pending[0].item.id}, at(5000), false));
    EXPECT_EQ(item(QStringLiteral("earlier"), QStringLiteral("in_app_notified_at || '|' || COALESCE(os_notified_at, 'none') "
                                                              "|| '|' || updated_at")),
              QStringLiteral("5000|none|5000"));
    await(markSubscriptionItemsNotified(database, {pending[1].item.id}, at(6000), true));
    EXPECT_EQ(item(QStringLiteral("later"), QStringLiteral("in_app_notified_at || '|' || os_notified_at")),
              QStringLiteral("6000|6000"));
    // "earlier" has no os_notified_at and is still no longer pending, so the in-app time alone
    // takes an item off the list.
    EXPECT_TRUE(await(getUnnotifiedSubscriptionItems(database)).isEmpty());
}

} // namespace

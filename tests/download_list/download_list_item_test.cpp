/*
 * Checks the row types themselves: how history entries, sessions and executions turn into rows,
 * how a group works out its counts and status, and how a row is named. A group can draw on three
 * sources, its member downloads, a stored summary and a playlist session, and the tests add these
 * one after another to show which one decides. Identity text ties the rest together: a live
 * session row must produce the same text as its finished group, and a row key must convert to that
 * text and back without loss.
 */
#include "features/home/presentation/list/download_list_item.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

DownloadEntity download(qint64 id, DownloadStatus status = DownloadStatus::completed)
{
    DownloadEntity d;
    d.id = id;
    d.filename = QStringLiteral("f%1.mp4").arg(id);
    d.status = status;
    return d;
}

// The output count goes into the summary while the entry carries just one download, number 7, as
// its representative. The two can therefore disagree, as they do for groups on a history page.
DownloadHistoryEntry entry(DownloadHistoryEntryKind kind, int outputs, std::optional<QString> groupId = std::nullopt)
{
    DownloadHistoryEntry e;
    e.kind = kind;
    e.summary.outputCount = outputs;
    e.representative = download(7);
    e.groupId = groupId;
    return e;
}

TEST(DownloadListItems, HistoryEntriesBecomeRowsByKindAndOutputCount)
{
    // A post with one output becomes a single row and one with two becomes a group. For source
    // groups the id decides the kind: a batch_ prefix gives a batch, even behind the two leading
    // blanks here, and the yt_ id gives a source playlist.
    const QList<DownloadListItem> rows = buildPagedDownloadListItems({
        entry(DownloadHistoryEntryKind::tiktokPost, 1),
        entry(DownloadHistoryEntryKind::tiktokPost, 2, QStringLiteral("post1")),
        entry(DownloadHistoryEntryKind::imageGroup, 3, QStringLiteral("https://g.test/a")),
        entry(DownloadHistoryEntryKind::sourceGroup, 2, QStringLiteral("  batch_123")),
        entry(DownloadHistoryEntryKind::sourceGroup, 2, QStringLiteral("yt_PL1__sel_0123456789abcdef")),
    });
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(std::holds_alternative<SingleItem>(rows[0]));
    const auto& post = std::get<GroupedItem>(rows[1]);
    EXPECT_EQ(post.kind, GroupedItemKind::tiktokPost);
    // The group holds the representative alone, yet count() says 2 because it reads the summary.
    // Code that needs the real number of outputs must not use the size of downloads.
    EXPECT_EQ(post.downloads.size(), 1);
    EXPECT_EQ(post.count(), 2);
    EXPECT_EQ(std::get<GroupedItem>(rows[2]).kind, GroupedItemKind::imageCarousel);
    EXPECT_EQ(std::get<GroupedItem>(rows[3]).kind, GroupedItemKind::batch);
    const auto& source = std::get<GroupedItem>(rows[4]);
    EXPECT_EQ(source.kind, GroupedItemKind::ytSourcePlaylist);
    // Only session rows drop the selection suffix.
    EXPECT_EQ(source.groupId, QStringLiteral("yt_PL1__sel_0123456789abcdef"));
    EXPECT_EQ(downloadListItemIdentity(rows[0]), QStringLiteral("download_7"));
    EXPECT_EQ(downloadListItemIdentity(rows[4]), QStringLiteral("group_ytSourcePlaylist_yt_PL1__sel_0123456789abcdef"));
    // The key is the group id behind "source:". An image carousel belongs to no playlist and has
    // no key.
    EXPECT_EQ(downloadListItemPlaylistKey(rows[4]), QStringLiteral("source:yt_PL1__sel_0123456789abcdef"));
    EXPECT_EQ(downloadListItemPlaylistKey(rows[2]), std::nullopt);

    // Two entries go in and one download comes out; both entries carry download 7.
    EXPECT_EQ(selectableDownloadsFromHistoryEntries({entry(DownloadHistoryEntryKind::tiktokPost, 1),
                                                     entry(DownloadHistoryEntryKind::tiktokPost, 2)})
                  .size(),
              1);
    // This entry has neither a representative nor any downloads in its execution, and must give an
    // empty list.
    DownloadHistoryEntry emptyExecution;
    emptyExecution.kind = DownloadHistoryEntryKind::execution;
    emptyExecution.execution = PlaylistExecutionSession{};
    EXPECT_TRUE(downloadsFromHistoryEntries({emptyExecution}).isEmpty());
    // An entry whose representative vanished is left out rather than breaking the page.
    DownloadHistoryEntry vanished = entry(DownloadHistoryEntryKind::download, 1);
    vanished.representative.reset();
    EXPECT_TRUE(buildPagedDownloadListItems({vanished}).isEmpty());
}

TEST(DownloadListItems, GroupCountsWithoutSummaryCountSessionFailuresOnce)
{
    GroupedItem group;
    group.downloads = {download(1), download(2, DownloadStatus::failed), download(3, DownloadStatus::downloading)};
    PlaylistSession session = PlaylistSession::begin(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("PL"), 10);
    session.failed = 3;
    // Download 2 is both a failed member and one of the session's three failures, so it must not
    // count twice: 1 failed member + (3 - 1) others = 3.
    session.failureDownloadIds = {2};
    session.skipped = 1;
    session.isActive = false;
    group.session = session;
    EXPECT_EQ(group.failedCount(), 1 + (3 - 1));
    // Two members are done (1 completed, 2 failed), two more failures are known to the session
    // alone and one item was skipped, which makes 5, capped at the expected count. Download 3 is
    // still running and is left out.
    EXPECT_EQ(group.processedCount(), std::min(2 + 2 + 1, group.expectedCount()));

    // Fewer session failures than matching failed members adds nothing.
    session.failed = 0;
    group.session = session;
    // Here the session's share would be 0 - 1 = -1; it has to stop at zero, or the failed member
    // would be cancelled out.
    EXPECT_EQ(group.failedCount(), 1);
}

TEST(DownloadListItems, AggregateStatusTakesTheFirstRuleThatApplies)
{
    GroupedItem group;
    // Each step below adds a source and keeps the earlier ones, so every change of result shows
    // what outranks what: a finished session, then the summary, then the members, and completed
    // when there is nothing to go by.
    EXPECT_EQ(group.aggregateStatus(), DownloadStatus::completed) << "no members, summary or session";

    group.downloads = {download(1, DownloadStatus::paused), download(2, DownloadStatus::failed)};
    EXPECT_EQ(group.aggregateStatus(), DownloadStatus::failed) << "among members failed ranks above paused";

    DownloadHistoryEntrySummary summary;
    // Three of four outputs are completed and nothing is said about the fourth, so the summary
    // cannot settle the status.
    summary.outputCount = 4;
    summary.completedCount = 3;
    group.summary = summary;
    EXPECT_EQ(group.aggregateStatus(), DownloadStatus::failed) << "the summary says nothing, the members decide";

    summary.pausedWaitingCount = 1;
    summary.failedCount = 1;
    group.summary = summary;
    EXPECT_EQ(group.aggregateStatus(), DownloadStatus::paused) << "in a summary paused ranks above failed";

    PlaylistSession session = PlaylistSession::begin(QStringLiteral("s"), {}, QStringLiteral("PL"), 2);
    // The finished phase wins although the summary still reports a paused and a failed output.
    session.phase = PlaylistSessionPhase::finished;
    group.session = session;
    EXPECT_EQ(group.aggregateStatus(), DownloadStatus::completed);
}

TEST(DownloadListItems, SessionRowsShareTheIdentityOfTheirFinishedGroup)
{
    // A YouTube playlist's selection shares the playlist's card; another source's selection is a
    // card of its own.
    PlaylistSession session = PlaylistSession::begin(QStringLiteral("s"), {}, QStringLiteral(" yt_PL9__sel_00ff "), 2);
    const PlaylistSessionItem live{session, {}};
    // The blanks around the id are trimmed and the selection suffix is cut, because the id starts
    // with yt_.
    EXPECT_EQ(live.groupId(), QStringLiteral("yt_PL9"));
    EXPECT_EQ(downloadListItemIdentity(DownloadListItem{live}), QStringLiteral("group_ytSourcePlaylist_yt_PL9"));
    session.groupId = QStringLiteral(" PL9__sel_00ff ");
    // Without the yt_ prefix the blanks go but the suffix stays. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ((PlaylistSessionItem{session, {}}.groupId()), QStringLiteral("PL9__sel_00ff"));
    session.groupId = QStringLiteral("batch_42");
    EXPECT_EQ(downloadListItemIdentity(DownloadListItem{PlaylistSessionItem{session, {}}}), QStringLiteral("group_batch_batch_42"));
}

// The model finds rows by these keys: a key must stand for exactly the identity text it came from.
TEST(DownloadListItems, RowKeysStandForTheirIdentityText)
{
    PlaylistSession session = PlaylistSession::begin(QStringLiteral("s"), {}, QStringLiteral("batch_42"), 2);
    // The last row's URL ends in download_7, the exact identity of the first row, so a key that
    // merely searched for that text would take it for a download.
    const QList<DownloadListItem> rows{SingleItem{download(7, DownloadStatus::completed)}, PlaylistSessionItem{session, {}},
                                       ExtractionProvisionalItem{QStringLiteral("https://a.test/download_7"), {}, {}, {}, {}}};
    for (const DownloadListItem& row : rows) {
        const DownloadListRowKey key = downloadListItemKey(row);
        // Checked in both directions: key to text, then text back to an equal key.
        EXPECT_EQ(key.identity(), downloadListItemIdentity(row));
        EXPECT_EQ(DownloadListRowKey::fromIdentity(downloadListItemIdentity(row)), key);
    }
    EXPECT_TRUE(downloadListItemKey(rows[0]).isDownload());
    EXPECT_FALSE(downloadListItemKey(rows[2]).isDownload());
    // Texts a download row never makes are not taken for one.
    for (const char* text : {"download_007", "download_", "download_7x", "download_-0", "", "group_batch_batch_42"}) {
        const DownloadListRowKey key = DownloadListRowKey::fromIdentity(QString::fromLatin1(text));
        EXPECT_FALSE(key.isDownload()) << text;
        // Reading download_007 as number 7 would give back download_7, a different text. Such
        // input therefore has to be kept as it is.
        EXPECT_EQ(key.identity(), QString::fromLatin1(text)) << text;
    }
}

TEST(DownloadListItems, PendingExecutionRowsOnlyForRecentUnshownItemExecutions)
{
    // A fixed time makes the ages below exact, whatever the clock says when the test runs.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    auto execution = [&](const QString& id, PlaylistExecutionState state, int minutesAgo, const QString& projection) {
        PlaylistExecutionSession s;
        s.id = id;
        s.state = state;
        s.createdAt = now.addSecs(-60 * minutesAgo);
        s.historyProjection = projection;
        return s;
    };
    // The age limit lies between 9 and 11 minutes for an active execution, while a queueing one is
    // kept even after 60. The last two are recent but drop out, one for its group projection and
    // one because it is completed.
    const QList<DownloadListItem> rows = buildPendingExecutionItems(
        {execution("recent", PlaylistExecutionState::active, 9, "item"),
         execution("old", PlaylistExecutionState::active, 11, "item"),
         execution("queueing", PlaylistExecutionState::queueing, 60, "item"),
         execution("group", PlaylistExecutionState::active, 1, "group"),
         execution("done", PlaylistExecutionState::completed, 1, "item")},
        {}, now);
    QStringList ids;
    for (const DownloadListItem& row : rows)
        ids << std::get<PlaylistExecutionListItem>(row).session->id;
    EXPECT_EQ(ids, (QStringList{"recent", "queueing"}));
}

} // namespace

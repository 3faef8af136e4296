// The live list's executions: each is one row that stands for its downloads, so its downloads are
// neither rows of their own nor a playlist group beside it, and the row reads the execution's own
// counts; item-projected executions keep their downloads as rows.
#include "core/l10n/localization.h"
#include "features/home/presentation/list/download_row_painter.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvo;

namespace {

DownloadEntity liveDownload(qint64 id, DownloadStatus status, std::optional<QString> playlistId = std::nullopt)
{
    DownloadEntity d;
    d.id = id;
    d.filename = QStringLiteral("clip%1.mp4").arg(id);
    d.url = QStringLiteral("https://site.test/%1").arg(id);
    d.status = status;
    d.playlistId = std::move(playlistId);
    d.playlistTitle = QStringLiteral("Six clips");
    return d;
}

PlaylistExecutionSession liveExecution(const QString& id, PlaylistExecutionState state, qint64 createdSecs,
                                       const QString& projection = QStringLiteral("group"))
{
    PlaylistExecutionSession s;
    s.id = id;
    s.title = QStringLiteral("Execution ") + id;
    s.sourceUrl = QStringLiteral("https://www.youtube.com/playlist?list=PL") + id;
    s.sourcePlaylistId = QStringLiteral("yt_PL") + id;
    s.state = state;
    s.historyProjection = projection;
    s.createdAt = QDateTime::fromSecsSinceEpoch(createdSecs, Qt::UTC);
    return s;
}

QStringList rowIdentities(const DownloadsList& list)
{
    QStringList out;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        out << downloadListItemIdentity(list.model()->itemAt(row));
    return out;
}

} // namespace

TEST(DownloadsListExecutions, AnExecutionIsOneRowOverItsDownloadsWhereItsFirstDownloadStood)
{
    const PlaylistExecutionSession six = liveExecution(QStringLiteral("six"), PlaylistExecutionState::active, 100);
    const PlaylistExecutionSession waiting = liveExecution(QStringLiteral("wait"), PlaylistExecutionState::preparing, 50);
    const PlaylistExecutionSession done = liveExecution(QStringLiteral("done"), PlaylistExecutionState::completed, 200);
    const PlaylistExecutionSession single =
        liveExecution(QStringLiteral("one"), PlaylistExecutionState::active, 10, QStringLiteral("item"));
    const QString group = six.downloadGroupId();
    // The execution's two completed, one running and two queued downloads among plain ones.
    const QList<DownloadEntity> queue{liveDownload(1, DownloadStatus::completed),
                                      liveDownload(2, DownloadStatus::completed, group),
                                      liveDownload(3, DownloadStatus::completed, group),
                                      liveDownload(4, DownloadStatus::downloading, group),
                                      liveDownload(5, DownloadStatus::queued, group),
                                      liveDownload(6, DownloadStatus::queued, group),
                                      liveDownload(7, DownloadStatus::completed, single.downloadGroupId())};
    DownloadsList list;
    list.setDownloads(queue);
    list.setLiveGrouping(std::nullopt, true);
    const QStringList before = rowIdentities(list);
    ASSERT_EQ(before.size(), 3) << "without executions the downloads fold into their playlist's group";

    LiveListExecutions executions;
    executions.sessions = {single, waiting, six, done};
    PlaylistExecutionHistorySummary counts;
    counts.itemCount = 6;
    counts.completedCount = 2;
    counts.activeCount = 3;
    executions.summaries.insert(six.id, counts);
    list.setLiveExecutions(executions);

    // The running execution without downloads first, then by the first visible download: the
    // plain download, the execution over its five, the item-projected one's download; the
    // finished execution without downloads last.
    const QStringList rows = rowIdentities(list);
    ASSERT_EQ(rows.size(), 5) << rows.join(" | ").toStdString();
    const auto executionAt = [&](int row) { return std::get_if<PlaylistExecutionListItem>(&list.model()->itemAt(row)); };
    ASSERT_TRUE(executionAt(0));
    EXPECT_EQ(executionAt(0)->session->id, waiting.id);
    EXPECT_EQ(rows[1], downloadListItemIdentity(SingleItem{queue[0]}));
    ASSERT_TRUE(executionAt(2));
    EXPECT_EQ(executionAt(2)->session->id, six.id);
    EXPECT_EQ(executionAt(2)->downloads.size(), 5);
    const auto holds = [&](int row, qint64 id) {
        const QList<DownloadEntity> members = downloadListItemDownloads(list.model()->itemAt(row));
        return std::any_of(members.begin(), members.end(), [id](const DownloadEntity& d) { return d.id == id; });
    };
    EXPECT_FALSE(executionAt(3));
    EXPECT_TRUE(holds(3, 7)) << "an item-projected execution keeps its download as a row of the list";
    ASSERT_TRUE(executionAt(4));
    EXPECT_EQ(executionAt(4)->session->id, done.id);

    // The row reads the execution's own state, not the download counts of a group beside it.
    const QString label = DownloadRowPainter::semanticsLabel(list.model()->itemAt(2));
    EXPECT_TRUE(label.startsWith(six.title)) << label.toStdString();
    EXPECT_FALSE(label.contains(l10n(QStringLiteral("downloadStatus.queued")))) << label.toStdString();

    // A download being deleted leaves the execution's row; a live-checking item makes the
    // item-projected execution's row own its download.
    list.setPendingDeletionIds({5});
    EXPECT_EQ(executionAt(2)->downloads.size(), 4);
    PlaylistExecutionHistorySummary checking;
    checking.itemCount = 1;
    checking.checkingLiveCount = 1;
    executions.summaries.insert(single.id, checking);
    list.setLiveExecutions(executions);
    const QStringList owned = rowIdentities(list);
    ASSERT_EQ(owned.size(), 5) << owned.join(" | ").toStdString();
    for (int row = 0; row < list.model()->rowCount(); ++row)
        if (!executionAt(row)) {
            EXPECT_FALSE(holds(row, 7)) << owned.join(" | ").toStdString();
        }

    // Without source grouping (a filter tab) the executions are still rows; an open playlist
    // lists none.
    list.setLiveGrouping(std::nullopt, false);
    int executionRows = 0;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        executionRows += std::holds_alternative<PlaylistExecutionListItem>(list.model()->itemAt(row)) ? 1 : 0;
    EXPECT_GT(executionRows, 0);
    list.setExecutionQuery(false, {});
    for (int row = 0; row < list.model()->rowCount(); ++row)
        EXPECT_FALSE(std::holds_alternative<PlaylistExecutionListItem>(list.model()->itemAt(row)));
}

// Under a search the live list keeps the executions that match it or still have outputs, in the
// filter's order; a tab other than all still lists them; an open playlist lists none.
TEST(DownloadsListExecutions, ExecutionsFollowTheSearchAndSortAndLeaveAnOpenPlaylist)
{
    PlaylistExecutionSession trip = liveExecution(QStringLiteral("trip"), PlaylistExecutionState::preparing, 100);
    trip.title = QStringLiteral("Summer TRIP");
    PlaylistExecutionSession talks = liveExecution(QStringLiteral("talks"), PlaylistExecutionState::completed, 300);
    talks.uploader = QStringLiteral("Conference");
    PlaylistExecutionSession news = liveExecution(QStringLiteral("news"), PlaylistExecutionState::active, 200);
    const QList<DownloadEntity> queue{liveDownload(1, DownloadStatus::completed),
                                      liveDownload(2, DownloadStatus::downloading, news.downloadGroupId())};
    PlaylistExecutionHistorySummary first;
    first.firstTitle = QStringLiteral("Keynote");
    LiveListExecutions executions;
    executions.sessions = {trip, talks, news};
    executions.summaries.insert(talks.id, first);

    struct Case {
        const char* name;
        QString search;
        SortOption sort;
        QStringList executions;
    };
    const std::vector<Case> cases = {
        {"no search: newest first", QString(), SortOption::dateNewest, {"talks", "news", "trip"}},
        {"oldest first", QString(), SortOption::dateOldest, {"trip", "news", "talks"}},
        {"by name", QString(), SortOption::nameAZ, {"news", "talks", "trip"}},
        {"by status", QString(), SortOption::status, {"news", "talks", "trip"}},
        {"a title in other case; news has outputs", QStringLiteral(" trip "), SortOption::dateNewest, {"news", "trip"}},
        {"an uploader", QStringLiteral("confer"), SortOption::dateNewest, {"talks", "news"}},
        {"the first item's title", QStringLiteral("keynote"), SortOption::dateNewest, {"talks", "news"}},
        {"nothing else matches", QStringLiteral("zzz"), SortOption::dateNewest, {"news"}},
    };
    DownloadsList list;
    list.setDownloads(queue);
    list.setLiveGrouping(std::nullopt, false);
    list.setLiveExecutions(executions);
    auto shownExecutions = [&list] {
        QStringList ids;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            if (const auto* e = std::get_if<PlaylistExecutionListItem>(&list.model()->itemAt(row)))
                ids << e->session->id;
        return ids;
    };
    for (const Case& c : cases) {
        list.setExecutionQuery(true, {c.search, c.sort});
        QStringList shown = shownExecutions();
        // Rows are placed by their downloads: the running one without downloads first, the one
        // with a visible download where it stands, the finished ones last; compare as sets of
        // the filter's order where placement does not decide.
        QStringList expected = c.executions;
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << c.name;
    }
    // The filter's order among rows placed alike: two finished executions without downloads.
    PlaylistExecutionSession older = liveExecution(QStringLiteral("older"), PlaylistExecutionState::completed, 10);
    older.title = QStringLiteral("Zebra");
    PlaylistExecutionSession newer = liveExecution(QStringLiteral("newer"), PlaylistExecutionState::completed, 20);
    newer.title = QStringLiteral("Aardvark");
    list.setLiveExecutions(LiveListExecutions{{older, newer}, {}});
    list.setExecutionQuery(true, {QString(), SortOption::dateNewest});
    EXPECT_EQ(shownExecutions(), (QStringList{"newer", "older"}));
    list.setExecutionQuery(true, {QString(), SortOption::dateOldest});
    EXPECT_EQ(shownExecutions(), (QStringList{"older", "newer"}));
    list.setExecutionQuery(true, {QString(), SortOption::nameZA});
    EXPECT_EQ(shownExecutions(), (QStringList{"older", "newer"}));

    list.setExecutionQuery(false, {});
    EXPECT_TRUE(shownExecutions().isEmpty()) << "an open playlist lists its own downloads only";
}

// Every row stands where its first download stands, the running batch's too, and the members a
// user playlist brought up stay together where the playlist was met, beside executions as well.
TEST(DownloadsListExecutions, RowsStandWhereTheirFirstDownloadStandsAndAUserPlaylistStaysTogether)
{
    PlaylistSession session = PlaylistSession::begin(QStringLiteral("s"), QStringLiteral("Mix"), QStringLiteral("yt_PL9"), 4);
    const PlaylistExecutionSession six = liveExecution(QStringLiteral("six"), PlaylistExecutionState::active, 100);
    QList<DownloadEntity> queue{liveDownload(1, DownloadStatus::completed),
                                liveDownload(2, DownloadStatus::downloading, QStringLiteral("yt_PL9")),
                                liveDownload(3, DownloadStatus::completed),
                                liveDownload(4, DownloadStatus::completed),
                                liveDownload(5, DownloadStatus::completed),
                                liveDownload(6, DownloadStatus::completed),
                                liveDownload(7, DownloadStatus::completed, six.downloadGroupId())};
    const QList<UserPlaylistMembership> memberships{{6, QStringLiteral("P"), QStringLiteral("Mine"), 0},
                                                    {3, QStringLiteral("P"), QStringLiteral("Mine"), 1}};
    const auto shape = [](const DownloadsList& list) {
        QStringList out;
        for (int row = 0; row < list.model()->rowCount(); ++row) {
            const DownloadListItem& item = list.model()->itemAt(row);
            if (std::holds_alternative<PlaylistSessionItem>(item))
                out << QStringLiteral("session");
            else if (std::holds_alternative<PlaylistExecutionListItem>(item))
                out << QStringLiteral("execution");
            else
                out << downloadListItemIdentity(item);
        }
        return out.join(QLatin1Char(' '));
    };
    DownloadsList list;
    list.setDownloads(queue);
    list.setLiveGrouping(session, true);
    list.setUserPlaylistMemberships(memberships);
    EXPECT_EQ(shape(list), QStringLiteral("download_1 session download_6 download_3 download_4 download_5 group_ytSourcePlaylist_yt_PLsix"));

    LiveListExecutions executions;
    executions.sessions = {six};
    list.setLiveExecutions(executions);
    EXPECT_EQ(shape(list), QStringLiteral("download_1 session download_6 download_3 download_4 download_5 execution"));
}

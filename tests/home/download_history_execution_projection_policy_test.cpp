/*
 * Runs the history projection over one fixed set of downloads and playlist executions and checks
 * which rows stay ordinary downloads and which are replaced by an execution. Downloads tie to an
 * execution only through their playlist id, which has to equal the id the session derives from
 * itself. The last test pins that derivation, so the table of cases depends on it.
 */
#include "features/home/domain/history/download_history_execution_projection_policy.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

DownloadEntity download(qint64 id, std::optional<QString> playlistId = std::nullopt)
{
    DownloadEntity d = DownloadEntity::create(id, "https://site.test/" + QString::number(id), "f.mp4", "/media",
                                              DownloadStatus::completed, "youtube", QDateTime(), QDateTime());
    d.playlistId = playlistId;
    return d;
}

PlaylistExecutionSession execution(const QString& id, const QString& projection)
{
    PlaylistExecutionSession s;
    s.id = id;
    s.sourceKind = "fixed_collection";
    s.sourcePlaylistId = "PL";
    s.historyProjection = projection;
    return s;
}

QList<qint64> idsOf(const QList<DownloadEntity>& downloads)
{
    QList<qint64> ids;
    for (const DownloadEntity& d : downloads)
        ids << d.id;
    return ids;
}

QStringList idsOf(const QList<PlaylistExecutionSession>& sessions)
{
    QStringList ids;
    for (const PlaylistExecutionSession& s : sessions)
        ids << s.id;
    return ids;
}

// The first 16 characters of each id reappear after "__sel_" in the matching playlist id below;
// the "-1" and "-2" tails play no part in the match.
const QString kGroupId = "aaaaaaaaaaaaaaaa-1";
const QString kItemId = "bbbbbbbbbbbbbbbb-2";
const QString kGroupPlaylist = "PL__sel_aaaaaaaaaaaaaaaa";
const QString kItemPlaylist = "PL__sel_bbbbbbbbbbbbbbbb";

TEST(DownloadHistoryExecutionProjectionPolicy, KeepsRowsAsTheHistoryWould)
{
    // Downloads 1 and 2 match no execution, 3 and 4 are outputs of the group execution, and 5 is
    // the output of the item execution.
    const QList<DownloadEntity> downloads{download(1), download(2, "elsewhere"), download(3, kGroupPlaylist),
                                          download(4, kGroupPlaylist), download(5, kItemPlaylist)};
    // An item execution that completed without any output (its one item skipped) stands for nothing.
    PlaylistExecutionSession completedEmpty = execution("dddddddddddddddd-4", "item");
    completedEmpty.state = PlaylistExecutionState::completed;
    // The "cccccccccccccccc-3" execution has no output either but is not marked completed, so
    // every case expects it listed.
    const QList<PlaylistExecutionSession> executions{execution(kGroupId, "group"), execution(kItemId, "item"),
                                                     execution("cccccccccccccccc-3", "item"), completedEmpty};
    struct Case {
        const char* name;
        QSet<QString> owned;
        QSet<qint64> deleting;
        QList<qint64> visible;
        QStringList itemExecutions;
        QList<qint64> groupOutputs;
    };
    const Case cases[] = {
        {"plain", {}, {}, {1, 2, 5}, {"cccccccccccccccc-3"}, {3, 4}},
        {"an owned item execution hides its outputs", {kItemId}, {}, {1, 2}, {kItemId, "cccccccccccccccc-3"}, {3, 4}},
        {"a deleted output still counts as an output", {}, {5}, {1, 2}, {"cccccccccccccccc-3"}, {3, 4}},
        {"all group outputs being deleted", {}, {3, 4, 1}, {2, 5}, {"cccccccccccccccc-3"}, {}},
    };
    for (const Case& c : cases) {
        const auto p = DownloadHistoryExecutionProjectionPolicy::project(downloads, executions, c.owned, c.deleting);
        EXPECT_EQ(idsOf(p.visibleDownloads), c.visible) << c.name;
        EXPECT_EQ(idsOf(p.groupExecutions), QStringList{kGroupId}) << c.name;
        EXPECT_EQ(idsOf(p.itemExecutions), c.itemExecutions) << c.name;
        EXPECT_EQ(idsOf(p.downloadsByExecutionId.value(kGroupId)), c.groupOutputs) << c.name;
        // value() gives an empty list for a missing key too, so this check proves that a group
        // without remaining outputs has no entry at all.
        EXPECT_EQ(p.downloadsByExecutionId.contains(kGroupId), !c.groupOutputs.isEmpty()) << c.name;
    }

    const auto empty = DownloadHistoryExecutionProjectionPolicy::project({}, {});
    EXPECT_TRUE(empty.visibleDownloads.isEmpty() && empty.groupExecutions.isEmpty() &&
                empty.itemExecutions.isEmpty() && empty.downloadsByExecutionId.isEmpty());
}

TEST(PlaylistExecutionSession, DownloadGroupIds)
{
    // Dashes are dropped, letters lower-cased and the first 16 characters kept, so "ffff" falls
    // away.
    PlaylistExecutionSession s = execution("0123-4567-89AB-cdef-ffff", "group");
    EXPECT_EQ(s.downloadGroupId(), "PL__sel_0123456789abcdef");
    // A playlist id of only spaces counts as none, and the fallback keeps the execution id
    // unaltered, dashes and capitals included.
    s.sourcePlaylistId = "  ";
    EXPECT_EQ(s.downloadGroupId(), "batch_0123-4567-89AB-cdef-ffff");
    s.id = "hero-1";
    // The playlist id is still blank here, so the source kind alone turns the prefix from "batch_"
    // to "single_".
    s.sourceKind = "single_media";
    EXPECT_EQ(s.downloadGroupId(), "single_hero-1");
}

} // namespace

/*
 * Checks how a flat list of downloads becomes list rows: which downloads merge into one row, where
 * that row stands and how its members are ordered. Small builders make the downloads, and finished
 * rows are compared as identity strings, so a single comparison covers kind, group id and position
 * together. Most tests call buildDownloadListItems on the same input with grouping on and off, one
 * with a live session and one with user playlist memberships. The last test builds groups by hand
 * and checks what is worked out from their members: the primary action and the overall progress.
 */
#include "features/home/presentation/list/download_list_grouping.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The status is completed, so a test that needs another state sets it afterwards. Without a
// playlistId the download belongs to no source playlist, and the id goes into filename and URL, so
// no two ids share a URL and merge by accident.
DownloadEntity download(qint64 id, std::optional<QString> playlistId = std::nullopt, std::optional<int> index = std::nullopt)
{
    DownloadEntity d;
    d.id = id;
    d.filename = QStringLiteral("f%1.mp4").arg(id);
    d.url = QStringLiteral("https://site.test/%1").arg(id);
    d.status = DownloadStatus::completed;
    d.playlistId = playlistId;
    d.playlistIndex = index;
    return d;
}

// Posts merge by sourceSelectionId. The title carries the id, so a test can tell which member gave
// the group its title.
DownloadEntity post(qint64 id, const QString& selection)
{
    DownloadEntity d = download(id);
    d.sourceKind = QStringLiteral("tiktok_post");
    d.sourceSelectionId = selection;
    d.title = QStringLiteral("post %1").arg(id);
    return d;
}

// Replaces the per-id URL from download(), because gallery images merge by URL: two images with
// one URL are expected to become a carousel whose group id is that URL.
DownloadEntity image(qint64 id, const QString& url)
{
    DownloadEntity d = download(id);
    d.downloadMethod = download_method::gallerydl;
    d.filename = QStringLiteral("img%1.jpg").arg(id);
    d.url = url;
    return d;
}

// Keeps the row order, so comparing the result also checks where each row stands.
QStringList identities(const QList<DownloadListItem>& rows)
{
    QStringList out;
    for (const DownloadListItem& row : rows)
        out << downloadListItemIdentity(row);
    return out;
}

TEST(DownloadListGrouping, SourcesPostsAndGalleriesFormRowsWhereTheirFirstMemberStood)
{
    // Both ids shorten to yt_PL1 once the part from __sel_ on is cut, which is how downloads 2 and
    // 4 meet in one row although their playlist ids differ.
    const QString sel1 = QStringLiteral("yt_PL1__sel_0123456789abcdef");
    const QString sel2 = QStringLiteral("yt_PL1__sel_fedcba9876543210");
    const QList<DownloadEntity> downloads{
        download(1),
        download(2, sel1, 2),
        post(3, QStringLiteral("tiktok_post_a")),
        download(4, sel2, 1),
        post(5, QStringLiteral("tiktok_post_a")),
        post(6, QStringLiteral("tiktok_post_b")),
        image(7, QStringLiteral("https://g.test/1")),
        image(8, QStringLiteral("https://g.test/2")),
        image(9, QStringLiteral("https://g.test/2")),
    };
    const QList<DownloadListItem> grouped = buildDownloadListItems(downloads, std::nullopt, true);
    // Nine downloads give six rows: 2 takes in 4, 3 takes in 5, and 8 takes in 9. Post 6 and image
    // 7 have no partner, so they stay plain download rows instead of groups of one.
    EXPECT_EQ(identities(grouped),
              (QStringList{"download_1", "group_ytSourcePlaylist_yt_PL1", "group_tiktokPost_tiktok_post_a", "download_6",
                           "download_7", "group_imageCarousel_https://g.test/2"}));
    const auto& source = std::get<GroupedItem>(grouped[1]);
    ASSERT_EQ(source.downloads.size(), 2);
    // Id 4 has playlist index 1 and id 2 has index 2, so 4 leads although 2 came first in the
    // input.
    EXPECT_EQ(source.downloads[0].id, 4) << "members in playlist order";
    EXPECT_EQ(std::get<GroupedItem>(grouped[2]).title, QStringLiteral("post 3"));

    // Without grouping the playlist's members stand together, in playlist order.
    EXPECT_EQ(identities(buildDownloadListItems(downloads, std::nullopt, false)).mid(0, 4),
              (QStringList{"download_1", "download_4", "download_2", "group_tiktokPost_tiktok_post_a"}));
}

// Only YouTube selections of one playlist share a card; each selection of another source is an
// execution of its own and keeps its own card.
TEST(DownloadListGrouping, SelectionsOfASourceOtherThanYouTubeKeepTheirOwnCards)
{
    const QString first = QStringLiteral("ig_src__sel_0123456789abcdef");
    const QString second = QStringLiteral("ig_src__sel_fedcba9876543210");
    const QList<DownloadEntity> downloads{
        download(1, first, 0),
        download(2, second, 0),
        download(3, first, 1),
        download(4, QStringLiteral("yt_PL1__sel_0123456789abcdef"), 0),
        download(5, QStringLiteral("yt_PL1__sel_fedcba9876543210"), 1),
    };
    const QList<DownloadListItem> grouped = buildDownloadListItems(downloads, std::nullopt, true);
    // Downloads 1 and 3 carry the same full id and merge across 2, while 4 and 5 merge through the
    // shortened yt_PL1. The kind in the identity is ytSourcePlaylist for the ig_src rows too, so
    // the kind alone does not tell YouTube from another source.
    EXPECT_EQ(identities(grouped), (QStringList{"group_ytSourcePlaylist_" + first, "group_ytSourcePlaylist_" + second,
                                                "group_ytSourcePlaylist_yt_PL1"}));
    EXPECT_EQ(std::get<GroupedItem>(grouped[0]).downloads.size(), 2);
    EXPECT_EQ(std::get<GroupedItem>(grouped[2]).downloads.size(), 2);
    EXPECT_EQ(canonicalSourcePlaylistId(second), second);
    EXPECT_EQ(canonicalSourcePlaylistId(QStringLiteral("yt_PL1__sel_fedcba9876543210")), QStringLiteral("yt_PL1"));
}

TEST(DownloadListGrouping, ARunningSessionComesFirstEvenWithoutDownloads)
{
    PlaylistSession session = PlaylistSession::begin(QStringLiteral("s"), QStringLiteral("Mix"), QStringLiteral("yt_PL9"), 4);
    // Download 1 is not part of yt_PL9, so the session has no member in the list to give it a
    // place.
    const QList<DownloadListItem> rows = buildDownloadListItems({download(1)}, session, true);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(std::holds_alternative<PlaylistSessionItem>(rows[0]));
    // With grouping off, the same input leaves one row instead of two.
    EXPECT_TRUE(buildDownloadListItems({download(1)}, session, false).size() == 1);
}

// A user playlist's members stand together, in its order, where the first of them stood; a download
// one playlist placed stands only there, and a download filed under a list of its own keeps one row.
TEST(DownloadListGrouping, AUserPlaylistPullsItsMembersUpInPlaylistOrder)
{
    DownloadEntity filed = download(7, QStringLiteral("legacy_list"));
    const QList<DownloadEntity> downloads{download(1), download(2), download(3), download(4), download(5),
                                          download(6), filed};
    auto member = [](qint64 id, const char* playlist, qint64 position) {
        return UserPlaylistMembership{id, QString::fromLatin1(playlist), QStringLiteral("t"), position};
    };
    // By position P reads 99, 4, 5, 2 and Q reads 5, 7, 3. Id 99 has no download in the list and
    // must be skipped. Download 2 is the first member met, so P comes up there as 4, 5, 2;
    // download 3 then brings up Q, where 5 is already placed, leaving 7, 3.
    const QList<UserPlaylistMembership> memberships{member(4, "P", 1), member(5, "P", 2), member(2, "P", 3),
                                                    member(99, "P", 0), member(5, "Q", 0), member(7, "Q", 1),
                                                    member(3, "Q", 2)};
    for (const bool grouping : {true, false}) {
        SCOPED_TRACE(grouping);
        EXPECT_EQ(identities(buildDownloadListItems(downloads, std::nullopt, grouping, memberships)),
                  (QStringList{"download_1", "download_4", "download_5", "download_2", "download_7", "download_3",
                               "download_6"}))
            << "3 brings up the playlist it alone starts";
        // Without memberships the input order stands, which shows that the moves above come from
        // the playlists alone.
        EXPECT_EQ(identities(buildDownloadListItems(downloads, std::nullopt, grouping)),
                  (QStringList{"download_1", "download_2", "download_3", "download_4", "download_5", "download_6",
                               "download_7"}));
    }
}

TEST(DownloadListGrouping, GroupedPrimaryActions)
{
    // The braces fill the fields in their declared order, with the members first, the group id
    // third and the kind fourth, so a field added in between shifts these values.
    GroupedItem carousel{{image(1, "u"), image(2, "u")}, {}, "u", GroupedItemKind::imageCarousel, {}, {}, {}};
    EXPECT_EQ(groupedPrimaryActionFor(carousel, false), GroupedPrimaryAction::openCarousel);
    EXPECT_NE(groupedPrimaryActionFor(carousel, true), GroupedPrimaryAction::openCarousel);

    GroupedItem cancelled{{download(1), download(2)}, {}, "batch_1", GroupedItemKind::batch, {}, {}, {}};
    for (DownloadEntity& d : cancelled.downloads)
        d.status = DownloadStatus::cancelled;
    EXPECT_EQ(groupedPrimaryActionFor(cancelled, false), GroupedPrimaryAction::remove);
    // A group without members has nothing to act on and must give none, not remove as the
    // all-cancelled group does.
    GroupedItem done{{}, {}, "batch_2", GroupedItemKind::batch, {}, {}, {}};
    EXPECT_EQ(groupedPrimaryActionFor(done, false), GroupedPrimaryAction::none);

    DownloadEntity running = download(3);
    running.status = DownloadStatus::downloading;
    running.totalBytes = 100;
    running.downloadedBytes = 30;
    DownloadEntity paused = download(4);
    paused.status = DownloadStatus::paused;
    paused.totalBytes = 300;
    paused.downloadedBytes = 100;
    // Bytes are summed before dividing: (30 + 100) / (100 + 300) = 0.325. Averaging the two ratios
    // would give about 0.317 and fail. Download 5 has no byte counts set here and adds nothing to
    // either sum.
    EXPECT_NEAR(*aggregateDeterminateDownloadProgress({running, paused, download(5)}), 130.0 / 400.0, 1e-9);
    // When no download can contribute, the result is empty rather than 0, so callers must check it
    // before reading it.
    EXPECT_EQ(aggregateDeterminateDownloadProgress({download(5)}), std::nullopt);
}

} // namespace

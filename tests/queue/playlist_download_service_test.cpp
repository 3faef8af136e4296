/*
 * Checks two decisions of PlaylistDownloadService: which links of a pasted list are the same
 * entry, and which finished download stands for a link of a batch. Both tests walk a table of
 * cases, and a case's name is printed when it fails. The calls are static and get their lists as
 * arguments, so no database, clock or event loop is involved. Links count as equal by a derived
 * key, not by their text.
 */
#include "features/downloads/domain/rules/playlist_download_service.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(PlaylistDownloadServiceTest, LinksToTheSameVideoAreOneEntryAndTheFirstStays)
{
    struct Case {
        const char* name;
        QStringList urls;
        // Compared in order and with the original spelling: the first link of a group comes back
        // untouched, outer spaces and tracking parameters included. The derived key is never what
        // is returned.
        QStringList kept;
    };
    // In the row with three links, the third is "ID=1&Ref=a". It falls together with the first,
    // "id=1&fbclid=z", so names lose their case and both fbclid and Ref drop out of the key, while
    // id=1 and id=2 stay apart.
    const QList<Case> cases{
        {"short link and watch page with a timestamp",
         {"https://youtu.be/AbCdEfGhIjK?si=x1", "https://www.youtube.com/watch?v=AbCdEfGhIjK&t=42s"},
         {"https://youtu.be/AbCdEfGhIjK?si=x1"}},
        {"a YouTube id keeps its case",
         {"https://youtu.be/AbCdEfGhIjK", "https://youtu.be/abcdefghijk"},
         {"https://youtu.be/AbCdEfGhIjK", "https://youtu.be/abcdefghijk"}},
        {"tracking parameter and fragment",
         {"https://example.com/v/1?utm_source=feed#top", "https://example.com/v/1"},
         {"https://example.com/v/1?utm_source=feed#top"}},
        {"other parameters stay in the key",
         {"https://example.com/v?id=1&fbclid=z", "https://example.com/v?id=2", "https://example.com/v?ID=1&Ref=a"},
         {"https://example.com/v?id=1&fbclid=z", "https://example.com/v?id=2"}},
        {"letter case of other links",
         {"https://Example.com/Clip/ONE", "https://example.com/clip/one"},
         {"https://Example.com/Clip/ONE"}},
        {"a YouTube page without a video is compared as a link",
         {"https://www.youtube.com/playlist?list=PL1&si=a", "https://www.youtube.com/playlist?list=PL1"},
         {"https://www.youtube.com/playlist?list=PL1&si=a"}},
        {"text that is no link, trimmed and in lower case",
         {"  not a link ", "NOT A LINK", "another"},
         {"  not a link ", "another"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaylistDownloadService::deduplicateUrls(c.urls), c.kept);
    }
}

// The last argument places the update time that many minutes after the epoch, so the numbers in
// the test below give the order of recency directly.
DownloadEntity completed(qint64 id, const QString& url, int updatedMinute)
{
    DownloadEntity d = DownloadEntity::create(id, url, QStringLiteral("f%1.mp4").arg(id), QStringLiteral("/tmp"),
                                              DownloadStatus::completed, QStringLiteral("youtube"),
                                              QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                              QDateTime::fromSecsSinceEpoch(updatedMinute * 60, Qt::UTC));
    return d;
}

TEST(PlaylistDownloadServiceTest, CompletedDownloadsOfTheBatchPreferTheBatchsOwnGroup)
{
    const QString video = QStringLiteral("https://www.youtube.com/watch?v=AbCdEfGhIjK");
    // The part before "__sel_" is the source, here yt_PL1. That is what lets sameSourceNew match
    // this group through its sourceId alone.
    const QString group = QStringLiteral("yt_PL1__sel_0123456789abcdef");

    DownloadEntity sameGroupOld = completed(1, QStringLiteral("https://youtu.be/AbCdEfGhIjK"), 1);
    sameGroupOld.playlistId = group;
    DownloadEntity otherGroupNew = completed(2, video, 50);
    otherGroupNew.playlistId = QStringLiteral("batch_other");
    DownloadEntity sameSourceNew = completed(3, video, 40);
    sameSourceNew.sourceId = QStringLiteral("yt_PL1");
    DownloadEntity selectedBySelection = completed(4, video, 2);
    selectedBySelection.sourceSelectionId = group;
    // Newest of all and in the right group, so it would win on both counts. Its status is the
    // single reason it is left out.
    DownloadEntity running = completed(5, video, 99);
    running.status = DownloadStatus::downloading;
    running.playlistId = group;

    struct Case {
        const char* name;
        QList<DownloadEntity> downloads;
        QString groupId;
        QSet<qint64> ids;
    };
    // Rank is compared before time. In the first row id 1 wins with minute 1 against 50 and 40,
    // because it belongs to the group. In the second, ids 1 and 4 rank the same through playlistId
    // and sourceSelectionId, so minute 2 beats minute 1. For batch_x no record ranks higher, and
    // minute 50 decides.
    const QList<Case> cases{
        {"the group's own download wins over a newer one elsewhere", {sameGroupOld, otherGroupNew, sameSourceNew}, group, {1}},
        {"between equal ranks the more recently updated", {sameGroupOld, selectedBySelection}, group, {4}},
        {"the selection's source comes before other groups", {otherGroupNew, sameSourceNew}, group, {3}},
        {"without a group, the newest", {sameGroupOld, otherGroupNew, sameSourceNew}, QStringLiteral("batch_x"), {2}},
        {"a group id that begins with the selection marker has no source",
         {otherGroupNew, sameSourceNew}, QStringLiteral("__sel_0123456789abcdef"), {2}},
        {"a download that is not completed is never reported", {running}, group, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaylistDownloadService::completedDownloadIdsFor({QStringLiteral("https://youtu.be/AbCdEfGhIjK?t=3")},
                                                                   c.downloads, c.groupId),
                  c.ids);
    }
    // The group matches here but the video does not: group membership ranks candidates and never
    // makes one.
    const QSet<qint64> none = PlaylistDownloadService::completedDownloadIdsFor(
        {QStringLiteral("https://youtu.be/ZZZZZZZZZZZ")}, {sameGroupOld}, group);
    EXPECT_TRUE(none.isEmpty());
}

} // namespace

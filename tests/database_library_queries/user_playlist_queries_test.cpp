/*
 * Runs the user playlist queries against a database and checks both what they return and the rows
 * they leave behind. Each test inserts downloads, puts them into playlists, calls the queries one
 * after another through await, and reads the outcome back through further queries or SQL. Steps
 * inside a test share one database and build on each other, so an expected revision or order
 * depends on the calls made before it.
 */
#include <gtest/gtest.h>
#include "core/database/queries/query_errors.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/user_playlist_queries.h"

#include "database_library_queries/library_queries_test_support.h"

using namespace tarvo;
using namespace tarvo::db;
using tarvo::test::LibraryQueriesTest;

namespace {

class UserPlaylistQueriesTest : public LibraryQueriesTest {
protected:
    // Gives only download ids, in playlist order. An entry without a download is left out, so the
    // list can be shorter than the number of rows in the playlist.
    QList<qint64> orderOf(const QString& playlist)
    {
        return onConnection([playlist](SqliteConnection& c) { return userPlaylistDownloadIds(c, playlist); });
    }
    // Writes the stored rows as download:position pairs such as "7:0 5:1", so one comparison
    // covers the order and the gapless numbering together. In SQLite || yields NULL when an
    // operand is NULL, so use this only for playlists whose entries all have a download.
    QString positions(const QString& playlist)
    {
        return column(QStringLiteral("SELECT download_id || ':' || position AS v FROM user_playlist_items "
                                     "WHERE playlist_id = ? ORDER BY position, download_id"),
                      {playlist})
            .join(QLatin1Char(' '));
    }
    // Tests compare this counter before and after a call to tell a real write from a call that
    // changed nothing.
    qint64 revision(const QString& playlist)
    {
        return count(QStringLiteral("SELECT revision FROM user_playlists WHERE id = ?"), {playlist});
    }
    // The loop index makes each URL distinct, and the ids come back in insertion order, so d[0] is
    // the first download inserted.
    QList<qint64> downloads(int n)
    {
        QList<qint64> ids;
        for (int i = 0; i < n; ++i)
            ids << insertDownload({.url = QStringLiteral("https://media.test/%1").arg(i)});
        return ids;
    }
};

TEST_F(UserPlaylistQueriesTest, AppendsKeepTheCallersOrderSkipWhatIsPresentAndRaiseTheRevisionOnlyWhenWriting)
{
    const QList<qint64> d = downloads(4); // d[0]=5, d[1]=7, d[2]=9 in the usual example
    EXPECT_EQ(await(createUserPlaylistWithDownloads(database, {d[1]}, QStringLiteral("user_a"), QStringLiteral("A"))), 1);
    EXPECT_EQ(positions(QStringLiteral("user_a")), QStringLiteral("%1:0").arg(d[1]));
    EXPECT_EQ(revision(QStringLiteral("user_a")), 1);

    // Four ids are given but two are new: d[1] is already present and the second d[0] repeats the
    // first. The new entries continue after position 0, so d[0] gets 1 and d[2] gets 2. The result
    // counts inserted entries, not ids passed in.
    EXPECT_EQ(await(addDownloadsToUserPlaylist(database, {d[0], d[1], d[0], d[2]}, QStringLiteral("user_a"))), 2);
    EXPECT_EQ(orderOf(QStringLiteral("user_a")), (QList<qint64>{d[1], d[0], d[2]}));
    EXPECT_EQ(positions(QStringLiteral("user_a")),
              QStringLiteral("%1:0 %2:1 %3:2").arg(d[1]).arg(d[0]).arg(d[2]));
    // Two entries were added but the revision rises by one, from 1 to 2: it counts the writing
    // call, not the rows.
    EXPECT_EQ(revision(QStringLiteral("user_a")), 2);
    // Appending creates the media identity of each download.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE media_item_id IS NOT NULL")), 3);

    // Only present ids: nothing written, not even the playlist row.
    execute(QStringLiteral("UPDATE user_playlists SET updated_at = 5"));
    // The fixed 5 in updated_at is a marker. A write that stamped the row with the current time
    // would replace it, so reading 5 afterwards shows the playlist row was left alone.
    EXPECT_EQ(await(addDownloadsToUserPlaylist(database, {d[2], d[0]}, QStringLiteral("user_a"))), 0);
    EXPECT_EQ(revision(QStringLiteral("user_a")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT updated_at FROM user_playlists")), 5);
    // An empty list is accepted here and returns 0, whereas creating a playlist from an empty list
    // is refused.
    EXPECT_EQ(await(addDownloadsToUserPlaylist(database, {}, QStringLiteral("user_a"))), 0);

    // A missing playlist is refused by the reference; a missing download by its identity.
    EXPECT_ANY_THROW(await(addDownloadsToUserPlaylist(database, {d[3]}, QStringLiteral("user_missing"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_playlist_items WHERE playlist_id = 'user_missing'")), 0);
}

TEST_F(UserPlaylistQueriesTest, CreationRefusesAnEmptyListAndRollsBackWhollyOnAMissingDownload)
{
    const QList<qint64> d = downloads(1);
    const ArgumentError empty =
        failureOf<ArgumentError>(createUserPlaylistWithDownloads(database, {}, QStringLiteral("user_x"), QStringLiteral("X")));
    EXPECT_EQ(empty.name(), QStringLiteral("downloadIds"));
    EXPECT_EQ(empty.message(), QStringLiteral("must not be empty"));

    // The valid d[0] comes before the missing 999, so work may already have been done when the
    // error occurs. The next two checks show that neither the playlist row nor the entry for d[0]
    // survives, which requires one transaction around the whole creation.
    EXPECT_EQ(failureOf<StateError>(createUserPlaylistWithDownloads(database, {d[0], 999}, QStringLiteral("user_x"),
                                                                    QStringLiteral("X")))
                  .code(),
              QStringLiteral("download_media_identity_missing"));
    EXPECT_FALSE(await(userPlaylistExists(database, QStringLiteral("user_x"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_playlist_items")), 0);

    // An existing id is renamed and appended to.
    await(upsertUserPlaylist(database, QStringLiteral("user_x"), QStringLiteral("Old")));
    EXPECT_EQ(await(createUserPlaylistWithDownloads(database, {d[0]}, QStringLiteral("user_x"), QStringLiteral("New"))), 1);
    EXPECT_EQ(textValue(QStringLiteral("SELECT title FROM user_playlists WHERE id = 'user_x'")), QStringLiteral("New"));
}

TEST_F(UserPlaylistQueriesTest, RemovalResequencesAndReorderIsGuardedByTheRevision)
{
    const QList<qint64> d = downloads(3); // 5, 7, 9
    const QString p = QStringLiteral("user_r");
    await(createUserPlaylistWithDownloads(database, d, p, QStringLiteral("R")));
    EXPECT_EQ(revision(p), 1);

    // Reorder at the current revision: given ids first, the rest after in their order.
    const qint64 next = await(reorderUserPlaylistAtRevision(database, 1, {d[2], d[0], 4242, d[2]}, p));
    EXPECT_EQ(next, 2);
    EXPECT_EQ(orderOf(p), (QList<qint64>{d[2], d[0], d[1]}));

    // The same stale view again: refused, nothing written.
    const QString before = positions(p);
    execute(QStringLiteral("UPDATE user_playlists SET updated_at = 7"));
    // The stored revision is already 2, so the expected 1 no longer matches. Unchanged positions,
    // revision and marker 7 show that a refused reorder leaves no partial result.
    EXPECT_EQ(failureOf<PlaylistRevisionConflict>(reorderUserPlaylistAtRevision(database, 1, {d[1]}, p)).message(),
              QStringLiteral("playlist_revision_conflict"));
    EXPECT_EQ(positions(p), before);
    EXPECT_EQ(revision(p), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT updated_at FROM user_playlists")), 7);
    // In this guarded form a playlist that does not exist is also reported as a conflict, while
    // reorderUserPlaylist reports user_playlist_not_found.
    failureOf<PlaylistRevisionConflict>(reorderUserPlaylistAtRevision(database, 0, {d[1]}, QStringLiteral("user_gone")));

    // A rename does not move the revision, so a view taken before it still reorders.
    EXPECT_EQ(await(renameUserPlaylist(database, p, QStringLiteral("Renamed"))), 1);
    EXPECT_EQ(await(renameUserPlaylist(database, QStringLiteral("user_gone"), QStringLiteral("x"))), 0);
    // Revision 2 dates from the first reorder and is still current. Moving d[0] to the front turns
    // d[2], d[0], d[1] into d[0], d[2], d[1] and gives revision 3.
    EXPECT_EQ(await(reorderUserPlaylistAtRevision(database, 2, {d[0]}, p)), 3);

    // Removing the middle entry closes the gap and raises the revision by one.
    EXPECT_EQ(orderOf(p), (QList<qint64>{d[0], d[2], d[1]}));
    EXPECT_EQ(await(removeDownloadFromUserPlaylist(database, d[2], p)), 1);
    EXPECT_EQ(positions(p), QStringLiteral("%1:0 %2:1").arg(d[0]).arg(d[1]));
    EXPECT_EQ(revision(p), 4);
    // Removing an entry that is already gone returns 0 and keeps revision 4, so a view taken at 4
    // is not made stale by it.
    EXPECT_EQ(await(removeDownloadFromUserPlaylist(database, d[2], p)), 0);
    EXPECT_EQ(revision(p), 4);

    // The download list's path reads the revision itself.
    await(reorderUserPlaylist(database, {d[1]}, p));
    EXPECT_EQ(orderOf(p), (QList<qint64>{d[1], d[0]}));
    EXPECT_EQ(revision(p), 5);
    EXPECT_EQ(failureOf<StateError>(reorderUserPlaylist(database, {d[1]}, QStringLiteral("user_gone"))).code(),
              QStringLiteral("user_playlist_not_found"));
}

TEST_F(UserPlaylistQueriesTest, LibraryItemsWithoutADownloadJoinAndNeverBreakTheDownloadKeyedOperations)
{
    const QList<qint64> d = downloads(2);
    const QString p = QStringLiteral("user_lib");
    await(upsertUserPlaylist(database, p, QStringLiteral("Lib")));
    const QString linked = await(mediaItemIdForDownload(database, d[0]));
    execute(QStringLiteral("INSERT INTO media_items (id) VALUES ('imported')"));
    // The repeated imported id counts once, hence 2. Only a media item id is passed for linked,
    // yet its entry also stores d[0] as download_id, which is how the download-keyed queries can
    // find it.
    EXPECT_EQ(await(addMediaItemsToUserPlaylist(database, {QStringLiteral("imported"), linked, QStringLiteral("imported")}, p)), 2);
    EXPECT_EQ(column(QStringLiteral("SELECT media_item_id || ':' || COALESCE(download_id, 'none') || ':' || position AS v "
                                    "FROM user_playlist_items ORDER BY position")),
              (QStringList{QStringLiteral("imported:none:0"), linked + QStringLiteral(":%1:1").arg(d[0])}));
    EXPECT_EQ(await(addMediaItemsToUserPlaylist(database, {linked}, p)), 0);
    EXPECT_EQ(await(addDownloadsToUserPlaylist(database, {d[1]}, p)), 1);

    // Ordering by downloads leaves the library entry where it is; memberships list downloads only.
    EXPECT_EQ(orderOf(p), (QList<qint64>{d[0], d[1]}));
    await(reorderUserPlaylist(database, {d[1]}, p));
    EXPECT_EQ(orderOf(p), (QList<qint64>{d[1], d[0]}));
    const auto memberships = await(getUserPlaylistMemberships(database));
    // The playlist has three entries but only two of them have a download. The assertion ends the
    // test on a wrong size, because the next line indexes the list.
    ASSERT_EQ(memberships.size(), 2);
    EXPECT_EQ(memberships[0], (UserPlaylistMembershipRecord{d[1], p, QStringLiteral("Lib"), 0}));
    EXPECT_EQ(await(removeDownloadFromUserPlaylist(database, d[1], p)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_playlist_items WHERE media_item_id = 'imported'")), 1);
}

TEST_F(UserPlaylistQueriesTest, DeletingOnlyWhenEmptyAndTheSummaries)
{
    const QList<qint64> d = downloads(1);
    await(createUserPlaylistWithDownloads(database, d, QStringLiteral("user_full"), QStringLiteral("Full")));
    await(upsertUserPlaylist(database, QStringLiteral("user_empty"), QStringLiteral("Empty")));
    // The playlists were written moments apart and could share a timestamp, so fixed times make
    // the order certain: 200 comes before 100, newest first.
    execute(QStringLiteral("UPDATE user_playlists SET updated_at = CASE id WHEN 'user_full' THEN 200 ELSE 100 END"));
    EXPECT_EQ(await(getUserPlaylistSummaries(database)),
              (QList<UserPlaylistSummaryRecord>{{1, QStringLiteral("user_full"), QStringLiteral("Full")},
                                                {0, QStringLiteral("user_empty"), QStringLiteral("Empty")}}));

    EXPECT_FALSE(await(deleteUserPlaylistIfEmpty(database, QStringLiteral("user_full"))));
    EXPECT_TRUE(await(userPlaylistExists(database, QStringLiteral("user_full"))));
    EXPECT_TRUE(await(deleteUserPlaylistIfEmpty(database, QStringLiteral("user_empty"))));
    // The row is gone by now and the result is false again, so false means either that entries
    // remain or that the playlist does not exist.
    EXPECT_FALSE(await(deleteUserPlaylistIfEmpty(database, QStringLiteral("user_empty"))));
    // The unconditional delete takes the entries along, but its result counts playlists.
    EXPECT_EQ(await(deleteUserPlaylist(database, QStringLiteral("user_full"))), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_playlist_items")), 0);
}

TEST_F(UserPlaylistQueriesTest, SummaryPagesAggregateInOneStatementAndPageByKeyset)
{
    const QList<qint64> d = downloads(3);
    // Leaving out d[1] gives a gap in the middle: the total is 60 + 60 = 120, and the two
    // thumbnails come from d[0] and d[2], skipping the entry between them.
    execute(QStringLiteral("UPDATE downloads SET duration = 60, thumbnail = 'thumb' || id WHERE id <> ?"), {d[1]});
    execute(QStringLiteral("UPDATE downloads SET status = 'completed' WHERE id = ?"), {d[2]});
    await(createUserPlaylistWithDownloads(database, d, QStringLiteral("user_b"), QStringLiteral("Beta 100%")));
    await(upsertUserPlaylist(database, QStringLiteral("user_a"), QStringLiteral("Alpha_x")));
    await(upsertUserPlaylist(database, QStringLiteral("user_c"), QStringLiteral("Gamma")));
    // Two playlists touched in the same second are ordered by id.
    execute(QStringLiteral("UPDATE user_playlists SET updated_at = CASE id WHEN 'user_c' THEN 100 ELSE 300 END"));

    const auto page = await(getUserPlaylistSummaryPage(database, {.limit = 2}));
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].playlistId, QStringLiteral("user_a"));
    // A playlist without entries still gets a row in the page, with zeros for its totals and no
    // thumbnail.
    EXPECT_EQ(page[0].itemCount, 0);
    EXPECT_EQ(page[0].totalDurationSeconds, 0);
    EXPECT_EQ(page[0].unavailableCount, 0);
    EXPECT_EQ(page[0].primaryThumbnail, std::nullopt);
    const UserPlaylistSummaryPageRecord& b = page[1];
    EXPECT_EQ(b.playlistId, QStringLiteral("user_b"));
    EXPECT_EQ(b.itemCount, 3);
    EXPECT_EQ(b.totalDurationSeconds, 120);
    EXPECT_EQ(b.primaryThumbnail, QStringLiteral("thumb%1").arg(d[0]));
    EXPECT_EQ(b.secondaryThumbnail, QStringLiteral("thumb%1").arg(d[2]));
    EXPECT_EQ(b.unavailableCount, 2) << "the two unfinished downloads have pending assets";
    EXPECT_EQ(b.revision, 1);
    EXPECT_EQ(b.updatedAt.toSecsSinceEpoch(), 300);

    // The cursor is the last row's pair, here 300 and user_b. Both halves are needed: with the
    // time alone, a page ending between user_a and user_b would either skip user_b or return
    // user_a again.
    const auto rest = await(getUserPlaylistSummaryPage(
        database, {.limit = 2, .afterUpdatedAt = b.updatedAt, .afterPlaylistId = b.playlistId}));
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0].playlistId, QStringLiteral("user_c"));

    // Search text is literal: % and _ match only themselves.
    auto ids = [](const QList<UserPlaylistSummaryPageRecord>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << r.playlistId;
        return out;
    };
    // Surrounding spaces are dropped before matching, so the search is for "100%".
    EXPECT_EQ(ids(await(getUserPlaylistSummaryPage(database, {.limit = 10, .search = QStringLiteral(" 100% ")}))),
              QStringList{QStringLiteral("user_b")});
    EXPECT_EQ(ids(await(getUserPlaylistSummaryPage(database, {.limit = 10, .search = QStringLiteral("A_X")}))),
              QStringList{QStringLiteral("user_a")});
    // As a LIKE wildcard a lone % would match all three titles, but only the one containing a
    // percent sign is returned.
    EXPECT_EQ(ids(await(getUserPlaylistSummaryPage(database, {.limit = 10, .search = QStringLiteral("%")}))),
              QStringList{QStringLiteral("user_b")});
    EXPECT_EQ(ids(await(getUserPlaylistSummaryPage(database, {.limit = 10, .search = QStringLiteral("'; DROP TABLE x; --")}))),
              QStringList());
    // With limit 1 and no id filter the first row would be user_a, so the filter has to apply
    // before the limit.
    EXPECT_EQ(ids(await(getUserPlaylistSummaryPage(database, {.limit = 1, .playlistId = QStringLiteral("user_c")}))),
              QStringList{QStringLiteral("user_c")});
    // Letters beyond ASCII are found whatever their case, as a user types them.
    await(upsertUserPlaylist(database, QStringLiteral("user_e"), QStringLiteral("Ärger über Straßen")));
    await(upsertUserPlaylist(database, QStringLiteral("user_f"), QStringLiteral("Музыка Лета")));
    // SQLite's built-in LIKE ignores case only for ASCII letters by default, so these searches
    // depend on Unicode case folding of both the title and the typed text. "ärger ÜBER" differs
    // from "Ärger über" in both directions.
    for (const char* typed : {"ärger ÜBER", "ÄRGER", "музыка", "ЛЕТА"})
        EXPECT_EQ(ids(await(getUserPlaylistSummaryPage(database, {.limit = 10, .search = QString::fromUtf8(typed)}))).size(), 1)
            << typed;

    // A limit out of range is refused with an error naming the argument, not clamped to the
    // nearest allowed value.
    for (int limit : {0, 201})
        EXPECT_EQ(failureOf<ArgumentError>(getUserPlaylistSummaryPage(database, {.limit = limit})).name(),
                  QStringLiteral("limit"));
    EXPECT_EQ(failureOf<ArgumentError>(getUserPlaylistSummaryPage(
                  database, {.limit = 5, .afterUpdatedAt = QDateTime::currentDateTime()}))
                  .message(),
              QStringLiteral("afterUpdatedAt and afterPlaylistId must be supplied together"));
}

TEST_F(UserPlaylistQueriesTest, DetailPagesReportAvailabilityAndPageByPositionAndItem)
{
    const QList<qint64> d = downloads(2);
    execute(QStringLiteral("UPDATE downloads SET title = 'Song ' || id, duration = 30, platform = 'youtube'"));
    execute(QStringLiteral("UPDATE downloads SET status = 'completed' WHERE id = ?"), {d[0]});
    const QString p = QStringLiteral("user_d");
    await(createUserPlaylistWithDownloads(database, d, p, QStringLiteral("D")));
    execute(QStringLiteral("INSERT INTO media_items (id) VALUES ('imported')"));
    await(addMediaItemsToUserPlaylist(database, {QStringLiteral("imported")}, p));

    const auto all = await(getUserPlaylistDetailPage(database, {.playlistId = p, .limit = 500}));
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].downloadId, d[0]);
    EXPECT_EQ(all[0].availability, QStringLiteral("available"));
    EXPECT_EQ(all[0].filename, QStringLiteral("v.mp4"));
    EXPECT_EQ(all[0].title, QStringLiteral("Song %1").arg(d[0]));
    EXPECT_EQ(all[0].durationSeconds, 30);
    EXPECT_EQ(all[0].platform, QStringLiteral("youtube"));
    EXPECT_EQ(all[1].availability, QStringLiteral("pending"));
    // An entry without a download is still listed and keeps its position 2, with availability
    // "missing" and no download id.
    EXPECT_EQ(all[2], (UserPlaylistDetailRecord{QStringLiteral("missing"), std::nullopt, std::nullopt, QString(),
                                                QStringLiteral("imported"), std::nullopt, 2, std::nullopt, std::nullopt}));

    const auto first = await(getUserPlaylistDetailPage(database, {.playlistId = p, .limit = 1}));
    // The first page ends with d[0] at position 0, so two rows remain after that cursor: d[1] at 1
    // and the imported item at 2.
    const auto second = await(getUserPlaylistDetailPage(
        database, {.playlistId = p, .limit = 5, .afterPosition = first[0].position, .afterMediaItemId = first[0].mediaItemId}));
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0].downloadId, d[1]);

    const auto found = await(getUserPlaylistDetailPage(
        database, {.playlistId = p, .limit = 5, .search = QStringLiteral("  SONG %1 ").arg(d[1])}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].downloadId, d[1]);
    // A title or a file name beyond ASCII is found whatever the case typed.
    execute(QStringLiteral("UPDATE downloads SET title = 'Élan Vital' WHERE id = ?"), {d[0]});
    execute(QStringLiteral("UPDATE downloads SET filename = 'Ночь.mp4' WHERE id = ?"), {d[1]});
    // The first two searches match the title of d[0], the last two the file name of d[1], whose
    // title holds none of that text.
    const struct {
        const char* typed;
        qint64 download;
    } folded[] = {{"élan", d[0]}, {"ÉLAN VITAL", d[0]}, {"ночь", d[1]}, {"НОЧЬ.MP4", d[1]}};
    for (const auto& f : folded) {
        const auto hits = await(getUserPlaylistDetailPage(
            database, {.playlistId = p, .limit = 5, .search = QString::fromUtf8(f.typed)}));
        ASSERT_EQ(hits.size(), 1) << f.typed;
        EXPECT_EQ(hits[0].downloadId, f.download) << f.typed;
    }

    EXPECT_EQ(failureOf<ArgumentError>(getUserPlaylistDetailPage(database, {.playlistId = p, .limit = 501})).message(),
              QStringLiteral("must be between 1 and 500"));
    EXPECT_EQ(failureOf<ArgumentError>(getUserPlaylistDetailPage(database, {.playlistId = p, .limit = 5, .afterPosition = 1}))
                  .message(),
              QStringLiteral("afterPosition and afterMediaItemId must be supplied together"));
}

TEST_F(UserPlaylistQueriesTest, TheChangeStreamFiresForEveryWriteToEitherTableIncludingCascades)
{
    const QList<qint64> d = downloads(1);
    auto watch = watchUserPlaylistChanges(database);
    // The spy is connected before start(), so the first event cannot be missed.
    QSignalSpy events(watch.get(), &WatchQuery::changed);
    watch->start();
    // Takes the event that follows start() before anything is written. Left in the spy, it would
    // satisfy the next wait and each later check would lag one event behind.
    nextValue(events);
    await(upsertUserPlaylist(database, QStringLiteral("user_w"), QStringLiteral("W")));
    nextValue(events);
    await(addDownloadsToUserPlaylist(database, d, QStringLiteral("user_w")));
    nextValue(events);
    // The entry goes with its media item, which touches neither playlist table directly.
    await(deleteDurableMediaAndDownload(database, d[0], false));
    nextValue(events);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_playlist_items")), 0);
    // Leaves time for late events. An empty spy then shows that the deletion, which reaches the
    // playlist entry by cascade, was announced once.
    settle();
    EXPECT_TRUE(events.isEmpty());
}

} // namespace

/*
 * Checks how a download is tied to its media item and physical asset, and how deletes, moves,
 * notes and tags keep the linked tables in step. Most tests insert a download, give it a media
 * identity, run one query and then read the affected tables with plain SQL. Some queries are
 * called directly on the connection, others through the database and a future, and failures are
 * told apart by the code in `StateError`. Where a watch or a change signal is tested, pending
 * signals and emissions must be consumed in order, because a leftover one would be taken for the
 * next result.
 */
#include <gtest/gtest.h>
#include "core/database/queries/query_errors.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/media_notes_queries.h"
#include "core/database/queries/media_tags_queries.h"

#include "database_library_queries/library_queries_test_support.h"

using namespace tarvo;
using namespace tarvo::db;
using tarvo::test::LibraryQueriesTest;

namespace {

class MediaIdentityQueriesTest : public LibraryQueriesTest {
protected:
    // Calls the connection-level function inside a database job and waits for it, so the rows can
    // be read as soon as this returns.
    QString materialize(qint64 id)
    {
        return onConnection([id](SqliteConnection& c) { return materializeMediaIdentity(c, id); });
    }
    // The column name is spliced into the SQL because a name cannot be bound as a parameter; pass
    // literals only. The value comes back as text, which is why sizes are compared with strings
    // such as "4096".
    QString assetField(const QString& column, const QString& assetId)
    {
        return textValue(QStringLiteral("SELECT %1 FROM physical_assets WHERE id = ?").arg(column), {assetId});
    }
    // The collection is inserted first so that the assignment has something to refer to. It is
    // shared: a repeated call ignores the existing 'c1' and adds just another assignment.
    void addCollectionAssignment(const QString& mediaItemId, qint64 downloadId)
    {
        execute(QStringLiteral("INSERT OR IGNORE INTO library_collections (id, name, name_key) VALUES ('c1', 'C', 'c')"));
        execute(QStringLiteral("INSERT INTO library_collection_assignments (media_item_id, download_id, collection_id) "
                               "VALUES (?, ?, 'c1')"),
                {mediaItemId, downloadId});
    }
};

TEST_F(MediaIdentityQueriesTest, MaterialisingDerivesIdsFromTheDownloadAndRefreshesTheAssetFromItsRow)
{
    const qint64 id = insertDownload({.totalBytes = qint64(4096),
                                      .createdAt = QDateTime::fromSecsSinceEpoch(1000),
                                      .updatedAt = QDateTime::fromSecsSinceEpoch(2000)});
    // Both ids are built from the download's row id, so download 1 gives 'media_download_1' and
    // 'asset_download_1'. That is what lets a second run find the same rows again.
    const QString media = QStringLiteral("media_download_%1").arg(id);
    const QString asset = QStringLiteral("asset_download_%1").arg(id);
    EXPECT_EQ(materialize(id), media);
    EXPECT_EQ(textValue(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {id}), media);
    // The media item takes over the download's own times, stored as epoch seconds, and not the
    // time of the call.
    EXPECT_EQ(textValue(QStringLiteral("SELECT created_at || '/' || updated_at FROM media_items WHERE id = ?"), {media}),
              QStringLiteral("1000/2000"));
    EXPECT_EQ(assetField(QStringLiteral("media_item_id"), asset), media);
    // The helper's default status is 'downloading', which maps to a pending asset; 'completed'
    // maps to 'available' further down.
    EXPECT_EQ(assetField(QStringLiteral("availability"), asset), QStringLiteral("pending"));
    EXPECT_EQ(assetField(QStringLiteral("size_bytes"), asset), QStringLiteral("4096"));
    EXPECT_EQ(assetField(QStringLiteral("path"), asset) + QLatin1Char('/') + assetField(QStringLiteral("filename"), asset),
              QStringLiteral("/media/v.mp4"));

    // Again after completion: same ids, the asset follows the row.
    execute(QStringLiteral("UPDATE downloads SET status = 'completed', save_path = '/done', total_bytes = 5000 WHERE id = ?"),
            {id});
    EXPECT_EQ(materialize(id), media);
    EXPECT_EQ(assetField(QStringLiteral("availability"), asset), QStringLiteral("available"));
    EXPECT_EQ(assetField(QStringLiteral("path"), asset), QStringLiteral("/done"));
    EXPECT_EQ(assetField(QStringLiteral("size_bytes"), asset), QStringLiteral("5000"));
    // The second run updated the existing rows. Ids that differed between runs would show up here
    // as a count of 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_items")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets")), 1);

    // A row that names its own media item keeps it; the asset id still comes from the download.
    const qint64 own = insertDownload({.mediaItemId = QStringLiteral("library_item_7")});
    EXPECT_EQ(materialize(own), QStringLiteral("library_item_7"));
    EXPECT_EQ(assetField(QStringLiteral("media_item_id"), QStringLiteral("asset_download_%1").arg(own)),
              QStringLiteral("library_item_7"));
}

TEST_F(MediaIdentityQueriesTest, MediaItemIdForDownloadCreatesOnlyWhatIsMissing)
{
    // An unknown download is refused with a code, and the count below shows that no media item was
    // left behind by the attempt.
    EXPECT_EQ(failureOf<StateError>(mediaItemIdForDownload(database, 999)).code(),
              QStringLiteral("download_media_identity_missing"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_items")), 0);

    const qint64 id = insertDownload();
    EXPECT_EQ(await(mediaItemIdForDownload(database, id)), QStringLiteral("media_download_%1").arg(id));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets")), 1);

    // A linked row answers its id and writes nothing, even when the item row is gone.
    const qint64 linked = insertDownload({.mediaItemId = QStringLiteral("elsewhere")});
    EXPECT_EQ(await(mediaItemIdForDownload(database, linked)), QStringLiteral("elsewhere"));
    // Still the one item from the download before: 'elsewhere' was answered from the link alone
    // and no row was created for it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_items")), 1);
    EXPECT_EQ(onConnection([linked](SqliteConnection& c) { return existingMediaItemIdForDownload(c, linked); }),
              std::optional<QString>(QStringLiteral("elsewhere")));
    // The lookup that creates nothing reports an unknown download as an empty result, where
    // `mediaItemIdForDownload` throws.
    EXPECT_EQ(onConnection([](SqliteConnection& c) { return existingMediaItemIdForDownload(c, 12345); }), std::nullopt);
}

TEST_F(MediaIdentityQueriesTest, DeletingADownloadWithItsMediaRemovesEverythingThatHangsOnItAndTellsTheWatches)
{
    const qint64 id = insertDownload();
    const QString media = await(mediaItemIdForDownload(database, id));
    // A second download that must survive the first deletion. It also keeps an item in 's_item',
    // which the last part of the test relies on.
    const qint64 other = insertDownload({.url = QStringLiteral("https://media.test/other")});
    execute(QStringLiteral("INSERT INTO user_playlists (id, title) VALUES ('user_p', 'P')"));
    execute(QStringLiteral("INSERT INTO user_playlist_items (playlist_id, media_item_id, download_id, position) "
                           "VALUES ('user_p', ?, ?, 0)"),
            {media, id});
    addCollectionAssignment(media, id);
    await(saveMediaNote(database, media, QStringLiteral("note")));
    await(insertMediaTag(database, media, QStringLiteral("rock")));
    execute(QStringLiteral("INSERT INTO library_media_metadata (media_item_id, normalized_path, size_bytes, "
                           "modified_millis, media_type) VALUES (?, '/media/v.mp4', 1, 1, 'video')"),
            {media});
    // An execution projected item by item that holds this download and another one.
    for (const char* session : {"s_item", "s_group"})
        execute(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                               "default_preset_json, history_projection) VALUES (?, 'u', 't', 'running', 'all', '{}', ?)"),
                {QLatin1String(session), QString::fromLatin1(session).mid(2)});
    // 's_item' holds both downloads and 's_group' only the first. In the SQL, `?1` reuses the
    // bound session id, so three values fill four places, and the count of items already in the
    // session gives positions 0 and 1 for 's_item' and 0 for 's_group'.
    for (const auto& [session, video, download] : {std::tuple{"s_item", "a", id}, std::tuple{"s_item", "b", other},
                                                   std::tuple{"s_group", "a", id}})
        execute(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, "
                               "state, download_id) VALUES (?, ?, 'u', (SELECT COUNT(*) FROM playlist_execution_items "
                               "WHERE execution_id = ?1), 'done', ?)"),
                {QLatin1String(session), QLatin1String(video), download});

    auto tags = watchMediaTags(database, media);
    QSignalSpy tagValues(tags.get(), &WatchQuery::changed);
    tags->start();
    EXPECT_EQ(nextValue(tagValues).toStringList(), QStringList{QStringLiteral("rock")});
    // Delivers the change signals of the setup before the spy below exists. Without this they
    // could be counted together with the deletion's signal.
    settle();
    QSignalSpy changes(&database, &AppDatabase::tablesChanged);

    // Without the projection flag every execution session stays.
    await(deleteDurableMediaAndDownload(database, id, false));
    // The change signal is queued for this thread, so it has to be delivered before `changes` is
    // counted.
    settle();
    // The tables name their key differently: `downloads` and `media_items` use `id`,
    // `download_tags` uses `download_id`, the rest `media_item_id`. The bound value must match
    // that choice, the number for the two download-keyed tables and the media id for the others.
    for (const char* table : {"downloads", "media_items", "physical_assets", "media_annotations", "media_tags",
                              "library_media_metadata", "library_collection_assignments", "user_playlist_items",
                              "download_tags"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                            .arg(QLatin1String(table),
                                 QLatin1String(table) == QLatin1String("downloads")      ? QStringLiteral("id")
                                 : QLatin1String(table) == QLatin1String("media_items")  ? QStringLiteral("id")
                                 : QLatin1String(table) == QLatin1String("download_tags") ? QStringLiteral("download_id")
                                                                                          : QStringLiteral("media_item_id")),
                        {QLatin1String(table) == QLatin1String("downloads") || QLatin1String(table) == QLatin1String("download_tags")
                             ? SqlValue(id)
                             : SqlValue(media)}),
                  0)
            << table;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions")), 2);
    // The history items outlive the download and lose just their reference to it: one in each
    // session. Item 'b' still points at the other download.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_items WHERE download_id IS NULL")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM downloads")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_playlists")), 1);
    // Has to stop the test on failure, since `takeFirst` needs an entry.
    ASSERT_EQ(changes.count(), 1) << "one transaction, one change";
    const auto changed = changes.takeFirst().at(0).value<QSet<QString>>();
    // The set also names `vault_capacity_reservations`, where this test inserts nothing itself, so
    // a table can be reported without the test having put a row there.
    for (const char* table : {"downloads", "media_items", "physical_assets", "media_tags", "media_annotations",
                              "user_playlist_items", "library_collection_assignments", "download_tags",
                              "playlist_execution_items", "vault_capacity_reservations"})
        EXPECT_TRUE(changed.contains(QLatin1String(table))) << table;
    // The watch runs again because of the deletion and now finds no tags. It is the second
    // emission; the first was taken before the delete.
    EXPECT_EQ(nextValue(tagValues).toStringList(), QStringList());

    // With it, the item-projected session of the other download goes whole; the group one stays.
    await(deleteDurableMediaAndDownload(database, other, true));
    // 's_item' is found through item 'b' and takes item 'a' with it, although 'a' no longer names
    // a download. Of three items, the one in 's_group' remains.
    EXPECT_EQ(column(QStringLiteral("SELECT id AS v FROM playlist_execution_sessions")), QStringList{"s_group"});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_items")), 1);

    // A download that does not exist is no error.
    await(deleteDurableMediaAndDownload(database, 4242, true));
}

TEST_F(MediaIdentityQueriesTest, ItemProjectedExecutionsAreFoundAcrossChunksOfIds)
{
    // 401 downloads: the last one is in the second chunk of ids.
    const QList<qint64> ids = onConnection([](SqliteConnection& c) {
        QList<qint64> out;
        // One transaction around all inserts avoids 401 separate commits.
        Transaction::run(c, [&] {
            for (int i = 0; i < 401; ++i)
                out << insertInto(c, DownloadsCompanion{.url = QStringLiteral("u"), .filename = QStringLiteral("f"),
                                                        .savePath = QStringLiteral("/"), .status = QStringLiteral("completed")});
        });
        return out;
    });
    execute(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                           "default_preset_json, history_projection) VALUES ('late', 'u', 't', 'done', 'all', '{}', 'item'), "
                           "('grouped', 'u', 't', 'done', 'all', '{}', 'group')"));
    // 'late' hangs on the last id, so it is found only if the ids after the first chunk are
    // searched too. 'grouped' hangs on the first id and must survive because of its projection.
    execute(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, "
                           "download_id) VALUES ('late', 'v', 'u', 0, 'done', ?), ('grouped', 'v', 'u', 0, 'done', ?)"),
            {ids.last(), ids.first()});
    QList<qint64> withDuplicates = ids;
    // The list now has 402 entries with the first id in it twice; a repeated id must do no harm.
    withDuplicates << ids.first();
    onConnection([withDuplicates](SqliteConnection& c) {
        deleteItemProjectedExecutionsForDownloadIds(c, withDuplicates);
        return 0;
    });
    EXPECT_EQ(column(QStringLiteral("SELECT id AS v FROM playlist_execution_sessions")), QStringList{"grouped"});
}

TEST_F(MediaIdentityQueriesTest, RelinkAndLocationUpdatesMoveBothSidesOrNeither)
{
    const qint64 id = insertDownload({.status = QStringLiteral("completed")});
    const QString media = await(mediaItemIdForDownload(database, id));
    // Starts from a missing file, so that 'available' after the relink can only come from the
    // relink.
    execute(QStringLiteral("UPDATE physical_assets SET availability = 'missing'"));
    execute(QStringLiteral("INSERT INTO library_media_metadata (media_item_id, normalized_path, size_bytes, "
                           "modified_millis, media_type) VALUES (?, '/old', 1, 1, 'video')"),
            {media});

    // The arguments are media id, folder, file name and size. Folder and name go to the asset and
    // to the download alike, while size and availability are read back from the asset.
    await(relinkMediaAsset(database, media, QStringLiteral("/picked"), QStringLiteral("found.mkv"), 77));
    EXPECT_EQ(textValue(QStringLiteral("SELECT path || '|' || filename || '|' || size_bytes || '|' || availability "
                                       "FROM physical_assets")),
              QStringLiteral("/picked|found.mkv|77|available"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT save_path || '|' || filename FROM downloads WHERE id = ?"), {id}),
              QStringLiteral("/picked|found.mkv"));
    // The cached metadata described the file at the old path, so the relink drops it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_media_metadata")), 0);

    // An item without an asset: refused, and its cached metadata stays.
    execute(QStringLiteral("INSERT INTO media_items (id) VALUES ('bare')"));
    execute(QStringLiteral("INSERT INTO library_media_metadata (media_item_id, normalized_path, size_bytes, "
                           "modified_millis, media_type) VALUES ('bare', '/x', 1, 1, 'video')"));
    EXPECT_EQ(failureOf<StateError>(relinkMediaAsset(database, QStringLiteral("bare"), QStringLiteral("/p"),
                                                     QStringLiteral("f"), 1))
                  .code(),
              QStringLiteral("library_media_asset_not_found"));
    // Shows that the refused relink has no partial effect: the cached row of 'bare' is still
    // there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_media_metadata")), 1);

    // Here the file name comes before the folder, the reverse of `relinkMediaAsset`. Both are
    // strings, so the compiler does not catch a swap.
    await(updateDownloadAndMediaAssetLocation(database, id, QStringLiteral("renamed.mkv"), QStringLiteral("/moved")));
    // A move changes path and name alone; the size 77 and the availability stay as the relink left
    // them.
    EXPECT_EQ(textValue(QStringLiteral("SELECT path || '|' || filename || '|' || size_bytes || '|' || availability "
                                       "FROM physical_assets")),
              QStringLiteral("/moved|renamed.mkv|77|available"));
    EXPECT_EQ(failureOf<StateError>(updateDownloadAndMediaAssetLocation(database, 999, QStringLiteral("f"),
                                                                         QStringLiteral("/p")))
                  .code(),
              QStringLiteral("download_not_found"));

    // The asset is gone: the download's change rolls back with the failure.
    execute(QStringLiteral("DELETE FROM physical_assets"));
    EXPECT_EQ(failureOf<StateError>(updateDownloadAndMediaAssetLocation(database, id, QStringLiteral("again.mkv"),
                                                                         QStringLiteral("/again")))
                  .code(),
              QStringLiteral("physical_asset_location_update_failed"));
    // Still the name from the earlier, successful move. The download and its asset change in one
    // unit, so 'again.mkv' must not remain on one side.
    EXPECT_EQ(textValue(QStringLiteral("SELECT filename FROM downloads WHERE id = ?"), {id}), QStringLiteral("renamed.mkv"));

    // A download without a media item changes alone.
    const qint64 plain = insertDownload();
    // Without a linked media item a missing asset is no failure, unlike the case just above.
    await(updateDownloadAndMediaAssetLocation(database, plain, QStringLiteral("p.mkv"), QStringLiteral("/p")));
    EXPECT_EQ(textValue(QStringLiteral("SELECT save_path FROM downloads WHERE id = ?"), {plain}), QStringLiteral("/p"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_items WHERE id <> ?"), {media}), 1) << "only 'bare'";
}

// A move that keeps the file name writes the folder alone; the history still learns of the new
// folder, and only a new name is noted for the search index.
TEST_F(MediaIdentityQueriesTest, ALocationUpdateTellsTheHistoryOfTheFolderAndTheSearchOfANewNameOnly)
{
    const qint64 id = insertDownload({.status = QStringLiteral("completed")});
    const QString media = await(mediaItemIdForDownload(database, id));
    const QString name = textValue(QStringLiteral("SELECT filename FROM downloads WHERE id = ?"), {id});
    // A lambda, so that the counter is read afresh at each use. `count` turns a null value into 0.
    const auto metadataRevision = [&] { return count(QStringLiteral("SELECT metadata FROM download_history_revisions")); };
    const auto searchNoted = [&] {
        return count(QStringLiteral("SELECT COUNT(*) FROM download_search_changed WHERE download_id = ?"), {id});
    };
    // Removes whatever the setup noted, so the counts below start from zero.
    execute(QStringLiteral("DELETE FROM download_search_changed"));
    // `searchNotes` is the total expected once the case has run, not the number it adds, because
    // the table is not emptied between cases.
    struct Case {
        const char* what;
        QString filename;
        QString folder;
        qint64 searchNotes;
    };
    // The order matters: the first case needs the download to still have its original name, and
    // its expected 0 holds only while no rename has been noted.
    const Case cases[] = {{"same name", name, QStringLiteral("/kept"), 0},
                          {"new name", QStringLiteral("renamed.mkv"), QStringLiteral("/renamed"), 1}};
    for (const Case& c : cases) {
        const qint64 before = metadataRevision();
        await(updateDownloadAndMediaAssetLocation(database, id, c.filename, c.folder));
        EXPECT_EQ(textValue(QStringLiteral("SELECT save_path || '|' || filename FROM downloads WHERE id = ?"), {id}),
                  c.folder + QLatin1Char('|') + c.filename)
            << c.what;
        EXPECT_EQ(textValue(QStringLiteral("SELECT path || '|' || filename FROM physical_assets WHERE media_item_id = ?"),
                            {media}),
                  c.folder + QLatin1Char('|') + c.filename)
            << c.what;
        // Exactly one step per update, also in the second case, where folder and name change
        // together.
        EXPECT_EQ(metadataRevision(), before + 1) << c.what;
        EXPECT_EQ(searchNoted(), c.searchNotes) << c.what;
    }
}

TEST_F(MediaIdentityQueriesTest, NotesAreMirroredBetweenTheDownloadAndItsMediaItem)
{
    const qint64 plain = insertDownload();
    // Notes are stored untrimmed, in contrast to tags.
    await(saveUserNote(database, plain, QStringLiteral("  kept as typed ")));
    EXPECT_EQ(textValue(QStringLiteral("SELECT user_note FROM downloads WHERE id = ?"), {plain}),
              QStringLiteral("  kept as typed "));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_items")), 0) << "no identity is created for a note";

    const qint64 id = insertDownload();
    const QString media = await(mediaItemIdForDownload(database, id));
    auto note = watchMediaNote(database, media);
    QSignalSpy notes(note.get(), &WatchQuery::changed);
    note->start();
    // Without a note the watch still emits a first value, which reads as an empty string. It must
    // be taken here, or the next check would get it instead of the saved note.
    EXPECT_EQ(nextValue(notes).toString(), QString());

    // Saved through the download, seen through the media item; the save after it goes the opposite
    // way and is read back from the download row.
    await(saveUserNote(database, id, QStringLiteral("from the list")));
    EXPECT_EQ(nextValue(notes).toString(), QStringLiteral("from the list"));
    await(saveMediaNote(database, media, QStringLiteral("from the library")));
    EXPECT_EQ(nextValue(notes).toString(), QStringLiteral("from the library"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT user_note FROM downloads WHERE id = ?"), {id}),
              QStringLiteral("from the library"));

    // A missing media item fails on its reference and writes nothing.
    EXPECT_ANY_THROW(await(saveMediaNote(database, QStringLiteral("nope"), QStringLiteral("x"))));
    // One row in total: the two saves for the linked item share it, the note on the plain download
    // made none, and the failed save added none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_annotations")), 1);
}

TEST_F(MediaIdentityQueriesTest, TagsAreNormalisedStoredOnceAndMirroredIntoDownloadTags)
{
    const qint64 id = insertDownload();
    const QString media = await(mediaItemIdForDownload(database, id));
    auto watch = watchMediaTags(database, media);
    QSignalSpy tags(watch.get(), &WatchQuery::changed);
    watch->start();
    EXPECT_EQ(nextValue(tags).toStringList(), QStringList());

    // The tag is trimmed and lowercased before it is stored, so "  Rock " becomes "rock".
    await(insertMediaTag(database, media, QStringLiteral("  Rock ")));
    EXPECT_EQ(nextValue(tags).toStringList(), QStringList{QStringLiteral("rock")});
    // Storing the same tag again raises no error. It must not emit the unchanged list either: an
    // extra "rock" list would be taken first by the next check, which expects both tags.
    await(insertMediaTag(database, media, QStringLiteral("rock")));
    await(insertMediaTag(database, media, QStringLiteral("Ambient")));
    // The list is sorted by tag and not by time of insertion: 'ambient' came last and stands
    // first.
    EXPECT_EQ(nextValue(tags).toStringList(), (QStringList{QStringLiteral("ambient"), QStringLiteral("rock")}));
    EXPECT_EQ(column(QStringLiteral("SELECT tag AS v FROM download_tags WHERE download_id = ? ORDER BY tag"), {id}),
              (QStringList{QStringLiteral("ambient"), QStringLiteral("rock")}));

    // A blank tag sends no job at all: the future is settled before the database could run it.
    QFuture<void> blank = insertMediaTag(database, media, QStringLiteral("   "));
    EXPECT_TRUE(blank.isFinished());

    // Deleting normalises its argument in the same way, so "ROCK" removes "rock", from the
    // download's tags too.
    await(deleteMediaTag(database, media, QStringLiteral("ROCK")));
    EXPECT_EQ(nextValue(tags).toStringList(), QStringList{QStringLiteral("ambient")});
    EXPECT_EQ(column(QStringLiteral("SELECT tag AS v FROM download_tags WHERE download_id = ?"), {id}),
              QStringList{QStringLiteral("ambient")});

    // Items without a download, and missing items.
    execute(QStringLiteral("INSERT INTO media_items (id) VALUES ('imported')"));
    // An item without a download has no `download_tags` side to mirror into, and tagging it still
    // works.
    await(insertMediaTag(database, QStringLiteral("imported"), QStringLiteral("x")));
    // Removing a tag that the item does not have is no error and leaves 'x' in place.
    await(deleteMediaTag(database, QStringLiteral("imported"), QStringLiteral("not there")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_tags WHERE media_item_id = 'imported'")), 1);
    // An unknown media item does fail, where an item that merely lacks a download does not.
    EXPECT_ANY_THROW(await(insertMediaTag(database, QStringLiteral("missing"), QStringLiteral("x"))));
}

} // namespace

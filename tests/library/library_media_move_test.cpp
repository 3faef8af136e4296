/*
 * Runs LibraryMediaMoveService on real files and database rows and checks that both end up in the
 * same place. The fixture builds items of two kinds, files known by a media item and its asset row
 * and files that belong to a download, and one move call takes them mixed. Results are read back
 * from the database by media id, because the item values passed to the move are snapshots that
 * keep the old path. A second move of the same item therefore needs a refreshed value.
 */
#include <gtest/gtest.h>

#include "features/library/data/services/library_media_move_service.h"
#include "features/downloads/domain/entities/download_mapper.h"
#include "library/library_test_support.h"

#include <QFileInfo>

using namespace tarvo;
using tarvo::test::LibraryTest;

namespace {

class LibraryMediaMoveTest : public LibraryTest {
protected:
    LibraryMediaMoveService service{datasource, repository};

    // A file found on disk: a media item and its asset, without a download.
    LibraryMediaItem found(const QString& folder, const QString& filename)
    {
        // The content is the file's own name, so it differs from the "resident" bytes planted
        // under the same name in the first test, and an overwrite would show.
        writeFile(folder + QLatin1Char('/') + filename, filename.toUtf8());
        const QString id = QStringLiteral("media_") + QString::number(++m_next);
        execute(QStringLiteral("INSERT INTO media_items (id) VALUES (?)"), {id});
        execute(QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename) VALUES (?, ?, ?, ?)"),
                {QStringLiteral("asset_") + id, id, folder, filename});
        LibraryMediaItem item;
        item.id = id;
        item.path = folder;
        item.filename = filename;
        return item;
    }
    LibraryMediaItem ofDownload(qint64 id)
    {
        LibraryMediaItem item;
        item.id = textValue(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {id});
        // The row is dereferenced without a check, so the id has to exist in downloads.
        item.download = onConnection([id](db::SqliteConnection& c) { return DownloadMapper::toDomain(*db::selectDownloadRow(c, id)); });
        item.path = item.download->savePath;
        item.filename = item.download->filename;
        return item;
    }
    QString placeOf(const LibraryMediaItem& item)
    {
        // Folder and filename sit in separate columns and are joined here, so one comparison
        // covers both a wrong folder and a wrong name.
        return textValue(QStringLiteral("SELECT path || '/' || filename FROM physical_assets WHERE media_item_id = ?"), {item.id});
    }
    QString collectionOf(const LibraryMediaItem& item)
    {
        return textValue(QStringLiteral("SELECT collection_id FROM library_collection_assignments WHERE media_item_id = ?"),
                         {item.id});
    }

private:
    int m_next = 0;
};

} // namespace

TEST_F(LibraryMediaMoveTest, FoundFilesMoveWithFreeNamesAndDownloadsGoThroughTheJournaledMove)
{
    const LibraryCollection box = create(QStringLiteral("Box"));
    // Takes the name clip.mp4 in Box beforehand, so the incoming clip has to become "clip (1).mp4"
    // and this file has to keep its bytes.
    writeFile(root + QStringLiteral("/Box/clip.mp4"), QByteArrayLiteral("resident"));
    const LibraryMediaItem clip = found(root + QStringLiteral("/loose"), QStringLiteral("clip.mp4"));
    // Already lies in the target folder: it must not collide with itself and become "here
    // (1).mp4", yet it still gets its assignment to Box.
    const LibraryMediaItem here = found(root + QStringLiteral("/Box"), QStringLiteral("here.mp4"));
    const LibraryMediaItem downloaded = ofDownload(completedDownload(root + QStringLiteral("/dl"), QStringLiteral("d.mp4")));

    ok(service.move(box.id, {clip, here, downloaded}, root));
    EXPECT_EQ(placeOf(clip), root + QStringLiteral("/Box/clip (1).mp4"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Box/clip.mp4")), QByteArrayLiteral("resident"));
    EXPECT_EQ(placeOf(here), root + QStringLiteral("/Box/here.mp4"));
    EXPECT_EQ(placeOf(downloaded), root + QStringLiteral("/Box/d.mp4"));
    for (const auto& item : {clip, here, downloaded})
        EXPECT_EQ(collectionOf(item), box.id);

    // To the root: out of every collection.
    ok(service.move(std::nullopt, {ofDownload(downloaded.download->id)}, root));
    // clip still names /loose/clip.mp4, so a copy is given the folder and the numbered name that
    // the first move produced.
    LibraryMediaItem moved = clip;
    moved.path = root + QStringLiteral("/Box");
    moved.filename = QStringLiteral("clip (1).mp4");
    ok(service.move(std::nullopt, {moved}, root));
    // The number stays, although no clip.mp4 is in the root that would call for it.
    EXPECT_EQ(placeOf(clip), root + QStringLiteral("/clip (1).mp4"));
    EXPECT_EQ(collectionOf(clip), QStringLiteral("NULL"));
    EXPECT_EQ(collectionOf(downloaded), QStringLiteral("NULL"));
}

TEST_F(LibraryMediaMoveTest, ARefusedDownloadPartMovesNothingAndAMissingFileStopsTheRest)
{
    const LibraryCollection box = create(QStringLiteral("Box"));
    const LibraryMediaItem loose = found(root + QStringLiteral("/loose"), QStringLiteral("a.mp4"));
    const LibraryMediaItem running = ofDownload(completedDownload(root + QStringLiteral("/dl"), QStringLiteral("r.mp4"),
                                                                  std::nullopt, {.status = QStringLiteral("downloading")}));
    // loose stands first in the list, so its staying in place shows that the downloads are judged
    // before a found file is moved.
    EXPECT_EQ(failure(service.move(box.id, {loose, running}, root)),
              QStringLiteral("Only completed files can be moved between Collections"));
    EXPECT_EQ(placeOf(loose), root + QStringLiteral("/loose/a.mp4"));

    // The file is written and then removed, which leaves the rows in place with nothing on disk
    // behind them.
    LibraryMediaItem missing = found(root + QStringLiteral("/loose"), QStringLiteral("gone.mp4"));
    QFile::remove(root + QStringLiteral("/loose/gone.mp4"));
    const LibraryMediaItem after = found(root + QStringLiteral("/loose"), QStringLiteral("b.mp4"));
    // Found files are moved in list order: a.mp4 arrives, gone.mp4 fails and b.mp4 is not reached.
    // The failure does not take a.mp4 back.
    EXPECT_EQ(failure(service.move(box.id, {loose, missing, after}, root)), QStringLiteral("A selected file is unavailable"));
    EXPECT_EQ(placeOf(loose), root + QStringLiteral("/Box/a.mp4"));
    EXPECT_EQ(placeOf(after), root + QStringLiteral("/loose/b.mp4"));
}

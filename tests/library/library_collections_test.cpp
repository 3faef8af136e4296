/*
 * Runs the library repository through creating, nesting, renaming, moving and deleting
 * collections, and checks the results in the returned values, the folders under the root and the
 * database rows. LibraryTest supplies the repository, the root and the helpers; the fixture here
 * only adds readers for the collection list. ok() takes the value of a call that must succeed and
 * failure() the message of one that must be refused, so the wording of refusals is fixed by these
 * tests too. A journal count of zero after an operation means that it left no unfinished record
 * behind.
 */
#include <gtest/gtest.h>

#include "library/library_test_support.h"

#include "core/config/brand_config.h"

#include <QFileInfo>

using namespace tarvo;
using tarvo::test::LibraryTest;

namespace {

class LibraryCollectionsTest : public LibraryTest {
protected:
    QList<LibraryCollection> collections() { return ok(repository->getCollections()); }
    // Lists the children of one parent as name@position, sorted by position. A null parent matches
    // only top-level collections, because an empty optional equals nothing but another empty one.
    // Printing the stored position makes a gap or a duplicate number fail the comparison, which
    // names alone would hide.
    QStringList order(std::optional<QString> parent)
    {
        QList<LibraryCollection> list;
        for (const auto& c : collections())
            if (c.parentId == parent)
                list.append(c);
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.siblingPosition < b.siblingPosition; });
        QStringList out;
        for (const auto& c : list)
            out << QStringLiteral("%1@%2").arg(c.name).arg(c.siblingPosition);
        return out;
    }
};

} // namespace

TEST_F(LibraryCollectionsTest, CreatingMakesTheRowAndTheFolderAndRefusesNamesTakenOnDiskOrByKey)
{
    const LibraryCollection music = create(QStringLiteral("  Music "));
    EXPECT_TRUE(music.id.startsWith(QStringLiteral("col_")));
    EXPECT_EQ(music.name, QStringLiteral("Music"));
    EXPECT_EQ(music.siblingPosition, 0);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Music")).isDir());
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(create(QStringLiteral("Films")).siblingPosition, 1);

    // A sibling differing in case only is one name, even on a case-sensitive disk.
    EXPECT_EQ(failure(repository->createCollection(root, QStringLiteral("MUSIC"), std::nullopt)),
              QStringLiteral("A file or Collection with this name already exists"));
    // A plain file blocks the name just as a folder would. It has no database row, so only a look
    // at the disk can find this clash.
    writeFile(root + QStringLiteral("/Notes"));
    EXPECT_EQ(failure(repository->createCollection(root, QStringLiteral("Notes"), std::nullopt)),
              QStringLiteral("A file or Collection with this name already exists"));
    EXPECT_EQ(failure(repository->createCollection(QStringLiteral(" ~/Downloads "), QStringLiteral("X"), std::nullopt)),
              QStringLiteral("Choose a Library Root first"));
    // Windows reserves con as a device name with or without an extension, so the part before the
    // dot decides.
    EXPECT_EQ(failure(repository->createCollection(root, QStringLiteral("con.mp3"), std::nullopt)),
              QStringLiteral("Collection name is reserved by Windows"));
    // 120 emoji pass the name rule, but their 480 bytes are no file name here.
    QString emoji;
    // Each emoji is four bytes in UTF-8 but two QChar units, so the finished string has 240 units
    // and 480 bytes, and only a check on bytes finds it too long.
    for (int i = 0; i < 120; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x8E\xAC");
    EXPECT_EQ(failure(repository->createCollection(root, emoji, std::nullopt)), tarvo::kCollectionPathTooLong);
    EXPECT_EQ(collections().size(), 2);
}

TEST_F(LibraryCollectionsTest, NestingStopsAtDepthEightAndAMissingParentFolderLeavesNothing)
{
    std::optional<QString> parent;
    // Each round hands its new id to the next, so L1 lies at depth 1 and parent ends as the id of
    // L8. A child of that would be at depth 9, one past the limit.
    for (int depth = 1; depth <= 8; ++depth)
        parent = create(QStringLiteral("L%1").arg(depth), parent).id;
    EXPECT_EQ(failure(repository->createCollection(root, QStringLiteral("L9"), parent)),
              QStringLiteral("Collections can be nested up to 8 levels"));

    const LibraryCollection gone = create(QStringLiteral("Gone"));
    // The folder goes away while its row stays. Creating a child must then fail as a whole, with
    // no row, journal entry or folder for Child, instead of quietly rebuilding the parent.
    ASSERT_TRUE(QDir(root + QStringLiteral("/Gone")).removeRecursively());
    EXPECT_FALSE(failure(repository->createCollection(root, QStringLiteral("Child"), gone.id)).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE parent_id = ?"), {gone.id}), 0);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Gone/Child")));
    EXPECT_FALSE(ok(repository->isCollectionDirectoryAvailable(gone.id, root)));
    ok(repository->recreateCollectionDirectory(gone.id, root));
    EXPECT_TRUE(ok(repository->isCollectionDirectoryAvailable(gone.id, root)));
}

TEST_F(LibraryCollectionsTest, ProvisionalCollectionsAreReusedKeptWithItemsAndDroppedWhenEmpty)
{
    const QString id = QStringLiteral("col_exec_run1");
    // The caller supplies the id of a provisional collection, so it can ask for the same one
    // again. Its journal row stays at filesystem_applied once the folder is made, where an
    // ordinary creation leaves no row, and goes only when the collection is kept for good or
    // discarded.
    const LibraryCollection first = ok(repository->createProvisionalCollection(id, root, QStringLiteral("Batch"), std::nullopt));
    EXPECT_EQ(first.id, id);
    EXPECT_EQ(textValue(QStringLiteral("SELECT phase FROM library_file_operations WHERE collection_id = ?"), {id}),
              QStringLiteral("filesystem_applied"));
    // With the folder removed, the second call finds the row by its id, accepts batch as the same
    // name as Batch, and makes the folder again in the spelling first stored.
    ASSERT_TRUE(QDir().rmdir(root + QStringLiteral("/Batch")));
    EXPECT_EQ(ok(repository->createProvisionalCollection(id, root, QStringLiteral("batch"), std::nullopt)).id, id);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Batch")).isDir());
    const LibraryCollection other = create(QStringLiteral("Other"));
    // A matching id is not enough for reuse: the same id and name under another parent is refused,
    // so one identity cannot stand for two places.
    EXPECT_EQ(failure(repository->createProvisionalCollection(id, root, QStringLiteral("Batch"), other.id)),
              QStringLiteral("Provisional Collection identity was reused"));
    EXPECT_EQ(failure(repository->createProvisionalCollection(QStringLiteral("exec_1"), root, QStringLiteral("B2"), std::nullopt)),
              QStringLiteral("Invalid Collection identity"));

    // With a file inside and nothing assigned it cannot be dropped; with items it stays for good.
    writeFile(root + QStringLiteral("/Batch/stray.txt"));
    EXPECT_EQ(failure(repository->discardProvisionalCollection(id, root)), QStringLiteral("Provisional Collection contains files"));
    // Filing one item turns the refusal into a success, even though stray.txt is still in the
    // folder. The call then drops only the journal row and keeps the collection.
    completedDownload(root + QStringLiteral("/Batch"), QStringLiteral("a.mp4"), id);
    ok(repository->discardProvisionalCollection(id, root));
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE id = ?"), {id}), 1);

    const QString empty = QStringLiteral("col_exec_run2");
    ok(repository->createProvisionalCollection(empty, root, QStringLiteral("Empty"), std::nullopt));
    ok(repository->discardProvisionalCollection(empty, root));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE id = ?"), {empty}), 0);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Empty")));
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(LibraryCollectionsTest, RenamingMovesTheFolderAndEveryRecordedPathBelowIt)
{
    const LibraryCollection shows = create(QStringLiteral("Shows"));
    const LibraryCollection season = create(QStringLiteral("Season 1"), shows.id);
    const qint64 episode = completedDownload(root + QStringLiteral("/Shows/Season 1"), QStringLiteral("e1.mp4"), season.id);
    // A record that only names the folder by climbing out of it stays as it was.
    const qint64 outside = completedDownload(root + QStringLiteral("/Shows/../Elsewhere"), QStringLiteral("x.mp4"), season.id);
    // A conversion job keeps its own copy of the input path, so the rename has to rewrite that
    // column as well as the download and its asset.
    execute(QStringLiteral("INSERT INTO conversion_jobs (id, input_path, output_path, input_filename, output_filename, "
                           "status, config_json, download_id, created_at) VALUES ('job', ?, '/out/e1.mp3', 'e1.mp4', "
                           "'e1.mp3', 'completed', '{}', ?, 0)"),
            {root + QStringLiteral("/Shows/Season 1/e1.mp4"), episode});

    // Spacing that normalises to the same name changes nothing.
    EXPECT_EQ(ok(repository->renameCollection(shows.id, root, QStringLiteral(" Shows "))).updatedAt, shows.updatedAt);
    const LibraryCollection renamed = ok(repository->renameCollection(shows.id, root, QStringLiteral("Series")));
    EXPECT_EQ(renamed.name, QStringLiteral("Series"));
    // The episode is filed in the child collection, so the new name has to reach records below the
    // renamed folder and not just those filed directly in it.
    EXPECT_EQ(downloadPath(episode), root + QStringLiteral("/Series/Season 1/e1.mp4"));
    EXPECT_EQ(assetPath(episode), root + QStringLiteral("/Series/Season 1/e1.mp4"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Series/Season 1/e1.mp4")), QByteArrayLiteral("e1.mp4"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT input_path FROM conversion_jobs WHERE id = 'job'")),
              root + QStringLiteral("/Series/Season 1/e1.mp4"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT save_path FROM downloads WHERE id = ?"), {outside}),
              root + QStringLiteral("/Shows/../Elsewhere"));
    EXPECT_EQ(journalRows(), 0);

    // Case only: two names on this disk, so it succeeds.
    EXPECT_EQ(ok(repository->renameCollection(shows.id, root, QStringLiteral("series"))).name, QStringLiteral("series"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/series/Season 1/e1.mp4")).isFile());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Series")));

    create(QStringLiteral("Taken"));
    EXPECT_EQ(failure(repository->renameCollection(shows.id, root, QStringLiteral("TAKEN"))),
              QStringLiteral("A file or Collection with this name already exists"));
    EXPECT_EQ(failure(repository->renameCollection(QStringLiteral("col_none"), root, QStringLiteral("X"))),
              QStringLiteral("Collection no longer exists"));
}

TEST_F(LibraryCollectionsTest, BusyDownloadsAndOverlongItemsBlockRenameAndMoveBeforeTheDiskIsTouched)
{
    const LibraryCollection box = create(QStringLiteral("Box"));
    const LibraryCollection other = create(QStringLiteral("Other"));
    const qint64 paused = completedDownload(root + QStringLiteral("/Box"), QStringLiteral("p.mp4"), box.id,
                                            {.status = QStringLiteral("paused")});
    EXPECT_EQ(failure(repository->renameCollection(box.id, root, QStringLiteral("Crate"))),
              QStringLiteral("Wait for downloads in this Collection to become idle"));
    EXPECT_EQ(failure(repository->moveCollection(box.id, root, other.id, std::nullopt)),
              QStringLiteral("Wait for downloads in this Collection to become idle"));
    execute(QStringLiteral("UPDATE downloads SET status = 'failed' WHERE id = ?"), {paused});

    // A player holding a completed file blocks too.
    completedDownload(root + QStringLiteral("/Box"), QStringLiteral("open.mp4"), box.id);
    // This is the URL of the file now open in the player. It is cleared after the check, or the
    // renames further down would be refused for the same reason.
    playing = QStringLiteral("file://") + root + QStringLiteral("/Box/open.mp4");
    EXPECT_EQ(failure(repository->renameCollection(box.id, root, QStringLiteral("Crate"))),
              QStringLiteral("Move unavailable while this file is open in the player"));
    playing.reset();

    // A file whose path would pass the limit after a longer folder name.
    QString deep = root + QStringLiteral("/Box");
    // Folders of 200 characters are added until at most 250 bytes are left of 4095. The last round
    // starts below 3845 and adds 201 with its slash, so deep ends between 3845 and 4045 bytes. The
    // file name gets the rest less one for its slash, 49 to 249 characters, which still fits in a
    // single name.
    while (deep.toUtf8().size() < 4095 - 250)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    const QString leaf = deep + QLatin1Char('/') + QString(4095 - int(deep.toUtf8().size()) - 1, QLatin1Char('f'));
    ASSERT_EQ(leaf.toUtf8().size(), 4095);
    writeFile(leaf);
    // Boxes is two bytes longer than Box, so the path of the deep file would grow from 4095 to
    // 4097 bytes. The folder must still be called Box afterwards, because the tree is checked
    // before anything is renamed.
    EXPECT_EQ(failure(repository->renameCollection(box.id, root, QStringLiteral("Boxes"))), tarvo::kItemExceedsPathLimit);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Box")).isDir());
    // One byte shorter is the same length: the rename goes through.
    EXPECT_EQ(ok(repository->renameCollection(box.id, root, QStringLiteral("Bax"))).name, QStringLiteral("Bax"));
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(LibraryCollectionsTest, MovingReparentsWithRenumberedSiblingsAndReordersWithinAParent)
{
    const LibraryCollection a = create(QStringLiteral("A"));
    const LibraryCollection b = create(QStringLiteral("B"));
    const LibraryCollection c = create(QStringLiteral("C"));
    const LibraryCollection d = create(QStringLiteral("D"));
    const qint64 clip = completedDownload(root + QStringLiteral("/B"), QStringLiteral("clip.mp4"), b.id);

    ok(repository->moveCollection(d.id, root, std::nullopt, 0));
    EXPECT_EQ(order(std::nullopt), (QStringList{"D@0", "A@1", "B@2", "C@3"}));
    // The number of rows whose updated_at differs from created_at serves as a trace of writes.
    // Asking for the position D already has must leave that number alone.
    const qint64 writes = count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE updated_at <> created_at"));
    ok(repository->moveCollection(d.id, root, std::nullopt, 0));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE updated_at <> created_at")), writes);
    // An index past the end means last: 99 among four siblings becomes position 3.
    ok(repository->moveCollection(d.id, root, std::nullopt, 99));
    EXPECT_EQ(order(std::nullopt), (QStringList{"A@0", "B@1", "C@2", "D@3"}));

    // Taking B out closes the gap it leaves, so C goes from 2 to 1 and D from 3 to 2, while B
    // starts at 0 under its new parent.
    const LibraryCollection moved = ok(repository->moveCollection(b.id, root, c.id, std::nullopt));
    EXPECT_EQ(moved.parentId, c.id);
    EXPECT_EQ(order(std::nullopt), (QStringList{"A@0", "C@1", "D@2"}));
    EXPECT_EQ(order(c.id), (QStringList{"B@0"}));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/C/B/clip.mp4")).isFile());
    EXPECT_EQ(downloadPath(clip), root + QStringLiteral("/C/B/clip.mp4"));
    EXPECT_EQ(assetPath(clip), root + QStringLiteral("/C/B/clip.mp4"));
    EXPECT_EQ(journalRows(), 0);

    // B is now a child of C, so moving C into B would make a cycle.
    EXPECT_EQ(failure(repository->moveCollection(c.id, root, b.id, std::nullopt)),
              QStringLiteral("A Collection cannot be moved inside itself"));
    EXPECT_EQ(failure(repository->moveCollection(c.id, root, QStringLiteral("col_gone"), std::nullopt)),
              QStringLiteral("Destination Collection no longer exists"));
    // This folder is made directly on disk and has no row, so the disk alone refuses the move, and
    // B has to stay in C with its clip.
    QDir().mkpath(root + QStringLiteral("/A/B"));
    EXPECT_EQ(failure(repository->moveCollection(b.id, root, a.id, std::nullopt)),
              QStringLiteral("A file or Collection with this name already exists"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/C/B/clip.mp4")).isFile());
}

TEST_F(LibraryCollectionsTest, MovingADeepSubtreeStopsWhereItWouldPassDepthEight)
{
    // Depth 2 with a subtree three levels deep (deepest 4): under depth 5 fits, under depth 6 not.
    const LibraryCollection top = create(QStringLiteral("Top"));
    const LibraryCollection mover = create(QStringLiteral("Mover"), top.id);
    std::optional<QString> p = mover.id;
    for (int i = 0; i < 2; ++i)
        p = create(QStringLiteral("M%1").arg(i), p).id;
    std::optional<QString> chain;
    QList<QString> levels;
    for (int i = 1; i <= 6; ++i) {
        chain = create(QStringLiteral("K%1").arg(i), chain).id;
        levels.append(*chain);
    }
    // The index is one less than the depth, so levels[5] is K6. Under it Mover would be at 7, M0
    // at 8 and M1 at 9, one too deep. Under K5 they come to 6, 7 and 8, which just fits.
    EXPECT_EQ(failure(repository->moveCollection(mover.id, root, levels[5], std::nullopt)),
              QStringLiteral("Collections can be nested up to 8 levels"));
    EXPECT_TRUE(ok(repository->moveCollection(mover.id, root, levels[4], std::nullopt)).parentId == levels[4]);
}

TEST_F(LibraryCollectionsTest, DeletingNeedsAnEmptyCollectionAndAnEmptyFolder)
{
    const LibraryCollection parent = create(QStringLiteral("Parent"));
    create(QStringLiteral("Child"), parent.id);
    EXPECT_EQ(failure(repository->deleteEmptyCollection(parent.id, root)),
              QStringLiteral("Move every item and child Collection before deleting it"));
    const LibraryCollection stray = create(QStringLiteral("Stray"));
    writeFile(root + QStringLiteral("/Stray/readme.txt"));
    // The refusal names the program's brand; the library is Pelkin's.
    BrandConfig::setCurrentOverride(Brand::pelkin);
    EXPECT_EQ(failure(repository->deleteEmptyCollection(stray.id, root)),
              QStringLiteral("Collection contains files that are not managed by Pelkin"));
    // The override is set through a static call and not held by the fixture: left in place, it
    // could still be in force for tests that run later in the same process.
    BrandConfig::setCurrentOverride(std::nullopt);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Stray/readme.txt")).isFile());
    QFile::remove(root + QStringLiteral("/Stray/readme.txt"));
    ok(repository->deleteEmptyCollection(stray.id, root));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Stray")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE id = ?"), {stray.id}), 0);
    EXPECT_EQ(journalRows(), 0);
}

// Every operation with a root makes the root folder first: asking after a collection whose folder
// is gone, with the root gone too, brings the root back and answers false.
TEST_F(LibraryCollectionsTest, AskingAfterAFolderMakesAMissingRootAndAnswersFalseForTheGoneFolder)
{
    const LibraryCollection gone = create(QStringLiteral("Gone"));
    // The folder disappears together with the root while the row stays, so the question below is
    // about a collection the database still knows.
    ASSERT_TRUE(QDir(root).removeRecursively());
    EXPECT_FALSE(ok(repository->isCollectionDirectoryAvailable(gone.id, root)));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Gone")));
}

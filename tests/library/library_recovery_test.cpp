/*
 * Recreates the states that an interrupted file operation can leave, in which the journal, the
 * disk and the database disagree, and checks how recover() settles them. It compares where the
 * file or folder is with what the database names, then finishes the operation, discards it, or
 * leaves it unresolved. The three counts of the report stand for these outcomes. Several
 * situations share one run, so the counts are sums, and a second run shows that settled rows are
 * gone while unresolved ones are counted again.
 */
#include <gtest/gtest.h>

#include "library/library_test_support.h"

#include <QFileInfo>

using namespace tarvo;
using tarvo::test::LibraryTest;

namespace {

class LibraryRecoveryTest : public LibraryTest {
protected:
    // Writes a journal row as an interrupted operation would have left it; the caller sets up disk
    // and database to match. Download moves carry full file paths and no collection id, and folder
    // operations carry folder paths. A creation has just the new path and a deletion just the old
    // one.
    void journal(const QString& id, const QString& kind, std::optional<qint64> downloadId,
                 std::optional<QString> collectionId, std::optional<QString> oldPath, std::optional<QString> newPath)
    {
        onConnection([=](db::SqliteConnection& c) {
            db::insertLibraryFileOperation(c, {id, kind, downloadId, collectionId, oldPath, newPath});
            return 0;
        });
    }
    // A row is deleted once its operation is recovered or discarded, so a kept row means that
    // recovery could not decide.
    bool kept(const QString& id)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM library_file_operations WHERE id = ?"), {id}) == 1;
    }
    // A collection row without its folder (as a crash before mkdir leaves it).
    void collectionRow(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt)
    {
        // An empty SqlValue stores NULL for a collection at the top level. Lower case is enough as
        // the key for the plain names used here.
        execute(QStringLiteral("INSERT INTO library_collections (id, parent_id, name, name_key) VALUES (?, ?, ?, ?)"),
                {id, parent ? db::SqlValue(*parent) : db::SqlValue{}, name, name.toLower()});
    }
    // The order is recovered, discarded, unresolved.
    static LibraryRecoveryReport report(int r, int d, int u) { return {r, d, u}; }
};

} // namespace

TEST_F(LibraryRecoveryTest, AnEmptyJournalAndAnUnknownKind)
{
    EXPECT_EQ(recover(), report(0, 0, 0));
    // A kind that recovery does not know is counted as unresolved and its row stays, because
    // dropping it would lose the trace of an operation nobody finished.
    journal(QStringLiteral("op"), QStringLiteral("folder_teleport"), std::nullopt, QStringLiteral("col_x"), {}, {});
    EXPECT_EQ(recover(), report(0, 0, 1));
    EXPECT_TRUE(kept(QStringLiteral("op")));
}

TEST_F(LibraryRecoveryTest, DownloadMovesFinishUndoOrWaitByWhereTheFileIs)
{
    const LibraryCollection box = create(QStringLiteral("Box"));
    const QString boxFolder = root + QStringLiteral("/Box");
    // 1: moved on disk, database not yet: finished, assigned into the folder's collection.
    const qint64 moved = completedDownload(root, QStringLiteral("m.mp4"));
    // The file arrives under a numbered name, so recovery has to take the new filename from the
    // journal and cannot reuse the one in the download row.
    QFile::rename(root + QStringLiteral("/m.mp4"), boxFolder + QStringLiteral("/m (1).mp4"));
    // The row names no collection. Recovery has to find Box from the folder of the new path, which
    // the assignment check below confirms.
    journal(QStringLiteral("moved"), db::library_operation::downloadMove, moved, {}, root + QStringLiteral("/m.mp4"),
            boxFolder + QStringLiteral("/m (1).mp4"));
    // 2: never moved: discarded.
    const qint64 unmoved = completedDownload(root, QStringLiteral("u.mp4"));
    // The file is at the old path, nothing is at the new one and the database agrees with the old,
    // so there is nothing to finish or undo.
    journal(QStringLiteral("unmoved"), db::library_operation::downloadMove, unmoved, {}, root + QStringLiteral("/u.mp4"),
            boxFolder + QStringLiteral("/u.mp4"));
    // 3: the database already names the new file, a copy still at the old place: recovered.
    const qint64 committed = completedDownload(boxFolder, QStringLiteral("c.mp4"), box.id);
    writeFile(root + QStringLiteral("/c.mp4"));
    journal(QStringLiteral("committed"), db::library_operation::downloadMove, committed, {},
            root + QStringLiteral("/c.mp4"), boxFolder + QStringLiteral("/c.mp4"));
    // 4: files at both places and the database at the old one: nobody can tell.
    const qint64 both = completedDownload(root, QStringLiteral("b.mp4"));
    writeFile(boxFolder + QStringLiteral("/b.mp4"));
    journal(QStringLiteral("both"), db::library_operation::downloadMove, both, {}, root + QStringLiteral("/b.mp4"),
            boxFolder + QStringLiteral("/b.mp4"));
    // 5: into the root itself: the assignment goes.
    const qint64 toRoot = completedDownload(boxFolder, QStringLiteral("r.mp4"), box.id);
    QFile::rename(boxFolder + QStringLiteral("/r.mp4"), root + QStringLiteral("/r.mp4"));
    journal(QStringLiteral("toRoot"), db::library_operation::downloadMove, toRoot, {}, boxFolder + QStringLiteral("/r.mp4"),
            root + QStringLiteral("/r.mp4"));
    // 6: the download is gone; 7: the file is nowhere; 8: a folder that is no collection.
    journal(QStringLiteral("gone"), db::library_operation::downloadMove, 999, {}, QStringLiteral("/x"), QStringLiteral("/y"));
    const qint64 lost = completedDownload(root, QStringLiteral("l.mp4"));
    QFile::remove(root + QStringLiteral("/l.mp4"));
    journal(QStringLiteral("lost"), db::library_operation::downloadMove, lost, {}, root + QStringLiteral("/l.mp4"),
            boxFolder + QStringLiteral("/l.mp4"));
    const qint64 stray = completedDownload(root, QStringLiteral("s.mp4"));
    QDir().mkpath(root + QStringLiteral("/NotACollection"));
    // The move itself succeeded, but no collection row stands for this folder, so there is nothing
    // the download could be assigned to.
    QFile::rename(root + QStringLiteral("/s.mp4"), root + QStringLiteral("/NotACollection/s.mp4"));
    journal(QStringLiteral("stray"), db::library_operation::downloadMove, stray, {}, root + QStringLiteral("/s.mp4"),
            root + QStringLiteral("/NotACollection/s.mp4"));

    // moved, committed and toRoot are recovered; unmoved and gone are discarded; both, lost and
    // stray stay unresolved.
    EXPECT_EQ(recover(), report(3, 2, 3));
    EXPECT_EQ(downloadPath(moved), boxFolder + QStringLiteral("/m (1).mp4"));
    EXPECT_EQ(assetPath(moved), boxFolder + QStringLiteral("/m (1).mp4"));
    EXPECT_EQ(assignment(moved), box.id);
    EXPECT_EQ(downloadPath(unmoved), root + QStringLiteral("/u.mp4"));
    EXPECT_EQ(downloadPath(toRoot), root + QStringLiteral("/r.mp4"));
    EXPECT_EQ(assignment(toRoot), QStringLiteral("NULL"));
    EXPECT_TRUE(kept(QStringLiteral("both")));
    EXPECT_TRUE(kept(QStringLiteral("lost")));
    EXPECT_TRUE(kept(QStringLiteral("stray")));
    EXPECT_EQ(journalRows(), 3);
    // A second run changes nothing.
    EXPECT_EQ(recover(), report(0, 0, 3));
}

TEST_F(LibraryRecoveryTest, CreationsDeletionsAndProvisionalCollections)
{
    // The row exists without its folder, so recovery completes the creation by making the folder.
    collectionRow(QStringLiteral("col_made"), QStringLiteral("Made"));
    journal(QStringLiteral("made"), db::library_operation::collectionCreate, {}, QStringLiteral("col_made"), {},
            root + QStringLiteral("/Made"));
    // No collection has the id col_none, so the creation never reached the database and the entry
    // is dropped.
    journal(QStringLiteral("unmade"), db::library_operation::collectionCreate, {}, QStringLiteral("col_none"), {},
            root + QStringLiteral("/None"));
    // Provisional: one with an item stays, one with a stray file waits, an empty one goes.
    const LibraryCollection used = ok(repository->createProvisionalCollection(QStringLiteral("col_used"), root,
                                                                              QStringLiteral("Used"), std::nullopt));
    // Two downloads in the same provisional collection still count as one recovered operation. No
    // journal() call is made for the provisional collections, yet recovery counts them too.
    completedDownload(root + QStringLiteral("/Used"), QStringLiteral("a.mp4"), used.id);
    completedDownload(root + QStringLiteral("/Used"), QStringLiteral("b.mp4"), used.id);
    ok(repository->createProvisionalCollection(QStringLiteral("col_stray"), root, QStringLiteral("Stray"), std::nullopt));
    // No database row knows this file. Removing the collection would abandon or destroy it, so the
    // collection is kept and counted as unresolved.
    writeFile(root + QStringLiteral("/Stray/x.txt"));
    ok(repository->createProvisionalCollection(QStringLiteral("col_empty"), root, QStringLiteral("Empty"), std::nullopt));
    // Deletions by row and folder.
    const LibraryCollection half = create(QStringLiteral("Half"));
    // The folder is gone but the row is left, so the deletion got past its disk step and recovery
    // finishes it by removing the row.
    QDir().rmdir(root + QStringLiteral("/Half"));
    journal(QStringLiteral("del_half"), db::library_operation::collectionDelete, {}, half.id, root + QStringLiteral("/Half"), {});
    // Row and folder are both still there, so the deletion had not begun; the entry is discarded
    // and the collection lives on.
    const LibraryCollection untouched = create(QStringLiteral("Untouched"));
    journal(QStringLiteral("del_untouched"), db::library_operation::collectionDelete, {}, untouched.id,
            root + QStringLiteral("/Untouched"), {});
    // A folder without a row fits neither an untouched nor a half-done deletion, so it waits.
    QDir().mkpath(root + QStringLiteral("/Orphan"));
    journal(QStringLiteral("del_orphan"), db::library_operation::collectionDelete, {}, QStringLiteral("col_orphan"),
            root + QStringLiteral("/Orphan"), {});

    // made, used, del_half: recovered; unmade, empty, del_untouched: discarded; stray, del_orphan: unresolved.
    EXPECT_EQ(recover(), report(3, 3, 2));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Made")).isDir());
    // The stray collection is still there although it is unresolved; waiting means that nothing is
    // deleted.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE id IN ('col_used', 'col_stray')")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE id IN ('col_empty', ?)"), {half.id}), 0);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Empty")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Untouched")).isDir());
    EXPECT_EQ(recover(), report(0, 0, 2));
}

TEST_F(LibraryRecoveryTest, RenamesAndReparentsFinishFromTheDiskOrWait)
{
    const LibraryCollection shows = create(QStringLiteral("Shows"));
    // A file inside the folder shows that finishing a rename also rewrites the stored paths below
    // it, not just the collection's name.
    const qint64 episode = completedDownload(root + QStringLiteral("/Shows"), QStringLiteral("e.mp4"), shows.id);
    // Renamed on disk, database not yet.
    QDir().rename(root + QStringLiteral("/Shows"), root + QStringLiteral("/Series"));
    journal(QStringLiteral("rename"), db::library_operation::collectionRename, {}, shows.id, root + QStringLiteral("/Shows"),
            root + QStringLiteral("/Series"));
    // Reparented on disk under a collection, database not yet.
    const LibraryCollection shelf = create(QStringLiteral("Shelf"));
    const LibraryCollection book = create(QStringLiteral("Book"));
    const qint64 page = completedDownload(root + QStringLiteral("/Book"), QStringLiteral("p.mp4"), book.id);
    QDir().rename(root + QStringLiteral("/Book"), root + QStringLiteral("/Shelf/Book"));
    journal(QStringLiteral("reparent"), db::library_operation::collectionReparent, {}, book.id,
            root + QStringLiteral("/Book"), root + QStringLiteral("/Shelf/Book"));
    // Never renamed: discarded. Under a folder that is no collection: unresolved.
    const LibraryCollection still = create(QStringLiteral("Still"));
    journal(QStringLiteral("notyet"), db::library_operation::collectionRename, {}, still.id, root + QStringLiteral("/Still"),
            root + QStringLiteral("/Moved"));
    const LibraryCollection lone = create(QStringLiteral("Lone"));
    // Plain is a bare folder without a collection row, so there is no parent id that could be
    // stored for Lone.
    QDir().mkpath(root + QStringLiteral("/Plain"));
    QDir().rename(root + QStringLiteral("/Lone"), root + QStringLiteral("/Plain/Lone"));
    journal(QStringLiteral("plain"), db::library_operation::collectionReparent, {}, lone.id, root + QStringLiteral("/Lone"),
            root + QStringLiteral("/Plain/Lone"));
    // Both folders exist and the database names the old one: unresolved.
    const LibraryCollection twin = create(QStringLiteral("Twin"));
    // The second folder is made by hand, so its existence alone does not prove that Twin was
    // renamed.
    QDir().mkpath(root + QStringLiteral("/Twin2"));
    journal(QStringLiteral("twins"), db::library_operation::collectionRename, {}, twin.id, root + QStringLiteral("/Twin"),
            root + QStringLiteral("/Twin2"));

    // rename and reparent are recovered, notyet is discarded, and plain and twins wait.
    EXPECT_EQ(recover(), report(2, 1, 2));
    EXPECT_EQ(textValue(QStringLiteral("SELECT name FROM library_collections WHERE id = ?"), {shows.id}), QStringLiteral("Series"));
    EXPECT_EQ(downloadPath(episode), root + QStringLiteral("/Series/e.mp4"));
    EXPECT_EQ(assetPath(episode), root + QStringLiteral("/Series/e.mp4"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT parent_id FROM library_collections WHERE id = ?"), {book.id}), shelf.id);
    EXPECT_EQ(downloadPath(page), root + QStringLiteral("/Shelf/Book/p.mp4"));
    // Resolving the collection again gives the folder on disk, so the stored parent and name agree
    // with where Book now lies.
    EXPECT_EQ(ok(repository->resolveCollectionPath(book.id, root)), root + QStringLiteral("/Shelf/Book"));
    EXPECT_EQ(recover(), report(0, 0, 2));

    // Both folders exist and the database already names the new one: the rename is done.
    const LibraryCollection done = create(QStringLiteral("Done"));
    // Done's old folder stays as well, so on disk this equals the Twin case. The name in the
    // database is the sole difference, and it turns unresolved into recovered.
    execute(QStringLiteral("UPDATE library_collections SET name = 'Done2', name_key = 'done2' WHERE id = ?"), {done.id});
    QDir().mkpath(root + QStringLiteral("/Done2"));
    journal(QStringLiteral("done"), db::library_operation::collectionRename, {}, done.id, root + QStringLiteral("/Done"),
            root + QStringLiteral("/Done2"));
    EXPECT_EQ(recover(), report(1, 0, 2));
    EXPECT_FALSE(kept(QStringLiteral("done")));

    // A cycle fails every row that needs a collection folder, and the run goes on.
    execute(QStringLiteral("UPDATE library_collections SET parent_id = ? WHERE id = ?"), {book.id, shelf.id});
    // Clears the two rows still waiting from before, so the last report counts the new row alone.
    execute(QStringLiteral("DELETE FROM library_file_operations"));
    const qint64 loose = completedDownload(root, QStringLiteral("loose.mp4"));
    QDir().mkpath(root + QStringLiteral("/Elsewhere"));
    QFile::rename(root + QStringLiteral("/loose.mp4"), root + QStringLiteral("/Elsewhere/loose.mp4"));
    journal(QStringLiteral("cyclic"), db::library_operation::downloadMove, loose, {}, root + QStringLiteral("/loose.mp4"),
            root + QStringLiteral("/Elsewhere/loose.mp4"));
    // The broken tree is reported as one unresolved row; recover() itself still returns a report.
    EXPECT_EQ(recover(), report(0, 0, 1));
}

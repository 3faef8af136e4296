/*
 * Deletes library collections in two modes, contents deleted or contents moved to the parent, and
 * checks the disk and the database tables together. The fixture hands the deletion service the
 * same datasource and repository that the helpers work on, so the service acts on the collections
 * the tests create. A settings record describes an unfinished deletion; the recovery test writes
 * it by hand and lets the phase in it decide the outcome. Steps within a test depend on their
 * order, since each starts from the folders and rows left by the one before.
 */
#include <gtest/gtest.h>

#include "core/database/queries/settings_queries.h"
#include "features/library/data/services/library_folder_deletion_service.h"
#include "library/library_test_support.h"

#include <QFileInfo>

using namespace tarvo;
using tarvo::test::LibraryTest;

namespace {

class LibraryFolderDeletionTest : public LibraryTest {
protected:
    // Initialised while the fixture is constructed, before SetUp runs, so datasource and
    // repository must be ready by then.
    LibraryFolderDeletionService deletions{datasource, repository};

    // Hidden entries are listed too, because a staging folder has a name that starts with a dot
    // and would otherwise go unnoticed.
    QStringList rootEntries() { return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    // A dash stands for a missing setting, so comparing with an empty string shows that the row
    // exists and has been blanked.
    QString record()
    {
        return onConnection([](db::SqliteConnection& c) { return db::getSetting(c, kFolderDeleteSetting).value_or(QStringLiteral("-")); });
    }
    void setRecord(const QString& value)
    {
        onConnection([value](db::SqliteConnection& c) {
            db::setSetting(c, kFolderDeleteSetting, value);
            return 0;
        });
    }
    // Blocks until the recovery task ends. The result is true when a pending record was settled,
    // and false when there was none or it had to be left.
    bool recoverDelete() { return tarvo::test::awaitTask(deletions.recoverPendingDelete()); }
};

} // namespace

TEST_F(LibraryFolderDeletionTest, DeletingEverythingRemovesTheSubtreeItsItemsAndLeavesNoStagingFolder)
{
    const LibraryCollection top = create(QStringLiteral("Top"));
    const LibraryCollection mid = create(QStringLiteral("Mid"), top.id);
    const LibraryCollection leaf = create(QStringLiteral("Leaf"), mid.id);
    completedDownload(root + QStringLiteral("/Top"), QStringLiteral("a.mp4"), top.id);
    completedDownload(root + QStringLiteral("/Top/Mid/Leaf"), QStringLiteral("b.mp4"), leaf.id);
    // This file has no database row, so it can only disappear with the folder that holds it.
    writeFile(root + QStringLiteral("/Top/Mid/stray.txt"));
    const qint64 keep = completedDownload(root, QStringLiteral("keep.mp4"));

    EXPECT_EQ(ok(deletions.measure(top.id, root)), (LibraryFolderDeleteImpact{2, 0}));
    ok(deletions.deleteCollection(top, root, LibraryFolderDeleteMode::deleteContents));
    EXPECT_EQ(rootEntries(), QStringList{QStringLiteral("keep.mp4")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections")), 0);
    // Three downloads were made and two of them lie under Top, which leaves the one for keep.mp4.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_items")), 1);
    EXPECT_EQ(assetPath(keep), root + QStringLiteral("/keep.mp4"));
    EXPECT_EQ(record(), QString());
}

TEST_F(LibraryFolderDeletionTest, DissolvingHandsEntriesItemsAndChildrenToTheParentAndRefusesAClash)
{
    const LibraryCollection parent = create(QStringLiteral("Parent"));
    const LibraryCollection box = create(QStringLiteral("Box"), parent.id);
    const LibraryCollection inner = create(QStringLiteral("Inner"), box.id);
    const qint64 a = completedDownload(root + QStringLiteral("/Parent/Box"), QStringLiteral("a.mp4"), box.id);
    const qint64 b = completedDownload(root + QStringLiteral("/Parent/Box/Inner"), QStringLiteral("b.mp4"), inner.id);

    // Takes the name that Box/a.mp4 would need in Parent, so the move has to be refused.
    writeFile(root + QStringLiteral("/Parent/a.mp4"), QByteArrayLiteral("clash"));
    EXPECT_EQ(failure(deletions.deleteCollection(box, root, LibraryFolderDeleteMode::moveContentsToParent)),
              QStringLiteral("A file or folder named \"a.mp4\" already exists in the parent folder"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Parent/Box/Inner/b.mp4")).isFile());
    // Without this removal the later attempts would be refused for a.mp4 again.
    QFile::remove(root + QStringLiteral("/Parent/a.mp4"));

    // A child whose name the parent's collections hold in another letter case is refused before
    // anything moves, though the disk would take both.
    const LibraryCollection cased = create(QStringLiteral("inner"), parent.id);
    EXPECT_EQ(failure(deletions.deleteCollection(box, root, LibraryFolderDeleteMode::moveContentsToParent)),
              QStringLiteral("A file or folder named \"Inner\" already exists in the parent folder"));
    // The refusal must leave everything as it was: the file on disk, the stored asset path and the
    // folder of the child collection.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Parent/Box/a.mp4")).isFile());
    EXPECT_EQ(assetPath(b), root + QStringLiteral("/Parent/Box/Inner/b.mp4"));
    EXPECT_EQ(folder(inner.id), root + QStringLiteral("/Parent/Box/Inner"));
    // Deleting the lower-case sibling frees the name, so the same call on Box can now succeed.
    ok(deletions.deleteCollection(cased, root, LibraryFolderDeleteMode::deleteContents));

    ok(deletions.deleteCollection(box, root, LibraryFolderDeleteMode::moveContentsToParent));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Parent/Box")));
    // Both stored paths have to follow the move. Parent/Box/Inner/b.mp4 loses the Box part and
    // becomes Parent/Inner/b.mp4 in the asset row and in the download row.
    EXPECT_EQ(downloadPath(a), root + QStringLiteral("/Parent/a.mp4"));
    EXPECT_EQ(assetPath(b), root + QStringLiteral("/Parent/Inner/b.mp4"));
    EXPECT_EQ(downloadPath(b), root + QStringLiteral("/Parent/Inner/b.mp4"));
    EXPECT_EQ(assignment(a), parent.id);
    EXPECT_EQ(textValue(QStringLiteral("SELECT parent_id FROM library_collections WHERE id = ?"), {inner.id}), parent.id);
    EXPECT_EQ(folder(inner.id), root + QStringLiteral("/Parent/Inner"));

    // A top-level one leaves its items unsorted and its children top-level.
    ok(deletions.deleteCollection(parent, root, LibraryFolderDeleteMode::moveContentsToParent));
    EXPECT_EQ(assignment(a), QStringLiteral("NULL"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT parent_id FROM library_collections WHERE id = ?"), {inner.id}), QStringLiteral("NULL"));
    // Inner moves up once more, from Parent/Inner to the library root, and the path of b follows
    // although b belongs to Inner and not to Parent.
    EXPECT_EQ(downloadPath(b), root + QStringLiteral("/Inner/b.mp4"));
}

TEST_F(LibraryFolderDeletionTest, RecoveryRestoresAStagedFolderRemovesACommittedOneAndBlocksANewDeletionMeanwhile)
{
    const LibraryCollection box = create(QStringLiteral("Box"));
    writeFile(root + QStringLiteral("/Box/a.mp4"));
    const QString staging = root + QStringLiteral("/.pelkin-trash-1");
    // Builds the JSON that recovery reads. All four values go into one arg call, so a percent sign
    // inside a path is not taken for a later placeholder.
    auto recordOf = [&](const QString& phase) {
        return QStringLiteral(R"({"original":"%1","staging":"%2","collectionId":"%3","phase":"%4"})")
            .arg(root + QStringLiteral("/Box"), staging, box.id, phase);
    };
    // Moved to staging, not committed: back in place.
    QDir().rename(root + QStringLiteral("/Box"), staging);
    setRecord(recordOf(QStringLiteral("prepared")));
    EXPECT_TRUE(recoverDelete());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Box/a.mp4")).isFile());
    EXPECT_EQ(record(), QString());

    // The folder's place was taken meanwhile: left alone, and a new deletion waits for it.
    QDir().rename(root + QStringLiteral("/Box"), staging);
    // An empty folder now stands at the original path, so the staged one cannot be renamed back.
    QDir().mkpath(root + QStringLiteral("/Box"));
    setRecord(recordOf(QStringLiteral("prepared")));
    EXPECT_FALSE(recoverDelete());
    EXPECT_TRUE(QFileInfo(staging + QStringLiteral("/a.mp4")).isFile());
    const LibraryCollection other = create(QStringLiteral("Other"));
    // The record left by the failed recovery is what blocks this, even though Other has nothing to
    // do with Box.
    EXPECT_EQ(failure(deletions.deleteCollection(other, root, LibraryFolderDeleteMode::deleteContents)),
              QStringLiteral("Finish the pending folder deletion first"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Other")).isDir());

    // Committed: the staging folder goes.
    setRecord(recordOf(QStringLiteral("database_committed")));
    EXPECT_TRUE(recoverDelete());
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_EQ(record(), QString());
    // The record is blank by now, so there is nothing to recover and the answer is false.
    EXPECT_FALSE(recoverDelete());
}

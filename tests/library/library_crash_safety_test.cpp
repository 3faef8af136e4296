/*
 * Checks that library operations survive being killed halfway. A separate driver program prepares
 * a fresh library, performs one operation on it and stops at a given step; the test then reopens
 * the database, lets the recovery code run and compares the disk with the records. The step number
 * rises from 1 until the driver reports DONE, so the loops find the stopping points without
 * knowing how many there are. The datasource, repository and recovery service may be used only
 * after killedAt, because it replaces them on each run.
 */
#include <gtest/gtest.h>

#include "features/library/data/services/library_folder_deletion_service.h"
#include "features/library/data/services/library_root_service.h"
#include "library/library_test_support.h"
#include "support/stopping_driver.h"
#include "support/test_paths.h"

#include <QDirIterator>


using namespace tarvo;
using tarvo::test::LibraryTest;
using tarvo::test::text;

namespace {

// Kills the driver at every step of one operation in turn and replays the journal after each.
class LibraryCrashSafetyTest : public LibraryTest {
protected:
    QString databaseFile() const { return env.path(QStringLiteral("library.db")); }

    // The database file and the root come first, then the operation, and for a run that is to be
    // killed the step number. The driver is its own process, so its death leaves the test running.
    QString drive(const QStringList& args)
    {
        return tarvo::test::runUntilStopped(tarvo::test::programsDir() + QStringLiteral("/library_crash_driver"),
                                            QStringList{databaseFile(), root} + args);
    }

    // One run of the driver on a fresh library, killed where the arguments say, and the library
    // opened again as the next start opens it: a new connection and the services over it. The
    // driver's outcome ("DONE" or where it stopped).
    QString killedAt(const QStringList& operation)
    {
        // The connection is closed and let go before its file is removed, so that the driver
        // starts on a new file. The root goes too, or files from the previous step would be
        // counted again by filesOnDisk.
        database->close();
        database.reset();
        QFile::remove(databaseFile());
        QDir(root).removeRecursively();
        const QString prepared = drive({QStringLiteral("prepare")});
        EXPECT_EQ(prepared, QStringLiteral("DONE"));
        const QString outcome = drive(operation);
        // The earlier repository and recovery service belong to the closed database, so the chain
        // is built again from the database upwards.
        database = std::make_shared<db::AppDatabase>(db::AppDatabase::Options{databaseFile(), {}});
        datasource = std::make_shared<LibraryLocalDatasource>(database);
        repository = std::make_shared<LibraryRepositoryImpl>(datasource, usage);
        recovery = LibraryFileOperationRecoveryService(datasource, std::make_shared<LibraryFileUsagePolicy>());
        // A failed preparation is folded into the outcome, which then neither equals DONE nor
        // begins with STOPPED, so a caller that asserts on those two stops with the reason in its
        // message.
        return prepared == QLatin1String("DONE") ? outcome : QStringLiteral("not prepared: ") + prepared;
    }

    // Every regular file under the root, relative to it, with its content.
    QMap<QString, QByteArray> filesOnDisk()
    {
        QMap<QString, QByteArray> out;
        // Hidden entries are included, so a copy left behind under a name with a leading dot is
        // counted and not overlooked.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out.insert(QDir(root).relativeFilePath(path), readFile(path));
        }
        return out;
    }
    QStringList folders()
    {
        QStringList out;
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(root).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    QString databaseState()
    {
        // Puts downloads and collections into text lines in id order, so that two states can be
        // compared as strings. The left joins keep a download that has no asset or assignment,
        // shown with - and root, for instance folder/a.mp4=-@root.
        return onConnection([](db::SqliteConnection& c) {
            QStringList parts;
            for (const auto& row : c.select(QStringLiteral(
                     "SELECT d.save_path || '/' || d.filename || '=' || coalesce(a.path || '/' || a.filename, '-') || '@' || "
                     "coalesce(x.collection_id, 'root') AS v FROM downloads d LEFT JOIN physical_assets a ON "
                     "a.media_item_id = d.media_item_id LEFT JOIN library_collection_assignments x ON x.download_id = d.id "
                     "ORDER BY d.id")))
                parts << text(row.value(QStringLiteral("v")));
            for (const auto& row : c.select(QStringLiteral(
                     "SELECT id || ':' || coalesce(parent_id, '-') || ':' || name AS v FROM library_collections ORDER BY id")))
                parts << text(row.value(QStringLiteral("v")));
            return parts.join(QLatin1Char('\n'));
        });
    }

    // After the replay: each of the three files once, where the database says it is, the
    // database's collection folders on disk, and no journal row left.
    void expectConsistent(const QString& context)
    {
        // Content identifies the files, since each prepared file holds its own name: three entries
        // with three different contents mean that nothing was lost or left as a second copy. The
        // contents are sorted because the map is ordered by path.
        const auto files = filesOnDisk();
        EXPECT_EQ(files.size(), 3) << context.toStdString();
        QStringList contents;
        for (const QByteArray& c : files)
            contents << QString::fromUtf8(c);
        contents.sort();
        EXPECT_EQ(contents, (QStringList{"one.mp4", "three.mp4", "two.mp4"})) << context.toStdString();
        onConnection([&](db::SqliteConnection& c) {
            for (const auto& row : c.select(QStringLiteral("SELECT d.save_path AS p, d.filename AS f, a.path AS ap, "
                                                           "a.filename AS af FROM downloads d JOIN physical_assets a "
                                                           "ON a.media_item_id = d.media_item_id"))) {
                const QString path = text(row.value(QStringLiteral("p"))) + QLatin1Char('/') + text(row.value(QStringLiteral("f")));
                EXPECT_TRUE(QFileInfo(path).isFile()) << context.toStdString() << " " << path.toStdString();
                EXPECT_EQ(text(row.value(QStringLiteral("ap"))) + QLatin1Char('/') + text(row.value(QStringLiteral("af"))), path)
                    << context.toStdString();
            }
            return 0;
        });
        for (const auto& c : ok(repository->getCollections()))
            EXPECT_TRUE(ok(repository->isCollectionDirectoryAvailable(c.id, root))) << context.toStdString() << " " << c.name.toStdString();
        EXPECT_EQ(journalRows(), 0) << context.toStdString();
    }

    void crashAtEveryStep(const QString& scenario)
    {
        // The run that finishes is checked like the killed ones before the loop returns, so the
        // undisturbed operation is covered as well. The bound only keeps an operation that never
        // reports DONE from looping on; reaching it is a failure.
        for (int stopAt = 1; stopAt < 40; ++stopAt) {
            const QString outcome = killedAt({scenario, QString::number(stopAt)});
            const QString context = scenario + QStringLiteral(" ") + outcome;
            ASSERT_TRUE(outcome == QLatin1String("DONE") || outcome.startsWith(QLatin1String("STOPPED"))) << context.toStdString();

            const LibraryRecoveryReport report = recover();
            EXPECT_EQ(report.unresolved, 0) << context.toStdString();
            expectConsistent(context);
            // A second replay changes nothing.
            const QString state = databaseState();
            const auto files = filesOnDisk();
            const QStringList dirs = folders();
            // A report equal to a default one means the second pass counted nothing; the
            // comparisons after it catch a change that went uncounted.
            EXPECT_EQ(recover(), LibraryRecoveryReport{}) << context.toStdString();
            EXPECT_EQ(databaseState(), state) << context.toStdString();
            EXPECT_EQ(filesOnDisk(), files) << context.toStdString();
            EXPECT_EQ(folders(), dirs) << context.toStdString();
            if (outcome == QLatin1String("DONE"))
                return;
        }
        ADD_FAILURE() << "the operation never finished";
    }
};

} // namespace

TEST_F(LibraryCrashSafetyTest, ADeletionOfEverythingKilledAtAnyStepIsUndoneOrFinished)
{
    for (int stopAt = 1; stopAt < 20; ++stopAt) {
        const QString outcome = killedAt({QStringLiteral("delete"), QString::number(stopAt)});
        // Made after killedAt so that it works on the reopened database. The answer of the first
        // recovery is not checked, but the second must be false, because nothing may be left
        // pending.
        LibraryFolderDeletionService deletions(datasource, repository);
        tarvo::test::awaitTask(deletions.recoverPendingDelete());
        const std::string context = outcome.toStdString();
        EXPECT_FALSE(tarvo::test::awaitTask(deletions.recoverPendingDelete())) << context;
        // Staging folders start with a dot, so QDir lists them only when Hidden is given.
        QStringList staging = QDir(root).entryList({QStringLiteral(".pelkin-trash-*")}, QDir::AllEntries | QDir::Hidden);
        EXPECT_TRUE(staging.isEmpty()) << context;
        // Both endings are allowed, and the row of collection A tells which one applies: with it,
        // three files and three assets must be there; without it, none. A state in between fails,
        // such as a missing row with files still on disk.
        const bool kept = count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE name = 'A'")) == 1;
        const auto files = filesOnDisk();
        if (kept) {
            EXPECT_EQ(files.size(), 3) << context;
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets")), 3) << context;
        } else {
            EXPECT_TRUE(files.isEmpty()) << context;
            EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/A"))) << context;
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets")), 0) << context;
        }
        if (outcome == QLatin1String("DONE"))
            return;
    }
    ADD_FAILURE() << "the deletion never finished";
}

TEST_F(LibraryCrashSafetyTest, ARootChangeKilledAtAnyStepIsFinishedByAskingForItAgain)
{
    const QString target = env.path(QStringLiteral("NewLibrary"));
    for (int stopAt = 1; stopAt < 10; ++stopAt) {
        // killedAt clears only the old root, so files copied to the target at the previous step
        // are removed here, or they could hide an incomplete copy.
        QDir(target).removeRecursively();
        const QString outcome = killedAt({QStringLiteral("root"), QString::number(stopAt), target});
        LibraryRootService roots(datasource, {}, std::nullopt);
        const std::string context = outcome.toStdString();
        ASSERT_TRUE(outcome == QLatin1String("DONE") || outcome.startsWith(QLatin1String("STOPPED"))) << context;
        // A kill after the target was confirmed leaves nothing to ask for, so the change is
        // requested again only while it is unconfirmed.
        if (outcome != QLatin1String("DONE") && !tarvo::test::awaitTask(roots.isConfirmed(target))) {
            const Result<void> again = tarvo::test::awaitTask(roots.changeRoot(true, target));
            EXPECT_TRUE(again.isSuccess()) << context << " " << (again.isFailure() ? again.exceptionOrNull()->toString().toStdString() : "");
        }
        EXPECT_TRUE(tarvo::test::awaitTask(roots.isConfirmed(target))) << context;
        for (const char* name : {"one.mp4", "two.mp4", "three.mp4"}) {
            const QString moved = target + QStringLiteral("/A/") + QString::fromLatin1(name);
            EXPECT_EQ(readFile(moved), QByteArray(name)) << context;
            EXPECT_EQ(textValue(QStringLiteral("SELECT save_path || '/' || filename FROM downloads WHERE filename = ?"),
                                {QString::fromLatin1(name)}),
                      moved)
                << context;
        }
        // The old tree is never deleted.
        EXPECT_TRUE(QFileInfo(root + QStringLiteral("/A/one.mp4")).isFile()) << context;
        if (outcome == QLatin1String("DONE"))
            return;
    }
    ADD_FAILURE() << "the change never finished";
}

TEST_F(LibraryCrashSafetyTest, AThreeFileDownloadMoveKilledAtAnyStep) { crashAtEveryStep(QStringLiteral("move")); }

TEST_F(LibraryCrashSafetyTest, ARenameKilledAtAnyStep) { crashAtEveryStep(QStringLiteral("rename")); }

TEST_F(LibraryCrashSafetyTest, AReparentKilledAtAnyStep) { crashAtEveryStep(QStringLiteral("reparent")); }

// Even the finished run leaves work for recovery here: a provisional creation keeps its journal
// row open, and the replay has to settle it before the journal count can be zero.
TEST_F(LibraryCrashSafetyTest, AProvisionalCreateKilledAtAnyStep) { crashAtEveryStep(QStringLiteral("provisional")); }

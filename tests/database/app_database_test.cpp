/*
 * Drives the application database through its public face: jobs are sent to a worker thread,
 * futures are awaited in the test thread, and the files left in the documents folder are examined
 * afterwards. The file is opened by the first job rather than by the constructor, so many tests
 * plant an old, newer, locked or damaged file first and then read the schema version to set the
 * opening off. Scopes matter throughout: leaving one closes the database, and several checks read
 * its file or open it again only after that. Later tests cover closing, resting, triggers,
 * rollback and change signals. Raw connections serve as the outside view, since they open a file
 * without upgrading it.
 */
#include "core/database/app_database.h"
#include "core/database/database_file.h"
#include "core/database/schema_tables.h"
#include "core/database/sqlite_heap.h"
#include "core/database/table_writes.h"
#include "core/storage/app_paths.h"

#include "database/database_test_support.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tarvo;
using namespace tarvo::db;
using tarvo::test::awaitFuture;
using tarvo::test::text;

namespace {

// An AppDatabase built without a path works on tarvo.db in the documents folder, which is why a
// test can prepare that very file through documentsFile and then construct the database with no
// arguments.
class AppDatabaseTest : public test::TempEnvTest {
protected:
    QString documentsFile(const QString& name) const { return QDir(AppPaths::documentsDir()).filePath(name); }

    // Reads the version as an ordinary job, so the call also forces the opening and the schema
    // upgrade. If the opening fails, the error comes out of awaitFuture as a DatabaseException;
    // failureOf relies on that.
    static int userVersion(AppDatabase& db)
    {
        return awaitFuture(db.run<int>([](SqliteConnection& c) { return c.userVersion(); }));
    }

    // Takes the connection instead of the database, so it can run inside a plain job, a
    // transaction or a larger job. Every call writes the same values, and the row id it returns is
    // what tells two downloads apart.
    static qint64 insertDownload(SqliteConnection& c)
    {
        return insertInto(c, DownloadsCompanion{.url = QStringLiteral("https://example.test/v"),
                                                .filename = QStringLiteral("v.mp4"),
                                                .savePath = QStringLiteral("/tmp"),
                                                .status = QStringLiteral("queued")});
    }

    // Catches DatabaseException only; another exception type passes through and ends the test as
    // an unexpected error.
    template <class F> static DatabaseException failureOf(F&& f)
    {
        try {
            f();
        } catch (const DatabaseException& e) {
            return e;
        }
        // ADD_FAILURE records the failure but does not leave the function, so a value must still
        // be returned. Its kind, Sqlite, differs from the OpenFailed and Closed that callers
        // compare with.
        ADD_FAILURE() << "no failure";
        return DatabaseException(DatabaseException::Kind::Sqlite, {});
    }
};

TEST_F(AppDatabaseTest, OpensTheBrandFileLazilyOnItsOwnThreadAndRunsJobsInOrder)
{
    AppDatabase db;
    // Has to stand before the first run call, because that call is what creates the file.
    EXPECT_FALSE(QFileInfo::exists(documentsFile(QStringLiteral("tarvo.db")))) << "nothing is touched before a job";

    // Two jobs sent before the opening: both wait for it, run on the worker, in order.
    std::vector<int> order;
    // Written on the worker and read here without a lock. That holds only because both futures are
    // awaited before the values are looked at.
    QThread* workerThread = nullptr;
    auto first = db.run<int>([&](SqliteConnection& c) {
        workerThread = QThread::currentThread();
        order.push_back(1);
        return c.userVersion();
    });
    auto second = db.run<int>([&](SqliteConnection&) {
        order.push_back(2);
        return 2;
    });
    // A new file ends at schema version 46, the same number an upgraded one reaches in the tests
    // below.
    EXPECT_EQ(awaitFuture(first), 46);
    EXPECT_EQ(awaitFuture(second), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_NE(workerThread, QThread::currentThread());
    EXPECT_TRUE(QFileInfo::exists(documentsFile(QStringLiteral("tarvo.db"))));
    // SQLite keeps this setting per connection and not in the file, so it must be asked through
    // the database's own connection; a second connection would answer for itself.
    EXPECT_EQ(awaitFuture(db.run<qint64>([](SqliteConnection& c) {
                  return std::get<qint64>(c.selectValue(QStringLiteral("PRAGMA foreign_keys")));
              })),
              1);
}

TEST_F(AppDatabaseTest, TheLegacyDoubleExtensionFileIsCopiedAndUpgraded)
{
    QDir().mkpath(AppPaths::documentsDir());
    const QString orphan = documentsFile(QStringLiteral("tarvo.db.db"));
    test::loadFixture(orphan, 19);
    // Opening for writing creates an empty side file, and the temporary QFile closes it at the end
    // of the statement. There is no -wal beside it.
    QFile(orphan + QStringLiteral("-shm")).open(QIODevice::WriteOnly);
    {
        AppDatabase db;
        EXPECT_EQ(userVersion(db), 46);
        // The three rows come from the version 19 fixture, so they show that the data was carried
        // over and not just that a new schema was made.
        EXPECT_EQ(awaitFuture(db.run<qint64>([](SqliteConnection& c) {
                      return std::get<qint64>(c.selectValue(QStringLiteral("SELECT count(*) FROM downloads")));
                  })),
                  3);
    }
    EXPECT_TRUE(QFileInfo::exists(documentsFile(QStringLiteral("tarvo.db"))));
    EXPECT_TRUE(QFileInfo::exists(orphan)) << "the orphan stays";
    EXPECT_TRUE(QFileInfo::exists(orphan + QStringLiteral("-shm")));
    const QString warning = QStringLiteral(
        "DB recovery: restored the legacy double-extension database. The orphan remains in place for safety.");
    EXPECT_EQ(test::todaysLog().count(warning), 1);
    // A bare connection runs no upgrade, so it sees the version the file really has. It would read
    // 46 here if the upgrade had been run on the orphan instead of the copy.
    SqliteConnection old;
    old.open(orphan);
    EXPECT_EQ(old.userVersion(), 19) << "the orphan is only read";
    old.close();

    // With both files present nothing is copied again.
    {
        AppDatabase db;
        // The warning is written once per copy, so a count that stays at 1 after this opening
        // shows that the existing tarvo.db stopped a second one.
        EXPECT_EQ(userVersion(db), 46);
    }
    EXPECT_EQ(test::todaysLog().count(warning), 1);
}

TEST_F(AppDatabaseTest, OrphanSideFilesAreCopiedOnlyWhenPresent)
{
    QDir().mkpath(AppPaths::documentsDir());
    const QString orphan = documentsFile(QStringLiteral("tarvo.db.db"));
    struct Case {
        bool wal;
        bool shm;
    };
    // Case one has both side files, case two lacks the -wal. Each expectation below compares with
    // the flag itself, so in case two a tarvo.db-wal that appears from nowhere fails as surely as
    // a missing -shm.
    for (const Case& k : {Case{true, true}, Case{false, true}}) {
        // The tarvo.db made by the previous case must go first: once it exists nothing is copied,
        // and the second case would be checking the first one's files.
        QDir(AppPaths::documentsDir()).removeRecursively();
        QDir().mkpath(AppPaths::documentsDir());
        // Plain text is enough because the recovery function is called directly and no database is
        // opened on the result; the bytes only have to arrive unchanged.
        env.writeFile(QStringLiteral("documents/tarvo.db.db"), "main");
        if (k.wal)
            env.writeFile(QStringLiteral("documents/tarvo.db.db-wal"), "wal");
        if (k.shm)
            env.writeFile(QStringLiteral("documents/tarvo.db.db-shm"), "shm");
        recoverLegacyOrphanIfNeeded(documentsFile(QStringLiteral("tarvo.db")), QStringLiteral("tarvo"));
        EXPECT_TRUE(QFileInfo::exists(documentsFile(QStringLiteral("tarvo.db"))));
        EXPECT_EQ(QFileInfo::exists(documentsFile(QStringLiteral("tarvo.db-wal"))), k.wal);
        EXPECT_EQ(QFileInfo::exists(documentsFile(QStringLiteral("tarvo.db-shm"))), k.shm);
        QFile copy(documentsFile(QStringLiteral("tarvo.db")));
        copy.open(QIODevice::ReadOnly);
        EXPECT_EQ(copy.readAll(), QByteArray("main"));
    }
    // resolveDatabaseFile makes missing folders.
    const QString nested = env.path(QStringLiteral("a/b/c"));
    // The name is given without an extension and comes back with one: x becomes x.db, inside a
    // folder whose three levels did not exist.
    EXPECT_EQ(QFileInfo(resolveDatabaseFile(QStringLiteral("x"), nested)).fileName(), QStringLiteral("x.db"));
    EXPECT_TRUE(QFileInfo(nested).isDir());
}

TEST_F(AppDatabaseTest, ANewerFileOpensWithItsRowsAfterACopyIsKept)
{
    QDir().mkpath(AppPaths::documentsDir());
    const QString path = documentsFile(QStringLiteral("tarvo.db"));
    {
        AppDatabase db({.path = path});
        awaitFuture(db.run<qint64>([](SqliteConnection& c) { return insertDownload(c); }));
        // Turns the file into one from a later schema: an extra table this code does not know, and
        // a version one above 46.
        awaitFuture(db.run<void>([](SqliteConnection& c) {
            c.executeScript(QStringLiteral("CREATE TABLE future_things (x); INSERT INTO future_things VALUES (1); "
                                           "PRAGMA user_version = 47;"));
        }));
    }
    {
        AppDatabase db;
        EXPECT_EQ(userVersion(db), 46);
        // In SQL, joining with NULL gives NULL, so this single string proves both rows at once:
        // the known download and the row of the unknown table, joined as url, bar, 1.
        EXPECT_EQ(awaitFuture(db.run<QString>([](SqliteConnection& c) {
                      return text(c.selectValue(QStringLiteral(
                          "SELECT (SELECT url FROM downloads) || '|' || (SELECT x FROM future_things)")));
                  })),
                  QStringLiteral("https://example.test/v|1"));
    }
    // The copy is named after the version the file had, 47, and still carries it, while the file
    // in use has been set to 46.
    SqliteConnection copy;
    copy.open(documentsFile(QStringLiteral("tarvo.v47.bak")));
    EXPECT_EQ(copy.userVersion(), 47);
    EXPECT_EQ(text(copy.selectValue(QStringLiteral("SELECT url FROM downloads"))), QStringLiteral("https://example.test/v"));
}

TEST_F(AppDatabaseTest, AnOlderFileLockedForAMomentIsWaitedFor)
{
    QDir().mkpath(AppPaths::documentsDir());
    const QString path = test::loadFixture(documentsFile(QStringLiteral("tarvo.db")), 41);
    // The fixture is at version 41, so opening it has to write, and the exclusive lock stands in
    // the way until the other thread commits after 300 milliseconds. The main thread leaves this
    // connection alone until join returns.
    SqliteConnection holder;
    holder.open(path);
    holder.executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.executeScript(QStringLiteral("COMMIT"));
    });
    AppDatabase db;
    EXPECT_EQ(userVersion(db), 46);
    release.join();
}

TEST_F(AppDatabaseTest, ALockHeldPastTheWaitFailsThatJobOnlyWhileACorruptFileFailsForGood)
{
    QDir().mkpath(AppPaths::documentsDir());
    const QString path = test::loadFixture(documentsFile(QStringLiteral("tarvo.db")), 41);
    {
        SqliteConnection holder;
        holder.open(path);
        holder.executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
        // The wait is cut to 50 milliseconds while the holder keeps its lock until after the
        // failure is caught, so the outcome does not depend on timing.
        AppDatabase db({.path = path, .busyTimeout = std::chrono::milliseconds(50)});
        const DatabaseException locked = failureOf([&] { userVersion(db); });
        EXPECT_EQ(locked.primaryCode(), 5 /* SQLITE_BUSY */) << locked.message().toStdString();
        holder.executeScript(QStringLiteral("COMMIT"));
        // Asked of the same AppDatabase object: a busy file is not remembered as a failed opening,
        // unlike the corrupt one below.
        EXPECT_EQ(userVersion(db), 46) << "a later job opens again";
    }

    // 4096 bytes of x do not begin with the SQLite file header, so the first read reports that
    // this is not a database.
    const QString garbage = env.writeFile(QStringLiteral("documents/garbage.db"), QByteArray(4096, 'x'));
    AppDatabase db({.path = garbage});
    const DatabaseException first = failureOf([&] { userVersion(db); });
    const DatabaseException second = failureOf([&] { userVersion(db); });
    EXPECT_EQ(first.kind(), DatabaseException::Kind::OpenFailed);
    EXPECT_EQ(first.primaryCode(), 26 /* SQLITE_NOTADB */) << first.message().toStdString();
    EXPECT_EQ(second.message(), first.message());
}

TEST_F(AppDatabaseTest, AFailedSchemaStepIsReportedOnceAndFailsEveryLaterJobWithTheSameError)
{
    QDir().mkpath(AppPaths::documentsDir());
    const QString path = test::loadFixture(documentsFile(QStringLiteral("tarvo.db")), 1);
    {
        SqliteConnection c;
        c.open(path);
        // Any update of a downloads row now aborts, which makes an upgrade step that rewrites
        // existing rows fail with a message the test can recognise.
        c.executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON downloads BEGIN SELECT RAISE(ABORT, "
                                       "'disk says no'); END"));
    }
    {
        AppDatabase db;
        const DatabaseException first = failureOf([&] { userVersion(db); });
        const DatabaseException second = failureOf([&] { userVersion(db); });
        EXPECT_EQ(first.kind(), DatabaseException::Kind::OpenFailed);
        EXPECT_TRUE(first.message().contains(QStringLiteral("disk says no"))) << first.message().toStdString();
        EXPECT_EQ(second.message(), first.message());
        // Two jobs failed but one line was logged: the second job got the stored error without a
        // new attempt being reported.
        EXPECT_EQ(test::todaysLog().count(QStringLiteral("[AppDatabase] opening failed")), 1);
    }
    SqliteConnection c;
    c.open(path);
    // The file began at 1 and stands at 3, so each finished step records its own version and a
    // later opening need not repeat it.
    EXPECT_EQ(c.userVersion(), 3) << "the steps before the failure stay done";
}

// A file that cannot be opened strands the user until it is out of the way: it goes aside, whole,
// under a dated name, and a new database takes its place in the same process.
TEST_F(AppDatabaseTest, ADamagedFileIsKeptAsideAndAnEmptyDatabaseTakesItsPlace)
{
    // A missing file gives a marker text and not an empty array, so it cannot be mistaken for an
    // empty file when contents are compared.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    };
    // A real database with downloads in it, as the user's file was before the damage.
    const QString real = env.path(QStringLiteral("real/tarvo.db"));
    QDir().mkpath(QFileInfo(real).path());
    {
        // The scope closes the database before its bytes are read below.
        AppDatabase db({.path = real});
        for (int i = 0; i < 50; ++i)
            awaitFuture(db.run<qint64>([](SqliteConnection& c) { return insertDownload(c); }));
    }
    const QByteArray whole = contents(real);
    // Fatal because the cut cases depend on it: half of more than 8192 bytes is more than 4096, so
    // the two cuts differ in length and both really lose something.
    ASSERT_GT(whole.size(), 8192);

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"overwritten by garbage", QByteArray(8192, 'x')},
        {"cut short", whole.left(4096)},
        {"cut in half", whole.left(whole.size() / 2)},
    };
    // Each case gets a folder of its own, so the count of files set aside at the end can be
    // exactly one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = env.path(QStringLiteral("documents/") + QString::fromLatin1(c.name));
        const QString path = QDir(folder).filePath(QStringLiteral("tarvo.db"));
        env.writeFile(QStringLiteral("documents/") + QString::fromLatin1(c.name) + QStringLiteral("/tarvo.db"), c.bytes);
        AppDatabase db({.path = path});
        // This failed opening is the precondition for startAfresh, which throws for a database
        // that is open, as the end of the loop checks.
        EXPECT_EQ(failureOf([&] { userVersion(db); }).kind(), DatabaseException::Kind::OpenFailed);
        EXPECT_EQ(db.filePath(), path);

        const QString kept = awaitFuture(db.startAfresh());
        EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(path).absolutePath());
        // A matching name is tarvo.damaged-2026-12-19_09-30-05.db. The pattern leaves no room for
        // a trailing number, since no other damaged file shares the folder.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^tarvo\\.damaged-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.db$"))
                        .match(QFileInfo(kept).fileName())
                        .hasMatch())
            << kept.toStdString();
        EXPECT_EQ(contents(kept), c.bytes) << "nothing of the damaged file is lost";
        // The same object works again: starting afresh clears the stored opening error that would
        // otherwise fail every later job.
        EXPECT_EQ(userVersion(db), 46);
        EXPECT_GT(awaitFuture(db.run<qint64>([](SqliteConnection& c) { return insertDownload(c); })), 0);
        // One row, the insert just made: none of the fifty old downloads is carried into the new
        // file.
        EXPECT_EQ(awaitFuture(db.run<qint64>([](SqliteConnection& c) { return std::get<qint64>(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM downloads"))); })), 1);

        // A database that opened is nobody's to move.
        EXPECT_THROW(awaitFuture(db.startAfresh()), DatabaseException);
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("tarvo.damaged-*")}, QDir::Files).size(), 1);
    }
}

// Two damaged files within one second keep both, each with its side files.
TEST_F(AppDatabaseTest, ASecondDamagedFileTakesTheNextNumber)
{
    // The time is passed in, so both calls share one second for certain and the names can be
    // compared exactly.
    const QDateTime at(QDate(2026, 12, 19), QTime(9, 30, 5));
    const QString path = env.writeFile(QStringLiteral("documents/tarvo.db"), "first");
    const QString first = setDamagedFileAside(path, at);
    env.writeFile(QStringLiteral("documents/tarvo.db"), "second");
    env.writeFile(QStringLiteral("documents/tarvo.db-shm"), "index");
    const QString second = setDamagedFileAside(path, at);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("tarvo.damaged-2026-12-19_09-30-05.db"));
    // The number goes before the extension, and a side file's suffix follows the whole new name,
    // ending in -2.db-shm, so SQLite's naming of side files still fits.
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("tarvo.damaged-2026-12-19_09-30-05-2.db"));
    EXPECT_TRUE(QFileInfo::exists(second + QStringLiteral("-shm")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
}

TEST_F(AppDatabaseTest, JobsAfterCloseFailAndASecondCloseDoesNothing)
{
    AppDatabase db;
    EXPECT_EQ(userVersion(db), 46);
    db.close();
    db.close();
    EXPECT_EQ(failureOf([&] { userVersion(db); }).kind(), DatabaseException::Kind::Closed);

    // Through the provider: disposing the container closes it.
    ProviderContainer container;
    AppDatabase& provided = container.read(databaseProvider);
    EXPECT_EQ(userVersion(provided), 46);
    // Holds a share of the database so that it outlives the container and can still be asked
    // whether it was closed.
    auto shared = container.readShared(databaseProvider);
    container.dispose();
    EXPECT_TRUE(shared->isClosed());
}

TEST_F(AppDatabaseTest, JobsSentBeforeTheDatabaseGoesStillRunAndTheirWritesAreKept)
{
    // Declared outside the scope because the future has to outlive the database whose destruction
    // is being tested.
    QFuture<qint64> write;
    {
        AppDatabase db;
        EXPECT_EQ(userVersion(db), 46);
        // The worker is busy with one job when the database goes; the write queued behind it must
        // still run before the connection closes.
        std::atomic<bool> started{false};
        auto busy = db.run<int>([&](SqliteConnection&) {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return 1;
        });
        // Waits until the worker is inside the first job, so the write is certainly queued behind
        // it and not yet begun when the scope ends.
        while (!started)
            std::this_thread::yield();
        write = db.run<qint64>([](SqliteConnection& c) { return insertDownload(c); });
    }
    // Nothing is awaited here on purpose: the destructor itself must have waited for the queued
    // write.
    ASSERT_TRUE(write.isFinished());
    ASSERT_FALSE(write.isCanceled()) << "the queued write was dropped";
    EXPECT_GT(write.result(), 0);
    AppDatabase reopened;
    EXPECT_EQ(awaitFuture(reopened.run<qint64>([](SqliteConnection& c) {
                  return std::get<qint64>(c.selectValue(QStringLiteral("SELECT count(*) FROM downloads")));
              })),
              1);
}

// At rest the connection closes and the next job opens it again: what a connection forgets on
// closing (its foreign keys, its hooks) comes back, and nothing is let go inside a transaction
// that a job left open.
TEST_F(AppDatabaseTest, ARestedConnectionOpensAgainWithItsSettingsAndItsChangeNotices)
{
    AppDatabase db;
    const auto foreignKeys = [&] {
        return awaitFuture(db.run<qint64>([](SqliteConnection& c) {
            return std::get<qint64>(c.selectValue(QStringLiteral("PRAGMA foreign_keys")));
        }));
    };
    EXPECT_EQ(foreignKeys(), 1);
    awaitFuture(db.run<qint64>([](SqliteConnection& c) { return insertDownload(c); }));
    const SqliteHeapUse busy = sqliteHeapUse();
    awaitFuture(db.rest());
    // The schema, the statements and the pages went with the connection (other connections of
    // this process, none here, would keep theirs).
    EXPECT_LT(sqliteHeapUse().mappedBytes, busy.mappedBytes / 2);

    EXPECT_EQ(foreignKeys(), 1);
    QSignalSpy changed(&db, &AppDatabase::tablesChanged);
    awaitFuture(db.run<qint64>([](SqliteConnection& c) { return insertDownload(c); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 5000));
    EXPECT_TRUE(changed.first().at(0).value<QSet<QString>>().contains(QStringLiteral("downloads")));
    EXPECT_EQ(awaitFuture(db.run<qint64>([](SqliteConnection& c) {
                  return std::get<qint64>(c.selectValue(QStringLiteral("SELECT count(*) FROM downloads")));
              })),
              2);

    // Leaves a transaction open between jobs. Closing the connection now would roll it back and
    // lose the insert.
    awaitFuture(db.run<int>([](SqliteConnection& c) {
        c.execute(QStringLiteral("BEGIN"));
        insertDownload(c);
        return 0;
    }));
    awaitFuture(db.rest());
    EXPECT_TRUE(awaitFuture(db.run<bool>([](SqliteConnection& c) {
        const bool open = c.inTransaction();
        c.execute(QStringLiteral("COMMIT"));
        return open;
    }))) << "the rest closed a connection inside a transaction";
    // Three rows: one from before the rest, one after the reopening, and the one whose transaction
    // stayed open across the second rest.
    EXPECT_EQ(awaitFuture(db.run<qint64>([](SqliteConnection& c) {
                  return std::get<qint64>(c.selectValue(QStringLiteral("SELECT count(*) FROM downloads")));
              })),
              3);

    db.close();
    // Resting after closing must finish without an error, since awaitFuture would throw it here.
    awaitFuture(db.rest());
}

TEST_F(AppDatabaseTest, TheHistoryUpdateTriggersListTheirColumnsAlsoInAFileThatHasThemWithout)
{
    const QStringList names{QStringLiteral("trg_history_downloads_update"), QStringLiteral("trg_history_sort_keys_update"),
                            QStringLiteral("trg_history_execution_entries_download_update")};
    const auto listed = [&](SqliteConnection& c) {
        return std::get<qint64>(c.selectValue(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (?, ?, ?) AND sql "
                           "LIKE '% AFTER UPDATE OF %'"),
            {names[0], names[1], names[2]}));
    };
    {
        AppDatabase db;
        EXPECT_EQ(awaitFuture(db.run<qint64>(listed)), 3);
        // As an earlier build left them: fired by any UPDATE of the table.
        awaitFuture(db.run<int>([&](SqliteConnection& c) {
            for (const QString& name : names) {
                QString sql = std::get<QString>(
                    c.selectValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name}));
                // The shortest match stops at the first ON downloads, so only the column list is
                // cut out and the trigger's body stays as it was. For example, AFTER UPDATE OF a,
                // b ON downloads becomes AFTER UPDATE ON downloads.
                sql.replace(QRegularExpression(QStringLiteral(" AFTER UPDATE OF .*? ON downloads ")),
                            QStringLiteral(" AFTER UPDATE ON downloads "));
                c.execute(QStringLiteral("DROP TRIGGER ") + name);
                c.execute(sql);
            }
            return 0;
        }));
        EXPECT_EQ(awaitFuture(db.run<qint64>(listed)), 0);
    }
    // The job above left the schema version alone, so the column lists must come back on an
    // ordinary opening and not through a version step.
    AppDatabase reopened;
    EXPECT_EQ(awaitFuture(reopened.run<qint64>(listed)), 3);
    // Still fired by a change they wait for, and a write of a column they do not read leaves the
    // history as it was.
    const auto sortStatus = [](SqliteConnection& c) {
        return c.selectValue(QStringLiteral("SELECT group_concat(sort_status) FROM download_history_sort_keys"));
    };
    const qint64 id = awaitFuture(reopened.run<qint64>([](SqliteConnection& c) { return insertDownload(c); }));
    const SqlValue queued = awaitFuture(reopened.run<SqlValue>(sortStatus));
    awaitFuture(reopened.run<int>([&](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE downloads SET downloaded_bytes = 10 WHERE id = ?"), {id});
        return 0;
    }));
    EXPECT_EQ(awaitFuture(reopened.run<SqlValue>(sortStatus)), queued);
    awaitFuture(reopened.run<int>([&](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE downloads SET status = 'completed' WHERE id = ?"), {id});
        return 0;
    }));
    EXPECT_NE(awaitFuture(reopened.run<SqlValue>(sortStatus)), queued);
}

TEST_F(AppDatabaseTest, TransactionsCommitWholeOrNotAtAll)
{
    AppDatabase db;
    // A std::runtime_error is thrown on purpose: it must reach the caller as the same type, not
    // wrapped in a DatabaseException, and still roll back the insert.
    EXPECT_THROW(awaitFuture(db.transaction<void>([](SqliteConnection& c) {
                     insertDownload(c);
                     throw std::runtime_error("changed my mind");
                 })),
                 std::runtime_error);
    EXPECT_EQ(awaitFuture(db.run<qint64>([](SqliteConnection& c) {
                  return std::get<qint64>(c.selectValue(QStringLiteral("SELECT count(*) FROM downloads")));
              })),
              0);
}

TEST_F(AppDatabaseTest, WatchStreamsHearEachCommittedChangeOnceIncludingCascades)
{
    AppDatabase db;
    QSignalSpy changes(&db, &AppDatabase::tablesChanged);
    // A job's change signal is posted before the next job starts, so after one more round trip
    // every signal of the jobs before it waits in this thread's queue. The round trip can finish
    // without the event loop turning (an already-finished future), so deliver them explicitly.
    auto settle = [&db] {
        awaitFuture(db.run<int>([](SqliteConnection&) { return 0; }));
        QCoreApplication::sendPostedEvents();
    };
    // Removes the signal it checks, so each step starts from an empty spy and a stray extra signal
    // shows up as a count other than 1. The empty case is handled because EXPECT_EQ does not stop
    // the function.
    auto takeOnly = [&changes]() -> QSet<QString> {
        EXPECT_EQ(changes.count(), 1);
        return changes.isEmpty() ? QSet<QString>() : changes.takeFirst().at(0).value<QSet<QString>>();
    };

    const qint64 id = awaitFuture(db.run<qint64>([](SqliteConnection& c) { return insertDownload(c); }));
    settle();
    // The search index notes the new download for its next search.
    EXPECT_EQ(takeOnly(), (QSet<QString>{QStringLiteral("downloads"), QStringLiteral("download_history_revisions"),
                                         QStringLiteral("download_search_changed")}));

    // A transaction of many writes is one change.
    awaitFuture(db.transaction<void>([id](SqliteConnection& c) {
        for (const char* tag : {"a", "b", "c"})
            insertInto(c, DownloadTagsCompanion{.downloadId = id, .tag = QLatin1String(tag)});
    }));
    settle();
    EXPECT_EQ(takeOnly(), (QSet<QString>{QStringLiteral("download_tags"), QStringLiteral("download_history_revisions")}));

    // A watch over the tags.
    WatchQuery tags(db, {QStringLiteral("download_tags")}, [](SqliteConnection& c) {
        return QVariant::fromValue(std::get<qint64>(c.selectValue(QStringLiteral("SELECT count(*) FROM download_tags"))));
    });
    QSignalSpy emitted(&tags, &WatchQuery::changed);
    tags.start();
    // The count is looked at first because wait only notices signals that arrive after it is
    // called; one already delivered would otherwise cost the full ten seconds and fail.
    ASSERT_TRUE(emitted.count() > 0 || emitted.wait(10000));
    EXPECT_EQ(emitted.takeFirst().at(0).toLongLong(), 3);

    // A rolled back transaction reports nothing.
    EXPECT_ANY_THROW(awaitFuture(db.transaction<void>([](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM download_tags"));
        throw std::runtime_error("no");
    })));
    settle();
    EXPECT_EQ(changes.count(), 0);

    // A change elsewhere reaches the signal but not the tag watch.
    awaitFuture(db.run<void>([](SqliteConnection& c) {
        c.execute(QStringLiteral("INSERT INTO app_settings (key, value) VALUES ('k', 'v')"));
    }));
    settle();
    EXPECT_EQ(takeOnly(), QSet<QString>{QStringLiteral("app_settings")});

    // Deleting the download removes its tags by cascade: one signal naming the referring tables,
    // and the tag watch emits the new count.
    awaitFuture(db.run<void>([id](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM downloads WHERE id = ?"), {id});
    }));
    settle();
    const QSet<QString> deleted = takeOnly();
    // The test added no links, playlist items or vault items itself, yet their tables are expected
    // too: the signal names the tables that refer to downloads, not just those seen to lose rows.
    for (const char* table : {"downloads", "download_tags", "download_engine_links", "playlist_execution_items",
                              "subscription_discovered_items", "vault_items"})
        EXPECT_TRUE(deleted.contains(QLatin1String(table))) << table;
    ASSERT_TRUE(emitted.count() > 0 || emitted.wait(10000));
    EXPECT_EQ(emitted.takeFirst().at(0).toLongLong(), 0);
    settle();
    EXPECT_EQ(emitted.count(), 0) << "the app_settings change did not re-emit the tag count";

    // A change of the watched table that leaves the result as it was emits nothing.
    awaitFuture(db.run<void>([](SqliteConnection& c) {
        // The download is inserted while the tag's fields are being filled in, so its new id is
        // ready for the tag. Both writes belong to one job and give one signal.
        insertInto(c, DownloadTagsCompanion{.downloadId = insertDownload(c), .tag = QStringLiteral("x")});
    }));
    ASSERT_TRUE(emitted.count() > 0 || emitted.wait(10000));
    EXPECT_EQ(emitted.takeFirst().at(0).toLongLong(), 1);
    awaitFuture(db.run<void>([](SqliteConnection& c) { c.execute(QStringLiteral("UPDATE download_tags SET tag = 'y'")); }));
    settle();
    // One signal for the insert job and one for the update; neither was taken out of the spy.
    EXPECT_EQ(changes.count(), 2);
    // A second round trip gives the watch time to deliver an answer to the update. The count of
    // tags is still 1, so none may come.
    settle();
    EXPECT_EQ(emitted.count(), 0);
}

} // namespace

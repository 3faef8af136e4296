// An execution's own library folder and player playlist, made on a real database file and a real
// library folder: once, with a numbered name on a collision, found again after an interruption,
// and taken back when the commit is rejected.

#include "core/errors/general_errors.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/repositories/library_repository_impl.h"
#include "features/library/data/services/library_file_usage_policy.h"
#include "features/source_execution/data/execution_organization.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/domain/entities/source_execution_acceptance.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The real library, with a hook that runs before a provisional collection is made.
class HookedLibrary : public LibraryRepositoryImpl {
public:
    using LibraryRepositoryImpl::LibraryRepositoryImpl;
    // Runs on each call after it has been counted and before any folder or row is made. An empty
    // function means no hook.
    std::function<void()> beforeCreate;
    // Counts calls, not successes, and includes those a test makes directly.
    int creations = 0;

    // The parameters are taken by value, so they live in the coroutine frame and stay valid while
    // the call is suspended.
    QCoro::Task<Result<LibraryCollection>> createProvisionalCollection(QString collectionId, QString libraryRoot,
                                                                       QString name,
                                                                       std::optional<QString> parentId) override
    {
        ++creations;
        if (beforeCreate)
            beforeCreate();
        QCoro::Task<Result<LibraryCollection>> creating =
            LibraryRepositoryImpl::createProvisionalCollection(collectionId, libraryRoot, name, parentId);
        co_return co_await std::move(creating);
    }
};

class ExecutionOrganizationTest : public ExecutionDbTest {
protected:
    // The clock is read through a lambda on each call, so the repository follows the fixture's
    // clock instead of keeping one fixed time.
    ExecutionOrganizationTest()
        : root(env.path("library")),
          source(std::make_shared<SourceExecutionRepository>(database, [this] { return clock.now(); })),
          library(std::make_shared<HookedLibrary>(std::make_shared<LibraryLocalDatasource>(database),
                                                  std::make_shared<LibraryFileUsagePolicy>()))
    {
        // The library root must exist on disk before an execution can get a folder inside it.
        QDir().mkpath(root);
        organization = std::make_unique<ExecutionOrganization>(dependencies());
    }

    ExecutionOrganization::Dependencies dependencies()
    {
        ExecutionOrganization::Dependencies d;
        // The fixture owns this repository, so the shared pointer gets a deleter that does
        // nothing; a normal one would delete an object it does not own.
        d.repository = std::shared_ptr<PlaylistExecutionRepository>(&repository, [](PlaylistExecutionRepository*) {});
        d.sourceRepository = source;
        d.library = library;
        // Copied to a local so the lambda holds the string itself and does not reach back into the
        // fixture.
        const QString path = root;
        d.libraryRoot = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
        d.database = database;
        return d;
    }

    // Accepts a one-item execution, then writes its wishes straight into the row, which therefore
    // has to exist first. All executions share the title "Trip", which is what makes their folder
    // names collide.
    void acceptOwn(const QString& id, bool folder, bool playlist)
    {
        awaitFuture(repository.accept(explicitCommand(id, {"aaa"})));
        exec("UPDATE playlist_execution_sessions SET create_folder = ?, create_player_playlist = ?, title = 'Trip' "
             "WHERE id = ?",
             {qint64(folder), qint64(playlist), id});
    }

    // Reads the row afresh on each call, so a test sees what the last step stored. The id must
    // exist, as the result is dereferenced unchecked.
    PlaylistExecutionSession session(const QString& id) { return *awaitFuture(repository.getSession(id)); }

    QString root;
    std::shared_ptr<SourceExecutionRepository> source;
    std::shared_ptr<HookedLibrary> library;
    std::unique_ptr<ExecutionOrganization> organization;
};

TEST(ExecutionOrganizationNames, OwnedIdsAndCollectionNames)
{
    EXPECT_EQ(ExecutionOrganization::executionOwnedId("col_exec", "ab-C_9"), "col_exec_ab-C_9");
    // Letters, digits, "-" and "_" are kept, and other characters become "_".
    EXPECT_EQ(ExecutionOrganization::executionOwnedId("user_exec", "a/b c"), "user_exec_a_b_c");
    // Both characters are replaced one for one, giving two underscores after the separator; a
    // non-ASCII letter does not count as a letter here.
    EXPECT_EQ(ExecutionOrganization::executionOwnedId("col_exec", QString::fromUtf8("é!")), "col_exec___");
    // An empty execution id would give the same owned id to unrelated executions, so it is
    // refused.
    EXPECT_THROW(ExecutionOrganization::executionOwnedId("col_exec", ""), ArgumentError);
    // Reserved and empty names are made safe before the collection rules see them.
    EXPECT_EQ(ExecutionOrganization::safeCollectionName("CON", "1234567890"), "_CON");
    // Nothing is left once spaces and dots are stripped, so a fixed name takes over.
    EXPECT_EQ(ExecutionOrganization::safeCollectionName(" . ", "1234567890"), "download");
    // Long names are cut, here from 200 characters to 110.
    EXPECT_EQ(ExecutionOrganization::safeCollectionName(QString(200, QLatin1Char('x')), "e").size(), 110);
}

TEST_F(ExecutionOrganizationTest, AnExecutionWithoutWishesIsReadyAndOneWithThemGetsBothOnce)
{
    // With neither a folder nor a playlist wanted, prepare() still has to move the state to ready,
    // but it records no collection.
    acceptOwn("plain", false, false);
    ASSERT_TRUE(awaitTask(organization->prepare(session("plain"))));
    EXPECT_EQ(session("plain").organizationState, "ready");
    EXPECT_FALSE(session("plain").resolvedCollectionId);

    // A folder named like the execution is there already: the execution's own gets "(2)".
    QDir().mkpath(root + "/Trip");
    acceptOwn("e", true, true);
    ASSERT_TRUE(awaitTask(organization->prepare(session("e"))));
    const PlaylistExecutionSession ready = session("e");
    EXPECT_EQ(ready.organizationState, "ready");
    // The ids are derived from the execution id, not generated, which is what lets a repeated
    // attempt recognise its own work.
    EXPECT_EQ(ready.resolvedCollectionId, "col_exec_e");
    EXPECT_EQ(ready.resolvedPlayerPlaylistId, "user_exec_e");
    EXPECT_EQ(QFileInfo(*ready.resolvedCollectionPath).fileName(), "Trip (2)");
    EXPECT_TRUE(QFileInfo(*ready.resolvedCollectionPath).isDir());
    EXPECT_EQ(number("SELECT COUNT(*) FROM user_playlists WHERE id = 'user_exec_e'"), 1);
    const int made = library->creations;
    EXPECT_EQ(awaitTask(organization->ensure(ready)).resolvedCollectionId, "col_exec_e");
    EXPECT_EQ(library->creations, made) << "a second call does no work";

    // An interrupted preparation (the collection made, nothing recorded) finds its collection again.
    acceptOwn("again", true, false);
    // Rebuilds an interruption by hand: claim the preparation, make the collection under the id
    // the execution would use, then put the state back to pending without recording the result.
    ASSERT_TRUE(awaitFuture(source->claimOrganizationPreparation("again")));
    awaitTask(library->createProvisionalCollection("col_exec_again", root, "Trip (3)", std::nullopt));
    exec("UPDATE playlist_execution_sessions SET organization_state = 'pending' WHERE id = 'again'");
    // A new object, so nothing remembered in memory by the first one can help; the collection has
    // to be found from stored data.
    ExecutionOrganization fresh(dependencies());
    // Taken after the direct call above, which was counted too, so the comparison covers only what
    // prepare() does.
    const int before = library->creations;
    ASSERT_TRUE(awaitTask(fresh.prepare(session("again"))));
    EXPECT_EQ(library->creations, before);
    EXPECT_EQ(QFileInfo(*session("again").resolvedCollectionPath).fileName(), "Trip (3)");
}

TEST_F(ExecutionOrganizationTest, ARejectedCommitTakesBackWhatTheAttemptMadeAndAFolderOutsideTheLibraryIsRefused)
{
    acceptOwn("e", true, true);
    // Paused between claim and commit.
    // The write blocks on the database's worker instead of turning the event loop inside the
    // running coroutine, where other work would run on top of it.
    library->beforeCreate = [this] {
        QFuture<qint64> pausing = database->run<qint64>([](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET control_intent = 'pause' WHERE id = 'e'"));
        });
        pausing.waitForFinished();
    };
    // The lost race is reported as false, not as an exception.
    EXPECT_FALSE(awaitTask(organization->prepare(session("e"))));
    // The undo must cover all three traces: the collection row, the folder on disk and the player
    // playlist. Any left behind would belong to an execution that never recorded it.
    EXPECT_EQ(number("SELECT COUNT(*) FROM library_collections WHERE id = 'col_exec_e'"), 0);
    EXPECT_FALSE(QFileInfo(root + "/Trip").exists());
    EXPECT_EQ(number("SELECT COUNT(*) FROM user_playlists WHERE id = 'user_exec_e'"), 0);
    // Where prepare() answers false, ensure() throws, so a caller that needs the folder cannot
    // carry on without it.
    EXPECT_THROW(awaitTask(organization->ensure(session("e"))), std::exception) << "the failure was not kept";

    // Switches the hook off, so the executions below run without a forced pause.
    library->beforeCreate = {};
    acceptOwn("out", true, false);
    // A sibling of the library root, so it is a real, existing folder that fails only for lying
    // outside the library.
    const QString outside = env.path("elsewhere");
    QDir().mkpath(outside);
    exec("UPDATE playlist_execution_sessions SET destination_path = ? WHERE id = 'out'", {outside});
    EXPECT_FALSE(awaitTask(organization->prepare(session("out"))));
    EXPECT_EQ(session("out").organizationState, "needs_attention");
    EXPECT_EQ(session("out").errorSummary, "organization_preparation_failed");
    // The folder is refused before anything is made in it.
    EXPECT_TRUE(QDir(outside).isEmpty());
    // The refusal is the acceptance conflict the destination change also raises, not a general state error.
    acceptOwn("out-again", true, false);
    exec("UPDATE playlist_execution_sessions SET destination_path = ? WHERE id = 'out-again'", {outside});
    // Goes through ensure(), since the false from prepare() would hide the type and code of the
    // error.
    try {
        awaitTask(organization->ensure(session("out-again")));
        ADD_FAILURE() << "a folder outside the library was accepted";
    } catch (const SourceExecutionAcceptanceConflict& conflict) {
        EXPECT_EQ(conflict.code(), "external_destination_not_supported_for_library_folder");
    }
    EXPECT_TRUE(QDir(outside).isEmpty());
}

} // namespace

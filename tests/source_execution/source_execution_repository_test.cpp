// The source executions' repository on a real database file: the updater's control intent (which
// never revives a cancelled or ended execution), the active count it watches, and the library
// organisation's claimed steps.

#include "core/database/app_database.h"
#include "core/errors/general_errors.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Fixture with a fresh database file per test. Sessions are written by SQL and not accepted
// through the repository, so a test can start from any mix of state, intent and organisation
// state.
class SourceExecutionRepositoryTest : public TempEnvTest {
protected:
    SourceExecutionRepositoryTest()
        : database(std::make_shared<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")})),
          repository(database)
    {
    }

    // Waits for the statement to finish and returns what execute reports. The lambda copies the
    // text and the binds, as it runs through the database's own run call.
    qint64 exec(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) { return c.execute(sql, binds); }));
    }
    // Reads one session column as text so that all checks can compare strings: integers become
    // decimal digits, and any other value, NULL included, becomes "<null>". The column name goes
    // into the statement itself because SQL cannot bind names, while the id is bound.
    QString column(const QString& id, const QString& name)
    {
        const db::SqlValue v = awaitFuture(database->run<db::SqlValue>([=](db::SqliteConnection& c) {
            return c.selectValue(QStringLiteral("SELECT %1 FROM playlist_execution_sessions WHERE id = ?").arg(name),
                                 {id});
        }));
        if (const auto* s = std::get_if<QString>(&v))
            return *s;
        if (const auto* i = std::get_if<qint64>(&v))
            return QString::number(*i);
        return QStringLiteral("<null>");
    }
    // Inserts a session without items. The defaults describe one that is meant to run and whose
    // organisation has not been claimed.
    void session(const QString& id, const QString& state, const QString& intent = QStringLiteral("run"),
                 const QString& organization = QStringLiteral("pending"))
    {
        exec(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                            "default_preset_json, control_intent, organization_state) "
                            "VALUES (?, 'https://a.test/p', 't', ?, 'explicit', '{}', ?, ?)"),
             {id, state, intent, organization});
    }

    std::shared_ptr<db::AppDatabase> database;
    SourceExecutionRepository repository;
};

TEST_F(SourceExecutionRepositoryTest, TheUpdatersIntentNeverRevivesACancelledOrEndedExecution)
{
    session("run", "active");
    // The three sessions after "run" separate the reasons for a refusal: "stopped" has both a
    // cancelled state and a cancel intent, "cancelling" is still active but has the intent, and
    // "done" has a run intent but has ended.
    session("stopped", "cancelled", "cancel");
    session("cancelling", "active", "cancel");
    session("done", "completed");
    EXPECT_TRUE(awaitFuture(repository.setControlIntent("run", "pause")));
    EXPECT_TRUE(awaitFuture(repository.setControlIntent("run", "run")));
    for (const char* id : {"stopped", "cancelling", "done"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(awaitFuture(repository.setControlIntent(QString::fromLatin1(id), "pause")));
        // For "done" this asks for the intent it already has and still gets false, so the answer
        // depends on the ended state and not on whether the value would change.
        EXPECT_FALSE(awaitFuture(repository.setControlIntent(QString::fromLatin1(id), "run")));
    }
    EXPECT_EQ(column("stopped", "control_intent"), "cancel");
    EXPECT_EQ(column("cancelling", "control_intent"), "cancel");
    EXPECT_EQ(column("done", "control_intent"), "run");
    // An unknown id gives false, not an exception.
    EXPECT_FALSE(awaitFuture(repository.setControlIntent("missing", "pause")));
}

TEST_F(SourceExecutionRepositoryTest, TheActiveCountFollowsItemsAndDownloadsWithoutRepeats)
{
    session("e", "active");
    exec("INSERT INTO downloads (id, url, filename, save_path, status) VALUES (7, 'u', 'f', '/m', 'downloading')");
    exec("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, download_id) "
         "VALUES ('e', 'v', 'u', 0, 'downloading', 7)");
    const std::unique_ptr<db::WatchQuery> count = repository.watchActiveExecutionCount();
    // Connected before start(), so the first answer cannot be missed.
    QSignalSpy changed(count.get(), &db::WatchQuery::changed);
    // An answer may already have come while an earlier step waited on the event loop.
    const auto changedSince = [&changed](qsizetype before) { return changed.size() > before || changed.wait(60000); };
    qsizetype before = changed.size();
    count->start();
    ASSERT_TRUE(changedSince(before));
    EXPECT_EQ(count->current().toInt(), 1);
    before = changed.size();
    // Only the download changes, while the item's own state stays "downloading". The count drops
    // from 1 to 0, so it follows the linked download as well.
    exec("UPDATE downloads SET status = 'completed' WHERE id = 7");
    ASSERT_TRUE(changedSince(before));
    EXPECT_EQ(count->current().toInt(), 0) << "its one unfinished item points at a finished download";
    before = changed.size();
    exec("UPDATE downloads SET speed = 5 WHERE id = 7");
    // The result is ignored because running into the timeout is the expected outcome: it leaves
    // half a second for an unwanted signal to turn up.
    changed.wait(500);
    EXPECT_EQ(changed.size(), before) << "the same count is not told twice";
    ASSERT_TRUE(awaitFuture(repository.setControlIntent("e", "pause")));
    // The download runs again, which would bring the count back to 1, but the pause keeps it at 0
    // and so no signal follows. The same "before" serves until the end, as nothing may be told
    // until the intent returns to run.
    exec("UPDATE downloads SET status = 'downloading' WHERE id = 7");
    changed.wait(500);
    EXPECT_EQ(changed.size(), before) << "a paused execution is not active";
    ASSERT_TRUE(awaitFuture(repository.setControlIntent("e", "run")));
    ASSERT_TRUE(changedSince(before));
    EXPECT_EQ(count->current().toInt(), 1);
}

// Walks the steps in order: claim, then complete or fail, then retry. Each returns false when the
// session is not in the state the step starts from, so two workers cannot both carry it out.
TEST_F(SourceExecutionRepositoryTest, OrganisationStepsAreClaimedOnceAndGuarded)
{
    session("o", "preparing");
    EXPECT_FALSE(awaitFuture(repository.completeOrganizationPreparation("o", {}, {}, {}))) << "not claimed";
    EXPECT_TRUE(awaitFuture(repository.claimOrganizationPreparation("o")));
    EXPECT_FALSE(awaitFuture(repository.claimOrganizationPreparation("o"))) << "one preparer only";
    EXPECT_TRUE(awaitFuture(
        repository.completeOrganizationPreparation("o", QString("col_exec_1"), QString("/lib/Trip"), std::nullopt)));
    EXPECT_EQ(column("o", "organization_state"), "ready");
    EXPECT_EQ(column("o", "resolved_collection_path"), "/lib/Trip");
    // The missing playlist id is stored as NULL, which column() reads as "<null>".
    EXPECT_EQ(column("o", "resolved_player_playlist_id"), "<null>");

    session("f", "preparing");
    ASSERT_TRUE(awaitFuture(repository.claimOrganizationPreparation("f")));
    bool refused = false;
    // Caught by hand because the argument named in the error is checked too. The flag stays false
    // if nothing is thrown or if another argument is blamed.
    try {
        awaitFuture(repository.failOrganizationPreparation("f", "  "));
    } catch (const ArgumentError& e) {
        refused = e.name() == "errorCode";
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(column("f", "organization_state"), "preparing") << "nothing written for a blank code";
    // The refused call left the claim in place, so this one can still use it. Without a code it
    // stores the default one checked below.
    EXPECT_TRUE(awaitFuture(repository.failOrganizationPreparation("f")));
    EXPECT_EQ(column("f", "state"), "needs_attention");
    EXPECT_EQ(column("f", "error_summary"), "organization_preparation_failed");
    const QString terminal = column("f", "terminal_at");
    EXPECT_NE(terminal, "<null>");

    // Puts both states back to where a claim can start and replaces the destination, while the
    // error and the end time of the failure stay. A second retry is refused because the session is
    // no longer in the failed state.
    EXPECT_TRUE(awaitFuture(repository.retryOrganizationPreparation("f", std::optional<QString>("/lib/Other"))));
    EXPECT_EQ(column("f", "state"), "preparing");
    EXPECT_EQ(column("f", "organization_state"), "pending");
    EXPECT_EQ(column("f", "destination_path"), "/lib/Other");
    EXPECT_EQ(column("f", "error_summary"), "organization_preparation_failed") << "kept from the failure";
    EXPECT_EQ(column("f", "terminal_at"), terminal);
    EXPECT_FALSE(awaitFuture(repository.retryOrganizationPreparation("f")));

    // Differs from "o" only in its intent, so the pause alone is what blocks the claim.
    session("paused", "preparing", "pause");
    EXPECT_FALSE(awaitFuture(repository.claimOrganizationPreparation("paused")));
    session("ended", "cancelled", "cancel");
    EXPECT_FALSE(awaitFuture(repository.claimOrganizationPreparation("ended")));
}

} // namespace

/*
 * Follows the row that ties a download to an engine job: prepared under a command id, confirmed
 * with a job id and revision, then reconciled by job id as newer revisions and event sequences
 * arrive. One test drives a single link through a table of steps and compares the stored row
 * before and after each. The other makes links collide on download, command and job, then deletes
 * a download.
 */
#include <gtest/gtest.h>
#include "core/database/queries/engine_link_queries.h"

#include "core/database/queries/download_rows.h"

#include "database_queries/download_query_fixture.h"

using namespace tarvo;
using namespace tarvo::db;
using test::awaitFuture;

namespace {

class EngineLinkQueriesTest : public test::DownloadQueryTest {
protected:
    qint64 newDownload() { return awaitFuture(insertDownload(*db, download(QStringLiteral("https://v.test/e")))); }
    // Dereferences the result unchecked, so call it only for a command that has been prepared and
    // whose download still exists.
    DownloadEngineLink link(const QString& commandId)
    {
        return *awaitFuture(getDownloadEngineLinkByCommandId(*db, commandId));
    }
};

TEST_F(EngineLinkQueriesTest, ConfirmationAndReconciliationOnlyMoveALinkForward)
{
    const qint64 id = newDownload();
    awaitFuture(prepareDownloadDaemonOwnership(*db, QStringLiteral("cmd-1"), id));
    const DownloadEngineLink prepared = *awaitFuture(getDownloadEngineLink(*db, id));
    EXPECT_EQ(prepared.commandId, QStringLiteral("cmd-1"));
    EXPECT_EQ(prepared.engineJobId, std::nullopt);
    EXPECT_EQ(prepared.engineRevision, 0);
    EXPECT_EQ(prepared.lastEventSequence, 0);
    EXPECT_FALSE(awaitFuture(reconcileDownloadEngineLink(*db, QStringLiteral("j1"), 1, 1)))
        << "a prepared link has no job to reconcile";

    // The After values are what the row holds once the step is done, so a refused step repeats
    // those of the step before it. Confirm takes no sequence, and its 0 is not passed on.
    struct Step {
        enum { Confirm, Reconcile } op;
        const char* job;
        qint64 revision;
        qint64 sequence;
        bool changes;
        qint64 revisionAfter;
        qint64 sequenceAfter;
    } const steps[] = {
        {Step::Confirm, "j1", 3, 0, true, 3, 0},
        {Step::Confirm, "j1", 3, 0, true, 3, 0},   // the same answer twice
        {Step::Confirm, "j1", 2, 0, false, 3, 0},  // older revision
        {Step::Confirm, "j2", 5, 0, false, 3, 0},  // another job never rebinds
        {Step::Reconcile, "j1", 4, 10, true, 4, 10},
        {Step::Reconcile, "j1", 4, 9, false, 4, 10},  // older sequence
        {Step::Reconcile, "j1", 3, 12, false, 4, 10}, // older revision
        {Step::Reconcile, "j1", 4, 10, true, 4, 10},  // the same snapshot again
        {Step::Reconcile, "j9", 9, 99, false, 4, 10}, // a job no link carries
    };
    // Steps build on each other, so their order matters. After revision 4 and sequence 10 are
    // stored, 4 with 9 is refused for its sequence and 3 with 12 for its revision: neither number
    // may go back.
    for (const Step& s : steps) {
        SCOPED_TRACE(QStringLiteral("%1 %2 r%3 s%4").arg(int(s.op)).arg(QLatin1String(s.job)).arg(s.revision).arg(s.sequence).toStdString());
        const DownloadEngineLink before = link(QStringLiteral("cmd-1"));
        // A confirmation finds its link by command id, a reconciliation by job id, which is why
        // "j9" matches no row.
        const bool changed = s.op == Step::Confirm
                                 ? awaitFuture(confirmDownloadDaemonOwnership(*db, QStringLiteral("cmd-1"),
                                                                              QLatin1String(s.job), s.revision))
                                 : awaitFuture(reconcileDownloadEngineLink(*db, QLatin1String(s.job), s.revision,
                                                                           s.sequence));
        // True means the answer was accepted, not that the row now differs: repeating the same
        // confirmation or snapshot also gives true.
        EXPECT_EQ(changed, s.changes);
        const DownloadEngineLink after = link(QStringLiteral("cmd-1"));
        EXPECT_EQ(after.engineJobId, QStringLiteral("j1"));
        EXPECT_EQ(after.engineRevision, s.revisionAfter);
        EXPECT_EQ(after.lastEventSequence, s.sequenceAfter);
        // The binding time is set at prepare and must survive every later step.
        EXPECT_EQ(after.boundAt, prepared.boundAt);
        if (!s.changes) {
            // Comparing the whole record also covers the fields not checked one by one above.
            EXPECT_EQ(after, before) << "a stale answer writes nothing";
        }
    }
    EXPECT_EQ(awaitFuture(getDownloadEngineLinkByJobId(*db, QStringLiteral("j1")))->downloadId, id);
    // The refused confirmation with "j2" must not have left that job id on any link.
    EXPECT_FALSE(awaitFuture(getDownloadEngineLinkByJobId(*db, QStringLiteral("j2"))));
    EXPECT_FALSE(awaitFuture(getDownloadEngineLink(*db, id + 1)));
}

TEST_F(EngineLinkQueriesTest, ConflictingPreparesFailAndTheLinkGoesWithItsDownload)
{
    const qint64 first = newDownload();
    const qint64 second = newDownload();
    awaitFuture(prepareDownloadDaemonOwnership(*db, QStringLiteral("cmd-1"), first));
    EXPECT_THROW(awaitFuture(prepareDownloadDaemonOwnership(*db, QStringLiteral("cmd-2"), first)), DatabaseException)
        << "one link per download";
    EXPECT_THROW(awaitFuture(prepareDownloadDaemonOwnership(*db, QStringLiteral("cmd-1"), second)), DatabaseException)
        << "one link per command";
    // The same command now succeeds with the other download, which shows that the failed prepare
    // above left no row behind.
    awaitFuture(prepareDownloadDaemonOwnership(*db, QStringLiteral("cmd-2"), second));
    EXPECT_TRUE(awaitFuture(confirmDownloadDaemonOwnership(*db, QStringLiteral("cmd-1"), QStringLiteral("j1"), 1)));
    // A job already held by another link raises an exception, whereas a stale confirmation of the
    // link's own command just returns false.
    EXPECT_THROW(awaitFuture(confirmDownloadDaemonOwnership(*db, QStringLiteral("cmd-2"), QStringLiteral("j1"), 1)),
                 DatabaseException)
        << "one link per job";
    EXPECT_EQ(count(QStringLiteral("download_engine_links")), 2);

    // Deletes from downloads alone; the link of cmd-1 has to disappear with its download while
    // that of cmd-2 stays.
    exec(QStringLiteral("DELETE FROM downloads WHERE id = ?"), {first});
    EXPECT_FALSE(awaitFuture(getDownloadEngineLinkByCommandId(*db, QStringLiteral("cmd-1"))));
    EXPECT_EQ(count(QStringLiteral("download_engine_links")), 1);
}

} // namespace

// The home screen's execution runtime over a real database file: runs that wait for start-up
// recovery and the admission gate, the user's commands on executions with what they ask of the
// download queue (played by the test), and the reconciliation of download statuses into items.

#include "core/services/process_work_admission_gate.h"
#include "features/source_execution/data/home_execution_runtime.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/domain/source_preparation_coordinator.h"
#include "features/source_execution/domain/source_preparation_permit_pool.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using IS = PlaylistExecutionItemState;
using O = PlaylistMaterializationOutcome;

// Drives a HomeExecutionRuntime against the fixture's database, with lambdas in place of the
// preview fetch, the materialisation of items, the notices and the download queue. Those lambdas
// write what they are asked into the fixture's lists and read their answers from its fields when
// called, so a test can change an answer between two commands. A test builds the runtime, lets
// start-up recovery end, accepts an execution into the repository, runs it, and then compares the
// lists with the database rows. Download statuses reach the items only when a test passes entities
// to reconcile().
class HomeExecutionRuntimeTest : public ExecutionDbTest {
protected:
    HomeExecutionRuntimeTest()
        : gate(std::make_shared<ProcessWorkAdmissionGate>()),
          source(std::make_shared<SourceExecutionRepository>(database, [this] { return clock.now(); }))
    {
    }

    // The steps a test left running use the fixture's repository and lists: they end before it goes.
    void TearDown() override
    {
        // A test that never called runtime() has nothing to end here.
        if (m_runtime) {
            // Disposal comes before the wait so that no further run starts while the steps already
            // begun finish. Only an idle runtime is destroyed.
            m_runtime->dispose();
            awaitFuture(m_runtime->preparationCoordinator()->whenIdle());
            m_runtime.reset();
        }
        ExecutionDbTest::TearDown();
    }

    // The fixture keeps ownership, so the returned pointer is valid until TearDown. Call it once
    // per test, because a second call replaces the runtime and leaves the earlier pointer
    // dangling.
    HomeExecutionRuntime* runtime()
    {
        HomeExecutionRuntimeDependencies d;
        // The repository is a member of the fixture, so the deleter does nothing; a normal
        // shared_ptr would try to free it. This holds only because the runtime is destroyed before
        // the fixture.
        d.repository = std::shared_ptr<PlaylistExecutionRepository>(&repository, [](PlaylistExecutionRepository*) {});
        d.sourceRepository = source;
        d.gate = gate;
        d.preparationPermits = std::make_shared<SourcePreparationPermitPool>(2);
        // The preview just echoes the address, so no test needs a network.
        d.fetchPreview = [](QString url) -> QCoro::Task<VideoPreview> {
            VideoPreview p;
            p.rawUrl = url;
            co_return p;
        };
        // Inserts a real download row and returns its id as the item's link, which downloadOf()
        // reads back later. The order of the ids in materialized is the order in which items were
        // prepared.
        d.materializeItem = [this](PlaylistExecutionSession, PlaylistExecutionItem item,
                                   VideoPreview) -> QCoro::Task<PlaylistMaterializationResult> {
            materialized << item.videoId;
            PlaylistMaterializationResult r;
            r.outcome = O::queued;
            r.downloadIds << insertDownload(QStringLiteral("queued"));
            co_return r;
        };
        d.maxConcurrentDownloads = [this] { return maxConcurrent; };
        d.publishPendingNotifications = [this]() -> QCoro::Task<int> {
            ++published;
            co_return 0;
        };
        d.notify = [this](QString kind, QString text) { notices << kind + QStringLiteral(": ") + text; };
        ExecutionDownloadQueue& q = d.downloads;
        // Cancelling is logged with the download's id, while pausing, resuming and deleting are
        // logged with the number of ids, so the log also shows which requests arrive as one batch.
        q.cancel = [this](qint64 id) -> QCoro::Task<> {
            calls << QStringLiteral("cancel %1").arg(id);
            co_return;
        };
        q.bulkPause = [this](QList<qint64> ids) -> QCoro::Task<> {
            calls << QStringLiteral("pause %1").arg(ids.size());
            co_return;
        };
        q.bulkResume = [this](QList<qint64> ids) -> QCoro::Task<> {
            calls << QStringLiteral("resume %1").arg(ids.size());
            co_return;
        };
        q.bulkDelete = [this](QList<qint64> ids, bool files) -> QCoro::Task<QStringList> {
            calls << QStringLiteral("delete %1 %2").arg(ids.size()).arg(files ? "files" : "records");
            co_return deleteFailures;
        };
        // Accepts what was asked for minus refusedRetries: asked for {a, b} with {b} refused, it
        // returns {a}.
        q.bulkRetryAcceptedIds = [this](QList<qint64> ids) -> QCoro::Task<QSet<qint64>> {
            QSet<qint64> accepted;
            for (qint64 id : ids)
                if (!refusedRetries.contains(id))
                    accepted.insert(id);
            co_return accepted;
        };
        q.hasPendingAutomaticFailureRecovery = [this](qint64 id) { return recovering.contains(id); };
        q.downloads = [this] { return queueState; };
        // The count is taken when the returned function runs, not when it is handed out, so the
        // logged number shows whether the session row was already gone by then. The query is fixed
        // to the execution "e".
        d.historyRefreshAfterDeletion = [this]() -> std::function<QCoro::Task<>()> {
            if (!historyKept)
                return {};
            return [this]() -> QCoro::Task<> {
                calls << QStringLiteral("history reload, sessions left %1")
                             .arg(number("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id = 'e'"));
                co_return;
            };
        };
        // The reference q points into d, so every queue callback must be set before d is moved
        // from.
        m_runtime = std::make_unique<HomeExecutionRuntime>(std::move(d));
        return m_runtime.get();
    }

    // Only the id and status are filled in; the other fields keep their defaults.
    DownloadEntity download(qint64 id, DownloadStatus status)
    {
        DownloadEntity e;
        e.id = id;
        e.status = status;
        return e;
    }

    // Looks the item up by video id alone, so a test with several executions must give their items
    // different video ids.
    qint64 downloadOf(const QString& videoId)
    {
        return number(QStringLiteral("SELECT download_id FROM playlist_execution_items WHERE video_id = ?"), {videoId});
    }

    // Shared with the runtime, so a test can close and reopen the gate after the runtime is built.
    std::shared_ptr<ProcessWorkAdmissionGate> gate;
    std::shared_ptr<SourceExecutionRepository> source;
    int maxConcurrent = 3;
    int published = 0;
    QStringList materialized, notices, calls, deleteFailures;
    // Whether a download history is kept while an execution is removed.
    bool historyKept = false;
    QSet<qint64> refusedRetries, recovering;
    DownloadList queueState;
    std::unique_ptr<HomeExecutionRuntime> m_runtime;
};

TEST(HomeExecutionRuntimeRules, DownloadStatusesBecomeItemStatesAndTheLimitFollowsTheSetting)
{
    // The recovery flag is varied only for a failed download, where a pending automatic retry
    // keeps the item queued. A paused download still counts as downloading.
    const struct {
        DownloadStatus status;
        bool recovering;
        IS expected;
    } cases[] = {
        {DownloadStatus::completed, false, IS::completed},
        {DownloadStatus::failed, false, IS::failed},
        {DownloadStatus::failed, true, IS::queued},
        {DownloadStatus::cancelled, false, IS::cancelled},
        {DownloadStatus::merging, false, IS::postProcessing},
        {DownloadStatus::converting, false, IS::postProcessing},
        {DownloadStatus::paused, false, IS::downloading},
        {DownloadStatus::downloading, false, IS::downloading},
        {DownloadStatus::waitingForNetwork, false, IS::queued},
        {DownloadStatus::pending, false, IS::queued},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeExecutionRuntime::itemStateForDownloadStatus(c.status, c.recovering), c.expected)
            << int(c.status) << " " << c.recovering;
    // The three results fit the setting plus two with a ceiling of 12: 1 gives 3, 3 gives 5, and
    // 20 would give 22 but is held at 12.
    EXPECT_EQ(HomeExecutionRuntime::inFlightLimitFor(1), 3);
    EXPECT_EQ(HomeExecutionRuntime::inFlightLimitFor(3), 5);
    EXPECT_EQ(HomeExecutionRuntime::inFlightLimitFor(20), 12);
}

TEST_F(HomeExecutionRuntimeTest, RunsWaitForRecoveryAndTheGateThenPrepareUnderTheInFlightLimit)
{
    auto r = runtime();
    awaitFuture(repository.accept(explicitCommand("e", {"aaa", "bbb", "ccc", "ddd"})));
    awaitTask(r->runExecution("e"));
    EXPECT_TRUE(materialized.isEmpty()) << "nothing runs before start-up recovery has ended";

    // A claim a killed run left behind is repaired before the recovered executions go on.
    awaitTask(r->startAfterRecovery());
    // Polled because the recovered execution may still be preparing when startAfterRecovery()
    // returns. With the default setting of 3 the limit is 5, so all four items fit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return materialized.size() == 4; }, 60000));
    EXPECT_EQ(sessionState("e"), "active");

    maxConcurrent = 1; // a limit of 3 unfinished items
    awaitFuture(repository.accept(explicitCommand("f", {"f1", "f2", "f3", "f4", "f5"})));
    awaitTask(r->runExecution("f"));
    // Skips the four items of "e", whose downloads have not ended and yet take no place from "f":
    // the limit is counted per execution.
    EXPECT_EQ(materialized.mid(4), QStringList({"f1", "f2", "f3"}));
    EXPECT_GE(published, 1) << "pending notices go out once preparation is idle";

    // Two downloads end: reconciliation records them and wakes the execution for the rest.
    queueState = {download(downloadOf("f1"), DownloadStatus::completed),
                  download(downloadOf("f2"), DownloadStatus::failed)};
    // The queue reports f2 as failed, but this marks its retry as pending, so f2 still takes a
    // place. With f3 that makes two unfinished items of three allowed, leaving room for f4 alone:
    // 4 + 3 + 1 = 8 materialised.
    recovering = {downloadOf("f2")};
    awaitTask(r->reconcile(queueState));
    EXPECT_EQ(itemState("f", "f1"), "completed");
    EXPECT_EQ(itemState("f", "f2"), "queued") << "an automatic retry is still pending";
    ASSERT_TRUE(QTest::qWaitFor([&] { return materialized.size() == 8; }, 60000));
    EXPECT_EQ(materialized.last(), "f4");
    // The queue's list stays the same; only the pending retry is gone, and that alone turns f2
    // from queued to failed.
    recovering.clear();
    awaitTask(r->reconcile(queueState));
    EXPECT_EQ(itemState("f", "f2"), "failed") << "the retry gave up";

    // A closed gate, and a disposed runtime, start nothing.
    awaitFuture(repository.accept(explicitCommand("g", {"g1"})));
    gate->setUpdateRequired(true);
    awaitTask(r->runExecution("g"));
    EXPECT_FALSE(materialized.contains("g1"));
    // Reopened before disposal, so that the closed gate cannot be what stops the second run.
    gate->setUpdateRequired(false);
    r->dispose();
    awaitTask(r->runExecution("g"));
    EXPECT_FALSE(materialized.contains("g1"));
}

TEST_F(HomeExecutionRuntimeTest, PauseResumeAndCancelReachTheLinkedDownloadsOnlyWhenTheyChangeTheExecution)
{
    auto r = runtime();
    awaitTask(r->startAfterRecovery());
    awaitFuture(repository.accept(explicitCommand("e", {"aaa", "bbb"})));
    awaitTask(r->runExecution("e"));
    ASSERT_EQ(materialized.size(), 2);

    awaitTask(r->pauseExecution("e"));
    awaitTask(r->pauseExecution("e"));
    EXPECT_EQ(calls, QStringList({"pause 2"})) << "a second pause changes nothing";
    awaitTask(r->resumeExecution("e"));
    awaitTask(r->resumeExecution("e"));
    EXPECT_EQ(calls, QStringList({"pause 2", "resume 2"}));

    awaitTask(r->cancelExecution("e"));
    EXPECT_EQ(sessionState("e"), "cancelled");
    // Cancelling asks for each linked download by itself, in item order. The queue's list is empty
    // in this test, so the ids come from the items, which keep their links after the cancellation.
    EXPECT_EQ(calls.mid(2), QStringList({QStringLiteral("cancel %1").arg(downloadOf("aaa")),
                                         QStringLiteral("cancel %1").arg(downloadOf("bbb"))}));
    calls.clear();
    awaitTask(r->pauseExecution("e"));
    awaitTask(r->resumeExecution("e"));
    EXPECT_TRUE(calls.isEmpty()) << "a cancelled execution is neither paused nor resumed";
}

TEST_F(HomeExecutionRuntimeTest, RetriesThatTheQueuePartlyRefusesAreCountedAndTheirItemsFail)
{
    auto r = runtime();
    awaitTask(r->startAfterRecovery());
    awaitFuture(repository.accept(explicitCommand("e", {"aaa", "bbb", "ccc"})));
    awaitTask(r->runExecution("e"));
    const qint64 a = downloadOf("aaa");
    const qint64 b = downloadOf("bbb");
    const qint64 c = downloadOf("ccc");
    awaitTask(r->reconcile(DownloadList{download(a, DownloadStatus::failed), download(b, DownloadStatus::failed),
                            download(c, DownloadStatus::completed)}));
    ASSERT_EQ(itemState("e", "aaa"), "failed");
    // The entities given to reconcile() were built by hand, so the download rows are set
    // separately to agree with the failed items before the retry.
    setDownloadStatus(a, "failed");
    setDownloadStatus(b, "failed");

    refusedRetries = {b};
    awaitTask(r->retryFailedItems("e"));
    // One retry is accepted and one refused, which gives two notices in this order. The assertion
    // also guards the indexing below.
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[0].startsWith("info: ")) << notices[0].toStdString();
    EXPECT_TRUE(notices[1].startsWith("warning: ")) << notices[1].toStdString();
    EXPECT_EQ(itemState("e", "bbb"), "failed") << "the refused retry";
    EXPECT_NE(itemState("e", "aaa"), "failed");

    // Nothing failed any more: the whole execution is reopened instead, without a notice.
    refusedRetries.clear();
    awaitTask(r->reconcile(DownloadList{download(a, DownloadStatus::completed), download(b, DownloadStatus::completed),
                            download(c, DownloadStatus::completed)}));
    // Drops the two notices of the first retry, so the check below sees only the second.
    notices.clear();
    awaitTask(r->retryFailedItems("e"));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(HomeExecutionRuntimeTest, RemovalStopsRunningDownloadsDeletesTheRestAndReportsWhatStayed)
{
    auto r = runtime();
    awaitTask(r->startAfterRecovery());
    awaitFuture(repository.accept(explicitCommand("e", {"aaa", "bbb", "ccc"})));
    awaitTask(r->runExecution("e"));
    const qint64 a = downloadOf("aaa");
    const qint64 b = downloadOf("bbb");
    // Three downloads are linked but only two are listed: the running one is cancelled first, then
    // both are deleted in one request.
    queueState = {download(a, DownloadStatus::downloading), download(b, DownloadStatus::completed)};
    deleteFailures = {QStringLiteral("clip.mp4: busy")};
    historyKept = true;
    awaitTask(r->removeExecution("e", true));
    EXPECT_EQ(calls, QStringList({QStringLiteral("cancel %1").arg(a), "delete 2 files", "history reload, sessions left 0"}))
        << "the third download is not in the queue any more; the kept history reloads once the execution is gone";
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("warning: "));
    // The file that could not be deleted leads to a warning but does not keep the execution or its
    // items.
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id = 'e'"), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_execution_items WHERE execution_id = 'e'"), 0);
}

TEST_F(HomeExecutionRuntimeTest, AnExecutionWithoutAFolderOfItsOwnIsOrganisedAtOnce)
{
    auto r = runtime();
    awaitTask(r->startAfterRecovery());
    awaitFuture(repository.accept(explicitCommand("plain", {"aaa"})));
    awaitTask(r->runExecution("plain"));
    // Already "ready" after the first run, while the download of its only item is still queued.
    EXPECT_EQ(text("SELECT organization_state FROM playlist_execution_sessions WHERE id = 'plain'"), "ready");
    EXPECT_EQ(materialized, QStringList({"aaa"}));
}

} // namespace

// Control of an execution on a real database file: pause, resume, cancel, the retries (live-watch
// deadlines included) and delete; then the downloads' side: reconciliation, the history projection
// and the removal of chosen items after their downloads were deleted.

#include "core/database/app_database.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

using I = PlaylistExecutionItemState;

using ExecutionControlTest = ExecutionDbTest;

// Each row seeds a session with a state and a stored intent, then calls pause and resume in that
// order. The state must come out as it went in, because both calls report through their answer
// whether the intent changed. A finished or cancelled session refuses both, and an unknown id
// answers false instead of failing.
TEST_F(ExecutionControlTest, PauseAndResumeChangeOnlyTheIntentOfARunningSession)
{
    // `pauses` is the expected answer to the first pause. `resumes` is the expected answer to a
    // resume for a row that starts out paused, without help from the pause call before it.
    struct Case {
        QString state;
        QString intent;
        bool pauses;
        bool resumes;
    };
    const QList<Case> cases{
        {"active", "run", true, false},
        {"preparing", "pause", false, true},
        {"completed", "run", false, false},
        {"cancelled", "cancel", false, false},
        {"awaitingChoice", "pause", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // All rows share one database, so each needs its own id: c0, c1 and so on.
        const QString id = QStringLiteral("c%1").arg(n++);
        SCOPED_TRACE(c.state.toStdString() + "/" + c.intent.toStdString());
        seedSession(id, c.state, {{"control_intent", c.intent}});
        EXPECT_EQ(awaitFuture(repository.pauseExecution(id)), c.pauses);
        if (c.pauses) {
            EXPECT_FALSE(awaitFuture(repository.pauseExecution(id))) << "a second click changes nothing";
        }
        // A pause that succeeded leaves something to resume, hence the "or". For active/run,
        // `resumes` is false, but the pause above changed the intent, so true is expected. For
        // completed/run neither call took effect and the answer stays false.
        EXPECT_EQ(awaitFuture(repository.resumeExecution(id)), c.resumes || c.pauses);
        EXPECT_EQ(sessionState(id), c.state);
    }
    EXPECT_FALSE(awaitFuture(repository.pauseExecution("missing")));
}

// Cancelling closes the session at once, even while one of its downloads is still running. Items
// without a download are stopped here, while an item with a running download changes only when a
// later reconciliation reports that download's end.
TEST_F(ExecutionControlTest, CancelStopsUnfinishedItemsWithoutDownloadsAndLeavesFinishedSessionsAlone)
{
    const qint64 d = insertDownload("downloading");
    seedSession("run", "active");
    // Each row gives the video id, the item state and, where there is one, the linked download. Of
    // the four unfinished items only "dl" has a download, and that is what separates it from the
    // three that become cancelled.
    seedItems("run", {{"dl", "downloading", d},
                      {"sk", "skeleton"},
                      {"q", "queued"},
                      {"ac", "awaitingChoice"},
                      {"done", "completed"}});
    const PlaylistExecutionCancellationSummary summary = awaitFuture(repository.getCancellationSummary("run"));
    // The 5 covers every seeded item, the completed one included. An unknown execution gives a
    // default-constructed summary, not an error.
    EXPECT_EQ(summary, (PlaylistExecutionCancellationSummary{5, 1, 4}));
    EXPECT_EQ(awaitFuture(repository.getCancellationSummary("missing")), PlaylistExecutionCancellationSummary{});

    awaitFuture(repository.cancelExecution("run"));
    EXPECT_EQ(itemState("run", "dl"), "downloading") << "follows its download";
    EXPECT_EQ(itemState("run", "sk"), "cancelled");
    EXPECT_EQ(itemState("run", "q"), "cancelled");
    EXPECT_EQ(itemState("run", "ac"), "cancelled");
    EXPECT_EQ(itemState("run", "done"), "completed");
    EXPECT_EQ(sessionState("run"), "cancelled");
    EXPECT_EQ(text("SELECT control_intent FROM playlist_execution_sessions WHERE id = 'run'"), "cancel");

    // A cancel that arrives after the last item ended keeps the result the user got.
    seedSession("finished", "completed", {{"terminal_at", qint64(1000)}});
    seedItems("finished", {{"a", "completed"}});
    awaitFuture(repository.cancelExecution("finished"));
    EXPECT_EQ(sessionState("finished"), "completed");
    // The seeded 1000 must survive. A cancel that stamped the session again would replace it with
    // a current time.
    EXPECT_EQ(number("SELECT terminal_at FROM playlist_execution_sessions WHERE id = 'finished'"), 1000);
    EXPECT_EQ(text("SELECT control_intent FROM playlist_execution_sessions WHERE id = 'finished'"), "run");

    // Reconciliation goes on for a cancelled session's items, but never re-derives the session.
    awaitFuture(repository.reconcileDownloadStates({{d, I::completed}}));
    // The download row still says "downloading"; only the map passed in says completed. The item
    // therefore follows the states the caller hands over, not the downloads table.
    EXPECT_EQ(itemState("run", "dl"), "completed");
    EXPECT_EQ(sessionState("run"), "cancelled");
}

// Links are collected from both the single download id and the JSON list, without duplicates.
// Deleting the execution takes its items along but leaves the download rows in place.
TEST_F(ExecutionControlTest, LinkedDownloadsAndDelete)
{
    const qint64 a = insertDownload("completed");
    const qint64 b = insertDownload("failed");
    seedSession("e");
    // "x" names a twice, once directly and once in its list, and b is named by both "x" and "y".
    // The answer still holds each id once, and "z", which has no link, adds nothing.
    seedItems("e", {{"x", "completed", a, QStringLiteral("[%1,%2]").arg(a).arg(b)}, {"y", "failed", b}, {"z"}});
    EXPECT_EQ(awaitFuture(repository.getLinkedDownloadIds("e")), QList<qint64>({a, b}));
    awaitFuture(repository.deleteExecution("e"));
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_execution_items"), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM downloads"), 2) << "downloads are the queue's";
    EXPECT_TRUE(awaitFuture(repository.getLinkedDownloadIds("e")).isEmpty());
}

// Only a failed or needs_attention session is reopened; an active or cancelled one stays as it is.
// The step it restarts from depends on whether any items are already known.
TEST_F(ExecutionControlTest, RetryExecutionReopensOnlyFailedOrAttentionSessions)
{
    // The tuple holds the state before, whether the session has an item, and the state after. A
    // failed session without items must list the playlist again and goes to enumerating; with an
    // item it can go straight to preparing.
    const QList<std::tuple<QString, bool, QString>> cases{
        {"active", true, "active"},
        {"cancelled", true, "cancelled"},
        {"failed", false, "enumerating"},
        {"failed", true, "preparing"},
        {"needs_attention", true, "preparing"},
    };
    int n = 0;
    for (const auto& [state, withItems, after] : cases) {
        const QString id = QStringLiteral("r%1").arg(n++);
        seedSession(id, state, {{"error_summary", QStringLiteral("boom")}, {"terminal_at", qint64(5)}});
        if (withItems)
            seedItems(id, {{"a", "failed"}});
        awaitFuture(repository.retryExecution(id));
        EXPECT_EQ(sessionState(id), after) << state.toStdString();
        // The seeded "boom" has to be gone once a session is reopened, or the old error would
        // still be shown for the new run. For sessions that were not reopened the summary is not
        // checked.
        if (after != state) {
            EXPECT_EQ(text("SELECT error_summary FROM playlist_execution_sessions WHERE id = ?", {id}), "<null>");
        }
    }
}

// A retry sorts items by what their download allows. One with a failed download is retried through
// that download's id, one without a download is prepared anew, and one whose download completed is
// left alone. A finished session that gets at least one retry is reopened.
TEST_F(ExecutionControlTest, ItemRetriesSplitIntoQueueRetriesNewPreparationsAndLiveRearms)
{
    const qint64 failedDownload = insertDownload("failed");
    const qint64 doneDownload = insertDownload("completed");
    seedSession("e", "completed_with_errors", {{"terminal_at", qint64(5)}, {"error_summary", QStringLiteral("x")}});
    // Traced through: "requeue" yields one download id, "prepare" and "missed" yield two
    // preparations, "kept" and "ok" yield nothing, so the total is 1 + 2 + 0 = 3.
    seedItems("e", {{"requeue", "failed", failedDownload},
                    {"prepare", "failed"},
                    {"kept", "needs_attention", doneDownload},
                    {"missed", "missed"},
                    {"ok", "completed"}});
    // There is no WHERE, so this reaches every item seeded so far but none seeded later. The
    // non-zero count makes a reset visible: "prepare" must drop to 0 and the skipped "kept" must
    // still have 2.
    exec("UPDATE playlist_execution_items SET abnormal_death_count = 2, error_message = 'bad'");
    const PlaylistExecutionRetryBatch batch = awaitFuture(repository.retryFailedItems("e"));
    EXPECT_EQ(batch.downloadIds, QList<qint64>({failedDownload}));
    EXPECT_EQ(batch.preparationCount, 2);
    EXPECT_EQ(batch.liveWatchCount, 0);
    EXPECT_EQ(batch.total(), 3);
    EXPECT_EQ(itemState("e", "requeue"), "queued");
    EXPECT_EQ(itemState("e", "prepare"), "skeleton");
    EXPECT_EQ(itemState("e", "missed"), "skeleton");
    EXPECT_EQ(itemState("e", "kept"), "needs_attention") << "its download completed";
    EXPECT_EQ(number("SELECT abnormal_death_count FROM playlist_execution_items WHERE video_id = 'prepare'"), 0);
    EXPECT_EQ(number("SELECT abnormal_death_count FROM playlist_execution_items WHERE video_id = 'kept'"), 2);
    EXPECT_EQ(sessionState("e"), "preparing");
    EXPECT_EQ(text("SELECT control_intent FROM playlist_execution_sessions WHERE id = 'e'"), "run");
    // A reopened session must not keep its old end time, because it is running again.
    EXPECT_TRUE(db::isNull(value("SELECT terminal_at FROM playlist_execution_sessions WHERE id = 'e'")));

    // One item; one that is not retryable gives the empty batch and does not reopen.
    seedSession("one", "failed");
    seedItems("one", {{"a", "failed"}, {"b", "completed"}});
    // The session is still failed after this call, so the next one proves that the retry of "a" is
    // what reopens it.
    EXPECT_EQ(awaitFuture(repository.retryItem("one", "b")), PlaylistExecutionRetryBatch::empty());
    EXPECT_EQ(sessionState("one"), "failed");
    EXPECT_EQ(awaitFuture(repository.retryItem("one", "a")).preparationCount, 1);
    EXPECT_EQ(sessionState("one"), "preparing");

    // Cancelled items take cancelled downloads only, and keep their abnormal end count.
    const qint64 cancelledDownload = insertDownload("cancelled");
    const qint64 failedToo = insertDownload("failed");
    seedSession("stopped", "cancelled", {{"control_intent", QStringLiteral("cancel")}});
    // "c1" has a cancelled download and returns its id. The download of "c2" failed, so this retry
    // does not take it and the item stays cancelled. "c3" has no download and counts as the one
    // new preparation.
    seedItems("stopped", {{"c1", "cancelled", cancelledDownload}, {"c2", "cancelled", failedToo}, {"c3", "cancelled"}});
    exec("UPDATE playlist_execution_items SET abnormal_death_count = 1 WHERE execution_id = 'stopped'");
    const PlaylistExecutionRetryBatch cancelled = awaitFuture(repository.retryCancelledItems("stopped"));
    EXPECT_EQ(cancelled.downloadIds, QList<qint64>({cancelledDownload}));
    EXPECT_EQ(cancelled.preparationCount, 1);
    EXPECT_EQ(itemState("stopped", "c2"), "cancelled");
    EXPECT_EQ(number("SELECT abnormal_death_count FROM playlist_execution_items WHERE video_id = 'c3'"), 1);
    // The stored "cancel" has to give way to "run", otherwise the reopened session would still
    // carry the wish to stop.
    EXPECT_EQ(text("SELECT control_intent FROM playlist_execution_sessions WHERE id = 'stopped'"), "run");

    // A paused execution that is still running keeps its intent.
    seedSession("paused", "active", {{"control_intent", QStringLiteral("pause")}});
    // Unlike the sessions above, this one has not ended. The failed item is retried, yet neither
    // the state nor the user's pause is overridden.
    seedItems("paused", {{"a", "failed"}});
    EXPECT_EQ(awaitFuture(repository.retryFailedItems("paused")).preparationCount, 1);
    EXPECT_EQ(sessionState("paused"), "active");
    EXPECT_EQ(text("SELECT control_intent FROM playlist_execution_sessions WHERE id = 'paused'"), "pause");
    EXPECT_EQ(awaitFuture(repository.retryFailedItems("missing")), PlaylistExecutionRetryBatch::empty());
}

// A live-watch item is rearmed rather than prepared from scratch, and is counted separately. Which
// deadline is extended depends on whether the stream has ended, and a deadline still ahead is
// kept.
TEST_F(ExecutionControlTest, LiveWatchRetriesRenewOnlyTheDeadlinesThatPassed)
{
    // The expectations below are exact seconds, so they hold only if the repository reads this
    // same clock and it does not advance during the test.
    const qint64 now = clock.now().toSecsSinceEpoch();
    seedSession("live", "failed");
    seedItems("live", {{"passed", "missed", {}, {}, QString("liveWatch")},
                       {"ahead", "failed", {}, {}, QString("liveWatch")},
                       {"post", "missed", {}, {}, QString("liveWatch")}});
    // Both deadlines lie ten seconds in the past, and the lease and failure count are filled so
    // that clearing them can be observed.
    exec("UPDATE playlist_execution_items SET watch_deadline_at = ?, archive_deadline_at = ?, "
         "probe_lease_owner_id = 'probe', consecutive_probe_failures = 3 WHERE video_id = 'passed'",
         {now - 10, now - 10});
    exec("UPDATE playlist_execution_items SET watch_deadline_at = ? WHERE video_id = 'ahead'", {now + 3600});
    // For a stream that has ended, the passed watch deadline no longer matters; the retry must
    // extend the archive deadline instead.
    exec("UPDATE playlist_execution_items SET live_status = 'post_live', watch_deadline_at = ? WHERE "
         "video_id = 'post'",
         {now - 10});
    const PlaylistExecutionRetryBatch batch = awaitFuture(repository.retryFailedItems("live"));
    // All three count as live-watch retries, including "ahead", whose deadline does not move.
    EXPECT_EQ(batch.liveWatchCount, 3);
    EXPECT_EQ(batch.preparationCount, 0);
    // A column name cannot be bound as an SQL parameter, so it is placed in the query text, while
    // the video id is bound. The lookup goes by video id alone, which works because these ids are
    // unique within the test.
    const auto col = [&](const char* column, const char* video) {
        return number(QStringLiteral("SELECT %1 FROM playlist_execution_items WHERE video_id = ?")
                          .arg(QString::fromLatin1(column)),
                      {QString::fromLatin1(video)});
    };
    // 604800 seconds is seven days, counted from now. Extending the old deadline instead would end
    // ten seconds earlier.
    EXPECT_EQ(col("watch_deadline_at", "passed"), now + 604800);
    EXPECT_EQ(col("archive_deadline_at", "passed"), now - 10) << "only the watch deadline for a stream not yet ended";
    EXPECT_EQ(col("watch_deadline_at", "ahead"), now + 3600);
    EXPECT_EQ(col("watch_deadline_at", "post"), now - 10);
    // 86400 seconds is one day, again counted from now.
    EXPECT_EQ(col("archive_deadline_at", "post"), now + 86400);
    // The next probe is due immediately. Together with the zeroed failure count and the released
    // lease, this lets the watch start over instead of waiting out its earlier failures.
    EXPECT_EQ(col("next_probe_at", "passed"), now);
    EXPECT_EQ(col("consecutive_probe_failures", "passed"), 0);
    EXPECT_EQ(text("SELECT probe_lease_owner_id FROM playlist_execution_items WHERE video_id = 'passed'"), "<null>");
    EXPECT_EQ(itemState("live", "ahead"), "skeleton");
}

using ExecutionReconcileTest = ExecutionDbTest;

// An item takes its state from all of its downloads together, and the session is then derived from
// its items. A session that ended as failed can still change when later states arrive.
TEST_F(ExecutionReconcileTest, ItemsFollowTheirDownloadsAndSessionsCloseWithTheirLastItem)
{
    const qint64 d1 = insertDownload("downloading");
    const qint64 d2 = insertDownload("completed");
    seedSession("two", "active", {{"control_intent", QStringLiteral("pause")}});
    // One item with two downloads: d1 is the current one, and the list names both.
    seedItems("two", {{"both", "queued", d1, QStringLiteral("[%1,%2]").arg(d1).arg(d2)}});
    struct Step {
        QHash<qint64, I> states;
        QString item;
        QString session;
    };
    // The steps build on each other. The first leaves the item downloading, which is what the
    // second relies on for the missing d1. In the third, one failure outweighs the completed d2;
    // in the fourth, d1 has completed as well, and the failed session becomes completed.
    const QList<Step> steps{
        {{{d1, I::downloading}, {d2, I::completed}}, "downloading", "active"},
        {{{d2, I::completed}}, "downloading", "active"}, // the unknown one is filled by the item's own state
        {{{d1, I::failed}, {d2, I::completed}}, "failed", "failed"},
        {{{d1, I::completed}, {d2, I::completed}}, "completed", "completed"},
    };
    for (const Step& s : steps) {
        awaitFuture(repository.reconcileDownloadStates(s.states));
        EXPECT_EQ(itemState("two", "both"), s.item);
        EXPECT_EQ(sessionState("two"), s.session);
    }
    // The session has closed, yet the stored pause is untouched: reconciliation writes states, not
    // the user's intent.
    EXPECT_EQ(text("SELECT control_intent FROM playlist_execution_sessions WHERE id = 'two'"), "pause");

    // A live-watch item waiting for its stream keeps its state.
    const qint64 old = insertDownload("cancelled");
    seedSession("live", "active");
    // "w" still points at an old cancelled download. Following it would cancel an item that is
    // only waiting, so its skeleton state must win over the reported one.
    seedItems("live", {{"w", "skeleton", old, {}, QString("liveWatch")}, {"other", "queued"}});
    awaitFuture(repository.reconcileDownloadStates({{old, I::cancelled}}));
    EXPECT_EQ(itemState("live", "w"), "skeleton");

    // Session ends as its items say.
    struct End {
        // The first state is reported through a download during the test; the second is seeded
        // directly on an item that has already ended.
        QList<I> items;
        QString session;
    };
    // A missed item beside a completed one gives completed_with_errors. With nothing completed,
    // missed and cancelled together give failed. An item that needs attention decides the result
    // even beside a completed one.
    const QList<End> ends{
        {{I::completed, I::missed}, "completed_with_errors"},
        {{I::missed, I::cancelled}, "failed"},
        {{I::needsAttention, I::completed}, "needs_attention"},
    };
    int n = 0;
    for (const End& e : ends) {
        const QString id = QStringLiteral("end%1").arg(n++);
        seedSession(id, "active");
        const qint64 first = insertDownload("queued");
        // "b" has already ended, so the report for "a" is the last one outstanding and must close
        // the session and stamp its end time.
        seedItems(id, {{"a", "queued", first}, {"b", playlistExecutionItemStateName(e.items[1])}});
        awaitFuture(repository.reconcileDownloadStates({{first, e.items[0]}}));
        EXPECT_EQ(sessionState(id), e.session);
        EXPECT_GT(number("SELECT terminal_at FROM playlist_execution_sessions WHERE id = ?", {id}), 0);
    }

    // A queue longer than SQLite has variables for is still one reconciliation.
    const qint64 late = insertDownload("queued");
    seedSession("long", "active");
    seedItems("long", {{"x", "queued", late}});
    QHash<qint64, I> queue;
    // This adds 40000 ids, more than SQLite's usual default limit of 32766 bound variables, so
    // binding one variable per id in a single statement would fail. The ids start far above those
    // of the rows inserted here, so `late` stays a separate entry.
    for (qint64 id = 100000; id < 140000; ++id)
        queue.insert(id, I::queued);
    queue.insert(late, I::completed);
    awaitFuture(repository.reconcileDownloadStates(queue));
    EXPECT_EQ(sessionState("long"), "completed");
    // Announcements are posted from the database's one thread and may come after the answer: once a
    // later job has answered, the earlier jobs' announcements are queued here and are delivered now.
    awaitFuture(database->run<int>([](db::SqliteConnection&) { return 0; }));
    QCoreApplication::processEvents();

    // Nothing changed: nothing written, no table change announced.
    QSignalSpy committed(database.get(), &db::AppDatabase::tablesChanged);
    // d1 and d2 already led to completed in the last step above, and no item links to 999, so
    // there is nothing to write. The empty map below must be just as quiet.
    awaitFuture(repository.reconcileDownloadStates({{d1, I::completed}, {d2, I::completed}, {999, I::failed}}));
    awaitFuture(repository.reconcileDownloadStates({}));
    EXPECT_EQ(committed.count(), 0);
}

// The history is a live query: it answers once after start and again when the tables change. Its
// map holds one summary per execution that has both a submission and at least one item.
TEST_F(ExecutionReconcileTest, HistorySummariesProjectCountsAndTheFirstItem)
{
    seedSession("shown", "active", {{"submission_id", QStringLiteral("sub-1")}});
    // Each of the seven items lands in a different count, so every count is 1 and a wrong
    // assignment shows up in two places. The three live-watch skeletons differ only through the
    // updates below.
    seedItems("shown", {{"first", "failed"},
                        {"ok", "completed"},
                        {"run", "downloading"},
                        {"gone", "missed"},
                        {"wait", "skeleton", {}, {}, QString("liveWatch")},
                        {"probe", "skeleton", {}, {}, QString("liveWatch")},
                        {"grace", "skeleton", {}, {}, QString("liveWatch")}});
    exec("UPDATE playlist_execution_items SET error_message = 'download_start_failed', title = 'First', "
         "author = 'Me' WHERE video_id = 'first'");
    // A held probe lease moves this item from waiting to checking. Its start time of 5000 is the
    // later of the two, so it must not become the next start.
    exec("UPDATE playlist_execution_items SET probe_lease_owner_id = 'p', scheduled_start_at = 5000 WHERE "
         "video_id = 'probe'");
    // The fallback state makes this item count as recovering instead of waiting. Its start at 4000
    // is the earliest, and is therefore the one the summary reports.
    exec("UPDATE playlist_execution_items SET archive_fallback_state = 'startup_grace_retry', "
         "scheduled_start_at = 4000 WHERE video_id = 'grace'");
    seedSession("plain", "active");
    // "plain" has an item but no submission, while "empty" has a submission but no item. Each
    // lacks one of the two conditions for an entry.
    seedItems("plain", {{"a"}});
    seedSession("empty", "active", {{"submission_id", QStringLiteral("sub-2")}});

    const std::unique_ptr<db::WatchQuery> watch = repository.watchHistorySummaries();
    // The spy has to be connected before start(), or a first answer given inside that call would
    // be missed.
    QSignalSpy changed(watch.get(), &db::WatchQuery::changed);
    // The watch may answer inside start(), and a write's own wait may already deliver the next
    // answer: only answers not counted yet are waited for.
    const auto changedSince = [&changed](qsizetype before) { return changed.size() > before || changed.wait(60000); };
    watch->start();
    ASSERT_TRUE(changedSince(0));
    auto map = watch->current().value<QHash<QString, PlaylistExecutionHistorySummary>>();
    const QStringList keys = map.keys();
    // This has to be an ASSERT: operator[] on a QHash inserts a default entry for a missing key,
    // and the checks below would then run on an empty summary.
    ASSERT_EQ(keys, QStringList({"shown"})) << "no submission or no item: no entry";
    const PlaylistExecutionHistorySummary s = map["shown"];
    EXPECT_EQ(s.itemCount, 7);
    EXPECT_EQ(s.completedCount, 1);
    EXPECT_EQ(s.failedCount, 1);
    EXPECT_EQ(s.activeCount, 1);
    EXPECT_EQ(s.missedCount, 1);
    EXPECT_EQ(s.waitingLiveCount, 1);
    EXPECT_EQ(s.checkingLiveCount, 1);
    EXPECT_EQ(s.recoveringCount, 1);
    EXPECT_EQ(s.firstTitle, QStringLiteral("First"));
    EXPECT_EQ(s.firstFailureMessage, QStringLiteral("download_start_failed"));
    EXPECT_EQ(s.firstUrl, QStringLiteral("https://www.youtube.com/watch?v=first"));
    EXPECT_EQ(s.nextStartAt, QDateTime::fromSecsSinceEpoch(4000));

    // The count is taken before the write. Taken afterwards, it could already include the new
    // answer, and the wait would run until its timeout.
    const qsizetype before = changed.size();
    exec("UPDATE playlist_execution_items SET state = 'completed' WHERE video_id = 'run'");
    ASSERT_TRUE(changedSince(before));
    using Summaries = QHash<QString, PlaylistExecutionHistorySummary>;
    EXPECT_EQ(watch->current().value<Summaries>()["shown"].completedCount, 2);
}

// Removal takes two steps: first ask which downloads of the chosen items may be deleted, then,
// once those rows are gone, drop the items that have no download left. An item with a remaining
// download is kept and follows it.
TEST_F(ExecutionReconcileTest, RemovingChosenItemsAfterTheirDownloadsWereDeleted)
{
    const qint64 d1 = insertDownload("completed");
    const qint64 d2 = insertDownload("completed");
    const qint64 d3 = insertDownload("downloading");
    const qint64 vaulted = insertDownload("completed", true);
    seedSession("e", "active", {{"error_summary", QStringLiteral("old")}});
    // "pair" mixes a finished and a running download, so it can be deleted only in part. "rest"
    // has no download at all.
    seedItems("e", {{"single", "completed", d1},
                    {"pair", "completed", d2, QStringLiteral("[%1,%2]").arg(d2).arg(d3)},
                    {"vault", "completed", vaulted},
                    {"rest", "failed"}});

    const QList<DownloadEntity> deletable = awaitFuture(
        repository.getItemDeletionDownloads("e", {"single", "pair", "vault"}, {d1, d2, d3, vaulted}));
    QList<qint64> ids;
    for (const DownloadEntity& d : deletable)
        ids << d.id;
    // The order of the answer is not part of what is tested, so the ids are sorted before
    // comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QList<qint64>({d1, d2})) << "running and vaulted downloads stay";
    // A candidate download alone is not enough; without a chosen item nothing is offered for
    // deletion.
    EXPECT_TRUE(awaitFuture(repository.getItemDeletionDownloads("e", {}, {d1})).isEmpty());

    // The user deleted d1 and d2: "single" goes, "pair" keeps its running download.
    exec("DELETE FROM downloads WHERE id IN (?, ?)", {d1, d2});
    // The ids are trimmed and blank ones dropped: " single " matches "single", and "" appears in
    // neither result set.
    const PlaylistExecutionItemRemovalResult result =
        awaitFuture(repository.removeItemsAfterDownloadDeletion("e", {" single ", "pair", ""}, {d1, d2}));
    EXPECT_EQ(result.removedVideoIds, QSet<QString>({"single"}));
    EXPECT_EQ(result.retainedVideoIds, QSet<QString>({"pair"}));
    // The direct link pointed at the deleted d2 and has to move to d3, just as the list shrinks
    // from two ids to one.
    EXPECT_EQ(number("SELECT download_id FROM playlist_execution_items WHERE video_id = 'pair'"), d3);
    EXPECT_EQ(text("SELECT download_ids_json FROM playlist_execution_items WHERE video_id = 'pair'"),
              QStringLiteral("[%1]").arg(d3));
    EXPECT_EQ(itemState("e", "pair"), "downloading") << "follows the download it kept";
    EXPECT_EQ(sessionState("e"), "active");
    // Four items were seeded and one was removed, so the stored total drops to 3.
    EXPECT_EQ(number("SELECT resolved_total FROM playlist_execution_sessions WHERE id = 'e'"), 3);

    // Removing the rest removes the execution.
    exec("DELETE FROM downloads WHERE id IN (?, ?)", {d3, vaulted});
    // "vault" goes as well, although its download is not in the passed set: the row was deleted
    // above. "rest" never had a download to hold it back.
    const auto all = awaitFuture(repository.removeItemsAfterDownloadDeletion("e", {"pair", "vault", "rest"}, {d3}));
    EXPECT_EQ(all.removedVideoIds, QSet<QString>({"pair", "vault", "rest"}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id = 'e'"), 0);

    // The execution no longer exists at this point; the call answers with the empty result instead
    // of failing.
    EXPECT_EQ(awaitFuture(repository.removeItemsAfterDownloadDeletion("e", {"x"}, {})),
              PlaylistExecutionItemRemovalResult::empty());
    EXPECT_EQ(awaitFuture(repository.removeItemsAfterDownloadDeletion("e", {"  "}, {})),
              PlaylistExecutionItemRemovalResult::empty());

    // What remains decides the session: all ended and completed clears the error summary.
    const qint64 kept = insertDownload("completed");
    seedSession("f", "active", {{"error_summary", QStringLiteral("old")}});
    // "stay" is seeded as downloading although its download has completed. No states are passed to
    // the removal, so it must read the download itself to bring the item up to date. With the
    // failed "gone" removed, one completed item remains and the session ends without errors.
    seedItems("f", {{"gone", "failed"}, {"stay", "downloading", kept}});
    awaitFuture(repository.removeItemsAfterDownloadDeletion("f", {"gone"}, {}));
    EXPECT_EQ(itemState("f", "stay"), "completed");
    EXPECT_EQ(sessionState("f"), "completed");
    EXPECT_EQ(text("SELECT error_summary FROM playlist_execution_sessions WHERE id = 'f'"), "<null>");
}

} // namespace

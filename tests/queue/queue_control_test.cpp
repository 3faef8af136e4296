/*
 * Runs the holder's control, file and bulk calls against stored downloads and compares the
 * returned value with the published state and the stored row. Rows are created first, then
 * makeHolder() builds the holder, and in most tests idle() is awaited so that the call under test
 * meets a settled queue. Several tests turn automatic start off, so a start recorded by the
 * launcher comes from an explicit resume.
 */
#include <gtest/gtest.h>
#include "core/l10n/localization.h"
#include "queue/queue_holder_fixture.h"

#include <QDir>
#include <QFile>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// Needs makeHolder() to have run before shownDuring, which connects to the holder.
class QueueControlTest : public QueueHolderTest {
protected:
    // Errors the holder showed while body ran.
    QList<QString> shownDuring(const std::function<void()>& body)
    {
        QList<QString> shown;
        // Records one entry per published state that carries an error, so an error published twice
        // counts twice and a size of 1 proves a single report. The lambda refers to the local
        // list, hence the disconnect before returning.
        const auto c = QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, holder.get(),
                                        [&](const DownloadsState& s) {
                                            if (s.error)
                                                shown << *s.error;
                                        });
        body();
        QObject::disconnect(c);
        return shown;
    }
};

// Two different reasons for a refusal: the first download has the wrong status, while the second
// is downloading but uses a method that cannot be paused. Each refusal returns false and shows
// exactly one error.
TEST_F(QueueControlTest, PauseRefusesWhatIsNotRunningAndSaysWhy)
{
    // The expected messages below are English text, so the language is fixed first.
    Localization::instance().load(QStringLiteral("en"));
    const qint64 queuedId = queued(QStringLiteral("q.mp4")).id;
    const DownloadEntity post = create(download_method::ytdlpPostOnce, QStringLiteral("post.mp4"));
    setStatus(post.id, DownloadStatus::downloading);
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    makeHolder();
    ASSERT_TRUE(idle());
    struct Case {
        const char* name;
        qint64 id;
        QString shown;
    };
    const QList<Case> cases{
        {"a queued download", queuedId, QStringLiteral("Download cannot be paused in current state: Queued")},
        {"a one-shot browser POST", post.id, QStringLiteral("Download cannot be paused in current state: Downloading")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true so that the false checked below must come from the task.
        bool paused = true;
        const QList<QString> shown = shownDuring([&] { paused = awaitTask(holder->control().pauseDownload(c.id)); });
        EXPECT_FALSE(paused);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(c.shown)) << shown.first().toStdString();
    }
    EXPECT_EQ(read(post.id).status, DownloadStatus::downloading);
}

TEST_F(QueueControlTest, ResumingAQueuedDownloadWithAutomaticStartOffStartsItOrKeepsItWaiting)
{
    setSettings([](SettingsState& s) {
        s.autoStartDownloads = false;
        // A single slot makes the second resume wait behind the first.
        s.maxConcurrentDownloads = 1;
    });
    const qint64 first = queued(QStringLiteral("first.mp4")).id;
    const qint64 second = queued(QStringLiteral("second.mp4")).id;
    makeHolder();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(awaitTask(holder->control().resumeDownload(first)));
    EXPECT_EQ(launcher->started, QList<qint64>{first});
    // True means the request was accepted, not that the download started: the launcher list is
    // unchanged and the id sits in retainedExplicitStarts.
    EXPECT_TRUE(awaitTask(holder->control().resumeDownload(second)));
    EXPECT_EQ(launcher->started, QList<qint64>{first}) << "no slot for the second";
    EXPECT_EQ(holder->pending().retainedExplicitStarts, QSet<qint64>{second});

    // Cancelling it releases the request: no later pass starts it.
    awaitTask(holder->control().cancelDownload(second));
    EXPECT_TRUE(holder->pending().retainedExplicitStarts.isEmpty());
    // Completing the first download frees the only slot. A request still held for the second would
    // now start it, so the unchanged launcher list shows that the cancel dropped it.
    setStatus(first, DownloadStatus::completed);
    ASSERT_TRUE(idle());
    EXPECT_EQ(launcher->started, QList<qint64>{first});
    EXPECT_EQ(read(second).status, DownloadStatus::cancelled);
}

TEST_F(QueueControlTest, ResumingWhileTheGateIsClosedForAnUpdateIsRefusedAndTheDownloadStaysQueued)
{
    const qint64 id = queued(QStringLiteral("a.mp4")).id;
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    makeHolder();
    ASSERT_TRUE(idle());
    // Closed only after the queue is idle, so the refusal comes from the resume itself. The row
    // must stay queued, not failed or paused.
    gate->setUpdateRequired(true);
    EXPECT_FALSE(awaitTask(holder->control().resumeDownload(id)));
    EXPECT_EQ(read(id).status, DownloadStatus::queued);
    EXPECT_TRUE(launcher->started.isEmpty());
}

TEST_F(QueueControlTest, AResumeWithAPendingReplayLeavesItToTheReplay)
{
    const qint64 id = createWithStatus(DownloadStatus::paused, QStringLiteral("a.mp4")).id;
    makeHolder();
    ASSERT_TRUE(idle());
    int replays = 0;
    // The replay only counts its runs. The count staying 0 shows that resuming neither runs it nor
    // replaces it, and the pending set shows that it is still registered.
    holder->dispatch().queueRecoveryReplay(id, [&replays]() -> QCoro::Task<bool> {
        ++replays;
        co_return false;
    }, DownloadStatus::paused);
    EXPECT_TRUE(awaitTask(holder->control().resumeDownload(id)));
    // The closed gate turns the answer from true to false, yet the replay stays registered.
    gate->setUpdateRequired(true);
    EXPECT_FALSE(awaitTask(holder->control().resumeDownload(id)));
    EXPECT_EQ(replays, 0);
    EXPECT_EQ(holder->pending().pendingRecoveryReplays, QSet<qint64>{id});
    // Acting on the download drops it.
    gate->setUpdateRequired(false);
    awaitTask(holder->control().cancelDownload(id));
    EXPECT_TRUE(holder->pending().pendingRecoveryReplays.isEmpty());
}

TEST_F(QueueControlTest, ANoteKeepsItsFirst200UnitsWithoutTrailingSpaceAndNeverHalfACharacter)
{
    const qint64 id = queued(QStringLiteral("a.mp4")).id;
    makeHolder();
    const QString emoji = QStringLiteral("\U0001F600");  // two UTF-16 units
    struct Case {
        const char* name;
        QString note;
        QString stored;
    };
    // The note is cut to 200 UTF-16 units and then loses trailing spaces: 195 letters plus 55
    // spaces keep 5 spaces at the cut, which are trimmed to 195. After 199 letters the emoji would
    // fill units 200 and 201, so it is dropped whole; after 198 it ends exactly at unit 200 and
    // stays.
    const QList<Case> cases{
        {"short", QStringLiteral("keep me  "), QStringLiteral("keep me")},
        {"250 units ending in spaces", QString(195, QLatin1Char('a')) + QString(55, QLatin1Char(' ')),
         QString(195, QLatin1Char('a'))},
        {"a pair across the cut", QString(199, QLatin1Char('b')) + emoji + QStringLiteral("tail"),
         QString(199, QLatin1Char('b'))},
        {"a pair just inside", QString(198, QLatin1Char('c')) + emoji + QStringLiteral("tail"),
         QString(198, QLatin1Char('c')) + emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<void> saved = awaitTask(holder->control().saveUserNote(id, c.note));
        ASSERT_TRUE(saved.isSuccess());
        EXPECT_EQ(read(id).userNote, c.stored);
    }
}

TEST_F(QueueControlTest, PriorityShowsAtOnceAndIsStored)
{
    const qint64 id = queued(QStringLiteral("a.mp4")).id;
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    makeHolder();
    ASSERT_TRUE(idle());
    // No download has this id, so the call returns false.
    EXPECT_FALSE(awaitTask(holder->control().setPriority(987654, DownloadPriority::high)));
    // The task is kept rather than awaited, so the next line reads the state before the event loop
    // can finish the store. DownloadPriority::high appears as 1 in both the state and the row.
    auto task = holder->control().setPriority(id, DownloadPriority::high);
    EXPECT_EQ(holder->state().downloads.first().priority, 1) << "published before the store finishes";
    EXPECT_TRUE(awaitTask(std::move(task)));
    EXPECT_EQ(read(id).priority, 1);
}

TEST_F(QueueControlTest, FileMarksFollowTheDisk)
{
    makeHolder();
    const QString folder = env.path(QStringLiteral("videos"));
    QDir().mkpath(folder);
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(QDir(folder).filePath(QStringLiteral("here.mp4"))).open(QIODevice::WriteOnly);
    QSignalSpy published(holder.get(), &DownloadsNotifier::stateChanged);
    struct Step {
        const char* name;
        qint64 id;
        QString file;
        QSet<qint64> missing;
        int publishes;
    };
    // The steps build on each other: id 1 stays marked from the first step until the last. A
    // publish is expected only when the set of missing ids changes, so repeating a mark or
    // checking an unmarked file that exists gives 0. No rows are created for these ids.
    const QList<Step> steps{
        {"a missing file is marked", 1, QStringLiteral("gone.mp4"), {1}, 1},
        {"marked again: nothing new", 1, QStringLiteral("gone.mp4"), {1}, 0},
        {"present and unmarked: nothing", 2, QStringLiteral("here.mp4"), {1}, 0},
        {"back on disk: unmarked", 1, QStringLiteral("here.mp4"), {}, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Drops earlier signals so that the count covers this step alone.
        published.clear();
        holder->files().revalidateFile(s.id, folder, s.file);
        EXPECT_EQ(holder->state().fileMissingIds, s.missing);
        EXPECT_EQ(published.size(), s.publishes);
    }
}

TEST_F(QueueControlTest, BulkOperationsActOnEligibleDownloadsInListOrder)
{
    const qint64 paused = createWithStatus(DownloadStatus::paused, QStringLiteral("p.mp4")).id;
    const qint64 running = createWithStatus(DownloadStatus::downloading, QStringLiteral("r.mp4")).id;
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    makeHolder();
    ASSERT_TRUE(idle());
    // Of the three ids only the running one can be paused. The already paused and the unknown id
    // are skipped, not counted as refused, so notAccepted stays 0.
    const DownloadBulkOperations::BulkCount paused1 = awaitTask(holder->bulk().bulkPause({paused, running, 424242}));
    EXPECT_EQ(paused1.accepted, 1);
    EXPECT_EQ(paused1.notAccepted, 0);
    EXPECT_EQ(read(running).status, DownloadStatus::paused);
    ASSERT_TRUE(idle());
    awaitTask(holder->bulk().pauseAllDownloads());  // nothing downloading any more: counts 0

    // The database itself refuses to let this row go.
    const qint64 failing = createWithStatus(DownloadStatus::failed, QStringLiteral("locked.mp4")).id;
    // The triggers abort each update or delete of this one row, so its deletion fails in the
    // database while the other ids in the same batch go on.
    awaitFuture(database->run<qint64>([failing](db::SqliteConnection& c) {
        c.executeScript(QStringLiteral("CREATE TRIGGER keep_update BEFORE UPDATE ON downloads WHEN OLD.id = %1 BEGIN "
                                       "SELECT RAISE(ABORT, 'row is locked'); END; "
                                       "CREATE TRIGGER keep_delete BEFORE DELETE ON downloads WHEN OLD.id = %1 BEGIN "
                                       "SELECT RAISE(ABORT, 'row is locked'); END;")
                            .arg(failing));
        return qint64(0);
    }));
    ASSERT_TRUE(idle());
    const qint64 done = createWithStatus(DownloadStatus::completed, QStringLiteral("done.mp4")).id;
    ASSERT_TRUE(idle());
    const QList<QString> shown = shownDuring([&] {
        // Only the completed download goes, giving 1 success and 2 failures. Errors follow the
        // order of the ids passed in, so the paused one comes first and the locked one last.
        const BatchResult result = awaitTask(holder->bulk().bulkDelete({paused, failing, done}, false));
        EXPECT_EQ(result.succeeded, 1);
        EXPECT_EQ(result.failed, 2);
        // Leaves only this lambda when it fails; the checks after shownDuring still run.
        ASSERT_EQ(result.errors.size(), 2);
        // A paused download keeps its engine's work: it is refused, not deleted under it.
        EXPECT_TRUE(result.errors.first().startsWith(
            QStringLiteral("Delete #%1: Download cannot be deleted in current state: ").arg(paused)))
            << result.errors.first().toStdString();
        EXPECT_TRUE(result.errors.last().startsWith(QStringLiteral("Delete #%1: ").arg(failing)))
            << result.errors.last().toStdString();
    });
    // Two failed ids still lead to one shown error for the whole batch.
    EXPECT_EQ(shown.size(), 1);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(holderSees(paused, DownloadStatus::paused));
    EXPECT_FALSE(holderSees(done, DownloadStatus::completed));
    // The bulk calls must leave no held starts, replays or armed timers behind.
    const auto p = holder->pending();
    EXPECT_TRUE(p.retainedExplicitStarts.isEmpty());
    EXPECT_TRUE(p.pendingRecoveryReplays.isEmpty());
    EXPECT_FALSE(p.queueKickArmed || p.breakerHoldArmed || p.networkRetryArmed);
}

TEST_F(QueueControlTest, ClearingCompletedLeavesFailedAndPausedAlone)
{
    const qint64 done = createWithStatus(DownloadStatus::completed, QStringLiteral("d.mp4")).id;
    const qint64 failed = createWithStatus(DownloadStatus::failed, QStringLiteral("f.mp4")).id;
    const qint64 paused = createWithStatus(DownloadStatus::paused, QStringLiteral("p.mp4")).id;
    makeHolder();
    ASSERT_TRUE(idle());
    awaitTask(holder->bulk().deleteCompletedDownloads());
    // Waits for the published list to shrink from 3 to 2. The size also proves that the row is
    // gone, since holderSees alone would be false for a mere change of status.
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 2; }));
    EXPECT_FALSE(holderSees(done, DownloadStatus::completed));
    EXPECT_TRUE(holderSees(failed, DownloadStatus::failed));
    EXPECT_TRUE(holderSees(paused, DownloadStatus::paused));
}

} // namespace

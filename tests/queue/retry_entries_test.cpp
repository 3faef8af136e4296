/*
 * Runs the retries a user asks for by hand through the holder, and checks the records they leave
 * in the database. The first test compares what each entry keeps of the stopped run; the second
 * follows accepted retries that have to wait for a slot. Automatic starts are switched off
 * throughout, yet an accepted retry still starts once there is room. Tests make the holder
 * themselves and let it settle before they ask for a retry, and wait for the repository's runs to
 * end before they reuse a record.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "core/database/queries/download_rows.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

class RetryEntriesTest : public QueueHolderTest {
protected:
    RetryEntriesTest()
    {
        setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    }
    // A download that stopped part way: some bytes in its workspace, one attempt used.
    DownloadEntity stopped(DownloadStatus status, const QString& filename)
    {
        // The values serve as marks for later: a resumed attempt still shows 500 bytes and the
        // workspace path, a fresh one shows 0 and no path, and a count of 2 means an attempt was
        // used.
        const DownloadEntity d = create(download_method::ytdlp, filename);
        setColumn(d.id, QStringLiteral("downloaded_bytes"), 500);
        setColumn(d.id, QStringLiteral("total_bytes"), 1000);
        setColumn(d.id, QStringLiteral("temp_dir_path"), env.path(QStringLiteral("work-") + filename));
        setColumn(d.id, QStringLiteral("retry_count"), 1);
        setColumn(d.id, QStringLiteral("error_message"), QStringLiteral("serverError:HTTP Error 503"));
        setStatus(d.id, status);
        return read(d.id);
    }
    // Waits until the repository no longer reports a retry running for these ids, so that no run
    // goes on past the point where the test needs the records to itself.
    void finishEngineRuns(const QList<qint64>& ids)
    {
        for (qint64 id : ids)
            EXPECT_TRUE(settle([&] { return !repository->isRetryRunning(id); }));
    }
};

// Each explicit entry runs the repository's retry through the holder; they differ in what the
// attempt keeps of the stopped run.
TEST_F(RetryEntriesTest, EachEntryRetriesWithItsOwnBudgetAndRestartRules)
{
    using Entry = QCoro::Task<bool> (DownloadRetries::*)(qint64);
    // The entry is a pointer to a member function, which lets one loop drive three different
    // methods with the same checks.
    struct Case {
        const char* name;
        Entry entry;
        DownloadStatus from;
        bool accepted;
        int retryCount;
        qint64 downloadedBytes;
        bool keepsWorkspace;
    };
    const QList<Case> cases{
        {"a retry uses an attempt and resumes", &DownloadRetries::retryDownloadAccepted, DownloadStatus::failed, true, 2, 500, true},
        {"a cancelled download may be retried by hand", &DownloadRetries::retryDownloadAccepted, DownloadStatus::cancelled, true, 2, 500, true},
        {"a complete download is not retried", &DownloadRetries::retryDownloadAccepted, DownloadStatus::completed, false, 1, 500, true},
        {"a missing file starts from nothing", &DownloadRetries::redownloadMissingFileAccepted, DownloadStatus::completed, true, 2, 0, false},
        {"a deferred live start uses no attempt", &DownloadRetries::resumeDeferredLiveDownload, DownloadStatus::failed, true, 1, 500, true},
    };
    // The holder is made and settled while there are no records, so its start-up work is over
    // before the stopped downloads appear.
    makeHolder();
    ASSERT_TRUE(idle());
    QList<qint64> started;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own filename and, through it, its own workspace path,
        // such as work-entry0.mp4.
        const DownloadEntity d = stopped(c.from, QStringLiteral("entry%1.mp4").arg(n++));
        ASSERT_TRUE(idle());
        // The inner parentheses are needed: a call binds tighter than the member pointer operator.
        const bool accepted = awaitTask((holder->retries().*c.entry)(d.id));
        EXPECT_EQ(accepted, c.accepted);
        if (accepted) {
            // Acceptance is reported separately from the start, so the status is waited for
            // instead of being read at once.
            ASSERT_TRUE(settle([&] { return read(d.id).status == DownloadStatus::downloading; }));
            started << d.id;
        } else {
            EXPECT_EQ(holder->state().error, QStringLiteral("This download is already complete."));
            EXPECT_EQ(read(d.id).status, c.from);
        }
        const DownloadEntity after = read(d.id);
        EXPECT_EQ(after.retryCount, c.retryCount);
        EXPECT_EQ(after.downloadedBytes, c.downloadedBytes);
        EXPECT_EQ(after.tempDirPath.has_value(), c.keepsWorkspace);
        // Holds for both outcomes: a started retry has left the waiting set and a refused one
        // never stays in it.
        EXPECT_FALSE(holder->pending().pendingRecoveryReplays.contains(d.id));
    }
    finishEngineRuns(started);
}

// With every slot taken a retry is accepted and waits; it starts when a slot opens, unless the
// user deleted the download meanwhile. A retry while downloads are limited to Wi-Fi and the
// connection is not Wi-Fi is refused.
TEST_F(RetryEntriesTest, ARetryWaitsForASlotAndTheUsersLaterActionWins)
{
    setSettings([](SettingsState& s) { s.maxConcurrentDownloads = 1; });
    // With a limit of 1 this record takes the only slot, so neither of the two stopped downloads
    // can start yet.
    const DownloadEntity running = createWithStatus(DownloadStatus::downloading, QStringLiteral("running.mp4"));
    const DownloadEntity waiting = stopped(DownloadStatus::failed, QStringLiteral("waiting.mp4"));
    const DownloadEntity dropped = stopped(DownloadStatus::failed, QStringLiteral("dropped.mp4"));
    makeHolder();
    ASSERT_TRUE(idle());

    const DownloadBulkOperations::BulkCount count = awaitTask(holder->bulk().bulkRetry({dropped.id, waiting.id, running.id}));
    // Three ids go in and two are accepted with none refused: an ineligible download is counted in
    // neither number.
    EXPECT_EQ(count.accepted, 2);
    EXPECT_EQ(count.notAccepted, 0) << "the running download is not eligible";
    // A waiting retry is known only by its id in this set; its record keeps the failed status and
    // the old count until the start.
    EXPECT_EQ(holder->pending().pendingRecoveryReplays, (QSet<qint64>{waiting.id, dropped.id}));
    EXPECT_EQ(read(waiting.id).status, DownloadStatus::failed);
    EXPECT_EQ(read(waiting.id).retryCount, 1) << "no attempt is used before the start";

    awaitTask(holder->control().deleteDownload(dropped.id));
    // Deleting has to take the id out of the set as well, or the slot opened next could go to a
    // download the user dropped.
    EXPECT_EQ(holder->pending().pendingRecoveryReplays, QSet<qint64>{waiting.id});

    // Completing the running record frees the slot, and the holder has to notice this without
    // being asked again.
    setStatus(running.id, DownloadStatus::completed);
    ASSERT_TRUE(settle([&] { return read(waiting.id).status == DownloadStatus::downloading; }));
    EXPECT_EQ(read(waiting.id).retryCount, 2);
    EXPECT_TRUE(holder->pending().pendingRecoveryReplays.isEmpty());
    // The run has to be over before the record is set back to failed, since a status written by
    // the run could otherwise replace it.
    finishEngineRuns({waiting.id});

    setStatus(waiting.id, DownloadStatus::failed);
    // Nothing occupies the slot any more, so the connection rule is the one thing left that can
    // refuse this retry.
    setSettings([](SettingsState& s) { s.wifiOnlyMode = true; });
    onWifi = false;
    ASSERT_TRUE(idle());
    EXPECT_FALSE(awaitTask(holder->retries().retryDownloadAccepted(waiting.id)));
    EXPECT_EQ(read(waiting.id).status, DownloadStatus::failed);
    EXPECT_TRUE(holder->state().error.has_value());
}

} // namespace

#include <gtest/gtest.h>

#include "core/database/queries/download_rows.h"
#include "features/browser/data/handoff/browser_intent_journal.h"

#include "database_queries/download_query_fixture.h"
#include "support/await.h"
#include "support/fake_clock.h"

using namespace tarvo;
using test::awaitFuture;
using Status = BrowserIntentClaimStatus;

namespace {

class BrowserIntentJournalTest : public test::DownloadQueryTest {
protected:
    const QString intent = QStringLiteral("intent_") + QString(24, QLatin1Char('a'));
    const QString envelope = QStringLiteral("{\"intent\":{},\"recipe\":{}}");

    BrowserIntentClaim claim(const QString& id, const QString& handoff = QStringLiteral("h1"),
                             const QString& json = {})
    {
        return awaitFuture(journal.claim(json.isEmpty() ? envelope : json, handoff, 2, id));
    }
    qint64 downloadFor(const QString& id)
    {
        auto values = download(QStringLiteral("http://127.0.0.1/a.mp4"));
        values.browserIntentId = id;
        return rawDownload(values);
    }
    QString state() { return text("SELECT state FROM browser_intent_journal_entries WHERE intent_id = ?", {intent}); }
    void age(qint64 seconds)
    {
        exec("UPDATE browser_intent_journal_entries SET updated_at = ?", {clock.now().toSecsSinceEpoch() - seconds});
    }

    test::FakeClock clock;
    BrowserIntentJournal journal{*db, clock.timeSource()};
};

TEST_F(BrowserIntentJournalTest, ClaimsHandOutOneAttemptAtATime)
{
    EXPECT_EQ(claim(intent), (BrowserIntentClaim{.status = Status::acquired, .attempt = 1}));
    EXPECT_EQ(claim(intent).status, Status::inProgress);
    EXPECT_EQ(claim(intent, "h1", "{\"recipe\":{},\"intent\":{}}").status, Status::conflict);
    // Another intent under a stored hand-off id writes nothing.
    EXPECT_EQ(claim(QStringLiteral("intent_") + QString(24, QLatin1Char('b'))).status, Status::conflict);
    EXPECT_EQ(count("browser_intent_journal_entries"), 1);

    // Taken over only once 900 s old.
    age(899);
    EXPECT_EQ(claim(intent).status, Status::inProgress);
    age(900);
    EXPECT_EQ(claim(intent), (BrowserIntentClaim{.status = Status::acquired, .attempt = 2}));
    // The slow first worker can no longer record its outcome.
    EXPECT_FALSE(awaitFuture(journal.markFailed(intent, "late", 1)));
    EXPECT_TRUE(awaitFuture(journal.markFailed(intent, QString(1025, QLatin1Char('e')), 2)));
    EXPECT_EQ(state(), "failed");
    EXPECT_EQ(text("SELECT last_error FROM browser_intent_journal_entries").size(), 1024);
    EXPECT_EQ(claim(intent), (BrowserIntentClaim{.status = Status::acquired, .attempt = 3}));
    EXPECT_TRUE(awaitFuture(journal.markFailed(intent, QString(1024, QLatin1Char('e')), 3)));
    EXPECT_EQ(text("SELECT last_error FROM browser_intent_journal_entries").size(), 1024);
    EXPECT_EQ(claim(intent).status, Status::exhausted);
}

TEST_F(BrowserIntentJournalTest, AnExistingDownloadIsTheTruth)
{
    // No row yet: answered from the download, and still no row.
    const qint64 existing = downloadFor(intent);
    EXPECT_EQ(claim(intent), (BrowserIntentClaim{.status = Status::alreadyQueued, .downloadId = existing}));
    EXPECT_EQ(count("browser_intent_journal_entries"), 0);
    exec("DELETE FROM downloads");

    ASSERT_EQ(claim(intent).attempt, 1);
    EXPECT_FALSE(awaitFuture(journal.markQueued(intent, 99, 1)));
    const qint64 id = downloadFor(intent);
    EXPECT_FALSE(awaitFuture(journal.markQueued(intent, id, 2)));
    EXPECT_FALSE(awaitFuture(journal.markFailed(intent, "lost", 1)));
    EXPECT_EQ(state(), "processing");
    EXPECT_TRUE(awaitFuture(journal.markQueued(intent, id, 1)));
    EXPECT_EQ(state(), "queued");
    EXPECT_EQ(claim(intent), (BrowserIntentClaim{.status = Status::alreadyQueued, .downloadId = id}));

    // The download deleted: the intent may produce a new one.
    exec("DELETE FROM downloads");
    EXPECT_EQ(text("SELECT quote(download_id) FROM browser_intent_journal_entries"), "NULL");
    EXPECT_EQ(awaitFuture(journal.reconcileQueuedDownload(intent)), std::nullopt);
    EXPECT_EQ(claim(intent).attempt, 2);
    const qint64 again = downloadFor(intent);
    EXPECT_EQ(awaitFuture(journal.reconcileQueuedDownload(intent)), again);
    EXPECT_EQ(state(), "queued");
}

TEST_F(BrowserIntentJournalTest, SweepKeepsWhatMayStillBeClaimed)
{
    const QString failed = QStringLiteral("intent_") + QString(24, QLatin1Char('c'));
    const QString exhausted = QStringLiteral("intent_") + QString(24, QLatin1Char('d'));
    claim(intent, "h-q");
    downloadFor(intent);
    awaitFuture(journal.reconcileQueuedDownload(intent));
    claim(failed, "h-f");
    awaitFuture(journal.markFailed(failed, "x", 1));
    exec("UPDATE browser_intent_journal_entries SET attempts = 2 WHERE intent_id = ?", {failed});
    claim(exhausted, "h-e");
    awaitFuture(journal.markFailed(exhausted, "x", 1));
    exec("UPDATE browser_intent_journal_entries SET attempts = 3 WHERE intent_id = ?", {exhausted});

    age(604800);
    claim(QStringLiteral("intent_") + QString(24, QLatin1Char('e')), "h-new");
    EXPECT_EQ(count("browser_intent_journal_entries"), 4);
    age(604801);
    claim(QStringLiteral("intent_") + QString(24, QLatin1Char('f')), "h-new2");
    // The queued and the exhausted row went; the failed one with attempts left and the
    // processing ones stay.
    EXPECT_EQ(text("SELECT group_concat(handoff_id, ',') FROM (SELECT handoff_id FROM "
                   "browser_intent_journal_entries ORDER BY handoff_id)"),
              "h-f,h-new,h-new2");
}

} // namespace

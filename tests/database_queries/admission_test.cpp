/*
 * Drives the admission of discovered subscription items through its states on a real database
 * file. An item is claimed by tryBeginSubscriptionAdmission, then leaves "admitting" through
 * completion, failure or reset, and recovery settles the claims that a restart left open. Each
 * test inserts items with item(), calls the query functions and reads the outcome back through
 * stateOf() as one string or through pending() as an ordered list. Item times and the "now" given
 * to the pending query are derived from kNow, so the windows do not move with the clock.
 */
#include <gtest/gtest.h>
#include "core/database/queries/automatic_download_admission.h"

#include "database_queries/download_query_fixture.h"

using namespace tarvo;
using namespace tarvo::db;
using test::awaitFuture;

namespace {

// 10:00 UTC on a day D.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC);

// The base constructor has already opened the database when this constructor body runs, so the
// body can insert the source row that item() falls back on.
class AdmissionTest : public test::DownloadQueryTest {
protected:
    AdmissionTest()
    {
        source = sourceNamed(QStringLiteral("UCsource"));
        // 2026-03-07 10:00 UTC. This is well before the start of the 24 hour window, so the enable
        // time and the publication window can be tested independently.
        enabledAt = kNow.addDays(-3);
    }
    qint64 sourceNamed(const QString& channelId)
    {
        // The closure copies channelId, so it does not depend on the caller's string while the
        // work is pending. The result is the id of the new row.
        return awaitFuture(db->run<qint64>([=](SqliteConnection& c) {
            return insertInto(c, SubscribedChannelsCompanion{.channelId = channelId,
                                                             .channelName = QStringLiteral("Source"),
                                                             .webpageUrl = QStringLiteral("https://s.test/") + channelId,
                                                             .watchMode = QStringLiteral("notifyAndAutoDownload")});
        }));
    }
    qint64 item(const QString& remoteId, std::optional<QDateTime> publishedAt, QDateTime discoveredAt,
                const QString& state = QStringLiteral("notRequested"), std::optional<QString> code = {},
                std::optional<qint64> from = {})
    {
        // `this` is captured for the `source` member. Waiting for the future here keeps the
        // fixture alive for as long as the closure needs it.
        return awaitFuture(db->run<qint64>([=, this](SqliteConnection& c) {
            return insertInto(c, SubscriptionDiscoveredItemsCompanion{
                                     .subscriptionId = from.value_or(source),
                                     .remoteMediaId = remoteId,
                                     .sourceUrl = QStringLiteral("https://s.test/watch/") + remoteId,
                                     .title = remoteId,
                                     .publishedAt = publishedAt,
                                     .discoveredAt = discoveredAt,
                                     .admissionState = state,
                                     .lastAdmissionErrorCode = code});
        }));
    }
    QString stateOf(qint64 id)
    {
        // Gives state, error code and download id as one string, for example
        // "failed/interrupted/-". The coalesce calls are needed because joining with NULL in SQL
        // yields NULL, which would lose the whole string.
        return text("SELECT admission_state || '/' || coalesce(last_admission_error_code, '-') || '/' || "
                    "coalesce(download_id, '-') FROM subscription_discovered_items WHERE id = ?",
                    {id});
    }
    // The start of the UTC day on which now minus the lookback falls, as the feature computes it.
    static QDateTime earliestPublished(int lookbackHours)
    {
        // From 10:00 on 10 March, 24 hours back is 10:00 on 9 March, so the result is 9 March
        // 00:00. One hour back is still 10 March, so the result is 10 March 00:00.
        return QDateTime(kNow.addSecs(-3600 * lookbackHours).date(), QTime(0, 0), Qt::UTC);
    }
    // Returns the remote ids in the order the query delivers them. Comparing the list therefore
    // checks the order as well as the membership, which is why the tests space their discovery
    // times one second apart.
    QStringList pending(int lookbackHours = 24)
    {
        QStringList ids;
        for (const auto& [i, s] : awaitFuture(getPendingSubscriptionAutoDownloadItems(
                 *db, earliestPublished(lookbackHours), enabledAt, kNow, source))) {
            // Every item comes paired with its subscription, and both must belong to the source
            // that was asked for.
            EXPECT_EQ(s.id, source);
            ids << i.remoteMediaId;
        }
        return ids;
    }

    qint64 source = 0;
    QDateTime enabledAt;
};

TEST_F(AdmissionTest, AnItemIsAdmittedAtMostOnce)
{
    const qint64 id = item(QStringLiteral("v1"), kNow.addSecs(-60), kNow.addSecs(-60));
    // Two admissions at the same moment, say the automatic pass and the user's pick.
    auto automatic = tryBeginSubscriptionAdmission(*db, id);
    // Sent before the first future is awaited, so both claims are under way together.
    auto manual = tryBeginSubscriptionAdmission(*db, id);
    // Two booleans differ only when exactly one is true, so this holds whichever of the two claims
    // wins.
    EXPECT_NE(awaitFuture(automatic), awaitFuture(manual));
    EXPECT_EQ(stateOf(id), QStringLiteral("admitting/-/-"));
    // An item that is already admitting refuses a further claim.
    EXPECT_FALSE(awaitFuture(tryBeginSubscriptionAdmission(*db, id)));
    // An unknown id gives false and not an exception.
    EXPECT_FALSE(awaitFuture(tryBeginSubscriptionAdmission(*db, 999)));

    // The first row of the empty table gets id 1. That is the download id passed to the completion
    // and read back at the end of "admitted/-/1".
    exec(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) VALUES ('u', 'f', 'p', 'queued')"));
    awaitFuture(completeSubscriptionAdmission(*db, 1, id));
    EXPECT_EQ(stateOf(id), QStringLiteral("admitted/-/1"));
    EXPECT_FALSE(awaitFuture(tryBeginSubscriptionAdmission(*db, id))) << "admitted is final";
    // Reset must leave an admitted item and its download link alone, and so must the recovery
    // below, which counts 0 changed items.
    awaitFuture(resetSubscriptionAdmission(*db, id));
    EXPECT_EQ(stateOf(id), QStringLiteral("admitted/-/1"));
    EXPECT_EQ(awaitFuture(recoverInterruptedSubscriptionAdmissions(*db)), 0);
    // By its times the item is well inside both windows, so only its state keeps it off the list.
    EXPECT_TRUE(pending().isEmpty());

    // Deleting the download clears the link; the item stays admitted.
    exec(QStringLiteral("DELETE FROM downloads"));
    // With the link gone, the state alone has to stop the next claim. If admission looked only at
    // the download id, a deleted download would be fetched again.
    EXPECT_EQ(stateOf(id), QStringLiteral("admitted/-/-"));
    EXPECT_FALSE(awaitFuture(tryBeginSubscriptionAdmission(*db, id)));
}

TEST_F(AdmissionTest, FailuresResetsAndTheirEffectOnPendingItems)
{
    // Ten minutes before kNow, so all three items are inside the windows and only state and error
    // code decide which are listed.
    const QDateTime t = kNow.addSecs(-600);
    const qint64 failedHard = item(QStringLiteral("hard"), t, t, QStringLiteral("failed"), QStringLiteral("admission_failed"));
    const qint64 failedSoft = item(QStringLiteral("soft"), t, t.addSecs(1), QStringLiteral("failed"), QStringLiteral("interrupted"));
    const qint64 manual = item(QStringLiteral("manual"), t, t.addSecs(2));
    EXPECT_EQ(pending(), (QStringList{"soft", "manual"})) << "only an interrupted failure is offered again";

    // A manual admission may still take the hard failure; beginning clears its code.
    EXPECT_TRUE(awaitFuture(tryBeginSubscriptionAdmission(*db, failedHard)));
    EXPECT_EQ(stateOf(failedHard), QStringLiteral("admitting/-/-"));
    // A failure may carry no code. It shows as "failed/-/-" and, like "admission_failed", does not
    // put the item back on the pending list checked further down.
    awaitFuture(failSubscriptionAdmission(*db, std::nullopt, failedHard));
    EXPECT_EQ(stateOf(failedHard), QStringLiteral("failed/-/-"));
    awaitFuture(resetSubscriptionAdmission(*db, failedHard));
    EXPECT_EQ(stateOf(failedHard), QStringLiteral("failed/-/-")) << "reset moves only an admitting item";

    // The manual path without a download returns the item to notRequested.
    EXPECT_TRUE(awaitFuture(tryBeginSubscriptionAdmission(*db, manual)));
    // `manual` is missing because it is admitting, and `hard` because its failure is not marked
    // interrupted.
    EXPECT_EQ(pending(), (QStringList{"soft"}));
    awaitFuture(resetSubscriptionAdmission(*db, manual));
    EXPECT_EQ(stateOf(manual), QStringLiteral("notRequested/-/-"));

    // The automatic path without a download fails it as interrupted: pending again.
    EXPECT_TRUE(awaitFuture(tryBeginSubscriptionAdmission(*db, failedSoft)));
    awaitFuture(failSubscriptionAdmission(*db, QStringLiteral("interrupted"), failedSoft));
    // `soft` comes first again: the order follows the discovery time, not the time of the last
    // failure.
    EXPECT_EQ(pending(), (QStringList{"soft", "manual"}));
    // Failing an unknown id must complete quietly. An exception would come out of awaitFuture and
    // fail the test.
    awaitFuture(failSubscriptionAdmission(*db, QStringLiteral("x"), 999));
}

TEST_F(AdmissionTest, AnAdmissionCutShortByARestartIsOfferedAgain)
{
    const QDateTime t = kNow.addSecs(-600);
    const qint64 first = item(QStringLiteral("a"), t, t);
    const qint64 second = item(QStringLiteral("b"), t, t.addSecs(1));
    const qint64 untouched = item(QStringLiteral("c"), t, t.addSecs(2));
    EXPECT_TRUE(awaitFuture(tryBeginSubscriptionAdmission(*db, first)));
    EXPECT_TRUE(awaitFuture(tryBeginSubscriptionAdmission(*db, second)));
    // Items being admitted are not offered, so a second pass cannot pick them up while the first
    // is at work.
    EXPECT_EQ(pending(), (QStringList{"c"}));

    // Closing and reopening does not settle open claims by itself. They stay "admitting", and off
    // the pending list, until recovery is called.
    restart();
    EXPECT_EQ(stateOf(first), QStringLiteral("admitting/-/-")) << "the end of the process left it admitting";
    // The count covers the items taken out of "admitting": `a` and `b`, but not `c`, which was
    // never claimed.
    EXPECT_EQ(awaitFuture(recoverInterruptedSubscriptionAdmissions(*db)), 2);
    EXPECT_EQ(stateOf(first), QStringLiteral("failed/interrupted/-"));
    EXPECT_EQ(stateOf(second), QStringLiteral("failed/interrupted/-"));
    EXPECT_EQ(stateOf(untouched), QStringLiteral("notRequested/-/-"));
    EXPECT_EQ(pending(), (QStringList{"a", "b", "c"}));
    // A second recovery finds nothing left to do, so repeating the call is harmless.
    EXPECT_EQ(awaitFuture(recoverInterruptedSubscriptionAdmissions(*db)), 0);
    EXPECT_TRUE(awaitFuture(tryBeginSubscriptionAdmission(*db, first))) << "and can be admitted again";
}

// Recovery links an interrupted item to a download when the URL or source URL matches, the
// download is not older than the claim and no other item holds it. Four claimed items cover two
// matches and two near misses.
TEST_F(AdmissionTest, AnInterruptedAdmissionWhoseDownloadExistsCompletesWithItInsteadOfASecondCopy)
{
    const QDateTime t = kNow.addSecs(-600);
    const qint64 madeForIt = item(QStringLiteral("made"), t, t);
    const qint64 bySource = item(QStringLiteral("by-source"), t, t.addSecs(1));
    const qint64 olderCopy = item(QStringLiteral("older"), t, t.addSecs(2));
    const qint64 claimed = item(QStringLiteral("claimed"), t, t.addSecs(3));
    // Starts as admitted, so recovery does not count it. Its only role is to hold the download
    // whose URL matches `claimed`.
    const qint64 owner = item(QStringLiteral("owner"), t, t.addSecs(4), QStringLiteral("admitted"));
    for (const qint64 id : {madeForIt, bySource, olderCopy, claimed})
        ASSERT_TRUE(awaitFuture(tryBeginSubscriptionAdmission(*db, id)));
    // Puts every claim at the same known moment, 1000. A download created at 1000 or later can
    // then belong to the claim, while one from 999 cannot.
    exec(QStringLiteral("UPDATE subscription_discovered_items SET updated_at = 1000"));
    const auto download = [&](const QString& url, const QString& source, qint64 createdAt) {
        // The two-argument arg() fills both texts in one step, so a percent sign inside the URL is
        // not taken for a placeholder. The creation time then fills the remaining %3.
        exec(QStringLiteral("INSERT INTO downloads (url, source_url, filename, save_path, status, created_at) "
                            "VALUES ('%1', '%2', 'f', 'p', 'queued', %3)")
                 .arg(url, source)
                 .arg(createdAt));
        // Each insert is awaited before this query runs and nothing is deleted, so the highest id
        // is the row just written.
        return qint64(text("SELECT MAX(id) FROM downloads").toLongLong());
    };
    const qint64 made = download(QStringLiteral("https://s.test/watch/made"), QString(), 1000);
    // Only source_url matches here, as url points at the media file itself.
    const qint64 viaSource = download(QStringLiteral("https://cdn.test/by-source.mp4"), QStringLiteral("https://s.test/watch/by-source"), 1001);
    download(QStringLiteral("https://s.test/watch/older"), QString(), 999);
    const qint64 taken = download(QStringLiteral("https://s.test/watch/claimed"), QString(), 1002);
    // The download matches `claimed` by URL and by time, so this link is the only thing that rules
    // it out.
    exec(QStringLiteral("UPDATE subscription_discovered_items SET download_id = %1 WHERE id = %2").arg(taken).arg(owner));

    restart();
    // All four interrupted items count, the two completed with a download and the two marked as
    // failed.
    EXPECT_EQ(awaitFuture(recoverInterruptedSubscriptionAdmissions(*db)), 4);
    EXPECT_EQ(stateOf(madeForIt), QStringLiteral("admitted/-/%1").arg(made));
    EXPECT_EQ(stateOf(bySource), QStringLiteral("admitted/-/%1").arg(viaSource));
    EXPECT_EQ(stateOf(olderCopy), QStringLiteral("failed/interrupted/-")) << "a download from before the admission";
    EXPECT_EQ(stateOf(claimed), QStringLiteral("failed/interrupted/-")) << "another item's download";
    // Only the items without a download of their own are offered again. Listing `made` or
    // `by-source` here would lead to a second copy.
    EXPECT_EQ(pending(), (QStringList{"older", "claimed"}));
}

TEST_F(AdmissionTest, PendingItemsRespectTheWindowsTheSourceAndTheLimit)
{
    // 2026-03-09 00:00 UTC, the same value earliestPublished(24) gives. The items below sit on or
    // one second beyond each limit, with rising discovery times so the expected order is the order
    // of insertion.
    const QDateTime dayBefore = QDateTime(kNow.date().addDays(-1), QTime(0, 0), Qt::UTC);
    // Discovered one second too early. The next item, found exactly at the enable time, is
    // included.
    item(QStringLiteral("before-enable"), kNow.addSecs(-60), enabledAt.addSecs(-1));
    item(QStringLiteral("at-enable"), kNow.addSecs(-60), enabledAt);
    // Without a publication date an item cannot be placed in the window, so it is left out.
    item(QStringLiteral("no-date"), std::nullopt, enabledAt.addSecs(1));
    item(QStringLiteral("too-old"), dayBefore.addSecs(-1), enabledAt.addSecs(2));
    item(QStringLiteral("day-start"), dayBefore, enabledAt.addSecs(3));
    // Published one second after kNow and therefore excluded, while an item published exactly at
    // kNow is included.
    item(QStringLiteral("future"), kNow.addSecs(1), enabledAt.addSecs(4));
    item(QStringLiteral("now"), kNow, enabledAt.addSecs(5));
    item(QStringLiteral("other-source"), kNow, enabledAt.addSecs(6), QStringLiteral("notRequested"), std::nullopt,
         sourceNamed(QStringLiteral("UCother")));
    // With a 24 hour lookback at 10:00 UTC on day D, publication from 00:00 UTC on day D-1 counts.
    EXPECT_EQ(pending(24), (QStringList{"at-enable", "day-start", "now"}));
    // One hour back from 10:00 is the same day, so the window starts at 00:00 on 10 March. That
    // drops `day-start`, while `at-enable`, published at 09:59, stays.
    EXPECT_EQ(pending(1), (QStringList{"at-enable", "now"}));

    // Adds 25 items to the three already eligible, 28 in all. The index is padded to two digits,
    // giving bulk00 to bulk24.
    for (int i = 0; i < 25; ++i)
        item(QStringLiteral("bulk%1").arg(i, 2, 10, QLatin1Char('0')), kNow, enabledAt.addSecs(100 + i));
    const QStringList page = pending(24);
    ASSERT_EQ(page.size(), 20);
    EXPECT_EQ(page.first(), QStringLiteral("at-enable"));
    // The page holds 20 items: the three earlier ones and 17 bulk items, bulk00 to bulk16. The
    // limit keeps the earliest discovered.
    EXPECT_EQ(page.last(), QStringLiteral("bulk16"));
}

} // namespace

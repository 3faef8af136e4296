/*
 * Runs the queries for data kept beside a download: conversion jobs, tags, settings and browser
 * intent journal entries. Each query hands back a future that is awaited before the next step, so
 * later checks see the earlier writes. Rows that the tests need in a particular state are written
 * with plain SQL, and the query under test then reads them. The tag test also listens to a watch,
 * whose signals arrive through the event loop and have to be waited for.
 */
#include <gtest/gtest.h>
#include "core/database/queries/conversion_job_queries.h"
#include "core/database/queries/download_rows.h"
#include "core/database/queries/download_tag_queries.h"
#include "core/database/queries/settings_queries.h"

#include "database_queries/download_query_fixture.h"

using namespace tarvo;
using namespace tarvo::db;
using test::awaitFuture;

namespace {

class DownloadSideQueriesTest : public test::DownloadQueryTest {
protected:
    // Every call uses the same address, so tests that call it twice depend on two downloads being
    // allowed to share one.
    qint64 newDownload() { return awaitFuture(insertDownload(*db, download(QStringLiteral("https://v.test/t")))); }
    // Tags are stored in call order, which the tag test uses to tell sorted results from unsorted
    // ones.
    void tag(qint64 downloadId, const QString& tag)
    {
        exec(QStringLiteral("INSERT INTO download_tags (download_id, tag) VALUES (?, ?)"), {downloadId, tag});
    }
    // Builds a queued job whose paths follow from its id: "a" reads /in/a.mkv and writes
    // /out/a.mp4. createdAt is in seconds and decides the list order; without a downloadId the job
    // is linked to no download.
    static ConversionJobsCompanion job(const QString& id, qint64 createdAt, std::optional<qint64> downloadId = {})
    {
        return ConversionJobsCompanion{.id = id,
                                       .inputPath = QStringLiteral("/in/%1.mkv").arg(id),
                                       .outputPath = QStringLiteral("/out/%1.mp4").arg(id),
                                       .inputFilename = id + QStringLiteral(".mkv"),
                                       .outputFilename = id + QStringLiteral(".mp4"),
                                       .status = QStringLiteral("queued"),
                                       .progress = 0.0,
                                       .configJson = QStringLiteral("{}"),
                                       .downloadId = downloadId,
                                       .createdAt = QDateTime::fromSecsSinceEpoch(createdAt)};
    }
};

TEST_F(DownloadSideQueriesTest, ConversionJobWritesKeepWhatTheyAreNotGiven)
{
    // This test creates no download, so 7 is just a number for the link count below to match.
    awaitFuture(insertConversionJob(*db, job(QStringLiteral("a"), 100, 7)));
    awaitFuture(insertConversionJob(*db, job(QStringLiteral("b"), 200)));
    // A repeated id must fail and not replace the row. Had it replaced it, "a" would carry time
    // 300 and come before "b" in the list below.
    EXPECT_THROW(awaitFuture(insertConversionJob(*db, job(QStringLiteral("a"), 300))), DatabaseException);
    ConversionJobs all = awaitFuture(getAllConversionJobs(*db));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, QStringLiteral("b")) << "newest first";

    const QDateTime started = QDateTime::fromSecsSinceEpoch(1000);
    const QDateTime completed = QDateTime::fromSecsSinceEpoch(2000);
    // Fills every optional field once, so the following calls can show that leaving them out does
    // not clear them.
    awaitFuture(updateConversionJobProgress(*db, QStringLiteral("a"), QStringLiteral("failed"), 0.5,
                                            {.outputSize = 42, .errorMessage = QStringLiteral("codec"),
                                             .startedAt = started, .completedAt = completed}));
    awaitFuture(updateConversionJobProgress(*db, QStringLiteral("a"), QStringLiteral("converting"), 0.75));
    // Passes a status and nothing else, so the progress of 0.75 from the call before has to
    // survive.
    awaitFuture(updateConversionJobStatus(*db, QStringLiteral("a"), QStringLiteral("queued")));
    awaitFuture(updateConversionJobOutputTarget(*db, QStringLiteral("a"), QStringLiteral("a (1).mp4"),
                                                QStringLiteral("/out/a (1).mp4")));
    // "a" is at index 1 because "b" was created later, at 200 against 100.
    const ConversionJob a = awaitFuture(getAllConversionJobs(*db))[1];
    EXPECT_EQ(a.status, QStringLiteral("queued"));
    EXPECT_DOUBLE_EQ(a.progress, 0.75);
    EXPECT_EQ(a.outputSize, 42);
    // The error text outlives the return to queued. It changes only when a call supplies a new
    // one, as the "disk" update below does.
    EXPECT_EQ(a.errorMessage, QStringLiteral("codec"));
    EXPECT_EQ(a.startedAt, started);
    EXPECT_EQ(a.completedAt, completed);
    EXPECT_EQ(a.outputFilename, QStringLiteral("a (1).mp4"));
    EXPECT_EQ(a.outputPath, QStringLiteral("/out/a (1).mp4"));
    awaitFuture(updateConversionJobStatus(*db, QStringLiteral("a"), QStringLiteral("failed"), QStringLiteral("disk")));
    EXPECT_EQ(awaitFuture(getAllConversionJobs(*db))[1].errorMessage, QStringLiteral("disk"));

    // Linked by download id, input or output path; a job matching twice counts once.
    EXPECT_EQ(awaitFuture(countConversionJobsLinkedTo(*db, 7, QStringLiteral("/out/a (1).mp4"))), 1);
    // "a" matches by download id 7 and "b" by its input path, which makes two different jobs.
    EXPECT_EQ(awaitFuture(countConversionJobsLinkedTo(*db, 7, QStringLiteral("/in/b.mkv"))), 2);
    EXPECT_EQ(awaitFuture(countConversionJobsLinkedTo(*db, 8, QStringLiteral("/nowhere"))), 0);

    // The result is the number of rows removed, so deleting a job that is already gone gives 0 and
    // is no error.
    EXPECT_EQ(awaitFuture(deleteConversionJob(*db, QStringLiteral("a"))), 1);
    EXPECT_EQ(awaitFuture(deleteConversionJob(*db, QStringLiteral("a"))), 0);
}

TEST_F(DownloadSideQueriesTest, TagMapFollowsEveryCommittedChangeIncludingCascadingDeletes)
{
    std::unique_ptr<WatchQuery> watch = watchAllTagsMap(*db);
    // The spy is attached before start, so the first result, the empty map, is not missed.
    QSignalSpy spy(watch.get(), &WatchQuery::changed);
    watch->start();
    ASSERT_TRUE(waitForCount(spy, 1));
    EXPECT_TRUE(spy.last().at(0).value<DownloadTagsMap>().isEmpty());

    const qint64 first = newDownload();
    const qint64 second = newDownload();
    tag(first, QStringLiteral("b"));
    tag(first, QStringLiteral("a"));
    tag(second, QStringLiteral("z"));
    // This query sorts the tags by name, although "b" was stored first. The map below keeps them
    // as stored, so the two expectations differ in order.
    EXPECT_EQ(awaitFuture(getTagsForDownload(*db, first)), (QStringList{"a", "b"}));
    EXPECT_TRUE(awaitFuture(getTagsForDownload(*db, 999)).isEmpty());
    const DownloadTagsMap full{{first, {"b", "a"}}, {second, {"z"}}};
    // How many signals the five writes cause is not fixed, so the loop waits for the content and
    // not for a count. It gives up after 100 waits of at most 100 ms, and the check after it then
    // reports the difference.
    for (int i = 0; i < 100 && spy.last().at(0).value<DownloadTagsMap>() != full; ++i)
        spy.wait(100);
    EXPECT_EQ(spy.last().at(0).value<DownloadTagsMap>(), full);

    // Deleting the download removes its tags through the foreign key, and the watch hears of it.
    const int before = spy.count();
    exec(QStringLiteral("DELETE FROM downloads WHERE id = ?"), {first});
    // The count was taken before the delete, so a signal that arrives at once is still counted.
    ASSERT_TRUE(waitForCount(spy, before + 1));
    // A download without tags has no key in the map at all, not a key with an empty list.
    EXPECT_EQ(spy.last().at(0).value<DownloadTagsMap>(), (DownloadTagsMap{{second, {"z"}}}));
}

TEST_F(DownloadSideQueriesTest, SettingsAndTheJournalEntryOfADownload)
{
    EXPECT_EQ(awaitFuture(getSetting(*db, QStringLiteral("subscription_scan_schedule"))), std::nullopt);
    awaitFuture(setSetting(*db, QStringLiteral("subscription_scan_schedule"), QStringLiteral("hourly")));
    awaitFuture(setSetting(*db, QStringLiteral("subscription_scan_schedule"), QStringLiteral("daily")));
    // The second write must update the existing row, so one row remains and it reads "daily".
    EXPECT_EQ(count(QStringLiteral("app_settings")), 1);
    EXPECT_EQ(awaitFuture(getSetting(*db, QStringLiteral("subscription_scan_schedule"))), QStringLiteral("daily"));
    awaitFuture(setSetting(*db, QStringLiteral("pelkin_library_root_operation_v1"), QString()));
    // An optional equals a plain value only when it holds one, so this shows that a setting stored
    // as QString() is still present, unlike the missing key above.
    EXPECT_EQ(awaitFuture(getSetting(*db, QStringLiteral("pelkin_library_root_operation_v1"))), QString());
    EXPECT_EQ(awaitFuture(deleteSetting(*db, QStringLiteral("subscription_scan_schedule"))), 1);
    EXPECT_EQ(awaitFuture(deleteSetting(*db, QStringLiteral("subscription_scan_schedule"))), 0);

    // A setting written in a transaction that fails is gone with it.
    EXPECT_THROW(awaitFuture(db->transaction<int>([](SqliteConnection& c) -> int {
                     // Writes through the connection handed to the callback, which makes the
                     // setting part of this transaction.
                     setSetting(c, QStringLiteral("pelkin_library_folder_delete_v1"), QStringLiteral("{}"));
                     // The exception undoes the write and also reaches the waiting caller with its
                     // type intact.
                     throw DatabaseException(DatabaseException::Kind::InvalidData, QStringLiteral("later step"));
                 })),
                 DatabaseException);
    EXPECT_EQ(awaitFuture(getSetting(*db, QStringLiteral("pelkin_library_folder_delete_v1"))), std::nullopt);

    const qint64 id = newDownload();
    EXPECT_FALSE(awaitFuture(getBrowserIntentJournalByDownloadId(*db, id)));
    // A row whose journal entry was never linked to it (the program ended between the two writes)
    // still finds its entry through its intent id; another intent's entry is not taken.
    const qint64 unlinked = newDownload();
    exec(QStringLiteral("UPDATE downloads SET browser_intent_id = 'i0' WHERE id = ?"), {unlinked});
    // At this point the journal holds just i9, while the download carries i0, so the lookup must
    // come back empty.
    exec(QStringLiteral("INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, handoff_version, "
                        "envelope_json, state) VALUES ('i9', 'h9', 1, '{}', 'processing')"));
    EXPECT_FALSE(awaitFuture(getBrowserIntentJournalByDownloadId(*db, unlinked)));
    exec(QStringLiteral("INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, handoff_version, "
                        "envelope_json, state) VALUES ('i0', 'h0', 1, '{}', 'processing')"));
    const std::optional<BrowserIntentJournalEntry> found = awaitFuture(getBrowserIntentJournalByDownloadId(*db, unlinked));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->intentId, QStringLiteral("i0"));
    // Here the entry names the download itself, so it is found by download_id without an intent id
    // being set on the row.
    exec(QStringLiteral("INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, handoff_version, "
                        "envelope_json, state, download_id) VALUES ('i1', 'h1', 1, '{}', 'queued', ?)"),
         {id});
    EXPECT_EQ(awaitFuture(getBrowserIntentJournalByDownloadId(*db, id))->intentId, QStringLiteral("i1"));
}

} // namespace

/*
 * Covers the writes that move an existing download along: guarded status changes, completion,
 * progress, retries, schedule, recurrence rule and hiding from the history. The allowed states
 * come from the feature's download_control rules, which writeStatus(), complete() and progress()
 * turn into the lists the queries expect. The tests therefore check rules and queries together,
 * and changing a rule can change results here. Effects on other tables, such as assets, history
 * counters, vault reservations and playlist sessions, are read back with plain SQL.
 */
#include <gtest/gtest.h>
#include "core/database/queries/download_rows.h"
#include "core/database/queries/download_state_writes.h"
#include "core/database/queries/media_identity_rows.h"

#include "database_queries/download_query_fixture.h"
#include "features/downloads/domain/services/download_control_rules.h"

using namespace tarvo;
using namespace tarvo::db;
using test::awaitFuture;

namespace {

class DownloadStateWritesTest : public test::DownloadQueryTest {
protected:
    // Starts each row with 1000 total bytes, 10 downloaded and the text "old error". The tests
    // write other values, so a write that went through can be told from one that was refused.
    qint64 make(const QString& status)
    {
        DownloadsCompanion v = download(QStringLiteral("https://v.test/s"), status);
        v.totalBytes = qint64(1000);
        v.downloadedBytes = qint64(10);
        v.errorMessage = std::optional<QString>(QStringLiteral("old error"));
        return awaitFuture(insertDownload(*db, v));
    }
    // The id must belong to an existing row, because the optional is dereferenced without a check.
    Download row(qint64 id) { return *awaitFuture(getDownloadById(*db, id)); }

    // The writes under the downloads feature's own guards, as the feature sends them.
    static QStringList names(const QList<DownloadStatus>& statuses)
    {
        QStringList out;
        for (DownloadStatus s : statuses)
            out << toDbString(s);
        return out;
    }
    // The guard depends on the status being written, not on the one the row holds. `onlyFrom`,
    // when set, lists the states the write may start from, and `never` lists the states it must
    // leave alone. Without `onlyFrom` every state outside `never` is accepted.
    QFuture<void> writeStatus(qint64 id, const QString& status, const std::optional<QString>& error)
    {
        const auto rule = download_control::statusWriteGuard(downloadStatusFromDbString(status));
        StatusGuard guard{rule.onlyFrom ? std::optional(names(*rule.onlyFrom)) : std::nullopt, names(rule.never)};
        return updateDownloadStatus(*db, id, status, error, guard);
    }
    // The result tells whether this call completed the download. A call that finds the row in a
    // state outside completableStatuses() gets false and changes nothing.
    QFuture<bool> complete(qint64 id, qint64 downloaded, qint64 total, std::optional<QString> filename = std::nullopt)
    {
        return completeDownloadIfActive(*db, id, downloaded, total, names(download_control::completableStatuses()),
                                        filename);
    }
    // Gives no result, so a caller learns whether the values were stored only by reading the row
    // again.
    QFuture<void> progress(qint64 id, qint64 downloaded, qint64 speed)
    {
        return updateDownloadProgress(*db, id, downloaded, speed, names(download_control::progressWritableStatuses()));
    }
    QString assetOf(qint64 id)
    {
        return text("SELECT path || '|' || filename || '|' || size_bytes || '|' || availability FROM physical_assets "
                    "WHERE id = ?",
                    {QStringLiteral("asset_download_%1").arg(id)});
    }
    // The column name is put into the SQL text because a placeholder cannot name a column. The
    // counters share the single row with id 1.
    qint64 counter(const char* column)
    {
        return std::get<qint64>(
            value(QStringLiteral("SELECT %1 FROM download_history_revisions WHERE id = 1").arg(QLatin1String(column))));
    }
};

// Every guarded status write, from every interesting state: whether it reports success and
// which status the row holds afterwards.
TEST_F(DownloadStateWritesTest, GuardedStatusWritesAsOneTableOfCases)
{
    enum class Op { Update, Transition, Complete, Progress };
    // One row of the table: the state to start from, the write to try and what must hold
    // afterwards.
    struct Case {
        Op op;
        const char* from;
        QStringList expected; // transition only
        const char* to;       // update and transition
        // For Update and Progress, which return nothing, it says whether the row was written,
        // judged by the fields checked in the loop.
        bool reports;         // transition and completion
        const char* after;
    };
    const QStringList none;
    const Case cases[] = {
        // cancel guard
        {Op::Update, "downloading", none, "cancelled", true, "cancelled"},
        {Op::Update, "paused", none, "cancelled", true, "cancelled"},
        {Op::Update, "waitingForNetwork", none, "cancelled", true, "cancelled"},
        {Op::Update, "cancelled", none, "cancelled", true, "cancelled"},
        {Op::Update, "completed", none, "cancelled", false, "completed"},
        {Op::Update, "failed", none, "cancelled", false, "failed"},
        {Op::Update, "cancelled", none, "queued", false, "cancelled"},
        {Op::Update, "cancelled", none, "completed", false, "cancelled"},
        {Op::Update, "failed", none, "queued", true, "queued"},
        {Op::Update, "completed", none, "downloading", true, "downloading"},
        // compare-and-set
        {Op::Transition, "queued", {}, "downloading", false, "queued"},
        {Op::Transition, "paused", {"downloading"}, "paused", false, "paused"},
        {Op::Transition, "queued", {"pending", "queued"}, "downloading", true, "downloading"},
        {Op::Transition, "cancelled", {"cancelled"}, "queued", true, "queued"},
        {Op::Transition, "downloading", {"downloading"}, "completed", true, "completed"},
        // once-only completion
        {Op::Complete, "pending", none, "", true, "completed"},
        {Op::Complete, "downloading", none, "", true, "completed"},
        {Op::Complete, "converting", none, "", true, "completed"},
        {Op::Complete, "paused", none, "", true, "completed"},
        {Op::Complete, "queued", none, "", false, "queued"},
        {Op::Complete, "waitingForNetwork", none, "", false, "waitingForNetwork"},
        {Op::Complete, "completed", none, "", false, "completed"},
        {Op::Complete, "failed", none, "", false, "failed"},
        {Op::Complete, "cancelled", none, "", false, "cancelled"},
        // progress only while active ("reports" = stored)
        {Op::Progress, "downloading", none, "", true, "downloading"},
        {Op::Progress, "waitingForNetwork", none, "", true, "waitingForNetwork"},
        {Op::Progress, "queued", none, "", true, "queued"},
        {Op::Progress, "paused", none, "", false, "paused"},
        {Op::Progress, "completed", none, "", false, "completed"},
        {Op::Progress, "cancelled", none, "", false, "cancelled"},
    };
    // Each case gets a new row, so no case depends on what an earlier one wrote.
    for (const Case& c : cases) {
        const QString from = QLatin1String(c.from);
        const QString to = QLatin1String(c.to);
        SCOPED_TRACE(QStringLiteral("%1 from %2 to %3").arg(int(c.op)).arg(from, to).toStdString());
        const qint64 id = make(from);
        // Taken before the write, so that a refused write can be compared against the full row and
        // not only its status.
        const Download before = row(id);
        switch (c.op) {
        case Op::Update:
            // writeStatus() reports nothing, so the error text shows the outcome: "new error" if
            // the write went through, "old error" if not.
            awaitFuture(writeStatus(id, to, QStringLiteral("new error")));
            EXPECT_EQ(row(id).errorMessage == QStringLiteral("new error"), c.reports) << "written or untouched";
            break;
        case Op::Transition:
            // Passing no error clears the stored text. A refused transition must therefore keep
            // "old error".
            EXPECT_EQ(awaitFuture(transitionDownloadStatusIfCurrent(*db, id, c.expected, to, std::nullopt)), c.reports);
            EXPECT_EQ(row(id).errorMessage == std::nullopt, c.reports) << "null clears the error";
            break;
        case Op::Complete:
            // 900 and 950 differ from the 10 and 1000 the row starts with, so a stored completion
            // is visible in the bytes.
            EXPECT_EQ(awaitFuture(complete(id, 900, 950)), c.reports);
            EXPECT_EQ(row(id).downloadedBytes == 900, c.reports);
            break;
        case Op::Progress:
            awaitFuture(progress(id, 500, 77));
            // Both fields are tested together, as a single write stores them.
            EXPECT_EQ(row(id).downloadedBytes == 500 && row(id).speed == 77, c.reports);
            break;
        }
        EXPECT_EQ(row(id).status, QLatin1String(c.after));
        if (!c.reports) {
            EXPECT_EQ(row(id), before) << "a refused write changes nothing";
        }
    }
}

TEST_F(DownloadStateWritesTest, CompletionHappensOnceAndMakesTheAssetAvailable)
{
    const qint64 id = make(QStringLiteral("downloading"));
    EXPECT_EQ(assetOf(id), QStringLiteral("/media/clips|clip.mp4|1000|pending"));

    // Two completions sent together: exactly one wins.
    auto first = complete(id, 2000, 0, QStringLiteral("final.mkv"));
    // Sent before the first is awaited, with different byte counts, so the stored values show
    // which completion won.
    auto second = complete(id, 3000, 3000);
    EXPECT_NE(awaitFuture(first), awaitFuture(second));
    const Download done = row(id);
    EXPECT_EQ(done.status, QStringLiteral("completed"));
    // 2000 belongs to the call sent first. The later one must not overwrite any of its values.
    EXPECT_EQ(done.downloadedBytes, 2000);
    EXPECT_EQ(done.totalBytes, 1000) << "a total of 0 keeps the stored one";
    EXPECT_EQ(done.filename, QStringLiteral("final.mkv"));
    EXPECT_EQ(done.speed, 0);
    EXPECT_EQ(done.errorMessage, std::nullopt);
    // The asset takes the new file name and keeps size 1000, the stored total, not the 2000
    // downloaded bytes.
    EXPECT_EQ(assetOf(id), QStringLiteral("/media/clips|final.mkv|1000|available"));

    // Without a file name the stored one stays; a row without an identity gets one.
    const qint64 bare = rawDownload(download(QStringLiteral("https://v.test/raw"), QStringLiteral("merging")));
    // rawDownload() creates no media identity, so completion has to create the asset and mark it
    // available in the same step.
    EXPECT_TRUE(awaitFuture(complete(bare, 10, 10)));
    EXPECT_EQ(row(bare).filename, QStringLiteral("clip.mp4"));
    EXPECT_EQ(assetOf(bare), QStringLiteral("/media/clips|clip.mp4|10|available"));

    // The status write to "completed" does the same; on a cancelled row it does neither.
    const qint64 viaStatus = make(QStringLiteral("downloading"));
    // This path carries no byte counts or file name, so the asset keeps the size and name from the
    // row.
    awaitFuture(writeStatus(viaStatus, QStringLiteral("completed"), std::nullopt));
    EXPECT_EQ(assetOf(viaStatus), QStringLiteral("/media/clips|clip.mp4|1000|available"));
    const qint64 cancelled = make(QStringLiteral("cancelled"));
    // The guard refuses the write, and the asset must then stay pending. Marking it available
    // regardless of the outcome would offer a file for a cancelled download.
    awaitFuture(writeStatus(cancelled, QStringLiteral("completed"), std::nullopt));
    EXPECT_EQ(assetOf(cancelled), QStringLiteral("/media/clips|clip.mp4|1000|pending"));
}

TEST_F(DownloadStateWritesTest, AFailingIdentityStepKeepsTheStatusWriteAndReachesTheCaller)
{
    // The identity this row would get is blocked by an asset of that media item under another id.
    const qint64 id = rawDownload(download(QStringLiteral("https://v.test/raw"), QStringLiteral("downloading")));
    // The media item carries exactly the id this download would get, and the asset added next
    // occupies it under the id "other". Creating the download's own asset then fails.
    exec(QStringLiteral("INSERT INTO media_items (id) VALUES (?)"), {QStringLiteral("media_download_%1").arg(id)});
    exec(QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename) VALUES ('other', ?, '/', 'x')"),
         {QStringLiteral("media_download_%1").arg(id)});
    // The status is already stored when this exception arrives. A caller must not conclude from it
    // that the row is unchanged.
    EXPECT_THROW(awaitFuture(writeStatus(id, QStringLiteral("completed"), std::nullopt)),
                 DatabaseException);
    EXPECT_EQ(row(id).status, QStringLiteral("completed"));
    EXPECT_EQ(row(id).mediaItemId, std::nullopt) << "the identity step rolled back as one";

    // The completion is one unit: its status write rolls back too.
    exec(QStringLiteral("UPDATE downloads SET status = 'downloading' WHERE id = ?"), {id});
    // Completion differs from the status write above: a failure in the identity step also undoes
    // the change of status, so the caller can try again.
    EXPECT_THROW(awaitFuture(complete(id, 5, 5)), DatabaseException);
    EXPECT_EQ(row(id).status, QStringLiteral("downloading"));

    // Asking for the identity of a download that does not exist is a state error.
    EXPECT_EQ(test::stateErrorOf([&] {
                  // No download has id 4242. The exception thrown on the connection travels
                  // through the future to stateErrorOf(), which returns its message.
                  awaitFuture(db->run<QString>([](SqliteConnection& c) { return ensureMediaIdentity(c, 4242); }));
              }),
              QStringLiteral("download_media_identity_missing"));
}

TEST_F(DownloadStateWritesTest, RetriesScheduleAndFieldWritesCountWhatTheHistorySees)
{
    const qint64 id = make(QStringLiteral("queued"));
    // The counters may already have moved when the row was inserted, so the later checks compare
    // against these starting values.
    const qint64 lifecycle = counter("lifecycle");
    const qint64 membership = counter("membership");
    const qint64 metadata = counter("metadata");

    // Both increments are sent before either is awaited. A final count of 2 shows that neither was
    // lost, as could happen if the value were read and written back in separate steps.
    auto a = incrementRetryCount(*db, id);
    auto b = incrementRetryCount(*db, id);
    awaitFuture(a);
    awaitFuture(b);
    EXPECT_EQ(row(id).retryCount, 2);
    // An unknown id is ignored without an error.
    awaitFuture(incrementRetryCount(*db, 999));
    // Progress is accepted for a queued row, so this is a real write and the check on the counters
    // below has something to test.
    awaitFuture(progress(id, 20, 5));
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    awaitFuture(updateScheduledAt(*db, id, when));
    awaitFuture(updateTempDirPath(*db, id, QStringLiteral("/tmp/part")));
    EXPECT_EQ(row(id).scheduledAt, when);
    EXPECT_EQ(row(id).tempDirPath, QStringLiteral("/tmp/part"));
    // The three counters are added up, so a single comparison notices a rise in one of them.
    EXPECT_EQ(counter("lifecycle") + counter("membership") + counter("metadata"), lifecycle + membership + metadata)
        << "progress, retries, schedule and temporary folder are not shown by the history";

    awaitFuture(resetRetryCount(*db, id));
    // An empty optional clears the field, and the row then reads back as unset.
    awaitFuture(updateScheduledAt(*db, id, std::nullopt));
    awaitFuture(updateTempDirPath(*db, id, std::nullopt));
    EXPECT_EQ(row(id).retryCount, 0);
    EXPECT_EQ(row(id).scheduledAt, std::nullopt);
    EXPECT_EQ(row(id).tempDirPath, std::nullopt);

    awaitFuture(writeStatus(id, QStringLiteral("downloading"), std::nullopt));
    // One change of status raises the lifecycle counter by exactly one.
    EXPECT_EQ(counter("lifecycle"), lifecycle + 1);
    awaitFuture(updateUrl(*db, id, QStringLiteral("https://v.test/moved")));
    // A new URL counts twice, once as a change of membership and once as a change of metadata.
    EXPECT_EQ(counter("membership"), membership + 1);
    EXPECT_EQ(counter("metadata"), metadata + 1);
    awaitFuture(updateIsWatched(*db, id, true));
    EXPECT_TRUE(row(id).isWatched);
    // Two above the start: one step from the URL and one from the watched flag.
    EXPECT_EQ(counter("metadata"), metadata + 2);
    EXPECT_EQ(row(id).url, QStringLiteral("https://v.test/moved"));
}

TEST_F(DownloadStateWritesTest, RemovingTheRecurrenceRuleReleasesAHeldVaultReservation)
{
    const qint64 id = make(QStringLiteral("queued"));
    // A reservation for this download that is held back. The recurrence rule is what decides below
    // whether it stays held.
    exec(QStringLiteral("INSERT INTO vault_capacity_reservations (id, command_id, vault_item_id, download_id, kind, "
                        "phase) VALUES ('r1', 'c1', 'v1', ?, 'directDownload', 'policyBlocked')"),
         {id});
    auto phase = [&] { return text("SELECT phase FROM vault_capacity_reservations WHERE id = 'r1'"); };
    const qint64 lockRevision = std::get<qint64>(value(QStringLiteral("SELECT revision FROM vault_capacity_locks")));

    // Setting a rule leaves the reservation blocked. The revision of the capacity lock still goes
    // up by one, which shows that the lock is taken even when no reservation changes.
    awaitFuture(updateRecurrenceRuleJson(*db, id, QStringLiteral("{\"kind\":\"daily\"}")));
    EXPECT_EQ(row(id).recurrenceRuleJson, QStringLiteral("{\"kind\":\"daily\"}"));
    EXPECT_EQ(phase(), QStringLiteral("policyBlocked"));
    EXPECT_EQ(std::get<qint64>(value(QStringLiteral("SELECT revision FROM vault_capacity_locks"))), lockRevision + 1)
        << "the write took the vault's capacity lock";

    // A null rule and an empty one both count as no rule and release the reservation. The row
    // keeps the form it was given, so null reads back as null and empty as empty.
    for (const std::optional<QString>& cleared : {std::optional<QString>(), std::optional<QString>(QString())}) {
        // The previous round moved the reservation to "reserved", so it is blocked again before
        // each try.
        exec(QStringLiteral("UPDATE vault_capacity_reservations SET phase = 'policyBlocked'"));
        awaitFuture(updateRecurrenceRuleJson(*db, id, cleared));
        EXPECT_EQ(row(id).recurrenceRuleJson, cleared);
        EXPECT_EQ(phase(), QStringLiteral("reserved"));
    }
}

TEST_F(DownloadStateWritesTest, HidingAndClearingOnlyHideRowsAndDropItemProjectedExecutions)
{
    const qint64 projected = make(QStringLiteral("completed"));
    const qint64 grouped = make(QStringLiteral("completed"));
    const qint64 failed = make(QStringLiteral("failed"));
    const qint64 vaultedFailed = make(QStringLiteral("failed"));
    const qint64 vaultedDone = make(QStringLiteral("completed"));
    // Both rows are vaulted after the insert. The failed one is expected to be cleared with the
    // others, the completed one to be skipped.
    exec(QStringLiteral("UPDATE downloads SET is_vaulted = 1 WHERE id IN (?, ?)"), {vaultedFailed, vaultedDone});
    // Creates a session with two items, one for its own download and one for another. Both
    // sessions below share the `failed` download, which shows how far the removal of a session
    // reaches.
    auto session = [&](const QString& id, const QString& projection, qint64 downloadId, qint64 other) {
        exec(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                            "default_preset_json, history_projection) VALUES (?, 'u', 't', 'running', 'all', '{}', ?)"),
             {id, projection});
        // The download id also serves as video id and position, which keeps the two items of a
        // session distinct.
        for (qint64 d : {downloadId, other})
            exec(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, "
                                "state, download_id) VALUES (?, ?, 'u', ?, 'done', ?)"),
                 {id, QStringLiteral("v%1").arg(d), d, d});
    };
    session(QStringLiteral("item-session"), QStringLiteral("item"), projected, failed);
    session(QStringLiteral("group-session"), QStringLiteral("group"), grouped, failed);

    // Hiding without the projection flag keeps every session.
    awaitFuture(hideDownloadFromHistory(*db, grouped, false));
    EXPECT_FALSE(row(grouped).historyVisible);
    EXPECT_EQ(count(QStringLiteral("playlist_execution_sessions")), 2);
    // With it, the item-projected session goes whole, items of other downloads included.
    const QDateTime updated = row(projected).updatedAt;
    awaitFuture(hideDownloadFromHistory(*db, projected, true));
    EXPECT_FALSE(row(projected).historyVisible);
    // Hiding must not look like a change to the download itself, so its update time stays the
    // same.
    EXPECT_EQ(row(projected).updatedAt, updated);
    EXPECT_EQ(text("SELECT group_concat(id) FROM playlist_execution_sessions"), QStringLiteral("group-session"));
    // Two of the four items are gone. The `failed` download loses its item in the removed session
    // but keeps the one in the group session.
    EXPECT_EQ(count(QStringLiteral("playlist_execution_items")), 2);

    EXPECT_EQ(awaitFuture(deleteFailedDownloads(*db)), 2) << "failed rows, vaulted or not";
    EXPECT_FALSE(row(failed).historyVisible);
    EXPECT_FALSE(row(vaultedFailed).historyVisible);
    // Only rows that are still visible are counted, so a second call reports 0.
    EXPECT_EQ(awaitFuture(deleteFailedDownloads(*db)), 0);
    // The one visible, unvaulted completed row left is the vaulted one's opposite: none.
    EXPECT_EQ(awaitFuture(deleteCompletedDownloads(*db)), 0);
    EXPECT_TRUE(row(vaultedDone).historyVisible) << "vaulted completed rows are skipped";
    const qint64 fresh = make(QStringLiteral("completed"));
    // Just the new row counts. The vaulted one is still visible and is skipped again.
    EXPECT_EQ(awaitFuture(deleteCompletedDownloads(*db)), 1);
    EXPECT_FALSE(row(fresh).historyVisible);
    // Five rows from the start and one added later. Hiding only turns off historyVisible, and the
    // media items remain as well.
    EXPECT_EQ(count(QStringLiteral("downloads")), 6) << "nothing is deleted";
    EXPECT_EQ(count(QStringLiteral("media_items")), 6);
}

TEST_F(DownloadStateWritesTest, ItemProjectedExecutionsAreLookedUpInChunksOfAtMost400Ids)
{
    // 401 ids: the session of the last one is found by the second look-up.
    awaitFuture(db->run<int>([](SqliteConnection& c) {
        // The session, all the downloads and the linking item are written in one transaction, so
        // the 401 inserts do not commit one by one.
        Transaction::run(c, [&] {
            c.execute(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, "
                                     "selection_mode, default_preset_json, history_projection) VALUES ('s', 'u', 't', "
                                     "'running', 'all', '{}', 'item')"));
            // The table is empty, so the rows get the ids 1 to 401 and the item below can name
            // download 401 directly.
            for (int i = 1; i <= 401; ++i)
                c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) VALUES ('u', 'f', "
                                         "'p', 'completed')"));
            c.execute(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, "
                                     "position, state, download_id) VALUES ('s', 'v', 'u', 1, 'done', 401)"));
        });
        // run<int> needs a result, and the value is not used.
        return 0;
    }));
    QList<qint64> ids;
    for (qint64 i = 1; i <= 401; ++i)
        ids << i;
    awaitFuture(db->run<int>([ids](SqliteConnection& c) {
        // The list is passed twice over, 802 entries in all. Id 401 first appears at position 401,
        // so with chunks of 400 it falls into the second one whether or not duplicates are removed
        // first.
        deleteItemProjectedExecutionsForDownloadIds(c, ids + ids);
        return 0;
    }));
    // The session hangs on download 401 alone. If only the first chunk were looked up, it would
    // still be there.
    EXPECT_EQ(count(QStringLiteral("playlist_execution_sessions")), 0);
}

} // namespace

// The live watch and the start-up recovery of the source executions on a real database file: the
// lease-protected probe schedule, its outcomes and the session state they leave, the hand-back of
// a live download that started too early, and the repair of what a killed run left behind.

#include "core/database/app_database.h"
#include "core/logging/app_logger.h"
#include "core/services/process_work_admission_gate.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/data/source_execution_runtime.h"
#include "features/source_execution/data/source_execution_session_refresh.h"
#include "features/source_execution/domain/source_live_watch_processor.h"
#include "features/source_execution/domain/yt_dlp_live_metadata_probe.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using K = LiveProbeObservationKind;

namespace {

// The fixed start of the test clock, in whole seconds since the epoch. Stored times are compared
// as offsets from it, so no expectation depends on the real time.
const qint64 kT = 1'800'000'000;
QDateTime at(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); }

// The repository reads its clock from `now`, so a test moves time by assigning that member. Its
// second callback stands where a download's temporary folder is discarded and only notes
// "id:folder", for example "5:/tmp/ws5", leaving the disk alone.
class LiveWatchDbTest : public TempEnvTest {
protected:
    LiveWatchDbTest()
        : database(std::make_shared<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")})),
          repository(std::make_shared<SourceExecutionRepository>(
              database, [this] { return now; },
              [this](qint64 id, QString dir) -> QCoro::Task<bool> {
                  discarded << QStringLiteral("%1:%2").arg(id).arg(dir);
                  // Reports the folder as discarded, so the repository goes on as after a
                  // successful removal.
                  co_return true;
              }))
    {
    }

    // Writes past the repository to set up states it would not produce by itself. The statement
    // and its values are captured by copy, and the call waits for the result, so the next line of
    // a test sees the change.
    qint64 exec(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) { return c.execute(sql, binds); }));
    }
    // Gives one value as text, with integers in decimal. In SQLite a NULL joined with || makes the
    // whole text NULL, which would come back as "<null>"; that is why the queries wrap columns
    // that may be NULL in coalesce.
    QString value(const QString& sql)
    {
        const db::SqlValue v =
            awaitFuture(database->run<db::SqlValue>([=](db::SqliteConnection& c) { return c.selectValue(sql); }));
        if (const auto* s = std::get_if<QString>(&v))
            return *s;
        if (const auto* i = std::get_if<qint64>(&v))
            return QString::number(*i);
        return QStringLiteral("<null>");
    }
    // `columns` goes into the statement as it stands, so it may be a whole SQL expression. Joining
    // several columns with '|' lets one comparison cover them all.
    QString item(const QString& execution, const QString& video, const QString& columns)
    {
        return value(QStringLiteral("SELECT %1 FROM playlist_execution_items WHERE execution_id = '%2' AND video_id = "
                                    "'%3'")
                         .arg(columns, execution, video));
    }
    QString sessionColumn(const QString& id, const QString& columns)
    {
        return value(QStringLiteral("SELECT %1 FROM playlist_execution_sessions WHERE id = '%2'").arg(columns, id));
    }
    // The creation time matters where several sessions compete, because claims go to the older
    // session when the items are equally due.
    void session(const QString& id, const QString& state = "active", const QString& intent = "run",
                 qint64 created = kT - 1000)
    {
        exec(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                            "default_preset_json, control_intent, created_at) VALUES (?, 'https://a.test/p', 't', ?, "
                            "'explicit', '{}', ?, ?)"),
             {id, state, intent, created});
    }
    // A live-watch skeleton due at `due`.
    void watched(const QString& execution, const QString& video, int position, qint64 due,
                 const QString& platform = "youtube")
    {
        // The watch deadline is seven days after the start of the clock, whatever `due` is. The
        // video id doubles as the canonical media id.
        exec(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, source_platform, "
                            "canonical_media_id, canonical_url, position, state, trigger_kind, next_probe_at, "
                            "watch_deadline_at) VALUES (?, ?, ?, ?, ?, ?, 'skeleton', 'liveWatch', ?, ?)"),
             {execution, video, platform, video, QStringLiteral("https://www.youtube.com/watch?v=") + video,
              qint64(position), due, kT + 7 * 86400});
    }
    // Claims at the current test time. Nothing due gives nullopt, which is what ends the claiming
    // loop below.
    std::optional<SourceLiveProbeClaim> claim(const QString& owner = "app-1", const QString& attempt = "att")
    {
        return awaitFuture(repository->claimDueLiveProbe(now, attempt, owner));
    }

    // Declared ahead of the repository, whose callbacks use the clock and the list, so both exist
    // before it and are destroyed after it.
    QDateTime now = at(kT);
    QStringList discarded;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<SourceExecutionRepository> repository;
};

TEST_F(LiveWatchDbTest, ClaimsGoToTheMostOverdueFreeItemOfAnOpenSession)
{
    session("old", "active", "run", kT - 2000);
    session("new", "active", "run", kT - 1000);
    // This session is the oldest and its item the most overdue, so nothing but the pause can keep
    // it from being claimed first.
    session("paused", "active", "pause", kT - 3000);
    // Three items are equally overdue, which leaves the order to the tie rules: the older session
    // first, then the lower position. o1 is inserted before o0 so that insertion order cannot give
    // the right answer by chance.
    watched("new", "n0", 0, kT - 60);
    watched("old", "o1", 1, kT - 60);
    watched("old", "o0", 0, kT - 60);
    watched("paused", "p0", 0, kT - 600);
    watched("old", "later", 2, kT + 600);

    bool refused = false;
    // An attempt id of blanks is refused before anything is claimed; the loop below still finds
    // all three items.
    try {
        awaitFuture(repository->claimDueLiveProbe(now, "  ", "app-1"));
    } catch (const SourceExecutionAcceptanceConflict& e) {
        refused = e.code() == "runtime_owner_and_attempt_ids_are_required";
    }
    EXPECT_TRUE(refused);

    QStringList order;
    // The clock stands still, so the loop ends only because each claim takes a lease that hides
    // its item from the next one.
    while (const auto c = claim())
        order << c->executionId + "/" + c->mediaId;
    EXPECT_EQ(order, QStringList({"old/o0", "old/o1", "new/n0"})) << "the paused session is not claimed";
    // A claim holds its item for 120 seconds and records the claim itself as the last probe time.
    EXPECT_EQ(item("old", "o0", "probe_lease_owner_id || '|' || probe_lease_expires_at || '|' || last_probe_at"),
              QStringLiteral("app-1|%1|%2").arg(kT + 120).arg(kT));

    // Held leases: the earliest end answers when nothing free is due sooner.
    exec("UPDATE playlist_execution_items SET probe_lease_expires_at = ? WHERE video_id = 'o0'", {kT + 1});
    exec("UPDATE playlist_execution_items SET probe_lease_owner_id = 'other', probe_lease_expires_at = ? WHERE "
         "video_id = 'o1'",
         {kT - 1});
    // Moves both items out to 900 seconds and frees them. Left are `later` at 600 seconds and o0,
    // whose lease ends after one. The answer is o0's lease end, not its long past probe time.
    exec("UPDATE playlist_execution_items SET next_probe_at = ?, probe_lease_owner_id = NULL WHERE video_id IN "
         "('n0', 'o1')",
         {kT + 900});
    EXPECT_EQ(awaitFuture(repository->earliestNextLiveProbeAt()), at(kT + 1));
    EXPECT_FALSE(claim()) << "a lease that ends in a second is held";
    // A lease is over at the very second it ends, so another owner can take the item now. The new
    // lease then runs to 1 + 120 = 121 seconds.
    now = at(kT + 1);
    const auto reclaimed = claim("app-2", "att2");
    ASSERT_TRUE(reclaimed);
    EXPECT_EQ(reclaimed->mediaId, "o0");
    EXPECT_EQ(awaitFuture(repository->earliestNextLiveProbeAt()), at(kT + 121));
}

TEST_F(LiveWatchDbTest, CompletionsWriteTheOutcomeAndRefreshTheSession)
{
    // Starts as preparing so that the refresh after the first completion has a state to change.
    session("e", "preparing");
    watched("e", "v", 0, kT);
    auto first = claim();
    ASSERT_TRUE(first);
    // The first sighting of an ended stream whose archive is not ready. It schedules the next
    // probe and also starts the archive window: 86400 seconds, one day from now.
    EXPECT_TRUE(awaitFuture(repository->completeLiveProbe(
        *first, {LiveWatchDecisionKind::scheduleProbe, at(kT + 300), std::nullopt}, now,
        LiveProbeObservation::of(K::postLive))));
    EXPECT_EQ(sessionColumn("e", "state"), "active") << "its only item is unfinished";
    EXPECT_EQ(item("e", "v", "live_status || '|' || next_probe_at || '|' || archive_deadline_at || '|' || "
                             "consecutive_unchanged_probe_count || '|' || coalesce(probe_lease_owner_id, '-')"),
              QStringLiteral("post_live|%1|%2|1|-").arg(kT + 300).arg(kT + 86400));
    // The first completion cleared the lease owner, so the same claim no longer matches and a late
    // second answer cannot overwrite the result.
    EXPECT_FALSE(awaitFuture(repository->completeLiveProbe(*first, {}, now, LiveProbeObservation::of(K::notLive))))
        << "the lease was given back";

    now = at(kT + 300);
    auto second = claim();
    ASSERT_TRUE(second);
    // The claim carries the stored deadline along, so whoever decides on the probe can see when
    // the archive window closes.
    EXPECT_EQ(second->archiveDeadlineAt, at(kT + 86400));
    EXPECT_TRUE(awaitFuture(repository->completeLiveProbe(
        *second, {LiveWatchDecisionKind::missed, std::nullopt, QStringLiteral("archive_window_expired")}, now,
        LiveProbeObservation::of(K::postLive))));
    // The second sighting comes 300 seconds later. Restarting the window would give 86700; the
    // expected 86400 shows that repeated sightings cannot extend it.
    EXPECT_EQ(item("e", "v", "state || '|' || archive_deadline_at || '|' || error_message || '|' || "
                             "coalesce(next_probe_at, '-')"),
              QStringLiteral("missed|%1|archive_window_expired|-").arg(kT + 86400)) << "the first deadline stays";
    // With its only item missed, the session ends as failed, takes over the item's message and is
    // stamped with the time of this completion.
    EXPECT_EQ(sessionColumn("e", "state || '|' || error_summary || '|' || terminal_at"),
              QStringLiteral("failed|archive_window_expired|%1").arg(kT + 300));

    session("c");
    watched("c", "w", 0, kT);
    auto third = claim();
    ASSERT_TRUE(third);
    // The cancellation arrives between claim and completion. The completion must check the session
    // again, or a cancelled execution would still get its download admitted.
    exec("UPDATE playlist_execution_sessions SET control_intent = 'cancel' WHERE id = 'c'");
    EXPECT_FALSE(awaitFuture(repository->completeLiveProbe(
        *third, {LiveWatchDecisionKind::admitDownload, std::nullopt, std::nullopt}, now,
        LiveProbeObservation::of(K::isLive))));
    EXPECT_EQ(item("c", "w", "probe_lease_owner_id || '|' || trigger_kind"), "app-1|liveWatch")
        << "the lease stays until it ends";

    // How the ends of the items combine: one that needs attention outweighs completed and failed
    // ones; a completed item beside a missed one gives completed with errors; with none completed
    // the misses make it failed; skipped items alone count as completed.
    const struct {
        QStringList states;
        const char* session;
    } ends[] = {
        {{"completed", "skipped", "missed"}, "completed_with_errors"},
        {{"missed", "cancelled"}, "failed"},
        {{"skipped"}, "completed"},
        {{"completed", "needs_attention", "failed"}, "needs_attention"},
    };
    for (const auto& end : ends)
        EXPECT_EQ(deriveSourceExecutionTerminalState(end.states), QLatin1String(end.session));
}

TEST_F(LiveWatchDbTest, ALiveDownloadStartedTooEarlyGoesBackIntoTheWatch)
{
    session("e", "active", "pause");
    // Bytes, speed and a temporary folder are all set, so that the reset of each can be seen
    // afterwards.
    exec("INSERT INTO downloads (id, url, filename, save_path, status, downloaded_bytes, speed, temp_dir_path) VALUES "
         "(5, 'u', 'f', '/m', 'downloading', 100, 9, '/tmp/ws5')");
    exec("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_media_id, canonical_url, position, "
         "state, trigger_kind, live_status, download_id, consecutive_probe_failures) VALUES ('e', 'abc', 'abc', 'u', "
         "0, 'downloading', 'immediate', 'is_live', 5, 2)");
    EXPECT_FALSE(awaitTask(repository->requeueLiveStartupDeferred(6, now))) << "no live item owns download 6";
    EXPECT_TRUE(awaitTask(repository->requeueLiveStartupDeferred(5, now)));
    // The item waits 45 seconds, the 30 seconds plus the share for "abc" that the processor test
    // also meets. It keeps its download, and the two earlier probe failures are neither cleared
    // nor added to.
    EXPECT_EQ(item("e", "abc", "state || '|' || trigger_kind || '|' || next_probe_at || '|' || archive_fallback_state "
                               "|| '|' || download_id || '|' || consecutive_probe_failures"),
              QStringLiteral("skeleton|liveWatch|%1|startup_grace_retry|5|2").arg(kT + 45));
    // The download stays as a paused row without progress or folder. The folder itself goes
    // through the discard callback, which is checked below.
    EXPECT_EQ(value("SELECT status || '|' || downloaded_bytes || '|' || speed || '|' || coalesce(temp_dir_path, '-') "
                    "FROM downloads WHERE id = 5"),
              "paused|0|0|-");
    EXPECT_EQ(sessionColumn("e", "state"), "active") << "the user's pause keeps the state it had";
    EXPECT_EQ(discarded, QStringList({"5:/tmp/ws5"}));
    exec("UPDATE playlist_execution_sessions SET state = 'completed' WHERE id = 'e'");
    // Puts the live status back, so that it cannot be the reason for the refusal that follows.
    exec("UPDATE playlist_execution_items SET live_status = 'is_live'");
    EXPECT_FALSE(awaitTask(repository->requeueLiveStartupDeferred(5, now))) << "a finished execution stays finished";
}

TEST_F(LiveWatchDbTest, RecoveryRepairsWhatAKilledRunLeftRuleByRule)
{
    session("live");   // rule 1, first death
    session("live3");  // rule 1, third death
    session("bytes");  // rule 1 skips a download with data
    session("prep", "active", "pause"); // rule 2 ignores the session
    session("flight"); // rule 4
    session("probe");  // rule 3
    session("org");    // rule 7
    // "old-run" stands for the owner of the killed process here and in the items below. Recovery
    // has to clear it, or the rows would still look claimed.
    exec("UPDATE playlist_execution_sessions SET organization_state = 'preparing', runtime_owner_id = 'old-run' "
         "WHERE id = 'org'");
    // One download for each situation: 1 and 2 are unfinished without data, 3 has a single byte, 4
    // is completed, 5 cancelled and 6 paused. Id 98, named in a list below, has no row at all.
    exec("INSERT INTO downloads (id, url, filename, save_path, status, downloaded_bytes, temp_dir_path) VALUES "
         "(1, 'u', 'f', '/m', 'downloading', 0, '/tmp/w1'), (2, 'u', 'f', '/m', 'queued', 0, NULL), "
         "(3, 'u', 'f', '/m', 'downloading', 1, NULL), (4, 'u', 'f', '/m', 'completed', 9, NULL), "
         "(5, 'u', 'f', '/m', 'cancelled', 0, NULL), (6, 'u', 'f', '/m', 'paused', 0, NULL)");
    const auto liveItem = [&](const QString& e, const QString& v, qint64 download, int deaths) {
        exec("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_media_id, canonical_url, "
             "position, state, trigger_kind, live_status, download_id, abnormal_death_count, runtime_owner_id) "
             "VALUES (?, ?, ?, 'u', 0, 'downloading', 'immediate', 'is_live', ?, ?, 'old-run')",
             {e, v, v, download, qint64(deaths)});
    };
    liveItem("live", "abc", 1, 0);
    // Two deaths are already on record, so this recovery counts the third, which hands the item to
    // the user instead of the watch.
    liveItem("live3", "x", 2, 2);
    liveItem("bytes", "y", 3, 0);
    const auto plain = [&](const QString& e, const QString& v, int position, const QString& state,
                           db::SqlValue download, db::SqlValue list, db::SqlValue owner, int deaths = 0) {
        exec("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, "
             "download_id, download_ids_json, runtime_owner_id, abnormal_death_count) VALUES (?, ?, 'u', ?, ?, ?, ?, "
             "?, ?)",
             {e, v, qint64(position), state, download, list, owner, qint64(deaths)});
    };
    // One earlier death becomes two, still below the limit of three, so the item returns to
    // skeleton and can be prepared again.
    plain("prep", "p", 0, "extracting", {}, {}, QStringLiteral("old-run"), 1);
    // Download 98 does not exist and 4 is completed. One finished part does not complete an item
    // whose other part is lost, so it fails as interrupted.
    plain("flight", "gone", 0, "queued", {}, QStringLiteral("[98, 4]"), {});
    // A cancelled download decides over a completed one. The text entry in the list is no id and
    // must not upset the reading of the other two.
    plain("flight", "mixed", 1, "downloading", qint64(4), QStringLiteral("[5, 4, \"x\"]"), {});
    plain("flight", "paused", 2, "queued", qint64(6), {}, {});
    // This item names its download only in the list, so recovery has to read the list as well as
    // the single column.
    plain("flight", "done", 3, "post_processing", {}, QStringLiteral("[4]"), {});
    watched("probe", "w", 0, kT + 50);
    // The lease would run for another 100 seconds, yet it is released at once, because its owner
    // is gone. The probe time itself stays at 50 seconds.
    exec("UPDATE playlist_execution_items SET runtime_owner_id = 'old-run', probe_lease_owner_id = 'old-run', "
         "probe_lease_expires_at = ? WHERE video_id = 'w'",
         {kT + 100});

    const SourceExecutionRecoveryResult result = awaitTask(repository->recoverAbandonedPreparation());
    EXPECT_GT(result.items, 0);

    // The actual values are read while the table is built, so every row shows the state after the
    // same single recovery.
    const struct {
        const char* what;
        QString actual;
        QString expected;
    } cases[] = {
        {"rule 1: back into the watch", item("live", "abc", "state || '|' || trigger_kind || '|' || next_probe_at || '|' || "
                                                           "abnormal_death_count || '|' || archive_fallback_state || '|' || "
                                                           "coalesce(error_message, '-') || '|' || coalesce(runtime_owner_id, '-')"),
         QStringLiteral("skeleton|liveWatch|%1|1|startup_kill_recovery|-|-").arg(kT + 45)},
        {"rule 1: its download paused", value("SELECT status || '|' || coalesce(error_message, '-') || '|' || "
                                              "coalesce(temp_dir_path, '-') FROM downloads WHERE id = 1"),
         "paused|-|-"},
        {"rule 1: the third death", item("live3", "x", "state || '|' || abnormal_death_count || '|' || "
                                                       "archive_fallback_state || '|' || error_message || '|' || "
                                                       "coalesce(next_probe_at, '-')"),
         "needs_attention|3|startup_kill_needs_attention|repeated_abnormal_termination|-"},
        {"rule 1: the third death's download", value("SELECT status || '|' || error_message FROM downloads WHERE id = 2"),
         "paused|unknown:repeated_abnormal_termination"},
        {"rule 1: its session derived", sessionColumn("live3", "state || '|' || error_summary"),
         "needs_attention|repeated_abnormal_termination"},
        {"rule 1: a download with data is left", item("bytes", "y", "state || '|' || abnormal_death_count"), "downloading|0"},
        {"rule 2: preparation cut off", item("prep", "p", "state || '|' || abnormal_death_count || '|' || "
                                                        "coalesce(runtime_owner_id, '-')"),
         "skeleton|2|-"},
        {"rule 2: the paused session stays", sessionColumn("prep", "state"), "active"},
        {"rule 3: the probe claim is released", item("probe", "w", "coalesce(probe_lease_owner_id, '-') || '|' || "
                                                                  "coalesce(runtime_owner_id, '-') || '|' || next_probe_at"),
         QStringLiteral("-|-|%1").arg(kT + 50)},
        {"rule 4: downloads gone", item("flight", "gone", "state || '|' || error_message"),
         "failed|interrupted_before_completion"},
        {"rule 4: completed and cancelled", item("flight", "mixed", "state || '|' || coalesce(error_message, '-')"),
         "cancelled|-"},
        {"rule 4: a paused download is the queue's", item("flight", "paused", "state"), "queued"},
        {"rule 4: a finished list", item("flight", "done", "state"), "completed"},
        {"rule 5: session owners released", sessionColumn("org", "coalesce(runtime_owner_id, '-')"), "-"},
        {"rule 7: organisation again", sessionColumn("org", "organization_state"), "pending"},
        {"rule 6: the running session stays active", sessionColumn("flight", "state"), "active"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    // The session sent back into the watch is still running, so it has neither ended nor left a
    // notification behind.
    EXPECT_EQ(sessionColumn("live", "state || '|' || coalesce(notification_state_json, '-')"), "active|-");
    // Only download 1 is both reset by rule 1 and has a folder; download 2 is reset as well but
    // has none to discard.
    EXPECT_EQ(discarded, QStringList({"1:/tmp/w1"}));

    // Everything finished: a second run changes nothing more, and a session whose items all ended
    // takes its end.
    exec("UPDATE playlist_execution_items SET state = 'completed' WHERE execution_id = 'flight' AND video_id = 'paused'");
    exec("UPDATE downloads SET status = 'completed' WHERE id = 6");
    // The item is queued again while its download is already completed, so the second recovery has
    // to close the item itself before it can derive the end of the session.
    exec("UPDATE playlist_execution_items SET state = 'queued' WHERE execution_id = 'flight' AND video_id = 'paused'");
    // Ten seconds on, so that the end time shows it was the second run that finished the session.
    now = at(kT + 10);
    awaitTask(repository->recoverAbandonedPreparation());
    EXPECT_EQ(sessionColumn("flight", "state || '|' || terminal_at || '|' || error_summary"),
              QStringLiteral("completed_with_errors|%1|interrupted_before_completion").arg(kT + 10))
        << "completed, cancelled and failed items";
    EXPECT_EQ(item("live", "abc", "abnormal_death_count"), "1") << "not counted twice";
}

TEST_F(LiveWatchDbTest, ThreeKillsOfOnePreparationNeedTheUser)
{
    session("e");
    // Starts in one preparation state and is later put into another, so both have to count as a
    // preparation that was cut off.
    exec("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, "
         "runtime_owner_id) VALUES ('e', 'v', 'u', 0, 'enriching', 'run-0')");
    // Traced through: run-0 is found dead and counted as 1, then run-1 as 2, then run-2 as 3. The
    // first two passes leave an item that can be claimed again; the third stops it.
    for (int kill = 1; kill <= 3; ++kill) {
        awaitTask(repository->recoverAbandonedPreparation());
        // The next run claims it again and is killed mid-step.
        if (kill < 3)
            exec("UPDATE playlist_execution_items SET state = 'extracting', runtime_owner_id = ?",
                 {QStringLiteral("run-%1").arg(kill)});
    }
    EXPECT_EQ(item("e", "v", "state || '|' || abnormal_death_count || '|' || error_message"),
              "needs_attention|3|repeated_abnormal_termination");
    EXPECT_EQ(sessionColumn("e", "state || '|' || error_summary"), "needs_attention|repeated_abnormal_termination");
}

// ---- the processor over the repository, a yt-dlp answer that changes and a clock the test moves ----

class LiveWatchProcessorTest : public LiveWatchDbTest {
protected:
    // The processor works on the real repository, with the yt-dlp answer, the clock and the
    // admission callback supplied by the fixture. Without an argument it runs with no gate at all.
    // Its callbacks point into the fixture, so it must not outlive the test.
    std::unique_ptr<SourceLiveWatchProcessor> processor(std::shared_ptr<ProcessWorkAdmissionGate> gate = {})
    {
        SourceLiveWatchProcessor::Dependencies deps;
        deps.store = repository;
        deps.probe = std::make_shared<YtDlpLiveMetadataProbe>([this](QString, int) -> QCoro::Task<YtDlpVideoInfo> {
            ++extractions;
            // Runs after the item was claimed and before the result is written, which lets a test
            // change the database, or throw, in the middle of a probe.
            if (onExtract)
                onExtract();
            // The error type is set by the test and stays in force until reset, so several probes
            // in a row can fail.
            if (failWith)
                throw YtDlpException(*failWith, QStringLiteral("failed"));
            const YtDlpVideoInfo copy = answer; // co_return of a member would move it out
            co_return copy;
        });
        deps.runtimeOwnerId = QStringLiteral("app-test");
        deps.onAdmitted = [this](QString id) { admitted << id; };
        deps.gate = std::move(gate);
        deps.now = [this] { return now; };
        return std::make_unique<SourceLiveWatchProcessor>(std::move(deps));
    }
    // One pass at the current test time; it handles a single item at most, so tests move the clock
    // between calls.
    SourceLiveWatchProcessResult tick(SourceLiveWatchProcessor& p) { return awaitTask(p.processOneDue()); }
    // Seconds from the test clock to the next probe of item "abc" in session "e". Without a stored
    // probe time the text does not convert and counts as 0, which gives a large negative number.
    qint64 nextProbeIn() { return item("e", "abc", "next_probe_at").toLongLong() - now.toSecsSinceEpoch(); }

    YtDlpVideoInfo answer;
    std::optional<YtDlpErrorType> failWith;
    std::function<void()> onExtract;
    int extractions = 0;
    QStringList admitted;
};

TEST_F(LiveWatchProcessorTest, AnUpcomingStreamIsProbedCloserToItsStartThenAdmittedOnce)
{
    session("e");
    watched("e", "abc", 0, kT);
    auto live = processor();
    answer.id = "abc";
    answer.liveStatus = "is_upcoming";
    // Three hours ahead the next probe is an hour away; two hours ahead it is 600 seconds away.
    answer.releaseTimestamp = at(kT + 3 * 3600);
    EXPECT_EQ(tick(*live).outcome, SourceLiveWatchProcessOutcome::scheduled);
    EXPECT_EQ(nextProbeIn(), 3600);
    now = now.addSecs(3600);
    EXPECT_EQ(tick(*live).outcome, SourceLiveWatchProcessOutcome::scheduled)
        << extractions;
    EXPECT_EQ(nextProbeIn(), 600);
    // The second answer was the same as the first. The count falls back to 0 as soon as the
    // announced start moves, even by a minute, as the next probe shows.
    EXPECT_EQ(item("e", "abc", "consecutive_unchanged_probe_count"), "1");
    answer.releaseTimestamp = at(kT + 3 * 3600 + 60); // the start moved
    now = at(kT + 3 * 3600 + 60 - 600); // ten minutes before the new start
    EXPECT_EQ(tick(*live).outcome, SourceLiveWatchProcessOutcome::scheduled);
    EXPECT_EQ(nextProbeIn(), 45) << "30 s plus the bucket of abc";
    EXPECT_EQ(item("e", "abc", "consecutive_unchanged_probe_count"), "0");

    // Failures back off 1, 2, 4 minutes.
    failWith = YtDlpErrorType::networkError;
    for (qint64 minutes : {1, 2, 4}) {
        // Jumps exactly to the time the item is due, so each pass probes once and the doubling can
        // be read off the next delay.
        now = now.addSecs(nextProbeIn());
        EXPECT_EQ(tick(*live).outcome, SourceLiveWatchProcessOutcome::scheduled);
        EXPECT_EQ(nextProbeIn(), minutes * 60);
    }
    failWith.reset();
    // The stream ended while the probes were failing. The next probe that works still admits it,
    // so a run of failures does not cost the download.
    answer.liveStatus = "was_live";
    now = now.addSecs(nextProbeIn());
    const SourceLiveWatchProcessResult done = tick(*live);
    EXPECT_EQ(done, (SourceLiveWatchProcessResult{SourceLiveWatchProcessOutcome::admitted, QStringLiteral("e")}));
    EXPECT_EQ(admitted, QStringList({"e"}));
    // Admission turns the item into an ordinary immediate one that still has to be prepared, and
    // clears its probe time. That is why an hour later there is nothing to probe and no second
    // admission.
    EXPECT_EQ(item("e", "abc", "trigger_kind || '|' || state || '|' || coalesce(next_probe_at, '-')"), "immediate|skeleton|-");
    now = now.addSecs(3600);
    EXPECT_EQ(tick(*live).outcome, SourceLiveWatchProcessOutcome::noWork);
    EXPECT_EQ(admitted.size(), 1);
}

TEST_F(LiveWatchProcessorTest, AClosedGateACancelledSessionAndAFailingProbe)
{
    session("e");
    watched("e", "abc", 0, kT);
    auto gate = std::make_shared<ProcessWorkAdmissionGate>();
    auto live = processor(gate);
    gate->setUpdateRequired(true);
    EXPECT_EQ(tick(*live).outcome, SourceLiveWatchProcessOutcome::noWork);
    // A claim would have stamped the last probe time, so a missing one shows the gate is asked
    // before the database is touched.
    EXPECT_EQ(item("e", "abc", "coalesce(last_probe_at, '-')"), "-") << "nothing was claimed";
    gate->setUpdateRequired(false);

    // Cancelled while the probe runs: stale, nobody admitted.
    answer.id = "abc";
    answer.liveStatus = "is_live";
    onExtract = [this] { exec("UPDATE playlist_execution_sessions SET control_intent = 'cancel' WHERE id = 'e'"); };
    // The completion is refused because the session was cancelled meanwhile. The result still
    // names the execution, but no admission is reported.
    EXPECT_EQ(tick(*live), (SourceLiveWatchProcessResult{SourceLiveWatchProcessOutcome::stale, QStringLiteral("e")}));
    EXPECT_TRUE(admitted.isEmpty());
    // The work lease is returned even though the result of the probe was thrown away.
    EXPECT_EQ(gate->workLeaseCount(), 0);

    // A fresh session is needed, since the item of the cancelled one can no longer be claimed.
    session("f");
    watched("f", "zzz", 0, kT);
    // Not a yt-dlp error but some other exception. It must count as a passing failure with the
    // first delay of one minute, or a single broken probe would end the watch.
    onExtract = [] { throw std::runtime_error("the probe broke"); };
    EXPECT_EQ(tick(*live).outcome, SourceLiveWatchProcessOutcome::scheduled);
    EXPECT_EQ(item("f", "zzz", "next_probe_at || '|' || consecutive_probe_failures || '|' || live_status"),
              QStringLiteral("%1|1|transient_failure").arg(kT + 60));
    EXPECT_EQ(tick(*live).outcome, SourceLiveWatchProcessOutcome::noWork);
}

} // namespace

namespace {

// ---- the due-work runtime the composition root binds ----

TEST_F(LiveWatchDbTest, TheRuntimeWakesOnLiveWorkAndHandsExecutionsOverOnceBound)
{
    // Both sessions get the same creation time, so the hand-over order at the end falls back to
    // the id: "other" before "run".
    session("run");
    session("other");
    exec("INSERT INTO downloads (id, url, filename, save_path, status) VALUES (3, 'u', 'f', '/m', 'downloading')");
    // One execution is in the middle of a download and the other still unprepared; both must be
    // resumed.
    exec("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, download_id) "
         "VALUES ('run', 'a', 'u', 0, 'downloading', 3), ('other', 'b', 'u', 0, 'skeleton', NULL)");
    SourceExecutionRuntime::Dependencies deps;
    deps.repository = repository;
    deps.probe = std::make_shared<YtDlpLiveMetadataProbe>([](QString, int) -> QCoro::Task<YtDlpVideoInfo> {
        co_return YtDlpVideoInfo{};
    });
    deps.now = [this] { return now; };
    SourceExecutionRuntime runtime(std::move(deps));
    EXPECT_TRUE(runtime.runtimeOwnerId().startsWith(QLatin1String("app-")));
    QSignalSpy woken(&runtime, &SourceExecutionDueWork::liveWorkChanged);
    // `before` is read ahead of the change, and signals that have already arrived count. Waiting
    // alone would miss one that came in before the wait began.
    const auto wokenSince = [&woken](qsizetype before) { return woken.size() > before || woken.wait(60000); };
    ASSERT_TRUE(wokenSince(0)) << "the first reading";

    qsizetype before = woken.size();
    watched("other", "live", 1, kT + 600);
    ASSERT_TRUE(wokenSince(before));
    EXPECT_EQ(awaitTask(runtime.earliestNextLiveProbeAt()), at(kT + 600));
    before = woken.size();
    exec("UPDATE playlist_execution_items SET next_probe_at = ? WHERE video_id = 'live'", {kT + 60});
    ASSERT_TRUE(wokenSince(before)) << "a moved probe time wakes though the item count stayed";
    // The clock still stands at its start and the item is due 60 seconds later. Waking only
    // announces a change; whether something is due is decided by the claim.
    EXPECT_EQ(awaitTask(runtime.processOneDueLiveProbe()), SourceLiveWatchProcessOutcome::noWork) << "not due yet";

    runtime.resumeRecoveredExecutions();
    // Nobody takes the executions yet, so the runtime has to keep them. The loop runs events until
    // both are waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runtime.waitingForPreparation().size() == 2; }, 60000));
    QStringList handed;
    // Setting the receiver hands over what has piled up within this very call; the list is checked
    // right after it without running any events.
    runtime.setPreparationHandOver([&handed](QString id) { handed << id; });
    EXPECT_EQ(handed, QStringList({"other", "run"})) << "in the order they waited (oldest, then by id)";
    EXPECT_TRUE(runtime.waitingForPreparation().isEmpty());
}

// A resume that cannot read the active executions is a failed start-up recovery, not a broken
// live-work stream: the scheduler keeps listening to the stream.
TEST_F(LiveWatchDbTest, AResumeThatCannotReadTheActiveExecutionsFailsTheRecoveryNotTheLiveWorkStream)
{
    SourceExecutionRuntime::Dependencies deps;
    deps.repository = repository;
    deps.probe = std::make_shared<YtDlpLiveMetadataProbe>([](QString, int) -> QCoro::Task<YtDlpVideoInfo> {
        co_return YtDlpVideoInfo{};
    });
    deps.now = [this] { return now; };
    SourceExecutionRuntime runtime(std::move(deps));
    // Listens before the column is renamed, so no failure signal can slip by unnoticed.
    QSignalSpy streamFailed(&runtime, &SourceExecutionDueWork::liveWorkStreamFailed);
    // Breaks the reading of the active executions only; the live-work stream reads on.
    exec("ALTER TABLE playlist_execution_sessions RENAME COLUMN organization_state TO organised_elsewhere");

    // The failure goes to the recovery that awaits the resume (which logs it and completes with
    // nothing repaired), never to the live-work stream.
    QString failure;
    try {
        // Unlike the test above, this one awaits the resume, so that its exception surfaces here.
        awaitTask(runtime.resumeRecoveredExecutions());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The message has to name the renamed column. That ties the failure to the broken query and
    // also fails the test if nothing was thrown at all.
    EXPECT_TRUE(failure.contains(QStringLiteral("organization_state"))) << failure.toStdString();
    // Checked in the log as well as by the signal, so a stream failure that was only logged would
    // be noticed too.
    EXPECT_FALSE(appLogger().getRecentLogs(200).contains(QStringLiteral("live-work change stream")));
    EXPECT_EQ(streamFailed.size(), 0);
    EXPECT_TRUE(runtime.waitingForPreparation().isEmpty());
}

} // namespace

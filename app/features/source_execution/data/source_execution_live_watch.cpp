// The live-watch operations of the source executions' repository: the lease-protected probe
// schedule kept in the execution items, and the session refresh that follows each outcome.

#include "features/source_execution/data/source_execution_repository.h"

#include "core/database/app_database.h"
#include "core/database/queries/query_support.h"
#include "core/database/sqlite_connection.h"
#include "features/source_execution/data/source_execution_session_refresh.h"
#include "features/source_execution/domain/live_watch_cadence_policy.h"

#include <QCoroFuture>
#include <QVariant>

namespace tarvo {

namespace {

// Two minutes in seconds. A lease taken at 1000 ends at 1120, and because the free test uses <=,
// another claim can take the item from second 1120 on.
constexpr qint64 kProbeLeaseSeconds = 120;
// One day, counted from the first probe that reports the post-live phase for an item without an
// archive deadline.
constexpr qint64 kArchiveWindowSeconds = 86400;

// Needs the item alias i and binds one value, the current time in seconds. A lease with either
// half NULL counts as free, so a half-written lease can't block an item.
const QString kLeaseFree = QStringLiteral(
    "(i.probe_lease_owner_id IS NULL OR i.probe_lease_expires_at IS NULL OR i.probe_lease_expires_at <= ?)");
// Needs the session alias s and binds nothing. Paused and cancelled sessions fail the 'run' test,
// so their items stay out of the schedule even when due.
const QString kOpenForLiveWork =
    QStringLiteral("s.control_intent = 'run' AND s.state NOT IN ") + sourceExecutionTerminalSessionStates();

// Reads epoch seconds as UTC. NULL or a non-integer value gives nullopt, which is also how min()
// over no rows comes out.
std::optional<QDateTime> slwTime(const db::SqlValue& v)
{
    if (const auto* i = std::get_if<qint64>(&v))
        return QDateTime::fromSecsSinceEpoch(*i, Qt::UTC);
    return std::nullopt;
}

// NULL or a missing value reads as 0, so an item that was never probed starts its counters from
// zero.
int slwInt(const db::ResultRow& row, const char* column)
{
    return int(sourceExecutionColumnInteger(row, column).value_or(0));
}

// The canonical id wins, with the video id as the fallback when it is empty.
QString slwMediaId(const db::ResultRow& row)
{
    const QString canonical = sourceExecutionColumnText(row, "canonical_media_id");
    return canonical.isEmpty() ? sourceExecutionColumnText(row, "video_id") : canonical;
}

} // namespace

// Picks the most overdue free item and writes a lease on it in the same transaction, then returns
// what the probe needs. An empty result means that nothing was due or that the item could not be
// taken. The caller gives the claim back through completeLiveProbe; until then the lease keeps
// other claims off the item.
QFuture<std::optional<SourceLiveProbeClaim>>
SourceExecutionRepository::claimDueLiveProbe(QDateTime now, QString attemptId, QString runtimeOwnerId)
{
    // Both ids are what completeLiveProbe later matches to prove it holds the lease, so blank ones
    // are refused with a failed future before the database is touched.
    if (runtimeOwnerId.trimmed().isEmpty() || attemptId.trimmed().isEmpty())
        return db::failedFuture<std::optional<SourceLiveProbeClaim>>(
            SourceExecutionAcceptanceConflict(QStringLiteral("runtime_owner_and_attempt_ids_are_required")));
    const qint64 at = now.toSecsSinceEpoch();
    return m_database->transaction<std::optional<SourceLiveProbeClaim>>(
        [=](db::SqliteConnection& c) -> std::optional<SourceLiveProbeClaim> {
            // The time is bound twice, once for the due test and once for the lease test. The
            // order takes the longest-waiting item first and settles ties by session age,
            // execution id and position, so the choice is repeatable.
            const auto rows = c.select(
                QStringLiteral("SELECT i.* FROM playlist_execution_items i JOIN playlist_execution_sessions s "
                               "ON s.id = i.execution_id WHERE i.trigger_kind = 'liveWatch' AND i.state = 'skeleton' "
                               "AND i.next_probe_at IS NOT NULL AND i.next_probe_at <= ? AND ") +
                    kLeaseFree + QStringLiteral(" AND ") + kOpenForLiveWork +
                    QStringLiteral(" ORDER BY i.next_probe_at, s.created_at, i.execution_id, i.position LIMIT 1"),
                {at, at});
            if (rows.empty())
                return std::nullopt;
            const db::ResultRow& row = rows.front();
            const QString executionId = sourceExecutionColumnText(row, "execution_id");
            const QString videoId = sourceExecutionColumnText(row, "video_id");
            // The update repeats the select's conditions: another owner may have taken the item since.
            const qint64 changed = c.execute(
                QStringLiteral("UPDATE playlist_execution_items AS i SET runtime_owner_id = ?, runtime_attempt_id = ?, "
                               "runtime_claimed_at = ?, last_probe_at = ?, probe_lease_owner_id = ?, "
                               "probe_lease_expires_at = ?, updated_at = ? WHERE i.execution_id = ? AND i.video_id = ? "
                               "AND i.trigger_kind = 'liveWatch' AND i.state = 'skeleton' AND i.next_probe_at IS NOT "
                               "NULL AND i.next_probe_at <= ? AND ") +
                    kLeaseFree,
                {runtimeOwnerId, attemptId, at, at, runtimeOwnerId, at + kProbeLeaseSeconds, at, executionId, videoId,
                 at, at});
            // The answer is the same as when nothing is due. No second candidate is tried here;
            // other due items wait for the next call.
            if (changed != 1)
                return std::nullopt;
            // The row was read before the update, so its counters and dates are those from before
            // this probe. The owner and attempt come from the arguments, since the row still shows
            // the previous holder.
            SourceLiveProbeClaim claim;
            claim.executionId = executionId;
            claim.platform = videoPlatformFromDbString(sourceExecutionColumnText(row, "source_platform"));
            claim.mediaId = slwMediaId(row);
            claim.canonicalUrl = sourceExecutionColumnText(row, "canonical_url");
            claim.ownerId = runtimeOwnerId;
            claim.attemptId = attemptId;
            claim.consecutiveProbeFailures = slwInt(row, "consecutive_probe_failures");
            claim.consecutiveUnchangedProbeCount = slwInt(row, "consecutive_unchanged_probe_count");
            claim.scheduledStartAt = slwTime(row.value(QStringLiteral("scheduled_start_at")));
            claim.watchDeadlineAt = slwTime(row.value(QStringLiteral("watch_deadline_at")));
            claim.archiveDeadlineAt = slwTime(row.value(QStringLiteral("archive_deadline_at")));
            return claim;
        });
}

// Turns the decision and the observation into item columns and writes them if this claim still
// holds the item. The lease's end is not tested: a probe that finishes after 120 seconds is still
// recorded as long as nobody else has claimed the item. False means that nothing was written.
QFuture<bool> SourceExecutionRepository::completeLiveProbe(SourceLiveProbeClaim claim, LiveWatchDecision decision,
                                                           QDateTime now, LiveProbeObservation observation)
{
    // Derived from the counts carried by the claim, not from a new read; the owner and attempt
    // match in the update ensures that no other claim has replaced them meanwhile.
    const SourceLiveProbeCounters counters = SourceLiveProbeCounters::after(claim, observation);
    // Both a further probe and an admitted download keep the item a skeleton; the trigger kind and
    // the next probe time tell the two apart.
    QString state = QStringLiteral("skeleton");
    if (decision.kind == LiveWatchDecisionKind::needsAttention)
        state = QStringLiteral("needs_attention");
    else if (decision.kind == LiveWatchDecisionKind::missed)
        state = QStringLiteral("missed");
    // Switching to 'immediate' takes the item out of the live schedule, because the claim and the
    // wake-up query both ask for 'liveWatch'.
    const QString trigger = decision.kind == LiveWatchDecisionKind::admitDownload ? QStringLiteral("immediate")
                                                                                   : QStringLiteral("liveWatch");
    const qint64 at = now.toSecsSinceEpoch();
    // The deadline is set once and then kept. A first post-live probe on Monday at 10:00 gives
    // Tuesday 10:00; another at 15:00 on Monday leaves it there instead of pushing it back.
    std::optional<QDateTime> archiveDeadline = claim.archiveDeadlineAt;
    if (observation.kind == LiveProbeObservationKind::postLive && !archiveDeadline)
        archiveDeadline = now.addSecs(kArchiveWindowSeconds);
    // A probe that reports no start time must not erase one already known.
    const std::optional<QDateTime> start = observation.scheduledStartAt ? observation.scheduledStartAt
                                                                        : claim.scheduledStartAt;
    // For the other decisions this becomes NULL, which the claim query excludes, so the item is
    // not probed again.
    const std::optional<QDateTime> nextProbe =
        decision.kind == LiveWatchDecisionKind::scheduleProbe ? decision.nextProbeAt : std::nullopt;
    // Ends up in error_message. For a rescheduled or admitted item it is NULL, which also clears a
    // message left from earlier.
    const std::optional<QString> reason =
        decision.kind == LiveWatchDecisionKind::needsAttention || decision.kind == LiveWatchDecisionKind::missed
            ? decision.reason
            : std::nullopt;
    return m_database->transaction<bool>([=](db::SqliteConnection& c) {
        const auto sessions = c.select(
            QStringLiteral("SELECT state, control_intent FROM playlist_execution_sessions WHERE id = ?"),
            {claim.executionId});
        // The session may have been cancelled or finished while the probe ran, and its items must
        // not change after that. A paused session still gets its result recorded; the pause holds
        // back the next claim instead.
        if (sessions.empty() || sourceExecutionColumnText(sessions.front(), "control_intent") == QLatin1String("cancel") ||
            isSourceExecutionTerminalSessionState(sourceExecutionColumnText(sessions.front(), "state")))
            return false;
        // Matching the attempt as well as the owner keeps out a late result from an older attempt
        // of the same owner. The same statement releases the lease and the runtime claim, so the
        // new schedule and the free item appear together.
        const qint64 changed = c.execute(
            QStringLiteral("UPDATE playlist_execution_items SET state = ?, trigger_kind = ?, archive_deadline_at = ?, "
                           "live_status = ?, scheduled_start_at = ?, next_probe_at = ?, error_message = ?, "
                           "consecutive_probe_failures = ?, consecutive_unchanged_probe_count = ?, "
                           "probe_lease_owner_id = NULL, probe_lease_expires_at = NULL, runtime_owner_id = NULL, "
                           "runtime_attempt_id = NULL, runtime_claimed_at = NULL, updated_at = ? WHERE execution_id = ? "
                           "AND canonical_media_id = ? AND probe_lease_owner_id = ? AND runtime_attempt_id = ?"),
            {state, trigger, db::secondsOrNull(archiveDeadline), liveProbeObservationKindStoredName(observation.kind),
             db::secondsOrNull(start), db::secondsOrNull(nextProbe), db::textOrNull(reason),
             qint64(counters.consecutiveFailures), qint64(counters.unchangedProbeCount), at, claim.executionId,
             claim.mediaId, claim.ownerId, claim.attemptId});
        if (changed != 1)
            return false;
        // Runs inside the transaction, so that the session never commits out of step with the item
        // it summarises.
        refreshSourceExecutionSession(c, claim.executionId, reason, at);
        return true;
    });
}

// Gives the next moment at which a claim could succeed, or nullopt when no live work is open. The
// current time comes from the repository's own clock.
QFuture<std::optional<QDateTime>> SourceExecutionRepository::earliestNextLiveProbeAt()
{
    const qint64 at = m_now().toSecsSinceEpoch();
    return m_database->run<std::optional<QDateTime>>([at](db::SqliteConnection& c) -> std::optional<QDateTime> {
        const QString live = QStringLiteral(
                                 "FROM playlist_execution_items i JOIN playlist_execution_sessions s ON s.id = "
                                 "i.execution_id WHERE i.trigger_kind = 'liveWatch' AND i.state = 'skeleton' AND "
                                 "i.next_probe_at IS NOT NULL AND ") +
                             kOpenForLiveWork;
        // Items free to be claimed count by their due time, which may already lie in the past.
        const std::optional<QDateTime> due =
            slwTime(c.selectValue(QStringLiteral("SELECT min(i.next_probe_at) ") + live + QStringLiteral(" AND ") +
                                      kLeaseFree,
                                  {at}));
        // A claim leaves next_probe_at unchanged, so a leased item still looks overdue and would
        // cause pointless wake-ups. It counts by the end of its lease instead, the moment it can
        // be claimed if its probe never reports back.
        const std::optional<QDateTime> leaseEnd = slwTime(
            c.selectValue(QStringLiteral("SELECT min(i.probe_lease_expires_at) ") + live +
                              QStringLiteral(" AND i.probe_lease_owner_id IS NOT NULL AND i.probe_lease_expires_at > ?"),
                          {at}));
        // Example at second 1000: one item is due at 1300 and another is leased until 1120. The
        // answer is 1120, so an abandoned probe is picked up before the later item falls due.
        if (due && leaseEnd)
            return std::min(*due, *leaseEnd);
        return due ? due : leaseEnd;
    });
}

// The value is a change signal and carries no meaning of its own.
std::unique_ptr<db::WatchQuery> SourceExecutionRepository::watchLiveWorkRevision(QObject* parent)
{
    // The watch drops a value equal to the last one, so the value folds in every column that moves
    // the schedule: a probe rescheduled without a change of the item count still wakes the scheduler.
    return std::make_unique<db::WatchQuery>(
        *m_database, QSet<QString>{QStringLiteral("playlist_execution_sessions"), QStringLiteral("playlist_execution_items")},
        [](db::SqliteConnection& c) {
            // Items of all states and sessions are included, so one leaving the schedule also
            // moves the value. total() yields 0.0 where sum() would yield NULL on no rows.
            const auto rows = c.select(QStringLiteral(
                "SELECT count(i.video_id) AS n, total(i.next_probe_at) AS due, total(i.probe_lease_expires_at) AS "
                "leases, total(length(i.state)) AS states, total(length(s.state) + length(s.control_intent)) AS "
                "sessions FROM playlist_execution_items i JOIN playlist_execution_sessions s ON s.id = "
                "i.execution_id WHERE i.trigger_kind = 'liveWatch'"));
            quint64 h = 1469598103934665603ull;
            if (!rows.empty())
                for (const char* column : {"n", "due", "leases", "states", "sessions"}) {
                    // count() arrives as an integer and total() as a floating-point number, so
                    // both types are read; anything else adds 0.
                    const db::SqlValue v = rows.front().value(QString::fromLatin1(column));
                    qint64 part = 0;
                    if (const auto* i = std::get_if<qint64>(&v))
                        part = *i;
                    else if (const auto* d = std::get_if<double>(&v))
                        part = qint64(*d);
                    // Multiplying after each xor makes the result depend on which column holds a
                    // number, not just on the set of numbers. The unsigned arithmetic wraps by
                    // definition.
                    h = (h ^ quint64(part)) * 1099511628211ull;
                }
            // Clearing the top bit keeps the value non-negative as a signed integer.
            return QVariant(qint64(h & 0x7fffffffffffffffull));
        },
        parent);
}

// Puts an item whose live download could not start yet back under watch, and resets its download
// and session in the same transaction. The folder to delete is returned instead of being deleted
// here, because a rollback could not bring files back.
QFuture<SourceLiveRequeue> SourceExecutionRepository::requeueLiveStartupDeferredRecord(qint64 downloadId, QDateTime now)
{
    const qint64 at = now.toSecsSinceEpoch();
    return m_database->transaction<SourceLiveRequeue>([=](db::SqliteConnection& c) -> SourceLiveRequeue {
        const auto items = c.select(
            QStringLiteral("SELECT * FROM playlist_execution_items WHERE download_id = ? AND live_status = 'is_live' "
                           "LIMIT 1"),
            {downloadId});
        if (items.empty())
            return {};
        const db::ResultRow& item = items.front();
        const QString executionId = sourceExecutionColumnText(item, "execution_id");
        const auto sessions = c.select(
            QStringLiteral("SELECT state, control_intent FROM playlist_execution_sessions WHERE id = ?"), {executionId});
        if (sessions.empty())
            return {};
        const QString intent = sourceExecutionColumnText(sessions.front(), "control_intent");
        // A cancelled or finished session must not be revived by a late retry; the empty result
        // has requeued unset and names no folder.
        if (intent == QLatin1String("cancel") || isSourceExecutionTerminalSessionState(sourceExecutionColumnText(sessions.front(), "state")))
            return {};
        const auto downloads =
            c.select(QStringLiteral("SELECT temp_dir_path FROM downloads WHERE id = ?"), {downloadId});
        if (downloads.empty())
            return {};
        const QDateTime retryAt = kLiveWatchCadencePolicy.startupGraceRetryAt(slwMediaId(item), now);
        // Skeleton, 'liveWatch' and a probe time are together what claimDueLiveProbe looks for,
        // and clearing the lease lets the item be claimed as soon as that time comes.
        const qint64 changed = c.execute(
            QStringLiteral("UPDATE playlist_execution_items SET state = 'skeleton', trigger_kind = 'liveWatch', "
                           "next_probe_at = ?, archive_fallback_state = 'startup_grace_retry', error_message = NULL, "
                           "probe_lease_owner_id = NULL, probe_lease_expires_at = NULL, runtime_owner_id = NULL, "
                           "runtime_attempt_id = NULL, runtime_claimed_at = NULL, updated_at = ? WHERE execution_id = ? "
                           "AND video_id = ? AND download_id = ?"),
            {retryAt.toSecsSinceEpoch(), at, executionId, sourceExecutionColumnText(item, "video_id"), downloadId});
        if (changed != 1)
            return {};
        // Taken from the row read earlier, as the next statement clears the column.
        const QString workspace = sourceExecutionColumnText(downloads.front(), "temp_dir_path");
        // The partial data goes with its folder, so the byte count returns to 0 and the path to
        // NULL; a later start can't count on bytes that no longer exist.
        c.execute(QStringLiteral("UPDATE downloads SET status = 'paused', downloaded_bytes = 0, speed = 0, "
                                 "error_message = NULL, temp_dir_path = NULL, updated_at = ? WHERE id = ?"),
                  {at, downloadId});
        // A paused session keeps its state, while others become active. Dropping the notification
        // state forgets the old fingerprints, so the next real start can be announced again.
        c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = CASE WHEN control_intent = 'pause' "
                                 "THEN state ELSE 'active' END, notification_state_json = NULL, terminal_at = NULL, "
                                 "updated_at = ? WHERE id = ?"),
                  {at, executionId});
        SourceLiveRequeue out;
        out.requeued = true;
        // A download that never had a folder is still requeued, with nothing to discard.
        if (!workspace.isEmpty())
            out.workspaces.append({downloadId, workspace});
        return out;
    });
}

// Commits the record first and deletes folders after it. If the record fails, the exception leaves
// before any folder is touched; if a deletion fails, the requeue still stands and true is
// returned.
QCoro::Task<bool> SourceExecutionRepository::requeueLiveStartupDeferred(qint64 downloadId, QDateTime now)
{
    QFuture<SourceLiveRequeue> record = requeueLiveStartupDeferredRecord(downloadId, now);
    const SourceLiveRequeue done = co_await record;
    QCoro::Task<> discarding = discardWorkspaces(done.workspaces);
    co_await discarding;
    co_return done.requeued;
}

QCoro::Task<> SourceExecutionRepository::discardWorkspaces(QList<SourceDiscardedWorkspace> workspaces)
{
    // The rows no longer name these folders, so nothing resumes into them; a folder that cannot be
    // removed now is an unprotected old workspace for the engine's periodic clean-up.
    if (!m_discardWorkspace)
        co_return;
    // The list is a by-value parameter, so it lives in the coroutine's frame and stays valid
    // across each wait.
    for (const SourceDiscardedWorkspace& w : workspaces) {
        // Caught per folder, so one failure doesn't keep the rest from being tried.
        try {
            QCoro::Task<bool> discard = m_discardWorkspace(w.downloadId, w.tempDir);
            co_await discard;
        } catch (...) {
        }
    }
}

} // namespace tarvo

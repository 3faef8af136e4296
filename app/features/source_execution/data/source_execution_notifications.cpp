// The notices of grouped executions kept in their session's notification state: each completion
// and each live start is claimed by one delivery owner and marked delivered once. The state is
// compact JSON because the claims find pending sessions with LIKE patterns over its text.

#include "features/source_execution/data/source_execution_repository.h"

#include "core/database/app_database.h"
#include "core/database/queries/query_support.h"
#include "core/database/sqlite_connection.h"
#include "core/errors/general_errors.h"
#include "features/source_execution/data/source_execution_session_refresh.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo {

namespace {


// NULL, unreadable text and JSON that is not an object all give an empty object, which the callers
// treat as a session with no notice yet.
QJsonObject senState(const db::ResultRow& row)
{
    const QJsonDocument document = QJsonDocument::fromJson(sourceExecutionColumnText(row, "notification_state_json").toUtf8());
    return document.isObject() ? document.object() : QJsonObject{};
}

// Indented output would put a space after each colon, and a pattern such as "delivery":"pending"
// would then find nothing.
QString senText(const QJsonObject& state) { return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)); }

// Replaces the whole JSON text, so the state must have been read in the same transaction or
// another writer's keys would be lost. updated_at is left alone.
void senWrite(db::SqliteConnection& c, const QString& executionId, const QJsonObject& state)
{
    c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET notification_state_json = ? WHERE id = ?"),
              {senText(state), executionId});
}

// Includes 'cancelled', which ends a session but has no completion notice in senKindOf.
bool senTerminal(const QString& state)
{
    static const QStringList terminal{QStringLiteral("completed"), QStringLiteral("completed_with_errors"),
                                      QStringLiteral("needs_attention"), QStringLiteral("cancelled"),
                                      QStringLiteral("failed")};
    return terminal.contains(state);
}

// Nullopt for a cancelled or still running session; the completion claim then skips it.
std::optional<SourceExecutionAggregateNotificationKind> senKindOf(const QString& state)
{
    if (state == QLatin1String("completed"))
        return SourceExecutionAggregateNotificationKind::completed;
    if (state == QLatin1String("completed_with_errors"))
        return SourceExecutionAggregateNotificationKind::completedWithErrors;
    if (state == QLatin1String("failed"))
        return SourceExecutionAggregateNotificationKind::failed;
    if (state == QLatin1String("needs_attention"))
        return SourceExecutionAggregateNotificationKind::needsAttention;
    return std::nullopt;
}

// Each comparison yields 1 or 0, so SUM counts matches. Missed items and those needing attention
// count as failed: three completed, one missed and one skipped give total 5, completed 3, failed
// 1, skipped 1. Items in other states show up in the total alone, and the NULL that SUM returns
// for no items reads as 0.
SourceExecutionItemCounts senCounts(db::SqliteConnection& c, const QString& executionId)
{
    const auto rows = c.select(
        QStringLiteral("SELECT COUNT(*) AS total, SUM(state = 'completed') AS completed, "
                       "SUM(state IN ('failed','needs_attention','missed')) AS failed, SUM(state = 'skipped') AS skipped, "
                       "SUM(state = 'cancelled') AS cancelled FROM playlist_execution_items WHERE execution_id = ?"),
        {executionId});
    SourceExecutionItemCounts counts;
    if (rows.empty())
        return counts;
    const auto read = [&](const char* column) { return int(sourceExecutionColumnInteger(rows.front(), column).value_or(0)); };
    counts.total = read("total");
    counts.completed = read("completed");
    counts.failed = read("failed");
    counts.skipped = read("skipped");
    counts.cancelled = read("cancelled");
    return counts;
}

// Looks for the marker at the start of a message in three places: the unsuccessful item itself,
// its own failed download, and the failed downloads in its id list. One hit is enough.
bool senDiskFull(db::SqliteConnection& c, const QString& executionId)
{
    // The marker is exactly nine characters long, colon included. A NULL message compares as NULL
    // and so is no hit.
    const QString full = QStringLiteral("substr(%1, 1, 9) = 'diskFull:'");
    // json_each raises an error on malformed text, which would fail the whole claim; the CASE
    // replaces such a list, or a NULL one, with an empty array. The type test keeps non-integer
    // entries from being joined as ids.
    const auto rows = c.select(
        QStringLiteral("SELECT 1 AS hit FROM playlist_execution_items i WHERE i.execution_id = ? AND "
                       "i.state IN ('failed','needs_attention','missed') AND (") +
            full.arg(QStringLiteral("i.error_message")) +
            QStringLiteral(" OR EXISTS (SELECT 1 FROM downloads d WHERE d.id = i.download_id AND d.status = 'failed' AND ") +
            full.arg(QStringLiteral("d.error_message")) +
            QStringLiteral(") OR EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(i.download_ids_json) THEN "
                           "i.download_ids_json ELSE '[]' END) j JOIN downloads d ON d.id = j.value WHERE "
                           "j.type = 'integer' AND d.status = 'failed' AND ") +
            full.arg(QStringLiteral("d.error_message")) + QStringLiteral(")) LIMIT 1"),
        {executionId});
    return !rows.empty();
}

// Reports a blank owner through the future, as other failures of the claims arrive, instead of
// throwing at the call.
QFuture<QList<SourceExecutionAggregateNotification>> senBlankOwner()
{
    return db::failedFuture<QList<SourceExecutionAggregateNotification>>(
        ArgumentError(QStringLiteral("deliveryOwnerId"), QStringLiteral("must not be blank")));
}

} // namespace

// Records that a live download has begun, as a pending notice in its session. True means that a
// new notice was stored; repeats and sessions that no longer qualify give false.
QFuture<bool> SourceExecutionRepository::markLiveDownloadStarted(qint64 downloadId, QDateTime startedAt)
{
    return m_database->transaction<bool>([=](db::SqliteConnection& c) {
        // 'was_live' is accepted as well, so a broadcast that ended before this call still gets
        // its start recorded.
        const auto items = c.select(QStringLiteral("SELECT execution_id, canonical_media_id, video_id FROM "
                                                   "playlist_execution_items WHERE download_id = ? AND live_status IN "
                                                   "('is_live','was_live') LIMIT 1"),
                                    {downloadId});
        if (items.empty())
            return false;
        const QString executionId = sourceExecutionColumnText(items.front(), "execution_id");
        const auto sessions = c.select(QStringLiteral("SELECT * FROM playlist_execution_sessions WHERE id = ?"), {executionId});
        if (sessions.empty())
            return false;
        const db::ResultRow& session = sessions.front();
        // After a cancel or an end, a start notice would come too late to be of use.
        if (sourceExecutionColumnText(session, "control_intent") == QLatin1String("cancel")
            || senTerminal(sourceExecutionColumnText(session, "state")))
            return false;
        const QString canonical = sourceExecutionColumnText(items.front(), "canonical_media_id");
        // Built from the media id, with the video id as fallback, so repeated reports about one
        // item lead to the same fingerprint.
        const QString fingerprint = sourceExecutionLiveStartFingerprint(
            canonical.isEmpty() ? sourceExecutionColumnText(items.front(), "video_id") : canonical);
        QJsonObject state = senState(session);
        const QJsonObject live = state.value(QStringLiteral("liveStarted")).toObject();
        const QString delivery = live.value(QStringLiteral("delivery")).toString();
        // Makes repeated calls harmless: a second report for the same media finds 'pending' or
        // 'delivered' and changes nothing. A different fingerprint, or a notice that was
        // superseded, is stored afresh.
        if (live.value(QStringLiteral("fingerprint")).toString() == fingerprint
            && (delivery == QLatin1String("pending") || delivery == QLatin1String("delivered")))
            return false;
        // The whole nested object is replaced, which also drops an earlier ownerId, so the new
        // notice is open to a claim by any owner.
        state.insert(QStringLiteral("liveStarted"),
                     QJsonObject{{QStringLiteral("fingerprint"), fingerprint},
                                 {QStringLiteral("delivery"), QStringLiteral("pending")},
                                 {QStringLiteral("startedAt"), startedAt.toUTC().toString(Qt::ISODateWithMs)}});
        // A flag at the top level gives the claim query one fixed piece of text to search for.
        state.insert(QStringLiteral("liveStartedPending"), true);
        // This top-level key belongs to the completion notice. Once the JSON is no longer NULL,
        // the completion claim finds the session by its pending text alone; without this key, a
        // delivered live notice would leave no such text and the completion would never be
        // announced.
        if (!state.contains(QStringLiteral("delivery")))
            state.insert(QStringLiteral("delivery"), QStringLiteral("pending"));
        c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET notification_state_json = ?, updated_at = ? "
                                 "WHERE id = ?"),
                  {senText(state), startedAt.toSecsSinceEpoch(), executionId});
        return true;
    });
}

// Assigns each pending start notice to the given owner and returns those newly assigned. A notice
// already held by this owner is not returned again, while one held by another owner is taken over.
QFuture<QList<SourceExecutionAggregateNotification>>
SourceExecutionRepository::claimPendingLiveStartedNotifications(QString deliveryOwnerId)
{
    if (deliveryOwnerId.trimmed().isEmpty())
        return senBlankOwner();
    return m_database->transaction<QList<SourceExecutionAggregateNotification>>([=](db::SqliteConnection& c) {
        QList<SourceExecutionAggregateNotification> claimed;
        // The second pattern catches states that have a live notice but no flag. Its closing quote
        // matters: "liveStarted" with both quotes doesn't match inside "liveStartedPending".
        const auto sessions = c.select(QStringLiteral(
            "SELECT * FROM playlist_execution_sessions WHERE notification_state_json LIKE '%\"liveStartedPending\":true%' "
            "OR (notification_state_json LIKE '%\"liveStarted\"%' AND notification_state_json NOT LIKE "
            "'%\"liveStartedPending\"%') ORDER BY created_at, id"));
        for (const db::ResultRow& session : sessions) {
            const QString executionId = sourceExecutionColumnText(session, "id");
            QJsonObject state = senState(session);
            QJsonObject live = state.value(QStringLiteral("liveStarted")).toObject();
            // The patterns only preselect; the parsed JSON decides. A flag left raised without a
            // pending notice is lowered, so the next query passes over the session.
            if (live.value(QStringLiteral("delivery")).toString() != QLatin1String("pending")) {
                if (state.value(QStringLiteral("liveStartedPending")).toBool()) {
                    state.insert(QStringLiteral("liveStartedPending"), false);
                    senWrite(c, executionId, state);
                }
                continue;
            }
            // Keeps the stored value before the flag is raised in memory, so the owner check below
            // can tell whether there is anything to write.
            const bool flagged = state.value(QStringLiteral("liveStartedPending")).toBool();
            state.insert(QStringLiteral("liveStartedPending"), true);
            // Tested before the owner, so a start notice this owner claimed but never delivered is
            // withdrawn too.
            if (senTerminal(sourceExecutionColumnText(session, "state"))) {
                // The completion notice takes its place.
                live.insert(QStringLiteral("delivery"), QStringLiteral("superseded"));
                state.insert(QStringLiteral("liveStarted"), live);
                state.insert(QStringLiteral("liveStartedPending"), false);
                senWrite(c, executionId, state);
                continue;
            }
            // Already handed out to this owner, so returning it again could show it twice. The
            // write merely adds a missing flag, letting the first pattern find the session next
            // time.
            if (live.value(QStringLiteral("ownerId")).toString() == deliveryOwnerId) {
                if (!flagged)
                    senWrite(c, executionId, state);
                continue;
            }
            const QString fingerprint = live.value(QStringLiteral("fingerprint")).toString();
            // Without a fingerprint a notice can't be told from another one, so it is not handed
            // out. Lowering the flag keeps it out of later queries.
            if (fingerprint.isEmpty()) {
                state.insert(QStringLiteral("liveStartedPending"), false);
                senWrite(c, executionId, state);
                continue;
            }
            live.insert(QStringLiteral("delivery"), QStringLiteral("pending"));
            live.insert(QStringLiteral("ownerId"), deliveryOwnerId);
            state.insert(QStringLiteral("liveStarted"), live);
            // The owner is stored in the same transaction that produces the notice, so the claim
            // is committed before anyone can show it. Overwriting a former owner also makes that
            // owner's later delivery mark fail.
            senWrite(c, executionId, state);
            SourceExecutionAggregateNotification notice;
            notice.executionId = executionId;
            notice.title = sourceExecutionColumnText(session, "title");
            notice.kind = SourceExecutionAggregateNotificationKind::liveStarted;
            // Uses the number accepted with the session; the completed and skipped counts are not
            // filled in for a start.
            notice.totalCount = int(sourceExecutionColumnInteger(session, "accepted_item_count").value_or(0));
            notice.fingerprint = fingerprint;
            notice.deliveryOwnerId = deliveryOwnerId;
            claimed << notice;
        }
        return claimed;
    });
}

// Assigns completion notices of finished group sessions to the given owner. What is announced is
// identified by a fingerprint of the outcome, so an unchanged result isn't handed to the same
// owner twice.
QFuture<QList<SourceExecutionAggregateNotification>>
SourceExecutionRepository::claimPendingAggregateNotifications(QString deliveryOwnerId)
{
    if (deliveryOwnerId.trimmed().isEmpty())
        return senBlankOwner();
    return m_database->transaction<QList<SourceExecutionAggregateNotification>>([=](db::SqliteConnection& c) {
        QList<SourceExecutionAggregateNotification> claimed;
        // NULL means that no notice was ever recorded. The pending text may also come from the
        // nested live notice, which is why the completion's own delivery value is tested again
        // below. Cancelled sessions are not selected.
        const auto sessions = c.select(QStringLiteral(
            "SELECT * FROM playlist_execution_sessions WHERE history_projection = 'group' AND state IN "
            "('completed','completed_with_errors','needs_attention','failed') AND (notification_state_json IS NULL OR "
            "notification_state_json LIKE '%\"delivery\":\"pending\"%') ORDER BY created_at, id"));
        for (const db::ResultRow& session : sessions) {
            QJsonObject state = senState(session);
            // Such a session is passed over without being changed, so it stays unannounced.
            if (state.value(QStringLiteral("legacyBaseline")).toBool())
                continue;
            const std::optional<SourceExecutionAggregateNotificationKind> kind =
                senKindOf(sourceExecutionColumnText(session, "state"));
            const QString executionId = sourceExecutionColumnText(session, "id");
            const SourceExecutionItemCounts counts = senCounts(c, executionId);
            // A session without items has no result to report.
            if (!kind || counts.total == 0)
                continue;
            // The count is tested first, which spares sessions without failures the costlier
            // search through items and downloads.
            const bool diskFull = counts.failed > 0 && senDiskFull(c, executionId);
            // Takes in the kind, the counts and the disk-full flag, so that a changed outcome can
            // be told from one already announced.
            const QString fingerprint = sourceExecutionCompletionFingerprint(*kind, counts, diskFull);
            const QString delivery = state.value(QStringLiteral("delivery")).toString();
            // With an equal fingerprint, a delivered notice is finished and one pending under this
            // owner is already in hand. Example: owner A holds a pending notice; A asking again is
            // skipped, while B asking gets it and becomes its owner.
            if (state.value(QStringLiteral("fingerprint")).toString() == fingerprint
                && (delivery == QLatin1String("delivered")
                    || (delivery == QLatin1String("pending")
                        && state.value(QStringLiteral("ownerId")).toString() == deliveryOwnerId)))
                continue;
            state.remove(QStringLiteral("legacyBaseline"));
            state.insert(QStringLiteral("fingerprint"), fingerprint);
            state.insert(QStringLiteral("delivery"), QStringLiteral("pending"));
            state.insert(QStringLiteral("ownerId"), deliveryOwnerId);
            // Stored as pending, not delivered: the notice has yet to be shown, and
            // markAggregateNotificationDelivered completes the step.
            senWrite(c, executionId, state);
            SourceExecutionAggregateNotification notice;
            notice.executionId = executionId;
            notice.title = sourceExecutionColumnText(session, "title");
            notice.kind = *kind;
            notice.totalCount = counts.total;
            notice.completedCount = counts.completed;
            notice.skippedCount = counts.skipped;
            notice.fingerprint = fingerprint;
            notice.deliveryOwnerId = deliveryOwnerId;
            notice.hasDiskFullFailure = diskFull;
            claimed << notice;
        }
        return claimed;
    });
}

// Closes a claim after its notice was handled. The state is read again within the transaction, so
// changes made since the claim are respected; false means that this claim no longer stands and
// nothing was written.
QFuture<bool> SourceExecutionRepository::markAggregateNotificationDelivered(SourceExecutionAggregateNotification notice)
{
    return m_database->transaction<bool>([=](db::SqliteConnection& c) {
        const auto sessions =
            c.select(QStringLiteral("SELECT * FROM playlist_execution_sessions WHERE id = ?"), {notice.executionId});
        if (sessions.empty())
            return false;
        QJsonObject state = senState(sessions.front());
        // All three must match. If A claimed the notice and B took it over, A's mark finds B as
        // the owner and fails; if the outcome was claimed anew with other counts, the fingerprint
        // differs.
        const auto holds = [&](const QJsonObject& claim) {
            return claim.value(QStringLiteral("fingerprint")).toString() == notice.fingerprint
                   && claim.value(QStringLiteral("delivery")).toString() == QLatin1String("pending")
                   && claim.value(QStringLiteral("ownerId")).toString() == notice.deliveryOwnerId;
        };
        // Start notices keep their claim in the nested object and completions at the top level, so
        // marking one leaves the other's progress untouched.
        if (notice.kind == SourceExecutionAggregateNotificationKind::liveStarted) {
            if (!holds(state.value(QStringLiteral("liveStarted")).toObject()))
                return false;
            // Drops the owner and start time but keeps the fingerprint, by which
            // markLiveDownloadStarted recognises a repeated report.
            state.insert(QStringLiteral("liveStarted"),
                         QJsonObject{{QStringLiteral("fingerprint"), notice.fingerprint},
                                     {QStringLiteral("delivery"), QStringLiteral("delivered")}});
            state.insert(QStringLiteral("liveStartedPending"), false);
        } else {
            if (!holds(state))
                return false;
            // The fingerprint stays beside the new value, so the completion claim can recognise
            // the same outcome as already announced.
            state.insert(QStringLiteral("delivery"), QStringLiteral("delivered"));
            state.remove(QStringLiteral("ownerId"));
        }
        senWrite(c, notice.executionId, state);
        return true;
    });
}

// True when the download belongs to an item of a group session. Such sessions get one completion
// notice of their own, so the caller can leave out the one for the single download. It only reads,
// so no transaction is opened.
QFuture<bool> SourceExecutionRepository::suppressIndividualNotificationForDownload(qint64 downloadId)
{
    return m_database->run<bool>([=](db::SqliteConnection& c) {
        return !c.select(QStringLiteral("SELECT 1 AS hit FROM playlist_execution_items i JOIN playlist_execution_sessions s "
                                        "ON s.id = i.execution_id WHERE i.download_id = ? AND s.history_projection = "
                                        "'group' LIMIT 1"),
                         {downloadId})
                    .empty();
    });
}

} // namespace tarvo

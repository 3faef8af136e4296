// Start-up repair of what a killed run left in the execution tables: claims of owners that no
// longer exist, live downloads that never received data and items still marked in flight. Every
// claim found is taken as left over, so this runs before any step of the new run.

#include "features/source_execution/data/source_execution_repository.h"

#include "core/database/app_database.h"
#include "core/database/queries/query_support.h"
#include "core/database/sqlite_connection.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/source_execution/data/source_execution_session_refresh.h"
#include "features/source_execution/domain/live_watch_cadence_policy.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo {

namespace {

// The stored death count is raised by one before it is compared with this limit. An item with 1
// stored becomes 2 and is tried again; one with 2 stored becomes 3 and goes to needs_attention.
constexpr qint64 kAbnormalDeathLimit = 3;
const QString kRepeated = QStringLiteral("repeated_abnormal_termination");
// Both fragments carry no comma at either end, so each UPDATE that splices one in has to supply
// the commas around it.
const QString kClaimCleared =
    QStringLiteral("runtime_owner_id = NULL, runtime_attempt_id = NULL, runtime_claimed_at = NULL");
const QString kLeaseCleared = QStringLiteral("probe_lease_owner_id = NULL, probe_lease_expires_at = NULL");

// Collects the executions whose items a step dealt with, each once and in the order first met, so
// that a session is refreshed a single time however many of its items were repaired.
struct SrcTouched {
    QStringList order;
    void add(const QString& id)
    {
        if (!order.contains(id))
            order << id;
    }
};

// The positive download id first, then the positive ids of the JSON list, each once.
QList<qint64> srcDownloadIds(const db::ResultRow& row)
{
    QList<qint64> ids;
    if (const auto own = sourceExecutionColumnInteger(row, "download_id"); own && *own > 0)
        ids << *own;
    // Null or unparsable text gives an empty document, whose array is empty too, so such a row
    // simply contributes its own download id.
    const QJsonDocument doc = QJsonDocument::fromJson(sourceExecutionColumnText(row, "download_ids_json").toUtf8());
    for (const QJsonValue& v : doc.array()) {
        if (!v.isDouble())
            continue;
        // JSON numbers arrive as doubles. The round trip through qint64 drops fractions: 7.5
        // becomes 7, which no longer equals 7.5, while 7.0 is kept as 7.
        const double d = v.toDouble();
        const qint64 id = qint64(d);
        if (d == double(id) && id > 0 && !ids.contains(id))
            ids << id;
    }
    return ids;
}

// Empty when the session row is gone. Both callers then skip the item, as they do for a session
// that has ended.
std::optional<db::ResultRow> srcSession(db::SqliteConnection& c, const QString& id)
{
    auto rows = c.select(QStringLiteral("SELECT state, control_intent FROM playlist_execution_sessions WHERE id = ?"),
                         {id});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// Sends a live item back to waiting for a probe when its download holds no bytes. Item, download
// and session are changed together here, and it has to run before srcItemsInFlight: the items it
// moves out of queued or downloading are no longer picked up there.
void srcLiveDownloadsWithoutData(db::SqliteConnection& c, qint64 now, SrcTouched& touched,
                                 SourceExecutionRecoveryReport& report)
{
    const auto items = c.select(QStringLiteral(
        "SELECT * FROM playlist_execution_items WHERE download_id IS NOT NULL AND live_status = 'is_live' AND state "
        "IN ('queued', 'downloading') ORDER BY execution_id, position"));
    for (const db::ResultRow& item : items) {
        const QString executionId = sourceExecutionColumnText(item, "execution_id");
        const auto session = srcSession(c, executionId);
        // A cancelled or ended session must not be revived, and the last statement of this loop
        // would set it to active again.
        if (!session || sourceExecutionColumnText(*session, "control_intent") == QLatin1String("cancel") ||
            isSourceExecutionTerminalSessionState(sourceExecutionColumnText(*session, "state")))
            continue;
        // The dereference relies on the download_id IS NOT NULL test in the query above.
        const qint64 downloadId = *sourceExecutionColumnInteger(item, "download_id");
        const auto downloads = c.select(
            QStringLiteral("SELECT status, downloaded_bytes, temp_dir_path FROM downloads WHERE id = ?"), {downloadId});
        // A null byte count is read as zero. A download that has received anything keeps its data
        // and is left out of this step.
        if (downloads.empty() || sourceExecutionColumnInteger(downloads.front(), "downloaded_bytes").value_or(0) > 0)
            continue;
        const QString status = sourceExecutionColumnText(downloads.front(), "status");
        if (status != QLatin1String("pending") && status != QLatin1String("queued") &&
            status != QLatin1String("downloading"))
            continue;
        const qint64 deaths = sourceExecutionColumnInteger(item, "abnormal_death_count").value_or(0) + 1;
        const bool attention = deaths >= kAbnormalDeathLimit;
        QString mediaId = sourceExecutionColumnText(item, "canonical_media_id");
        if (mediaId.isEmpty())
            mediaId = sourceExecutionColumnText(item, "video_id");
        const QDateTime nowTime = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
        // An item under the limit returns to skeleton with a new probe time; at the limit
        // next_probe_at becomes NULL and the reason is stored instead. The WHERE clause repeats
        // the download id and the states from the query, so the change lands on the item just as
        // it was read. The values are bound by position and must follow the order of the question
        // marks.
        const qint64 changed = c.execute(
            QStringLiteral("UPDATE playlist_execution_items SET state = ?, trigger_kind = 'liveWatch', next_probe_at = ?, "
                           "abnormal_death_count = ?, archive_fallback_state = ?, error_message = ?, ") +
                kClaimCleared + QStringLiteral(", ") + kLeaseCleared +
                QStringLiteral(", updated_at = ? WHERE execution_id = ? AND video_id = ? AND download_id = ? AND "
                               "state IN ('queued', 'downloading')"),
            {attention ? QStringLiteral("needs_attention") : QStringLiteral("skeleton"),
             attention ? db::SqlValue{}
                       : db::SqlValue(kLiveWatchCadencePolicy.startupGraceRetryAt(mediaId, nowTime).toSecsSinceEpoch()),
             deaths,
             attention ? QStringLiteral("startup_kill_needs_attention") : QStringLiteral("startup_kill_recovery"),
             attention ? db::SqlValue(kRepeated) : db::SqlValue{}, now, executionId, sourceExecutionColumnText(item, "video_id"),
             downloadId});
        // Without a changed item, its download, its session and the report stay untouched, which
        // keeps the three in step.
        if (changed != 1)
            continue;
        touched.add(executionId);
        ++report.result.items;
        ++report.result.downloads;
        // The path comes from the row read earlier, because the next statement sets temp_dir_path
        // to NULL. After that the report is what still knows which directory to discard.
        const QString workspace = sourceExecutionColumnText(downloads.front(), "temp_dir_path");
        if (!workspace.isEmpty())
            report.workspaces.append({downloadId, workspace});
        c.execute(QStringLiteral("UPDATE downloads SET status = 'paused', speed = 0, error_message = ?, "
                                 "temp_dir_path = NULL, updated_at = ? WHERE id = ?"),
                  {attention ? db::SqlValue(DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::unknown, kRepeated)) : db::SqlValue{},
                   now, downloadId});
        // A session with a repeatedly killed item is not reactivated here. Otherwise the end time
        // and notification state are cleared because work is due again; a paused session keeps its
        // state, so the repair does not undo the pause.
        if (!attention)
            c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = CASE WHEN control_intent = "
                                     "'pause' THEN state ELSE 'active' END, notification_state_json = NULL, "
                                     "terminal_at = NULL, updated_at = ? WHERE id = ?"),
                      {now, executionId});
    }
}

// Returns items whose preparation was cut off to skeleton, or to needs_attention at the death
// limit. The rows passed in have no download yet, so nothing but the item needs repair.
void srcPreparationCutOff(db::SqliteConnection& c, const std::vector<db::ResultRow>& items, qint64 now,
                          SrcTouched& touched, SourceExecutionRecoveryReport& report)
{
    for (const db::ResultRow& item : items) {
        const qint64 deaths = sourceExecutionColumnInteger(item, "abnormal_death_count").value_or(0) + 1;
        const bool attention = deaths >= kAbnormalDeathLimit;
        const QString executionId = sourceExecutionColumnText(item, "execution_id");
        // Matching on the owner that was read confines the update to a row still held by that
        // claim, and the number of changed rows goes straight into the report.
        report.result.items += int(c.execute(
            QStringLiteral("UPDATE playlist_execution_items SET state = ?, ") + kClaimCleared +
                QStringLiteral(", abnormal_death_count = ?, error_message = ?, updated_at = ? WHERE execution_id = ? "
                               "AND video_id = ? AND runtime_owner_id = ?"),
            {attention ? QStringLiteral("needs_attention") : QStringLiteral("skeleton"), deaths,
             attention ? db::SqlValue(kRepeated) : db::SqlValue{}, now, executionId, sourceExecutionColumnText(item, "video_id"),
             sourceExecutionColumnText(item, "runtime_owner_id")}));
        touched.add(executionId);
    }
}

// Drops the claim and the lease of watched items but leaves state and death count alone, so an
// interrupted probe does not bring an item closer to the limit. A row whose claim an earlier step
// has already cleared no longer matches its old owner.
void srcProbeClaims(db::SqliteConnection& c, const std::vector<db::ResultRow>& items, qint64 now)
{
    for (const db::ResultRow& item : items)
        c.execute(QStringLiteral("UPDATE playlist_execution_items SET ") + kClaimCleared + QStringLiteral(", ") +
                      kLeaseCleared +
                      QStringLiteral(", updated_at = ? WHERE execution_id = ? AND video_id = ? AND runtime_owner_id = ?"),
                  {now, sourceExecutionColumnText(item, "execution_id"), sourceExecutionColumnText(item, "video_id"), sourceExecutionColumnText(item, "runtime_owner_id")});
}

// Settles items whose downloads have all ended, or are gone, by deriving the item state from the
// download statuses. The death count plays no part here.
void srcItemsInFlight(db::SqliteConnection& c, qint64 now, SrcTouched& touched, SourceExecutionRecoveryReport& report)
{
    const auto items = c.select(QStringLiteral(
        "SELECT * FROM playlist_execution_items WHERE state IN ('queued', 'downloading', 'post_processing') ORDER BY "
        "execution_id, position"));
    for (const db::ResultRow& item : items) {
        const QString executionId = sourceExecutionColumnText(item, "execution_id");
        const auto session = srcSession(c, executionId);
        if (!session || isSourceExecutionTerminalSessionState(sourceExecutionColumnText(*session, "state")))
            continue;
        const QList<qint64> ids = srcDownloadIds(item);
        QStringList statuses;
        if (!ids.isEmpty())
            for (const db::ResultRow& d : c.select(QStringLiteral("SELECT status FROM downloads WHERE id IN (") +
                                                       db::bindMarks(ids.size()) + QLatin1Char(')'),
                                                   db::bindsOf(ids)))
                statuses << sourceExecutionColumnText(d, "status");
        // Any status other than these three counts as unfinished, paused included, and a single
        // such download is enough to leave the item as it is.
        const bool live = std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
            return s != QLatin1String("completed") && s != QLatin1String("failed") && s != QLatin1String("cancelled");
        });
        if (live)
            continue; // the download queue's own recovery takes it
        QString state;
        // The order of the tests decides mixed results. With ids 4 and 9 and a row for 4 alone,
        // one status against two ids means failed, even if 4 is completed. One completed and one
        // cancelled give cancelled. An item with no ids has no statuses and fails as well.
        if (statuses.size() < ids.size() || statuses.contains(QStringLiteral("failed")) || statuses.isEmpty())
            state = QStringLiteral("failed");
        else if (statuses.contains(QStringLiteral("cancelled")))
            state = QStringLiteral("cancelled");
        else
            state = QStringLiteral("completed");
        // The state is bound twice, once for the column and once for the CASE, which replaces the
        // error message of failed items and keeps that of the others.
        report.result.items += int(c.execute(
            QStringLiteral("UPDATE playlist_execution_items SET state = ?, ") + kClaimCleared +
                QStringLiteral(", error_message = CASE WHEN ? = 'failed' THEN 'interrupted_before_completion' ELSE "
                               "error_message END, updated_at = ? WHERE execution_id = ? AND video_id = ?"),
            {state, state, now, executionId, sourceExecutionColumnText(item, "video_id")}));
        touched.add(executionId);
    }
}

} // namespace

// Runs the repair steps in one transaction and returns what was changed together with the
// workspaces still to be discarded. No directory is removed here.
QFuture<SourceExecutionRecoveryReport> SourceExecutionRepository::recoverAbandonedPreparationRecord()
{
    // Read once, so the rows changed by this repair carry the same time.
    const qint64 now = m_now().toSecsSinceEpoch();
    return m_database->transaction<SourceExecutionRecoveryReport>([now](db::SqliteConnection& c) {
        SourceExecutionRecoveryReport report;
        SrcTouched touched;
        const auto preparing = c.select(QStringLiteral(
            "SELECT * FROM playlist_execution_items WHERE runtime_owner_id IS NOT NULL AND download_id IS NULL AND "
            "state IN ('enriching', 'extracting') ORDER BY execution_id, position"));
        const auto watching = c.select(QStringLiteral(
            "SELECT * FROM playlist_execution_items WHERE trigger_kind = 'liveWatch' AND runtime_owner_id IS NOT NULL"));
        srcLiveDownloadsWithoutData(c, now, touched, report);
        srcPreparationCutOff(c, preparing, now, touched, report);
        srcProbeClaims(c, watching, now);
        srcItemsInFlight(c, now, touched, report);
        c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET runtime_owner_id = NULL, runtime_claimed_at = "
                                 "NULL, updated_at = ? WHERE runtime_owner_id IS NOT NULL"),
                  {now});
        // The refresh follows the item steps because this query, like the session state, has to
        // reflect the item states they left behind.
        for (const QString& executionId : touched.order) {
            const auto states = c.select(QStringLiteral("SELECT 1 FROM playlist_execution_items WHERE execution_id = ? "
                                                        "AND state IN ('failed', 'missed', 'cancelled', "
                                                        "'needs_attention') LIMIT 1"),
                                         {executionId});
            refreshSourceExecutionSession(c, executionId, states.empty() ? std::nullopt : std::optional(kRepeated),
                                          now);
        }
        // claimOrganizationPreparation accepts only sessions whose organisation is pending. One
        // killed between its claim and its completion would stay in preparing and could not be
        // claimed again without this reset.
        c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET organization_state = 'pending', updated_at = ? "
                                 "WHERE control_intent = 'run' AND organization_state = 'preparing' AND state NOT IN ") +
                      sourceExecutionTerminalSessionStates(),
                  {now});
        return report;
    });
}

QCoro::Task<SourceExecutionRecoveryResult> SourceExecutionRepository::recoverAbandonedPreparation()
{
    QFuture<SourceExecutionRecoveryReport> record = recoverAbandonedPreparationRecord();
    // Directories are discarded after the transaction has finished. If it fails, the await throws
    // and they stay on disk, still named by the download rows.
    const SourceExecutionRecoveryReport report = co_await record;
    QCoro::Task<> discarding = discardWorkspaces(report.workspaces);
    co_await discarding;
    co_return report.result;
}

} // namespace tarvo

/*
 * Stores playlist executions in two tables, one row per session and one per item, and keeps the
 * states of both in step. An execution is accepted as enumerating, gets its items in
 * materializeItems, and then has them claimed one by one, previewed and linked to downloads. After
 * that reconcileDownloadStates carries download states into the items and, once all items are
 * terminal, into the session. Work that reads before it writes runs in a transaction, and simpler
 * changes put their condition into the WHERE clause, so a bool result tells whether the row was
 * still in the expected state. Times are stored as whole seconds since the epoch.
 */
#include "features/youtube_playlist/data/playlist_execution_repository_impl.h"

#include "core/database/app_database.h"
#include "core/database/playlist_execution_item_copy.h"
#include "core/database/queries/query_support.h"
#include "core/database/queries/download_rows.h"
#include "core/database/schema_tables.h"
#include "core/database/sqlite_connection.h"
#include "core/errors/general_errors.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_mapper.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace tarvo {

using db::ResultRow;
using db::SqliteConnection;
using db::SqlValue;
using Binds = SqliteConnection::Binds;

namespace {

// These two names tell a WatchQuery which tables it depends on; the SQL texts spell the tables out
// themselves.
const QString kSessions = QStringLiteral("playlist_execution_sessions");
const QString kItems = QStringLiteral("playlist_execution_items");
// A ready SQL list with its brackets, to be put after IN or NOT IN. It holds the same five names
// as peIsTerminalSessionState and kRecoverableSql, so a new terminal state has to be added in all
// three places.
const QString kTerminalSessionStates =
    QStringLiteral("('completed', 'completed_with_errors', 'needs_attention', 'cancelled', 'failed')");
// Items have two terminal states that sessions lack, missed and skipped, so the two lists cannot
// stand in for each other.
const QString kTerminalItemStates =
    QStringLiteral("('completed', 'failed', 'needs_attention', 'missed', 'skipped', 'cancelled')");
// Unlike the SQL lists above, these names are bound as values by prepareItemsForRetry. Skipped and
// completed items are in neither retry list and are therefore not retried.
const QStringList kRetryableFailureStates{QStringLiteral("failed"), QStringLiteral("needs_attention"),
                                          QStringLiteral("missed")};
const QStringList kRetryableCancelledStates{QStringLiteral("cancelled")};
constexpr int kMaterializeChunk = 250;

// An absent number becomes the empty SqlValue, so NULL is stored and not 0.
SqlValue peInt(const std::optional<qint64>& v) { return v ? SqlValue(*v) : SqlValue{}; }
qint64 peSecs(const QDateTime& t) { return t.toSecsSinceEpoch(); }

// Reads a number whatever numeric form SQLite returned; a real is cut towards zero, so 2.9 gives
// 2. NULL and text give 0, so a caller for whom NULL differs from 0 has to test db::isNull first.
qint64 peInteger(const SqlValue& v)
{
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return qint64(*d);
    return 0;
}

// Gives nullopt for NULL and also for a value that is not text; no number is turned into a string.
std::optional<QString> peOptText(const SqlValue& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    return std::nullopt;
}

// The raw row, for checks on columns such as state and control_intent within a transaction;
// peSession gives the domain entity instead.
std::optional<db::PlaylistExecutionSessionRow> peSessionRow(SqliteConnection& c, const QString& id)
{
    const std::vector<ResultRow> rows =
        c.select(QStringLiteral("SELECT * FROM playlist_execution_sessions WHERE id = ?"), {id});
    if (rows.empty())
        return std::nullopt;
    return db::PlaylistExecutionSessionRow::map(rows.front());
}

std::optional<PlaylistExecutionSession> peSession(SqliteConnection& c, const QString& id)
{
    if (const auto row = peSessionRow(c, id))
        return playlistExecutionSessionFromRow(*row);
    return std::nullopt;
}

// The SQL must select whole session rows, because each one goes through the row mapper before it
// becomes an entity. The order of the query is kept.
QList<PlaylistExecutionSession> peSessions(SqliteConnection& c, const QString& sql, const Binds& binds = {})
{
    QList<PlaylistExecutionSession> out;
    for (const ResultRow& row : c.select(sql, binds))
        out << playlistExecutionSessionFromRow(db::PlaylistExecutionSessionRow::map(row));
    return out;
}

// Stops at the raw item row, which the retry, removal and claim steps need for columns such as
// trigger_kind and the download links; peItems goes on to the domain entity.
QList<db::PlaylistExecutionItemRow> peItemRows(SqliteConnection& c, const QString& sql, const Binds& binds = {})
{
    QList<db::PlaylistExecutionItemRow> out;
    for (const ResultRow& row : c.select(sql, binds))
        out << db::PlaylistExecutionItemRow::map(row);
    return out;
}

QList<PlaylistExecutionItem> peItems(SqliteConnection& c, const QString& sql, const Binds& binds = {})
{
    QList<PlaylistExecutionItem> out;
    for (const db::PlaylistExecutionItemRow& row : peItemRows(c, sql, binds))
        out << playlistExecutionItemFromRow(row);
    return out;
}

// An item can have one download in download_id or several in download_ids_json; the decoder takes
// both columns, so callers should use this list and not download_id alone.
QList<qint64> peDownloadIds(const db::PlaylistExecutionItemRow& row)
{
    return decodePlaylistExecutionDownloadIds(row.downloadId, row.downloadIdsJson);
}

// The C++ twin of kTerminalSessionStates, for a session row that has already been read.
bool peIsTerminalSessionState(const QString& wire)
{
    return wire == QLatin1String("completed") || wire == QLatin1String("completed_with_errors") ||
           wire == QLatin1String("needs_attention") || wire == QLatin1String("cancelled") ||
           wire == QLatin1String("failed");
}

// The item the caller's claim names: execution and video, and the owner and attempt when given.
QString peClaimMatch(const QString& executionId, const QString& videoId, const std::optional<QString>& owner,
                     const std::optional<QString>& attempt, Binds& binds)
{
    QString where = QStringLiteral("execution_id = ? AND video_id = ?");
    // The values are appended to binds in the order of their marks. The caller must therefore have
    // put its SET values there first and place the returned text after them in the statement.
    binds.emplace_back(executionId);
    binds.emplace_back(videoId);
    // With owner and attempt given, a worker whose claim was released or taken over matches no row
    // and its write changes nothing. With both absent the item is matched whoever holds it.
    if (owner) {
        where += QStringLiteral(" AND runtime_owner_id = ?");
        binds.emplace_back(*owner);
    }
    if (attempt) {
        where += QStringLiteral(" AND runtime_attempt_id = ?");
        binds.emplace_back(*attempt);
    }
    return where;
}

// Writes the state without looking at the old one, so callers that must respect a finished session
// check before. It clears the error summary and keeps terminal_at in line: a terminal state gets
// now, another one gets NULL, so a reopened session loses its old end time.
void peSetSessionState(SqliteConnection& c, const QString& id, PlaylistExecutionState state, qint64 now)
{
    c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = ?, error_summary = NULL, "
                             "updated_at = ?, terminal_at = ? WHERE id = ?"),
              {playlistExecutionStateName(state), now, isTerminal(state) ? SqlValue(now) : SqlValue{}, id});
}

QList<PlaylistExecutionItemState> peStates(const QList<db::PlaylistExecutionItemRow>& rows)
{
    QList<PlaylistExecutionItemState> states;
    for (const auto& row : rows)
        states << playlistExecutionItemStateFromName(row.state);
    return states;
}

// Gives true for an empty list, so a caller has to deal with "no items" before asking, or an
// execution without items would count as finished.
bool peAllTerminal(const QList<PlaylistExecutionItemState>& states)
{
    for (const PlaylistExecutionItemState s : states)
        if (!isTerminal(s))
            return false;
    return true;
}

// The item state each given download's stored status stands for.
QHash<qint64, PlaylistExecutionItemState> peDownloadStates(SqliteConnection& c, const QList<qint64>& ids)
{
    QHash<qint64, PlaylistExecutionItemState> out;
    // Without ids there is nothing to look up, and the query with an empty list is spared.
    if (ids.isEmpty())
        return out;
    const Binds binds = db::bindsOf(ids);
    for (const ResultRow& row : c.select(QStringLiteral("SELECT id, status FROM downloads WHERE id IN (") +
                                             db::bindMarks(qsizetype(ids.size())) + QLatin1Char(')'),
                                         binds)) {
        const qint64 id = peInteger(row.value(QStringLiteral("id")));
        const QString status = peOptText(row.value(QStringLiteral("status"))).value_or(QString());
        // An id with no row in downloads gets no entry, and removeItemsAfterDownloadDeletion
        // relies on that to tell that a download is gone.
        out.insert(id, playlistExecutionItemStateForDownloadStatus(downloadStatusFromDbString(status)));
    }
    return out;
}

QVariant peSessionsValue(SqliteConnection& c, const QString& sql, const Binds& binds = {})
{
    return QVariant::fromValue(peSessions(c, sql, binds));
}

// One row per execution that has a submission_id and at least one item; the inner join leaves out
// an execution without items. The first_ columns use MIN over a CASE that is NULL except at
// position 0, and since MIN skips NULL, the value of the first item remains. The counts need not
// add up to item_count: an ordinary skeleton item is in none of them, and a live item that holds a
// probe lease during startup_grace_retry is both checking and recovering.
const QString kHistorySummarySql = QStringLiteral(
    "SELECT i.execution_id AS execution_id, COUNT(*) AS item_count, "
    "SUM(CASE WHEN i.state = 'completed' THEN 1 ELSE 0 END) AS completed_count, "
    "SUM(CASE WHEN i.state IN ('failed', 'needs_attention') THEN 1 ELSE 0 END) AS failed_count, "
    "SUM(CASE WHEN i.state = 'cancelled' THEN 1 ELSE 0 END) AS cancelled_count, "
    "SUM(CASE WHEN i.state IN ('enriching', 'extracting', 'queued', 'downloading', 'post_processing') "
    "THEN 1 ELSE 0 END) AS active_count, "
    "SUM(CASE WHEN i.trigger_kind = 'liveWatch' AND i.state = 'skeleton' AND i.probe_lease_owner_id IS NULL "
    "AND (i.archive_fallback_state IS NULL OR i.archive_fallback_state <> 'startup_grace_retry') "
    "THEN 1 ELSE 0 END) AS waiting_live_count, "
    "SUM(CASE WHEN i.trigger_kind = 'liveWatch' AND i.probe_lease_owner_id IS NOT NULL THEN 1 ELSE 0 END) "
    "AS checking_live_count, "
    "SUM(CASE WHEN i.trigger_kind = 'liveWatch' AND i.archive_fallback_state = 'startup_grace_retry' "
    "THEN 1 ELSE 0 END) AS recovering_count, "
    "SUM(CASE WHEN i.state = 'missed' THEN 1 ELSE 0 END) AS missed_count, "
    "MIN(CASE WHEN i.position = 0 THEN i.title END) AS first_title, "
    "MIN(CASE WHEN i.position = 0 THEN i.author END) AS first_author, "
    "MIN(CASE WHEN i.position = 0 THEN i.thumbnail END) AS first_thumbnail, "
    "MIN(CASE WHEN i.position = 0 THEN i.canonical_url END) AS first_url, "
    "MIN(CASE WHEN i.position = 0 THEN i.source_platform END) AS first_platform, "
    "MIN(CASE WHEN i.position = 0 AND i.state IN ('failed', 'needs_attention') THEN i.error_message END) "
    "AS first_failure_message, "
    "MIN(CASE WHEN i.trigger_kind = 'liveWatch' THEN i.scheduled_start_at END) AS next_start_at "
    "FROM playlist_execution_items i JOIN playlist_execution_sessions s ON s.id = i.execution_id "
    "WHERE s.submission_id IS NOT NULL GROUP BY i.execution_id");

// Keyed by execution id. An execution that the query leaves out has no entry, so a lookup has to
// allow for a missing key.
QHash<QString, PlaylistExecutionHistorySummary> peHistorySummaries(SqliteConnection& c)
{
    QHash<QString, PlaylistExecutionHistorySummary> out;
    for (const ResultRow& row : c.select(kHistorySummarySql)) {
        // The names passed to these helpers must match the AS names in kHistorySummarySql.
        const auto count = [&](const char* column) { return int(peInteger(row.value(QString::fromLatin1(column)))); };
        const auto text = [&](const char* column) { return peOptText(row.value(QString::fromLatin1(column))); };
        PlaylistExecutionHistorySummary s;
        s.itemCount = count("item_count");
        s.completedCount = count("completed_count");
        s.failedCount = count("failed_count");
        s.cancelledCount = count("cancelled_count");
        s.activeCount = count("active_count");
        s.waitingLiveCount = count("waiting_live_count");
        s.checkingLiveCount = count("checking_live_count");
        s.recoveringCount = count("recovering_count");
        s.missedCount = count("missed_count");
        s.firstTitle = text("first_title");
        s.firstAuthor = text("first_author");
        s.firstThumbnail = text("first_thumbnail");
        s.firstUrl = text("first_url");
        s.firstPlatform = text("first_platform");
        s.firstFailureMessage = text("first_failure_message");
        const SqlValue next = row.value(QStringLiteral("next_start_at"));
        // NULL has to be caught here, since peInteger would give 0 and the execution would seem to
        // start in 1970.
        if (!db::isNull(next))
            s.nextStartAt = QDateTime::fromSecsSinceEpoch(peInteger(next));
        out.insert(peOptText(row.value(QStringLiteral("execution_id"))).value_or(QString()), s);
    }
    return out;
}

} // namespace

// The time comes from the given source and not directly from the system clock, so whoever supplies
// it decides what this class takes as now.
PlaylistExecutionRepositoryImpl::PlaylistExecutionRepositoryImpl(std::shared_ptr<db::AppDatabase> database,
                                                                 TimeSource now)
    : m_database(std::move(database)), m_now(std::move(now))
{
}

// ---- acceptance, enumeration and reading ---------------------------------------------------

QList<std::pair<qsizetype, qsizetype>> PlaylistExecutionRepositoryImpl::materializationChunks(qsizetype seedCount)
{
    QList<std::pair<qsizetype, qsizetype>> chunks;
    // Cuts the seeds into half-open ranges of at most 250. For 600 seeds the ranges are 0 to 250,
    // 250 to 500 and 500 to 600; for 0 seeds the loop does not run and the list is empty.
    for (qsizetype begin = 0; begin < seedCount; begin += kMaterializeChunk)
        chunks.append({begin, std::min<qsizetype>(begin + kMaterializeChunk, seedCount)});
    return chunks;
}

// Creates the session row alone, in state enumerating; its items come later through
// materializeItems. The checks and the insert run on the database's side, so a rejected command
// shows up in the returned future.
QFuture<void> PlaylistExecutionRepositoryImpl::accept(PlaylistExecutionCommand command)
{
    const qint64 now = peSecs(m_now());
    return m_database->run<void>([command, now](SqliteConnection& c) {
        // A limit of 0 is kept (it enumerates nothing, and the execution then fails for want of items);
        // a negative one is no count at all.
        if (command.acceptedItemLimit && *command.acceptedItemLimit < 0)
            throw ArgumentError(QStringLiteral("acceptedItemLimit"), QStringLiteral("must not be negative"),
                                QString::number(*command.acceptedItemLimit));
        // The state is a literal in the fourth place, so 23 columns go with 22 bound values; a new
        // column needs its name, its mark and its value at the same position. created_at and
        // updated_at get the same second. Columns not named here, such as control_intent, take
        // what the schema gives them.
        c.execute(QStringLiteral(
                      "INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                      "default_preset_json, created_at, updated_at, source_playlist_id, thumbnail, uploader, "
                      "reported_total, preset_by_video_id_json, create_folder, create_player_playlist, "
                      "accepted_item_limit, resolved_collection_id, destination_path, requested_collection_name, "
                      "requested_player_playlist_name, batch_submission_id, selected_video_ids_json, "
                      "excluded_video_ids_json) VALUES (?, ?, ?, 'enumerating', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                      "?, ?, ?, ?, ?, ?, ?)"),
                  {command.id, command.sourceUrl, command.title,
                   playlistExecutionSelectionModeName(command.selectionMode), command.defaultPresetJson, now, now,
                   db::textOrNull(command.sourcePlaylistId), db::textOrNull(command.thumbnail), db::textOrNull(command.uploader),
                   peInt(command.reportedTotal), db::textOrNull(command.presetByVideoIdJson), qint64(command.createFolder),
                   qint64(command.createPlayerPlaylist), peInt(command.acceptedItemLimit),
                   db::textOrNull(command.resolvedCollectionId), db::textOrNull(command.destinationPath),
                   db::textOrNull(command.requestedCollectionName), db::textOrNull(command.requestedPlayerPlaylistName),
                   db::textOrNull(command.batchSubmissionId), db::textOrNull(encodePlaylistExecutionIdList(command.selectedVideoIds)),
                   db::textOrNull(encodePlaylistExecutionIdList(command.excludedVideoIds))});
    });
}

QFuture<std::optional<PlaylistExecutionSession>> PlaylistExecutionRepositoryImpl::getSession(QString executionId)
{
    return m_database->run<std::optional<PlaylistExecutionSession>>(
        [executionId](SqliteConnection& c) { return peSession(c, executionId); });
}

// Fetches the sessions in one query. An id that has no row is simply absent from the hash, so the
// result can be smaller than the set asked for.
QFuture<QHash<QString, PlaylistExecutionSession>> PlaylistExecutionRepositoryImpl::getSessionsByIds(QSet<QString> ids)
{
    if (ids.isEmpty())
        return db::readyFuture(QHash<QString, PlaylistExecutionSession>{});
    return m_database->run<QHash<QString, PlaylistExecutionSession>>([ids](SqliteConnection& c) {
        const Binds binds = db::bindsOf(ids.values());
        QHash<QString, PlaylistExecutionSession> out;
        for (const PlaylistExecutionSession& s :
             peSessions(c, QStringLiteral("SELECT * FROM playlist_execution_sessions WHERE id IN (") +
                               db::bindMarks(ids.size()) + QLatin1Char(')'),
                        binds))
            out.insert(s.id, s);
        return out;
    });
}

namespace {
// LIMIT is bound before OFFSET. The two users take their arguments in different orders,
// getItemsPage the offset first and watchItemsPage the limit first, so the binds must be written
// out with care. Pages follow position, which keeps them in playlist order.
const QString kItemsPageSql = QStringLiteral(
    "SELECT * FROM playlist_execution_items WHERE execution_id = ? ORDER BY position ASC LIMIT ? OFFSET ?");
}

QFuture<QList<PlaylistExecutionItem>> PlaylistExecutionRepositoryImpl::getItemsPage(QString executionId, int offset,
                                                                                   int limit)
{
    return m_database->run<QList<PlaylistExecutionItem>>([=](SqliteConnection& c) {
        return peItems(c, kItemsPageSql, {executionId, qint64(limit), qint64(offset)});
    });
}

namespace {
// Used within other operations too: materializeItems refuses to fill an execution twice by it, and
// retryExecution decides by it where to start again.
int peCountItems(SqliteConnection& c, const QString& id)
{
    return int(peInteger(
        c.selectValue(QStringLiteral("SELECT COUNT(video_id) FROM playlist_execution_items WHERE execution_id = ?"),
                      {id})));
}
} // namespace

QFuture<int> PlaylistExecutionRepositoryImpl::countItems(QString executionId)
{
    return m_database->run<int>([executionId](SqliteConnection& c) { return peCountItems(c, executionId); });
}

QFuture<std::optional<PlaylistExecutionItem>> PlaylistExecutionRepositoryImpl::getItem(QString executionId,
                                                                                     QString videoId)
{
    return m_database->run<std::optional<PlaylistExecutionItem>>(
        [=](SqliteConnection& c) -> std::optional<PlaylistExecutionItem> {
            const QList<PlaylistExecutionItem> items =
                peItems(c, QStringLiteral("SELECT * FROM playlist_execution_items WHERE execution_id = ? AND video_id = ?"),
                        {executionId, videoId});
            // No such item is an ordinary answer and gives nullopt, not an error.
            if (items.isEmpty())
                return std::nullopt;
            return items.first();
        });
}

// Stores the enumerated items and moves the session on to preparing, all in one transaction, so no
// reader sees items without the new state or the state without its items. Returns false when the
// session no longer waits for them.
QFuture<bool> PlaylistExecutionRepositoryImpl::materializeItems(QString executionId,
                                                                QList<PlaylistExecutionItemSeed> seeds,
                                                                int warningCount)
{
    // The time source is copied because the work runs later; the time is then read inside the
    // transaction and not when the call was made.
    const TimeSource clock = m_now;
    return m_database->transaction<bool>([=](SqliteConnection& c) {
        const auto session = peSessionRow(c, executionId);
        // The user may have paused or cancelled, or the enumeration may have failed, while the
        // list was being fetched. Nothing is written then and the caller gets false.
        if (!session || session->state != QLatin1String("enumerating") ||
            session->controlIntent != QLatin1String("run"))
            return false;
        // Items that already exist although the state is still enumerating break the order of
        // steps, so this throws and does not return false as in the ordinary case above.
        if (peCountItems(c, executionId) != 0)
            throw StateError(QStringLiteral("playlist_execution_already_materialized"));
        const qint64 now = peSecs(clock());
        const QString insert = QStringLiteral(
            "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, "
            "flat_metadata_json, created_at, updated_at) VALUES (?, ?, ?, ?, 'skeleton', ?, ?, ?)");
        for (const auto& chunk : materializationChunks(seeds.size())) {
            // One chunk is one nested unit, so that a failing chunk undoes itself before the whole.
            const qsizetype begin = chunk.first;
            const qsizetype end = chunk.second;
            db::Transaction::run(c, [&] {
                for (qsizetype i = begin; i < end; ++i) {
                    const PlaylistExecutionItemSeed& seed = seeds[i];
                    c.execute(insert, {executionId, seed.videoId, seed.canonicalUrl, seed.position,
                                       db::textOrNull(seed.flatMetadataJson), now, now});
                }
            });
        }
        // resolved_total is the number of seeds stored, while reported_total from accept stays as
        // it was. With no seeds the session still goes to preparing with a total of 0, and
        // finalizePreparation then marks it failed.
        c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET resolved_total = ?, "
                                 "enumeration_warning_count = ?, state = 'preparing', error_summary = NULL, "
                                 "updated_at = ? WHERE id = ?"),
                  {qint64(seeds.size()), qint64(warningCount), peSecs(clock()), executionId});
        return true;
    });
}

// The conditions are part of the UPDATE, so test and write are one step. A session that was
// paused, cancelled or filled in the meantime matches no row, keeps its state and gives false.
QFuture<bool> PlaylistExecutionRepositoryImpl::failEnumeration(QString executionId, QString error)
{
    const qint64 now = peSecs(m_now());
    return m_database->run<bool>([=](SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = 'failed', error_summary = ?, "
                                        "updated_at = ?, terminal_at = ? WHERE id = ? AND state = 'enumerating' "
                                        "AND control_intent = 'run'"),
                         {error, now, now, executionId}) == 1;
    });
}

// Sets the state as told, whatever the session's present one; an unknown id changes nothing, and
// the future does not tell.
QFuture<void> PlaylistExecutionRepositoryImpl::updateSessionState(QString executionId, PlaylistExecutionState state)
{
    const qint64 now = peSecs(m_now());
    return m_database->run<void>([=](SqliteConnection& c) { peSetSessionState(c, executionId, state, now); });
}

// Depends on the sessions table alone, since the query reads nothing from the items.
std::unique_ptr<db::WatchQuery> PlaylistExecutionRepositoryImpl::watchSessions(QObject* parent)
{
    return std::make_unique<db::WatchQuery>(
        *m_database, QSet<QString>{kSessions},
        [](SqliteConnection& c) {
            return peSessionsValue(c, QStringLiteral("SELECT * FROM playlist_execution_sessions "
                                                     "ORDER BY created_at DESC"));
        },
        parent);
}

// At most the 50 newest unfinished sessions whose history_projection is item; a session leaves the
// result when its state becomes terminal.
std::unique_ptr<db::WatchQuery> PlaylistExecutionRepositoryImpl::watchPendingItemSessions(QObject* parent)
{
    return std::make_unique<db::WatchQuery>(
        *m_database, QSet<QString>{kSessions},
        [](SqliteConnection& c) {
            return peSessionsValue(c, QStringLiteral("SELECT * FROM playlist_execution_sessions WHERE "
                                                     "history_projection = 'item' AND state NOT IN ") +
                                          kTerminalSessionStates +
                                          QStringLiteral(" ORDER BY created_at DESC LIMIT 50"));
        },
        parent);
}

// The whole page is read again when the items table changes. Limit and offset are fixed for the
// life of the watch, so another page needs another watch.
std::unique_ptr<db::WatchQuery> PlaylistExecutionRepositoryImpl::watchItemsPage(QString executionId, int limit,
                                                                               int offset, QObject* parent)
{
    return std::make_unique<db::WatchQuery>(
        *m_database, QSet<QString>{kItems},
        [=](SqliteConnection& c) {
            return QVariant::fromValue(peItems(c, kItemsPageSql, {executionId, qint64(limit), qint64(offset)}));
        },
        parent);
}

// ---- preparation claims and finalization ---------------------------------------------------

QFuture<std::optional<PlaylistExecutionItem>>
PlaylistExecutionRepositoryImpl::claimNextForPreparation(QString executionId, QString runtimeAttemptId,
                                                         QString runtimeOwnerId)
{
    // A claim is recognised later by its owner and attempt, so blank ones are refused before the
    // database is touched. The error comes through the future, as other failures do, and is not
    // thrown at the caller.
    if (runtimeOwnerId.trimmed().isEmpty() || runtimeAttemptId.trimmed().isEmpty())
        return db::failedFuture<std::optional<PlaylistExecutionItem>>(
            ArgumentError(QStringLiteral("runtimeOwnerId"),
                          QStringLiteral("runtimeOwnerId and runtimeAttemptId must be supplied together")));
    const qint64 now = peSecs(m_now());
    return m_database->transaction<std::optional<PlaylistExecutionItem>>(
        [=](SqliteConnection& c) -> std::optional<PlaylistExecutionItem> {
            // No new work is handed out for a session that is paused, cancelled, finished or needs
            // attention for its organization. The check shares the transaction with the claim, so
            // the session cannot change between the two.
            const auto session = peSessionRow(c, executionId);
            if (!session || session->controlIntent != QLatin1String("run") ||
                session->organizationState == QLatin1String("needs_attention") ||
                peIsTerminalSessionState(session->state))
                return std::nullopt;
            // The same condition picks the item and guards the UPDATE. It leaves out items of
            // other trigger kinds, such as liveWatch, and items that somebody already holds.
            const QString candidate = QStringLiteral(
                "execution_id = ? AND state = 'skeleton' AND (trigger_kind IS NULL OR trigger_kind = 'immediate') "
                "AND runtime_owner_id IS NULL");
            // The lowest position goes first, so items are prepared in playlist order; an item put
            // back to skeleton takes its old place again.
            const QList<db::PlaylistExecutionItemRow> rows = peItemRows(
                c,
                QStringLiteral("SELECT * FROM playlist_execution_items WHERE ") + candidate +
                    QStringLiteral(" ORDER BY position ASC LIMIT 1"),
                {executionId});
            if (rows.isEmpty())
                return std::nullopt;
            db::PlaylistExecutionItemRow row = rows.front();
            // Takes the item by writing owner, attempt and time into its row. The marks run
            // through the SET values, then the execution id of the condition, then the video id,
            // and the binds must keep that order. An item claimed for the first time goes from
            // attempt_count 0 to 1.
            const qint64 changed = c.execute(
                QStringLiteral("UPDATE playlist_execution_items SET state = 'enriching', attempt_count = ?, "
                               "runtime_owner_id = ?, runtime_attempt_id = ?, runtime_claimed_at = ?, "
                               "error_message = NULL, updated_at = ? WHERE ") +
                    candidate + QStringLiteral(" AND video_id = ?"),
                {row.attemptCount + 1, runtimeOwnerId, runtimeAttemptId, now, now, executionId, row.videoId});
            // Changing no row means the item was no longer free, and the caller gets nothing
            // rather than an item it does not own.
            if (changed != 1)
                return std::nullopt;
            // The UPDATE set error_message to NULL; the row read before it still has the old text,
            // so it is cleared by hand before the copy is made.
            row.errorMessage = std::nullopt;
            // Built from the stored seconds and not from the clock, so the returned item equals
            // what a later read of the row gives.
            const QDateTime claimedAt = QDateTime::fromSecsSinceEpoch(now);
            return playlistExecutionItemFromRow(db::copyWith(row, {.state = QStringLiteral("enriching"),
                                                                   .attemptCount = row.attemptCount + 1,
                                                                   .runtimeOwnerId = runtimeOwnerId,
                                                                   .runtimeAttemptId = runtimeAttemptId,
                                                                   .runtimeClaimedAt = claimedAt,
                                                                   .updatedAt = claimedAt}));
        });
}

// Counts items that have a download still on its way. Items in enriching or extracting are not
// counted, nor is a queued item without a download_id.
QFuture<int> PlaylistExecutionRepositoryImpl::countMaterializedInFlight(QString executionId)
{
    return m_database->run<int>([executionId](SqliteConnection& c) {
        return int(peInteger(c.selectValue(
            QStringLiteral("SELECT COUNT(video_id) FROM playlist_execution_items WHERE execution_id = ? AND "
                           "download_id IS NOT NULL AND state IN ('queued', 'downloading', 'post_processing')"),
            {executionId})));
    });
}

// Stores what the extraction found and moves the item to extracting, but leaves the claim in
// place, as the same worker goes on with it. Title, author and thumbnail are replaced together;
// one that is absent becomes NULL.
QFuture<bool> PlaylistExecutionRepositoryImpl::updatePreview(QString executionId, QString videoId,
                                                             std::optional<QString> runtimeOwnerId,
                                                             std::optional<QString> runtimeAttemptId,
                                                             std::optional<QString> title,
                                                             std::optional<QString> author,
                                                             std::optional<QString> thumbnail)
{
    const qint64 now = peSecs(m_now());
    return m_database->run<bool>([=](SqliteConnection& c) {
        // The five SET values come first because peClaimMatch appends those of the WHERE clause
        // behind them.
        Binds binds{SqlValue(QStringLiteral("extracting")), db::textOrNull(title), db::textOrNull(author), db::textOrNull(thumbnail), now};
        const QString where = peClaimMatch(executionId, videoId, runtimeOwnerId, runtimeAttemptId, binds);
        return c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = ?, title = ?, author = ?, "
                                        "thumbnail = ?, updated_at = ? WHERE ") +
                             where,
                         binds) == 1;
    });
}

namespace {
// Each state change made here also releases the claim, whatever the new state is. A second call
// with the same owner and attempt therefore matches no row and gives false, so a worker can end
// its item only once.
bool peUpdateItemState(SqliteConnection& c, const QString& executionId, const QString& videoId,
                       const std::optional<QString>& owner, const std::optional<QString>& attempt,
                       PlaylistExecutionItemState state, const std::optional<QString>& errorMessage, qint64 now)
{
    Binds binds{SqlValue(playlistExecutionItemStateName(state)), db::textOrNull(errorMessage), now};
    const QString where = peClaimMatch(executionId, videoId, owner, attempt, binds);
    return c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = ?, error_message = ?, "
                                    "runtime_owner_id = NULL, runtime_attempt_id = NULL, runtime_claimed_at = NULL, "
                                    "updated_at = ? WHERE ") +
                         where,
                     binds) == 1;
}
} // namespace

// Owner and attempt restrict the change to the worker that holds the item; without them it applies
// to the item whoever holds it. False means that no row matched.
QFuture<bool> PlaylistExecutionRepositoryImpl::updateItemState(QString executionId, QString videoId,
                                                               std::optional<QString> runtimeOwnerId,
                                                               std::optional<QString> runtimeAttemptId,
                                                               PlaylistExecutionItemState state,
                                                               std::optional<QString> errorMessage)
{
    const qint64 now = peSecs(m_now());
    return m_database->run<bool>([=](SqliteConnection& c) {
        return peUpdateItemState(c, executionId, videoId, runtimeOwnerId, runtimeAttemptId, state, errorMessage,
                                 now);
    });
}

QFuture<bool> PlaylistExecutionRepositoryImpl::linkDownloads(QList<qint64> downloadIds, QString executionId,
                                                             QString videoId, std::optional<QString> runtimeOwnerId,
                                                             std::optional<QString> runtimeAttemptId,
                                                             bool releaseRuntimeOwnership)
{
    // Drops ids that are not positive and repeated ones, keeping the order. From 7, 0, 7, 9 remain
    // 7 and 9: download_id becomes 7 and the JSON column holds both.
    QList<qint64> kept;
    for (const qint64 id : downloadIds)
        if (id > 0 && !kept.contains(id))
            kept << id;
    const qint64 now = peSecs(m_now());
    return m_database->run<bool>([=](SqliteConnection& c) {
        // With no usable id the item stays as it is; otherwise it would be queued without a
        // download that could ever move it on.
        if (kept.isEmpty())
            return false;
        Binds binds{kept.first(), encodePlaylistExecutionDownloadIds(kept), now};
        const QString where = peClaimMatch(executionId, videoId, runtimeOwnerId, runtimeAttemptId, binds);
        // The claim is given up in the same UPDATE that queues the item, or kept when the caller
        // still has work to do under it.
        const QString release = releaseRuntimeOwnership ? QStringLiteral(", runtime_owner_id = NULL, "
                                                                         "runtime_attempt_id = NULL, "
                                                                         "runtime_claimed_at = NULL")
                                                        : QString();
        return c.execute(QStringLiteral("UPDATE playlist_execution_items SET download_id = ?, download_ids_json = ?, "
                                        "state = 'queued', error_message = NULL, updated_at = ?") +
                             release + QStringLiteral(" WHERE ") + where,
                         binds) == 1;
    });
}

// Gives a claimed item back as skeleton, so claimNextForPreparation can hand it out again after
// the pause. The claim named in the item must still hold. The attempt count stays raised, so the
// next claim counts further.
QFuture<bool> PlaylistExecutionRepositoryImpl::deferPausedPreparation(PlaylistExecutionItem item)
{
    const qint64 now = peSecs(m_now());
    return m_database->transaction<bool>([=](SqliteConnection& c) {
        const auto session = peSessionRow(c, item.executionId);
        // In a session that ended meanwhile nothing is put back, as a skeleton item there would
        // wait for a claim that no longer comes.
        if (!session || peIsTerminalSessionState(session->state))
            return false;
        return peUpdateItemState(c, item.executionId, item.videoId, item.runtimeOwnerId, item.runtimeAttemptId,
                                 PlaylistExecutionItemState::skeleton, std::nullopt, now);
    });
}

// Decides, once preparing is over, what the session waits for next. The item states are read in
// the same transaction as the write, so the decision fits what is stored.
QFuture<void> PlaylistExecutionRepositoryImpl::finalizePreparation(QString executionId)
{
    const TimeSource clock = m_now;
    return m_database->transaction<void>([=](SqliteConnection& c) {
        const auto session = peSessionRow(c, executionId);
        // A session that was cancelled or has finished keeps its end state and its end time.
        if (!session || peIsTerminalSessionState(session->state))
            return;
        QList<PlaylistExecutionItemState> states;
        for (const ResultRow& row : c.select(
                 QStringLiteral("SELECT state FROM playlist_execution_items WHERE execution_id = ?"), {executionId}))
            states << playlistExecutionItemStateFromName(peOptText(row.value(QStringLiteral("state"))).value_or(QString()));
        const qint64 now = peSecs(clock());
        // Must come before peAllTerminal, which is true for an empty list.
        if (states.isEmpty()) {
            c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = 'failed', "
                                     "error_summary = 'playlist_contains_no_downloadable_items', updated_at = ?, "
                                     "terminal_at = ? WHERE id = ?"),
                      {now, now, executionId});
            return;
        }
        // An open choice goes first, even if the other items are done. Completed with
        // awaitingChoice gives awaitingChoice, completed with queued gives active, and completed
        // with failed leaves the result to deriveTerminalExecutionState.
        PlaylistExecutionState next = PlaylistExecutionState::active;
        if (states.contains(PlaylistExecutionItemState::awaitingChoice))
            next = PlaylistExecutionState::awaitingChoice;
        else if (peAllTerminal(states))
            next = deriveTerminalExecutionState(states);
        // Written out instead of calling peSetSessionState, which would also clear the error
        // summary; here it is kept.
        c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = ?, updated_at = ?, terminal_at = ? "
                                 "WHERE id = ?"),
                  {playlistExecutionStateName(next), now, isTerminal(next) ? SqlValue(now) : SqlValue{}, executionId});
    });
}

// Puts the items that waited for the user's choice back to skeleton and the session back to
// preparing, so they can be claimed again. A paused session is refused and has to be resumed
// first.
QFuture<bool> PlaylistExecutionRepositoryImpl::resumeAwaitingChoice(QString executionId)
{
    const qint64 now = peSecs(m_now());
    return m_database->transaction<bool>([=](SqliteConnection& c) {
        const auto session = peSessionRow(c, executionId);
        if (!session || session->state != QLatin1String("awaitingChoice") ||
            session->controlIntent != QLatin1String("run"))
            return false;
        const qint64 changed = c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'skeleton', "
                                                        "updated_at = ? WHERE execution_id = ? AND "
                                                        "state = 'awaitingChoice'"),
                                         {now, executionId});
        // If no item was waiting, the session stays as it is and the caller gets false; moving it
        // to preparing would promise work that is not there.
        if (changed < 1)
            return false;
        peSetSessionState(c, executionId, PlaylistExecutionState::preparing, now);
        return true;
    });
}

namespace {
// Sessions whose work can go on after a restart: neither finished nor paused nor in need of
// attention. awaitingChoice is left out too, since it waits for the user. The oldest come first,
// and the id settles equal seconds.
const QString kRecoverableSql = QStringLiteral(
    "SELECT * FROM playlist_execution_sessions WHERE state NOT IN ('completed', 'completed_with_errors', "
    "'needs_attention', 'cancelled', 'failed', 'awaitingChoice') AND control_intent = 'run' AND "
    "organization_state <> 'needs_attention' ORDER BY created_at ASC, id ASC");
}

QFuture<QList<PlaylistExecutionSession>> PlaylistExecutionRepositoryImpl::getRecoverableSessions()
{
    return m_database->run<QList<PlaylistExecutionSession>>(
        [](SqliteConnection& c) { return peSessions(c, kRecoverableSql); });
}

// Cleans up items that were left in the middle of preparation, in the sessions that
// getRecoverableSessions would give. Paused sessions are not among them and their items are left
// alone.
QFuture<void> PlaylistExecutionRepositoryImpl::recoverInterruptedPreparation()
{
    const qint64 now = peSecs(m_now());
    return m_database->run<void>([now](SqliteConnection& c) {
        const QList<PlaylistExecutionSession> sessions = peSessions(c, kRecoverableSql);
        if (sessions.isEmpty())
            return;
        Binds ids;
        for (const PlaylistExecutionSession& s : sessions)
            ids.emplace_back(s.id);
        const QString in = QStringLiteral("execution_id IN (") + db::bindMarks(qsizetype(ids.size())) +
                           QLatin1Char(')');
        // One list serves all three statements: each has the mark for updated_at first and the
        // session ids after it. A further mark in one of them would need a list of its own.
        Binds first{now};
        first.insert(first.end(), ids.begin(), ids.end());
        // Items that have neither a download nor an owner have nothing to lose and simply start
        // preparation again.
        c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'skeleton', updated_at = ? WHERE ") + in +
                      QStringLiteral(" AND download_id IS NULL AND runtime_owner_id IS NULL AND "
                                     "state IN ('enriching', 'extracting')"),
                  first);
        // A live item keeps its download: one the watch took back waits for its next look, and an
        // admitted one goes on with that download when it is prepared again.
        const QString live = QStringLiteral("(trigger_kind = 'liveWatch' OR live_status = 'is_live')");
        // An admitted item that is live now goes back to skeleton and loses its claim, while its
        // download_id stays in the row for the next preparation.
        c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'skeleton', runtime_owner_id = NULL, "
                                 "runtime_attempt_id = NULL, runtime_claimed_at = NULL, updated_at = ? WHERE ") +
                      in +
                      QStringLiteral(" AND download_id IS NOT NULL AND state IN ('skeleton', 'enriching', "
                                     "'extracting') AND live_status = 'is_live' AND (trigger_kind IS NULL OR "
                                     "trigger_kind <> 'liveWatch')"),
                  first);
        // Ordinary items that already had a download were being dispatched again when work
        // stopped; they become failed with a fixed reason, so retryFailedItems can pick them up.
        // IFNULL matters: with trigger_kind and live_status both NULL the live test gives NULL,
        // and NOT NULL would match nothing. Turned into 0 it lets the item match.
        c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'failed', runtime_owner_id = NULL, "
                                 "runtime_attempt_id = NULL, runtime_claimed_at = NULL, "
                                 "error_message = 'retry_dispatch_interrupted', updated_at = ? WHERE ") +
                      in +
                      QStringLiteral(" AND download_id IS NOT NULL AND state IN ('skeleton', 'enriching', "
                                     "'extracting') AND NOT IFNULL(") + live + QStringLiteral(", 0)"),
                  first);
    });
}

// ---- control -------------------------------------------------------------------------------

QFuture<bool> PlaylistExecutionRepositoryImpl::pauseExecution(QString executionId)
{
    const qint64 now = peSecs(m_now());
    return m_database->run<bool>([=](SqliteConnection& c) {
        // Only control_intent changes and the state stays, so a resumed session goes on where it
        // stood. From then on claimNextForPreparation hands out nothing. False means that it was
        // already paused, cancelled, finished or is unknown.
        return c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET control_intent = 'pause', "
                                        "updated_at = ? WHERE id = ? AND control_intent = 'run' AND state NOT IN ") +
                             kTerminalSessionStates,
                         {now, executionId}) == 1;
    });
}

QFuture<bool> PlaylistExecutionRepositoryImpl::resumeExecution(QString executionId)
{
    const qint64 now = peSecs(m_now());
    return m_database->run<bool>([=](SqliteConnection& c) {
        // The reverse of pauseExecution, and only for a session that is paused: one with the
        // intent cancel cannot be brought back this way.
        return c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET control_intent = 'run', "
                                        "updated_at = ? WHERE id = ? AND control_intent = 'pause' AND state NOT IN ") +
                             kTerminalSessionStates,
                         {now, executionId}) == 1;
    });
}

QFuture<void> PlaylistExecutionRepositoryImpl::cancelExecution(QString executionId)
{
    const qint64 now = peSecs(m_now());
    return m_database->transaction<void>([=](SqliteConnection& c) {
        // A late cancel (the menu was open while the last item ended) must not turn a finished
        // execution into a cancelled one.
        const auto session = peSessionRow(c, executionId);
        if (!session || peIsTerminalSessionState(session->state))
            return;
        // Touches only items without a download. Those with one keep their state here, as it
        // follows the download; getLinkedDownloadIds gives the downloads that belong to the
        // execution.
        c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'cancelled', updated_at = ? "
                                 "WHERE execution_id = ? AND download_id IS NULL AND state NOT IN ") +
                      kTerminalItemStates,
                  {now, executionId});
        // The intent becomes cancel together with the state, so neither pause nor resume matches
        // the session any more. Only peReopenSessionForRetry sets it back to run.
        c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = 'cancelled', "
                                 "control_intent = 'cancel', updated_at = ?, terminal_at = ? WHERE id = ?"),
                  {now, now, executionId});
    });
}

QFuture<PlaylistExecutionCancellationSummary>
PlaylistExecutionRepositoryImpl::getCancellationSummary(QString executionId)
{
    return m_database->run<PlaylistExecutionCancellationSummary>([executionId](SqliteConnection& c) {
        // SUM over no rows is NULL, hence the COALESCE to 0. Of five items with two completed, one
        // failed and two queued, the result is 5 items, 2 completed and 2 cancellable; the failed
        // one is in neither of the last two.
        const std::vector<ResultRow> rows = c.select(
            QStringLiteral("SELECT COUNT(*) AS item_count, "
                           "COALESCE(SUM(CASE WHEN state = 'completed' THEN 1 ELSE 0 END), 0) AS completed_count, "
                           "COALESCE(SUM(CASE WHEN state NOT IN ") +
                kTerminalItemStates +
                QStringLiteral(" THEN 1 ELSE 0 END), 0) AS cancellable_count "
                               "FROM playlist_execution_items WHERE execution_id = ?"),
            {executionId});
        PlaylistExecutionCancellationSummary s;
        if (!rows.empty()) {
            s.itemCount = int(peInteger(rows.front().value(QStringLiteral("item_count"))));
            s.completedCount = int(peInteger(rows.front().value(QStringLiteral("completed_count"))));
            s.cancellableCount = int(peInteger(rows.front().value(QStringLiteral("cancellable_count"))));
        }
        return s;
    });
}

QFuture<QList<qint64>> PlaylistExecutionRepositoryImpl::getLinkedDownloadIds(QString executionId)
{
    return m_database->run<QList<qint64>>([executionId](SqliteConnection& c) {
        QList<qint64> ids;
        // The set answers quickly whether an id was seen and the list keeps the order of first
        // sight, so a download that two items share is given once.
        QSet<qint64> seen;
        for (const ResultRow& row : c.select(QStringLiteral("SELECT download_id, download_ids_json FROM "
                                                            "playlist_execution_items WHERE execution_id = ?"),
                                             {executionId})) {
            const SqlValue own = row.value(QStringLiteral("download_id"));
            // NULL is kept apart from a number, as peInteger would otherwise make it download 0.
            const std::optional<qint64> id = db::isNull(own) ? std::nullopt : std::optional<qint64>(peInteger(own));
            for (const qint64 d :
                 decodePlaylistExecutionDownloadIds(id, peOptText(row.value(QStringLiteral("download_ids_json")))))
                if (!seen.contains(d)) {
                    seen.insert(d);
                    ids << d;
                }
        }
        return ids;
    });
}

QFuture<void> PlaylistExecutionRepositoryImpl::retryExecution(QString executionId)
{
    const qint64 now = peSecs(m_now());
    return m_database->run<void>([=](SqliteConnection& c) {
        // With items stored, the work goes on with preparing; without them the enumeration itself
        // had failed and has to run again. materializeItems relies on this, since it accepts only
        // an enumerating session without items.
        const QString target =
            peCountItems(c, executionId) > 0 ? QStringLiteral("preparing") : QStringLiteral("enumerating");
        // Reopens only failed and needs_attention sessions and leaves the items as they are. The
        // old notification state goes too, so that it does not speak for the new run.
        c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = ?, notification_state_json = NULL, "
                                 "error_summary = NULL, terminal_at = NULL, updated_at = ? WHERE id = ? AND "
                                 "state IN ('failed', 'needs_attention')"),
                  {target, now, executionId});
    });
}

QFuture<PlaylistExecutionRetryBatch> PlaylistExecutionRepositoryImpl::retryFailedItems(QString executionId)
{
    // Failed, needs_attention and missed items get a fresh count of abnormal deaths, since the
    // user asks for a new start.
    return prepareItemsForRetry(std::move(executionId), kRetryableFailureStates, true, std::nullopt);
}

QFuture<PlaylistExecutionRetryBatch> PlaylistExecutionRepositoryImpl::retryCancelledItems(QString executionId)
{
    // Cancelled items keep their abnormal_death_count, as being cancelled says nothing about
    // earlier deaths.
    return prepareItemsForRetry(std::move(executionId), kRetryableCancelledStates, false, std::nullopt);
}

QFuture<PlaylistExecutionRetryBatch> PlaylistExecutionRepositoryImpl::retryItem(QString executionId, QString videoId)
{
    // The same as retryFailedItems, narrowed to one item; an item that is not in a retryable state
    // gives the empty batch.
    return prepareItemsForRetry(std::move(executionId), kRetryableFailureStates, true, std::move(videoId));
}

namespace {

// The deadline while it lies ahead; else a new one from now.
qint64 peRenewExpiredDeadline(const std::optional<QDateTime>& deadline, qint64 now, qint64 extension)
{
    // With now at 1000, a deadline of 1500 stays 1500. One of 1000 counts as expired and becomes
    // 1000 plus the extension, and so does an absent one.
    if (deadline && now < peSecs(*deadline))
        return peSecs(*deadline);
    return now + extension;
}

// Puts a live item back under the watch as if it were new: no claim, no probe lease, no failure
// counts and no archive fallback state.
void peRearmLiveWatchItem(SqliteConnection& c, const db::PlaylistExecutionItemRow& row, qint64 now, bool reset)
{
    // Both deadlines start as stored, because the UPDATE writes both columns and only the one that
    // fits the live status is renewed.
    SqlValue watch = row.watchDeadlineAt ? SqlValue(peSecs(*row.watchDeadlineAt)) : SqlValue{};
    SqlValue archive = row.archiveDeadlineAt ? SqlValue(peSecs(*row.archiveDeadlineAt)) : SqlValue{};
    // After the broadcast only the archive is waited for, with one day (86400 seconds) if that
    // deadline has passed. In other states the start or the stream itself is watched, with a week
    // (604800 seconds).
    if (row.liveStatus == QStringLiteral("post_live"))
        archive = peRenewExpiredDeadline(row.archiveDeadlineAt, now, 86400);
    else
        watch = peRenewExpiredDeadline(row.watchDeadlineAt, now, 604800);
    // next_probe_at is now, so the item is due at once and does not wait out its former interval.
    c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'skeleton', runtime_owner_id = NULL, "
                             "runtime_attempt_id = NULL, runtime_claimed_at = NULL, next_probe_at = ?, "
                             "probe_lease_owner_id = NULL, probe_lease_expires_at = NULL, "
                             "consecutive_probe_failures = 0, consecutive_unchanged_probe_count = 0, "
                             "watch_deadline_at = ?, archive_deadline_at = ?, archive_fallback_state = NULL, "
                             "error_message = NULL, updated_at = ?") +
                  (reset ? QStringLiteral(", abnormal_death_count = 0") : QString()) +
                  QStringLiteral(" WHERE execution_id = ? AND video_id = ?"),
              {now, watch, archive, now, row.executionId, row.videoId});
}

// Changes only a finished session; one that still runs, or is paused, keeps its state and intent
// when single items are retried. The intent must go back to run, because a cancelled session has
// cancel and would hand out no items.
void peReopenSessionForRetry(SqliteConnection& c, const QString& id, qint64 now)
{
    c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = 'preparing', control_intent = 'run', "
                             "notification_state_json = NULL, error_summary = NULL, terminal_at = NULL, "
                             "updated_at = ? WHERE id = ? AND state IN ") +
                  kTerminalSessionStates,
              {now, id});
}

} // namespace

// Sorts the items to be retried into three ways: those with downloads are queued again, those
// without are prepared anew and live ones go back to the watch. The batch tells the caller which
// downloads to restart and how many items took the other two ways. The states are changed here, in
// one transaction; starting the downloads is left to the caller.
QFuture<PlaylistExecutionRetryBatch> PlaylistExecutionRepositoryImpl::prepareItemsForRetry(
    QString executionId, QStringList states, bool resetAbnormalDeathCount, std::optional<QString> videoId)
{
    const qint64 now = peSecs(m_now());
    return m_database->transaction<PlaylistExecutionRetryBatch>([=](SqliteConnection& c) {
        // Kept apart because the SELECT and two of the UPDATE statements need the same state
        // values, each after other leading values.
        Binds stateBinds;
        for (const QString& s : states)
            stateBinds.emplace_back(s);
        const QString stateIn = QStringLiteral("state IN (") + db::bindMarks(states.size()) + QLatin1Char(')');
        Binds selectBinds{executionId};
        selectBinds.insert(selectBinds.end(), stateBinds.begin(), stateBinds.end());
        QString select = QStringLiteral("SELECT * FROM playlist_execution_items WHERE execution_id = ? AND ") +
                         stateIn;
        if (videoId) {
            select += QStringLiteral(" AND video_id = ?");
            selectBinds.emplace_back(*videoId);
        }
        const QList<db::PlaylistExecutionItemRow> candidates =
            peItemRows(c, select + QStringLiteral(" ORDER BY position ASC"), selectBinds);
        // Nothing to retry leaves the session closed; reopening it would leave a preparing session
        // without work.
        if (candidates.isEmpty())
            return PlaylistExecutionRetryBatch::empty();

        QList<db::PlaylistExecutionItemRow> live;
        QList<db::PlaylistExecutionItemRow> regular;
        // Live items leave the ordinary path here, even if they have downloads, since the watch
        // and not the download decides when they go on.
        for (const auto& row : candidates)
            (row.triggerKind == QStringLiteral("liveWatch") ? live : regular) << row;

        QList<qint64> linked;
        int preparationCount = 0;
        for (const auto& row : regular) {
            const QList<qint64> ids = peDownloadIds(row);
            // An item without any download never got past preparation and has to go through it
            // again.
            if (ids.isEmpty())
                ++preparationCount;
            for (const qint64 id : ids)
                if (!linked.contains(id))
                    linked << id;
        }
        // The caller's list decides: a retry of cancelled items looks for cancelled downloads, one
        // of failed, needs_attention or missed items for failed ones.
        const QString qualifyingStatus =
            states.contains(QStringLiteral("cancelled")) ? QStringLiteral("cancelled") : QStringLiteral("failed");
        QSet<qint64> qualifying;
        // The stored status of the downloads has the last word, so one that was deleted, has
        // completed or already runs again is not restarted.
        if (!linked.isEmpty()) {
            Binds binds;
            for (const qint64 id : linked)
                binds.emplace_back(id);
            binds.emplace_back(qualifyingStatus);
            for (const ResultRow& row :
                 c.select(QStringLiteral("SELECT id FROM downloads WHERE id IN (") + db::bindMarks(linked.size()) +
                              QStringLiteral(") AND status IN (?)"),
                          binds))
                qualifying.insert(peInteger(row.value(QStringLiteral("id"))));
        }
        PlaylistExecutionRetryBatch batch;
        // Goes through linked and not through the set, so downloads are restarted in playlist
        // order. With 4, 5, 6 linked and 6 and 4 failed, the batch holds 4 and 6.
        for (const qint64 id : linked)
            if (qualifying.contains(id))
                batch.downloadIds << id;
        batch.preparationCount = preparationCount;
        batch.liveWatchCount = int(live.size());

        const QString reset = resetAbnormalDeathCount ? QStringLiteral(", abnormal_death_count = 0") : QString();
        const QString notLive = QStringLiteral(" AND (trigger_kind IS NULL OR trigger_kind <> 'liveWatch')");
        if (!batch.downloadIds.isEmpty()) {
            // One qualifying download is enough to queue its item, and the break keeps the item
            // from being listed once per download. The list cannot be empty here, because each id
            // in the batch came from one of these rows.
            QStringList videos;
            for (const auto& row : regular)
                for (const qint64 id : peDownloadIds(row))
                    if (qualifying.contains(id)) {
                        videos << row.videoId;
                        break;
                    }
            // The values follow the marks: time, execution, states, then videos. The state
            // condition is repeated, so the write touches only items that are still in a retryable
            // state.
            Binds binds{now, executionId};
            binds.insert(binds.end(), stateBinds.begin(), stateBinds.end());
            for (const QString& v : videos)
                binds.emplace_back(v);
            c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'queued', error_message = NULL, "
                                     "updated_at = ?") +
                          reset + QStringLiteral(" WHERE execution_id = ? AND ") + stateIn + notLive +
                          QStringLiteral(" AND video_id IN (") + db::bindMarks(videos.size()) + QLatin1Char(')'),
                      binds);
        }
        if (preparationCount > 0) {
            Binds binds{now, executionId};
            binds.insert(binds.end(), stateBinds.begin(), stateBinds.end());
            // Selects by condition and not by a list of ids, which spares a bind per item; the
            // single video is added only when retryItem asked for one.
            QString where = QStringLiteral(" WHERE execution_id = ? AND ") + stateIn + notLive +
                            QStringLiteral(" AND download_id IS NULL");
            if (videoId) {
                where += QStringLiteral(" AND video_id = ?");
                binds.emplace_back(*videoId);
            }
            c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = 'skeleton', error_message = NULL, "
                                     "updated_at = ?") +
                          reset + where,
                      binds);
        }
        for (const auto& row : live)
            peRearmLiveWatchItem(c, row, now, resetAbnormalDeathCount);
        // Comes after the items are changed but in the same transaction, so a session seen as
        // preparing already has its items ready.
        peReopenSessionForRetry(c, executionId, now);
        return batch;
    });
}

QFuture<void> PlaylistExecutionRepositoryImpl::deleteExecution(QString executionId)
{
    return m_database->run<void>([executionId](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM playlist_execution_sessions WHERE id = ?"), {executionId});
    });
}

// ---- downloads and history -----------------------------------------------------------------

QFuture<void> PlaylistExecutionRepositoryImpl::reconcileDownloadStates(QHash<qint64, PlaylistExecutionItemState> states)
{
    // Without any states no item can change, so neither a transaction nor a read is started.
    if (states.isEmpty())
        return db::readyFuture();
    const TimeSource clock = m_now;
    return m_database->transaction<void>([=](SqliteConnection& c) {
        const qint64 now = peSecs(clock());
        // Every linked item is read and matched against the map here rather than in SQL: a bind per
        // download would run out of SQLite's variables for a long queue, and an item that links none
        // of the map's downloads is skipped below anyway. Only the columns the derivation needs are
        // read: this runs on every change of the queue.
        const std::vector<ResultRow> rows =
            c.select(QStringLiteral("SELECT execution_id, video_id, state, trigger_kind, download_id, "
                                    "download_ids_json FROM playlist_execution_items WHERE download_id IS NOT NULL "
                                    "OR download_ids_json IS NOT NULL"));
        // Collects the executions in which an item really changed; only their sessions are looked
        // at afterwards.
        QStringList noted;
        for (const ResultRow& row : rows) {
            // Columns are read by their place in the SELECT: 0 execution_id, 1 video_id, 2 state,
            // 3 trigger_kind, 4 download_id, 5 download_ids_json. A change to that list has to be
            // followed here.
            const SqlValue own = row.at(4);
            const std::optional<qint64> downloadId =
                db::isNull(own) ? std::nullopt : std::optional<qint64>(peInteger(own));
            const QList<qint64> ids = decodePlaylistExecutionDownloadIds(downloadId, peOptText(row.at(5)));
            // Holds the states of those downloads of the item that the map knows; the map may
            // cover only a part of them.
            QList<PlaylistExecutionItemState> known;
            for (const qint64 id : ids) {
                const auto found = states.constFind(id);
                if (found != states.constEnd())
                    known << *found;
            }
            if (known.isEmpty())
                continue;
            const QString stored = peOptText(row.at(2)).value_or(QString());
            // Such an item waits for its next look by the watch. Its old download still exists,
            // and taking over that state would pull the item out of the watch.
            if (peOptText(row.at(3)) == QStringLiteral("liveWatch") && stored == QLatin1String("skeleton"))
                continue;
            // For downloads that the map does not know, the stored item state speaks. With
            // downloads 7 and 9, only 7 in the map as completed and the item downloading, the list
            // is completed and downloading, so the item is not judged by 7 alone.
            if (known.size() < ids.size())
                known << playlistExecutionItemStateFromName(stored);
            const QString derived = playlistExecutionItemStateName(deriveAggregateDownloadState(known));
            // An unchanged item costs no write and does not get its session looked at, which
            // matters for something that runs so often.
            if (derived == stored)
                continue;
            const QString executionId = peOptText(row.at(0)).value_or(QString());
            c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = ?, updated_at = ? WHERE "
                                     "execution_id = ? AND video_id = ?"),
                      {derived, now, executionId, peOptText(row.at(1)).value_or(QString())});
            if (!noted.contains(executionId))
                noted << executionId;
        }
        for (const QString& id : noted) {
            const auto session = peSessionRow(c, id);
            // A cancelled session stays cancelled, even if its last downloads end as completed. A
            // deleted one has no row any more.
            if (!session || session->state == QLatin1String("cancelled"))
                continue;
            // Read after the updates above and in the same transaction, so it shows the new states
            // and also the items that did not change.
            const QList<PlaylistExecutionItemState> itemStates =
                peStates(peItemRows(c, QStringLiteral("SELECT * FROM playlist_execution_items WHERE execution_id = ?"),
                                    {id}));
            // While one item is still open the session keeps its state; this method moves sessions
            // only to an end state.
            if (itemStates.isEmpty() || !peAllTerminal(itemStates))
                continue;
            c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET state = ?, updated_at = ?, "
                                     "terminal_at = ? WHERE id = ?"),
                      {playlistExecutionStateName(deriveTerminalExecutionState(itemStates)), now, now, id});
        }
    });
}

// For a caller that already has a connection; it gives the same result as the watch below.
QHash<QString, PlaylistExecutionHistorySummary> PlaylistExecutionRepositoryImpl::historySummaries(SqliteConnection& c)
{
    return peHistorySummaries(c);
}

std::unique_ptr<db::WatchQuery> PlaylistExecutionRepositoryImpl::watchHistorySummaries(QObject* parent)
{
    // Watches both tables, because the counts come from the items while submission_id, which
    // decides whether an execution is listed, is in the sessions.
    return std::make_unique<db::WatchQuery>(
        *m_database, QSet<QString>{kSessions, kItems},
        [](SqliteConnection& c) { return QVariant::fromValue(peHistorySummaries(c)); }, parent);
}

// Picks, from the candidate downloads, those that may go along when items are removed. An id must
// be linked to one of the given items, must have a row with a known status, must not be vaulted
// and must pass canDelete; others are left out without an error.
QFuture<QList<DownloadEntity>> PlaylistExecutionRepositoryImpl::getItemDeletionDownloads(
    QString executionId, QSet<QString> videoIds, QSet<qint64> candidateDownloadIds)
{
    return m_database->run<QList<DownloadEntity>>([=](SqliteConnection& c) {
        QList<DownloadEntity> out;
        if (videoIds.isEmpty() || candidateDownloadIds.isEmpty())
            return out;
        Binds binds{executionId};
        for (const QString& v : videoIds)
            binds.emplace_back(v);
        // The list keeps the order of first sight and drops repeats, so a download shared by two
        // items is looked up once.
        QList<qint64> ids;
        for (const auto& row : peItemRows(c,
                                          QStringLiteral("SELECT * FROM playlist_execution_items WHERE "
                                                         "execution_id = ? AND video_id IN (") +
                                              db::bindMarks(videoIds.size()) + QLatin1Char(')'),
                                          binds))
            for (const qint64 id : peDownloadIds(row))
                if (candidateDownloadIds.contains(id) && !ids.contains(id))
                    ids << id;
        if (ids.isEmpty())
            return out;
        Binds idBinds;
        for (const qint64 id : ids)
            idBinds.emplace_back(id);
        // All status names of the table are bound, so a row whose status is not among them is left
        // out and does not reach the mapper.
        QStringList known;
        for (const auto& e : download_status_detail::kTable)
            known << QString::fromLatin1(e.name.data(), qsizetype(e.name.size()));
        for (const QString& status : known)
            idBinds.emplace_back(status);
        const db::Downloads rows = db::DownloadSelect()
                                       .where(QStringLiteral("id IN (") + db::bindMarks(ids.size()) +
                                                  QStringLiteral(") AND status IN (") +
                                                  db::bindMarks(known.size()) + QLatin1Char(')'),
                                              idBinds)
                                       .get(c);
        for (const db::Download& row : rows) {
            if (row.isVaulted)
                continue;
            const DownloadEntity entity = DownloadMapper::toDomain(row);
            if (entity.canDelete())
                out << entity;
        }
        return out;
    });
}

// Follows up a deletion: drops the chosen items, or keeps those that still have a download, and
// then works out the states of the remaining items and the session anew. The result tells which
// video ids were removed and which were retained.
QFuture<PlaylistExecutionItemRemovalResult> PlaylistExecutionRepositoryImpl::removeItemsAfterDownloadDeletion(
    QString executionId, QStringList videoIds, QSet<qint64> deletedDownloadIds)
{
    // Ids are trimmed, and empty or repeated ones dropped, before they are compared with video_id.
    // If none remains, no transaction is started.
    QStringList keys;
    for (const QString& v : videoIds) {
        const QString key = v.trimmed();
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    if (keys.isEmpty())
        return db::readyFuture(PlaylistExecutionItemRemovalResult::empty());
    const qint64 now = peSecs(m_now());
    return m_database->transaction<PlaylistExecutionItemRemovalResult>([=](SqliteConnection& c) {
        const auto session = peSessionRow(c, executionId);
        if (!session)
            return PlaylistExecutionItemRemovalResult::empty();
        Binds binds{executionId};
        for (const QString& k : keys)
            binds.emplace_back(k);
        const QList<db::PlaylistExecutionItemRow> chosen = peItemRows(
            c,
            QStringLiteral("SELECT * FROM playlist_execution_items WHERE execution_id = ? AND video_id IN (") +
                db::bindMarks(keys.size()) + QStringLiteral(") ORDER BY position ASC"),
            binds);
        if (chosen.isEmpty())
            return PlaylistExecutionItemRemovalResult::empty();
        QSet<qint64> deleted;
        for (const qint64 id : deletedDownloadIds)
            if (id > 0)
                deleted.insert(id);
        QList<qint64> linked;
        for (const auto& row : chosen)
            for (const qint64 id : peDownloadIds(row))
                if (!linked.contains(id))
                    linked << id;
        // Only the keys are of use here: they tell which linked downloads still have a row,
        // whatever their status.
        QSet<qint64> existing;
        {
            const QHash<qint64, PlaylistExecutionItemState> found = peDownloadStates(c, linked);
            for (auto it = found.constBegin(); it != found.constEnd(); ++it)
                existing.insert(it.key());
        }
        PlaylistExecutionItemRemovalResult result;
        for (const auto& row : chosen) {
            const QList<qint64> ids = peDownloadIds(row);
            // A download remains if the caller did not report it as deleted and it still has a
            // row. From 4, 5, 6 with 4 reported and 6 without a row, 5 remains: the item is kept
            // and its download_id becomes 5.
            QList<qint64> remaining;
            for (const qint64 id : ids)
                if (!deleted.contains(id) && existing.contains(id))
                    remaining << id;
            // An item that never had a download has nothing that could hold it back, so it goes
            // the way of those whose downloads are all gone.
            if (!ids.isEmpty() && !remaining.isEmpty()) {
                c.execute(QStringLiteral("UPDATE playlist_execution_items SET download_id = ?, download_ids_json = ?, "
                                         "updated_at = ? WHERE execution_id = ? AND video_id = ?"),
                          {remaining.first(), encodePlaylistExecutionDownloadIds(remaining), now, executionId,
                           row.videoId});
                result.retainedVideoIds.insert(row.videoId);
            } else {
                c.execute(QStringLiteral("DELETE FROM playlist_execution_items WHERE execution_id = ? AND video_id = ?"),
                          {executionId, row.videoId});
                result.removedVideoIds.insert(row.videoId);
            }
        }
        // Read anew after the deletions, so it holds the retained items with their shortened
        // download lists.
        const QList<db::PlaylistExecutionItemRow> rest = peItemRows(
            c, QStringLiteral("SELECT * FROM playlist_execution_items WHERE execution_id = ? ORDER BY position ASC"),
            {executionId});
        // The last item takes its execution along; an empty session would otherwise stay in the
        // history.
        if (rest.isEmpty()) {
            c.execute(QStringLiteral("DELETE FROM playlist_execution_sessions WHERE id = ?"), {executionId});
            return result;
        }
        QList<qint64> restIds;
        for (const auto& row : rest)
            for (const qint64 id : peDownloadIds(row))
                if (!restIds.contains(id))
                    restIds << id;
        const QHash<qint64, PlaylistExecutionItemState> downloadStates = peDownloadStates(c, restIds);
        QList<PlaylistExecutionItemState> itemStates;
        for (const auto& row : rest) {
            const PlaylistExecutionItemState stored = playlistExecutionItemStateFromName(row.state);
            const QList<qint64> ids = peDownloadIds(row);
            // A state can be worked out only from downloads. An item without any, or a live one
            // that waits for the watch, keeps the state it has.
            bool derivable = !ids.isEmpty() &&
                             !(row.triggerKind == QStringLiteral("liveWatch") && row.state == QLatin1String("skeleton"));
            QList<PlaylistExecutionItemState> known;
            for (const qint64 id : ids) {
                const auto found = downloadStates.constFind(id);
                // One missing download is enough to give up the derivation, since the rest would
                // give a picture of only a part of the item.
                if (found == downloadStates.constEnd()) {
                    derivable = false;
                    break;
                }
                known << *found;
            }
            if (!derivable) {
                itemStates << stored;
                continue;
            }
            // The item may look different once some of its downloads are gone: with one completed
            // and one failed, deleting the failed one leaves only the completed state to derive
            // from.
            const PlaylistExecutionItemState aggregate = deriveAggregateDownloadState(known);
            itemStates << aggregate;
            if (playlistExecutionItemStateName(aggregate) != row.state)
                c.execute(QStringLiteral("UPDATE playlist_execution_items SET state = ?, updated_at = ? WHERE "
                                         "execution_id = ? AND video_id = ?"),
                          {playlistExecutionItemStateName(aggregate), now, executionId, row.videoId});
        }
        // The order sets what wins: a need for attention in the organization first, then an
        // earlier cancel, and only then the states of the items. If one of them is still open, the
        // session is active.
        PlaylistExecutionState next = PlaylistExecutionState::active;
        if (session->organizationState == QLatin1String("needs_attention"))
            next = PlaylistExecutionState::needsAttention;
        else if (session->state == QLatin1String("cancelled"))
            next = PlaylistExecutionState::cancelled;
        else if (peAllTerminal(itemStates))
            next = deriveTerminalExecutionState(itemStates);
        // A completed execution must not keep the message of an item that is gone; for other
        // states the summary stays as it was.
        const SqlValue errorSummary = next == PlaylistExecutionState::completed ? SqlValue{}
                                                                                : db::textOrNull(session->errorSummary);
        // resolved_total follows the number of items left. terminal_at becomes now even if the
        // session had ended before, or NULL when it is active again, and the notification state is
        // cleared because the outcome may have changed.
        c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET resolved_total = ?, state = ?, "
                                 "notification_state_json = NULL, error_summary = ?, updated_at = ?, terminal_at = ? "
                                 "WHERE id = ?"),
                  {qint64(rest.size()), playlistExecutionStateName(next), errorSummary, now,
                   isTerminal(next) ? SqlValue(now) : SqlValue{}, executionId});
        return result;
    });
}

} // namespace tarvo

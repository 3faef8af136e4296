/*
 * Stores accepted submissions as one session row with a row for each item, reports which sessions
 * are active and moves a session through its control and organisation states. Submissions are
 * validated before a transaction is opened; inside it the submission id is looked up first, so
 * that a repeat returns the stored execution instead of inserting a second one. The activity
 * snapshot, the id list and the watched count share one query and so agree on what active means.
 * Organisation goes from pending to preparing and on to ready or needs_attention, from where a
 * retry leads back to pending. Each of these steps names the state it starts from in its WHERE
 * clause and yields false when the session is not in it.
 */
#include "features/source_execution/data/source_execution_repository.h"

#include "core/database/app_database.h"
#include "core/database/download_statuses.h"
#include "core/database/queries/query_support.h"
#include "core/database/sqlite_connection.h"
#include "core/errors/general_errors.h"

#include <QVariant>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo {

namespace {

// An item's download ids: its own column and the list some items carry instead.
QSet<qint64> linkedDownloadIds(const db::ResultRow& row)
{
    QSet<qint64> ids;
    const db::SqlValue own = row.value(QStringLiteral("download_id"));
    // A null column holds no qint64, so it adds nothing to the set.
    if (const auto* id = std::get_if<qint64>(&own))
        ids.insert(*id);
    const db::SqlValue list = row.value(QStringLiteral("download_ids_json"));
    if (const auto* text = std::get_if<QString>(&list)) {
        // Text that does not parse gives an empty array, and the item is then known by its own
        // column alone.
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        for (const QJsonValue& v : doc.array())
            if (v.isDouble())
                ids.insert(v.toInteger());
    }
    return ids;
}

// Ready to be appended after NOT IN. It includes needs_attention, so a session in that state
// counts as ended for setControlIntent and for the organisation guard.
const QString kTerminalStates =
    QStringLiteral("('completed', 'completed_with_errors', 'needs_attention', 'cancelled', 'failed')");

// A session is active while at least one item still has work. Items before the download stage
// count by their state alone; queued, downloading and post_processing items also need a linked
// download that is not finished. A session whose one item is downloading, with its single download
// already completed, is therefore not active. json_valid is tested ahead of the other JSON
// functions because those raise an error on malformed text.
const QString kActiveSessions =
    QStringLiteral(
        "SELECT s.id FROM playlist_execution_sessions s "
        "WHERE s.state IN ('enumerating', 'preparing', 'queueing', 'active') AND s.control_intent = 'run' "
        "AND s.organization_state <> 'needs_attention' "
        "AND EXISTS (SELECT 1 FROM playlist_execution_items i WHERE i.execution_id = s.id "
        "  AND i.state IN ('skeleton', 'enriching', 'extracting', 'queued', 'downloading', 'post_processing') "
        "  AND (i.state NOT IN ('queued', 'downloading', 'post_processing') "
        "    OR EXISTS (SELECT 1 FROM downloads d WHERE d.status NOT IN ")
    + statusSqlList(DownloadStatusSet::finished)
    + QStringLiteral(
        "      AND (d.id = i.download_id OR (json_valid(i.download_ids_json) "
        "        AND json_type(i.download_ids_json) = 'array' "
        "        AND d.id IN (SELECT value FROM json_each(i.download_ids_json))))))) "
        "ORDER BY s.created_at, s.id");

// Works on the caller's connection, so the snapshot can call it inside its own transaction and
// read the items from the same state of the database.
QStringList activeIds(db::SqliteConnection& c)
{
    QStringList ids;
    for (const db::ResultRow& row : c.select(kActiveSessions)) {
        const db::SqlValue id = row.value(QStringLiteral("id"));
        if (const auto* text = std::get_if<QString>(&id))
            ids << *text;
    }
    return ids;
}

} // namespace

SourceExecutionRepository::SourceExecutionRepository(std::shared_ptr<db::AppDatabase> database, TimeSource now,
                                                     DiscardWorkspace discardWorkspace)
    : m_database(std::move(database)), m_now(std::move(now)), m_discardWorkspace(std::move(discardWorkspace))
{
}

namespace {

// Seven days of 86400 seconds. seItemMatches adds the same constant to the stored creation time,
// so with another value a repeated submission would no longer match live items stored before the
// change.
constexpr qint64 kWatchWindowSeconds = 604800;

// A null QString is the absent destination.
db::SqlValue seNullText(const QString& v) { return v.isNull() ? db::SqlValue{} : db::SqlValue(v); }
bool seBlank(const std::optional<QString>& v) { return !v || v->trimmed().isEmpty(); }
// The insert and the comparison both go through this fallback. An item without a canonical URL is
// stored with its raw URL and still matches when it is submitted again. seSourceUrl does the same
// for the session.
QString seCanonicalUrl(const SourceExecutionAcceptedItem& item) { return item.canonicalUrl.value_or(item.rawUrl); }
QString seSourceUrl(const SourceExecutionAcceptance& a) { return a.canonicalSourceUrl.value_or(a.sourceUrl); }

// Throws on the first broken rule and needs no database. Later code builds on these rules, such as
// at least one item and non-blank ids.
void seValidate(const SourceExecutionAcceptance& a)
{
    if (a.executionId.trimmed().isEmpty() || a.submissionId.trimmed().isEmpty())
        throw SourceExecutionAcceptanceConflict(QStringLiteral("execution_and_submission_ids_are_required"));
    if (a.items.isEmpty())
        throw SourceExecutionAcceptanceConflict(QStringLiteral("empty_selection"));
    QSet<QString> identities;
    QSet<qint64> positions;
    for (const SourceExecutionAcceptedItem& item : a.items) {
        if (item.canonicalMediaId.trimmed().isEmpty() || item.rawUrl.trimmed().isEmpty())
            throw SourceExecutionAcceptanceConflict(QStringLiteral("item_identity_and_url_are_required"));
        // Platform and media id together form the identity, so the same id on two platforms is no
        // duplicate. The line break keeps the two parts from running into each other.
        const QString identity = videoPlatformName(item.platform) + QLatin1Char('\n') + item.canonicalMediaId;
        if (identities.contains(identity))
            throw SourceExecutionAcceptanceConflict(QStringLiteral("duplicate_item_identity"));
        identities.insert(identity);
        // Positions must be unique and not negative, but gaps are allowed: 0, 2 and 5 pass, while
        // 0, 2 and 2 do not.
        if (item.position < 0 || positions.contains(item.position))
            throw SourceExecutionAcceptanceConflict(QStringLiteral("invalid_or_duplicate_item_position"));
        positions.insert(item.position);
    }
}

// Keeps the order of the items. The list is stored as JSON and later compared element by element,
// so the same ids in another order do not match.
QStringList seMediaIds(const SourceExecutionAcceptance& a)
{
    QStringList ids;
    for (const auto& item : a.items)
        ids << item.canonicalMediaId;
    return ids;
}

// Empty for NULL and also for a value of another type, so a number in a text column reads as
// absent instead of being converted.
std::optional<QString> seOptText(const db::SqlValue& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    return std::nullopt;
}

std::optional<qint64> seOptInt(const db::SqlValue& v)
{
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    return std::nullopt;
}

// NULL or unparsable text gives an empty list and entries that are not strings are dropped.
// Neither can pass for a full match, since a validated submission has at least one id.
QStringList seStoredIds(const db::SqlValue& v)
{
    QStringList ids;
    const auto text = seOptText(v);
    if (!text)
        return ids;
    for (const QJsonValue& e : QJsonDocument::fromJson(text->toUtf8()).array())
        if (e.isString())
            ids << e.toString();
    return ids;
}

// Decides whether a repeated submission id carries the same request. The execution id is compared
// too, so a repeat has to reuse both ids. Title, thumbnail, uploader, reported total and requested
// action are not compared and may differ without causing a conflict.
bool seSessionMatches(const db::ResultRow& row, const SourceExecutionAcceptance& a)
{
    const auto t = [&](const char* c) { return seOptText(row.value(QString::fromLatin1(c))); };
    // Counterpart of seNullText: a null QString stands for a NULL column, while an empty but
    // non-null one is compared as text.
    const auto opt = [](const QString& v) { return v.isNull() ? std::nullopt : std::optional<QString>(v); };
    return t("id") == a.executionId && t("batch_submission_id") == a.batchSubmissionId &&
           t("source_kind") == sourceKindStoredName(a.sourceKind) &&
           t("source_platform") == videoPlatformName(a.sourcePlatform) &&
           t("canonical_source_id") == a.canonicalSourceId && t("canonical_source_url") == seSourceUrl(a) &&
           t("source_url") == a.sourceUrl && t("default_preset_json") == a.defaultPresetJson &&
           seOptInt(row.value(QStringLiteral("accepted_item_count"))) == qint64(a.items.size()) &&
           t("destination_path") == opt(a.organization.destinationPath) &&
           t("requested_collection_name") == a.organization.collectionName &&
           t("requested_player_playlist_name") == a.organization.playerPlaylistName &&
           seStoredIds(row.value(QStringLiteral("selected_video_ids_json"))) == seMediaIds(a);
}

// Compares a stored item with a submitted one, using the same derived values as the insert. A NULL
// canonical_media_id falls back to video_id and a NULL raw_url to canonical_url before the
// comparison.
bool seItemMatches(const db::ResultRow& row, const SourceExecutionAcceptedItem& item)
{
    const auto t = [&](const char* c) { return seOptText(row.value(QString::fromLatin1(c))); };
    const auto n = [&](const char* c) { return seOptInt(row.value(QString::fromLatin1(c))); };
    // The insert writes one time to created_at and, for live items, to next_probe_at, so the
    // expected values can be worked out from the stored row. Created at 1000, a live item must
    // have its next probe at 1000 and its deadline at 605800; for other items both must be NULL.
    const std::optional<qint64> created = n("created_at");
    const bool live = item.triggerKind == SourceExecutionTriggerKind::liveWatch;
    const std::optional<qint64> scheduled =
        item.scheduledStartAt ? std::optional<qint64>(item.scheduledStartAt->toSecsSinceEpoch()) : std::nullopt;
    return n("position") == item.position && t("source_platform") == videoPlatformName(item.platform) &&
           (t("canonical_media_id") ? t("canonical_media_id") : t("video_id")) == item.canonicalMediaId &&
           (t("raw_url") ? t("raw_url") : t("canonical_url")) == item.rawUrl &&
           t("canonical_url") == seCanonicalUrl(item) && t("title") == item.title && t("author") == item.author &&
           t("thumbnail") == item.thumbnail && !t("flat_metadata_json") &&
           t("requested_preset_json") == item.requestedPresetJson &&
           t("trigger_kind") == sourceExecutionTriggerKindName(item.triggerKind) &&
           t("live_status") == item.liveStatus && n("scheduled_start_at") == scheduled &&
           n("next_probe_at") == (live ? created : std::nullopt) &&
           n("watch_deadline_at") == (live && created ? std::optional<qint64>(*created + kWatchWindowSeconds)
                                                      : std::nullopt) &&
           !n("archive_deadline_at");
}

// Has to run inside a transaction, because the lookup by submission id and the inserts that follow
// belong together. Both the single and the batch path end here.
SourceExecutionAcceptanceResult seAcceptInTransaction(db::SqliteConnection& c, const SourceExecutionAcceptance& a,
                                                      qint64 now)
{
    const std::vector<db::ResultRow> found =
        c.select(QStringLiteral("SELECT * FROM playlist_execution_sessions WHERE submission_id = ?"), {a.submissionId});
    if (!found.empty()) {
        const QString storedId = seOptText(found.front().value(QStringLiteral("id"))).value_or(QString());
        const std::vector<db::ResultRow> items = c.select(
            QStringLiteral("SELECT * FROM playlist_execution_items WHERE execution_id = ? ORDER BY position ASC"),
            {storedId});
        // The sizes are compared first, which keeps the index below in range. Rows are read by
        // position and paired with the submitted list by index, so a match expects that list in
        // ascending position.
        bool same = seSessionMatches(found.front(), a) && items.size() == size_t(a.items.size());
        for (qsizetype i = 0; same && i < a.items.size(); ++i)
            same = seItemMatches(items[size_t(i)], a.items[i]);
        if (!same)
            throw SourceExecutionAcceptanceConflict(QStringLiteral("submission_id_reused_with_different_payload"));
        // The true flag marks a submission that was already stored; nothing has been written in
        // this case.
        return {storedId, true};
    }
    // One number fills the resolved total, the accepted limit and the accepted count, since an
    // explicit selection is complete when it is accepted.
    const qint64 count = a.items.size();
    // Values are bound by position, so a new column needs its value at the same place in the list.
    // canonicalSourceId appears twice, for canonical_source_id and source_playlist_id. The two
    // create flags become 1 when the matching name is not blank; a name of spaces gives 0.
    c.execute(QStringLiteral(
                  "INSERT INTO playlist_execution_sessions (id, source_kind, source_platform, canonical_source_id, "
                  "canonical_source_url, submission_id, batch_submission_id, source_playlist_id, source_url, title, "
                  "thumbnail, uploader, reported_total, resolved_total, state, selection_mode, "
                  "selected_video_ids_json, default_preset_json, create_folder, create_player_playlist, "
                  "accepted_item_limit, accepted_item_count, history_projection, requested_action, control_intent, destination_path, "
                  "requested_collection_name, requested_player_playlist_name, organization_state, created_at, "
                  "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'preparing', 'explicit', ?, ?, ?, ?, "
                  "?, ?, ?, ?, 'run', ?, ?, ?, 'pending', ?, ?)"),
              {a.executionId, sourceKindStoredName(a.sourceKind), videoPlatformName(a.sourcePlatform),
               db::textOrNull(a.canonicalSourceId), seSourceUrl(a), a.submissionId, db::textOrNull(a.batchSubmissionId),
               db::textOrNull(a.canonicalSourceId), a.sourceUrl, a.title, db::textOrNull(a.thumbnail), db::textOrNull(a.uploader),
               a.reportedTotal ? db::SqlValue(*a.reportedTotal) : db::SqlValue{}, count,
               QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(seMediaIds(a))).toJson(QJsonDocument::Compact)),
               a.defaultPresetJson, qint64(!seBlank(a.organization.collectionName)),
               qint64(!seBlank(a.organization.playerPlaylistName)), count, count,
               a.historyProjection() == SourceExecutionHistoryProjection::item ? QStringLiteral("item")
                                                                               : QStringLiteral("group"),
               sourceExecutionRequestedActionWire(a.requestedAction), seNullText(a.organization.destinationPath),
               db::textOrNull(a.organization.collectionName), db::textOrNull(a.organization.playerPlaylistName), now, now});
    // Items start as skeleton with the media id in both video_id and canonical_media_id. A live
    // item gets the current time as its next probe, so it is due at once, while other items get
    // neither a probe time nor a deadline.
    for (const SourceExecutionAcceptedItem& item : a.items) {
        const bool live = item.triggerKind == SourceExecutionTriggerKind::liveWatch;
        c.execute(QStringLiteral(
                      "INSERT INTO playlist_execution_items (execution_id, video_id, source_platform, "
                      "canonical_media_id, raw_url, canonical_url, position, state, title, author, thumbnail, "
                      "requested_preset_json, trigger_kind, live_status, scheduled_start_at, next_probe_at, "
                      "watch_deadline_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'skeleton', ?, ?, ?, ?, "
                      "?, ?, ?, ?, ?, ?, ?)"),
                  {a.executionId, item.canonicalMediaId, videoPlatformName(item.platform), item.canonicalMediaId,
                   item.rawUrl, seCanonicalUrl(item), item.position, db::textOrNull(item.title), db::textOrNull(item.author),
                   db::textOrNull(item.thumbnail), db::textOrNull(item.requestedPresetJson),
                   sourceExecutionTriggerKindName(item.triggerKind), db::textOrNull(item.liveStatus),
                   item.scheduledStartAt ? db::SqlValue(item.scheduledStartAt->toSecsSinceEpoch()) : db::SqlValue{},
                   live ? db::SqlValue(now) : db::SqlValue{},
                   live ? db::SqlValue(now + kWatchWindowSeconds) : db::SqlValue{}, now, now});
    }
    return {a.executionId, false};
}

} // namespace

QFuture<SourceExecutionAcceptanceResult> SourceExecutionRepository::acceptExplicit(SourceExecutionAcceptance acceptance)
{
    // A broken rule is returned as a failed future instead of being thrown from the call, so
    // callers handle it in the same place as an error from the transaction.
    try {
        seValidate(acceptance);
    } catch (const SourceExecutionAcceptanceConflict& conflict) {
        return db::failedFuture<SourceExecutionAcceptanceResult>(conflict);
    }
    return m_database->transaction<SourceExecutionAcceptanceResult>(
        [acceptance, now = m_now().toSecsSinceEpoch()](db::SqliteConnection& c) {
            return seAcceptInTransaction(c, acceptance, now);
        });
}

// Accepts several submissions in one transaction with one shared time. The results come back in
// the order of the list, and each may be new or a repeat.
QFuture<QList<SourceExecutionAcceptanceResult>>
SourceExecutionRepository::acceptExplicitBatch(QList<SourceExecutionAcceptance> acceptances)
{
    try {
        if (acceptances.isEmpty())
            throw SourceExecutionAcceptanceConflict(QStringLiteral("empty_batch"));
        for (const auto& a : acceptances)
            seValidate(a);
        // seValidate sees one submission at a time, so ids repeated within the batch have to be
        // caught here.
        QSet<QString> executions;
        QSet<QString> submissions;
        for (const auto& a : acceptances) {
            if (executions.contains(a.executionId) || submissions.contains(a.submissionId))
                throw SourceExecutionAcceptanceConflict(QStringLiteral("duplicate_batch_execution_or_submission_id"));
            executions.insert(a.executionId);
            submissions.insert(a.submissionId);
        }
        // The dereference of shared below depends on the order of the tests: the first pass checks
        // the first submission itself, and a missing id throws there before shared is read. Ids
        // are compared without surrounding spaces but stored as they were given.
        const std::optional<QString> shared = acceptances.first().batchSubmissionId;
        for (const auto& a : acceptances)
            if (seBlank(a.batchSubmissionId) || a.batchSubmissionId->trimmed() != shared->trimmed())
                throw SourceExecutionAcceptanceConflict(QStringLiteral("batch_submission_id_must_be_shared"));
    } catch (const SourceExecutionAcceptanceConflict& conflict) {
        return db::failedFuture<QList<SourceExecutionAcceptanceResult>>(conflict);
    }
    const qint64 now = m_now().toSecsSinceEpoch();
    return m_database->transaction<QList<SourceExecutionAcceptanceResult>>([acceptances, now](db::SqliteConnection& c) {
        QList<SourceExecutionAcceptanceResult> results;
        for (const auto& a : acceptances)
            results << seAcceptInTransaction(c, a, now);
        return results;
    });
}

QFuture<SourceExecutionActivitySnapshot> SourceExecutionRepository::getActivitySnapshot(QSet<qint64> activeDownloadIds)
{
    // One transaction covers the list of active sessions and the item queries, so the counts and
    // the download ids describe the same moment.
    return m_database->transaction<SourceExecutionActivitySnapshot>([activeDownloadIds](db::SqliteConnection& c) {
        SourceExecutionActivitySnapshot snapshot;
        const QStringList ids = activeIds(c);
        snapshot.activeExecutionCount = int(ids.size());
        for (const QString& id : ids) {
            bool waiting = false;
            for (const db::ResultRow& item :
                 c.select(QStringLiteral("SELECT download_id, download_ids_json, trigger_kind, state, next_probe_at "
                                         "FROM playlist_execution_items WHERE execution_id = ?"),
                          {id})) {
                // Keeps the caller's active downloads that belong to an active session. With 3 and
                // 8 passed in and items linked to 8 and 9, just 8 is recorded.
                for (qint64 download : linkedDownloadIds(item))
                    if (activeDownloadIds.contains(download))
                        snapshot.ownedActiveDownloadIds.insert(download);
                const db::SqlValue trigger = item.value(QStringLiteral("trigger_kind"));
                const db::SqlValue state = item.value(QStringLiteral("state"));
                // An item waits when it is a live watch, has not left skeleton and has a probe
                // time. Sessions are counted, not items, so three waiting items in one session add
                // one.
                if (trigger == db::SqlValue(QStringLiteral("liveWatch")) && state == db::SqlValue(QStringLiteral("skeleton")) &&
                    !db::isNull(item.value(QStringLiteral("next_probe_at"))))
                    waiting = true;
            }
            if (waiting)
                ++snapshot.waitingLiveWatchExecutionCount;
        }
        return snapshot;
    });
}

QFuture<QStringList> SourceExecutionRepository::activeExecutionIds()
{
    return m_database->run<QStringList>([](db::SqliteConnection& c) { return activeIds(c); });
}

QFuture<bool> SourceExecutionRepository::setControlIntent(QString executionId, QString intent)
{
    // A pause and resume around an update must not revive a cancelled execution nor touch one that
    // has ended.
    const qint64 now = m_now().toSecsSinceEpoch();
    // False does not tell an unknown id from a cancelled or ended session. The intent is written
    // as given, and once it is cancel this method can no longer change it.
    return m_database->run<bool>([executionId, intent, now](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET control_intent = ?, updated_at = ? "
                                        "WHERE id = ? AND control_intent <> 'cancel' AND state NOT IN ") +
                             kTerminalStates,
                         {intent, now, executionId}) > 0;
    });
}

std::unique_ptr<db::WatchQuery> SourceExecutionRepository::watchActiveExecutionCount(QObject* parent)
{
    // These are the three tables the active query reads. A table added to that query has to be
    // added here too, or the watched count would not follow its changes.
    return std::make_unique<db::WatchQuery>(
        *m_database,
        QSet<QString>{QStringLiteral("playlist_execution_sessions"), QStringLiteral("playlist_execution_items"),
                      QStringLiteral("downloads")},
        [](db::SqliteConnection& c) { return QVariant(int(activeIds(c).size())); }, parent);
}

namespace {

// One guarded organisation step: true when exactly one session changed.
QFuture<bool> seOrganizationStep(db::AppDatabase& database, QString sets, QString guard, db::SqliteConnection::Binds binds)
{
    // The binds must hold the values for sets first, then the update time, then the execution id.
    // Both sets and guard become part of the SQL text, so values go through the binds, and a guard
    // carries no question marks.
    return database.run<bool>([sets, guard, binds](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET ") + sets +
                             QStringLiteral(", updated_at = ? WHERE id = ? AND ") + guard,
                         binds) == 1;
    });
}

// Built from kTerminalStates when the program starts. Within one source file such constants are
// initialised from top to bottom, so this one has to stay below it.
const QString kOrganizationGuard = QStringLiteral("control_intent = 'run' AND state NOT IN ") + kTerminalStates;

} // namespace

// Test and change are a single UPDATE, so of two callers claiming the same session one gets true
// and the other finds it already preparing and gets false.
QFuture<bool> SourceExecutionRepository::claimOrganizationPreparation(QString executionId)
{
    return seOrganizationStep(*m_database, QStringLiteral("organization_state = 'preparing'"),
                              kOrganizationGuard + QStringLiteral(" AND organization_state = 'pending'"),
                              {m_now().toSecsSinceEpoch(), executionId});
}

QFuture<bool> SourceExecutionRepository::completeOrganizationPreparation(QString executionId,
                                                                         std::optional<QString> collectionId,
                                                                         std::optional<QString> collectionPath,
                                                                         std::optional<QString> playerPlaylistId)
{
    // If the session was paused, cancelled or ended while the work was running, the guard fails,
    // the ids are not stored and the caller gets false.
    return seOrganizationStep(*m_database,
                              QStringLiteral("organization_state = 'ready', resolved_collection_id = ?, "
                                             "resolved_collection_path = ?, resolved_player_playlist_id = ?"),
                              kOrganizationGuard + QStringLiteral(" AND organization_state = 'preparing'"),
                              {db::textOrNull(collectionId), db::textOrNull(collectionPath), db::textOrNull(playerPlaylistId),
                               m_now().toSecsSinceEpoch(), executionId});
}

QFuture<bool> SourceExecutionRepository::failOrganizationPreparation(QString executionId, QString errorCode)
{
    // The code becomes the session's error summary, so a blank one is refused before the database
    // is touched.
    if (errorCode.trimmed().isEmpty())
        return db::failedFuture<bool>(
            ArgumentError(QStringLiteral("errorCode"), QStringLiteral("must not be blank"), errorCode));
    const qint64 now = m_now().toSecsSinceEpoch();
    // The session state changes along with the organisation state, and needs_attention is among
    // the ended states. From then on the shared guard refuses the session, and
    // retryOrganizationPreparation is the way back.
    return seOrganizationStep(*m_database,
                              QStringLiteral("state = 'needs_attention', organization_state = 'needs_attention', "
                                             "error_summary = ?, terminal_at = ?"),
                              kOrganizationGuard + QStringLiteral(" AND organization_state = 'preparing'"),
                              {errorCode, now, now, executionId});
}

// The nested optional separates three cases: no outer value leaves the stored destination alone,
// an outer value with nothing inside sets it to NULL, and a full one replaces it.
QFuture<bool> SourceExecutionRepository::retryOrganizationPreparation(
    QString executionId, std::optional<std::optional<QString>> destinationPath)
{
    QString sets = QStringLiteral("state = 'preparing', organization_state = 'pending'");
    db::SqliteConnection::Binds binds;
    if (destinationPath) {
        sets += QStringLiteral(", destination_path = ?");
        binds.push_back(*destinationPath ? db::SqlValue(**destinationPath) : db::SqlValue{});
    }
    // Appended after the optional destination because its question mark comes before those for the
    // time and the id.
    binds.emplace_back(m_now().toSecsSinceEpoch());
    binds.emplace_back(executionId);
    // kOrganizationGuard cannot be used here, as it rejects needs_attention, the very state a
    // retry starts from.
    return seOrganizationStep(*m_database, sets,
                              QStringLiteral("state = 'needs_attention' AND control_intent = 'run' AND "
                                             "organization_state = 'needs_attention'"),
                              binds);
}

} // namespace tarvo

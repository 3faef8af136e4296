/*
 * Answers from the database which playlist executions are still active and which running downloads
 * belong to them, and stores an execution's control intent. The snapshot and the plain id list
 * share one query, so they agree on what active means. Each method hands its work to the database
 * as a function and returns a future. The snapshot uses a transaction because it reads the
 * sessions first and then the items of each, and both must come from the same state.
 */
#include "core/update/source_execution_activity.h"

#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo {

namespace {

// An item's download ids: its own column and the list some items carry instead.
QSet<qint64> linkedDownloadIds(const db::ResultRow& row)
{
    // A set, so an id found both in the column and in the list counts once.
    QSet<qint64> ids;
    const db::SqlValue own = row.value(QStringLiteral("download_id"));
    if (const auto* id = std::get_if<qint64>(&own))
        ids.insert(*id);
    const db::SqlValue list = row.value(QStringLiteral("download_ids_json"));
    if (const auto* text = std::get_if<QString>(&list)) {
        // Malformed text or JSON that is no array gives an empty array and adds no ids.
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        for (const QJsonValue& v : doc.array())
            if (v.isDouble())
                ids.insert(v.toInteger());
    }
    return ids;
}

// A session counts when it is in a working state, is meant to run, needs no attention and has at
// least one item with work left. Items in 'skeleton', 'enriching' or 'extracting' are enough by
// themselves; the later states also need a linked download that has not ended. An item still
// marked 'downloading' whose only download is 'completed' therefore does not keep its session
// active. The json_valid test comes before the other JSON functions because they raise an error on
// malformed text.
const QString kActiveSessions = QStringLiteral(
    "SELECT s.id FROM playlist_execution_sessions s "
    "WHERE s.state IN ('enumerating', 'preparing', 'queueing', 'active') AND s.control_intent = 'run' "
    "AND s.organization_state <> 'needs_attention' "
    "AND EXISTS (SELECT 1 FROM playlist_execution_items i WHERE i.execution_id = s.id "
    "  AND i.state IN ('skeleton', 'enriching', 'extracting', 'queued', 'downloading', 'post_processing') "
    "  AND (i.state NOT IN ('queued', 'downloading', 'post_processing') "
    "    OR EXISTS (SELECT 1 FROM downloads d WHERE d.status NOT IN ('completed', 'failed', 'cancelled') "
    "      AND (d.id = i.download_id OR (json_valid(i.download_ids_json) "
    "        AND json_type(i.download_ids_json) = 'array' "
    "        AND d.id IN (SELECT value FROM json_each(i.download_ids_json))))))) "
    "ORDER BY s.created_at, s.id");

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

SourceExecutionRepository::SourceExecutionRepository(std::shared_ptr<db::AppDatabase> database)
    : m_database(std::move(database))
{
}

// The set is taken and captured by value, since the work may run after the caller has returned.
QFuture<SourceExecutionActivitySnapshot> SourceExecutionRepository::getActivitySnapshot(QSet<qint64> activeDownloadIds)
{
    return m_database->transaction<SourceExecutionActivitySnapshot>([activeDownloadIds](db::SqliteConnection& c) {
        SourceExecutionActivitySnapshot snapshot;
        const QStringList ids = activeIds(c);
        snapshot.activeExecutionCount = int(ids.size());
        for (const QString& id : ids) {
            // Kept per session so that several waiting items count once: of three active sessions,
            // one with two waiting items gives 3 active and 1 waiting.
            bool waiting = false;
            for (const db::ResultRow& item :
                 c.select(QStringLiteral("SELECT download_id, download_ids_json, trigger_kind, state, next_probe_at "
                                         "FROM playlist_execution_items WHERE execution_id = ?"),
                          {id})) {
                // Items are read whatever their state, and only ids the caller named as active are
                // kept.
                for (qint64 download : linkedDownloadIds(item))
                    if (activeDownloadIds.contains(download))
                        snapshot.ownedActiveDownloadIds.insert(download);
                // An item waits when it is a 'liveWatch' one still in 'skeleton' with a probe time
                // set. A NULL trigger or state equals neither text and does not match.
                const db::SqlValue trigger = item.value(QStringLiteral("trigger_kind"));
                const db::SqlValue state = item.value(QStringLiteral("state"));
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

// The intent is stored as given. Any value but 'run' takes the session out of the active query
// above. The result is false when no session has the id.
QFuture<bool> SourceExecutionRepository::setControlIntent(QString executionId, QString intent)
{
    return m_database->run<bool>([executionId, intent](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET control_intent = ?, updated_at = ? "
                                        "WHERE id = ?"),
                         {intent, QDateTime::currentSecsSinceEpoch(), executionId}) > 0;
    });
}

} // namespace tarvo

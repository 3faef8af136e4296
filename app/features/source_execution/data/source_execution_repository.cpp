#include "features/source_execution/data/source_execution_repository.h"

#include "core/database/app_database.h"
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
    if (const auto* id = std::get_if<qint64>(&own))
        ids.insert(*id);
    const db::SqlValue list = row.value(QStringLiteral("download_ids_json"));
    if (const auto* text = std::get_if<QString>(&list)) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        for (const QJsonValue& v : doc.array())
            if (v.isDouble())
                ids.insert(v.toInteger());
    }
    return ids;
}

const QString kTerminalStates =
    QStringLiteral("('completed', 'completed_with_errors', 'needs_attention', 'cancelled', 'failed')");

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

QFuture<SourceExecutionActivitySnapshot> SourceExecutionRepository::getActivitySnapshot(QSet<qint64> activeDownloadIds)
{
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
                for (qint64 download : linkedDownloadIds(item))
                    if (activeDownloadIds.contains(download))
                        snapshot.ownedActiveDownloadIds.insert(download);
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

QFuture<bool> SourceExecutionRepository::setControlIntent(QString executionId, QString intent)
{
    // A pause and resume around an update must not revive a cancelled execution nor touch one that
    // has ended.
    return m_database->run<bool>([executionId, intent](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET control_intent = ?, updated_at = ? "
                                        "WHERE id = ? AND control_intent <> 'cancel' AND state NOT IN ") +
                             kTerminalStates,
                         {intent, QDateTime::currentSecsSinceEpoch(), executionId}) > 0;
    });
}

std::unique_ptr<db::WatchQuery> SourceExecutionRepository::watchActiveExecutionCount(QObject* parent)
{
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
    return database.run<bool>([sets, guard, binds](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE playlist_execution_sessions SET ") + sets +
                             QStringLiteral(", updated_at = ? WHERE id = ? AND ") + guard,
                         binds) == 1;
    });
}

const QString kOrganizationGuard = QStringLiteral("control_intent = 'run' AND state NOT IN ") + kTerminalStates;

} // namespace

QFuture<bool> SourceExecutionRepository::claimOrganizationPreparation(QString executionId)
{
    return seOrganizationStep(*m_database, QStringLiteral("organization_state = 'preparing'"),
                              kOrganizationGuard + QStringLiteral(" AND organization_state = 'pending'"),
                              {QDateTime::currentSecsSinceEpoch(), executionId});
}

QFuture<bool> SourceExecutionRepository::completeOrganizationPreparation(QString executionId,
                                                                         std::optional<QString> collectionId,
                                                                         std::optional<QString> collectionPath,
                                                                         std::optional<QString> playerPlaylistId)
{
    const auto text = [](const std::optional<QString>& v) { return v ? db::SqlValue(*v) : db::SqlValue{}; };
    return seOrganizationStep(*m_database,
                              QStringLiteral("organization_state = 'ready', resolved_collection_id = ?, "
                                             "resolved_collection_path = ?, resolved_player_playlist_id = ?"),
                              kOrganizationGuard + QStringLiteral(" AND organization_state = 'preparing'"),
                              {text(collectionId), text(collectionPath), text(playerPlaylistId),
                               QDateTime::currentSecsSinceEpoch(), executionId});
}

QFuture<bool> SourceExecutionRepository::failOrganizationPreparation(QString executionId, QString errorCode)
{
    if (errorCode.trimmed().isEmpty()) {
        QPromise<bool> refused;
        refused.start();
        refused.setException(std::make_exception_ptr(
            ArgumentError(QStringLiteral("errorCode"), QStringLiteral("must not be blank"), errorCode)));
        refused.finish();
        return refused.future();
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return seOrganizationStep(*m_database,
                              QStringLiteral("state = 'needs_attention', organization_state = 'needs_attention', "
                                             "error_summary = ?, terminal_at = ?"),
                              kOrganizationGuard + QStringLiteral(" AND organization_state = 'preparing'"),
                              {errorCode, now, now, executionId});
}

QFuture<bool> SourceExecutionRepository::retryOrganizationPreparation(
    QString executionId, std::optional<std::optional<QString>> destinationPath)
{
    QString sets = QStringLiteral("state = 'preparing', organization_state = 'pending'");
    db::SqliteConnection::Binds binds;
    if (destinationPath) {
        sets += QStringLiteral(", destination_path = ?");
        binds.push_back(*destinationPath ? db::SqlValue(**destinationPath) : db::SqlValue{});
    }
    binds.emplace_back(QDateTime::currentSecsSinceEpoch());
    binds.emplace_back(executionId);
    return seOrganizationStep(*m_database, sets,
                              QStringLiteral("state = 'needs_attention' AND control_intent = 'run' AND "
                                             "organization_state = 'needs_attention'"),
                              binds);
}

} // namespace tarvo

#include "core/database/queries/media_notes_queries.h"

#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/query_support.h"

namespace tarvo::db {

namespace {

void upsertMediaAnnotation(SqliteConnection& c, const QString& mediaItemId, const QString& note, qint64 now)
{
    c.execute(QStringLiteral("INSERT INTO media_annotations (media_item_id, note, updated_at) VALUES (?, ?, ?) "
                             "ON CONFLICT (media_item_id) DO UPDATE SET note = excluded.note, "
                             "updated_at = excluded.updated_at"),
              {mediaItemId, note, now});
}

} // namespace

QFuture<void> saveUserNote(AppDatabase& db, qint64 downloadId, const QString& note)
{
    return db.transaction<void>([=](SqliteConnection& c) {
        const qint64 now = nowSeconds();
        c.execute(QStringLiteral("UPDATE downloads SET user_note = ?, updated_at = ? WHERE id = ?"),
                  {note, now, downloadId});
        if (const auto mediaItemId = existingMediaItemIdForDownload(c, downloadId))
            upsertMediaAnnotation(c, *mediaItemId, note, now);
    });
}

QFuture<void> saveMediaNote(AppDatabase& db, const QString& mediaItemId, const QString& note)
{
    return db.transaction<void>([=](SqliteConnection& c) {
        const qint64 now = nowSeconds();
        upsertMediaAnnotation(c, mediaItemId, note, now);
        c.execute(QStringLiteral("UPDATE downloads SET user_note = ?, updated_at = ? WHERE media_item_id = ?"),
                  {note, now, mediaItemId});
    });
}

std::unique_ptr<WatchQuery> watchMediaNote(AppDatabase& db, const QString& mediaItemId)
{
    return std::make_unique<WatchQuery>(db, QSet<QString>{QStringLiteral("media_annotations")},
                                        [mediaItemId](SqliteConnection& c) {
                                            const SqlValue v = c.selectValue(
                                                QStringLiteral("SELECT note FROM media_annotations "
                                                               "WHERE media_item_id = ?"),
                                                {mediaItemId});
                                            const auto* note = std::get_if<QString>(&v);
                                            return QVariant(note ? *note : QString());
                                        });
}

} // namespace tarvo::db

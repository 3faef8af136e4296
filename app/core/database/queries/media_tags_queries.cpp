#include "core/database/queries/media_tags_queries.h"

#include "core/database/queries/query_support.h"

namespace tarvo::db {

QString normalizeMediaTag(const QString& tag) { return tag.trimmed().toLower(); }

QFuture<void> insertMediaTag(AppDatabase& db, const QString& mediaItemId, const QString& tag)
{
    const QString normalized = normalizeMediaTag(tag);
    if (normalized.isEmpty())
        return readyFuture();
    return db.transaction<void>([mediaItemId, normalized](SqliteConnection& c) {
        c.execute(QStringLiteral("INSERT INTO media_tags (media_item_id, tag) VALUES (?, ?) "
                                 "ON CONFLICT (media_item_id, tag) DO NOTHING"),
                  {mediaItemId, normalized});
        const SqlValue downloadId =
            c.selectValue(QStringLiteral("SELECT id FROM downloads WHERE media_item_id = ?"), {mediaItemId});
        if (isNull(downloadId))
            return;
        c.execute(QStringLiteral("INSERT INTO download_tags (download_id, tag) SELECT ?1, ?2 WHERE NOT EXISTS "
                                 "(SELECT 1 FROM download_tags WHERE download_id = ?1 AND tag = ?2)"),
                  {downloadId, normalized});
    });
}

QFuture<void> deleteMediaTag(AppDatabase& db, const QString& mediaItemId, const QString& tag)
{
    const QString normalized = normalizeMediaTag(tag);
    return db.transaction<void>([mediaItemId, normalized](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM media_tags WHERE media_item_id = ? AND tag = ?"),
                  {mediaItemId, normalized});
        c.execute(QStringLiteral("DELETE FROM download_tags WHERE tag = ? AND download_id IN "
                                 "(SELECT id FROM downloads WHERE media_item_id = ?)"),
                  {normalized, mediaItemId});
    });
}

std::unique_ptr<WatchQuery> watchMediaTags(AppDatabase& db, const QString& mediaItemId)
{
    return std::make_unique<WatchQuery>(
        db, QSet<QString>{QStringLiteral("media_tags")}, [mediaItemId](SqliteConnection& c) {
            QStringList tags;
            for (const ResultRow& row : c.select(
                     QStringLiteral("SELECT tag FROM media_tags WHERE media_item_id = ? ORDER BY tag ASC"),
                     {mediaItemId}))
                tags << std::get<QString>(row.value(QStringLiteral("tag")));
            return QVariant(tags);
        });
}

} // namespace tarvo::db

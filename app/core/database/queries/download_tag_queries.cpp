/*
 * Reads download tags, for one download or as a map over the whole table, and finds the browser
 * intent journal entry belonging to a download. The watch reuses allTagsMap as its query, so a
 * watched value has the same shape as a direct read.
 */
#include "core/database/queries/download_tag_queries.h"

namespace tarvo::db {

// A download without tags, or an unknown id, gives an empty list.
QStringList getTagsForDownload(SqliteConnection& connection, qint64 downloadId)
{
    QStringList tags;
    for (const ResultRow& row : connection.select(
             QStringLiteral("SELECT tag FROM download_tags WHERE download_id = ? ORDER BY tag ASC"), {downloadId}))
        tags << std::get<QString>(row.value(QStringLiteral("tag")));
    return tags;
}

QFuture<QStringList> getTagsForDownload(AppDatabase& database, qint64 downloadId)
{
    return database.run<QStringList>([=](SqliteConnection& c) { return getTagsForDownload(c, downloadId); });
}

DownloadTagsMap allTagsMap(SqliteConnection& connection)
{
    DownloadTagsMap map;
    // No ORDER BY here, so unlike getTagsForDownload the tags of a download come in no promised
    // order. The map's operator[] creates the list at a download's first tag.
    for (const ResultRow& row : connection.select(QStringLiteral("SELECT download_id, tag FROM download_tags")))
        map[std::get<qint64>(row.value(QStringLiteral("download_id")))]
            << std::get<QString>(row.value(QStringLiteral("tag")));
    return map;
}

std::unique_ptr<WatchQuery> watchAllTagsMap(AppDatabase& database, QObject* parent)
{
    // The table set names what the watch depends on; if the query came to read another table, that
    // name would have to be added.
    return std::make_unique<WatchQuery>(
        database, QSet<QString>{QStringLiteral("download_tags")},
        [](SqliteConnection& c) { return QVariant::fromValue(allTagsMap(c)); }, parent);
}

std::optional<BrowserIntentJournalEntry> getBrowserIntentJournalByDownloadId(SqliteConnection& connection,
                                                                             qint64 downloadId)
{
    // Two rows are enough to tell a unique entry from a duplicate. The second query accepts only
    // entries with no download_id, so one linked to another download is not picked up.
    auto rows = connection.select(
        QStringLiteral("SELECT * FROM browser_intent_journal_entries WHERE download_id = ? LIMIT 2"), {downloadId});
    // The row is written before the hand-off links its journal entry to it; a program killed between
    // the two leaves an entry that only the row's intent id names, and the recipe it holds is still
    // the download's own.
    if (rows.empty())
        rows = connection.select(QStringLiteral("SELECT j.* FROM browser_intent_journal_entries j JOIN downloads d "
                                                "ON d.browser_intent_id = j.intent_id WHERE d.id = ? "
                                                "AND j.download_id IS NULL LIMIT 2"),
                                 {downloadId});
    if (rows.empty())
        return std::nullopt;
    // Several matches raise InvalidData instead of returning an arbitrary one.
    if (rows.size() > 1)
        throw DatabaseException(DatabaseException::Kind::InvalidData,
                                QStringLiteral("More than one browser intent journal entry for download %1")
                                    .arg(downloadId));
    return BrowserIntentJournalEntry::map(rows.front());
}

QFuture<std::optional<BrowserIntentJournalEntry>> getBrowserIntentJournalByDownloadId(AppDatabase& database,
                                                                                      qint64 downloadId)
{
    return database.run<std::optional<BrowserIntentJournalEntry>>(
        [=](SqliteConnection& c) { return getBrowserIntentJournalByDownloadId(c, downloadId); });
}

} // namespace tarvo::db

/*
 * Reads and changes the library's tables: media, collections, assignments, downloads, conversion
 * jobs, metadata and the file operation journal. Most functions work on a connection the caller
 * holds, and the watch functions wrap the same reads for live use. Lists and counts share one
 * predicate and one set of joins, so a count always describes the same rows as its list. Of the
 * functions that issue several statements, only the metadata upsert opens its own transaction and
 * only the relocation insists on one; for the others the caller decides whether the steps stand or
 * fall together.
 */
#include "core/database/queries/library_queries.h"

#include "core/database/download_statuses.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/query_errors.h"
#include "core/database/queries/query_support.h"
#include "core/database/table_writes.h"
#include "core/database/transaction.h"

#include <QHash>
#include <QMap>
#include <QStringList>

namespace tarvo::db {

namespace {

// These are the tables named in mediaJoins. A table added there must be added here too, or the
// watches would miss its changes.
const QSet<QString>& libraryMediaTables()
{
    static const QSet<QString> tables{QStringLiteral("media_items"), QStringLiteral("physical_assets"),
                                      QStringLiteral("downloads"), QStringLiteral("library_collection_assignments")};
    return tables;
}

// Builds one parenthesised OR group; without the parentheses the AND that joins the conditions
// would bind tighter than the OR. In the pattern the first percent sign stays as the LIKE wildcard
// and %1 is replaced, so ".mkv" gives LIKE '%.mkv'. The extensions are written into the SQL
// unbound and compared with a lowercased name, so they must be lowercase literals, and the list
// must not be empty.
QString extensionTest(std::initializer_list<const char*> extensions)
{
    QStringList parts;
    for (const char* ext : extensions)
        parts << QStringLiteral("lower(physical_assets.filename) LIKE '%%1'").arg(QLatin1String(ext));
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The condition every list and count shares, with its binds appended. False when the query can
// match nothing at all (an empty id list).
bool appendMediaPredicate(const LibraryMediaQuery& q, QStringList& where, SqliteConnection::Binds& binds)
{
    where << QStringLiteral("physical_assets.availability <> 'detached'")
          << QStringLiteral("(downloads.id IS NULL OR (downloads.is_vaulted = 0 AND downloads.status = 'completed'))");
    // The three choices exclude each other in this order: a list of ids wins over a single id, and
    // both win over unsorted. A list that is present but empty selects nothing, while an absent
    // one does not restrict at all.
    if (q.collectionIds) {
        if (q.collectionIds->isEmpty())
            return false;
        where << QStringLiteral("library_collection_assignments.collection_id IN (%1)")
                     .arg(bindMarks(q.collectionIds->size()));
        // Values are appended in the order their marks enter the condition list. Adding a
        // condition out of step with its value would shift every later bind.
        for (const QString& id : *q.collectionIds)
            binds.push_back(id);
    } else if (q.collectionId) {
        where << QStringLiteral("library_collection_assignments.collection_id = ?");
        binds.push_back(*q.collectionId);
    } else if (q.unsorted) {
        where << QStringLiteral("library_collection_assignments.media_item_id IS NULL");
    }
    if (q.changedSince) {
        where << QStringLiteral("media_items.updated_at >= ?");
        // The bound is inclusive: an item changed exactly at that second is listed.
        binds.push_back(secondsOf(*q.changedSince));
    }
    // A search of only spaces counts as no search.
    const QString search = q.search.trimmed();
    if (!search.isEmpty()) {
        // LIKE folds ASCII only: both sides are case-folded in every script, so "über" finds "Über".
        where << QStringLiteral("(fold_case(downloads.title) LIKE ? ESCAPE '\\' OR "
                                "fold_case(physical_assets.filename) LIKE ? ESCAPE '\\')");
        // The same pattern is bound twice, once for the title and once for the file name, so a
        // match in either is enough.
        const QString pattern = containsLikePattern(search.toCaseFolded());
        binds.push_back(pattern);
        binds.push_back(pattern);
    }
    // Media kinds are judged by file extension alone, while available and missing look at the
    // asset's state. A detached asset is excluded under every filter, including `all`.
    switch (q.filter) {
    case LibraryMediaFilter::all: break;
    case LibraryMediaFilter::video: where << extensionTest({".avi", ".mkv", ".mov", ".mp4", ".webm"}); break;
    case LibraryMediaFilter::audio:
        where << extensionTest({".aac", ".flac", ".m4a", ".mp3", ".ogg", ".opus", ".wav", ".wma"});
        break;
    case LibraryMediaFilter::image: where << extensionTest({".bmp", ".gif", ".jpeg", ".jpg", ".png", ".webp"}); break;
    case LibraryMediaFilter::available: where << QStringLiteral("physical_assets.availability = 'available'"); break;
    case LibraryMediaFilter::missing: where << QStringLiteral("physical_assets.availability = 'missing'"); break;
    }
    return true;
}

// The outer joins keep media items that have no download or no assignment: the predicate accepts a
// NULL downloads.id, and unsorted tests for a NULL assignment. Lists and counts rely on each media
// item joining to a single row; a second asset or assignment would count it twice.
const QString& mediaJoins()
{
    static const QString joins = QStringLiteral(
        " FROM media_items"
        " JOIN physical_assets ON physical_assets.media_item_id = media_items.id"
        " LEFT JOIN downloads ON downloads.media_item_id = media_items.id"
        " LEFT JOIN library_collection_assignments ON library_collection_assignments.media_item_id = media_items.id");
    return joins;
}

// The id ends each order so that equal keys keep a fixed sequence and pages do not overlap or skip
// items. Names fall back to the file name when there is no title. A new sort needs its own case,
// because an empty result would leave ORDER BY with nothing after it.
QString orderOf(LibrarySort sort)
{
    switch (sort) {
    case LibrarySort::modifiedNewest: return QStringLiteral("media_items.updated_at DESC, media_items.id DESC");
    case LibrarySort::nameAscending:
        return QStringLiteral("lower(coalesce(downloads.title, physical_assets.filename)) ASC, media_items.id ASC");
    case LibrarySort::sizeLargest: return QStringLiteral("physical_assets.size_bytes DESC, media_items.id DESC");
    }
    return {};
}

// NULL and non-text values become an empty string, so callers that must tell NULL apart have to
// test it first.
QString textOf(const SqlValue& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    return {};
}

// NULL and non-integer values become 0, which suits counts but hides a missing value.
qint64 integerOf(const SqlValue& v)
{
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    return 0;
}


} // namespace

// Works in two steps: the first query fixes which items are on the page and in what order, the
// second reads their columns and puts each record in its place.
LibraryMediaRecords selectLibraryMedia(SqliteConnection& c, const LibraryMediaQuery& q)
{
    QStringList where;
    SqliteConnection::Binds binds;
    if (!appendMediaPredicate(q, where, binds))
        return {};
    // The order is found on the ids alone and the wide rows are read for the page only: sorting
    // every matching row with all its columns would carry them all through the sorter.
    QString sql = QStringLiteral("SELECT media_items.id AS id") + mediaJoins() + QStringLiteral(" WHERE ")
                  + where.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY ") + orderOf(q.sort);
    // The offset counts only together with a limit; without one the whole result is returned. The
    // two binds come last, as their marks do.
    if (q.limit) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        binds.push_back(*q.limit);
        binds.push_back(q.offset);
    }
    QList<QString> ids;
    for (const ResultRow& row : c.select(sql, binds))
        ids << textOf(row.value(QStringLiteral("id")));
    // An IN query promises no order, so each id's position is remembered. For the ids c, a, b, the
    // row of a goes to slot 1 whenever it arrives.
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < ids.size(); ++i)
        place.insert(ids[i], i);
    // All slots exist from the start, since rows are written by position and not appended.
    LibraryMediaRecords out(size_t(ids.size()));
    const QString columns = QStringLiteral("SELECT %1, %2, %3")
                                .arg(prefixedColumns(MediaItemRow::table(), QStringLiteral("media_items")),
                                     prefixedColumns(PhysicalAssetRow::table(), QStringLiteral("physical_assets")),
                                     prefixedColumns(Download::table(), QStringLiteral("downloads")))
                            + mediaJoins();
    // Splitting the ids keeps the number of marks in one statement bounded, as SQLite limits it.
    for (const QList<QString>& chunk : chunked(ids)) {
        // The filters are not repeated here, because the ids already passed them.
        for (const ResultRow& row : c.select(columns + QStringLiteral(" WHERE media_items.id IN (%1)").arg(bindMarks(chunk.size())),
                                             bindsOf(chunk))) {
            LibraryMediaRecord record;
            record.media = MediaItemRow::map(row, QStringLiteral("media_items"));
            record.asset = PhysicalAssetRow::map(row, QStringLiteral("physical_assets"));
            // The outer join gives NULL columns for an item without a download, and the record's
            // download then stays empty.
            if (!isNull(row.value(QStringLiteral("downloads.id"))))
                record.download = Download::map(row, QStringLiteral("downloads"));
            out[size_t(place.value(record.media.id))] = std::move(record);
        }
    }
    return out;
}

// Limit, offset and sort are ignored, so the result is the total over all pages.
qint64 countLibraryMedia(SqliteConnection& c, const LibraryMediaQuery& q)
{
    QStringList where;
    SqliteConnection::Binds binds;
    if (!appendMediaPredicate(q, where, binds))
        return 0;
    return integerOf(c.selectValue(QStringLiteral("SELECT COUNT(media_items.id)") + mediaJoins()
                                       + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                                   binds));
}

std::unique_ptr<WatchQuery> watchLibraryMedia(AppDatabase& db, const LibraryMediaQuery& query)
{
    // The query is captured by value, because the callback runs again long after the caller's
    // object may be gone.
    return std::make_unique<WatchQuery>(db, libraryMediaTables(), [query](SqliteConnection& c) {
        return QVariant::fromValue(selectLibraryMedia(c, query));
    });
}

std::unique_ptr<WatchQuery> watchLibraryMediaCount(AppDatabase& db, LibraryMediaQuery query)
{
    query.limit.reset();
    return std::make_unique<WatchQuery>(db, libraryMediaTables(), [query](SqliteConnection& c) {
        return QVariant::fromValue(countLibraryMedia(c, query));
    });
}

// ---- collections

LibraryCollectionRows selectLibraryCollections(SqliteConnection& c)
{
    LibraryCollectionRows out;
    // Top-level collections come first, since SQLite sorts a NULL parent before the others.
    // Siblings with the same position are ordered by id.
    for (const ResultRow& row : c.select(QStringLiteral(
             "SELECT * FROM library_collections ORDER BY parent_id ASC, sibling_position ASC, id ASC")))
        out.push_back(LibraryCollectionRow::map(row));
    return out;
}

std::unique_ptr<WatchQuery> watchLibraryCollections(AppDatabase& db)
{
    return std::make_unique<WatchQuery>(db, QSet<QString>{QStringLiteral("library_collections")},
                                        [](SqliteConnection& c) { return QVariant::fromValue(selectLibraryCollections(c)); });
}

std::optional<LibraryCollectionRow> selectLibraryCollection(SqliteConnection& c, const QString& id)
{
    const auto rows = c.select(QStringLiteral("SELECT * FROM library_collections WHERE id = ?"), {id});
    if (rows.empty())
        return std::nullopt;
    return LibraryCollectionRow::map(rows.front());
}

qint64 nextCollectionSiblingPosition(SqliteConnection& c, const std::optional<QString>& parentId)
{
    // The top level needs its own statement, because `parent_id = NULL` matches no row.
    const SqlValue v = parentId ? c.selectValue(QStringLiteral("SELECT MAX(sibling_position) FROM library_collections "
                                                               "WHERE parent_id = ?"),
                                                {*parentId})
                                : c.selectValue(QStringLiteral("SELECT MAX(sibling_position) FROM library_collections "
                                                               "WHERE parent_id IS NULL"));
    // MAX over no rows is NULL, so the first child gets 0. Positions 0, 1 and 4 give 5: gaps are
    // not filled.
    return isNull(v) ? 0 : integerOf(v) + 1;
}

void insertLibraryCollection(SqliteConnection& c, const LibraryCollectionRow& row) { insertInto(c, row); }

void updateLibraryCollection(SqliteConnection& c, const QString& id, const LibraryCollectionsCompanion& values)
{
    updateWhere(c, values, QStringLiteral("id = ?"), {id});
}

void deleteLibraryCollection(SqliteConnection& c, const QString& id)
{
    c.execute(QStringLiteral("DELETE FROM library_collections WHERE id = ?"), {id});
}

qint64 countCollectionChildren(SqliteConnection& c, const QString& id)
{
    // Counts direct children only, not collections further down.
    return integerOf(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE parent_id = ?"), {id}));
}

// ---- assignments

qint64 countCollectionAssignments(SqliteConnection& c, const QString& collectionId)
{
    // Counts rows by collection alone, including media hidden from the lists and assignments
    // without a download.
    return integerOf(c.selectValue(
        QStringLiteral("SELECT COUNT(*) FROM library_collection_assignments WHERE collection_id = ?"), {collectionId}));
}

// Files a download's media item under the collection, replacing an earlier assignment of that
// item.
void upsertCollectionAssignment(SqliteConnection& c, const QString& collectionId, qint64 downloadId)
{
    // The media item id is needed first because the assignment is keyed by it.
    const QString mediaItemId = mediaItemIdForDownload(c, downloadId);
    const qint64 now = nowSeconds();
    // The conflict on media_item_id turns a second assignment into a move: the item leaves its old
    // collection and assigned_at starts again, so an item is in at most one collection.
    c.execute(QStringLiteral("INSERT INTO library_collection_assignments "
                             "(media_item_id, download_id, collection_id, assigned_at, updated_at) VALUES (?, ?, ?, ?, ?) "
                             "ON CONFLICT (media_item_id) DO UPDATE SET download_id = excluded.download_id, "
                             "collection_id = excluded.collection_id, assigned_at = excluded.assigned_at, "
                             "updated_at = excluded.updated_at"),
              {mediaItemId, downloadId, collectionId, now, now});
}

void assignNewDownloadToCollection(SqliteConnection& c, const QString& collectionId, qint64 downloadId)
{
    // The assignment comes first, so if it throws, the journal entry for preparing the collection
    // is still there. Once that entry is deleted, selectProvisionalCollectionOperation no longer
    // finds the collection.
    upsertCollectionAssignment(c, collectionId, downloadId);
    c.execute(QStringLiteral("DELETE FROM library_file_operations WHERE kind = ? AND collection_id = ?"),
              {library_operation::organizationCollectionPrepare, collectionId});
}

void deleteCollectionAssignmentsOfDownload(SqliteConnection& c, qint64 downloadId)
{
    // Matches the download id stored in the assignment. setMediaItemAssignment writes none, so a
    // row first created there is not found this way.
    c.execute(QStringLiteral("DELETE FROM library_collection_assignments WHERE download_id = ?"), {downloadId});
}

// Moves all the given downloads to one folder in two passes. The first updates the downloads and
// their assets chunk by chunk; the second files them under the collection or removes their
// assignments. Any missing row throws after earlier rows may have changed, so the caller's
// transaction has to be rolled back.
void relocateDownloads(SqliteConnection& c, const QList<DownloadRelocation>& moves, const QString& savePath,
                       const std::optional<QString>& collectionId)
{
    // Checked before any write, since a failure halfway could not be undone without a transaction.
    if (!c.inTransaction())
        throw StateError(QStringLiteral("download_relocation_outside_transaction"));
    const qint64 now = nowSeconds();
    // The raw values are kept so that NULL stays distinct from an empty string.
    struct Found {
        SqlValue mediaItemId;
        SqlValue filename;
    };
    // Carries the ids and media item ids over to the second pass, which then needs no new read.
    std::vector<std::pair<QList<qint64>, QHash<qint64, Found>>> chunks;
    for (const QList<DownloadRelocation>& chunk : chunked(moves)) {
        QList<qint64> ids;
        for (const DownloadRelocation& move : chunk)
            ids << move.downloadId;
        QHash<qint64, Found> found;
        for (const ResultRow& row :
             c.select(QStringLiteral("SELECT id, media_item_id, filename FROM downloads WHERE id IN (%1)").arg(bindMarks(ids.size())),
                      bindsOf(ids)))
            found.insert(integerOf(row.value(QStringLiteral("id"))),
                         Found{row.value(QStringLiteral("media_item_id")), row.value(QStringLiteral("filename"))});
        // The history's triggers on a download's file name run for every row whose update names
        // the column: the downloads that keep their name are moved by one statement without it.
        QList<qint64> kept;
        for (const DownloadRelocation& move : chunk) {
            // An unknown download stops the whole move instead of being skipped.
            const auto it = found.constFind(move.downloadId);
            if (it == found.cend())
                throw StateError(QStringLiteral("download_not_found"));
            // A NULL file name counts as changed and takes the update that writes the name.
            const QString* oldName = std::get_if<QString>(&it->filename);
            if (oldName && *oldName == move.filename)
                kept << move.downloadId;
            else if (c.execute(QStringLiteral("UPDATE downloads SET save_path = ?, filename = ?, updated_at = ? WHERE id = ?"),
                               {savePath, move.filename, now, move.downloadId})
                     != 1)
                throw StateError(QStringLiteral("download_location_update_failed"));
        }
        if (!kept.isEmpty()) {
            // The folder and time come before the ids, as in the SQL. Three kept downloads give
            // five binds, and the statement must then report three changed rows. A download listed
            // twice among them would count as two but change one row and throw, so the moves must
            // name distinct downloads.
            SqliteConnection::Binds binds{savePath, now};
            const SqliteConnection::Binds keptBinds = bindsOf(kept);
            binds.insert(binds.end(), keptBinds.begin(), keptBinds.end());
            if (c.execute(QStringLiteral("UPDATE downloads SET save_path = ?, updated_at = ? WHERE id IN (%1)").arg(bindMarks(kept.size())),
                          binds)
                != kept.size())
                throw StateError(QStringLiteral("download_location_update_failed"));
        }
        for (const DownloadRelocation& move : chunk) {
            // A download without a media item has no asset to move. With one, exactly one asset
            // row must follow, so both tables keep naming the same file.
            const SqlValue& mediaItemId = found.value(move.downloadId).mediaItemId;
            if (!isNull(mediaItemId)
                && c.execute(QStringLiteral("UPDATE physical_assets SET path = ?, filename = ?, updated_at = ? "
                                            "WHERE media_item_id = ?"),
                             {savePath, move.filename, now, mediaItemId})
                       != 1)
                throw StateError(QStringLiteral("physical_asset_location_update_failed"));
        }
        // The containers are moved away only after their last use in this pass.
        chunks.emplace_back(std::move(ids), std::move(found));
    }
    for (const auto& [ids, found] : chunks) {
        // Without a target collection the downloads become unsorted.
        if (!collectionId) {
            c.execute(QStringLiteral("DELETE FROM library_collection_assignments WHERE download_id IN (%1)").arg(bindMarks(ids.size())),
                      bindsOf(ids));
            continue;
        }
        // A download without a media item gets one made by the single upsert. No two downloads
        // share a media item (a unique column), so the set upsert meets none of its own rows.
        QList<qint64> identified;
        for (qint64 id : ids) {
            if (isNull(found.value(id).mediaItemId))
                upsertCollectionAssignment(c, *collectionId, id);
            else
                identified << id;
        }
        // The whole chunk may have gone through the single upsert, leaving nothing for the set
        // statement.
        if (identified.isEmpty())
            continue;
        // The collection id and the two timestamps fill the marks in the SELECT list, and the ids
        // fill the IN list after them.
        SqliteConnection::Binds binds{*collectionId, now, now};
        const SqliteConnection::Binds idBinds = bindsOf(identified);
        binds.insert(binds.end(), idBinds.begin(), idBinds.end());
        // The SELECT pairs each download with its own media item, so no media ids need binding.
        // Its WHERE clause also keeps SQLite from reading ON CONFLICT as a join condition.
        c.execute(QStringLiteral("INSERT INTO library_collection_assignments "
                                 "(media_item_id, download_id, collection_id, assigned_at, updated_at) "
                                 "SELECT media_item_id, id, ?, ?, ? FROM downloads WHERE id IN (%1) "
                                 "ON CONFLICT (media_item_id) DO UPDATE SET download_id = excluded.download_id, "
                                 "collection_id = excluded.collection_id, assigned_at = excluded.assigned_at, "
                                 "updated_at = excluded.updated_at")
                      .arg(bindMarks(identified.size())),
                  binds);
    }
}

void setMediaItemAssignment(SqliteConnection& c, const QString& mediaItemId, const std::optional<QString>& collectionId)
{
    // No collection means the item becomes unsorted, so its row is removed instead of being kept
    // with an empty collection.
    if (!collectionId) {
        c.execute(QStringLiteral("DELETE FROM library_collection_assignments WHERE media_item_id = ?"), {mediaItemId});
        return;
    }
    const qint64 now = nowSeconds();
    // The download id is not named, so an existing assignment keeps the one it has while its
    // collection changes.
    c.execute(QStringLiteral("INSERT INTO library_collection_assignments (media_item_id, collection_id, assigned_at, "
                             "updated_at) VALUES (?, ?, ?, ?) ON CONFLICT (media_item_id) DO UPDATE SET "
                             "collection_id = excluded.collection_id, assigned_at = excluded.assigned_at, "
                             "updated_at = excluded.updated_at"),
              {mediaItemId, *collectionId, now, now});
}

std::unique_ptr<WatchQuery> watchCollectionDirectCounts(AppDatabase& db)
{
    return std::make_unique<WatchQuery>(
        db, QSet<QString>{QStringLiteral("library_collection_assignments")}, [](SqliteConnection& c) {
            QHash<QString, qint64> counts;
            // Each collection counts only its own assignments, not those of its subcollections. A
            // collection without assignments has no entry, so a reader must take absence as 0.
            for (const ResultRow& row : c.select(QStringLiteral(
                     "SELECT collection_id AS id, COUNT(*) AS n FROM library_collection_assignments "
                     "WHERE collection_id IS NOT NULL GROUP BY collection_id")))
                counts.insert(textOf(row.value(QStringLiteral("id"))), integerOf(row.value(QStringLiteral("n"))));
            return QVariant::fromValue(counts);
        });
}

// ---- downloads

std::optional<Download> selectLibraryDownload(SqliteConnection& c, qint64 downloadId)
{
    // A vaulted download looks the same to the caller as a missing one.
    const auto rows = c.select(QStringLiteral("SELECT * FROM downloads WHERE id = ? AND is_vaulted = 0"), {downloadId});
    if (rows.empty())
        return std::nullopt;
    return Download::map(rows.front());
}

// The result has one entry for each requested id, in the same order. For the ids 7, 9, 7 with 9
// vaulted it holds download 7, nothing, and download 7 again.
std::vector<std::optional<Download>> selectLibraryDownloads(SqliteConnection& c, const QList<qint64>& ids)
{
    QHash<qint64, Download> found;
    for (const QList<qint64>& chunk : chunked(ids))
        for (const ResultRow& row : c.select(
                 QStringLiteral("SELECT * FROM downloads WHERE is_vaulted = 0 AND id IN (%1)").arg(bindMarks(chunk.size())),
                 bindsOf(chunk))) {
            Download download = Download::map(row);
            found.insert(download.id, std::move(download));
        }
    std::vector<std::optional<Download>> out;
    out.reserve(size_t(ids.size()));
    // The copy from the map leaves the entry in place, so a repeated id is served again.
    for (qint64 id : ids)
        out.push_back(found.contains(id) ? std::optional<Download>(found.value(id)) : std::nullopt);
    return out;
}

bool collectionsHaveBusyDownload(SqliteConnection& c, const QList<QString>& collectionIds)
{
    // Without ids there is nothing to look up, and no statement is run.
    if (collectionIds.isEmpty())
        return false;
    // Busy covers every listed unfinished status, including paused. One hit settles the answer,
    // hence the LIMIT. Subcollections are not searched, so their ids have to be in the list to
    // count.
    const auto rows = c.select(
        QStringLiteral("SELECT 1 FROM downloads d JOIN library_collection_assignments a ON a.download_id = d.id "
                       "WHERE a.collection_id IN (%1) AND d.is_vaulted = 0 AND d.status IN ('pending','queued',"
                       "'downloading','paused','waitingForNetwork','postProcessing','merging','remuxing','converting') "
                       "LIMIT 1")
            .arg(bindMarks(collectionIds.size())),
        bindsOf(collectionIds));
    return !rows.empty();
}

std::vector<Download> downloadsInCollections(SqliteConnection& c, const QList<QString>& collectionIds,
                                             bool completedOnly)
{
    std::vector<Download> out;
    if (collectionIds.isEmpty())
        return out;
    // The fragment starts with a space because it directly follows the 0 of the vault test in the
    // SQL.
    const QString status = completedOnly ? QStringLiteral(" AND d.status = 'completed'") : QString();
    for (const ResultRow& row : c.select(
             QStringLiteral("SELECT d.* FROM downloads d JOIN library_collection_assignments a ON a.download_id = d.id "
                            "WHERE a.collection_id IN (%1) AND d.is_vaulted = 0%2 ORDER BY d.id")
                 .arg(bindMarks(collectionIds.size()), status),
             bindsOf(collectionIds)))
        out.push_back(Download::map(row));
    return out;
}

std::vector<Download> downloadsInCollectionSubtree(SqliteConnection& c, const QString& collectionId)
{
    std::vector<Download> out;
    // The recursion starts from the bound id and adds children level by level: for A holding B
    // holding C it yields all three. UNION drops ids already seen, so even a loop among parents
    // comes to an end.
    for (const ResultRow& row : c.select(
             QStringLiteral("WITH RECURSIVE subtree(id) AS (SELECT ? UNION SELECT lc.id FROM library_collections lc "
                            "JOIN subtree s ON lc.parent_id = s.id) "
                            "SELECT d.* FROM downloads d JOIN library_collection_assignments a ON a.download_id = d.id "
                            "WHERE a.collection_id IN (SELECT id FROM subtree) AND d.is_vaulted = 0 ORDER BY d.id"),
             {collectionId}))
        out.push_back(Download::map(row));
    return out;
}

std::vector<PhysicalAssetRow> selectAllPhysicalAssets(SqliteConnection& c)
{
    std::vector<PhysicalAssetRow> out;
    // Detached and missing assets are included, unlike in the media lists.
    for (const ResultRow& row : c.select(QStringLiteral("SELECT * FROM physical_assets ORDER BY id")))
        out.push_back(PhysicalAssetRow::map(row));
    return out;
}

void setPhysicalAssetAvailability(SqliteConnection& c, const QString& assetId, const QString& availability)
{
    // updated_at is left alone, so a file going missing does not count as a change for the
    // newest-first order or changedSince.
    c.execute(QStringLiteral("UPDATE physical_assets SET availability = ? WHERE id = ?"), {availability, assetId});
}

std::vector<DownloadPlace> selectDownloadPlaces(SqliteConnection& c)
{
    std::vector<DownloadPlace> out;
    // Covers vaulted downloads too and passes the flag on. A NULL folder or name arrives as an
    // empty string.
    for (const ResultRow& row : c.select(QStringLiteral("SELECT id, status, save_path, filename, is_vaulted FROM downloads ORDER BY id")))
        out.push_back({integerOf(row.value(QStringLiteral("id"))), textOf(row.value(QStringLiteral("status"))),
                       textOf(row.value(QStringLiteral("save_path"))), textOf(row.value(QStringLiteral("filename"))),
                       integerOf(row.value(QStringLiteral("is_vaulted"))) != 0});
    return out;
}

void rewriteRootPaths(SqliteConnection& c, const QList<std::pair<qint64, QString>>& downloadFolders,
                      const QList<std::pair<QString, QString>>& assetFolders)
{
    const qint64 now = nowSeconds();
    // The status condition is part of the update itself, so a download outside the finished set
    // keeps its folder without any report. The assets below have no such condition.
    const QString update = QStringLiteral("UPDATE downloads SET save_path = ?, updated_at = ? WHERE id = ? AND status IN ")
                           + statusSqlList(DownloadStatusSet::finished);
    for (const auto& [id, folder] : downloadFolders)
        c.execute(update, {folder, now, id});
    for (const auto& [id, folder] : assetFolders)
        c.execute(QStringLiteral("UPDATE physical_assets SET path = ?, updated_at = ? WHERE id = ?"), {folder, now, id});
}

void updatePhysicalAssetFolder(SqliteConnection& c, const QString& assetId, const QString& folder)
{
    // Only the folder changes, and an unknown asset id passes silently.
    c.execute(QStringLiteral("UPDATE physical_assets SET path = ?, updated_at = ? WHERE id = ?"),
              {folder, nowSeconds(), assetId});
}

void updateMediaAssetLocation(SqliteConnection& c, const QString& mediaItemId, const QString& folder,
                              const QString& filename)
{
    // Unlike the update by asset id, this one demands exactly one changed row, so a media item
    // without an asset throws.
    if (c.execute(QStringLiteral("UPDATE physical_assets SET path = ?, filename = ?, updated_at = ? WHERE media_item_id = ?"),
                  {folder, filename, nowSeconds(), mediaItemId})
        != 1)
        throw StateError(QStringLiteral("library_media_asset_not_found"));
}

// ---- conversion jobs

std::vector<ConversionJob> conversionJobsPossiblyLinkedTo(SqliteConnection& c, qint64 downloadId)
{
    std::vector<ConversionJob> out;
    // Paths are not compared here: any job with an input or output path is returned, even one for
    // another download. The caller has to decide which of them really concern this download.
    for (const ResultRow& row : c.select(QStringLiteral("SELECT * FROM conversion_jobs WHERE download_id = ? "
                                                        "OR input_path <> '' OR output_path <> '' ORDER BY id"),
                                         {downloadId}))
        out.push_back(ConversionJob::map(row));
    return out;
}

std::vector<ConversionJob> conversionJobsPossiblyLinkedTo(SqliteConnection& c, const QList<qint64>& downloadIds)
{
    // Returning early means that jobs with a path are not listed either when no download is given.
    if (downloadIds.isEmpty())
        return {};
    // A job with a path comes back from every chunk: each is kept once.
    QMap<QString, ConversionJob> byId;
    for (const QList<qint64>& chunk : chunked(downloadIds))
        for (const ResultRow& row : c.select(QStringLiteral("SELECT * FROM conversion_jobs WHERE download_id IN (%1) "
                                                            "OR input_path <> '' OR output_path <> ''")
                                                 .arg(bindMarks(chunk.size())),
                                             bindsOf(chunk))) {
            ConversionJob job = ConversionJob::map(row);
            // The id is copied out first because the job itself is moved in the next call.
            const QString id = job.id;
            byId.insert(id, std::move(job));
        }
    std::vector<ConversionJob> out;
    out.reserve(size_t(byId.size()));
    // The map is walked in key order, so the jobs come out sorted by id even though the chunks
    // were not.
    for (ConversionJob& job : byId)
        out.push_back(std::move(job));
    return out;
}

std::vector<ConversionJob> conversionJobsWithInput(SqliteConnection& c)
{
    std::vector<ConversionJob> out;
    // Jobs without an input path are left out, as they have no input location to follow.
    for (const ResultRow& row : c.select(QStringLiteral("SELECT * FROM conversion_jobs WHERE input_path <> '' ORDER BY id")))
        out.push_back(ConversionJob::map(row));
    return out;
}

void updateConversionJobInput(SqliteConnection& c, const QString& jobId, const QString& inputPath,
                              const QString& inputFilename)
{
    // Path and name are written together so that they keep describing the same file.
    c.execute(QStringLiteral("UPDATE conversion_jobs SET input_path = ?, input_filename = ? WHERE id = ?"),
              {inputPath, inputFilename, jobId});
}

// ---- folder deletion

void deleteMediaItemsAndCollections(SqliteConnection& c, const QList<QString>& mediaItemIds,
                                    const QList<QString>& collectionIds)
{
    // Media items go first, before any of the collections is touched.
    for (const QString& id : mediaItemIds)
        c.execute(QStringLiteral("DELETE FROM media_items WHERE id = ?"), {id});
    QList<QString> remaining = collectionIds;
    // Collections are removed from the bottom up. With A holding B holding C, the first round
    // deletes C, the second B and the third A, whatever order the list has.
    while (!remaining.isEmpty()) {
        QList<QString> leaves;
        for (const QString& id : remaining)
            if (c.select(QStringLiteral("SELECT 1 FROM library_collections WHERE parent_id = ? LIMIT 1"), {id}).empty())
                leaves << id;
        // If every collection left still has a child, for example one that is not in the list, the
        // loop ends and those collections stay.
        if (leaves.isEmpty())
            break;
        // The leaves are gathered in a list of their own, because removing entries from the list
        // being walked would upset the loop.
        for (const QString& id : leaves) {
            deleteLibraryCollection(c, id);
            remaining.removeAll(id);
        }
    }
}

// Moves everything out of a collection one level up and then removes it. The given folders are
// written as they are; the files themselves are not touched here.
void dissolveCollection(SqliteConnection& c, const QString& collectionId, const std::optional<QString>& parentId,
                        const QList<std::tuple<QString, QString, QString>>& assetFolders)
{
    const qint64 now = nowSeconds();
    for (const auto& [assetId, mediaItemId, folder] : assetFolders) {
        c.execute(QStringLiteral("UPDATE physical_assets SET path = ?, updated_at = ? WHERE id = ?"), {folder, now, assetId});
        // The download is reached through its media item, so its folder stays the same as the
        // asset's.
        c.execute(QStringLiteral("UPDATE downloads SET save_path = ?, updated_at = ? WHERE media_item_id = ?"),
                  {folder, now, mediaItemId});
    }
    // Child collections move to the parent, or to the top level when there is none, before their
    // old parent is deleted.
    c.execute(QStringLiteral("UPDATE library_collections SET parent_id = ?, updated_at = ? WHERE parent_id = ?"),
              {parentId ? SqlValue(*parentId) : SqlValue{}, now, collectionId});
    // Direct assignments follow to the parent. At the top level there is no collection to take
    // them, so their media become unsorted.
    if (parentId)
        c.execute(QStringLiteral("UPDATE library_collection_assignments SET collection_id = ?, updated_at = ? "
                                 "WHERE collection_id = ?"),
                  {*parentId, now, collectionId});
    else
        c.execute(QStringLiteral("DELETE FROM library_collection_assignments WHERE collection_id = ?"), {collectionId});
    // Deleted last, once its children and assignments no longer point to it.
    deleteLibraryCollection(c, collectionId);
}

// ---- metadata

std::optional<LibraryMediaMetadataRow> selectLibraryMediaMetadata(SqliteConnection& c, const QString& mediaItemId)
{
    const auto rows = c.select(QStringLiteral("SELECT * FROM library_media_metadata WHERE media_item_id = ?"), {mediaItemId});
    if (rows.empty())
        return std::nullopt;
    return LibraryMediaMetadataRow::map(rows.front());
}

void upsertLibraryMediaMetadata(SqliteConnection& c, const LibraryMediaMetadataRow& row)
{
    // The row is replaced as a whole, so nothing of the old metadata is merged in. The shared
    // transaction keeps the old row if the insert fails.
    Transaction unit(c);
    c.execute(QStringLiteral("DELETE FROM library_media_metadata WHERE media_item_id = ?"), {row.mediaItemId});
    insertInto(c, row);
    unit.commit();
}

// ---- journal

void insertLibraryFileOperation(SqliteConnection& c, const LibraryFileOperationInsert& row)
{
    // Each entry starts in the prepared phase, whatever its kind; later phases are set through
    // markLibraryFileOperation. Absent ids and paths are stored as NULL.
    c.execute(QStringLiteral("INSERT INTO library_file_operations (id, kind, download_id, collection_id, old_path, "
                             "new_path, phase) VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {row.id, row.kind, row.downloadId ? SqlValue(*row.downloadId) : SqlValue{}, textOrNull(row.collectionId),
               textOrNull(row.oldPath), textOrNull(row.newPath), library_operation::prepared});
}

void markLibraryFileOperation(SqliteConnection& c, const QString& id, const QString& phase)
{
    // The phase is written as given, without comparing it with the current one, so keeping the
    // phases in order is up to the caller.
    c.execute(QStringLiteral("UPDATE library_file_operations SET phase = ?, updated_at = ? WHERE id = ?"),
              {phase, nowSeconds(), id});
}

void updateLibraryFileOperationTarget(SqliteConnection& c, const QString& id, const QString& newPath)
{
    // Only the target changes; the phase stays where it was.
    c.execute(QStringLiteral("UPDATE library_file_operations SET new_path = ?, updated_at = ? WHERE id = ?"),
              {newPath, nowSeconds(), id});
}

void deleteLibraryFileOperation(SqliteConnection& c, const QString& id)
{
    c.execute(QStringLiteral("DELETE FROM library_file_operations WHERE id = ?"), {id});
}

void deleteLibraryFileOperations(SqliteConnection& c, const QStringList& ids)
{
    // Each chunk is its own statement, so a failure between chunks can leave some entries deleted
    // unless the caller holds a transaction.
    for (const QStringList& chunk : chunked(ids))
        c.execute(QStringLiteral("DELETE FROM library_file_operations WHERE id IN (%1)").arg(bindMarks(chunk.size())),
                  bindsOf(chunk));
}

std::vector<LibraryFileOperationRow> selectLibraryFileOperations(SqliteConnection& c)
{
    std::vector<LibraryFileOperationRow> out;
    // Entries created at the same time are ordered by rowid, so the journal has a fixed sequence.
    for (const ResultRow& row :
         c.select(QStringLiteral("SELECT * FROM library_file_operations ORDER BY created_at ASC, rowid ASC")))
        out.push_back(LibraryFileOperationRow::map(row));
    return out;
}

std::optional<LibraryFileOperationRow> selectLibraryFileOperation(SqliteConnection& c, const QString& id)
{
    const auto rows = c.select(QStringLiteral("SELECT * FROM library_file_operations WHERE id = ?"), {id});
    if (rows.empty())
        return std::nullopt;
    return LibraryFileOperationRow::map(rows.front());
}

std::optional<LibraryFileOperationRow> selectProvisionalCollectionOperation(SqliteConnection& c,
                                                                            const QString& collectionId)
{
    // Takes the oldest preparing entry of the collection. No result means there was none or that
    // assigning a download has already removed it.
    const auto rows = c.select(QStringLiteral("SELECT * FROM library_file_operations WHERE collection_id = ? "
                                              "AND kind = ? ORDER BY created_at ASC LIMIT 1"),
                               {collectionId, library_operation::organizationCollectionPrepare});
    if (rows.empty())
        return std::nullopt;
    return LibraryFileOperationRow::map(rows.front());
}

qint64 countLibraryFileOperations(SqliteConnection& c)
{
    // Counts entries of every kind and phase.
    return integerOf(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM library_file_operations")));
}

} // namespace tarvo::db

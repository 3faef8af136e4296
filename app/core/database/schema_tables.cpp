/*
 * Defines the table descriptions and conversion methods of the row types by expanding macros, so
 * that a table's columns come from a single list. The list macros, such as TARVO_DB_DOWNLOADS,
 * take another macro and apply it to their columns; COLS hands them the one that builds ColumnDef
 * values. The functions in namespace schema work on the resulting table() objects: they collect
 * them in one array, find one by its SQL name, and follow their foreign keys to tell which tables
 * a delete touches.
 */
#include "core/database/schema_tables.h"

#include <QHash>

namespace tarvo::db {

// Turns one column entry into a ColumnDef. #m makes text of the member's identifier, so renaming a
// row member also changes the name kept in the table definition. The trailing comma separates the
// entries when a list repeats this macro, and a braced list accepts one after the last entry.
#define TARVO_DB_COLUMN_DEF(m, s, k, n, d, c) ColumnDef{s, #m, ColumnKind::k, n, d, c},

// The member functions of a row and its companion, all from the generic operations.
#define TARVO_DB_ROW_IMPL(Row, COLUMNS, ...)                                                         \
    const TableDef& Row::table()                                                                     \
    {                                                                                                \
        static const TableDef def{__VA_ARGS__};                                                      \
        return def;                                                                                  \
    }                                                                                                \
    Row Row::map(const ResultRow& result, const QString& tablePrefix) { return mapRow<Row>(result, tablePrefix); } \
    ColumnMap Row::toColumns() const { return rowToColumns(*this); }                                 \
    QJsonObject Row::toJson() const                                                                  \
    {                                                                                                \
        QJsonObject o;                                                                               \
        for (auto& [k, v] : rowJsonEntries(*this))                                                   \
            o.insert(k, v);                                                                          \
        return o;                                                                                    \
    }                                                                                                \
    QByteArray Row::toJsonText() const { return orderedJsonText(rowJsonEntries(*this)); }            \
    QString Row::toString() const { return rowToString(*this, #Row); }                               \
    size_t qHash(const Row& row, size_t seed) { return rowHash(row, seed); }

// Gives a companion its column map and string form. Unlike a row, it gets no table(), JSON or hash
// from here.
#define TARVO_DB_COMPANION_IMPL(Companion)                                                           \
    ColumnMap Companion::toColumns() const { return companionToColumns(*this); }                   \
    QString Companion::toString() const { return companionToString(*this, #Companion); }

// Passes the name of TARVO_DB_COLUMN_DEF, unexpanded, to a list macro and puts braces round the
// result, which then initialises the columns of a TableDef.
#define COLS(LIST) {LIST(TARVO_DB_COLUMN_DEF)}

// What follows the column list macro goes unchanged into TableDef's initialiser: name, columns,
// key columns, further column sets and table constraints in SQL. It travels as __VA_ARGS__ because
// braces do not shield commas from the preprocessor, which sees {"media_item_id", "tag"} as two
// arguments. The keys matter to the migrations, whose OR IGNORE copies rely on them to drop
// duplicates. table() builds its object on the first call and returns the same one afterwards, so
// its address can be kept. AppSetting and DownloadHistoryRevisionRow have no companion.
TARVO_DB_ROW_IMPL(Download, TARVO_DB_DOWNLOADS, "downloads", COLS(TARVO_DB_DOWNLOADS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(DownloadsCompanion)
TARVO_DB_ROW_IMPL(MediaItemRow, TARVO_DB_MEDIA_ITEMS, "media_items", COLS(TARVO_DB_MEDIA_ITEMS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(MediaItemsCompanion)
TARVO_DB_ROW_IMPL(PhysicalAssetRow, TARVO_DB_PHYSICAL_ASSETS, "physical_assets", COLS(TARVO_DB_PHYSICAL_ASSETS),
                  {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(PhysicalAssetsCompanion)
TARVO_DB_ROW_IMPL(MediaAnnotationRow, TARVO_DB_MEDIA_ANNOTATIONS, "media_annotations",
                  COLS(TARVO_DB_MEDIA_ANNOTATIONS), {"media_item_id"}, {}, {})
TARVO_DB_COMPANION_IMPL(MediaAnnotationsCompanion)
TARVO_DB_ROW_IMPL(MediaTagRow, TARVO_DB_MEDIA_TAGS, "media_tags", COLS(TARVO_DB_MEDIA_TAGS),
                  {"media_item_id", "tag"}, {}, {})
TARVO_DB_COMPANION_IMPL(MediaTagsCompanion)
TARVO_DB_ROW_IMPL(LibraryMediaMetadataRow, TARVO_DB_LIBRARY_MEDIA_METADATA, "library_media_metadata",
                  COLS(TARVO_DB_LIBRARY_MEDIA_METADATA), {"media_item_id"}, {}, {})
TARVO_DB_COMPANION_IMPL(LibraryMediaMetadataCompanion)
TARVO_DB_ROW_IMPL(AppSetting, TARVO_DB_APP_SETTINGS, "app_settings", COLS(TARVO_DB_APP_SETTINGS), {"key"}, {}, {})
TARVO_DB_ROW_IMPL(SubscribedChannel, TARVO_DB_SUBSCRIBED_CHANNELS, "subscribed_channels",
                  COLS(TARVO_DB_SUBSCRIBED_CHANNELS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(SubscribedChannelsCompanion)
TARVO_DB_ROW_IMPL(SubscriptionDiscoveredItem, TARVO_DB_SUBSCRIPTION_DISCOVERED_ITEMS, "subscription_discovered_items",
                  COLS(TARVO_DB_SUBSCRIPTION_DISCOVERED_ITEMS), {"id"}, {{"subscription_id", "remote_media_id"}}, {})
TARVO_DB_COMPANION_IMPL(SubscriptionDiscoveredItemsCompanion)
TARVO_DB_ROW_IMPL(DownloadTag, TARVO_DB_DOWNLOAD_TAGS, "download_tags", COLS(TARVO_DB_DOWNLOAD_TAGS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(DownloadTagsCompanion)
TARVO_DB_ROW_IMPL(ConversionJob, TARVO_DB_CONVERSION_JOBS, "conversion_jobs", COLS(TARVO_DB_CONVERSION_JOBS),
                  {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(ConversionJobsCompanion)
TARVO_DB_ROW_IMPL(UserPlaylist, TARVO_DB_USER_PLAYLISTS, "user_playlists", COLS(TARVO_DB_USER_PLAYLISTS), {"id"},
                  {}, {})
TARVO_DB_COMPANION_IMPL(UserPlaylistsCompanion)
TARVO_DB_ROW_IMPL(UserPlaylistItem, TARVO_DB_USER_PLAYLIST_ITEMS, "user_playlist_items",
                  COLS(TARVO_DB_USER_PLAYLIST_ITEMS), {"playlist_id", "media_item_id"}, {}, {})
TARVO_DB_COMPANION_IMPL(UserPlaylistItemsCompanion)
TARVO_DB_ROW_IMPL(LibraryCollectionRow, TARVO_DB_LIBRARY_COLLECTIONS, "library_collections",
                  COLS(TARVO_DB_LIBRARY_COLLECTIONS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(LibraryCollectionsCompanion)
TARVO_DB_ROW_IMPL(LibraryCollectionAssignmentRow, TARVO_DB_LIBRARY_COLLECTION_ASSIGNMENTS,
                  "library_collection_assignments", COLS(TARVO_DB_LIBRARY_COLLECTION_ASSIGNMENTS), {"media_item_id"},
                  {}, {})
TARVO_DB_COMPANION_IMPL(LibraryCollectionAssignmentsCompanion)
TARVO_DB_ROW_IMPL(LibraryFileOperationRow, TARVO_DB_LIBRARY_FILE_OPERATIONS, "library_file_operations",
                  COLS(TARVO_DB_LIBRARY_FILE_OPERATIONS), {"id"}, {},
                  {"CHECK ((download_id IS NOT NULL AND collection_id IS NULL) OR (download_id IS NULL AND "
                   "collection_id IS NOT NULL))"})
TARVO_DB_COMPANION_IMPL(LibraryFileOperationsCompanion)
TARVO_DB_ROW_IMPL(PlaylistExecutionSessionRow, TARVO_DB_PLAYLIST_EXECUTION_SESSIONS, "playlist_execution_sessions",
                  COLS(TARVO_DB_PLAYLIST_EXECUTION_SESSIONS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(PlaylistExecutionSessionsCompanion)
TARVO_DB_ROW_IMPL(PlaylistExecutionItemRow, TARVO_DB_PLAYLIST_EXECUTION_ITEMS, "playlist_execution_items",
                  COLS(TARVO_DB_PLAYLIST_EXECUTION_ITEMS), {"execution_id", "video_id"}, {},
                  {"UNIQUE (execution_id, position)"})
TARVO_DB_COMPANION_IMPL(PlaylistExecutionItemsCompanion)
TARVO_DB_ROW_IMPL(BrowserIntentJournalEntry, TARVO_DB_BROWSER_INTENT_JOURNAL_ENTRIES,
                  "browser_intent_journal_entries", COLS(TARVO_DB_BROWSER_INTENT_JOURNAL_ENTRIES), {"intent_id"}, {},
                  {})
TARVO_DB_COMPANION_IMPL(BrowserIntentJournalEntriesCompanion)
TARVO_DB_ROW_IMPL(DownloadEngineLink, TARVO_DB_DOWNLOAD_ENGINE_LINKS, "download_engine_links",
                  COLS(TARVO_DB_DOWNLOAD_ENGINE_LINKS), {"download_id"}, {}, {})
TARVO_DB_COMPANION_IMPL(DownloadEngineLinksCompanion)
TARVO_DB_ROW_IMPL(VaultItem, TARVO_DB_VAULT_ITEMS, "vault_items", COLS(TARVO_DB_VAULT_ITEMS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(VaultItemsCompanion)
TARVO_DB_ROW_IMPL(VaultObject, TARVO_DB_VAULT_OBJECTS, "vault_objects", COLS(TARVO_DB_VAULT_OBJECTS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(VaultObjectsCompanion)
TARVO_DB_ROW_IMPL(VaultOperation, TARVO_DB_VAULT_OPERATIONS, "vault_operations", COLS(TARVO_DB_VAULT_OPERATIONS),
                  {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(VaultOperationsCompanion)
TARVO_DB_ROW_IMPL(VaultCapacityReservation, TARVO_DB_VAULT_CAPACITY_RESERVATIONS, "vault_capacity_reservations",
                  COLS(TARVO_DB_VAULT_CAPACITY_RESERVATIONS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(VaultCapacityReservationsCompanion)
TARVO_DB_ROW_IMPL(VaultCapacityLock, TARVO_DB_VAULT_CAPACITY_LOCKS, "vault_capacity_locks",
                  COLS(TARVO_DB_VAULT_CAPACITY_LOCKS), {"id"}, {}, {})
TARVO_DB_COMPANION_IMPL(VaultCapacityLocksCompanion)
TARVO_DB_ROW_IMPL(DownloadHistoryRevisionRow, TARVO_DB_DOWNLOAD_HISTORY_REVISIONS, "download_history_revisions",
                  COLS(TARVO_DB_DOWNLOAD_HISTORY_REVISIONS), {"id"}, {}, {"CHECK (id = 1)"})

namespace schema {

// The array that tableNamed and the foreign key walk search; a table left out of it is unknown to
// both. The size has to match the number of entries: one too many does not compile, but one too
// few leaves a null pointer at the end, which the loops below would dereference.
const std::array<const TableDef*, 26>& allSchemaEntities()
{
    // Taking these addresses runs the table() functions, so the first call builds any definitions
    // not built yet. The order also decides the order in which tablesChangedByDeleteFrom reports
    // tables that share a parent.
    static const std::array<const TableDef*, 26> all{
        &Download::table(),
        &MediaItemRow::table(),
        &PhysicalAssetRow::table(),
        &MediaAnnotationRow::table(),
        &MediaTagRow::table(),
        &LibraryMediaMetadataRow::table(),
        &AppSetting::table(),
        &SubscribedChannel::table(),
        &SubscriptionDiscoveredItem::table(),
        &DownloadTag::table(),
        &ConversionJob::table(),
        &UserPlaylist::table(),
        &UserPlaylistItem::table(),
        &LibraryCollectionRow::table(),
        &LibraryCollectionAssignmentRow::table(),
        &LibraryFileOperationRow::table(),
        &PlaylistExecutionSessionRow::table(),
        &PlaylistExecutionItemRow::table(),
        &BrowserIntentJournalEntry::table(),
        &DownloadEngineLink::table(),
        &VaultItem::table(),
        &VaultObject::table(),
        &VaultOperation::table(),
        &VaultCapacityReservation::table(),
        &VaultCapacityLock::table(),
        &DownloadHistoryRevisionRow::table(),
    };
    return all;
}

// Compares the SQL name exactly, including case, and returns nullptr for an unknown one. The
// result points to a static object, so the caller must not delete it.
const TableDef* tableNamed(const QString& sqlName)
{
    for (const TableDef* t : allSchemaEntities())
        if (t->name() == sqlName)
            return t;
    return nullptr;
}

// Lists tables, apart from parent itself, whose rows a delete from parent can change through
// foreign keys. Say B refers to A with Cascade and C refers to B with SetNull: a delete from A
// gives B and C, because B's rows go and C's column is then set to NULL. If B's key were SetNull,
// its rows would stay and the result would be B alone. A table nobody refers to gives an empty
// list.
QStringList tablesChangedByDeleteFrom(const QString& parent)
{
    // Built once, on the first call, and shared by later ones. It holds direct references alone;
    // the chains are followed by the loop further down. A table with two keys to the same parent
    // is entered once, and a table that refers to itself is not entered under its own name.
    static const QHash<QString, QStringList> byParent = [] {
        QHash<QString, QStringList> map;
        // Follows chains: a cascade from downloads into a table that is itself referenced
        // reaches that table's children too.
        for (const TableDef* t : allSchemaEntities())
            for (const ForeignKey& fk : t->foreignKeys())
                if ((fk.onDelete == OnDelete::Cascade || fk.onDelete == OnDelete::SetNull)
                    && !map[fk.parentTable].contains(t->name()) && fk.parentTable != t->name())
                    map[fk.parentTable].append(t->name());
        return map;
    }();
    // Breadth-first walk in which result doubles as the visited set. A child is queued only when
    // it has just been added to result, so it enters pending at most once and a cycle of foreign
    // keys comes to an end.
    QStringList result;
    QStringList pending{parent};
    while (!pending.isEmpty()) {
        const QString table = pending.takeFirst();
        // value() returns an empty list for a table without dependents and, unlike operator[],
        // adds no entry to the shared hash.
        for (const QString& child : byParent.value(table)) {
            if (child == parent || result.contains(child))
                continue;
            // A SetNull child is reported too: its rows stay but their contents change.
            result.append(child);
            // Only a cascading delete goes on to the child's own children.
            const TableDef* def = tableNamed(child);
            // def cannot be null, because the child names come from allSchemaEntities, the same
            // array tableNamed searches. A child may have several keys to this table with
            // different actions, and one Cascade among them is enough for its rows to be deleted.
            for (const ForeignKey& fk : def->foreignKeys())
                if (fk.parentTable == table && fk.onDelete == OnDelete::Cascade) {
                    pending.append(child);
                    // One match settles it; going on could queue the same child twice.
                    break;
                }
        }
    }
    return result;
}

} // namespace schema

} // namespace tarvo::db

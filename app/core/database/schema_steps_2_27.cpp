/*
 * Builds the schema up to version 27: stepUpToV27 takes one version number and adds that step's
 * columns, tables and indexes, and steps 4 and 27 also rewrite stored rows. Higher steps lean on
 * lower ones, as the step 17 index on download_tags needs the table from step 9, so the steps have
 * to run in ascending order. Index failures are handled in two ways: steps 17 and 23 log a warning
 * and go on, while steps 22 and 27 let the DatabaseException through.
 */
#include "core/database/schema_migrator.h"

#include "core/database/schema_tables.h"
#include "core/logging/app_logger.h"

namespace tarvo::db {

// Runs the work for one version number; 1, or a number above 27, falls to default and changes
// nothing.
void SchemaMigrator::stepUpToV27(int n)
{
    const TableDef& downloads = Download::table();
    // name goes into the step label and column picks the definition, which is why calls carry both
    // spellings, such as viewCount and view_count.
    auto addDownload = [&](const char* name, std::string_view column) {
        safeAddColumn(stepLabel(n, name), downloads, column);
    };
    switch (n) {
    case 2:
        addDownload("thumbnail", "thumbnail");
        break;
    case 3:
        addDownload("platform", "platform");
        break;
    case 4:
        addDownload("title", "title");
        addDownload("description", "description");
        addDownload("uploader", "uploader");
        addDownload("duration", "duration");
        addDownload("viewCount", "view_count");
        addDownload("uploadDate", "upload_date");
        addDownload("downloadMethod", "download_method");
        // Needs the column added just above. Rows holding 'unknown' at this moment become 'api';
        // rows written later are not affected.
        exec(QStringLiteral("UPDATE downloads SET download_method = 'api' WHERE download_method = 'unknown'"));
        break;
    case 5:
        safeCreateTable(stepLabel(n, "subscribedChannels"), SubscribedChannel::table());
        break;
    case 6:
        addDownload("qualityLabel", "quality_label");
        break;
    case 7:
        addDownload("chaptersJson", "chapters_json");
        break;
    case 8:
        addDownload("userNote", "user_note");
        break;
    case 9:
        safeCreateTable(stepLabel(n, "downloadTags"), DownloadTag::table());
        break;
    case 10:
        addDownload("isWatched", "is_watched");
        break;
    case 11:
        addDownload("scheduledAt", "scheduled_at");
        break;
    case 12:
        addDownload("queuePosition", "queue_position");
        break;
    case 13:
        addDownload("sourceUrl", "source_url");
        break;
    case 14:
        addDownload("priority", "priority");
        break;
    case 15:
        addDownload("recurrenceRuleJson", "recurrence_rule_json");
        break;
    case 16:
        addDownload("tempDirPath", "temp_dir_path");
        break;
    case 17:
        indexSetV17();
        break;
    case 18:
        safeCreateTable(stepLabel(n, "conversionJobs"), ConversionJob::table());
        break;
    case 19:
        addDownload("playlistId", "playlist_id");
        addDownload("playlistTitle", "playlist_title");
        addDownload("playlistIndex", "playlist_index");
        break;
    case 20:
        safeCreateTable(stepLabel(n, "userPlaylists"), UserPlaylist::table());
        // UserPlaylistItem::table() is keyed by playlist_id and media_item_id, so a table created
        // here already has the shape migrateV28 aims for, and the rename there is skipped.
        safeCreateTable(stepLabel(n, "userPlaylistItems"), UserPlaylistItem::table());
        break;
    case 21:
        addDownload("sectionStartMs", "section_start_ms");
        addDownload("sectionEndMs", "section_end_ms");
        break;
    case 22:
        addDownload("browserIntentId", "browser_intent_id");
        safeCreateTable(stepLabel(n, "browserIntentJournalEntries"), BrowserIntentJournalEntry::table());
        indexSetV22();
        break;
    case 23:
        addDownload("isVaulted", "is_vaulted");
        safeCreateTable(stepLabel(n, "vaultItems"), VaultItem::table());
        safeCreateTable(stepLabel(n, "vaultObjects"), VaultObject::table());
        safeCreateTable(stepLabel(n, "vaultOperations"), VaultOperation::table());
        // The indexes read is_vaulted and two of the new tables. Called any earlier, indexSetV23
        // would log warnings and leave the indexes out without failing the step.
        indexSetV23();
        break;
    case 24:
        safeCreateTable(stepLabel(n, "downloadEngineLinks"), DownloadEngineLink::table());
        break;
    case 25:
        addDownload("executionPlanJson", "execution_plan_json");
        break;
    case 26:
        safeCreateTable(stepLabel(n, "vaultCapacityReservations"), VaultCapacityReservation::table());
        safeCreateTable(stepLabel(n, "vaultCapacityLocks"), VaultCapacityLock::table());
        indexSetV26();
        ensureVaultCapacityLockRow();
        break;
    case 27:
        addDownload("sourceKind", "source_kind");
        addDownload("sourceId", "source_id");
        addDownload("sourceSelectionId", "source_selection_id");
        addDownload("sourceCollectionUrl", "source_collection_url");
        safeCreateTable(stepLabel(n, "libraryCollections"), LibraryCollectionRow::table());
        safeCreateTable(stepLabel(n, "libraryCollectionAssignments"), LibraryCollectionAssignmentRow::table());
        safeCreateTable(stepLabel(n, "libraryFileOperations"), LibraryFileOperationRow::table());
        indexSetV27();
        // Reads playlist_id from step 19 and writes source columns added above, so it comes after
        // them.
        backfillV27SourceIdentity();
        break;
    default:
        break;
    }
}

// These indexes are not unique, so they enforce nothing about the data and the step can go on
// without them. The try sits inside the loop: one failing statement, say for a missing
// download_tags, does not keep the others from being created.
void SchemaMigrator::indexSetV17()
{
    for (const char* sql : {"CREATE INDEX IF NOT EXISTS idx_downloads_status ON downloads (status)",
                            "CREATE INDEX IF NOT EXISTS idx_downloads_url ON downloads (url)",
                            "CREATE INDEX IF NOT EXISTS idx_downloads_created_at ON downloads (created_at DESC)",
                            "CREATE INDEX IF NOT EXISTS idx_download_tags_download_id ON download_tags (download_id)"}) {
        try {
            exec(QLatin1String(sql));
        } catch (const DatabaseException& e) {
            appLogger().warning(QStringLiteral("[AppDatabase] index creation skipped (non-fatal): ") + e.message());
        }
    }
}

// Allows one download per browser intent, while downloads without an intent stay outside the
// index. Duplicates among stored rows make the statement fail, and with no catch here the error
// reaches the caller.
void SchemaMigrator::indexSetV22()
{
    exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_downloads_browser_intent_id ON downloads "
                        "(browser_intent_id) WHERE browser_intent_id IS NOT NULL"));
}

// Tolerates failures per statement as indexSetV17 does. The first index holds vaulted rows alone,
// so it costs nothing for the others.
void SchemaMigrator::indexSetV23()
{
    for (const char* sql :
         {"CREATE INDEX IF NOT EXISTS idx_downloads_is_vaulted ON downloads (is_vaulted) WHERE is_vaulted = 1",
          "CREATE INDEX IF NOT EXISTS idx_vault_objects_item_id ON vault_objects (vault_item_id)",
          "CREATE INDEX IF NOT EXISTS idx_vault_operations_phase ON vault_operations (phase)"}) {
        try {
            exec(QLatin1String(sql));
        } catch (const DatabaseException& e) {
            appLogger().warning(QStringLiteral("[AppDatabase] v23 index creation skipped (non-fatal): ") + e.message());
        }
    }
}

// The first three statements let errors through, including the unique index that allows one
// reservation per download_id. The last one forgives a single kind of failure, a missing
// vault_items table.
void SchemaMigrator::indexSetV26()
{
    exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_vault_capacity_reservations_download_id ON "
                        "vault_capacity_reservations (download_id) WHERE download_id IS NOT NULL"));
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vault_capacity_reservations_phase ON "
                        "vault_capacity_reservations (phase)"));
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vault_capacity_reservations_lease_id ON "
                        "vault_capacity_reservations (lease_id)"));
    try {
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vault_items_status ON vault_items (status)"));
    } catch (const DatabaseException& e) {
        // Recognises the tolerated failure by its text, since SQLite reports a missing table as
        // 'no such table' followed by the name. Both parts have to match, so another missing table
        // does not pass for this one. Other errors, such as a missing status column, are logged
        // and passed on.
        const QString lower = e.message().toLower();
        if (lower.contains(QStringLiteral("no such table")) && lower.contains(QStringLiteral("vault_items"))) {
            appLogger().warning(QStringLiteral("[AppDatabase] v26 vault_items index skipped: table is not present"));
            return;
        }
        appLogger().error(QStringLiteral("[AppDatabase] v26 vault_items index creation failed"), e.message());
        // A bare throw hands on the caught exception itself, with its type and message unchanged.
        throw;
    }
}

// Collection names are unique among siblings, which takes two partial indexes. SQLite counts NULLs
// in a unique index as different, so an index over (parent_id, name_key) alone would accept two
// root collections (NULL, 'music'). The root index therefore covers just name_key.
void SchemaMigrator::indexSetV27()
{
    for (const char* sql :
         {"CREATE INDEX IF NOT EXISTS idx_library_collections_parent_position ON library_collections (parent_id, "
          "sibling_position)",
          "CREATE UNIQUE INDEX IF NOT EXISTS idx_library_collections_root_name ON library_collections (name_key) "
          "WHERE parent_id IS NULL",
          "CREATE UNIQUE INDEX IF NOT EXISTS idx_library_collections_child_name ON library_collections (parent_id, "
          "name_key) WHERE parent_id IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_library_assignments_collection ON library_collection_assignments "
          "(collection_id, updated_at DESC)",
          "CREATE INDEX IF NOT EXISTS idx_library_operations_target_download ON library_file_operations "
          "(download_id) WHERE download_id IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_library_operations_target_collection ON library_file_operations "
          "(collection_id) WHERE collection_id IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_downloads_source_identity ON downloads (source_kind, source_id, "
          "source_selection_id)"})
        exec(QLatin1String(sql));
}

// ---- data-carrying steps ----

void SchemaMigrator::backfillV27SourceIdentity()
{
    if (!hasColumns(QStringLiteral("downloads"), {QStringLiteral("playlist_id"), QStringLiteral("source_kind"),
                                                  QStringLiteral("source_id"), QStringLiteral("source_selection_id")}))
        return;
    // The last 22 characters are '__sel_' (6) and 16 hex digits; cutting them off leaves the
    // source id. 'yt_PL12__sel_0123456789abcdef' has 29 characters, so source_id becomes the first
    // 7, 'yt_PL12', and the whole text goes to source_selection_id. The length has to exceed 25 (3
    // + 22), which asks for at least one character after 'yt_'. The last GLOB rejects a tail with
    // anything but hex digits. The question marks are escaped for C++, where two in a row can
    // begin a trigraph.
    exec(QStringLiteral(
        "UPDATE downloads SET source_kind = 'youtube_playlist', source_selection_id = playlist_id, source_id = "
        "substr(playlist_id, 1, length(playlist_id) - 22) WHERE source_kind IS NULL AND playlist_id GLOB "
        "'yt_*__sel_" "\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?' AND length(playlist_id) > 25 AND substr(playlist_id, -22, 6) = '__sel_' AND "
        "lower(substr(playlist_id, -16)) NOT GLOB '*[^0-9a-f]*'"));
    // 'batch_7' is stored whole as the selection id, and source_id is not set. In GLOB, unlike
    // LIKE, '_' stands for itself.
    exec(QStringLiteral("UPDATE downloads SET source_kind = 'batch', source_selection_id = playlist_id WHERE "
                        "source_kind IS NULL AND playlist_id GLOB 'batch_*'"));
}


} // namespace tarvo::db

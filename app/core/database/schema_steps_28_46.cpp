/*
 * Brings the schema from version 28 through 46, adding tables, columns and indexes and rewriting
 * stored rows where a new shape needs it. stepFromV28 picks the work for one version number. Where
 * a step brings both columns and indexes over them, the columns come first, because CREATE INDEX
 * fails on a missing column. The larger steps sit in migrate methods that build on tables and
 * columns left by lower steps, so the steps have to run in ascending order. Guards such as IF NOT
 * EXISTS, OR IGNORE and hasColumn leave work that is already done as it is.
 */
#include "core/database/schema_migrator.h"

#include "core/database/schema_tables.h"

#include <vector>

namespace tarvo::db {

// Puts in place what migrateV28 fills: the two tables its inserts target and the
// downloads.media_item_id column its UPDATE writes. migrateV28 tests for none of the three, so
// this has to run before stepFromV28(28).
void SchemaMigrator::v28PreStep()
{
    safeCreateTable(QStringLiteral("v28.mediaItems"), MediaItemRow::table());
    safeCreateTable(QStringLiteral("v28.physicalAssets"), PhysicalAssetRow::table());
    // Without the column's UNIQUE constraint, which ADD COLUMN cannot carry: step 28 adds a
    // unique index once the ids are filled in.
    if (!m_db.hasColumn(QStringLiteral("downloads"), QStringLiteral("media_item_id")))
        exec(QStringLiteral("ALTER TABLE downloads ADD COLUMN media_item_id TEXT NULL"));
    // Step 28 does not read history_visible. indexSetV41 filters its downloads indexes on it and
    // skips them when the column is missing.
    safeAddColumn(QStringLiteral("v28.historyVisible"), Download::table(), "history_visible");
}

// Runs the work for one version number. Numbers without a case, such as 43, fall to default and
// change nothing, so a caller can pass an unbroken range.
void SchemaMigrator::stepFromV28(int n)
{
    // The steps take their definitions from table(), which holds one shape per table whatever the
    // step number. A table created by a low step can therefore already have the columns that a
    // higher step is meant to add.
    const TableDef& downloads = Download::table();
    auto addDownload = [&](const char* name, std::string_view column) {
        safeAddColumn(stepLabel(n, name), downloads, column);
    };
    switch (n) {
    case 28:
        migrateV28();
        break;
    case 29:
        // user_playlists comes from step 20; without it there is nothing to alter and the step
        // does nothing.
        if (m_db.tableExists(QStringLiteral("user_playlists")))
            safeAddColumn(QStringLiteral("v29.userPlaylistsRevision"), UserPlaylist::table(), "revision");
        break;
    case 30:
        migrateV30VaultPrivacy();
        break;
    case 31:
        safeCreateTable(stepLabel(n, "mediaAnnotations"), MediaAnnotationRow::table());
        safeCreateTable(stepLabel(n, "mediaTags"), MediaTagRow::table());
        // Both tables have to exist by now: the copy tests its source columns but not its targets.
        migrateV31MediaAnnotations();
        break;
    case 32:
        safeCreateTable(stepLabel(n, "libraryMediaMetadata"), LibraryMediaMetadataRow::table());
        break;
    case 33:
        safeCreateTable(stepLabel(n, "playlistExecutionSessions"), PlaylistExecutionSessionRow::table());
        safeCreateTable(stepLabel(n, "playlistExecutionItems"), PlaylistExecutionItemRow::table());
        // None of these index statements tests for its table, so both tables are created first.
        indexSetV33();
        break;
    case 34:
        migrateV34LibraryTimestampStorage();
        break;
    case 35:
        // The indexes of indexSetV35 cover submission_id, next_probe_at and the runtime owner
        // columns, which are among those this call adds when they are missing. The two calls
        // cannot be swapped.
        migrateV35SourceExecutions();
        indexSetV35();
        break;
    case 36:
        safeAddColumn(QStringLiteral("v36.batchSubmissionId"), PlaylistExecutionSessionRow::table(),
                      "batch_submission_id");
        indexSetV36();
        break;
    case 37:
        // Works on notification_state_json from step 35 and returns without a change if that
        // column is missing.
        baselineV37SourceExecutionNotifications();
        break;
    case 38:
        safeAddColumn(QStringLiteral("v38.playlistExecutionItemDownloadIds"), PlaylistExecutionItemRow::table(),
                      "download_ids_json");
        break;
    case 39:
        if (m_db.tableExists(QStringLiteral("downloads")))
            addDownload("localThumbnailPath", "local_thumbnail_path");
        break;
    case 40: {
        // Only the added columns depend on subscribed_channels. The discovered-items table and the
        // indexes below are still handled when it is missing, since indexSetV40 tests for each
        // table itself.
        if (m_db.tableExists(QStringLiteral("subscribed_channels"))) {
            static const char* const fields[] = {"isPaused",
                                                 "watchMode",
                                                 "autoDownloadLookbackHours",
                                                 "autoDownloadOptionsJson",
                                                 "autoDownloadEnabledAt",
                                                 "lastSuccessfulCheck",
                                                 "nextCheckAt",
                                                 "consecutiveFailureCount",
                                                 "lastCheckErrorCode"};
            for (const char* field : fields) {
                // The label keeps the member spelling while the lookup needs the SQL one:
                // nextCheckAt becomes next_check_at. The string_view passed below borrows its
                // characters from this array, which has to stay alive through the call.
                const QByteArray column = camelToSnake(QLatin1String(field)).toLatin1();
                safeAddColumn(QStringLiteral("v40.subscribedChannels.") + QLatin1String(field),
                              SubscribedChannel::table(), std::string_view(column.constData(), size_t(column.size())));
            }
        }
        safeCreateTable(stepLabel(n, "subscriptionDiscoveredItems"), SubscriptionDiscoveredItem::table());
        indexSetV40();
        break;
    }
    case 41:
        indexSetV41();
        break;
    case 42:
        safeCreateTable(stepLabel(n, "downloadHistoryRevisions"), DownloadHistoryRevisionRow::table());
        ensureHistoryRevisionInfrastructure();
        break;
    case 44:
        rebuildDownloadHistoryIndexes();
        break;
    case 45:
        // The same call as in step 42. An upgrade that passes both steps runs it twice, so it has
        // to accept the result of its own earlier run.
        ensureHistoryRevisionInfrastructure();
        break;
    case 46:
        addAcceptedItemLimitV46();
        break;
    default:
        break;
    }
}

// Serves sessions of one state by latest update, the items of one execution in playlist order, and
// the same items narrowed to one state. position stands last so that rows with equal leading
// columns come out of the index already sorted.
void SchemaMigrator::indexSetV33()
{
    for (const char* sql :
         {"CREATE INDEX IF NOT EXISTS idx_playlist_executions_state_updated ON playlist_execution_sessions (state, "
          "updated_at DESC)",
          "CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_order ON playlist_execution_items (execution_id, "
          "position)",
          "CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_state_order ON playlist_execution_items "
          "(execution_id, state, position)"})
        exec(QLatin1String(sql));
}

// The unique index allows one session per submission_id; sessions without one stay outside it and
// may be many. If stored rows already share an id, the statement fails and, with no catch here,
// the error ends the step. The other two indexes leave out items that have no probe time or no
// runtime owner.
void SchemaMigrator::indexSetV35()
{
    for (const char* sql :
         {"CREATE UNIQUE INDEX IF NOT EXISTS idx_playlist_executions_submission ON playlist_execution_sessions "
          "(submission_id) WHERE submission_id IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_live_due ON playlist_execution_items "
          "(next_probe_at, state) WHERE next_probe_at IS NOT NULL",
          "CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_runtime_owner ON playlist_execution_items "
          "(runtime_owner_id, runtime_claimed_at) WHERE runtime_owner_id IS NOT NULL"})
        exec(QLatin1String(sql));
}

// Not unique, unlike the submission_id index of step 35, so several sessions can share one
// batch_submission_id.
void SchemaMigrator::indexSetV36()
{
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_playlist_executions_batch_submission ON "
                        "playlist_execution_sessions (batch_submission_id) WHERE batch_submission_id IS NOT NULL"));
}

// In the first index, channels with equal is_paused lie together, sorted by next_check_at, so the
// due ones form one continuous range.
void SchemaMigrator::indexSetV40()
{
    if (m_db.tableExists(QStringLiteral("subscribed_channels")))
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_subscribed_channels_due ON subscribed_channels "
                            "(is_paused, next_check_at)"));
    if (m_db.tableExists(QStringLiteral("subscription_discovered_items"))) {
        for (const char* sql :
             {"CREATE INDEX IF NOT EXISTS idx_subscription_items_channel_feed ON subscription_discovered_items "
              "(subscription_id, discovered_at DESC)",
              "CREATE INDEX IF NOT EXISTS idx_subscription_items_unread ON subscription_discovered_items (read_state, "
              "discovered_at DESC)",
              "CREATE INDEX IF NOT EXISTS idx_subscription_items_admission ON subscription_discovered_items "
              "(admission_state, discovered_at DESC)",
              "CREATE INDEX IF NOT EXISTS idx_subscription_items_download ON subscription_discovered_items "
              "(download_id) WHERE download_id IS NOT NULL"})
            exec(QLatin1String(sql));
    }
}

// Two of these indexes are built over an expression. SQLite uses such an index only for a query
// with the same expression, so the text from historyEntryKeySql has to match between index and
// queries. IF NOT EXISTS goes by name alone: after a change to the expression, running this again
// leaves an existing index as it was.
void SchemaMigrator::indexSetV41()
{
    // Has to cover the columns read inside the SQL helpers as well as those named in the
    // statements. With one missing, the three downloads indexes are skipped instead of failing the
    // step.
    static const QStringList downloadColumns{
        QStringLiteral("id"),          QStringLiteral("url"),         QStringLiteral("filename"),
        QStringLiteral("created_at"),  QStringLiteral("source_kind"), QStringLiteral("source_selection_id"),
        QStringLiteral("playlist_id"), QStringLiteral("download_method"), QStringLiteral("is_vaulted"),
        QStringLiteral("history_visible")};
    if (hasColumns(QStringLiteral("downloads"), downloadColumns)) {
        // Keeps vaulted and hidden downloads out of the three indexes. The first holds the
        // remaining rows, the second those whose grouped expression gives 1, the third those where
        // it gives 0, newest first with id settling equal times.
        const QString visible = QStringLiteral("is_vaulted = 0 AND history_visible = 1");
        // arg() with several arguments fills the markers in one pass, so a percent sign inside the
        // inserted SQL is not taken for another marker.
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_entry_summary ON downloads (%1, "
                            "created_at, id) WHERE %2")
                 .arg(historyEntryKeySql(), visible));
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_group_entry_created ON downloads (%1, "
                            "created_at, id) WHERE %2 AND %3 = 1")
                 .arg(historyEntryKeySql(), visible, historyGroupedSql()));
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_downloads_history_ordinary_created ON downloads "
                            "(created_at DESC, id DESC) WHERE %1 AND %2 = 0")
                 .arg(visible, historyGroupedSql()));
    }
    static const QStringList itemColumns{QStringLiteral("execution_id"),         QStringLiteral("state"),
                                         QStringLiteral("probe_lease_owner_id"), QStringLiteral("archive_fallback_state"),
                                         QStringLiteral("scheduled_start_at"),   QStringLiteral("trigger_kind")};
    // trigger_kind is tested too, although the index does not store it, because the WHERE clause
    // reads it. A query has to carry the same 'liveWatch' condition for SQLite to use this index.
    if (hasColumns(QStringLiteral("playlist_execution_items"), itemColumns))
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_playlist_execution_items_live_history ON "
                            "playlist_execution_items (execution_id, state, probe_lease_owner_id, "
                            "archive_fallback_state, scheduled_start_at) WHERE trigger_kind = 'liveWatch'"));
}

// Gives unvaulted downloads an entry in media_items and re-keys playlist items and collection
// assignments by media item. The id is derived from the download: 'd7' becomes
// 'media_download_d7', so the INSERT and the UPDATE reach the same value independently and a
// repeat meets the same keys. The asset insert and both table copies read downloads.media_item_id,
// so the UPDATE has to come before them.
void SchemaMigrator::migrateV28()
{
    if (!m_db.tableExists(QStringLiteral("downloads")))
        return;
    // Vaulted downloads get no media item here. Without an is_vaulted column there is nothing to
    // leave out, and '1 = 1' keeps the statements below valid SQL.
    const QString filter = m_db.hasColumn(QStringLiteral("downloads"), QStringLiteral("is_vaulted"))
                               ? QStringLiteral("is_vaulted = 0")
                               : QStringLiteral("1 = 1");
    exec(QStringLiteral("INSERT OR IGNORE INTO media_items (id, created_at, updated_at) SELECT 'media_download_' || "
                        "id, %1, %1 FROM downloads WHERE %2")
             .arg(nowSecondsSql(), filter));
    exec(QStringLiteral("UPDATE downloads SET media_item_id = 'media_download_' || id WHERE media_item_id IS NULL AND ")
         + filter);
    // SQLite counts NULLs in a unique index as different from each other, so any number of vaulted
    // rows without an id can coexist.
    exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS downloads_media_item_id_uq ON downloads(media_item_id)"));
    // Completed downloads get an asset row such as 'asset_download_d7'. Its size is entered as 0
    // because no file is looked at here.
    if (hasColumns(QStringLiteral("downloads"),
                   {QStringLiteral("save_path"), QStringLiteral("filename"), QStringLiteral("status")}))
        exec(QStringLiteral("INSERT OR IGNORE INTO physical_assets (id, media_item_id, path, filename, size_bytes, "
                            "availability, created_at, updated_at) SELECT 'asset_download_' || id, media_item_id, "
                            "save_path, filename, 0, 'available', %1, %1 FROM downloads WHERE status = 'completed' "
                            "AND %2")
                 .arg(nowSecondsSql(), filter));

    // SQLite cannot change a primary key in place, so the old table is moved aside, a new one
    // created and the rows copied over. A table that already has media_item_id is left alone.
    if (m_db.tableExists(QStringLiteral("user_playlist_items"))
        && !m_db.hasColumn(QStringLiteral("user_playlist_items"), QStringLiteral("media_item_id")))
        exec(QStringLiteral("ALTER TABLE user_playlist_items RENAME TO user_playlist_items_v27"));
    // Tests for the set-aside table, not for the rename having just happened, so a _v27 table left
    // by an earlier run also leads into the copy.
    if (m_db.tableExists(QStringLiteral("user_playlist_items_v27"))) {
        exec(createTableSql(UserPlaylistItem::table()));
        // The join drops entries whose download is gone or has no media item, such as a vaulted
        // one that the UPDATE above passed over.
        exec(QStringLiteral("INSERT OR IGNORE INTO user_playlist_items (playlist_id, media_item_id, download_id, "
                            "position, added_at) SELECT o.playlist_id, d.media_item_id, o.download_id, o.position, "
                            "o.added_at FROM user_playlist_items_v27 o JOIN downloads d ON d.id = o.download_id WHERE "
                            "d.media_item_id IS NOT NULL"));
        exec(QStringLiteral("DROP TABLE user_playlist_items_v27"));
    }

    if (m_db.tableExists(QStringLiteral("library_collection_assignments"))
        && !m_db.hasColumn(QStringLiteral("library_collection_assignments"), QStringLiteral("media_item_id")))
        exec(QStringLiteral("ALTER TABLE library_collection_assignments RENAME TO library_collection_assignments_v27"));
    if (m_db.tableExists(QStringLiteral("library_collection_assignments_v27"))) {
        exec(createTableSql(LibraryCollectionAssignmentRow::table()));
        // media_item_id alone is the key of the new table, so a media item has at most one
        // collection; OR IGNORE keeps the first row if a second arrives.
        exec(QStringLiteral("INSERT OR IGNORE INTO library_collection_assignments (media_item_id, download_id, "
                            "collection_id, assigned_at, updated_at) SELECT d.media_item_id, o.download_id, "
                            "o.collection_id, o.assigned_at, o.updated_at FROM library_collection_assignments_v27 o "
                            "JOIN downloads d ON d.id = o.download_id WHERE d.media_item_id IS NOT NULL"));
        // Until this drop, the index name used below still belongs to the old table, and IF NOT
        // EXISTS would find it taken and create nothing.
        exec(QStringLiteral("DROP TABLE library_collection_assignments_v27"));
        // The folder index went with the renamed table; the re-keyed table needs it again.
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_library_assignments_collection ON "
                            "library_collection_assignments (collection_id, updated_at DESC)"));
    }
}

// Removes what vaulted downloads left in the library tables. Each DELETE reads the affected media
// items afresh from downloads, so the UPDATE that clears downloads.media_item_id has to come last.
// Run first, it would empty that list and leave the other tables untouched.
void SchemaMigrator::migrateV30VaultPrivacy()
{
    if (!hasColumns(QStringLiteral("downloads"), {QStringLiteral("is_vaulted"), QStringLiteral("media_item_id")}))
        return;
    const QString vaulted = QStringLiteral(
        "(SELECT media_item_id FROM downloads WHERE is_vaulted = 1 AND media_item_id IS NOT NULL)");
    // Rows that carry a media_item_id go before the media_items row they name, so none is left
    // pointing at a deleted item.
    for (const char* table : {"user_playlist_items", "library_collection_assignments", "physical_assets"})
        if (m_db.tableExists(QLatin1String(table)))
            exec(QStringLiteral("DELETE FROM %1 WHERE media_item_id IN %2").arg(QLatin1String(table), vaulted));
    if (m_db.tableExists(QStringLiteral("media_items")))
        exec(QStringLiteral("DELETE FROM media_items WHERE id IN ") + vaulted);
    // One statement clears media_item_id and the four source fields together. The source columns
    // are tested first because a single unknown name makes SQLite reject the whole UPDATE.
    if (hasColumns(QStringLiteral("downloads"), {QStringLiteral("source_kind"), QStringLiteral("source_id"),
                                                 QStringLiteral("source_selection_id"),
                                                 QStringLiteral("source_collection_url")}))
        exec(QStringLiteral("UPDATE downloads SET media_item_id = NULL, source_kind = NULL, source_id = NULL, "
                            "source_selection_id = NULL, source_collection_url = NULL WHERE is_vaulted = 1"));
}

// Copies notes and tags from download-based storage to tables keyed by media item. A row already
// in the target wins, since OR IGNORE passes over an existing key.
void SchemaMigrator::migrateV31MediaAnnotations()
{
    // A NULL note is left out like a blank one: trim(NULL) <> '' gives NULL, which WHERE does not
    // accept.
    if (hasColumns(QStringLiteral("downloads"), {QStringLiteral("media_item_id"), QStringLiteral("user_note"),
                                                 QStringLiteral("updated_at")}))
        exec(QStringLiteral("INSERT OR IGNORE INTO media_annotations (media_item_id, note, updated_at) SELECT "
                            "media_item_id, user_note, updated_at FROM downloads WHERE media_item_id IS NOT NULL AND "
                            "trim(user_note) <> ''"));
    // Tags are normalised before they meet the (media_item_id, tag) key. ' Music' and 'music' on
    // one item both become 'music', and the second is ignored.
    if (m_db.tableExists(QStringLiteral("download_tags"))
        && hasColumns(QStringLiteral("downloads"), {QStringLiteral("media_item_id")}))
        exec(QStringLiteral("INSERT OR IGNORE INTO media_tags (media_item_id, tag, created_at) SELECT d.media_item_id, "
                            "lower(trim(t.tag)), t.created_at FROM download_tags t JOIN downloads d ON d.id = "
                            "t.download_id WHERE d.media_item_id IS NOT NULL AND trim(t.tag) <> ''"));
}

// Turns timestamps stored as text into integer epoch seconds. Tables and columns that the database
// does not have are passed over one by one.
void SchemaMigrator::migrateV34LibraryTimestampStorage()
{
    static const std::pair<const char*, std::vector<const char*>> columns[] = {
        {"media_items", {"created_at", "updated_at"}},
        {"physical_assets", {"created_at", "updated_at"}},
        {"media_annotations", {"updated_at"}},
        {"media_tags", {"created_at"}},
        {"library_media_metadata", {"probed_at"}},
        {"library_collections", {"created_at", "updated_at"}},
        {"library_collection_assignments", {"assigned_at", "updated_at"}},
        {"library_file_operations", {"created_at", "updated_at"}},
    };
    for (const auto& [table, cols] : columns) {
        const QString t = QLatin1String(table);
        if (!m_db.tableExists(t))
            continue;
        for (const char* column : cols) {
            const QString c = QLatin1String(column);
            if (!m_db.hasColumn(t, c))
                continue;
            // Tries three readings in turn. '1700000000' is digits only and is cast. '2024-01-01
            // 00:00:00' has other characters, so the CASE gives NULL and strftime yields
            // 1704067200. Text that SQLite cannot read as a date gives NULL again and takes the
            // current time. The typeof test leaves integers and NULLs alone. '%s' passes through
            // arg() unchanged, because its markers need a digit after the percent sign.
            exec(QStringLiteral("UPDATE %1 SET %2 = COALESCE(CASE WHEN trim(%2) NOT GLOB '*[^0-9]*' THEN CAST(%2 AS "
                                "INTEGER) END, CAST(strftime('%s', %2) AS INTEGER), %3) WHERE typeof(%2) = 'text'")
                     .arg(t, c, nowSecondsSql()));
        }
    }
}

// Adds the columns of step 35, then fills some of them from older ones. It does not test for the
// two tables, so step 33 has to have created them.
void SchemaMigrator::migrateV35SourceExecutions()
{
    static const char* const sessionFields[] = {
        "sourceKind",       "sourcePlatform",          "canonicalSourceId",           "canonicalSourceUrl",
        "submissionId",     "acceptedItemCount",       "historyProjection",           "requestedAction",
        "controlIntent",    "destinationPath",         "requestedCollectionName",     "requestedPlayerPlaylistName",
        "organizationState", "runtimeOwnerId",         "runtimeClaimedAt",            "notificationStateJson"};
    static const char* const itemFields[] = {
        "sourcePlatform",    "canonicalMediaId",        "rawUrl",                   "requestedPresetJson",
        "runtimeOwnerId",    "runtimeAttemptId",        "runtimeClaimedAt",         "abnormalDeathCount",
        "triggerKind",       "liveStatus",              "scheduledStartAt",         "nextProbeAt",
        "lastProbeAt",       "probeLeaseOwnerId",       "probeLeaseExpiresAt",      "consecutiveProbeFailures",
        "consecutiveUnchangedProbeCount", "watchDeadlineAt", "archiveDeadlineAt",   "archiveFallbackState"};
    // Asks for the column first because step 33 creates these tables from the same definitions, so
    // it may be there already.
    auto addMissing = [&](const TableDef& table, const char* labelPrefix, const auto& fields) {
        for (const char* field : fields) {
            const QString column = camelToSnake(QLatin1String(field));
            if (m_db.hasColumn(table.name(), column))
                continue;
            const QByteArray c = column.toLatin1();
            safeAddColumn(QLatin1String(labelPrefix) + QLatin1String(field), table,
                          std::string_view(c.constData(), size_t(c.size())));
        }
    };
    addMissing(PlaylistExecutionSessionRow::table(), "v35.playlistExecutionSessions.", sessionFields);
    addMissing(PlaylistExecutionItemRow::table(), "v35.playlistExecutionItems.", itemFields);
    // COALESCE keeps values already set. A positive accepted_item_count stays; otherwise an
    // explicit selection is counted, so a JSON array of three ids gives 3; other rows take
    // resolved_total, then reported_total, then 0. json_valid comes before the count because
    // json_array_length raises an error on malformed text, which would stop the UPDATE for the
    // whole table.
    exec(QStringLiteral(
        "UPDATE playlist_execution_sessions SET canonical_source_id = COALESCE(canonical_source_id, "
        "source_playlist_id), canonical_source_url = COALESCE(canonical_source_url, source_url), accepted_item_count "
        "= CASE WHEN accepted_item_count > 0 THEN accepted_item_count WHEN selection_mode = 'explicit' AND "
        "json_valid(selected_video_ids_json) = 1 THEN json_array_length(selected_video_ids_json) ELSE "
        "COALESCE(resolved_total, reported_total, 0) END"));
    exec(QStringLiteral("UPDATE playlist_execution_items SET canonical_media_id = COALESCE(canonical_media_id, "
                        "video_id), raw_url = COALESCE(raw_url, canonical_url)"));
}

// Sessions kept their enumeration limit in accepted_item_count, 0 meaning none, which could not tell a
// limit of 0 from no limit; the limit gets its own column and those rows keep the limit they had.
void SchemaMigrator::addAcceptedItemLimitV46()
{
    // The column's presence marks the work as done. Without this return, a repeat would copy
    // accepted_item_count over limits stored since.
    if (!m_db.tableExists(QStringLiteral("playlist_execution_sessions")) ||
        m_db.hasColumn(QStringLiteral("playlist_execution_sessions"), QStringLiteral("accepted_item_limit")))
        return;
    safeAddColumn(QStringLiteral("v46.acceptedItemLimit"), PlaylistExecutionSessionRow::table(), "accepted_item_limit");
    // NULLIF gives 25 for a stored 25 and NULL for a stored 0.
    exec(QStringLiteral("UPDATE playlist_execution_sessions SET accepted_item_limit = NULLIF(accepted_item_count, 0)"));
}

// Marks sessions that are already in one of the listed states as delivered. Sessions in other
// states keep NULL, and a notification state that is already set is not overwritten.
void SchemaMigrator::baselineV37SourceExecutionNotifications()
{
    if (!m_db.hasColumn(QStringLiteral("playlist_execution_sessions"), QStringLiteral("notification_state_json")))
        return;
    exec(QStringLiteral("UPDATE playlist_execution_sessions SET notification_state_json = "
                        "'{\"legacyBaseline\":true,\"delivery\":\"delivered\"}' WHERE notification_state_json IS NULL "
                        "AND state IN ('completed', 'completed_with_errors', 'needs_attention', 'cancelled', 'failed')"));
}

} // namespace tarvo::db


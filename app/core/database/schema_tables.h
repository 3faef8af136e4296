/*
 * Expands column lists into C++ types by handing each list a macro name that it applies once per
 * column, so row fields, companion fields and visitor calls come out in one shared order. Data
 * moves through visit, which pairs the column definition at position i with the member generated
 * from the same entry. A row type, its companion and the matching schema accessor share the one
 * definition returned by table(). Foreign keys exist as text in the last argument of a column
 * entry, and the delete-impact query at the end is derived from them. Reordering, renaming or
 * retyping an entry therefore changes the database format as well as the C++ types.
 */
#pragma once

// The 26 tables of the application database. Each table is written once, as a column list:
//   C(member, "sql_name", kind, nullability, default, "column constraint")
// in declaration order. Everything else (row struct, companion, DDL, binding, mapping, JSON
// and text forms) is produced from that one list.

#include "core/database/table_family.h"

#include <QJsonObject>

#include <array>

namespace tarvo::db {

// clang-format off
#define TARVO_DB_DOWNLOADS(C) \
    C(id, "id", Integer, NotNull, none(), "PRIMARY KEY AUTOINCREMENT") \
    C(url, "url", Text, NotNull, none(), "") \
    C(filename, "filename", Text, NotNull, none(), "") \
    C(savePath, "save_path", Text, NotNull, none(), "") \
    C(status, "status", Text, NotNull, none(), "") \
    C(totalBytes, "total_bytes", Integer, NotNull, lit("0"), "") \
    C(downloadedBytes, "downloaded_bytes", Integer, NotNull, lit("0"), "") \
    C(speed, "speed", Integer, NotNull, lit("0"), "") \
    C(thumbnail, "thumbnail", Text, Nullable, none(), "") \
    C(localThumbnailPath, "local_thumbnail_path", Text, Nullable, none(), "") \
    C(platform, "platform", Text, NotNull, txt("unknown"), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "") \
    C(errorMessage, "error_message", Text, Nullable, none(), "") \
    C(retryCount, "retry_count", Integer, NotNull, lit("0"), "") \
    C(title, "title", Text, Nullable, none(), "") \
    C(description, "description", Text, Nullable, none(), "") \
    C(uploader, "uploader", Text, Nullable, none(), "") \
    C(duration, "duration", Integer, Nullable, none(), "") \
    C(viewCount, "view_count", Integer, Nullable, none(), "") \
    C(uploadDate, "upload_date", Text, Nullable, none(), "") \
    C(downloadMethod, "download_method", Text, NotNull, txt("unknown"), "") \
    C(qualityLabel, "quality_label", Text, Nullable, none(), "") \
    C(chaptersJson, "chapters_json", Text, Nullable, none(), "") \
    C(userNote, "user_note", Text, NotNull, txt(""), "") \
    C(isWatched, "is_watched", Boolean, NotNull, lit("0"), "") \
    C(scheduledAt, "scheduled_at", DateTime, Nullable, none(), "") \
    C(queuePosition, "queue_position", Integer, Nullable, none(), "") \
    C(sourceUrl, "source_url", Text, NotNull, txt(""), "") \
    C(priority, "priority", Integer, NotNull, lit("0"), "") \
    C(recurrenceRuleJson, "recurrence_rule_json", Text, Nullable, none(), "") \
    C(tempDirPath, "temp_dir_path", Text, Nullable, none(), "") \
    C(playlistId, "playlist_id", Text, Nullable, none(), "") \
    C(playlistTitle, "playlist_title", Text, Nullable, none(), "") \
    C(playlistIndex, "playlist_index", Integer, Nullable, none(), "") \
    C(sectionStartMs, "section_start_ms", Integer, Nullable, none(), "") \
    C(sectionEndMs, "section_end_ms", Integer, Nullable, none(), "") \
    C(browserIntentId, "browser_intent_id", Text, Nullable, none(), "") \
    C(isVaulted, "is_vaulted", Boolean, NotNull, lit("0"), "") \
    C(executionPlanJson, "execution_plan_json", Text, Nullable, none(), "") \
    C(sourceKind, "source_kind", Text, Nullable, none(), "") \
    C(sourceId, "source_id", Text, Nullable, none(), "") \
    C(sourceSelectionId, "source_selection_id", Text, Nullable, none(), "") \
    C(sourceCollectionUrl, "source_collection_url", Text, Nullable, none(), "") \
    C(mediaItemId, "media_item_id", Text, Nullable, none(), "UNIQUE") \
    C(historyVisible, "history_visible", Boolean, NotNull, lit("1"), "")

// Parent table for media identity: six other tables reference this id with ON DELETE CASCADE, so
// deleting one row here also removes its asset, annotation, tags, probe metadata, playlist entries
// and collection assignments. SQLite accepts such references only while the parent column is a
// primary key or unique, so id must stay one. downloads.media_item_id carries no REFERENCES
// clause, so a download keeps the old id text after the media item is gone.
#define TARVO_DB_MEDIA_ITEMS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// UNIQUE on media_item_id limits a media item to one asset, so a second path for the same item
// needs an update or an upsert, not a plain insert. The cascade removes the database row only; it
// does not touch the file at path. An insert that omits size_bytes and availability stores 0 and
// 'available', so a size of 0 can also mean that no size was given.
#define TARVO_DB_PHYSICAL_ASSETS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(mediaItemId, "media_item_id", Text, NotNull, none(), "UNIQUE REFERENCES media_items (id) ON DELETE CASCADE") \
    C(path, "path", Text, NotNull, none(), "") \
    C(filename, "filename", Text, NotNull, none(), "") \
    C(sizeBytes, "size_bytes", Integer, NotNull, lit("0"), "") \
    C(availability, "availability", Text, NotNull, txt("available"), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// The note is NOT NULL with an empty default, so "no note" reads as empty text and callers need no
// null case. The default for updated_at is applied on insert only; SQLite does not refresh it on
// UPDATE, so a statement that changes the note must also set the time. The same holds for the
// other updated_at columns in these lists.
#define TARVO_DB_MEDIA_ANNOTATIONS(C) \
    C(mediaItemId, "media_item_id", Text, NotNull, none(), "REFERENCES media_items (id) ON DELETE CASCADE") \
    C(note, "note", Text, NotNull, txt(""), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// These tags follow the media item, while download_tags follow the download. Deleting a download
// removes its download_tags rows but leaves the rows here, because neither table has a foreign key
// that leads from the download to this one. There is no id column, so a row can be addressed by
// its column values or by the rowid its companion carries.
#define TARVO_DB_MEDIA_TAGS(C) \
    C(mediaItemId, "media_item_id", Text, NotNull, none(), "REFERENCES media_items (id) ON DELETE CASCADE") \
    C(tag, "tag", Text, NotNull, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "")

#define TARVO_DB_LIBRARY_MEDIA_METADATA(C) \
    C(mediaItemId, "media_item_id", Text, NotNull, none(), "REFERENCES media_items (id) ON DELETE CASCADE") \
    C(normalizedPath, "normalized_path", Text, NotNull, none(), "") \
    C(sizeBytes, "size_bytes", Integer, NotNull, none(), "") \
    C(modifiedMillis, "modified_millis", Integer, NotNull, none(), "") \
    C(mediaType, "media_type", Text, NotNull, none(), "") \
    C(container, "container", Text, Nullable, none(), "") \
    C(width, "width", Integer, Nullable, none(), "") \
    C(height, "height", Integer, Nullable, none(), "") \
    C(durationMillis, "duration_millis", Integer, Nullable, none(), "") \
    C(frameRate, "frame_rate", Real, Nullable, none(), "") \
    C(videoCodec, "video_codec", Text, Nullable, none(), "") \
    C(audioCodec, "audio_codec", Text, Nullable, none(), "") \
    C(bitrate, "bitrate", Integer, Nullable, none(), "") \
    C(probeError, "probe_error", Text, Nullable, none(), "") \
    C(probedAt, "probed_at", DateTime, NotNull, now(), "")

// Both columns are NOT NULL text, so numbers and flags have to be converted to text by the caller,
// and an unset setting is expressed by a missing row, not by a null value. This is one of two
// tables for which no companion type is generated, so there is no partial-update type for it.
#define TARVO_DB_APP_SETTINGS(C) \
    C(key, "key", Text, NotNull, none(), "") \
    C(value, "value", Text, NotNull, none(), "")

// UNIQUE on channel_id makes a second subscription to the same channel fail on a plain insert. A
// row inserted with just channel_id, channel_name and webpage_url starts with watch_mode
// 'notifyOnly', a lookback of 24 hours, zero failures, not paused, and with last_checked and
// next_check_at null. Code that looks for due channels must therefore handle a null next_check_at,
// since in SQL a comparison with null is not true and such a row would be skipped. Deleting a
// channel also deletes its discovered items.
#define TARVO_DB_SUBSCRIBED_CHANNELS(C) \
    C(id, "id", Integer, NotNull, none(), "PRIMARY KEY AUTOINCREMENT") \
    C(channelId, "channel_id", Text, NotNull, none(), "UNIQUE") \
    C(channelName, "channel_name", Text, NotNull, none(), "") \
    C(channelHandle, "channel_handle", Text, Nullable, none(), "") \
    C(thumbnail, "thumbnail", Text, Nullable, none(), "") \
    C(subscriberCount, "subscriber_count", Integer, Nullable, none(), "") \
    C(videoCount, "video_count", Integer, Nullable, none(), "") \
    C(webpageUrl, "webpage_url", Text, NotNull, none(), "") \
    C(description, "description", Text, Nullable, none(), "") \
    C(subscribedAt, "subscribed_at", DateTime, NotNull, now(), "") \
    C(lastChecked, "last_checked", DateTime, Nullable, none(), "") \
    C(latestVideoId, "latest_video_id", Text, Nullable, none(), "") \
    C(latestVideoTitle, "latest_video_title", Text, Nullable, none(), "") \
    C(latestVideoDate, "latest_video_date", DateTime, Nullable, none(), "") \
    C(hasNewVideos, "has_new_videos", Boolean, NotNull, lit("0"), "") \
    C(isPaused, "is_paused", Boolean, NotNull, lit("0"), "") \
    C(watchMode, "watch_mode", Text, NotNull, txt("notifyOnly"), "") \
    C(autoDownloadLookbackHours, "auto_download_lookback_hours", Integer, NotNull, lit("24"), "") \
    C(autoDownloadOptionsJson, "auto_download_options_json", Text, Nullable, none(), "") \
    C(autoDownloadEnabledAt, "auto_download_enabled_at", DateTime, Nullable, none(), "") \
    C(lastSuccessfulCheck, "last_successful_check", DateTime, Nullable, none(), "") \
    C(nextCheckAt, "next_check_at", DateTime, Nullable, none(), "") \
    C(consecutiveFailureCount, "consecutive_failure_count", Integer, NotNull, lit("0"), "") \
    C(lastCheckErrorCode, "last_check_error_code", Text, Nullable, none(), "")

// read_state and admission_state are independent, starting at 'unread' and 'notRequested', so
// marking an item as read does not alter its download request. If the linked download is deleted,
// SET NULL clears download_id but leaves admission_state as it was; a null download_id thus does
// not prove that nothing was ever requested. The in-app and OS notification times are separate
// columns, so one can be set while the other is still null.
#define TARVO_DB_SUBSCRIPTION_DISCOVERED_ITEMS(C) \
    C(id, "id", Integer, NotNull, none(), "PRIMARY KEY AUTOINCREMENT") \
    C(subscriptionId, "subscription_id", Integer, NotNull, none(), "REFERENCES subscribed_channels (id) ON DELETE CASCADE") \
    C(remoteMediaId, "remote_media_id", Text, NotNull, none(), "") \
    C(sourceUrl, "source_url", Text, NotNull, none(), "") \
    C(title, "title", Text, NotNull, none(), "") \
    C(thumbnailUrl, "thumbnail_url", Text, Nullable, none(), "") \
    C(publishedAt, "published_at", DateTime, Nullable, none(), "") \
    C(discoveredAt, "discovered_at", DateTime, NotNull, now(), "") \
    C(readState, "read_state", Text, NotNull, txt("unread"), "") \
    C(admissionState, "admission_state", Text, NotNull, txt("notRequested"), "") \
    C(seenAt, "seen_at", DateTime, Nullable, none(), "") \
    C(inAppNotifiedAt, "in_app_notified_at", DateTime, Nullable, none(), "") \
    C(osNotifiedAt, "os_notified_at", DateTime, Nullable, none(), "") \
    C(downloadId, "download_id", Integer, Nullable, none(), "REFERENCES downloads (id) ON DELETE SET NULL") \
    C(lastAdmissionErrorCode, "last_admission_error_code", Text, Nullable, none(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// One of three tables whose rows disappear with the download; the others are download_engine_links
// and vault_capacity_reservations. Six further tables keep their rows and only have download_id
// set to null. SQLite carries out these actions only on connections where foreign key enforcement
// is switched on; without it, deletes would leave rows that point at missing downloads.
#define TARVO_DB_DOWNLOAD_TAGS(C) \
    C(id, "id", Integer, NotNull, none(), "PRIMARY KEY AUTOINCREMENT") \
    C(downloadId, "download_id", Integer, NotNull, none(), "REFERENCES downloads (id) ON DELETE CASCADE") \
    C(tag, "tag", Text, NotNull, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "")

// download_id has no REFERENCES clause, so a job outlives its download and may hold the id of a
// deleted one; look the download up before relying on it. AUTOINCREMENT on downloads.id keeps
// SQLite from handing a deleted id to a new download, so a stale value does not silently match
// another row. created_at has no default here, unlike the other created_at columns, so an insert
// must supply it. output_size is nullable, which keeps "not known" apart from a size of 0.
#define TARVO_DB_CONVERSION_JOBS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(inputPath, "input_path", Text, NotNull, none(), "") \
    C(outputPath, "output_path", Text, NotNull, none(), "") \
    C(inputFilename, "input_filename", Text, NotNull, none(), "") \
    C(outputFilename, "output_filename", Text, NotNull, none(), "") \
    C(status, "status", Text, NotNull, none(), "") \
    C(progress, "progress", Real, NotNull, lit("0.0"), "") \
    C(inputSize, "input_size", Integer, NotNull, lit("0"), "") \
    C(outputSize, "output_size", Integer, Nullable, none(), "") \
    C(durationMs, "duration_ms", Integer, Nullable, none(), "") \
    C(presetName, "preset_name", Text, Nullable, none(), "") \
    C(configJson, "config_json", Text, NotNull, none(), "") \
    C(downloadId, "download_id", Integer, Nullable, none(), "") \
    C(errorMessage, "error_message", Text, Nullable, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, none(), "") \
    C(startedAt, "started_at", DateTime, Nullable, none(), "") \
    C(completedAt, "completed_at", DateTime, Nullable, none(), "")

// revision starts at 0 and no column rule advances it, so code that changes a playlist has to
// raise it explicitly, just as it has to set updated_at. The id is text with no default and must
// be supplied by the caller. Deleting a playlist cascades to its entries but not to the media
// items they name.
#define TARVO_DB_USER_PLAYLISTS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(title, "title", Text, NotNull, none(), "") \
    C(revision, "revision", Integer, NotNull, lit("0"), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// An entry is tied to a media item, and the download is only an optional link. Deleting the
// download sets download_id to null and keeps the entry; deleting the media item or the playlist
// removes it. position is required and has no default, and a cascade does not renumber what
// remains: positions 0, 1, 2 become 0, 2 when the middle entry goes. Code should sort by position
// and not use it as an index.
#define TARVO_DB_USER_PLAYLIST_ITEMS(C) \
    C(playlistId, "playlist_id", Text, NotNull, none(), "REFERENCES user_playlists (id) ON DELETE CASCADE") \
    C(mediaItemId, "media_item_id", Text, NotNull, none(), "REFERENCES media_items (id) ON DELETE CASCADE") \
    C(downloadId, "download_id", Integer, Nullable, none(), "REFERENCES downloads (id) ON DELETE SET NULL") \
    C(position, "position", Integer, NotNull, none(), "") \
    C(addedAt, "added_at", DateTime, NotNull, now(), "")

// parent_id points back into the same table and is null for a top-level collection. RESTRICT makes
// SQLite refuse to delete a collection that still has children, so a subtree has to be removed
// from the leaves upwards; for A containing B containing C, the order is C, B, A. Inserts run the
// other way, parent first. name_key is stored beside name and is not computed by the schema, so a
// rename has to write both. sibling_position defaults to 0, so inserts that omit it leave siblings
// tied in order.
#define TARVO_DB_LIBRARY_COLLECTIONS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(parentId, "parent_id", Text, Nullable, none(), "REFERENCES library_collections (id) ON DELETE RESTRICT") \
    C(name, "name", Text, NotNull, none(), "") \
    C(nameKey, "name_key", Text, NotNull, none(), "") \
    C(siblingPosition, "sibling_position", Integer, NotNull, lit("0"), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// Deleting the media item or the collection removes the assignment, while deleting the download
// only clears download_id. The assignment therefore keeps working for media whose download row is
// gone. Because deleting a collection cascades here without touching media_items, the media
// becomes unassigned and is not lost.
#define TARVO_DB_LIBRARY_COLLECTION_ASSIGNMENTS(C) \
    C(mediaItemId, "media_item_id", Text, NotNull, none(), "REFERENCES media_items (id) ON DELETE CASCADE") \
    C(downloadId, "download_id", Integer, Nullable, none(), "REFERENCES downloads (id) ON DELETE SET NULL") \
    C(collectionId, "collection_id", Text, NotNull, none(), "REFERENCES library_collections (id) ON DELETE CASCADE") \
    C(assignedAt, "assigned_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// None of the ids carries a foreign key, so an operation record stays unchanged when the download
// or collection it concerns is deleted, and its ids may no longer resolve. Both paths are
// nullable, so code that reads a record must check each before using it. kind and phase have no
// defaults, which forces the writer to state them when the record is created.
#define TARVO_DB_LIBRARY_FILE_OPERATIONS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(kind, "kind", Text, NotNull, none(), "") \
    C(downloadId, "download_id", Integer, Nullable, none(), "") \
    C(collectionId, "collection_id", Text, Nullable, none(), "") \
    C(oldPath, "old_path", Text, Nullable, none(), "") \
    C(newPath, "new_path", Text, Nullable, none(), "") \
    C(phase, "phase", Text, NotNull, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// state, selection_mode, source_url, title and default_preset_json must be supplied, whereas
// requested_action and control_intent both start as 'run' and organization_state as 'pending'. The
// requested names are stored apart from the resolved ids, so a session can record what was asked
// for before any collection or playlist exists. The resolved ids are plain text without foreign
// keys: deleting the collection leaves resolved_collection_id in place, so it must be looked up
// again before use. The totals are nullable, so an unknown total differs from an empty source with
// total 0.
#define TARVO_DB_PLAYLIST_EXECUTION_SESSIONS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(sourceKind, "source_kind", Text, NotNull, txt("fixed_collection"), "") \
    C(sourcePlatform, "source_platform", Text, NotNull, txt("youtube"), "") \
    C(canonicalSourceId, "canonical_source_id", Text, Nullable, none(), "") \
    C(canonicalSourceUrl, "canonical_source_url", Text, Nullable, none(), "") \
    C(submissionId, "submission_id", Text, Nullable, none(), "") \
    C(batchSubmissionId, "batch_submission_id", Text, Nullable, none(), "") \
    C(sourcePlaylistId, "source_playlist_id", Text, Nullable, none(), "") \
    C(sourceUrl, "source_url", Text, NotNull, none(), "") \
    C(title, "title", Text, NotNull, none(), "") \
    C(thumbnail, "thumbnail", Text, Nullable, none(), "") \
    C(uploader, "uploader", Text, Nullable, none(), "") \
    C(reportedTotal, "reported_total", Integer, Nullable, none(), "") \
    C(resolvedTotal, "resolved_total", Integer, Nullable, none(), "") \
    C(state, "state", Text, NotNull, none(), "") \
    C(selectionMode, "selection_mode", Text, NotNull, none(), "") \
    C(selectedVideoIdsJson, "selected_video_ids_json", Text, Nullable, none(), "") \
    C(excludedVideoIdsJson, "excluded_video_ids_json", Text, Nullable, none(), "") \
    C(defaultPresetJson, "default_preset_json", Text, NotNull, none(), "") \
    C(presetByVideoIdJson, "preset_by_video_id_json", Text, Nullable, none(), "") \
    C(createFolder, "create_folder", Boolean, NotNull, lit("0"), "") \
    C(createPlayerPlaylist, "create_player_playlist", Boolean, NotNull, lit("0"), "") \
    C(acceptedItemLimit, "accepted_item_limit", Integer, Nullable, none(), "") \
    C(acceptedItemCount, "accepted_item_count", Integer, NotNull, lit("0"), "") \
    C(historyProjection, "history_projection", Text, NotNull, txt("group"), "") \
    C(requestedAction, "requested_action", Text, NotNull, txt("run"), "") \
    C(controlIntent, "control_intent", Text, NotNull, txt("run"), "") \
    C(destinationPath, "destination_path", Text, Nullable, none(), "") \
    C(requestedCollectionName, "requested_collection_name", Text, Nullable, none(), "") \
    C(requestedPlayerPlaylistName, "requested_player_playlist_name", Text, Nullable, none(), "") \
    C(organizationState, "organization_state", Text, NotNull, txt("pending"), "") \
    C(resolvedCollectionId, "resolved_collection_id", Text, Nullable, none(), "") \
    C(resolvedCollectionPath, "resolved_collection_path", Text, Nullable, none(), "") \
    C(resolvedPlayerPlaylistId, "resolved_player_playlist_id", Text, Nullable, none(), "") \
    C(enumerationWarningCount, "enumeration_warning_count", Integer, NotNull, lit("0"), "") \
    C(runtimeOwnerId, "runtime_owner_id", Text, Nullable, none(), "") \
    C(runtimeClaimedAt, "runtime_claimed_at", DateTime, Nullable, none(), "") \
    C(notificationStateJson, "notification_state_json", Text, Nullable, none(), "") \
    C(errorSummary, "error_summary", Text, Nullable, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "") \
    C(terminalAt, "terminal_at", DateTime, Nullable, none(), "")

// Deleting the session removes its items. download_id is a real foreign key and becomes null when
// the download is deleted, but download_ids_json is ordinary text that SQLite does not maintain.
// With download_id 7 and the JSON listing 7 and 8, deleting download 7 leaves a null download_id
// and a JSON list that still names 7, so ids taken from it must be checked. Runtime claims and
// probe leases use separate owner columns, so releasing one does not release the other. The
// failure and unchanged-probe counters start at 0 and are not reset by the schema.
#define TARVO_DB_PLAYLIST_EXECUTION_ITEMS(C) \
    C(executionId, "execution_id", Text, NotNull, none(), "REFERENCES playlist_execution_sessions (id) ON DELETE CASCADE") \
    C(videoId, "video_id", Text, NotNull, none(), "") \
    C(sourcePlatform, "source_platform", Text, NotNull, txt("youtube"), "") \
    C(canonicalMediaId, "canonical_media_id", Text, Nullable, none(), "") \
    C(rawUrl, "raw_url", Text, Nullable, none(), "") \
    C(canonicalUrl, "canonical_url", Text, NotNull, none(), "") \
    C(position, "position", Integer, NotNull, none(), "") \
    C(state, "state", Text, NotNull, none(), "") \
    C(title, "title", Text, Nullable, none(), "") \
    C(author, "author", Text, Nullable, none(), "") \
    C(thumbnail, "thumbnail", Text, Nullable, none(), "") \
    C(flatMetadataJson, "flat_metadata_json", Text, Nullable, none(), "") \
    C(requestedPresetJson, "requested_preset_json", Text, Nullable, none(), "") \
    C(downloadId, "download_id", Integer, Nullable, none(), "REFERENCES downloads (id) ON DELETE SET NULL") \
    C(downloadIdsJson, "download_ids_json", Text, Nullable, none(), "") \
    C(attemptCount, "attempt_count", Integer, NotNull, lit("0"), "") \
    C(runtimeOwnerId, "runtime_owner_id", Text, Nullable, none(), "") \
    C(runtimeAttemptId, "runtime_attempt_id", Text, Nullable, none(), "") \
    C(runtimeClaimedAt, "runtime_claimed_at", DateTime, Nullable, none(), "") \
    C(abnormalDeathCount, "abnormal_death_count", Integer, NotNull, lit("0"), "") \
    C(triggerKind, "trigger_kind", Text, Nullable, none(), "") \
    C(liveStatus, "live_status", Text, Nullable, none(), "") \
    C(scheduledStartAt, "scheduled_start_at", DateTime, Nullable, none(), "") \
    C(nextProbeAt, "next_probe_at", DateTime, Nullable, none(), "") \
    C(lastProbeAt, "last_probe_at", DateTime, Nullable, none(), "") \
    C(probeLeaseOwnerId, "probe_lease_owner_id", Text, Nullable, none(), "") \
    C(probeLeaseExpiresAt, "probe_lease_expires_at", DateTime, Nullable, none(), "") \
    C(consecutiveProbeFailures, "consecutive_probe_failures", Integer, NotNull, lit("0"), "") \
    C(consecutiveUnchangedProbeCount, "consecutive_unchanged_probe_count", Integer, NotNull, lit("0"), "") \
    C(watchDeadlineAt, "watch_deadline_at", DateTime, Nullable, none(), "") \
    C(archiveDeadlineAt, "archive_deadline_at", DateTime, Nullable, none(), "") \
    C(archiveFallbackState, "archive_fallback_state", Text, Nullable, none(), "") \
    C(errorMessage, "error_message", Text, Nullable, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// UNIQUE on handoff_id makes a repeated handoff collide with the stored row, so a duplicate
// delivery cannot create a second entry. attempts defaults to 1, not 0, so the insert itself
// counts as the first try; after one retry the value should be 2. Deleting the linked download
// clears download_id and keeps the journal entry. The opposite link, downloads.browser_intent_id,
// is plain text and is not cleared when an entry here is deleted.
#define TARVO_DB_BROWSER_INTENT_JOURNAL_ENTRIES(C) \
    C(intentId, "intent_id", Text, NotNull, none(), "") \
    C(handoffId, "handoff_id", Text, NotNull, none(), "UNIQUE") \
    C(handoffVersion, "handoff_version", Integer, NotNull, none(), "") \
    C(envelopeJson, "envelope_json", Text, NotNull, none(), "") \
    C(state, "state", Text, NotNull, none(), "") \
    C(attempts, "attempts", Integer, NotNull, lit("1"), "") \
    C(downloadId, "download_id", Integer, Nullable, none(), "REFERENCES downloads (id) ON DELETE SET NULL") \
    C(lastError, "last_error", Text, Nullable, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// command_id is required and unique, so the same command cannot be bound to two downloads.
// engine_job_id is unique but nullable, and SQLite treats nulls as distinct in a UNIQUE column:
// many links may wait without a job id, but two cannot share one. Revision and event sequence
// start at 0, so a stored 0 means no higher value has been recorded yet. The link is deleted with
// its download, while engine-side work is outside the reach of the cascade.
#define TARVO_DB_DOWNLOAD_ENGINE_LINKS(C) \
    C(downloadId, "download_id", Integer, NotNull, none(), "REFERENCES downloads (id) ON DELETE CASCADE") \
    C(commandId, "command_id", Text, NotNull, none(), "UNIQUE") \
    C(engineJobId, "engine_job_id", Text, Nullable, none(), "UNIQUE") \
    C(engineRevision, "engine_revision", Integer, NotNull, lit("0"), "") \
    C(lastEventSequence, "last_event_sequence", Integer, NotNull, lit("0"), "") \
    C(boundAt, "bound_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// encrypted_metadata is the one Blob column in the schema and has no default, so a vault item
// cannot be stored without it. Deleting the download only clears download_id, which means the
// vault item and its objects survive. total_size_bytes and object_count are stored values with a
// default of 0; SQLite does not derive them from vault_objects, so code that adds or removes
// objects must update them, preferably in the same transaction.
#define TARVO_DB_VAULT_ITEMS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(downloadId, "download_id", Integer, Nullable, none(), "REFERENCES downloads (id) ON DELETE SET NULL") \
    C(totalSizeBytes, "total_size_bytes", Integer, NotNull, lit("0"), "") \
    C(objectCount, "object_count", Integer, NotNull, lit("0"), "") \
    C(status, "status", Text, NotNull, txt("active"), "") \
    C(encryptedMetadata, "encrypted_metadata", Blob, NotNull, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(vaultedAt, "vaulted_at", DateTime, NotNull, now(), "") \
    C(lastOpenedAt, "last_opened_at", DateTime, Nullable, none(), "")

// Objects belong to their vault item and are deleted with it. That cascade removes rows only, so
// any data stored outside the database needs its own cleanup, and the ids must be read before the
// item is deleted or they are lost. Omitted role and status become 'primary' and 'active', so a
// non-primary object has to state its role.
#define TARVO_DB_VAULT_OBJECTS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(vaultItemId, "vault_item_id", Text, NotNull, none(), "REFERENCES vault_items (id) ON DELETE CASCADE") \
    C(role, "role", Text, NotNull, txt("primary"), "") \
    C(cipherSizeBytes, "cipher_size_bytes", Integer, NotNull, lit("0"), "") \
    C(status, "status", Text, NotNull, txt("active"), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "")

// vault_item_id is nullable and has no foreign key, so an operation can be recorded before an item
// exists and stays readable after the item is deleted. commit_started is kept separately from
// phase and starts at 0; the schema does not tie the two together, so a writer that advances an
// operation must keep them consistent.
#define TARVO_DB_VAULT_OPERATIONS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(vaultItemId, "vault_item_id", Text, Nullable, none(), "") \
    C(kind, "kind", Text, NotNull, none(), "") \
    C(phase, "phase", Text, NotNull, none(), "") \
    C(commitStarted, "commit_started", Boolean, NotNull, lit("0"), "") \
    C(detailJson, "detail_json", Text, Nullable, none(), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// Two UNIQUE columns limit reservations to one per command and one per vault item, so repeating a
// command cannot reserve twice. vault_item_id has no REFERENCES clause, which lets a reservation
// be made before the vault item row exists, but also means that deleting the item does not release
// it. Deleting the download does remove the reservation through CASCADE, in contrast to
// vault_items, where the same delete only clears the link. Reservations without a download have a
// null download_id and are not reached by that cascade.
#define TARVO_DB_VAULT_CAPACITY_RESERVATIONS(C) \
    C(id, "id", Text, NotNull, none(), "") \
    C(commandId, "command_id", Text, NotNull, none(), "UNIQUE") \
    C(leaseId, "lease_id", Text, Nullable, none(), "") \
    C(vaultItemId, "vault_item_id", Text, NotNull, none(), "UNIQUE") \
    C(downloadId, "download_id", Integer, Nullable, none(), "REFERENCES downloads (id) ON DELETE CASCADE") \
    C(kind, "kind", Text, NotNull, none(), "") \
    C(phase, "phase", Text, NotNull, txt("reserved"), "") \
    C(createdAt, "created_at", DateTime, NotNull, now(), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")

// The id is an ordinary integer without AUTOINCREMENT or a default, so the writer chooses which
// row it means. revision begins at 0 and changes only through explicit updates. Since the key is a
// single integer, the companion carries no extra rowid field.
#define TARVO_DB_VAULT_CAPACITY_LOCKS(C) \
    C(id, "id", Integer, NotNull, none(), "") \
    C(revision, "revision", Integer, NotNull, lit("0"), "")

// Three separate counters let membership, lifecycle and metadata changes be told apart; raising
// one leaves the others as they are. The SQL default of 1 for id does not reach the C++ struct,
// whose id is value-initialised to 0, so code that builds a row by hand must set the id itself.
// Like app_settings, this table has no companion type.
#define TARVO_DB_DOWNLOAD_HISTORY_REVISIONS(C) \
    C(id, "id", Integer, NotNull, lit("1"), "") \
    C(membership, "membership", Integer, NotNull, lit("0"), "") \
    C(lifecycle, "lifecycle", Integer, NotNull, lit("0"), "") \
    C(metadata, "metadata", Integer, NotNull, lit("0"), "") \
    C(updatedAt, "updated_at", DateTime, NotNull, now(), "")
// clang-format on

// ---- record generators ------------------------------------------------------------------

#define TARVO_DB_ROW_FIELD(m, s, k, n, d, c) ::tarvo::db::FieldType<::tarvo::db::ColumnKind::k, ::tarvo::db::n> m{};
// Wraps the same field type as the row in Value, which adds the "absent" state. For a nullable
// column such as downloads.title this gives three cases: absent, present with null, and present
// with text. Collapsing the first two would make it impossible to tell "leave this column alone"
// from "set it to NULL". The SQL name, default and constraint arguments are dropped here, as they
// are for row fields, so neither type starts out with the SQL defaults.
#define TARVO_DB_COMPANION_FIELD(m, s, k, n, d, c) \
    ::tarvo::db::Value<::tarvo::db::FieldType<::tarvo::db::ColumnKind::k, ::tarvo::db::n>> m{};
// Expands to one complete statement per column and relies on the names f, cols, i and self being
// in scope at the point of use, so renaming any of them inside visit breaks the build. Because i
// advances once per statement, the first entry gets cols[0], the second cols[1] and so on. The
// pairing is purely by position: if table().columns were built in another order, values would be
// matched to the wrong columns. Self is a template parameter, so the same code serves const
// objects for reading and mutable ones for filling.
#define TARVO_DB_VISIT_FIELD(m, s, k, n, d, c) f(cols[i++], self.m);

// A row: one member per column in declaration order, NOT NULL columns plain, NULL columns
// optional.
#define TARVO_DB_ROW(Row, COLUMNS)                                                                   \
    struct Row {                                                                                     \
        COLUMNS(TARVO_DB_ROW_FIELD)                                                                  \
        static const ::tarvo::db::TableDef& table();                                                 \
        template <class Self, class F> static void visit(Self& self, F&& f)                         \
        {                                                                                            \
            const auto& cols = table().columns;                                                      \
            std::size_t i = 0;                                                                       \
            COLUMNS(TARVO_DB_VISIT_FIELD)                                                            \
        }                                                                                            \
        static Row map(const ::tarvo::db::ResultRow& result, const QString& tablePrefix = {});       \
        ::tarvo::db::ColumnMap toColumns() const;                                                    \
        QJsonObject toJson() const;                                                                  \
        QByteArray toJsonText() const;                                                               \
        QString toString() const;                                                                    \
        bool operator==(const Row&) const = default;                                                 \
    };                                                                                               \
    size_t qHash(const Row& row, size_t seed = 0);

// A companion: each field absent, or present with a value (null allowed for NULL columns).
#define TARVO_DB_COMPANION(Companion, Row, COLUMNS, ...)                                             \
    struct Companion {                                                                               \
        COLUMNS(TARVO_DB_COMPANION_FIELD)                                                            \
        __VA_ARGS__                                                                                  \
        static const ::tarvo::db::TableDef& table() { return Row::table(); }                         \
        template <class Self, class F> static void visit(Self& self, F&& f)                         \
        {                                                                                            \
            const auto& cols = table().columns;                                                      \
            std::size_t i = 0;                                                                       \
            COLUMNS(TARVO_DB_VISIT_FIELD)                                                            \
        }                                                                                            \
        ::tarvo::db::ColumnMap toColumns() const;                                                    \
        QString toString() const;                                                                    \
        bool operator==(const Companion& o) const { return toColumns() == o.toColumns(); }           \
    };

// Companions of tables whose key is not one INTEGER column carry SQLite's row number too.
#define TARVO_DB_WITH_ROWID ::tarvo::db::Value<qint64> rowid{};

// Each line generates a struct and its member declarations, and a row line also declares the qHash
// overload that QHash and QSet look up. Row equality compares all fields, so the hash must be
// equal for equal rows. A companion must come after its row because its table() forwards to it.
// The rowid field is added through the trailing macro argument and not through the column list, so
// visit does not reach it and code that needs it must read it directly. Six companions omit it,
// since their tables have a single integer key that already serves as the row number.
TARVO_DB_ROW(Download, TARVO_DB_DOWNLOADS)
TARVO_DB_COMPANION(DownloadsCompanion, Download, TARVO_DB_DOWNLOADS)
TARVO_DB_ROW(MediaItemRow, TARVO_DB_MEDIA_ITEMS)
TARVO_DB_COMPANION(MediaItemsCompanion, MediaItemRow, TARVO_DB_MEDIA_ITEMS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(PhysicalAssetRow, TARVO_DB_PHYSICAL_ASSETS)
TARVO_DB_COMPANION(PhysicalAssetsCompanion, PhysicalAssetRow, TARVO_DB_PHYSICAL_ASSETS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(MediaAnnotationRow, TARVO_DB_MEDIA_ANNOTATIONS)
TARVO_DB_COMPANION(MediaAnnotationsCompanion, MediaAnnotationRow, TARVO_DB_MEDIA_ANNOTATIONS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(MediaTagRow, TARVO_DB_MEDIA_TAGS)
TARVO_DB_COMPANION(MediaTagsCompanion, MediaTagRow, TARVO_DB_MEDIA_TAGS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(LibraryMediaMetadataRow, TARVO_DB_LIBRARY_MEDIA_METADATA)
TARVO_DB_COMPANION(LibraryMediaMetadataCompanion, LibraryMediaMetadataRow, TARVO_DB_LIBRARY_MEDIA_METADATA,
                   TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(AppSetting, TARVO_DB_APP_SETTINGS)
TARVO_DB_ROW(SubscribedChannel, TARVO_DB_SUBSCRIBED_CHANNELS)
TARVO_DB_COMPANION(SubscribedChannelsCompanion, SubscribedChannel, TARVO_DB_SUBSCRIBED_CHANNELS)
TARVO_DB_ROW(SubscriptionDiscoveredItem, TARVO_DB_SUBSCRIPTION_DISCOVERED_ITEMS)
TARVO_DB_COMPANION(SubscriptionDiscoveredItemsCompanion, SubscriptionDiscoveredItem,
                   TARVO_DB_SUBSCRIPTION_DISCOVERED_ITEMS)
TARVO_DB_ROW(DownloadTag, TARVO_DB_DOWNLOAD_TAGS)
TARVO_DB_COMPANION(DownloadTagsCompanion, DownloadTag, TARVO_DB_DOWNLOAD_TAGS)
TARVO_DB_ROW(ConversionJob, TARVO_DB_CONVERSION_JOBS)
TARVO_DB_COMPANION(ConversionJobsCompanion, ConversionJob, TARVO_DB_CONVERSION_JOBS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(UserPlaylist, TARVO_DB_USER_PLAYLISTS)
TARVO_DB_COMPANION(UserPlaylistsCompanion, UserPlaylist, TARVO_DB_USER_PLAYLISTS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(UserPlaylistItem, TARVO_DB_USER_PLAYLIST_ITEMS)
TARVO_DB_COMPANION(UserPlaylistItemsCompanion, UserPlaylistItem, TARVO_DB_USER_PLAYLIST_ITEMS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(LibraryCollectionRow, TARVO_DB_LIBRARY_COLLECTIONS)
TARVO_DB_COMPANION(LibraryCollectionsCompanion, LibraryCollectionRow, TARVO_DB_LIBRARY_COLLECTIONS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(LibraryCollectionAssignmentRow, TARVO_DB_LIBRARY_COLLECTION_ASSIGNMENTS)
TARVO_DB_COMPANION(LibraryCollectionAssignmentsCompanion, LibraryCollectionAssignmentRow,
                   TARVO_DB_LIBRARY_COLLECTION_ASSIGNMENTS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(LibraryFileOperationRow, TARVO_DB_LIBRARY_FILE_OPERATIONS)
TARVO_DB_COMPANION(LibraryFileOperationsCompanion, LibraryFileOperationRow, TARVO_DB_LIBRARY_FILE_OPERATIONS,
                   TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(PlaylistExecutionSessionRow, TARVO_DB_PLAYLIST_EXECUTION_SESSIONS)
TARVO_DB_COMPANION(PlaylistExecutionSessionsCompanion, PlaylistExecutionSessionRow,
                   TARVO_DB_PLAYLIST_EXECUTION_SESSIONS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(PlaylistExecutionItemRow, TARVO_DB_PLAYLIST_EXECUTION_ITEMS)
TARVO_DB_COMPANION(PlaylistExecutionItemsCompanion, PlaylistExecutionItemRow, TARVO_DB_PLAYLIST_EXECUTION_ITEMS,
                   TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(BrowserIntentJournalEntry, TARVO_DB_BROWSER_INTENT_JOURNAL_ENTRIES)
TARVO_DB_COMPANION(BrowserIntentJournalEntriesCompanion, BrowserIntentJournalEntry,
                   TARVO_DB_BROWSER_INTENT_JOURNAL_ENTRIES, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(DownloadEngineLink, TARVO_DB_DOWNLOAD_ENGINE_LINKS)
TARVO_DB_COMPANION(DownloadEngineLinksCompanion, DownloadEngineLink, TARVO_DB_DOWNLOAD_ENGINE_LINKS)
TARVO_DB_ROW(VaultItem, TARVO_DB_VAULT_ITEMS)
TARVO_DB_COMPANION(VaultItemsCompanion, VaultItem, TARVO_DB_VAULT_ITEMS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(VaultObject, TARVO_DB_VAULT_OBJECTS)
TARVO_DB_COMPANION(VaultObjectsCompanion, VaultObject, TARVO_DB_VAULT_OBJECTS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(VaultOperation, TARVO_DB_VAULT_OPERATIONS)
TARVO_DB_COMPANION(VaultOperationsCompanion, VaultOperation, TARVO_DB_VAULT_OPERATIONS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(VaultCapacityReservation, TARVO_DB_VAULT_CAPACITY_RESERVATIONS)
TARVO_DB_COMPANION(VaultCapacityReservationsCompanion, VaultCapacityReservation,
                   TARVO_DB_VAULT_CAPACITY_RESERVATIONS, TARVO_DB_WITH_ROWID)
TARVO_DB_ROW(VaultCapacityLock, TARVO_DB_VAULT_CAPACITY_LOCKS)
TARVO_DB_COMPANION(VaultCapacityLocksCompanion, VaultCapacityLock, TARVO_DB_VAULT_CAPACITY_LOCKS)
TARVO_DB_ROW(DownloadHistoryRevisionRow, TARVO_DB_DOWNLOAD_HISTORY_REVISIONS)

// The database base: one descriptor per table, and the 26 tables in creation order.
namespace schema {
// Each accessor wraps the definition owned by the row type, so queries and row mapping work from
// the same column list. The accessors run in an order where a referenced table comes before the
// tables that reference it, library_collections referring to itself being the special case. A new
// table needs a column list, a row type, usually a companion, an accessor and an entry in the
// array below, whose size of 26 must grow too: too many entries fail to compile, while too few
// would leave null pointers at the end.
inline const TableRef downloads() { return TableRef(Download::table()); }
inline const TableRef mediaItems() { return TableRef(MediaItemRow::table()); }
inline const TableRef physicalAssets() { return TableRef(PhysicalAssetRow::table()); }
inline const TableRef mediaAnnotations() { return TableRef(MediaAnnotationRow::table()); }
inline const TableRef mediaTags() { return TableRef(MediaTagRow::table()); }
inline const TableRef libraryMediaMetadata() { return TableRef(LibraryMediaMetadataRow::table()); }
inline const TableRef appSettings() { return TableRef(AppSetting::table()); }
inline const TableRef subscribedChannels() { return TableRef(SubscribedChannel::table()); }
inline const TableRef subscriptionDiscoveredItems() { return TableRef(SubscriptionDiscoveredItem::table()); }
inline const TableRef downloadTags() { return TableRef(DownloadTag::table()); }
inline const TableRef conversionJobs() { return TableRef(ConversionJob::table()); }
inline const TableRef userPlaylists() { return TableRef(UserPlaylist::table()); }
inline const TableRef userPlaylistItems() { return TableRef(UserPlaylistItem::table()); }
inline const TableRef libraryCollections() { return TableRef(LibraryCollectionRow::table()); }
inline const TableRef libraryCollectionAssignments() { return TableRef(LibraryCollectionAssignmentRow::table()); }
inline const TableRef libraryFileOperations() { return TableRef(LibraryFileOperationRow::table()); }
inline const TableRef playlistExecutionSessions() { return TableRef(PlaylistExecutionSessionRow::table()); }
inline const TableRef playlistExecutionItems() { return TableRef(PlaylistExecutionItemRow::table()); }
inline const TableRef browserIntentJournalEntries() { return TableRef(BrowserIntentJournalEntry::table()); }
inline const TableRef downloadEngineLinks() { return TableRef(DownloadEngineLink::table()); }
inline const TableRef vaultItems() { return TableRef(VaultItem::table()); }
inline const TableRef vaultObjects() { return TableRef(VaultObject::table()); }
inline const TableRef vaultOperations() { return TableRef(VaultOperation::table()); }
inline const TableRef vaultCapacityReservations() { return TableRef(VaultCapacityReservation::table()); }
inline const TableRef vaultCapacityLocks() { return TableRef(VaultCapacityLock::table()); }
inline const TableRef downloadHistoryRevisions() { return TableRef(DownloadHistoryRevisionRow::table()); }

// The 26 tables in creation order, and nothing else.
const std::array<const TableDef*, 26>& allSchemaEntities();
// Looks a table up by its SQL name, for example "media_items", not by the accessor name
// mediaItems. The result points to a const definition, so callers can read the schema through it
// but not alter it.
const TableDef* tableNamed(const QString& sqlName);

// Tables whose rows a delete from `parent` also changes through foreign keys: CASCADE reports
// a delete, SET NULL an update, RESTRICT nothing. Derived from the column definitions.
QStringList tablesChangedByDeleteFrom(const QString& parent);
} // namespace schema

} // namespace tarvo::db

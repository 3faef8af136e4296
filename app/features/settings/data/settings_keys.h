/*
 * Gives the stored settings their key texts in one place, so that the getters, the savers and the
 * reset agree on them. The texts are the storage format: after a change to one, values stored
 * under the old text are no longer found. A new key also belongs in the removal list, because a
 * reset walks that list and would otherwise leave the value behind. Keys reported by isSecret are
 * skipped in the plain part of a reset and removed through the credential store. The interface
 * language is not in the list and survives a reset.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace tarvo::SettingsKeys {

// One preferences key per setting. All but two begin with "settings_".
inline const QString downloadPath = QStringLiteral("settings_download_path");
// Has no default in the datasource: when it is missing, the getter returns no value and the caller
// decides.
inline const QString maxConcurrentDownloads = QStringLiteral("settings_max_concurrent_downloads");
// Holds "light" or "dark"; any other text, or none, is read as the system theme.
inline const QString themeMode = QStringLiteral("settings_theme_mode");
inline const QString autoStartDownloads = QStringLiteral("settings_auto_start_downloads");
inline const QString autoClipboardDetection = QStringLiteral("settings_auto_clipboard_detection");
inline const QString usePlatformSubfolders = QStringLiteral("settings_use_platform_subfolders");
inline const QString notificationsEnabled = QStringLiteral("settings_notifications_enabled");
// Has no "settings_" prefix. Adding one would lose the choice already stored.
inline const QString minimizeToTray = QStringLiteral("minimize_to_tray");
inline const QString preferredQuality = QStringLiteral("settings_preferred_quality");
// The file type, quality intent and quality target can each be absent, which the getters report as
// no value instead of a default.
inline const QString defaultDownloadFileType = QStringLiteral("settings_default_download_file_type");
inline const QString defaultDownloadQualityIntent = QStringLiteral("settings_default_download_quality_intent");
// Holds a JSON object as text. Saving no target removes the key.
inline const QString defaultDownloadQualityTarget = QStringLiteral("settings_default_download_quality_target");
// The getter no longer reads this key. It remains listed so that a reset clears a value left by an
// older version.
inline const QString downloadEngine = QStringLiteral("settings_download_engine");
inline const QString enableApiFallback = QStringLiteral("settings_enable_api_fallback");
inline const QString autoUpdateYtdlp = QStringLiteral("settings_auto_update_ytdlp");
inline const QString ytdlpTimeout = QStringLiteral("settings_ytdlp_timeout");
inline const QString showDownloadMethodBadge = QStringLiteral("settings_show_download_method_badge");
inline const QString videoCodecPreference = QStringLiteral("settings_video_codec_preference");
inline const QString audioCodecPreference = QStringLiteral("settings_audio_codec_preference");
// Falls back to mp4, while the codec and frame rate preferences beside it fall back to automatic.
inline const QString containerFormatPreference = QStringLiteral("settings_container_format_preference");
inline const QString fpsPreference = QStringLiteral("settings_fps_preference");
inline const QString maxResolution = QStringLiteral("settings_max_resolution");
inline const QString subtitlesEnabled = QStringLiteral("settings_subtitles_enabled");
// Stored as a list of texts. When it is missing, the interface language decides the default.
inline const QString subtitlesLanguages = QStringLiteral("settings_subtitles_languages");
inline const QString subtitlesFormat = QStringLiteral("settings_subtitles_format");
inline const QString embedSubtitles = QStringLiteral("settings_embed_subtitles");
inline const QString includeAutoSubs = QStringLiteral("settings_include_auto_subs");
inline const QString writeThumbnail = QStringLiteral("settings_write_thumbnail");
inline const QString embedThumbnail = QStringLiteral("settings_embed_thumbnail");
inline const QString embedMetadata = QStringLiteral("settings_embed_metadata");
inline const QString embedChapters = QStringLiteral("settings_embed_chapters");
inline const QString sponsorBlockEnabled = QStringLiteral("settings_sponsorblock_enabled");
inline const QString sponsorBlockAction = QStringLiteral("settings_sponsorblock_action");
// Stored as a list of texts; a missing key means the one category "sponsor", while a stored empty
// list stays empty.
inline const QString sponsorBlockCategories = QStringLiteral("settings_sponsorblock_categories");
inline const QString forceRemux = QStringLiteral("settings_force_remux");
inline const QString tiktokRemoveWatermark = QStringLiteral("settings_tiktok_remove_watermark");
// The same text names the entry in the credential store and a possible plain value from an older
// version.
inline const QString proxyUrl = QStringLiteral("settings_proxy_url");
// One text with a proxy on each line, not a list of texts like the subtitle languages, because the
// credential store is given a single text.
inline const QString proxyList = QStringLiteral("settings_proxy_list");
inline const QString geoBypass = QStringLiteral("settings_geo_bypass");
// Removed when an empty code is saved, so a missing key means that no country is chosen.
inline const QString geoBypassCountry = QStringLiteral("settings_geo_bypass_country");
// ClearHiddenDownloadFilters deletes this key, the two date keys and the two duration keys once,
// and spells their texts itself. A renamed text here would no longer match its list.
inline const QString archiveEnabled = QStringLiteral("settings_archive_enabled");
inline const QString autoRetryEnabled = QStringLiteral("settings_auto_retry_enabled");
inline const QString dateAfter = QStringLiteral("settings_date_after");
inline const QString dateBefore = QStringLiteral("settings_date_before");
inline const QString minDuration = QStringLiteral("settings_min_duration");
inline const QString maxDuration = QStringLiteral("settings_max_duration");
inline const QString socketTimeout = QStringLiteral("settings_socket_timeout");
inline const QString maxRetries = QStringLiteral("settings_max_retries");
// The number is in megabytes; 10 is used when nothing is stored.
inline const QString httpChunkSizeMb = QStringLiteral("settings_http_chunk_size_mb");
// Also stored without the "settings_" prefix.
inline const QString maxSegments = QStringLiteral("max_segments");
inline const QString filenameTemplate = QStringLiteral("settings_filename_template");
inline const QString customPostprocessorArgs = QStringLiteral("settings_custom_postprocessor_args");
// Known values are "list", "compact" and "grid"; anything else is read as "list".
inline const QString downloadsViewMode = QStringLiteral("settings_downloads_view_mode");
inline const QString postDownloadAction = QStringLiteral("settings_post_download_action");
inline const QString postDownloadTargetFolder = QStringLiteral("settings_post_download_target_folder");
inline const QString backgroundAudioEnabled = QStringLiteral("settings_background_audio_enabled");
// Takes precedence over the older key without the prefix, which is read when this one gives no
// boolean.
inline const QString systemPipEnabled = QStringLiteral("settings_system_pip_enabled");
inline const QString globalBandwidthLimit = QStringLiteral("settings_global_bandwidth_limit");
inline const QString wifiOnlyMode = QStringLiteral("settings_wifi_only_mode");
inline const QString autoThrottle = QStringLiteral("settings_auto_throttle");
inline const QString adaptiveSegments = QStringLiteral("settings_adaptive_segments");
inline const QString networkAwareQueueReorder = QStringLiteral("settings_network_aware_queue_reorder");
inline const QString quietHoursEnabled = QStringLiteral("settings_quiet_hours_enabled");
// Minutes after midnight from 0 to 1439, so 22:30 is 1350.
inline const QString quietHoursStartMinutes = QStringLiteral("settings_quiet_hours_start_minutes");
// Same unit as the start. It may be smaller than the start, as with the defaults 1320 and 420,
// which span midnight.
inline const QString quietHoursEndMinutes = QStringLiteral("settings_quiet_hours_end_minutes");
inline const QString quietHoursBandwidthKbps = QStringLiteral("settings_quiet_hours_bandwidth_kbps");
// A JSON object as text, with platform names as its members and one preference object for each.
inline const QString platformPreferences = QStringLiteral("settings_platform_preferences");

// Older keys that loading still falls back to.
inline const QString legacySystemPipEnabled = QStringLiteral("system_pip_enabled");
// A whole hour, which the reader limits to 0 to 23 and multiplies by 60. It counts only while the
// minute key gives no number.
inline const QString legacyQuietHoursStart = QStringLiteral("settings_quiet_hours_start");
inline const QString legacyQuietHoursEnd = QStringLiteral("settings_quiet_hours_end");

// The interface language of the localisation layer; only read here.
inline const QString locale = QStringLiteral("locale");

// Every key a reset removes, in removal order: the 66 fields, the per-platform map and the
// three older keys.
inline const QStringList all{
    minimizeToTray, downloadPath, maxConcurrentDownloads, themeMode, autoStartDownloads, autoClipboardDetection,
    usePlatformSubfolders, notificationsEnabled, preferredQuality, defaultDownloadFileType,
    defaultDownloadQualityIntent, defaultDownloadQualityTarget, platformPreferences, downloadEngine,
    enableApiFallback, autoUpdateYtdlp, ytdlpTimeout, showDownloadMethodBadge, videoCodecPreference,
    audioCodecPreference, containerFormatPreference, fpsPreference, maxResolution, subtitlesEnabled,
    subtitlesLanguages, subtitlesFormat, embedSubtitles, includeAutoSubs, writeThumbnail, embedThumbnail,
    embedMetadata, embedChapters, sponsorBlockEnabled, sponsorBlockAction, sponsorBlockCategories, forceRemux,
    tiktokRemoveWatermark, proxyUrl, geoBypass, geoBypassCountry, archiveEnabled, dateAfter, dateBefore,
    minDuration, maxDuration, socketTimeout, maxRetries, httpChunkSizeMb, filenameTemplate,
    customPostprocessorArgs, downloadsViewMode, proxyList, autoRetryEnabled, maxSegments, backgroundAudioEnabled,
    systemPipEnabled, legacySystemPipEnabled, globalBandwidthLimit, wifiOnlyMode, autoThrottle, adaptiveSegments,
    networkAwareQueueReorder, quietHoursEnabled, legacyQuietHoursStart, legacyQuietHoursEnd, quietHoursStartMinutes,
    quietHoursEndMinutes, quietHoursBandwidthKbps, postDownloadAction, postDownloadTargetFolder};

// Keys whose values may carry credentials: kept in the secure credential store.
inline bool isSecret(const QString& key) { return key == proxyUrl || key == proxyList; }

} // namespace tarvo::SettingsKeys

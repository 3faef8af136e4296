#pragma once

#include "core/config/theme_mode.h"
#include "core/utils/video_platform.h"
#include "features/settings/domain/entities/download_selection.h"
#include "features/settings/domain/entities/link_filters.h"
#include "features/settings/domain/entities/portable_quality_target.h"
#include "features/settings/domain/entities/post_download_action.h"
#include "features/settings/domain/entities/post_processing_options.h"
#include "features/settings/domain/entities/settings_enums.h"
#include "features/settings/domain/entities/transfer_tuning.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// The user's application settings, one immutable value: a change is a copy with the field
// assigned (optional fields can be cleared by assigning none). The member initialisers are the
// default state that a first launch and a reset show.
struct SettingsState {
    // Replaced at start by the brand's default download folder.
    static inline const QString downloadPathPlaceholder = QStringLiteral("~/Downloads");

    QString downloadPath = downloadPathPlaceholder;
    int maxConcurrentDownloads = 3;
    ThemeMode themeMode = ThemeMode::system;
    bool autoStartDownloads = true;
    bool autoClipboardDetection = true;
    bool usePlatformSubfolders = true;
    bool notificationsEnabled = true;
    bool minimizeToTray = true;
    // Older single choice; read only to derive the three default-selection fields.
    QualityPreference preferredQuality = QualityPreference::auto_;
    DownloadFileType defaultDownloadFileType = DownloadFileType::video;
    DownloadQualityIntent defaultDownloadQualityIntent = DownloadQualityIntent::recommended;
    std::optional<PortableQualityTarget> defaultDownloadQualityTarget;
    DownloadEngine downloadEngine = DownloadEngine::ytdlpOnly;
    bool enableApiFallback = false;
    bool autoUpdateYtdlp = true;
    // Kept only as a stored value: saved, loaded, cleared and carried by backups with the other keys,
    // but no analysis reads it (each analysis's time limit is the engine's or its road's own).
    int ytdlpTimeout = 30;
    bool showDownloadMethodBadge = true;
    VideoCodecPreference videoCodecPreference = VideoCodecPreference::h264;
    AudioCodecPreference audioCodecPreference = AudioCodecPreference::aac;
    ContainerFormatPreference containerFormatPreference = ContainerFormatPreference::mp4;
    FpsPreference fpsPreference = FpsPreference::auto_;
    int maxResolution = 0; // 0: no limit
    bool subtitlesEnabled = false;
    QStringList subtitlesLanguages{QStringLiteral("en")};
    QString subtitlesFormat = QStringLiteral("srt");
    bool includeAutoSubs = false;
    PostProcessingOptions postProcessing{.embedSubtitles = true, .embedThumbnail = true, .embedMetadata = true,
                                         .embedChapters = true};
    bool tiktokRemoveWatermark = true;
    std::optional<QString> proxyUrl; // always in normalised form
    QStringList proxyList;           // each in normalised form
    bool geoBypass = false;
    std::optional<QString> geoBypassCountry; // none: automatic
    bool archiveEnabled = false;
    bool autoRetryEnabled = true;
    LinkFilters linkFilters;
    TransferTuning transfer;
    int maxSegments = 4; // the most segments a start may choose for a download
    QString filenameTemplate = QStringLiteral("%(title)s.%(ext)s");
    QString customPostprocessorArgs;
    QString downloadsViewMode = QStringLiteral("list");
    PostDownloadAction postDownloadAction = PostDownloadAction::none;
    QString postDownloadTargetFolder;
    bool backgroundAudioEnabled = true;
    bool systemPipEnabled = true;
    int globalBandwidthLimit = 0; // KB/s, 0: unlimited
    bool wifiOnlyMode = false;
    bool autoThrottle = true;
    bool adaptiveSegments = true;
    bool networkAwareQueueReorder = false;
    bool quietHoursEnabled = false;
    int quietHoursStart = 1320; // minute of the day
    int quietHoursEnd = 420;
    int quietHoursBandwidthKbps = 1024;

    bool operator==(const SettingsState&) const = default;
};

} // namespace tarvo

#pragma once

#include "features/downloads/domain/engines/adaptive_one_shot_request.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/quality.h"
#include "features/downloads/domain/entities/settings_preference_types.h"
#include "features/downloads/domain/entities/time_range.h"
#include "features/downloads/domain/entities/video_info.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo {

// One start of a download: the analysed link, the chosen quality, where it goes, and every option
// a caller may set (each with the default a caller gets when it says nothing).
struct StartDownloadRequest {
    VideoInfo videoInfo;
    Quality quality;
    QString savePath;
    // Create the record queued instead of starting it (paused start, or automatic start off).
    bool startPaused = false;
    bool geoBypass = false;
    std::optional<QString> geoBypassCountry;
    std::optional<QString> proxyUrl;

    std::optional<AdaptiveOneShotRequest> adaptiveOneShotRequest;
    bool archiveEnabled = false;
    std::optional<QString> archiveFile;
    std::optional<int> audioBitrateKbps;
    AudioCodecPreference audioCodecPreference = AudioCodecPreference::aac;
    std::optional<QString> audioLanguage;
    std::optional<QString> audioOutputFormat;
    bool autoSubsOnly = false;
    std::optional<QString> browserIntentId;
    ContainerFormatPreference containerFormatPreference = ContainerFormatPreference::mp4;
    std::optional<QString> cookiesFile;
    // The cookies file was written for this download alone: it is deleted when the download ends.
    bool ownsCookiesFile = false;
    std::optional<QString> cookiesFromBrowser;
    QStringList cookiesFromBrowserFallbackChain;
    std::optional<QString> cookiesNetscapeContent;
    QString customPostprocessorArgs;
    std::optional<QString> dateAfter;
    std::optional<QString> dateBefore;
    bool embedChapters = false;
    bool embedMetadata = false;
    bool embedSubtitles = false;
    bool embedThumbnail = false;
    bool enforceUniversalPlaybackProfile = false;
    QString filenameTemplate = QStringLiteral("%(title)s.%(ext)s");
    bool forceKeyframesAtCuts = false;
    bool forceRemux = false;
    FpsPreference fpsPreference = FpsPreference::auto_;
    int httpChunkSizeMb = 10;
    bool includeAutoSubs = false;
    std::optional<int> minDuration;
    std::optional<int> maxDuration;
    int maxRetries = 3;
    int numSegments = 1;
    std::function<void(QString)> onContainerChangeWarning;
    bool preserveExplicitContainer = false;
    bool requireProcessTreeContainment = true;
    bool requireSubtitles = false;
    bool requireWebViewSnapshot = false;
    std::optional<QString> resolvedMediaInfoJson;
    std::optional<std::chrono::milliseconds> sectionStartTime;
    std::optional<std::chrono::milliseconds> sectionEndTime;
    std::optional<QList<TimeRange>> selectedChapterRanges;
    int socketTimeout = 30;
    std::optional<qint64> speedLimitBytes;
    QString sponsorBlockAction = QStringLiteral("skip");
    QStringList sponsorBlockCategories{QStringLiteral("sponsor")};
    bool sponsorBlockEnabled = false;
    bool subtitlesEnabled = false;
    QString subtitlesFormat = QStringLiteral("srt");
    QStringList subtitlesLanguages{QStringLiteral("en")};
    bool tiktokRemoveWatermark = true;
    std::optional<QString> vaultReservationId;
    VideoCodecPreference videoCodecPreference = VideoCodecPreference::h264;
    bool writeThumbnail = false;
    std::optional<QString> youtubeGvsPoToken;
    std::optional<QString> youtubeRefreshFormat;

    // What the caller's chain carries (browser view of the media, TikTok post identity).
    DownloadCallContext callContext;

    bool isVaultDownload() const { return vaultReservationId.has_value(); }
};

} // namespace tarvo

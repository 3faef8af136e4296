#pragma once

#include "features/downloads/domain/entities/adaptive_one_shot_request.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/network_route.h"
#include "features/downloads/domain/entities/youtube_attempt.h"
#include "features/settings/domain/entities/link_filters.h"
#include "features/settings/domain/entities/post_processing_options.h"
#include "features/settings/domain/entities/transfer_tuning.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvo {

// Called with the workspace folder once it exists (created or reused); the run waits for it
// before yt-dlp starts.
using YtDlpTempDirCallback = std::function<QCoro::Task<void>(QString workspace)>;

// One chapter range to keep, seconds from the start.
struct YtDlpChapterRange {
    double start = 0;
    double end = 0;
    bool operator==(const YtDlpChapterRange&) const = default;
};

// Everything one download run needs; most fields are the stored options of a retry plan.
struct YtDlpDownloadRequest {
    qint64 downloadId = 0;
    QString url;
    QString outputDir;
    QString outputTemplate = QStringLiteral("%(title)s.%(ext)s");
    YtDlpTempDirCallback onTempDir;
    // A vault download: no path, title or raw engine text reaches a log line.
    bool contentBlind = false;
    bool requireProcessTreeContainment = false;
    std::optional<QString> cookiesFile;
    std::optional<QString> cookiesFromBrowser;
    bool subtitlesEnabled = false;
    QStringList subtitleLanguages;
    std::optional<QString> subtitleFormat;
    bool requireSubtitles = false;
    bool includeAutoSubs = false;
    bool autoSubsOnly = false;

    DownloadCallContext callContext;
    bool newHttpRecoveryCycle = false;
    std::optional<QString> existingTempDir;
    std::optional<QString> format;
    std::optional<QString> sortOptions;
    std::optional<QString> videoFormat;
    std::optional<QString> audioFormat;
    std::optional<int> audioBitrateKbps;
    std::optional<QString> mergeFormatPriority;
    std::optional<QString> remuxVideo;
    std::optional<QString> recodeVideo;
    bool extractAudio = false;
    bool keepVideo = false;
    bool enforceUniversalPlaybackProfile = false;
    bool requireAudioStream = true;
    std::optional<int> maxVideoHeight;
    std::optional<int> targetVideoHeight;
    std::optional<double> sectionStartTime;
    std::optional<double> sectionEndTime;
    bool forceKeyframesAtCuts = false;
    bool skipDownload = false;
    // Netscape cookie text handed over by the caller; written to a private file for the run only.
    std::optional<QString> cookiesNetscapeContent;
    bool requireWebViewSnapshot = false;
    bool allowCookieSnapshot = true;
    std::optional<QString> resolvedMediaInfoJson;
    std::optional<AdaptiveOneShotRequest> adaptiveOneShotRequest;
    // Made without a plan, a run asks for no sponsor action and no categories: yt-dlp removes its
    // default categories when sponsor segments are switched on.
    PostProcessingOptions postProcessing{.sponsorBlockAction = QString(), .sponsorBlockCategories = QStringList()};
    bool splitChapters = false;
    bool liveFromStart = false;
    bool tiktokRemoveWatermark = false;
    NetworkRoute route;
    bool archiveEnabled = false;
    std::optional<QString> archiveFile;
    LinkFilters linkFilters;
    // None: yt-dlp's own timeout, retries and chunk size (a run made without a plan).
    std::optional<TransferTuning> transfer;
    // None: yt-dlp's own (one).
    std::optional<int> numSegments;
    std::optional<qint64> speedLimitBytes;
    std::optional<QString> customPostprocessorArgs;
    QList<YtDlpChapterRange> selectedChapterRanges;
    std::optional<YouTubeAttempt> youtubeAttempt;
    std::optional<QString> youtubeRecoveryChainId;
    int youtubeProcessAttemptIndex = 0;
    bool youtubeHlsFallback = false;
    std::optional<QString> youtubeGvsPoToken;
    std::optional<QString> youtubeRefreshFormat;
};

// The options of one analysis.
struct YtDlpExtractOptions {
    bool allowCookieSnapshot = true;
    std::optional<QString> cookiesFile;
    std::optional<QString> cookiesFromBrowser;
    // A YouTube player-client list such as "mweb,web"; none for yt-dlp's default.
    std::optional<QString> extractorClient;
    std::optional<QString> proxyUrl;
    std::optional<int> timeoutSecs;
    std::optional<YouTubeAttempt> youtubeAttempt;
    DownloadCallContext callContext;
};

} // namespace tarvo

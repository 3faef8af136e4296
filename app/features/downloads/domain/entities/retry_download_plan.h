#pragma once

#include "features/downloads/domain/entities/cookie_file_lease.h"
#include "features/downloads/domain/entities/network_route.h"
#include "features/downloads/domain/entities/time_range.h"
#include "features/settings/domain/entities/link_filters.h"
#include "features/settings/domain/entities/post_processing_options.h"
#include "features/settings/domain/entities/transfer_tuning.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvo {

// The engine options a yt-dlp download was started with, kept in the record's executionPlanJson so
// that retries, resumes, cancellation and start-up recovery drive the same job the same way.
// The cookie material and the per-run source overrides (the last five std::optional<QString>
// fields below the "memory only" mark, and the cookie file's lease) are set for one run and never
// written to the text.
struct RetryDownloadPlan {
    std::optional<QString> format;
    std::optional<QString> sortOptions;
    std::optional<QString> videoFormat;
    std::optional<QString> audioFormat;
    std::optional<int> audioBitrateKbps;
    std::optional<QString> mergeFormatPriority;
    std::optional<QString> remuxVideo;
    std::optional<QString> recodeVideo;
    bool extractAudio = false;
    bool enforceUniversalPlaybackProfile = false;
    std::optional<int> maxVideoHeight;
    std::optional<int> targetVideoHeight;
    bool forceKeyframesAtCuts = false;
    bool skipDownload = false;
    // memory only
    std::optional<QString> cookiesFile;
    std::optional<QString> cookiesNetscapeContent;
    std::optional<QString> cookiesFromBrowser;
    std::optional<QString> resolvedMediaInfoJson;
    std::optional<QString> sourceUrlOverride;
    // stored again from here on
    std::optional<QString> youtubeAvailability;
    bool subtitlesEnabled = false;
    QStringList subtitlesLanguages{QStringLiteral("en")};
    QString subtitlesFormat = QStringLiteral("srt");
    bool includeAutoSubs = false;
    bool autoSubsOnly = false;
    bool requireSubtitles = false;
    PostProcessingOptions postProcessing;
    bool splitChapters = false;
    bool liveFromStart = false;
    bool isLiveStream = false;
    bool requireProcessTreeContainment = false;
    bool tiktokRemoveWatermark = true;
    NetworkRoute route;
    bool archiveEnabled = false;
    std::optional<QString> archiveFile;
    LinkFilters linkFilters;
    TransferTuning transfer;
    int numSegments = 1;
    std::optional<qint64> speedLimitBytes;
    QString customPostprocessorArgs;
    std::optional<QList<TimeRange>> selectedChapterRanges;
    // Keeps cookiesFile on disk while the run that got it holds this plan (memory only).
    std::shared_ptr<const CookieFileLease> cookiesFileLease;

    bool operator==(const RetryDownloadPlan&) const = default;

    // Version-1 JSON text: "version" first, then every stored field (null when absent).
    QString toJsonString() const;
    // None for an absent or empty text, or anything that is not a valid version-1 yt-dlp plan.
    static std::optional<RetryDownloadPlan> tryFromJsonString(const std::optional<QString>& text);

    // A copy authenticated with these cookies only; the other memory-only fields are cleared.
    RetryDownloadPlan withAuthentication(const std::optional<QString>& cookiesFile,
                                         const std::optional<QString>& cookiesFromBrowser) const;
    // A copy without any of the memory-only fields.
    RetryDownloadPlan withoutCookies() const;

    // Arguments of copyWithBrowserOverrides. For a text: not given (the outer optional empty)
    // keeps the field; given as an empty std::optional<QString>{} clears it. For the two flags,
    // not given keeps the field.
    struct BrowserOverrides {
        std::optional<std::optional<QString>> format;
        std::optional<bool> extractAudio;
        std::optional<bool> forceKeyframesAtCuts;
        std::optional<std::optional<QString>> cookiesFile;
        std::optional<std::optional<QString>> cookiesNetscapeContent;
        std::optional<std::optional<QString>> cookiesFromBrowser;
        std::optional<std::optional<QString>> resolvedMediaInfoJson;
        std::optional<std::optional<QString>> sourceUrlOverride;
    };
    RetryDownloadPlan copyWithBrowserOverrides(const BrowserOverrides& overrides) const;
};

} // namespace tarvo

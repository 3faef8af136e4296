#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/repositories/analysed_download_starts.h"
#include "features/downloads/domain/usecases/start_download_dependencies.h"
#include "features/downloads/domain/entities/start_download_request.h"
#include "core/utils/video_platform.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

class YtDlpDownloadMonitor;

// The values of one yt-dlp run that a quality id gives.
struct YtDlpFormatParse {
    std::optional<QString> format;
    std::optional<QString> audioFormat;
    std::optional<QString> videoFormat;
    std::optional<QString> sortOptions;
    bool splitChapters = false;
    std::optional<QString> mergeFormatPriority;
    bool operator==(const YtDlpFormatParse&) const = default;
};

// Turns one analysed link and one chosen quality into a download: checks, disk preflight, the
// engine path chosen by the quality id, the record, its slot, and for yt-dlp the monitor that
// carries the record to its end. Answers as soon as the record runs or is queued; never throws.
class StartDownloadUseCase final : public AnalysedDownloadStarts {
public:
    explicit StartDownloadUseCase(StartDownloadDependencies dependencies);
    ~StartDownloadUseCase() override;

    QCoro::Task<Result<DownloadEntity>> call(StartDownloadRequest request) override;

    // Whether a monitor of this download runs in this process.
    bool isMonitoring(qint64 downloadId) const;

    // ---- request values
    std::optional<QString> resolveBrowserCookieSource(const std::optional<QString>& cookiesFile,
                                                             const std::optional<QString>& cookiesFromBrowser,
                                                             const std::optional<QString>& cookiesNetscapeContent,
                                                             const QString& mediaUrl) const;
    static std::optional<QString> normalizeAudioOutputFormat(const std::optional<QString>& format);

    // ---- disk preflight
    static std::optional<std::chrono::milliseconds>
    requestedDurationForDiskEstimate(std::optional<std::chrono::milliseconds> sectionEnd,
                                     std::optional<std::chrono::milliseconds> sectionStart,
                                     const std::optional<QList<TimeRange>>& chapterRanges,
                                     std::optional<std::chrono::milliseconds> total);
    static qint64 estimatedMediaBytes(const Quality& quality, std::optional<std::chrono::milliseconds> requested,
                                      bool partial, std::optional<std::chrono::milliseconds> total);
    static qint64 requiredDiskBytesForSelection(const Quality& quality, std::optional<std::chrono::milliseconds> requested,
                                                bool partial, std::optional<std::chrono::milliseconds> total);
    static std::optional<QString> detectCloudSyncFolder(const QString& path);
    // The volume a path lies on, as shown in a shortage text: its mount point.
    static QString diskLocationLabel(const QString& path);

    // ---- yt-dlp run values
    static YtDlpFormatParse parseYtdlpFormat(const QString& qualityId, AudioCodecPreference audioCodec,
                                             const std::optional<QString>& audioLanguage,
                                             ContainerFormatPreference container, FpsPreference fps,
                                             std::optional<int> heightCap, bool isYouTube,
                                             std::optional<int> targetHeight, VideoCodecPreference videoCodec);
    static std::optional<QString> inferRawAudioFormat(const Quality& quality);
    static QString outputQualityLabelFor(std::optional<int> bitrateKbps, const std::optional<QString>& audioFormat,
                                             const Quality& quality);
    static QString appendLiveSingleFileFallback(bool isAudio, bool isLive, std::optional<int> heightLimit,
                                                       const std::optional<QString>& selector);
    static bool isAdaptiveManifestUrl(const QString& url);
    // The engine's seconds for stored chapter ranges (a start's request and a retry's plan alike).
    static QList<YtDlpChapterRange> engineChapterRanges(const std::optional<QList<TimeRange>>& ranges);

    // ---- post-processing budget
    static std::chrono::seconds mergeWatchdogFor(std::optional<qint64> fileSize);
    static std::chrono::seconds resolvePostProcessingTimeout(bool extractAudio, std::optional<qint64> fileSize,
                                                             const std::optional<QString>& recodeTarget,
                                                             std::optional<int> targetHeight,
                                                             std::optional<qint64> mediaDurationSeconds);

    // ---- subtitle-only road
    static QString subtitleOutputStemForFilename(const QString& filename, const QString& language);
    static QString subtitleLanguageForFilename(const QString& filename);
    // The one non-empty file of that name (or its stem with a counter) written since the start.
    static std::optional<QString> findSubtitleOutputCandidate(const QString& expectedFilename, const QString& format,
                                                              const QString& folder, const QDateTime& startedAt);

    // ---- gallery-dl road
    static std::optional<QString> parseGalleryDlRange(const QString& qualityId);
    static std::optional<int> browserGalleryItemCount(const QString& qualityId);
    static QString buildGalleryDlFilenameBase(const QString& url, const std::optional<QString>& uploader,
                                              const QString& platform);
    static QString extractPostId(const QString& url);
    static QString formatGalleryAudioQualityLabel(const QString& format, std::optional<int> bitrateKbps);
    static std::optional<QString> resolveGalleryAudioFormat(const std::optional<QString>& requested,
                                                                   const Quality& quality);

    // ---- merge retry
    // The streams yt-dlp kept beside an output stem ("<stem>.f137.mp4"), in listing order; throws
    // FileSystemException when the folder exists but cannot be listed.
    static QStringList findDashOriginals(const QString& folder, const QString& stem);
    // Merges the stem's streams with ffmpeg (stream copy) and completes or fails the record; none
    // when no merge could be made or it gave nothing usable (the caller then fails the record).
    // Streams left in the workspace are merged there and the result moved into the save folder.
    static QCoro::Task<std::optional<Result<DownloadEntity>>>
    retryMergeWithFFmpeg(std::shared_ptr<const StartDownloadDependencies> deps, bool contentBlind, qint64 downloadId,
                         QString stem, QString saveFolder, QString extension, std::optional<QString> workspace = std::nullopt);
    static void deleteIncompleteMergeOutput(const QString& path, bool contentBlind);
    // Removes a file of the download; when that fails, the system's reason, readable and as the
    // vault's stable code (which names no path).
    struct FileRemovalFailure {
        QString reason;
        QString vaultCode;
    };
    static std::optional<FileRemovalFailure> removeDownloadFile(const QString& path);
    static void cleanupDashOriginals(const QString& completedOutput, bool contentBlind);

private:
    struct CookieChoice {
        std::optional<QString> browser;
        bool inherited = false;
        QStringList fallbackChain;
    };

    QCoro::Task<Result<DownloadEntity>> callAdmitted(StartDownloadRequest request, std::shared_ptr<void> lease);
    QCoro::Task<Result<DownloadEntity>> downloadWithYtdlp(StartDownloadRequest request, CookieChoice cookies,
                                                          std::optional<std::chrono::milliseconds> requestedDuration,
                                                          VideoPlatform platform);
    QCoro::Task<Result<DownloadEntity>> downloadWithYtdlpBody(StartDownloadRequest request, CookieChoice cookies,
                                                              std::optional<std::chrono::milliseconds> requestedDuration,
                                                              VideoPlatform platform);
    QCoro::Task<Result<DownloadEntity>> downloadSubtitleOnly(StartDownloadRequest request,
                                                             std::optional<QString> cookieBrowser, VideoPlatform platform);
    static QCoro::Task<void> runSubtitleDownload(std::shared_ptr<const StartDownloadDependencies> deps,
                                                 DownloadEntity record, YtDlpDownloadRequest request, QString chosenName,
                                                 QString format);
    QCoro::Task<Result<DownloadEntity>> downloadWithGalleryDl(StartDownloadRequest request,
                                                              std::optional<QString> cookieBrowser, VideoPlatform platform);
    // Queues, admits or starts a new record; one that could not be prepared is failed, so that it
    // never looks as if it ran.
    QCoro::Task<Result<DownloadEntity>> prepareNewDownload(DownloadEntity record, bool bypassSlotAdmission,
                                                           bool startPaused, bool contentBlind);
    QCoro::Task<Result<DownloadEntity>> admitNewDownload(DownloadEntity record, bool bypassSlotAdmission,
                                                         bool startPaused, bool contentBlind);
    QCoro::Task<Result<DownloadEntity>> parkInQueue(DownloadEntity record, bool contentBlind);
    // How much of its media a start asks for, worked out once: the disk estimate weighs it and the
    // record keeps its length.
    struct RequestedSpan {
        // The media's whole length, when its analysis knew it.
        std::optional<std::chrono::milliseconds> total;
        // What the section or the chosen chapters cover; the whole length when neither is set.
        std::optional<std::chrono::milliseconds> requested;
        // A section or chapters are asked for, not the whole media.
        bool partial = false;
    };
    static RequestedSpan requestedSpanOf(const StartDownloadRequest& request);
    // Throws the shortage as a DownloadException.
    QCoro::Task<void> checkDiskSpace(const StartDownloadRequest& request, RequestedSpan span);
    void launchMonitor(std::shared_ptr<YtDlpDownloadMonitor> monitor);
    static QCoro::Task<void> runDetached(std::shared_ptr<YtDlpDownloadMonitor> monitor,
                                         std::weak_ptr<QHash<qint64, std::shared_ptr<YtDlpDownloadMonitor>>> monitors);

    std::shared_ptr<const StartDownloadDependencies> m_deps;
    // Detached monitors by download id, kept until they end.
    std::shared_ptr<QHash<qint64, std::shared_ptr<YtDlpDownloadMonitor>>> m_monitors;
};

} // namespace tarvo

#pragma once

#include "core/process/contained_process_gateway.h"
#include "core/services/youtube_web_view_snapshot_service.h"
#include "features/downloads/data/datasources/yt_dlp_tools.h"
#include "features/downloads/domain/engines/native_youtube_engine.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/downloads/domain/recovery/youtube_http_recovery.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tarvo {

class CircuitBreakerService;
class LazyYtDlpAuthFiles;
struct YtDlpRunFiles;
class UserAgentService;
class YtDlpProcessRun;

struct YtDlpDataSourceDependencies {
    YtDlpTools tools;
    std::shared_ptr<CircuitBreakerService> circuitBreaker;
    // Netscape cookie text of the built-in browser for a URL, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> cookieSnapshot;
    std::shared_ptr<NativeYouTubeEngine> nativeYouTube;
    // Called with the requested languages when yt-dlp could not get subtitles.
    std::function<void(QStringList languages)> onSubtitleFailure;
    std::shared_ptr<UserAgentService> userAgents;
    std::function<void(QString event, QVariantMap properties)> analytics;
    // The page the built-in browser read from a URL's YouTube video in the last 15 minutes, or none.
    std::function<std::optional<YouTubeWebViewSnapshot>(QString url)> webViewSnapshot;
    // The native library's contained processes unless a test hands in another gateway.
    std::shared_ptr<ContainedProcessGateway> processGateway;
    // The backend's YouTube policy for a yt-dlp version, or none.
    std::function<QCoro::Task<std::optional<YouTubeAttemptPolicy>>(QString ytDlpVersion)> remotePolicyLoader;
    // Where the downloads in a locator refresh are announced; none in tests that do not watch.
    std::shared_ptr<YouTubeHttpRecovery> httpRecovery;
    // Where the private auth folders go; the application's temporary folder when empty.
    QString authTempDir;
};

// The engine's shared registry of runs by download id, kept apart from the data source so that a
// run can outlive it.
struct YtDlpEngineState {
    YtDlpDataSourceDependencies deps;
    QHash<qint64, std::shared_ptr<YtDlpProcessRun>> runs;
    // Every run from its start to its end, also one a newer run of its download has replaced in
    // `runs`: its process may still be ending.
    QHash<const YtDlpProcessRun*, std::weak_ptr<YtDlpProcessRun>> live;
    QSet<qint64> cancelled;
    QSet<qint64> paused;
    std::optional<QString> ytDlpVersion;
    std::optional<QString> ffmpegPath;
    // The workspace of each YouTube recovery chain seen, so that reported outcomes reach its receipt.
    QHash<QString, QString> chainWorkspaces;
    // The document of each recent analysis by its address, which the next download of that address
    // loads instead of having yt-dlp extract the page a second time (a whole interpreter's worth of
    // work per link). Taken by that download whether it uses it or not; dropped when old.
    struct KeptAnalysis {
        QString document;
        qint64 keptAtMs = 0;
    };
    QHash<QString, KeptAnalysis> keptAnalyses;
    static constexpr int kMaxKeptAnalyses = 32;
    // Format addresses of real sites expire; yt-dlp tries the page itself when a loaded one fails,
    // but an old document is not worth that detour.
    static constexpr qint64 kKeptAnalysisLifetimeMs = 10 * 60 * 1000;
    void keepAnalysis(const QString& url, QString document);
    std::optional<QString> takeAnalysis(const QString& url);

    // yt-dlp's path (the version is read once beside it); YtDlpException binaryNotFound without one.
    QCoro::Task<QString> locateYtDlp();
    // The backend's YouTube policy for the installed yt-dlp, else the built-in one.
    QCoro::Task<YouTubeAttemptPolicy> resolvePolicy();
    // The policy's player clients for a YouTube attempt's run; none for any other run.
    QCoro::Task<QStringList> playerClientsFor(bool youtubeAttempt);
    // The native library's analysis of a link, or none (with a warning) when it fails in any way.
    QCoro::Task<std::optional<YtDlpVideoInfo>> extractNatively(QString ytDlpPath, QString url,
                                                               std::optional<QString> cookiesFile,
                                                               std::optional<QString> cookiesFromBrowser,
                                                               std::optional<QString> proxyUrl,
                                                               std::optional<QString> extractorClient, int timeoutSecs);
    // The private config for a run: proxy and forwarded headers (a browser user agent when the
    // media came from a page and none was seen); nothing is written when there is nothing to hand over.
    // Whether it forwards request headers.
    bool writeConfig(LazyYtDlpAuthFiles& auth, YtDlpRunFiles& files, const std::optional<QString>& proxyUrl,
                     const DownloadCallContext& context, const QString& url) const;
};

class YtDlpDataSourceImpl : public YtDlpDataSource {
public:
    explicit YtDlpDataSourceImpl(YtDlpDataSourceDependencies deps);
    ~YtDlpDataSourceImpl() override;

    QCoro::Task<YtDlpVideoInfo> extractInfo(QString url, YtDlpExtractOptions options = {}) override;
    std::shared_ptr<YtDlpDownloadRun> downloadWithProgress(YtDlpDownloadRequest request) override;
    QCoro::Task<void> cancelByDownloadId(qint64 downloadId, bool preserveWorkspace = false) override;
    bool prepareRetryAfterCancellation(qint64 downloadId) override;
    QCoro::Task<bool> discardTempDownload(qint64 downloadId, QString tempDir) override;
    QCoro::Task<void> cleanupTempDownloads(QSet<QString> protectedPaths) override;
    QCoro::Task<bool> pauseByDownloadId(qint64 downloadId) override;
    QCoro::Task<bool> resumeByDownloadId(qint64 downloadId) override;
    bool isPausedByDownloadId(qint64 downloadId) const override;
    QCoro::Task<bool> pauseNativeYouTubeByDownloadId(qint64 downloadId) override;
    QCoro::Task<bool> resumeNativeYouTubeByDownloadId(qint64 downloadId) override;
    QCoro::Task<int> activeNativeYouTubeDownloads() override;
    QCoro::Task<bool> shutdownNativeYouTube() override;
    QCoro::Task<void> interruptAll() override;
    QList<LiveEngineRun> liveRuns() const override;
    QCoro::Task<bool> waitForRunsToEnd(qint64 downloadId, std::chrono::milliseconds limit) override;
    QCoro::Task<QString> stopAndFinalizeLiveHls(QString filename, qint64 downloadId, QString savePath,
                                                QString tempDir) override;
    bool hasOrphanedHlsPartial(const std::optional<QString>& tempDir) override;
    QCoro::Task<YouTubeAttemptPolicy> resolveYouTubeAttemptPolicy() override;
    void emitYouTubeAttemptOutcome(const YouTubeAttempt& attempt, bool success,
                                   const YouTubeAttemptOutcome& outcome) override;
    QCoro::Task<bool> ensureFFmpegOrRepair() override;
    std::optional<QString> ffmpegPath() const override;
    QString ytDlpVersion() const override;
    QString worstCaseIsolatedTempDir() const override;

    // The engine's time limit of an analysis when the caller gives none.
    static constexpr int kDefaultExtractTimeoutSecs = 60;

private:
    std::shared_ptr<YtDlpEngineState> m_state;
};

} // namespace tarvo

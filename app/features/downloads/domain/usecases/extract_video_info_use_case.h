#pragma once

#include "core/errors/result.h"
#include "core/services/circuit_breaker_service.h"
#include "core/utils/clock.h"
#include "features/downloads/domain/entities/article_visual_metadata.h"
#include "features/downloads/domain/repositories/gallery_dl_data_source.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/entities/extract_video_info_options.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/services/extraction_browser_cookie_source_registry.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// One failed analysis as the backend hears of it. The URL is for the sink's own use; the
// composition's sink does not send it.
struct ExtractionFailureReport {
    QString url;
    QString platform;
    DownloadErrorCode errorCode = DownloadErrorCode::unknown;
    QString errorPhase;
    QString errorMessage;
    QJsonObject metadata;
};
using ExtractionFailureSink = std::function<void(const ExtractionFailureReport&)>;

class BackendService;
// The composition's sink: each report goes to the backend as a download error (code name, message,
// phase, metadata as JSON text, platform; not the URL) without anyone waiting for it. The report
// keeps the service alive until it is sent.
ExtractionFailureSink backendExtractionFailureSink(std::shared_ptr<BackendService> backend);

// Reads the media an article page publishes; the empty result on any failure.
using ArticleMetadataLoader =
    std::function<QCoro::Task<ArticleVisualMetadata>(QString url, std::optional<QString> proxyUrl)>;

// How long a finished gallery-dl result waits for yt-dlp, and how long a yt-dlp result waits for a
// gallery-dl image, in the race of the two.
struct ExtractionGraces {
    std::chrono::milliseconds galleryWaitsForYtDlp{750};
    std::chrono::milliseconds pinterestVideoWaitsForYtDlp{3000};
    std::chrono::milliseconds ytDlpWaitsForGalleryImage{750};
};

// The one entry point that turns a link into a VideoInfo. Identical requests still running share
// one run; the engine is chosen by platform and link shape (article page, TikWM, yt-dlp with the
// YouTube attempt rules, gallery-dl, or yt-dlp and gallery-dl raced); every outcome feeds the
// platform's circuit breaker and every failure is reported. Never throws: failures are Results.
// Use from the event loop's thread.
class ExtractVideoInfoUseCase : public QObject {
    Q_OBJECT
public:
    ExtractVideoInfoUseCase(std::shared_ptr<YtDlpDataSource> ytDlp, std::shared_ptr<GalleryDlDataSource> galleryDl,
                            std::shared_ptr<CircuitBreakerService> circuitBreaker, ExtractionFailureSink failureSink,
                            std::shared_ptr<ExtractionBrowserCookieSourceRegistry> cookieSources = nullptr,
                            ArticleMetadataLoader articleReader = {}, std::shared_ptr<Clock> clock = systemClock(),
                            ExtractionGraces graces = {}, QObject* parent = nullptr);

    QFuture<Result<VideoInfo>> call(QString url, std::optional<QString> cookiesFile = std::nullopt,
                                    ExtractVideoInfoOptions options = {}, DownloadCallContext context = {});

    // The in-flight key of a request (texts joined with U+0001).
    static QString inFlightKey(const QString& url, const std::optional<QString>& cookiesFile,
                               const ExtractVideoInfoOptions& options);
    static std::optional<int> extractHttpStatusCode(const QString& text);
    static std::optional<QString> extractFormatProtocol(const QString& text);
    // Whether a failure says the platform itself is broken (counted by the breaker) rather than
    // something about this link or this user.
    static bool isPlatformBroken(const Exception* exception);

private:
    struct Request {
        QString url;
        std::optional<QString> cookiesFile;
        ExtractVideoInfoOptions options;
        DownloadCallContext context;
    };
    struct YtDlpRun {
        bool allowCookieSnapshot = true;
        bool skipGalleryDlFallback = false;
        std::optional<int> timeoutSecs;
        std::optional<YouTubeAttempt> youtubeAttempt;
        bool stopOnLoginRequired = false;
    };
    struct InFlight {
        quint64 serial = 0;
        QFuture<Result<VideoInfo>> result;
    };
    using Future = QFuture<Result<VideoInfo>>;

    QCoro::Task<void> runCall(QString key, quint64 serial, std::shared_ptr<QPromise<Result<VideoInfo>>> promise,
                              Request request);
    QCoro::Task<Result<VideoInfo>> dispatchExtraction(Request request);
    QCoro::Task<Result<VideoInfo>> runDispatch(Request request);
    QCoro::Task<std::optional<Result<VideoInfo>>> structuredArticleStep(Request request);
    QCoro::Task<Result<VideoInfo>> extractStructuredArticleCandidate(Request request,
                                                                     StructuredArticleMediaCandidate candidate,
                                                                     ArticleVisualMetadata page);
    QCoro::Task<Result<VideoInfo>> extractWithYtdlp(QString url, Request request, YtDlpRun run);
    QCoro::Task<Result<VideoInfo>> runYouTubeAttempts(QString url, Request request);
    QCoro::Task<Result<VideoInfo>> extractWithGalleryDl(QString url, Request request);
    QCoro::Task<Result<VideoInfo>> extractWithTikwm(QString url, Request request);
    QCoro::Task<Result<VideoInfo>> extractWithParallelGalleryDl(QString url, Request request);
    QCoro::Task<Result<VideoInfo>> preferGalleryImageIfReady(QString url, Result<VideoInfo> ytDlp, Future galleryDl);

    // Starts a run now; its result can be awaited later, or never.
    Future started(QCoro::Task<Result<VideoInfo>> task);
    // 0 when a finishes first, 1 when b does.
    QFuture<int> firstOf(const Future& a, const Future& b);
    // Whether f finishes within grace.
    QFuture<bool> finishesWithin(const Future& f, std::chrono::milliseconds grace);

    void recordOutcome(const Request& request, const Result<VideoInfo>& result);
    void emitFailureTelemetry(const Request& request, const Exception* exception, const QString& platform);

    std::shared_ptr<YtDlpDataSource> m_ytDlp;
    std::shared_ptr<GalleryDlDataSource> m_galleryDl;
    std::shared_ptr<CircuitBreakerService> m_circuitBreaker;
    ExtractionFailureSink m_failureSink;
    std::shared_ptr<ExtractionBrowserCookieSourceRegistry> m_cookieSources;
    ArticleMetadataLoader m_articleReader;
    std::shared_ptr<Clock> m_clock;
    ExtractionGraces m_graces;
    QHash<QString, InFlight> m_inFlight;
    quint64 m_serial = 0;
};

} // namespace tarvo

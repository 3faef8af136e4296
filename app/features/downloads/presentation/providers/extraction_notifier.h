#pragma once

#include "core/errors/result.h"
#include "core/network/proxy_configuration.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/extract_video_info_options.h"

#include <QFuture>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tarvo {

enum class ExtractionOwner { home, browser };

// The one interactive analysis request: claimed, running, waiting for the user's decision, and
// waiting until the download the decision made is in the download list.
struct ExtractionState {
    bool isExtracting = false;
    // A request is claimed and its caller is still deciding (cache lookup, cookies).
    bool isResolvingRequest = false;
    std::optional<QString> url;
    std::optional<VideoInfo> pendingVideoInfo;
    std::optional<QString> error;
    // None when idle; readers treat none like home.
    std::optional<ExtractionOwner> owner;
    std::optional<QString> provisionalTitle;
    std::optional<QString> provisionalThumbnail;
    std::optional<QString> provisionalUploader;
    bool isAwaitingHandoff = false;
    // The downloads that already existed when the request began.
    QSet<qint64> baselineDownloadIds;
    // The row that stands for this request (a failure recorded as a row).
    std::optional<qint64> expectedDownloadId;
    ProxyRouteSnapshot proxyRoute;

    bool operator==(const ExtractionState&) const = default;

    static const ExtractionState& idle();
    bool isBusy() const { return isResolvingRequest || isExtracting || isAwaitingHandoff; }
    // Whether the download this request made (or its recorded failure) is in the list; the list
    // hides the request's placeholder row on the same test.
    bool hasMaterializedDownload(const DownloadList& downloads) const;
};

// What one analysis is run with.
struct ExtractionStartRequest {
    QString url;
    std::optional<QString> cookiesFile;
    std::optional<QString> cookiesFromBrowser;
    std::optional<QString> cookiesFromBrowserFallback;
    std::optional<QStringList> cookiesFromBrowserFallbackChain;
    DownloadEngine engine = DownloadEngine::ytdlpOnly;
    std::optional<QString> proxyUrl;
    ExtractionOwner owner = ExtractionOwner::home;
    bool stopOnLoginRequired = false;
};

// Holds the one analysis request of the interactive user. A request generation that only grows
// makes every late completion of an abandoned request harmless. Use from the event loop's thread.
class ExtractionNotifier : public QObject {
    Q_OBJECT
public:
    using Analysis = std::function<QFuture<Result<VideoInfo>>(QString url, std::optional<QString> cookiesFile,
                                                              ExtractVideoInfoOptions options)>;
    explicit ExtractionNotifier(Analysis analysis, QObject* parent = nullptr);

    const ExtractionState& state() const { return m_state; }
    quint64 requestGeneration() const { return m_generation; }

    struct Provisional {
        std::optional<QString> thumbnail;
        std::optional<QString> title;
        std::optional<QString> uploader;
    };
    // Claims the request slot; false, changing nothing, while busy.
    bool tryBeginRequest(const QString& url, const Provisional& provisional, const QSet<qint64>& baselineDownloadIds = {},
                         ExtractionOwner owner = ExtractionOwner::home);
    bool isRequestActive(const QString& url, std::optional<quint64> generation = std::nullopt) const;
    // Undoes a claim that never reached the analysis or a decision.
    void finishRequest(const QString& url, std::optional<quint64> generation = std::nullopt);
    // True when a result was stored as pending; a failure becomes the state's error.
    QCoro::Task<bool> startExtraction(ExtractionStartRequest request);
    void updateProvisionalMetadata(const QString& url, const Provisional& provisional, bool onlyIfMissing = false);
    void completeDecision(bool accepted, const DownloadList& downloads);
    void completeRecordedFailure(std::optional<qint64> downloadId, const DownloadList& downloads);
    void completeHandoffIfMaterialized(const DownloadList& downloads);
    void clearError();
    void cancelExtraction();
    std::optional<VideoInfo> consumePendingResult();
    void clearPendingResult();

Q_SIGNALS:
    void stateChanged(const tarvo::ExtractionState& state);

private:
    void setState(ExtractionState next);
    void releaseBrowserManifestContext(const std::optional<QString>& url = std::nullopt) const;
    void storeFailure(const QString& message);
    // The decision is made: the request waits until its download is in the list.
    void awaitHandoff(std::optional<qint64> expectedDownloadId, const DownloadList& downloads);

    Analysis m_analysis;
    ExtractionState m_state;
    quint64 m_generation = 0;
};

} // namespace tarvo

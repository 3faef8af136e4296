#pragma once

#include "core/binaries/binary_providers.h"
#include "core/errors/result.h"
#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/yt_dlp_download_request.h"
#include "features/downloads/domain/entities/yt_dlp_video_info.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"
#include "features/youtube_search/domain/entities/youtube_charts_endpoints.h"
#include "features/youtube_search/presentation/providers/youtube_result_downloads.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class YouTubeSearchNotifier;
class YouTubeSearchRepository;

// What search takes from other subsystems; the composition root fills it. Left empty: no proxy
// and no channel details.
struct YouTubeSearchServices {
    std::function<std::optional<QString>()> proxyUrl;
    std::function<QCoro::Task<Result<ChannelInfo>>(QString url, std::optional<QString> proxyUrl)> channelMetadata;
    YouTubeChartsEndpoints charts;
};
extern const Provider<YouTubeSearchServices> youtubeSearchServicesProvider;

// What result rows follow of the downloads; bound by the composition root, empty otherwise.
extern const Provider<YouTubeResultDownloads> youtubeResultDownloadsProvider;

// Fails with "yt-dlp binary not found" when yt-dlp never appears.
extern const Provider<AsyncValue<std::shared_ptr<YouTubeSearchRepository>>> youtubeSearchRepositoryProvider;
// The explore screen's search, as long-lived as the container.
extern const Provider<YouTubeSearchNotifier> youtubeSearchProvider;

// A search of its own for each search sheet, gone with the sheet.
using YouTubeSearchNotifierFactory = std::function<std::shared_ptr<YouTubeSearchNotifier>()>;
extern const Provider<YouTubeSearchNotifierFactory> youtubeSearchDialogProvider;

enum class ExploreMode { discovery, searchResults };

// What the analysis of a selected video takes; the composition root binds yt-dlp's analysis and
// the cookie browsers of the settings. Left empty, a selected video gets no details.
struct YouTubeExploreDetailServices {
    std::function<QCoro::Task<YtDlpVideoInfo>(QString url, YtDlpExtractOptions options)> extractInfo;
    std::function<std::optional<QString>()> proxyUrl;
    // The browser chosen for cookie import, or none; the browsers tried in its absence.
    std::function<std::optional<QString>()> cookiesFromBrowser;
    std::function<QStringList()> cookiesFromBrowserFallbackChain;
};
extern const Provider<YouTubeExploreDetailServices> youtubeExploreDetailServicesProvider;

// One step of the detail analysis: its player client (none: yt-dlp's default), cookie browser,
// time limit and the label of its debug line.
struct ExploreDetailAttempt {
    // The limit of the first step and of its tries with a fallback browser's cookies; the player
    // client steps after them take the longer limits of their own table.
    static constexpr int kFirstStepTimeoutSecs = 30;

    std::optional<QString> extractorClient;
    std::optional<QString> cookiesFromBrowser;
    int timeoutSecs = kFirstStepTimeoutSecs;
    QString label;
};

// The outcome of the detail analysis ladder: the information or the last error, with the label
// of the step that ended it.
struct ExploreDetailOutcome {
    std::optional<YtDlpVideoInfo> info;
    QString error;
    QString label;
};

// yt-dlp's default first; on a login wall, a bot wall or missing formats, each fallback browser's
// cookies (when no browser is chosen), then four other player clients with longer limits.
QCoro::Task<ExploreDetailOutcome> loadExploreVideoDetail(YouTubeExploreDetailServices services, QString url);

// The application-wide explore state: discovery or the results of a search, shared by every
// explore screen so that results stay when the user comes back.
class YouTubeExploreNotifier : public QObject {
    Q_OBJECT
public:
    explicit YouTubeExploreNotifier(std::shared_ptr<YouTubeSearchNotifier> search, QObject* parent = nullptr);

    ExploreMode mode() const { return m_mode; }
    YouTubeSearchNotifier& search() const { return *m_search; }
    std::shared_ptr<YouTubeSearchNotifier> sharedSearch() const { return m_search; }

    void switchToSearch(const QString& query, bool channelsOnly = false);
    void backToDiscovery();
    // Selects a result; a video's details are analysed, a channel is selected as it is.
    void selectVideo(const YouTubeSearchResult& result);
    void clearSelection();

    const std::optional<YouTubeSearchResult>& selectedVideo() const { return m_selected; }
    const std::optional<YtDlpVideoInfo>& videoDetail() const { return m_detail; }
    bool isLoadingDetail() const { return m_loadingDetail; }
    const std::optional<QString>& detailError() const { return m_detailError; }
    void setDetailServices(YouTubeExploreDetailServices services) { m_detailServices = std::move(services); }

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> loadVideoDetail(QString url);
    void resetSelection();

    std::shared_ptr<YouTubeSearchNotifier> m_search;
    ExploreMode m_mode = ExploreMode::discovery;
    YouTubeExploreDetailServices m_detailServices;
    std::optional<YouTubeSearchResult> m_selected;
    std::optional<YtDlpVideoInfo> m_detail;
    bool m_loadingDetail = false;
    std::optional<QString> m_detailError;
};
extern const Provider<YouTubeExploreNotifier> youtubeExploreProvider;

} // namespace tarvo

#pragma once

#include "core/binaries/binary_providers.h"
#include "core/providers/provider_container.h"
#include "features/youtube_channel/domain/channel_info.h"
#include "features/youtube_search/data/youtube_charts_service.h"
#include "features/youtube_search/data/youtube_search_repository.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// What search takes from other subsystems; the composition root fills it. Left empty: no proxy
// and no channel details.
struct YouTubeSearchServices {
    std::function<std::optional<QString>()> proxyUrl;
    std::function<QCoro::Task<Result<ChannelInfo>>(QString url, std::optional<QString> proxyUrl)> channelMetadata;
    YouTubeChartsEndpoints charts;
};
extern const Provider<YouTubeSearchServices> youtubeSearchServicesProvider;

// Fails with "yt-dlp binary not found" when yt-dlp never appears.
extern const Provider<AsyncValue<std::shared_ptr<YouTubeSearchRepository>>> youtubeSearchRepositoryProvider;
// The explore screen's search, as long-lived as the container.
extern const Provider<YouTubeSearchNotifier> youtubeSearchProvider;

// A search of its own for each search sheet, gone with the sheet.
using YouTubeSearchNotifierFactory = std::function<std::shared_ptr<YouTubeSearchNotifier>()>;
extern const Provider<YouTubeSearchNotifierFactory> youtubeSearchDialogProvider;

enum class ExploreMode { discovery, searchResults };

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

Q_SIGNALS:
    void stateChanged();

private:
    std::shared_ptr<YouTubeSearchNotifier> m_search;
    ExploreMode m_mode = ExploreMode::discovery;
};
extern const Provider<YouTubeExploreNotifier> youtubeExploreProvider;

} // namespace tarvo

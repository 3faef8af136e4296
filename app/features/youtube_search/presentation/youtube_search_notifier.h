#pragma once

#include "core/errors/result.h"
#include "core/utils/clock.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/youtube_search/data/youtube_search_repository.h"
#include "features/youtube_search/domain/youtube_search_filters.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// One YouTube search as a screen shows it: what was fetched, what passes the filters, paging.
struct YouTubeSearchState {
    QString query;
    QList<YouTubeSearchResult> allResults;
    QList<YouTubeSearchResult> results;
    bool isLoading = false;
    bool isLoadingMore = false;
    bool hasMore = true;
    std::optional<QString> error;
    int currentPage = 0;
    int rawFetchedCount = 0;
    YouTubeSearchFilters filters;
    bool channelsOnly = false;

    bool operator==(const YouTubeSearchState&) const = default;
};

// Searches through the search repository, pages by asking again for more, filters locally and
// drops answers of searches that were superseded. A query that names a channel puts that channel
// first, even when the search fails.
class YouTubeSearchNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    struct Dependencies {
        // Waits for the repository (it needs yt-dlp); throws when it cannot be had.
        std::function<QCoro::Task<std::shared_ptr<YouTubeSearchRepository>>()> repository;
        std::function<std::optional<QString>()> proxyResolver;
        // The channel's own details, for the channel a query names.
        std::function<QCoro::Task<Result<ChannelInfo>>(QString url, std::optional<QString> proxyUrl)> channelMetadata;
        std::shared_ptr<Clock> clock;
    };

    explicit YouTubeSearchNotifier(Dependencies dependencies, QObject* parent = nullptr);
    ~YouTubeSearchNotifier() override;

    const YouTubeSearchState& state() const { return m_state; }

    QCoro::Task<> search(QString query, bool channelsOnly = false);
    QCoro::Task<> loadMore();
    void updateFilters(YouTubeSearchFilters filters);
    void clear();
    void clearError();
    void dispose() { m_disposed = true; }

    // The channel page a query names ("@handle", a YouTube channel address), or none.
    static std::optional<QString> channelSearchUrlForQuery(const QString& query);
    // The list with the leading channel kept first and the rest filtered and sorted.
    static QList<YouTubeSearchResult> applyFilters(const QList<YouTubeSearchResult>& list,
                                                   const YouTubeSearchFilters& filters, const QDateTime& now);
    static bool sameChannelResult(const YouTubeSearchResult& a, const YouTubeSearchResult& b);
    static YouTubeSearchResult channelResultFromMetadata(const ChannelInfo& info, const QString& url,
                                                         const QList<YouTubeSearchResult>& results);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(YouTubeSearchState next);
    bool isStale(int serial, const QString& query) const;
    QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> repository();
    QCoro::Task<Result<QList<YouTubeSearchResult>>> fetch(bool channelsOnly, QString query, int count,
                                                          std::optional<QString> proxy);
    bool completeWithChannelLeadFallback(const QString& query, int serial, std::optional<QString> proxy);
    QCoro::Task<> refreshChannelLeadMetadata(QString query, int serial, QList<YouTubeSearchResult> results,
                                             std::optional<QString> proxy);
    QDateTime now() const;

    Dependencies m_deps;
    YouTubeSearchState m_state;
    std::shared_ptr<YouTubeSearchRepository> m_repository;
    std::optional<QString> m_lastProxyUrl;
    bool m_disposed = false;
    int m_requestSerial = 0;
};

// One channel result per channel of a result list, in order of first appearance.
QList<YouTubeSearchResult> channelSearchResults(const QList<YouTubeSearchResult>& results);

// The handle, id, user or custom name a channel address names ("@name" without its sign), or none.
std::optional<QString> youtubeChannelTokenFromUrl(const QString& url);

} // namespace tarvo

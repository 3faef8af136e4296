#pragma once

#include "core/utils/clock.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace tarvo {

class ExploreFeed;
struct YouTubeResultDownloads;
class RecentSearchesNotifier;
class YouTubeSearchResultItem;
class WebViewFactory;
class YouTubeExploreFeeds;

struct YouTubeDiscoveryInputs {
    std::shared_ptr<YouTubeExploreFeeds> feeds;
    std::shared_ptr<RecentSearchesNotifier> recentSearches;
    // Puts the words into the explore screen's field and searches them.
    std::function<void(QString query)> onSearch;
    std::function<void(QString url)> onDownloadUrl;
    std::shared_ptr<Clock> clock = systemClock();
    std::shared_ptr<const YouTubeResultDownloads> downloads;
    // The web views a video's preview plays in; none: the preview offers the browser only.
    std::function<QCoro::Task<WebViewFactory*>()> previewWebViews;
};

// What the explore screen shows before a search: the category chips, the recent searches, and
// the videos of the chosen category, else the day's mixed feed or the trending chart, else the
// popular topics.
class YouTubeDiscoveryView : public QWidget {
    Q_OBJECT
public:
    // Label and translation key of each category and popular topic, in the order shown.
    static const QList<QPair<QString, QString>>& categories();
    static const QList<QPair<QString, QString>>& popularTopics();

    explicit YouTubeDiscoveryView(YouTubeDiscoveryInputs inputs, QWidget* parent = nullptr);

Q_SIGNALS:
    void rebuilt();

private:
    void rebuild();
    void scheduleRebuild();
    void addRecentSearches(QVBoxLayout* column);
    void addVideoSection(QVBoxLayout* column);
    void addVideos(QVBoxLayout* column, const QString& title, bool refreshing, const QList<YouTubeSearchResult>& videos);
    enum class DiscoveryStatus { loading, empty, failed };
    void addStatus(QVBoxLayout* column, const QString& title, DiscoveryStatus status, const std::function<void()>& retry);
    void addPopularTopics(QVBoxLayout* column);
    void watch(ExploreFeed& feed);
    // The video rows of the page being rebuilt, by address: a row that shows the same video again
    // is kept, with its download guard and preparing state, instead of being made anew.
    QHash<QString, QPointer<YouTubeSearchResultItem>> m_keptRows;

    YouTubeDiscoveryInputs m_inputs;
    QWidget* m_body = nullptr;
    bool m_rebuildPending = false;
};

} // namespace tarvo

#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"
#include "features/youtube_search/domain/entities/youtube_charts_endpoints.h"

#include <QDate>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class YouTubeSearchRepository;

// One list the discovery page shows: its last value (still given while it reloads and after a
// failed reload), whether it is loading and whether its last load failed.
struct ExploreFeedReading {
    QList<YouTubeSearchResult> value;
    bool loading = false;
    bool failed = false;
};

// A list computed on first use and kept until it is invalidated; a reload keeps the old value.
class ExploreFeed : public QObject {
    Q_OBJECT
public:
    using Compute = std::function<QCoro::Task<QList<YouTubeSearchResult>>()>;
    explicit ExploreFeed(Compute compute, QObject* parent = nullptr);

    const ExploreFeedReading& reading() const { return m_reading; }
    // Starts the first load; later calls do nothing until invalidate().
    void ensureLoaded();
    void invalidate();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load(int serial);

    Compute m_compute;
    ExploreFeedReading m_reading;
    bool m_started = false;
    int m_serial = 0;
};

// What the discovery feeds take; the composition root fills the proxy and the charts' hosts.
struct YouTubeExploreFeedServices {
    std::function<QCoro::Task<std::shared_ptr<YouTubeSearchRepository>>()> repository;
    std::function<std::optional<QString>()> proxyUrl;
    YouTubeChartsEndpoints charts;
    std::shared_ptr<Clock> clock;
    // The system locale's two-letter country, or none.
    std::function<std::optional<QString>()> localeCountry;
};

// The discovery page's lists: the trending chart, the day's mixed feed of the explore topics,
// the videos of each category, and the category the user picked.
class YouTubeExploreFeeds : public QObject {
    Q_OBJECT
public:
    static constexpr int kMixedFeedPerTopic = 12;
    static constexpr int kCategoryResults = 30;

    explicit YouTubeExploreFeeds(YouTubeExploreFeedServices services, QObject* parent = nullptr);

    ExploreFeed& trending() { return *m_trending; }
    ExploreFeed& mixedFeed() { return *m_mixedFeed; }
    ExploreFeed& category(const QString& label);

    const std::optional<QString>& selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(std::optional<QString> label);

    // "Music", "Gaming", ... in the rotation's order.
    static const QStringList& exploreTopics();
    // The four topics of a day: they move on by four each day and repeat every five days.
    static QStringList topicsForDay(const QDate& day);
    // Position by position across the lists in their order, each id once.
    static QList<YouTubeSearchResult> mergeRoundRobin(const QList<QList<YouTubeSearchResult>>& lists);
    // The charts' country: the trace page's, else the locale's, else "US".
    static QString chartsCountry(const std::optional<QString>& traced, const std::optional<QString>& locale);

Q_SIGNALS:
    void selectedCategoryChanged();

private:
    QCoro::Task<QList<YouTubeSearchResult>> loadTrending();
    QCoro::Task<QList<YouTubeSearchResult>> loadMixedFeed();
    QCoro::Task<QList<YouTubeSearchResult>> loadCategory(QString label);

    YouTubeExploreFeedServices m_services;
    ExploreFeed* m_trending = nullptr;
    ExploreFeed* m_mixedFeed = nullptr;
    QHash<QString, ExploreFeed*> m_categories;
    std::optional<QString> m_selectedCategory;
};

extern const Provider<YouTubeExploreFeeds> youtubeExploreFeedsProvider;

} // namespace tarvo

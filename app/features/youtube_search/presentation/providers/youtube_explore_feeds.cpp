#include "features/youtube_search/presentation/providers/youtube_explore_feeds.h"

#include "core/utils/clock_provider.h"
#include "features/youtube_search/data/youtube_charts_service.h"
#include "features/youtube_search/data/youtube_search_repository.h"
#include "features/youtube_search/presentation/providers/youtube_search_providers.h"

#include <QLocale>
#include <QPointer>
#include <QSet>

#include <vector>

namespace tarvo {

ExploreFeed::ExploreFeed(Compute compute, QObject* parent) : QObject(parent), m_compute(std::move(compute)) {}

void ExploreFeed::ensureLoaded()
{
    if (m_started)
        return;
    m_started = true;
    load(++m_serial);
}

void ExploreFeed::invalidate()
{
    m_started = false;
    ensureLoaded();
}

QCoro::Task<> ExploreFeed::load(int serial)
{
    QPointer<ExploreFeed> self(this);
    m_reading.loading = true;
    Q_EMIT changed();
    QList<YouTubeSearchResult> value;
    bool failed = false;
    try {
        QCoro::Task<QList<YouTubeSearchResult>> computing = m_compute();
        value = co_await computing;
    } catch (...) {
        failed = true;
    }
    if (!self || serial != m_serial)
        co_return;
    m_reading.loading = false;
    m_reading.failed = failed;
    if (!failed)
        m_reading.value = value;
    Q_EMIT changed();
}

YouTubeExploreFeeds::YouTubeExploreFeeds(YouTubeExploreFeedServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    m_trending = new ExploreFeed([this] { return loadTrending(); }, this);
    m_mixedFeed = new ExploreFeed([this] { return loadMixedFeed(); }, this);
}

ExploreFeed& YouTubeExploreFeeds::category(const QString& label)
{
    if (ExploreFeed* known = m_categories.value(label))
        return *known;
    auto* feed = new ExploreFeed([this, label] { return loadCategory(label); }, this);
    m_categories.insert(label, feed);
    return *feed;
}

void YouTubeExploreFeeds::setSelectedCategory(std::optional<QString> label)
{
    if (label == m_selectedCategory)
        return;
    m_selectedCategory = std::move(label);
    Q_EMIT selectedCategoryChanged();
}

const QStringList& YouTubeExploreFeeds::exploreTopics()
{
    static const QStringList topics{QStringLiteral("Music"),   QStringLiteral("Gaming"),  QStringLiteral("Football"),
                                    QStringLiteral("Tech"),    QStringLiteral("Cooking"), QStringLiteral("Travel"),
                                    QStringLiteral("Science"), QStringLiteral("Funny"),   QStringLiteral("Workout"),
                                    QStringLiteral("Drawing")};
    return topics;
}

QStringList YouTubeExploreFeeds::topicsForDay(const QDate& day)
{
    const qint64 days = QDate(2020, 1, 1).daysTo(day);
    const qint64 count = exploreTopics().size();
    QStringList chosen;
    for (qint64 i = 0; i < 4; ++i)
        chosen << exploreTopics().at(int((((4 * days + i) % count) + count) % count));
    return chosen;
}

QList<YouTubeSearchResult> YouTubeExploreFeeds::mergeRoundRobin(const QList<QList<YouTubeSearchResult>>& lists)
{
    qsizetype longest = 0;
    for (const auto& list : lists)
        longest = std::max(longest, list.size());
    QList<YouTubeSearchResult> merged;
    QSet<QString> taken;
    for (qsizetype position = 0; position < longest; ++position)
        for (const auto& list : lists)
            if (position < list.size() && !taken.contains(list.at(position).id)) {
                taken.insert(list.at(position).id);
                merged << list.at(position);
            }
    return merged;
}

QString YouTubeExploreFeeds::chartsCountry(const std::optional<QString>& traced, const std::optional<QString>& locale)
{
    if (traced)
        return *traced;
    if (locale && locale->size() == 2)
        return locale->toUpper();
    return QStringLiteral("US");
}

namespace {

QList<YouTubeSearchResult> exploreVideosOnly(const Result<QList<YouTubeSearchResult>>& answer)
{
    QList<YouTubeSearchResult> videos;
    if (const QList<YouTubeSearchResult>* list = answer.dataOrNull())
        for (const YouTubeSearchResult& result : *list)
            if (!result.isChannel())
                videos << result;
    return videos;
}

std::optional<QString> exploreProxy(const YouTubeExploreFeedServices& services)
{
    return services.proxyUrl ? services.proxyUrl() : std::nullopt;
}

} // namespace

QCoro::Task<QList<YouTubeSearchResult>> YouTubeExploreFeeds::loadTrending()
{
    const YouTubeExploreFeedServices services = m_services;
    const std::optional<QString> proxy = exploreProxy(services);
    const YouTubeChartsService charts(services.charts, proxy);
    QCoro::Task<std::optional<QString>> tracing = charts.detectRegion();
    const std::optional<QString> traced = co_await tracing;
    const QString country = chartsCountry(traced, services.localeCountry ? services.localeCountry() : std::nullopt);
    QCoro::Task<QList<YouTubeSearchResult>> charting = charts.trendingVideos(country);
    const QList<YouTubeSearchResult> chart = co_await charting;
    if (!chart.isEmpty())
        co_return chart;
    QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> waiting = services.repository();
    const std::shared_ptr<YouTubeSearchRepository> repository = co_await waiting;
    QCoro::Task<Result<QList<YouTubeSearchResult>>> asking = repository->trending(proxy);
    const Result<QList<YouTubeSearchResult>> answer = co_await asking;
    const QList<YouTubeSearchResult>* list = answer.dataOrNull();
    co_return list ? *list : QList<YouTubeSearchResult>{};
}

QCoro::Task<QList<YouTubeSearchResult>> YouTubeExploreFeeds::loadMixedFeed()
{
    const YouTubeExploreFeedServices services = m_services;
    const QDate today = services.clock ? services.clock->now().date() : QDate::currentDate();
    QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> waiting = services.repository();
    const std::shared_ptr<YouTubeSearchRepository> repository = co_await waiting;
    const std::optional<QString> proxy = exploreProxy(services);
    // The four searches run at once and are joined.
    std::vector<QCoro::Task<Result<QList<YouTubeSearchResult>>>> searches;
    for (const QString& topic : topicsForDay(today))
        searches.push_back(repository->search(topic, kMixedFeedPerTopic, proxy));
    QList<QList<YouTubeSearchResult>> lists;
    for (auto& search : searches) {
        const Result<QList<YouTubeSearchResult>> answer = co_await search;
        lists << exploreVideosOnly(answer);
    }
    co_return mergeRoundRobin(lists);
}

QCoro::Task<QList<YouTubeSearchResult>> YouTubeExploreFeeds::loadCategory(QString label)
{
    const YouTubeExploreFeedServices services = m_services;
    QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> waiting = services.repository();
    const std::shared_ptr<YouTubeSearchRepository> repository = co_await waiting;
    QCoro::Task<Result<QList<YouTubeSearchResult>>> asking = repository->search(label, kCategoryResults, exploreProxy(services));
    const Result<QList<YouTubeSearchResult>> answer = co_await asking;
    co_return exploreVideosOnly(answer);
}

const Provider<YouTubeExploreFeeds> youtubeExploreFeedsProvider{
    [](ProviderRef& ref) {
        auto repositories = ref.readShared(youtubeSearchRepositoryProvider);
        const YouTubeSearchServices search = ref.read(youtubeSearchServicesProvider);
        YouTubeExploreFeedServices services;
        services.repository = [repositories] { return repositories->get(); };
        services.proxyUrl = search.proxyUrl;
        services.charts = search.charts;
        services.clock = ref.readShared(clockProvider);
        services.localeCountry = []() -> std::optional<QString> {
            const QLocale::Territory territory = QLocale::system().territory();
            if (territory == QLocale::AnyTerritory)
                return std::nullopt;
            const QString code = QLocale::territoryToCode(territory);
            return code.size() == 2 ? std::optional<QString>(code.toUpper()) : std::nullopt;
        };
        return std::make_shared<YouTubeExploreFeeds>(std::move(services));
    },
    "youtubeExploreFeedsProvider"};

} // namespace tarvo

#include "features/youtube_search/presentation/providers/youtube_search_providers.h"

#include "core/binaries/yt_dlp_tools.h"
#include "core/errors/app_exception.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "features/youtube_search/data/youtube_charts_service.h"
#include "features/youtube_search/data/youtube_search_repository.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"
#include "features/youtube_search/presentation/youtube_search_result_item.h"

#include <QDebug>
#include <QPointer>

namespace tarvo {

const Provider<YouTubeExploreDetailServices> youtubeExploreDetailServicesProvider{
    [](ProviderRef&) { return std::make_shared<YouTubeExploreDetailServices>(); }, "youtubeExploreDetailServicesProvider"};

const Provider<YouTubeSearchServices> youtubeSearchServicesProvider{
    [](ProviderRef&) { return std::make_shared<YouTubeSearchServices>(); }, "youtubeSearchServicesProvider"};

const Provider<AsyncValue<std::shared_ptr<YouTubeSearchRepository>>> youtubeSearchRepositoryProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        return ytDlpRepositoryValue<YouTubeSearchRepository>(ref, [clock](const YtDlpRepositoryTools& tools) {
            return std::make_shared<YouTubeSearchRepository>(tools.ytdlp, tools.deno, clock);
        });
    },
    "youtubeSearchRepositoryProvider"};

namespace {

YouTubeSearchNotifier::Dependencies searchNotifierDependencies(ProviderRef& ref)
{
    auto repositories = ref.readShared(youtubeSearchRepositoryProvider);
    const YouTubeSearchServices services = ref.read(youtubeSearchServicesProvider);
    YouTubeSearchNotifier::Dependencies deps;
    deps.repository = [repositories] { return repositories->get(); };
    deps.proxyResolver = services.proxyUrl;
    deps.channelMetadata = services.channelMetadata;
    deps.clock = ref.readShared(clockProvider);
    return deps;
}

} // namespace

const Provider<YouTubeSearchNotifier> youtubeSearchProvider{
    [](ProviderRef& ref) { return std::make_shared<YouTubeSearchNotifier>(searchNotifierDependencies(ref)); },
    "youtubeSearchProvider"};

const Provider<YouTubeResultDownloads> youtubeResultDownloadsProvider{
    [](ProviderRef&) { return std::make_shared<YouTubeResultDownloads>(); }, "youtubeResultDownloadsProvider"};

const Provider<YouTubeSearchNotifierFactory> youtubeSearchDialogProvider{
    [](ProviderRef& ref) {
        const YouTubeSearchNotifier::Dependencies deps = searchNotifierDependencies(ref);
        return std::make_shared<YouTubeSearchNotifierFactory>(
            [deps] { return std::make_shared<YouTubeSearchNotifier>(deps); });
    },
    "youtubeSearchDialogProvider"};

YouTubeExploreNotifier::YouTubeExploreNotifier(std::shared_ptr<YouTubeSearchNotifier> search, QObject* parent)
    : QObject(parent), m_search(std::move(search))
{
}

void YouTubeExploreNotifier::resetSelection()
{
    m_selected.reset();
    m_detail.reset();
    m_loadingDetail = false;
    m_detailError.reset();
}

void YouTubeExploreNotifier::switchToSearch(const QString& query, bool channelsOnly)
{
    if (query.trimmed().isEmpty())
        return;
    m_mode = ExploreMode::searchResults;
    resetSelection();
    Q_EMIT stateChanged();
    m_search->search(query, channelsOnly);
}

void YouTubeExploreNotifier::backToDiscovery()
{
    m_mode = ExploreMode::discovery;
    resetSelection();
    Q_EMIT stateChanged();
    m_search->clear();
}

void YouTubeExploreNotifier::selectVideo(const YouTubeSearchResult& result)
{
    const bool video = !result.isChannel();
    m_selected = result;
    m_detail.reset();
    m_detailError.reset();
    m_loadingDetail = video && bool(m_detailServices.extractInfo);
    Q_EMIT stateChanged();
    if (m_loadingDetail)
        loadVideoDetail(result.url);
}

void YouTubeExploreNotifier::clearSelection()
{
    resetSelection();
    Q_EMIT stateChanged();
}

QCoro::Task<> YouTubeExploreNotifier::loadVideoDetail(QString url)
{
    QPointer<YouTubeExploreNotifier> self(this);
    QCoro::Task<ExploreDetailOutcome> loading = loadExploreVideoDetail(m_detailServices, url);
    const ExploreDetailOutcome outcome = co_await loading;
    // Another video was selected, or the selection cleared, meanwhile.
    if (!self || !m_selected || m_selected->url != url)
        co_return;
    m_loadingDetail = false;
    if (outcome.info) {
        qDebug().noquote() << QStringLiteral("✅ [YouTubeExplore] Detail loaded via ") + outcome.label;
        m_detail = outcome.info;
        m_detailError.reset();
    } else {
        qDebug().noquote() << QStringLiteral("❌ [YouTubeExplore] Detail load exhausted cookies + client chain after ") +
                                  outcome.label + QStringLiteral(": ") + outcome.error;
        m_detailError = outcome.error.isEmpty() ? QStringLiteral("Unknown error") : outcome.error;
    }
    Q_EMIT stateChanged();
}

namespace {

bool exploreLadderMovesOn(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const YtDlpException& e) {
        return e.type() == YtDlpErrorType::loginRequired || e.type() == YtDlpErrorType::botWall ||
               e.type() == YtDlpErrorType::formatNotAvailable;
    } catch (...) {
        return false;
    }
}

QString exploreLadderErrorType(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const YtDlpException& e) {
        return QStringLiteral("YtDlpException(") + name(e.type()) + QLatin1Char(')');
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

QString exploreLadderErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

QCoro::Task<ExploreDetailOutcome> loadExploreVideoDetail(YouTubeExploreDetailServices services, QString url)
{
    const std::optional<QString> proxy = services.proxyUrl ? services.proxyUrl() : std::nullopt;
    std::optional<QString> browser = services.cookiesFromBrowser ? services.cookiesFromBrowser() : std::nullopt;
    const bool browserChosen = browser.has_value();
    std::exception_ptr lastError;
    const auto attempt = [&](ExploreDetailAttempt step) -> QCoro::Task<std::optional<YtDlpVideoInfo>> {
        YtDlpExtractOptions options;
        options.cookiesFromBrowser = step.cookiesFromBrowser;
        options.extractorClient = step.extractorClient;
        options.proxyUrl = proxy;
        options.timeoutSecs = step.timeoutSecs;
        try {
            QCoro::Task<YtDlpVideoInfo> extracting = services.extractInfo(url, options);
            YtDlpVideoInfo info = co_await extracting;
            co_return info;
        } catch (...) {
            lastError = std::current_exception();
        }
        co_return std::nullopt;
    };

    QString label = QStringLiteral("ios,web (default)");
    QCoro::Task<std::optional<YtDlpVideoInfo>> first = attempt({std::nullopt, browser, ExploreDetailAttempt::kFirstStepTimeoutSecs, label});
    std::optional<YtDlpVideoInfo> info = co_await first;
    if (!info && !browserChosen && services.cookiesFromBrowserFallbackChain) {
        for (const QString& fallback : services.cookiesFromBrowserFallbackChain()) {
            if (info || !exploreLadderMovesOn(lastError))
                break;
            label = QStringLiteral("ios,web + cookies=") + fallback;
            qDebug().noquote() << QStringLiteral("🔄 [YouTubeExplore] Retrying detail load with cookies-from-browser=") + fallback +
                                      QStringLiteral(" after ") + exploreLadderErrorType(lastError);
            QCoro::Task<std::optional<YtDlpVideoInfo>> trying = attempt({std::nullopt, fallback, ExploreDetailAttempt::kFirstStepTimeoutSecs, label});
            info = co_await trying;
            if (info)
                browser = fallback;
        }
    }
    static const QList<QPair<QString, int>> clients{{QStringLiteral("mweb,web"), 45},
                                                    {QStringLiteral("android"), 60},
                                                    {QStringLiteral("android_creator"), 75},
                                                    {QStringLiteral("tv_embedded"), 90}};
    for (qsizetype i = 0; i < clients.size() && !info && exploreLadderMovesOn(lastError); ++i) {
        label = clients.at(i).first;
        qDebug().noquote() << QStringLiteral("🔄 [YouTubeExplore] Switching to player_client=") + label +
                                  QStringLiteral(" (attempt %1/5) after ").arg(i + 2) + exploreLadderErrorType(lastError);
        // A browser's cookies only when one was chosen: a fallback browser that answered ends the ladder.
        const std::optional<QString> cookies = browserChosen ? browser : std::nullopt;
        QCoro::Task<std::optional<YtDlpVideoInfo>> trying = attempt({label, cookies, clients.at(i).second, label});
        info = co_await trying;
    }
    ExploreDetailOutcome outcome;
    outcome.info = info;
    outcome.label = label;
    if (!info)
        outcome.error = lastError ? exploreLadderErrorText(lastError) : QString();
    co_return outcome;
}

const Provider<YouTubeExploreNotifier> youtubeExploreProvider{
    [](ProviderRef& ref) {
        auto explore = std::make_shared<YouTubeExploreNotifier>(ref.readShared(youtubeSearchProvider));
        explore->setDetailServices(ref.read(youtubeExploreDetailServicesProvider));
        return explore;
    },
    "youtubeExploreProvider"};

} // namespace tarvo

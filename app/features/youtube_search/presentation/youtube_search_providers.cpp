/*
 * Builds the search feature's objects from the provider container. The repository is made by a
 * coroutine that waits for the yt-dlp path, and notifiers receive a function that asks for it, so
 * a notifier can exist before that path is known. The long-lived search and the dialog factory
 * draw on the same dependency helper. The explore notifier holds the long-lived search and keeps
 * the screen's mode beside it.
 */
#include "features/youtube_search/presentation/youtube_search_providers.h"

#include "core/errors/app_exception.h"
#include "core/utils/clock_provider.h"

namespace tarvo {

namespace {

QCoro::Task<std::shared_ptr<YouTubeSearchRepository>>
buildSearchRepository(std::shared_ptr<QCoro::Task<std::optional<QString>>> ytdlp,
                      std::shared_ptr<AsyncValue<std::optional<QString>>> deno, std::shared_ptr<Clock> clock)
{
    // A QCoro task can be moved but not copied, so it travels in a shared_ptr that the capturing
    // lambda can copy. Moving it out empties that holder, so the task can be taken once per
    // provider value.
    QCoro::Task<std::optional<QString>> waiting = std::move(*ytdlp);
    const std::optional<QString> path = co_await std::move(waiting);
    if (!path)
        throw Exception(QStringLiteral("yt-dlp binary not found"));
    // Deno is optional: an empty path is passed on, where an empty yt-dlp path throws.
    QCoro::Task<std::optional<QString>> denoWaiting = deno->get();
    const std::optional<QString> denoPath = co_await denoWaiting;
    co_return std::make_shared<YouTubeSearchRepository>(*path, denoPath, clock);
}

} // namespace

const Provider<YouTubeSearchServices> youtubeSearchServicesProvider{
    [](ProviderRef&) { return std::make_shared<YouTubeSearchServices>(); }, "youtubeSearchServicesProvider"};

const Provider<AsyncValue<std::shared_ptr<YouTubeSearchRepository>>> youtubeSearchRepositoryProvider{
    [](ProviderRef& ref) {
        auto deno = ref.readShared(binaryPathProvider(BinaryType::deno));
        auto ytdlp = std::make_shared<QCoro::Task<std::optional<QString>>>(awaitBinaryPath(ref));
        std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        return std::make_shared<AsyncValue<std::shared_ptr<YouTubeSearchRepository>>>(
            [ytdlp, deno, clock] { return buildSearchRepository(ytdlp, deno, clock); });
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

const Provider<YouTubeSearchNotifierFactory> youtubeSearchDialogProvider{
    [](ProviderRef& ref) {
        // The dependencies are read once; each call of the factory makes a new notifier from a
        // copy. Dialogs thus share the repository's AsyncValue but not a notifier.
        const YouTubeSearchNotifier::Dependencies deps = searchNotifierDependencies(ref);
        return std::make_shared<YouTubeSearchNotifierFactory>(
            [deps] { return std::make_shared<YouTubeSearchNotifier>(deps); });
    },
    "youtubeSearchDialogProvider"};

YouTubeExploreNotifier::YouTubeExploreNotifier(std::shared_ptr<YouTubeSearchNotifier> search, QObject* parent)
    : QObject(parent), m_search(std::move(search))
{
}

void YouTubeExploreNotifier::switchToSearch(const QString& query, bool channelsOnly)
{
    // Listeners hear of a mode change before the search starts. A second search while results show
    // emits nothing here but still runs.
    if (m_mode != ExploreMode::searchResults) {
        m_mode = ExploreMode::searchResults;
        Q_EMIT stateChanged();
    }
    m_search->search(query, channelsOnly);
}

void YouTubeExploreNotifier::backToDiscovery()
{
    m_search->clear();
    if (m_mode != ExploreMode::discovery) {
        m_mode = ExploreMode::discovery;
        Q_EMIT stateChanged();
    }
}

const Provider<YouTubeExploreNotifier> youtubeExploreProvider{
    [](ProviderRef& ref) { return std::make_shared<YouTubeExploreNotifier>(ref.readShared(youtubeSearchProvider)); },
    "youtubeExploreProvider"};

} // namespace tarvo

/*
 * Builds the shared objects behind the playlist screens: the execution repository, the yt-dlp
 * listing repository and three database queries. Each watch query is taken from the execution
 * repository and started before its provider hands it out, so a reader gets a running query. The
 * listing repository comes wrapped in an AsyncValue because its tools may still be awaited;
 * playlistListingThrough turns that wrapper into a plain fetch function that waits for the
 * repository and then asks it for a range of entries.
 */
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"

#include "core/binaries/yt_dlp_tools.h"
#include "core/errors/app_exception.h"
#include "features/youtube_playlist/data/playlist_execution_repository_impl.h"
#include "features/youtube_playlist/data/youtube_playlist_repository.h"

namespace tarvo {

const Provider<PlaylistExecutionRepository> playlistExecutionRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<PlaylistExecutionRepository> {
        return std::make_shared<PlaylistExecutionRepositoryImpl>(ref.readShared(db::databaseProvider));
    },
    "playlistExecutionRepositoryProvider"};

namespace {

// Takes over the query from the repository and starts it before anyone else holds it, so callers
// must not start it again.
std::shared_ptr<db::WatchQuery> ytplStarted(std::unique_ptr<db::WatchQuery> query)
{
    std::shared_ptr<db::WatchQuery> shared(std::move(query));
    shared->start();
    return shared;
}

} // namespace

const Provider<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> youtubePlaylistRepositoryProvider{
    [](ProviderRef& ref) {
        // Read while the provider builds, then captured by value: a repository keeps the cookie
        // source it was built with for its whole life.
        const std::optional<QString> cookies = ref.read(playlistListingCookiesFromBrowserProvider);
        return ytDlpRepositoryValue<YouTubePlaylistRepository>(ref, [cookies](const YtDlpRepositoryTools& tools) {
            return std::make_shared<YouTubePlaylistRepository>(tools.ytdlp, cookies, tools.deno);
        });
    },
    "youtubePlaylistRepositoryProvider"};

const Provider<db::WatchQuery> playlistExecutionSessionsProvider{
    [](ProviderRef& ref) { return ytplStarted(ref.read(playlistExecutionRepositoryProvider).watchSessions()); },
    "playlistExecutionSessionsProvider"};

const Provider<db::WatchQuery> pendingItemExecutionsProvider{
    [](ProviderRef& ref) {
        return ytplStarted(ref.read(playlistExecutionRepositoryProvider).watchPendingItemSessions());
    },
    "pendingItemExecutionsProvider"};

const Provider<db::WatchQuery> playlistExecutionHistorySummariesProvider{
    [](ProviderRef& ref) {
        return ytplStarted(ref.read(playlistExecutionRepositoryProvider).watchHistorySummaries());
    },
    "playlistExecutionHistorySummariesProvider"};

namespace {

// The parameters are taken by value because the coroutine may be suspended long after its caller
// has returned; references would dangle by then.
QCoro::Task<Result<PlaylistListing>> yppListing(std::shared_ptr<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> listing,
                                                QString url, int startIndex, int endIndex,
                                                std::optional<PlaylistAuthentication> authentication,
                                                std::optional<QString> proxyUrl)
{
    // This local shared pointer keeps the repository alive until the fetch ends, even if the
    // provider replaces it meanwhile.
    std::shared_ptr<YouTubePlaylistRepository> repository;
    try {
        QCoro::Task<std::shared_ptr<YouTubePlaylistRepository>> building = listing->get();
        repository = co_await std::move(building);
    } catch (const std::exception& e) {
        // A repository that could not be built becomes a failed Result with readable text. The
        // fetch below is outside the try, so an exception thrown there goes on to the awaiting
        // caller.
        co_return Result<PlaylistListing>::failure(Exception(readableMessage(e)));
    }
    QCoro::Task<Result<PlaylistListing>> fetching =
        repository->getPlaylistInfo(url, startIndex, endIndex, authentication, proxyUrl);
    co_return co_await std::move(fetching);
}

} // namespace

FetchPlaylist playlistListingThrough(std::shared_ptr<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> listing)
{
    // The lambda is not a coroutine itself: it passes its capture on as an argument, so the
    // running fetch does not depend on the lambda staying alive.
    return [listing](QString url, int startIndex, int endIndex, std::optional<PlaylistAuthentication> authentication,
                     std::optional<QString> proxyUrl) {
        return yppListing(listing, std::move(url), startIndex, endIndex, std::move(authentication), std::move(proxyUrl));
    };
}

} // namespace tarvo

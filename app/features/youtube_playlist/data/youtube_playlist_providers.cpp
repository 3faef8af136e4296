/*
 * Wires the playlist listing repository and three live database queries into providers. The
 * listing repository is built asynchronously from binary paths and a cookie setting, and
 * playlistListingThrough wraps it in a plain function that waits for the build before fetching.
 * Build exceptions derived from std::exception become failed results there. The query providers
 * share one helper that starts each query before handing it out.
 */
#include "features/youtube_playlist/data/youtube_playlist_providers.h"

#include "core/errors/app_exception.h"

namespace tarvo {

namespace {

QCoro::Task<std::shared_ptr<YouTubePlaylistRepository>>
buildYouTubePlaylistRepository(std::shared_ptr<QCoro::Task<std::optional<QString>>> ytdlp,
                               std::shared_ptr<AsyncValue<std::optional<QString>>> deno,
                               std::optional<QString> cookiesFromBrowser)
{
    // The task is move-only and can be consumed once, so it is moved out of the shared holder into
    // the coroutine frame, where it survives suspension.
    QCoro::Task<std::optional<QString>> waiting = std::move(*ytdlp);
    const std::optional<QString> path = co_await std::move(waiting);
    // yt-dlp is mandatory and its absence stops the build before deno is awaited; a missing deno
    // path is passed on as an empty optional.
    if (!path)
        throw Exception(QStringLiteral("yt-dlp binary not found"));
    const std::optional<QString> denoPath = co_await deno->get();
    co_return std::make_shared<YouTubePlaylistRepository>(*path, cookiesFromBrowser, denoPath);
}

// Takes over sole ownership and turns it into shared ownership. Starting happens here, so the
// providers never publish an unstarted query.
std::shared_ptr<db::WatchQuery> ytplStarted(std::unique_ptr<db::WatchQuery> query)
{
    std::shared_ptr<db::WatchQuery> shared(std::move(query));
    shared->start();
    return shared;
}

} // namespace

const Provider<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> youtubePlaylistRepositoryProvider{
    [](ProviderRef& ref) {
        // Everything needed from ref is read now, because the lambda below may run after this
        // function has returned and must not hold the reference.
        auto deno = ref.readShared(binaryPathProvider(BinaryType::deno));
        const std::optional<QString> cookies = ref.read(playlistListingCookiesFromBrowserProvider);
        // The shared_ptr keeps the lambda copyable although the task inside it is not.
        auto ytdlp = std::make_shared<QCoro::Task<std::optional<QString>>>(awaitBinaryPath(ref));
        return std::make_shared<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>>(
            [ytdlp, deno, cookies] { return buildYouTubePlaylistRepository(ytdlp, deno, cookies); });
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

QCoro::Task<Result<PlaylistListing>> yppListing(std::shared_ptr<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> listing,
                                                QString url, int startIndex, int endIndex,
                                                std::optional<PlaylistAuthentication> authentication,
                                                std::optional<QString> proxyUrl)
{
    // Declared outside the try block so the repository stays alive while the fetch below is
    // suspended.
    std::shared_ptr<YouTubePlaylistRepository> repository;
    try {
        QCoro::Task<std::shared_ptr<YouTubePlaylistRepository>> building = listing->get();
        repository = co_await std::move(building);
    } catch (const std::exception& e) {
        co_return Result<PlaylistListing>::failure(Exception(readableMessage(e)));
    }
    // The fetch sits outside the try block, so an exception thrown by it is not converted into a
    // failed result here.
    QCoro::Task<Result<PlaylistListing>> fetching =
        repository->getPlaylistInfo(url, startIndex, endIndex, authentication, proxyUrl);
    co_return co_await std::move(fetching);
}

} // namespace

FetchPlaylist playlistListingThrough(std::shared_ptr<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> listing)
{
    // The captured pointer keeps the pending repository alive for as long as the returned function
    // exists. Nothing is awaited until that function is called.
    return [listing](QString url, int startIndex, int endIndex, std::optional<PlaylistAuthentication> authentication,
                     std::optional<QString> proxyUrl) {
        return yppListing(listing, std::move(url), startIndex, endIndex, std::move(authentication), std::move(proxyUrl));
    };
}

} // namespace tarvo

#include "features/youtube_playlist/data/youtube_playlist_providers.h"

#include "core/errors/app_exception.h"

namespace tarvo {

namespace {

QCoro::Task<std::shared_ptr<YouTubePlaylistRepository>>
buildYouTubePlaylistRepository(std::shared_ptr<QCoro::Task<std::optional<QString>>> ytdlp,
                               std::shared_ptr<AsyncValue<std::optional<QString>>> deno,
                               std::optional<QString> cookiesFromBrowser)
{
    QCoro::Task<std::optional<QString>> waiting = std::move(*ytdlp);
    const std::optional<QString> path = co_await std::move(waiting);
    if (!path)
        throw Exception(QStringLiteral("yt-dlp binary not found"));
    const std::optional<QString> denoPath = co_await deno->get();
    co_return std::make_shared<YouTubePlaylistRepository>(*path, cookiesFromBrowser, denoPath);
}

std::shared_ptr<db::WatchQuery> ytplStarted(std::unique_ptr<db::WatchQuery> query)
{
    std::shared_ptr<db::WatchQuery> shared(std::move(query));
    shared->start();
    return shared;
}

} // namespace

const Provider<AsyncValue<std::shared_ptr<YouTubePlaylistRepository>>> youtubePlaylistRepositoryProvider{
    [](ProviderRef& ref) {
        auto deno = ref.readShared(binaryPathProvider(BinaryType::deno));
        const std::optional<QString> cookies = ref.read(playlistListingCookiesFromBrowserProvider);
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

} // namespace tarvo

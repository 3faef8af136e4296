/*
 * Runs a playlist listing as a race between the native call and a timed guard, and turns the
 * outcome into a Result. getPlaylistInfo arms the guard, starts the native listing through
 * ytplRunNative and waits on one future, which whichever side comes first fills through
 * ListingRace::settle. A native answer is then mapped to the domain types, while a timeout, a
 * native error or a mapping error ends in the same catch block and becomes a failure. The guard
 * must be armed before the native call starts, because settle is what drops it.
 */
#include "features/youtube_playlist/data/youtube_playlist_repository.h"

#include "bridge/native_download_operations.h"
#include "core/errors/caught_error_text.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "features/youtube_playlist/domain/entities/playlist_video_mapping.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <limits>

namespace tarvo {

namespace {

// The answer of one native listing or its guard, whichever comes first; the other is dropped.
struct ListingRace {
    QPromise<std::pair<PlaylistInfoDto, QList<PlaylistVideoDto>>> promise;
    // Set by the first settle call and never cleared; it keeps the promise from being filled or
    // finished twice.
    bool settled = false;
    std::unique_ptr<ScheduledCall> guard;
    QObject context;

    // Exactly one of the two arguments carries the outcome: value must be set when error is null,
    // since it is then dereferenced unchecked.
    void settle(std::optional<std::pair<PlaylistInfoDto, QList<PlaylistVideoDto>>> value, std::exception_ptr error)
    {
        if (settled)
            return;
        settled = true;
        // The guard has no more use once an outcome is in, whichever side brought it.
        guard.reset();
        if (error)
            promise.setException(error);
        else
            promise.addResult(std::move(*value));
        promise.finish();
    }
};

// Parameters are taken by value so that they live in the coroutine's own frame. The strong race
// pointer keeps the race alive for a native answer that arrives after the timeout; settle then
// ignores it.
QCoro::Task<> ytplRunNative(std::shared_ptr<ListingRace> race,
                            QCoro::Task<std::pair<PlaylistInfoDto, QList<PlaylistVideoDto>>> call)
{
    try {
        auto value = co_await std::move(call);
        race->settle(std::move(value), nullptr);
    } catch (...) {
        // The caller discards this task, so an exception leaving it would reach nobody and the
        // waiting side would learn of the error only as a timeout.
        race->settle(std::nullopt, std::current_exception());
    }
}

} // namespace

YouTubePlaylistRepository::YouTubePlaylistRepository(QString ytdlpPath, std::optional<QString> defaultCookiesFromBrowser,
                                                     std::optional<QString> denoPath, std::shared_ptr<Clock> clock,
                                                     NativeListing listing)
    : m_ytdlpPath(std::move(ytdlpPath)), m_defaultCookiesFromBrowser(std::move(defaultCookiesFromBrowser)),
      m_denoPath(std::move(denoPath)), m_clock(clock ? std::move(clock) : systemClock()), m_listing(std::move(listing))
{
    // Calling an empty std::function throws, so a missing listing is replaced by the native
    // library's function. Passing one in lets a caller substitute the whole native step.
    if (!m_listing)
        m_listing = [](QString path, QString url, uint32_t start, uint32_t end, std::optional<QString> file,
                       std::optional<QString> browser, std::optional<QString> proxy, std::optional<QString> deno) {
            return ytdlpGetPlaylistInfo(path, url, start, end, file, browser, proxy, deno);
        };
}

QCoro::Task<Result<PlaylistListing>> YouTubePlaylistRepository::getPlaylistInfo(
    QString url, int startIndex, int endIndex, std::optional<PlaylistAuthentication> authentication,
    std::optional<QString> proxyUrl) const
{
    const std::optional<QString> cookiesFile = authentication ? authentication->cookiesFile : std::nullopt;
    // A given authentication speaks for the browser too, even when it names none.
    const std::optional<QString> cookiesFromBrowser =
        authentication ? authentication->cookiesFromBrowser : m_defaultCookiesFromBrowser;
    appLogger().info(QStringLiteral("[YouTube Playlist] Fetching: \"%1\" (start: %2, end: %3)")
                         .arg(url)
                         .arg(startIndex)
                         .arg(endIndex));
    // Started before the native call, so the time handed to the video mapping includes the wait
    // for the answer.
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        auto race = std::make_shared<ListingRace>();
        race->promise.start();
        QFuture<std::pair<PlaylistInfoDto, QList<PlaylistVideoDto>>> answer = race->promise.future();
        std::weak_ptr<ListingRace> weak = race;
        // The race owns the guard, so the callback holds only a weak pointer; a strong one would
        // make the two keep each other alive.
        race->guard = m_clock->callAfter(guardTimeout(), &race->context, [weak] {
            if (const auto r = weak.lock())
                r->settle(std::nullopt, std::make_exception_ptr(Exception(QStringLiteral("Playlist extraction timeout"))));
        });
        // Negative indexes become 0 before the unsigned cast; -1 would otherwise turn into
        // 4294967295. The video mapping below still receives the indexes as the caller gave them.
        QCoro::Task<std::pair<PlaylistInfoDto, QList<PlaylistVideoDto>>> call =
            m_listing(m_ytdlpPath, url, uint32_t(std::max(startIndex, 0)), uint32_t(std::max(endIndex, 0)),
                      cookiesFile, cookiesFromBrowser, proxyUrl, m_denoPath);
        // The task is not awaited here: it runs on by itself and reports through the race, which
        // leaves this coroutine free to resume on the timeout.
        ytplRunNative(race, std::move(call));
        // Rethrows the exception settle stored, so a timeout and a native failure both continue in
        // the catch block.
        const std::pair<PlaylistInfoDto, QList<PlaylistVideoDto>> native = co_await answer;
        PlaylistInfo info = mapNativePlaylistDto(native.first);
        PlaylistListing listing{std::move(info), listedVideosFromNative(native.second, QLatin1StringView("playlist"),
                                                                        startIndex, endIndex, stopwatch)};
        co_return Result<PlaylistListing>::success(std::move(listing));
    } catch (...) {
        const QString text = caughtErrorText(std::current_exception());
        appLogger().error(QStringLiteral("[YouTube Playlist] Fetch failed"), text);
        co_return Result<PlaylistListing>::failure(Exception(QStringLiteral("Playlist fetch failed: ") + text));
    }
}

FetchPlaylist YouTubePlaylistRepository::fetcher() const
{
    // The function value shares a copy of the repository, so it stays usable after the original is
    // gone.
    const auto self = std::make_shared<YouTubePlaylistRepository>(*this);
    return [self](QString url, int start, int end, std::optional<PlaylistAuthentication> auth,
                  std::optional<QString> proxy) {
        return self->getPlaylistInfo(std::move(url), start, end, std::move(auth), std::move(proxy));
    };
}

PlaylistInfo YouTubePlaylistRepository::mapNativePlaylistDto(const PlaylistInfoDto& dto)
{
    PlaylistInfo info;
    copyListingHeader(dto, info);
    return info;
}

PlaylistVideo YouTubePlaylistRepository::mapNativeVideoDto(const PlaylistVideoDto& dto)
{
    return playlistVideoFromNative(dto);
}

std::optional<QDateTime> YouTubePlaylistRepository::timestampFromSeconds(std::optional<qint64> seconds)
{
    return listingTimestampFromSeconds(seconds);
}

} // namespace tarvo

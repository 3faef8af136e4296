/*
 * Asks yt-dlp, through two replaceable native calls, for a channel's metadata or a range of its
 * videos, and turns what is thrown on the way into a failed Result. Each request is started,
 * awaited under a clock guard in channelCallWithin, mapped from DTO to entity and wrapped as a
 * success; channelFailureOf handles the rest. URL normalisation is static and needs no instance:
 * getChannelMetadata uses it both to pick the page to query and to tidy the address it returns,
 * while getChannelInfo passes its URL on as given. The requests change no member, so nothing
 * carries over between them.
 */
#include "features/youtube_channel/data/youtube_channel_repository.h"

#include "bridge/native_download_operations.h"
#include "core/errors/caught_error_text.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/clock_waits.h"
#include "features/youtube_playlist/domain/entities/playlist_video_mapping.h"

#include <QElapsedTimer>
#include <QObject>
#include <QUrl>


namespace tarvo {

namespace {

// Last path segments that name a tab and not the channel. They are compared whole and with case,
// so "videos" is dropped while "@videos" and "Videos" stay.
const QStringList& channelTabNames()
{
    static const QStringList names{QStringLiteral("about"),     QStringLiteral("channels"), QStringLiteral("community"),
                                   QStringLiteral("featured"),  QStringLiteral("playlists"), QStringLiteral("shorts"),
                                   QStringLiteral("streams"),   QStringLiteral("videos")};
    return names;
}

// A failure as the repository hands it on: the exception itself, or a plain one with its text.
template <class T>
Result<T> channelFailureOf(const std::exception_ptr& error)
{
    // Rethrowing is the way to get at the type behind an exception_ptr. The pointer must not be
    // null; both callers pass current_exception() from inside a catch block.
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return Result<T>::failure(e);
    } catch (...) {
        return Result<T>::failure(Exception(caughtErrorText(error)));
    }
}

// The native answer or, once the guard has passed on the clock, a NetworkException.
template <class T>
QCoro::Task<T> channelCallWithin(QCoro::Task<T> call, Clock& clock, std::chrono::milliseconds limit, QString message)
{
    // The raw pointer given to runWithin stays valid because this coroutine's frame owns the
    // object until the await is over.
    auto context = std::make_shared<QObject>();
    try {
        QCoro::Task<T> guarded = runWithin<T>(std::move(call), clock, context.get(), limit, message);
        T value = co_await guarded;
        co_return value;
    } catch (const TimeoutException&) {
        // Only the timeout changes its type, so callers see a slow answer as a network failure.
        // Other exceptions from the call pass through unchanged.
        throw NetworkException(AppException::network(message));
    }
}

} // namespace

// After construction the clock and both functions are set: a null clock becomes the system clock
// and an empty function becomes the real yt-dlp call. The requests rely on this and call them
// without a check.
YouTubeChannelRepository::YouTubeChannelRepository(QString ytdlpPath, std::optional<QString> cookiesPath,
                                                   std::optional<QString> denoPath, std::shared_ptr<Clock> clock,
                                                   NativeListing listing, NativeMetadata metadata)
    : m_ytdlpPath(std::move(ytdlpPath)), m_cookiesPath(std::move(cookiesPath)), m_denoPath(std::move(denoPath)),
      m_clock(clock ? std::move(clock) : systemClock()), m_listing(std::move(listing)), m_metadata(std::move(metadata))
{
    // The default captures nothing, so copies of the repository can share it freely. The fixed
    // nullopt fills a bridge parameter that NativeListing has no place for.
    if (!m_listing)
        m_listing = [](QString path, QString url, uint32_t start, uint32_t end, std::optional<QString> cookies,
                       std::optional<QString> proxy, std::optional<QString> deno) {
            return ytdlpGetChannelInfo(path, url, start, end, cookies, std::nullopt, proxy, deno);
        };
    if (!m_metadata)
        m_metadata = [](QString path, QString url, std::optional<QString> cookies, std::optional<QString> proxy,
                        std::optional<QString> deno) {
            return ytdlpGetChannelMetadata(path, url, cookies, std::nullopt, proxy, deno);
        };
}

YouTubeChannelRepository YouTubeChannelRepository::copyWith(std::optional<QString> cookiesPath) const
{
    YouTubeChannelRepository copy(*this);
    // nullopt means "keep", so this call can't remove a cookie path that is already set. The clock
    // and the native functions are carried over too.
    if (cookiesPath)
        copy.m_cookiesPath = std::move(cookiesPath);
    return copy;
}

QCoro::Task<Result<ChannelInfo>> YouTubeChannelRepository::getChannelMetadata(QString url,
                                                                              std::optional<QString> proxyUrl) const
{
    const QString aboutUrl = channelAboutUrl(url);
    const QString rootUrl = channelRootUrl(url);
    appLogger().info(QStringLiteral("Fetching channel metadata for accurate thumbnail: ") + aboutUrl);
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        QCoro::Task<ChannelInfoDto> call = m_metadata(m_ytdlpPath, aboutUrl, m_cookiesPath, proxyUrl, m_denoPath);
        QCoro::Task<ChannelInfoDto> guarded = channelCallWithin<ChannelInfoDto>(
            std::move(call), *m_clock, kMetadataGuard, QStringLiteral("Channel metadata request timed out"));
        const ChannelInfoDto dto = co_await guarded;
        ChannelInfo info = mapNativeChannelDto(dto);
        // The address reported by yt-dlp wins over the caller's, but it may name a tab as well, so
        // it goes through channelRootUrl before it is stored. A blank one falls back to the root
        // of the requested URL.
        const QString own = info.webpageUrl.trimmed();
        info.webpageUrl = channelRootUrl(own.isEmpty() ? rootUrl : own);
        appLogger().info(QString(QStringLiteral("[yt-dlp channel_metadata] thumbnail=%1 path=") + kNativeListingRoad + QStringLiteral(" duration_ms=%2"))
                             .arg(info.thumbnail ? QStringLiteral("true") : QStringLiteral("false"))
                             .arg(stopwatch.elapsed()));
        co_return Result<ChannelInfo>::success(std::move(info));
    } catch (...) {
        co_return channelFailureOf<ChannelInfo>(std::current_exception());
    }
}

QCoro::Task<Result<ChannelListing>> YouTubeChannelRepository::getChannelInfo(QString url, int startIndex, int endIndex,
                                                                             std::optional<QString> proxyUrl) const
{
    appLogger().info(
        QStringLiteral("Fetching channel info: %1 (range: %2-%3)").arg(url).arg(startIndex).arg(endIndex));
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        // Negative bounds are raised to 0 before the cast, since -1 as uint32_t would become
        // 4294967295.
        QCoro::Task<std::pair<ChannelInfoDto, QList<PlaylistVideoDto>>> call =
            m_listing(m_ytdlpPath, url, uint32_t(std::max(startIndex, 0)), uint32_t(std::max(endIndex, 0)),
                      m_cookiesPath, proxyUrl, m_denoPath);
        // The guard fires at 62 s, later than the 60 s the message names, which leaves the native
        // call time to report its own timeout first.
        QCoro::Task<std::pair<ChannelInfoDto, QList<PlaylistVideoDto>>> guarded =
            channelCallWithin<std::pair<ChannelInfoDto, QList<PlaylistVideoDto>>>(
                std::move(call), *m_clock, kListingGuard, QStringLiteral("Channel info request timed out after 60s"));
        const std::pair<ChannelInfoDto, QList<PlaylistVideoDto>> native = co_await guarded;
        ChannelInfo info = mapNativeChannelDto(native.first);
        // The mapping gets the bounds as the caller gave them, not the raised ones, and the
        // stopwatch that has been running since before the native call.
        ChannelListing listing{std::move(info), listedVideosFromNative(native.second, QLatin1StringView("channel"),
                                                                       startIndex, endIndex, stopwatch)};
        co_return Result<ChannelListing>::success(std::move(listing));
    } catch (...) {
        co_return channelFailureOf<ChannelListing>(std::current_exception());
    }
}

QString YouTubeChannelRepository::channelRootUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    // Without a scheme QUrl would read "youtube.com/@name" as a bare path with no host, and the
    // text fallback would be taken.
    QString withScheme = trimmed;
    if (!withScheme.startsWith(QLatin1String("http://")) && !withScheme.startsWith(QLatin1String("https://")))
        withScheme.prepend(QStringLiteral("https://"));
    const QUrl parsed(withScheme, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.host().isEmpty()) {
        // The encoded path keeps percent escapes as they are, so an escaped slash inside a name
        // doesn't split it. Skipping empty parts absorbs double and trailing slashes.
        QStringList segments = parsed.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        while (!segments.isEmpty() && channelTabNames().contains(segments.last()))
            segments.removeLast();
        QString root = parsed.scheme() + QStringLiteral("://") + parsed.host(QUrl::FullyEncoded);
        if (!segments.isEmpty())
            root += QLatin1Char('/') + segments.join(QLatin1Char('/'));
        return root;
    }
    QString text = trimmed;
    // Trailing slashes go first, as the suffix test below would not recognise "/videos/".
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    for (const QString& tab : channelTabNames()) {
        const QString suffix = QLatin1Char('/') + tab;
        if (text.endsWith(suffix))
            text.chop(suffix.size());
    }
    return text;
}

QString YouTubeChannelRepository::channelAboutUrl(const QString& url)
{
    const QString root = channelRootUrl(url);
    // An empty root stays empty and doesn't turn into "/about".
    if (root.isEmpty() || root.endsWith(QLatin1String("/about")))
        return root;
    return root + QStringLiteral("/about");
}

ChannelInfo YouTubeChannelRepository::mapNativeChannelDto(const ChannelInfoDto& dto)
{
    // The shared header copy comes first; the subscriber count is then set on top of it through
    // listingCounter.
    ChannelInfo info;
    copyListingHeader(dto, info);
    info.subscriberCount = listingCounter(dto.subscriberCount);
    return info;
}

PlaylistVideo YouTubeChannelRepository::mapNativeVideoDto(const PlaylistVideoDto& dto)
{
    return playlistVideoFromNative(dto);
}

} // namespace tarvo

/*
 * Loads a YouTube video or playlist into one state value and tracks which of its videos are
 * selected. loadInitial shows a single video when the address names one and otherwise hands over
 * to loadPlaylist; loadMore and loadPage then extend or replace the loaded range. Each load takes
 * a new generation number, and after a wait the coroutines check that the notifier still exists
 * and that address and generation still match before they touch the state. Changes are made on a
 * copy of the state and published through setState. Network work goes through the injected
 * loaders, some of which may be absent.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"

#include "core/binaries/yt_dlp_tools.h"
#include "core/errors/app_exception.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/url_classifier_service.h"
#include "features/source_analysis/domain/entities/anchored_playlist_load_plan.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

QString ypnFailureText(const std::exception& error) { return exceptionText(error); }

// Keeps the first video of each id and the original order: ids a, b, a give a, b. Later copies are
// dropped even when their other fields differ.
QList<PlaylistVideo> ypnDeduplicate(const QList<PlaylistVideo>& list)
{
    QList<PlaylistVideo> out;
    QSet<QString> seen;
    out.reserve(list.size());
    for (const PlaylistVideo& video : list)
        if (!seen.contains(video.id)) {
            seen.insert(video.id);
            out << video;
        }
    return out;
}

// The result points into the given list, so it is valid only while that list lives unchanged; null
// means the id is not there.
const PlaylistVideo* ypnFind(const QList<PlaylistVideo>& videos, const QString& id)
{
    for (const PlaylistVideo& video : videos)
        if (video.id == id)
            return &video;
    return nullptr;
}

// Replaces an existing snapshot where it stands, so refreshing a video does not move it within the
// selection; a new id goes to the end.
void ypnSetSnapshot(QList<std::pair<QString, PlaylistVideo>>& snapshots, const QString& id, const PlaylistVideo& video)
{
    for (auto& entry : snapshots)
        if (entry.first == id) {
            entry.second = video;
            return;
        }
    snapshots.append({id, video});
}

void ypnRemoveSnapshot(QList<std::pair<QString, PlaylistVideo>>& snapshots, const QString& id)
{
    snapshots.removeIf([&id](const auto& entry) { return entry.first == id; });
}

// Stands in for a video that could not be looked up. The availability set here is one that
// isUnavailable recognises, which keeps loadPlaylist from selecting it.
PlaylistVideo ypnUnavailablePinned(const QString& id)
{
    PlaylistVideo video;
    video.id = id;
    video.url = youTubeWatchUrl(id);
    video.availability = QStringLiteral("unavailable");
    return video;
}

} // namespace

// Follows the order of the snapshots, not of the listing, and so also returns selected videos that
// the loaded window no longer contains. An id without a snapshot yields nothing.
QList<PlaylistVideo> YouTubePlaylistState::selectedVideos() const
{
    QList<PlaylistVideo> out;
    out.reserve(selectedVideosById.size());
    for (const auto& entry : selectedVideosById)
        out << entry.second;
    return out;
}

YouTubePlaylistNotifier::YouTubePlaylistNotifier(YouTubePlaylistLoaders loaders, QObject* parent)
    : QObject(parent), m_loaders(std::move(loaders))
{
}

// An equal state is dropped without a signal, so callers may publish freely. The member is
// assigned before the signal goes out, so a slot that reads the notifier sees the new state.
void YouTubePlaylistNotifier::setState(YouTubePlaylistState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

// The address alone would not do: loading the same address twice gives equal addresses, and only
// the generation tells the older answer from the newer one.
bool YouTubePlaylistNotifier::isCurrentRequest(const QString& url, quint64 generation) const
{
    return m_state.url == url && m_generation == generation;
}

// Finds the video id in a YouTube address, or nothing for other hosts. The "v" parameter comes
// first, then the first path segment of a short link, then a two-part path such as /shorts/abc,
// which gives abc. A longer path such as /shorts/abc/x gives nothing.
std::optional<QString> YouTubePlaylistNotifier::embeddedVideoId(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    const QString host = parsed.host().toLower();
    const YouTubeHosts& hosts = youTubeHosts();
    const bool shortLink = host == hosts.shortLinkHost;
    // The dot before the main domain matters: it admits subdomains but refuses a foreign host
    // whose name merely ends in the same letters.
    if (!shortLink && host != hosts.mainDomain && !host.endsWith(QLatin1Char('.') + hosts.mainDomain))
        return std::nullopt;
    const QString v = QUrlQuery(parsed).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded).trimmed();
    if (!v.isEmpty())
        return v;
    const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (shortLink && !segments.isEmpty() && !segments.first().trimmed().isEmpty())
        return segments.first().trimmed();
    if (segments.size() == 2) {
        const QString first = segments.first();
        if ((first == QLatin1String("shorts") || first == QLatin1String("live") || first == QLatin1String("embed")) &&
            !segments.at(1).isEmpty())
            return segments.at(1);
    }
    return std::nullopt;
}

// Checks no host: a "list" parameter in any valid address counts. A blank value is treated as
// missing.
std::optional<QString> YouTubePlaylistNotifier::playlistIdFromUrl(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QString list = QUrlQuery(parsed).queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded).trimmed();
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

// A list counts as a mix when its id starts with "RD" and has at least one more character; "RD"
// alone does not. The loaded id is tried first, then the one in the address, so the test also
// works before any playlist info is there.
bool YouTubePlaylistNotifier::isGeneratedYouTubeMix(const std::optional<PlaylistInfo>& info, const QString& url)
{
    auto mix = [](const QString& id) { return id.size() >= 3 && id.startsWith(QLatin1String("RD")); };
    if (info && mix(info->id.trimmed()))
        return true;
    const std::optional<QString> list = playlistIdFromUrl(url);
    return list && mix(*list);
}

// A missing availability counts as available, and so does any value outside the set. Case and
// surrounding blanks are ignored, so " Private " matches "private".
bool YouTubePlaylistNotifier::isUnavailable(const PlaylistVideo& video)
{
    if (!video.availability)
        return false;
    static const QSet<QString> unavailable{QStringLiteral("private"),     QStringLiteral("premium_only"),
                                           QStringLiteral("subscriber_only"), QStringLiteral("needs_auth"),
                                           QStringLiteral("unavailable"), QStringLiteral("removed")};
    return unavailable.contains(video.availability->trimmed().toLower());
}

QString YouTubePlaylistNotifier::placeholderThumbnail(const QString& id)
{
    return QStringLiteral("https://") + youTubeHosts().imageHost + QStringLiteral("/vi/") + id +
           QStringLiteral("/hqdefault.jpg");
}

PlaylistVideo YouTubePlaylistNotifier::videoFromDirectInfo(const YtDlpVideoInfo& info)
{
    PlaylistVideo video;
    video.id = info.id;
    // A missing or blank page address falls back to the watch address built from the id.
    const QString page = info.webpageUrl.value_or(QString()).trimmed();
    video.url = page.isEmpty() ? youTubeWatchUrl(video.id) : page;
    video.title = info.title;
    video.thumbnail = info.thumbnail;
    if (info.duration)
        video.durationSeconds = qint64(*info.duration);
    video.channel = info.uploader;
    video.channelId = info.uploaderId;
    video.viewCount = info.viewCount;
    video.liveStatus = info.liveStatus;
    video.releaseTimestamp = info.releaseTimestamp;
    video.availability = info.availability;
    return video;
}

// Cookies are optional here: without a loader, or when it throws, the caller gets an empty lease
// and the listing goes on instead of failing.
QCoro::Task<PlaylistCookieLease> YouTubePlaylistNotifier::resolveAuthentication(QString url)
{
    if (!m_loaders.authentication)
        co_return PlaylistCookieLease{};
    try {
        QCoro::Task<PlaylistCookieLease> leasing = m_loaders.authentication(url);
        co_return co_await std::move(leasing);
    } catch (const std::exception&) {
        appLogger().debug(QStringLiteral("[Playlist] Fresh in-app browser cookies are unavailable; continuing with "
                                         "the configured browser source"));
    }
    co_return PlaylistCookieLease{};
}

QCoro::Task<Result<PlaylistListing>> YouTubePlaylistNotifier::fetch(QString url, int startIndex, int endIndex,
                                                                    PlaylistAuthentication authentication)
{
    // A missing loader is reported as a failed Result, while an exception from the loader passes
    // through to the caller, so callers have to handle both.
    if (!m_loaders.fetchPlaylist)
        co_return Result<PlaylistListing>::failure(ytDlpNotFound());
    QCoro::Task<Result<PlaylistListing>> fetching =
        m_loaders.fetchPlaylist(url, startIndex, endIndex, authentication, m_listingProxy);
    co_return co_await std::move(fetching);
}

QCoro::Task<PlaylistVideo> YouTubePlaylistNotifier::resolvePinnedVideo(QString id, PlaylistAuthentication authentication,
                                                                       std::optional<QString> proxyUrl)
{
    try {
        if (!m_loaders.anchor)
            throw StateError(QStringLiteral("No video analysis"));
        QCoro::Task<YtDlpVideoInfo> loading = m_loaders.anchor(youTubeWatchUrl(id), authentication, proxyUrl, false);
        const YtDlpVideoInfo info = co_await std::move(loading);
        if (info.id.trimmed() == id)
            co_return videoFromDirectInfo(info);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Playlist] Could not resolve current video ") + id + QStringLiteral(": ") +
                            exceptionText(e));
    }
    co_return ypnUnavailablePinned(id);
}

// Ends the running load with an error text but keeps the videos and selection already shown.
// "more" picks which loading flag to clear and must match the flag the caller set, or the state
// would stay marked as loading. An outdated request changes nothing, since its flags belong to a
// newer load by now.
void YouTubePlaylistNotifier::failCurrent(const QString& url, quint64 generation, const QString& text, bool more)
{
    if (!isCurrentRequest(url, generation))
        return;
    YouTubePlaylistState next = m_state;
    (more ? next.isLoadingMore : next.isLoading) = false;
    next.error = text;
    setState(std::move(next));
}

// An address that names a video opens that video alone, even if it also carries a playlist. With
// deferral a placeholder appears at once and no full analysis runs; otherwise the video is
// analysed first and the state shows loading until then.
QCoro::Task<> YouTubePlaylistNotifier::loadInitial(QString url, bool deferPlaylistPrimaryAnalysis)
{
    // The trimmed address is what goes into the state, and isCurrentRequest compares with it
    // later; comparing an untrimmed one would make each answer look outdated.
    url = url.trimmed();
    const std::optional<QString> embedded = embeddedVideoId(url);
    if (!embedded) {
        QCoro::Task<> listing = loadPlaylist(url);
        co_await std::move(listing);
        co_return;
    }
    const QString id = *embedded;
    const quint64 g = ++m_generation;
    // The coroutine can outlive the notifier. QPointer turns null when the object is destroyed, so
    // it has to be tested before any member is read after a wait.
    QPointer<YouTubePlaylistNotifier> self(this);

    if (deferPlaylistPrimaryAnalysis) {
        // Clears the proxy of an earlier load, as this path resolves none of its own.
        m_listingProxy.reset();
        PlaylistVideo placeholder;
        placeholder.id = id;
        placeholder.title = id;
        placeholder.url = youTubeWatchUrl(id);
        placeholder.thumbnail = placeholderThumbnail(id);
        YouTubePlaylistState next;
        next.url = url;
        next.videos = {placeholder};
        next.selectedVideoIds = {id};
        next.selectedVideosById = {{id, placeholder}};
        next.currentVideoId = id;
        next.hasMore = false;
        next.isSingleVideoMode = true;
        setState(std::move(next));
        if (!m_loaders.preview)
            co_return;
        try {
            QCoro::Task<VideoPreview> previewing = m_loaders.preview(youTubeWatchUrl(id));
            const VideoPreview preview = co_await std::move(previewing);
            if (!self || !isCurrentRequest(url, g))
                co_return;
            PlaylistVideo named = placeholder;
            named.title = preview.title.value_or(id);
            named.channel = preview.uploader;
            // Starts from the current state, not from the one published before the wait, because
            // the user may have deselected the video meanwhile. The snapshot is then renamed only
            // if the id is still selected.
            YouTubePlaylistState updated = m_state;
            updated.videos = {named};
            if (updated.selectedVideoIds.contains(id))
                updated.selectedVideosById = {{id, named}};
            else
                updated.selectedVideosById.clear();
            setState(std::move(updated));
        } catch (const std::exception&) {
            // The placeholder stays; a preview is only a nicety.
        }
        co_return;
    }

    // The proxy is resolved once per load and kept in the member, so later requests for the same
    // listing use the same one.
    m_listingProxy = m_loaders.resolveProxy ? m_loaders.resolveProxy() : std::nullopt;
    YouTubePlaylistState loading;
    loading.url = url;
    loading.isLoading = true;
    loading.hasMore = false;
    loading.isSingleVideoMode = true;
    setState(std::move(loading));
    try {
        QCoro::Task<PlaylistCookieLease> leasing = resolveAuthentication(youTubeWatchUrl(id));
        const PlaylistCookieLease lease = co_await std::move(leasing);
        if (!self || !isCurrentRequest(url, g))
            co_return;
        // The errors thrown in this block are caught at its end and become the state's error text.
        if (!m_loaders.anchor)
            throw StateError(QStringLiteral("Requested video was not returned"));
        QCoro::Task<YtDlpVideoInfo> analysing = m_loaders.anchor(youTubeWatchUrl(id), lease.authentication, m_listingProxy, false);
        const YtDlpVideoInfo info = co_await std::move(analysing);
        if (!self || !isCurrentRequest(url, g))
            co_return;
        // Guards against an answer for a different video, which would otherwise be shown and
        // selected under the requested id.
        if (info.id.trimmed() != id)
            throw StateError(QStringLiteral("Requested video was not returned"));
        const PlaylistVideo entry = videoFromDirectInfo(info);
        if (isUnavailable(entry))
            throw StateError(QStringLiteral("Requested video is unavailable"));
        YouTubePlaylistState next = m_state;
        next.isLoading = false;
        next.videos = {entry};
        next.currentVideoId = id;
        next.selectedVideoIds = {id};
        next.selectedVideosById = {{id, entry}};
        setState(std::move(next));
    } catch (const std::exception& e) {
        if (self)
            failCurrent(url, g, ypnFailureText(e), false);
    }
}

// Loads the first range of a playlist and decides what starts out selected. An address that gives
// a position within the list is tried with the window around that position first; if the answer
// does not bear the position out, the list is loaded again from its start. A blank address resets
// everything.
QCoro::Task<> YouTubePlaylistNotifier::loadPlaylist(QString url)
{
    url = url.trimmed();
    if (url.isEmpty()) {
        // Raising the generation here too makes a load still under way drop its answer instead of
        // filling the emptied state.
        ++m_generation;
        m_listingProxy.reset();
        setState(YouTubePlaylistState{});
        co_return;
    }
    const quint64 g = ++m_generation;
    QPointer<YouTubePlaylistNotifier> self(this);
    m_listingProxy = m_loaders.resolveProxy ? m_loaders.resolveProxy() : std::nullopt;
    // Starts from an empty state, so the videos, selection and error of the previous address are
    // gone before the new request begins.
    YouTubePlaylistState loading;
    loading.url = url;
    loading.isLoading = true;
    setState(std::move(loading));
    try {
        QCoro::Task<PlaylistCookieLease> leasing = resolveAuthentication(url);
        // The lease is held in the coroutine until it ends, and so covers the first fetch, a
        // possible second one and the lookup of a pinned video.
        const PlaylistCookieLease lease = co_await std::move(leasing);
        if (!self || !isCurrentRequest(url, g))
            co_return;
        const SourceInputHint hint = UrlClassifierService::classifySource(url);
        std::optional<QString> anchorId;
        if (hint.anchor && !hint.anchor->videoId.trimmed().isEmpty())
            anchorId = hint.anchor->videoId.trimmed();
        const std::optional<QString> listId = playlistIdFromUrl(url);
        const bool rdList = listId && listId->startsWith(QLatin1String("RD"));
        std::optional<AnchoredPlaylistLoadPlan> plan;
        // Lists whose id starts with "RD" get no window plan, even if the address gives an index;
        // they are read from the start with the smaller limit.
        if (!rdList && hint.anchor && hint.anchor->index)
            plan = AnchoredPlaylistLoadPlan::fromHint(hint);
        const int limit = rdList ? 20 : 100;

        QCoro::Task<Result<PlaylistListing>> first =
            fetch(url, plan ? plan->firstPosition : 0, plan ? plan->lastPosition : limit, lease.authentication);
        Result<PlaylistListing> answer = co_await std::move(first);
        if (!self || !isCurrentRequest(url, g))
            co_return;
        bool trusted = false;
        if (plan && answer.isSuccess()) {
            QStringList ids;
            for (const PlaylistVideo& video : answer.dataOrNull()->second)
                ids << video.id;
            // The loaded ids decide whether the index in the address can be relied on. Only then
            // may the state be set up as a page window, because page numbers are computed from
            // list positions.
            trusted = plan->reconcileLoadedIds(ids) == PlaylistAnchorReconciliation::trustedIndex;
            if (!trusted) {
                QCoro::Task<Result<PlaylistListing>> again = fetch(url, 0, limit, lease.authentication);
                answer = co_await std::move(again);
                if (!self || !isCurrentRequest(url, g))
                    co_return;
            }
        }
        if (const Exception* failure = answer.exceptionOrNull()) {
            failCurrent(url, g, failure->toString(), false);
            co_return;
        }
        const QList<PlaylistVideo>& raw = answer.dataOrNull()->second;
        const QList<PlaylistVideo> videos = ypnDeduplicate(raw);

        QStringList selection;
        QList<std::pair<QString, PlaylistVideo>> snapshots;
        std::optional<PlaylistVideo> pinned;
        // With no anchor in the hint, a video named by the address is selected only if the listing
        // contains it; no extra lookup is made.
        if (!anchorId) {
            const std::optional<QString> embedded = embeddedVideoId(url);
            if (embedded && ypnFind(videos, *embedded)) {
                selection = {*embedded};
                snapshots = {{*embedded, *ypnFind(videos, *embedded)}};
            }
        } else if (const PlaylistVideo* found = ypnFind(videos, *anchorId)) {
            selection = {*anchorId};
            snapshots = {{*anchorId, *found}};
        } else {
            QCoro::Task<PlaylistVideo> resolving = resolvePinnedVideo(*anchorId, lease.authentication, m_listingProxy);
            pinned = co_await std::move(resolving);
            if (!self || !isCurrentRequest(url, g))
                co_return;
            // An unavailable pinned video is still stored in the state further down, but it is not
            // selected.
            if (!isUnavailable(*pinned)) {
                selection = {*anchorId};
                snapshots = {{*anchorId, *pinned}};
            }
        }

        PlaylistInfo playlist = answer.dataOrNull()->first;
        const bool mix = isGeneratedYouTubeMix(playlist, url);
        // For a mix the count is replaced by the number of videos loaded, and hasMore stays false;
        // going on is governed by nextMixIndex instead.
        if (mix)
            playlist.videoCount = videos.size();
        bool hasMore = false;
        if (mix)
            hasMore = false;
        else if (trusted)
            hasMore = playlist.videoCount ? plan->lastPosition < *playlist.videoCount : videos.size() >= kPageSize;
        else
            hasMore = playlist.videoCount ? videos.size() < *playlist.videoCount : videos.size() >= limit;
        appLogger().info(QStringLiteral("[Playlist] Loaded %1 videos, hasMore: %2")
                             .arg(videos.size())
                             .arg(hasMore ? QStringLiteral("true") : QStringLiteral("false")));

        YouTubePlaylistState next = m_state;
        next.playlist = playlist;
        next.videos = videos;
        // Counts the raw entries, duplicates included, because the index is a position in the
        // source list. If 20 entries hold 2 duplicates, 18 videos are shown and the next request
        // starts at 21.
        next.nextMixIndex = mix && !raw.isEmpty() ? std::optional<int>(raw.size() + 1) : std::nullopt;
        next.selectedVideoIds = selection;
        next.selectedVideosById = snapshots;
        next.isLoading = false;
        next.hasMore = hasMore;
        next.currentPage = trusted ? plan->pageNumber : 1;
        next.isPageWindow = trusted;
        // Positions are counted from 1, so a listing read from its start begins at 1.
        next.pageStartIndex = trusted ? plan->firstPosition : 1;
        next.currentVideoId = anchorId;
        next.pinnedCurrentVideo = pinned;
        next.error.reset();
        setState(std::move(next));
    } catch (const std::exception& e) {
        if (self)
            failCurrent(url, g, ypnFailureText(e), false);
    }
}

// Appends the next range to the videos already loaded. A mix goes on only when the caller asks for
// it with extendMix and a next index is known; other lists need hasMore. The generation is not
// raised, so a new load started meanwhile makes this answer outdated.
QCoro::Task<> YouTubePlaylistNotifier::loadMore(bool extendMix)
{
    appLogger().info(QStringLiteral("[Playlist LoadMore] Called - isLoadingMore: %1, hasMore: %2, url: %3")
                         .arg(m_state.isLoadingMore ? QStringLiteral("true") : QStringLiteral("false"),
                              m_state.hasMore ? QStringLiteral("true") : QStringLiteral("false"), m_state.url));
    const bool mix = m_state.playlist && isGeneratedYouTubeMix(m_state.playlist, m_state.url);
    const bool allowed = !m_state.isLoading && !m_state.isLoadingMore && !m_state.url.isEmpty() &&
                         (mix ? (extendMix && m_state.nextMixIndex.has_value()) : m_state.hasMore);
    if (!allowed) {
        appLogger().info(QStringLiteral("[Playlist LoadMore] Skipped - Already loading, no more, or empty URL"));
        co_return;
    }
    const QString url = m_state.url;
    const quint64 g = m_generation;
    const int start = mix ? *m_state.nextMixIndex : int(m_state.videos.size()) + 1;
    const int size = mix ? kPageSize : kWindowSize;
    // Both ends of the range are included: a start of 21 and a size of 20 ask for 21 to 40.
    const int end = start + size - 1;
    QPointer<YouTubePlaylistNotifier> self(this);
    {
        YouTubePlaylistState next = m_state;
        // Set before the first wait, this flag makes a second loadMore or loadPage return early
        // while this one is running.
        next.isLoadingMore = true;
        next.error.reset();
        setState(std::move(next));
    }
    try {
        QCoro::Task<PlaylistCookieLease> leasing = resolveAuthentication(url);
        const PlaylistCookieLease lease = co_await std::move(leasing);
        if (!self || !isCurrentRequest(url, g))
            co_return;
        appLogger().info(QStringLiteral("[Playlist LoadMore] Fetching videos %1-%2").arg(start).arg(end));
        QCoro::Task<Result<PlaylistListing>> fetching = fetch(url, start, end, lease.authentication);
        const Result<PlaylistListing> answer = co_await std::move(fetching);
        if (!self || !isCurrentRequest(url, g))
            co_return;
        if (const Exception* failure = answer.exceptionOrNull()) {
            failCurrent(url, g, failure->toString(), true);
            co_return;
        }
        QList<PlaylistVideo> page = answer.dataOrNull()->second;
        // A mix answer may be longer than the range asked for. The surplus is cut off because the
        // next request starts right after that range.
        if (mix && page.size() > kPageSize)
            page = page.mid(0, kPageSize);
        const int previous = int(m_state.videos.size());
        const QList<PlaylistVideo> combined = ypnDeduplicate(m_state.videos + page);
        YouTubePlaylistState next = m_state;
        bool currentFound = false;
        if (m_state.currentVideoId) {
            if (const PlaylistVideo* found = ypnFind(combined, *m_state.currentVideoId)) {
                currentFound = true;
                // The listed version replaces the stored snapshot only while the video is
                // selected; otherwise a deselected video would get a snapshot again.
                if (next.isSelected(found->id))
                    ypnSetSnapshot(next.selectedVideosById, found->id, *found);
            }
        }
        // YouTube's reported count includes the unavailable videos it leaves out of a listing, so
        // the combined count can stay below it for good: a page that adds nothing ends the listing,
        // or every "next" past the listed entries would ask again without end.
        bool hasMore = false;
        if (!mix && m_state.playlist && combined.size() > previous)
            hasMore = m_state.playlist->videoCount ? combined.size() < *m_state.playlist->videoCount
                                                   : page.size() >= kWindowSize;
        appLogger().info(QStringLiteral("[Playlist LoadMore] Got %1 videos, total now: %2, hasMore: %3")
                             .arg(page.size())
                             .arg(combined.size())
                             .arg(hasMore ? QStringLiteral("true") : QStringLiteral("false")));
        next.videos = combined;
        if (mix) {
            next.playlist->videoCount = combined.size();
            // A range that brought no new video ends the mix: without a next index, further calls
            // are skipped. Otherwise the next range starts just behind this one.
            next.nextMixIndex = combined.size() > previous ? std::optional<int>(end + 1) : std::nullopt;
        }
        next.isLoadingMore = false;
        next.hasMore = hasMore;
        // The video is now part of the list, so its separate pinned copy is no longer needed.
        if (currentFound)
            next.pinnedCurrentVideo.reset();
        next.error.reset();
        setState(std::move(next));
    } catch (const std::exception& e) {
        if (self)
            failCurrent(url, g, ypnFailureText(e), true);
    }
}

// Moves to a numbered page, counted from 1, and works only after a load that set up a page window.
// A page that is already loaded just changes the number; for any other page the whole window
// holding it is fetched and replaces the current videos. The selection is kept, since it has its
// own snapshots.
QCoro::Task<> YouTubePlaylistNotifier::loadPage(int page)
{
    if (!m_state.isPageWindow || m_state.isLoadingMore || m_state.url.isEmpty() || page < 1 || page == m_state.currentPage)
        co_return;
    const std::optional<qint64> total = m_state.playlist ? m_state.playlist->videoCount : std::nullopt;
    // Rounds up to the number of pages: with a page size of 20, a total of 41 gives (41 + 19) / 20
    // = 3, so page 4 is refused. An unknown total sets no upper limit.
    if (total && page > (*total + kPageSize - 1) / kPageSize)
        co_return;
    const int first = (page - 1) * kPageSize + 1;
    const int last = first + kPageSize - 1;
    // The last page may be short. With a page size of 20 and a total of 45, page 3 spans 41 to 60
    // but needs entries only up to 45; without this cap it would be fetched again although it is
    // fully loaded.
    const qint64 needed = total ? qMin<qint64>(last, *total) : last;
    const int loadedLast = m_state.pageStartIndex + int(m_state.videos.size()) - 1;
    if (first >= m_state.pageStartIndex && needed <= loadedLast) {
        YouTubePlaylistState next = m_state;
        next.currentPage = page;
        next.hasMore = total ? needed < *total : true;
        next.error.reset();
        setState(std::move(next));
        co_return;
    }
    // Integer division rounds down to the start of the window. With a window size of 100, a page
    // starting at 121 gives 120 / 100 = 1, so the window runs from 101 to 200.
    const int windowStart = ((first - 1) / kWindowSize) * kWindowSize + 1;
    const int windowEnd = windowStart + kWindowSize - 1;
    const QString url = m_state.url;
    const quint64 g = m_generation;
    QPointer<YouTubePlaylistNotifier> self(this);
    {
        YouTubePlaylistState next = m_state;
        next.isLoadingMore = true;
        setState(std::move(next));
    }
    try {
        QCoro::Task<PlaylistCookieLease> leasing = resolveAuthentication(url);
        const PlaylistCookieLease lease = co_await std::move(leasing);
        if (!self || !isCurrentRequest(url, g))
            co_return;
        QCoro::Task<Result<PlaylistListing>> fetching = fetch(url, windowStart, windowEnd, lease.authentication);
        const Result<PlaylistListing> answer = co_await std::move(fetching);
        if (!self || !isCurrentRequest(url, g))
            co_return;
        if (const Exception* failure = answer.exceptionOrNull()) {
            failCurrent(url, g, failure->toString(), true);
            co_return;
        }
        const QList<PlaylistVideo>& entries = answer.dataOrNull()->second;
        // Copied after the wait, so selection changes made during the fetch are kept.
        YouTubePlaylistState next = m_state;
        next.videos = ypnDeduplicate(entries);
        next.isLoadingMore = false;
        // Without a total, a completely filled window is taken as the sign that more follows.
        next.hasMore = total ? windowEnd < *total : entries.size() > kWindowSize - 1;
        next.currentPage = page;
        next.pageStartIndex = windowStart;
        next.error.reset();
        setState(std::move(next));
    } catch (const std::exception& e) {
        if (self)
            failCurrent(url, g, ypnFailureText(e), true);
    }
}

// Ids and snapshots are changed together, so that selectedVideos agrees with the ids. The snapshot
// comes from the loaded list or, failing that, from the pinned video.
void YouTubePlaylistNotifier::toggleSelection(const QString& videoId)
{
    YouTubePlaylistState next = m_state;
    if (next.selectedVideoIds.contains(videoId)) {
        next.selectedVideoIds.removeAll(videoId);
        ypnRemoveSnapshot(next.selectedVideosById, videoId);
    } else {
        next.selectedVideoIds << videoId;
        if (const PlaylistVideo* found = ypnFind(next.videos, videoId))
            ypnSetSnapshot(next.selectedVideosById, videoId, *found);
        else if (next.pinnedCurrentVideo && next.pinnedCurrentVideo->id == videoId)
            ypnSetSnapshot(next.selectedVideosById, videoId, *next.pinnedCurrentVideo);
    }
    setState(std::move(next));
}

// Selects or deselects a whole batch with a single state change. Unavailable videos are passed
// over in both directions. Selecting a video that is already selected refreshes its snapshot and
// keeps its place.
void YouTubePlaylistNotifier::setSelectionForVideos(const QList<PlaylistVideo>& videos, bool selected)
{
    YouTubePlaylistState next = m_state;
    // One index of the selection for the whole batch: a page is selected in linear time.
    QHash<QString, qsizetype> snapshotAt;
    snapshotAt.reserve(next.selectedVideosById.size());
    for (qsizetype i = 0; i < next.selectedVideosById.size(); ++i)
        snapshotAt.insert(next.selectedVideosById.at(i).first, i);
    QSet<QString> chosen(next.selectedVideoIds.begin(), next.selectedVideoIds.end());
    QSet<QString> removed;
    for (const PlaylistVideo& video : videos) {
        if (isUnavailable(video))
            continue;
        if (selected) {
            removed.remove(video.id);
            if (!chosen.contains(video.id)) {
                chosen.insert(video.id);
                next.selectedVideoIds << video.id;
            }
            if (const auto at = snapshotAt.constFind(video.id); at != snapshotAt.constEnd()) {
                next.selectedVideosById[*at].second = video;
            } else {
                // The position is recorded before the append, when the list's size equals the
                // index the new entry will get. A repeated id in the batch then updates that entry
                // instead of adding another.
                snapshotAt.insert(video.id, next.selectedVideosById.size());
                next.selectedVideosById.append({video.id, video});
            }
        } else if (chosen.remove(video.id) || snapshotAt.contains(video.id)) {
            // Ids to deselect are only collected in the loop. Removing entries at once would shift
            // the positions held in snapshotAt and cost a pass over the lists for each video.
            removed.insert(video.id);
        }
    }
    if (!removed.isEmpty()) {
        next.selectedVideoIds.removeIf([&removed](const QString& id) { return removed.contains(id); });
        next.selectedVideosById.removeIf([&removed](const auto& entry) { return removed.contains(entry.first); });
    }
    setState(std::move(next));
}

void YouTubePlaylistNotifier::clearError()
{
    YouTubePlaylistState next = m_state;
    next.error.reset();
    setState(std::move(next));
}

} // namespace tarvo

/*
 * Turns YouTube playlist, search and channel links into one page of entries with the data of their
 * source. Each adapter takes one input kind; its probe() fetches a range of positions, maps the
 * items and fills the result. Search and channels page through a RangeLookaheadPager, whose window
 * must be opened before the fetch and completed with its answer. Playlists count positions from
 * the page number and can pin the video the link points at. The pagers, the cached mix and the
 * channel data stored by cursor live in the adapters, so reuse between pages needs the same
 * object.
 */
#include "features/source_analysis/data/adapters/youtube_browse_adapters.h"

#include "features/source_analysis/data/adapters/browse_entry_mapping.h"
#include "features/source_analysis/domain/entities/anchored_playlist_load_plan.h"

#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

// Positions worked out here and in the pager agree only because both take the size from
// SourceBrowseRequest.
constexpr int kYtPageSize = SourceBrowseRequest::kPageSize;

// The first non-empty value of the first query parameter called `name` (any letter case).
std::optional<QString> ytFirstQueryValue(const QUrl& url, const QString& name, bool skipEmpty)
{
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // With skipEmpty the search goes on past an empty value, so "list=&list=RDx" gives "RDx".
        // Without it the first parameter of that name ends the search, even if its value is empty.
        if (skipEmpty && value.isEmpty())
            continue;
        return value;
    }
    return std::nullopt;
}

// Tests for emptiness only: text made of spaces is passed on, unlike with the trimming check used
// for direct media.
std::optional<QString> ytNonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Judges the entries it is given, so the capability derived from it can differ from page to page.
bool ytAnyLiveWatch(const QList<SourceBrowseEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(), browse_mapping::supportsLiveWatch);
}

QStringList ytEntryIds(const QList<SourceBrowseEntry>& entries)
{
    QStringList ids;
    for (const SourceBrowseEntry& entry : entries)
        ids << entry.id;
    return ids;
}

// Takes the place of an anchor that could not be confirmed, so the page can still be shown with
// the reason attached. Position 0 means that the link named no index.
SourceBrowseEntry ytUnavailablePinnedAnchor(const SourceAnchor& anchor, const QString& url, const QString& reason)
{
    SourceBrowseEntry entry;
    entry.platform = VideoPlatform::youtube;
    entry.kind = SourceEntryKind::unavailable;
    entry.id = anchor.videoId;
    entry.sourceUrl = url;
    entry.url = url;
    entry.position = anchor.index.value_or(0);
    entry.availability = SourceEntryAvailability::unavailable;
    entry.unavailableReason = reason;
    return entry;
}

// The search result's own fields as an entry at the pager's position.
SourceBrowseEntry ytSearchEntry(const YouTubeSearchResult& result, int position)
{
    SourceBrowseEntry entry;
    entry.platform = VideoPlatform::youtube;
    entry.kind = LegacyYouTubeSearchBrowseAdapter::searchEntryKind(result);
    entry.id = result.id;
    entry.sourceUrl = result.url;
    entry.url = result.url;
    entry.title = result.title;
    entry.thumbnailUrl = result.thumbnail;
    if (result.channel)
        entry.publisher = SourcePublisher{*result.channel};
    entry.uploadDate = browse_mapping::parseUploadDate(result.uploadDate);
    // This is the place in the listing, not on the page: when the pager drops the third item, the
    // entries are numbered 1, 2, 4.
    entry.position = position;
    // One availability text feeds three fields: the state, the reason if there is one, and the
    // text itself.
    entry.availability = browse_mapping::entryAvailability(result.availability);
    entry.unavailableReason = browse_mapping::unavailableReason(result.availability);
    entry.availabilityText = browse_mapping::nonBlank(result.availability);
    entry.liveStatus = browse_mapping::nonBlank(result.liveStatus);
    entry.releaseTimestamp = result.releaseTimestamp;
    return entry;
}

// Passes hasMore through unchanged, so unset keeps its meaning of "not known" as distinct from
// false.
SourcePage ytPageOf(const SourceBrowseRequest& request, QList<SourceBrowseEntry> entries,
                    std::optional<QString> nextCursor, std::optional<bool> hasMore)
{
    SourcePage page;
    page.entries = std::move(entries);
    page.pageNumber = request.pageNumber;
    page.pageSize = kYtPageSize;
    page.nextCursor = std::move(nextCursor);
    page.hasMore = hasMore;
    return page;
}

// Fills only what comes from the channel and names the channel as its own publisher. Kind,
// stability and source address remain for the caller to set.
void ytApplyChannel(SourceBrowseResult& result, const ChannelInfo& channel)
{
    result.title = channel.title;
    result.canonicalId = ytNonEmpty(channel.id);
    result.canonicalUrl = ytNonEmpty(channel.webpageUrl);
    result.description = channel.description;
    result.thumbnailUrl = channel.thumbnail;
    result.publisher = SourcePublisher{channel.title};
}

} // namespace

// ---- playlists ----

LegacyYouTubePlaylistBrowseAdapter::LegacyYouTubePlaylistBrowseAdapter(FetchPlaylist fetchPlaylist,
                                                                       BrowseExtractSingle extractSingle)
    : m_fetchPlaylist(std::move(fetchPlaylist)), m_extractSingle(std::move(extractSingle))
{
}

bool LegacyYouTubePlaylistBrowseAdapter::supports(const SourceInputHint& hint) const
{
    return hint.platform == VideoPlatform::youtube && hint.inputKind == SourceInputKind::collection;
}

// Judges the link alone, before anything is fetched, since the answer decides how to fetch.
// "list=RDabc" is a mix and "list=PLabc" is not; the prefix must be in capitals, while the
// parameter name may be in any case. An invalid link is no mix.
bool LegacyYouTubePlaylistBrowseAdapter::isGeneratedMix(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const std::optional<QString> list = ytFirstQueryValue(parsed, QStringLiteral("list"), true);
    return list && list->startsWith(QLatin1String("RD"));
}

// The address carries the video id and no list parameter, so what is extracted from it is the
// video and not the playlist around it.
QString LegacyYouTubePlaylistBrowseAdapter::anchorUrl(const QString& videoId)
{
    QUrl url(QStringLiteral("https://www.youtube.com/watch"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), videoId);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// A mix is loaded once as a whole and then cut into pages from the cache; an ordinary playlist is
// fetched page by page. If the listing fails, the anchored video alone may still answer.
QCoro::Task<Result<SourceBrowseResult>> LegacyYouTubePlaylistBrowseAdapter::probe(SourceBrowseRequest request)
{
    const QString url = request.hint.input;
    const bool isMix = isGeneratedMix(url);
    // Page 1 starts at position 1 and page 3 at 41, with pages of 20.
    const int firstPosition = (request.pageNumber - 1) * kYtPageSize + 1;
    // One mix is remembered at a time, under its exact link. Page 1 is also served from it, so
    // pages of the same mix are cut from the same list.
    if (isMix && m_mixCache && m_mixCache->url == url) {
        // Copied before the await, because another probe may replace the cached mix while this one
        // is suspended.
        const MixCache cached = *m_mixCache;
        SourceBrowseResult result = co_await toBrowseResult(true, cached.info, request, firstPosition, cached.videos);
        co_return Result<SourceBrowseResult>::success(std::move(result));
    }
    // A mix is asked for with 0 and 0 in place of a range, and its answer is treated as the whole
    // list. For a playlist, page 2 asks for 21 to 40, without a look-ahead item.
    const int start = isMix ? 0 : firstPosition;
    const int end = isMix ? 0 : request.pageNumber * kYtPageSize;
    QCoro::Task<Result<PlaylistListing>> listing = m_fetchPlaylist(url, start, end, std::nullopt, std::nullopt);
    const Result<PlaylistListing> listed = co_await std::move(listing);
    // The fallback is tried before giving up, but when it has nothing to offer the caller gets the
    // failure of the listing and not that of the fallback.
    if (listed.isFailure()) {
        std::optional<SourceBrowseResult> fallback = co_await singleAnchorFallback(request);
        if (fallback)
            co_return Result<SourceBrowseResult>::success(std::move(*fallback));
        co_return Result<SourceBrowseResult>::failure(listed.exceptionPtr());
    }
    // These are references into the listing's Result, which has to stay alive until the end of the
    // call; the cache takes copies.
    const auto& [info, videos] = *listed.dataOrNull();
    // Only the link's own list value makes a snapshot: a ranged answer whose id merely looks like a
    // mix would otherwise be paged as a whole list it never was.
    if (isMix)
        m_mixCache = MixCache{url, info, videos};
    SourceBrowseResult result = co_await toBrowseResult(isMix, info, request, firstPosition, videos);
    co_return Result<SourceBrowseResult>::success(std::move(result));
}

// Shared by both ways of loading: for a snapshot, videos is the complete list, otherwise just the
// answer for this page. firstPosition is 1-based in both cases.
QCoro::Task<SourceBrowseResult> LegacyYouTubePlaylistBrowseAdapter::toBrowseResult(bool snapshot, PlaylistInfo info,
                                                                                   SourceBrowseRequest request,
                                                                                   int firstPosition,
                                                                                   QList<PlaylistVideo> videos)
{
    // Page 3 of a mix with 50 videos takes 10 of them from index 40, and a page past the end comes
    // out empty. A ranged answer already starts at the right video and is only capped at the page
    // size.
    const QList<PlaylistVideo> pageItems =
        snapshot ? videos.mid(firstPosition - 1, kYtPageSize) : videos.mid(0, kYtPageSize);
    // For a snapshot the number of loaded videos is the total, whatever count the playlist data
    // states, because no page can reach beyond them.
    const std::optional<qint64> total = snapshot ? std::optional<qint64>(videos.size()) : info.videoCount;
    // With a total of 45, page 2 ends at 21 + 20 - 1 = 40, so there is more; page 3 ends at 45 and
    // there is not. Without a total a short page proves the end, while a full one proves nothing
    // and leaves this unset.
    std::optional<bool> hasMore;
    if (total)
        hasMore = firstPosition + pageItems.size() - 1 < *total;
    else if (pageItems.size() < kYtPageSize)
        hasMore = false;
    const QList<SourceBrowseEntry> entries = browse_mapping::mapVideos(pageItems, firstPosition);

    SourceBrowseResult result;
    const AnchoredPlaylistLoadPlan plan = AnchoredPlaylistLoadPlan::fromHint(request.hint);
    // The loaded ids can be compared with the anchor only on the page the plan expects it on;
    // other pages leave the reconciliation at its default.
    if (request.pageNumber == plan.pageNumber)
        result.anchorReconciliation = plan.reconcileLoadedIds(ytEntryIds(entries));
    if (result.anchorReconciliation == PlaylistAnchorReconciliation::pinnedAnchorRequired && request.hint.anchor) {
        const QString wanted = request.hint.anchor->videoId;
        const bool onPage = std::any_of(entries.begin(), entries.end(),
                                        [&](const SourceBrowseEntry& entry) { return entry.id == wanted; });
        // An anchor that is already among the entries is not extracted a second time.
        if (!onPage) {
            const SourceAnchor anchor = *request.hint.anchor;
            result.pinnedAnchorEntry = co_await resolvePinnedAnchor(anchor);
        }
    }
    result.platform = VideoPlatform::youtube;
    result.kind = snapshot ? SourceKind::invocationSnapshot : SourceKind::fixedCollection;
    result.stability = snapshot ? SourceStability::invocationSnapshot : SourceStability::fixed;
    result.sourceUrl = request.hint.input;
    result.canonicalId = ytNonEmpty(info.id);
    result.canonicalUrl = ytNonEmpty(info.webpageUrl);
    result.title = info.title;
    result.description = info.description;
    result.thumbnailUrl = info.thumbnail;
    if (info.uploader)
        result.publisher = SourcePublisher{*info.uploader};
    if (total)
        result.totalCount = int(*total);
    result.anchor = request.hint.anchor;
    // An unknown end gives no cursor, yet the page keeps hasMore unset, so the two cases can still
    // be told apart.
    const bool more = hasMore.value_or(false);
    // The cursor is just the next page number as text. This adapter does not read it back: the
    // page number in the request decides what is loaded.
    result.page = ytPageOf(request, entries,
                           more ? std::optional<QString>(QString::number(request.pageNumber + 1)) : std::nullopt, hasMore);
    result.capabilities = {SourceCapability::page, SourceCapability::select, SourceCapability::downloadEntire,
                           SourceCapability::authenticationRecovery};
    if (!total)
        result.capabilities.insert(SourceCapability::unknownTotal);
    // The pinned anchor is kept outside the entries, so it needs its own check.
    if (ytAnyLiveWatch(entries) || (result.pinnedAnchorEntry && browse_mapping::supportsLiveWatch(*result.pinnedAnchorEntry)))
        result.capabilities.insert(SourceCapability::watchLive);
    co_return result;
}

// Gives an entry in every case where the extraction throws or answers for another video, so a
// troubled anchor does not cost the user the page that was already loaded.
QCoro::Task<SourceBrowseEntry> LegacyYouTubePlaylistBrowseAdapter::resolvePinnedAnchor(SourceAnchor anchor)
{
    const QString url = anchorUrl(anchor.videoId);
    std::optional<YtDlpVideoInfo> info;
    // The exception is dropped on purpose of the check below: an unset info is the sign of
    // failure.
    try {
        QCoro::Task<YtDlpVideoInfo> extraction = m_extractSingle(url);
        info = co_await std::move(extraction);
    } catch (...) {
    }
    if (!info)
        co_return ytUnavailablePinnedAnchor(anchor, url, QStringLiteral("anchor_metadata_unavailable"));
    // The entry stands for the video named in the link, so details of a different video must not
    // be shown under it.
    if (info->id.trimmed() != anchor.videoId)
        co_return ytUnavailablePinnedAnchor(anchor, url, QStringLiteral("anchor_identity_mismatch"));
    co_return browse_mapping::mapDirectInfo(*info, url, anchor.index.value_or(0));
}

// Offers the anchored video as a single media when its playlist cannot be listed. It returns
// nullopt without an anchor, on any page but the planned one, and when the video cannot be
// confirmed; the caller then reports the listing failure.
QCoro::Task<std::optional<SourceBrowseResult>> LegacyYouTubePlaylistBrowseAdapter::singleAnchorFallback(
    SourceBrowseRequest request)
{
    const std::optional<SourceAnchor> anchor = request.hint.anchor;
    if (!anchor || request.pageNumber != AnchoredPlaylistLoadPlan::fromHint(request.hint).pageNumber)
        co_return std::nullopt;
    const QString url = anchorUrl(anchor->videoId);
    std::optional<YtDlpVideoInfo> info;
    try {
        QCoro::Task<YtDlpVideoInfo> extraction = m_extractSingle(url);
        info = co_await std::move(extraction);
    } catch (...) {
    }
    if (!info || info->id.trimmed() != anchor->videoId)
        co_return std::nullopt;
    // The position is 1 and not the anchor's index, because the result no longer represents the
    // playlist.
    const SourceBrowseEntry entry = browse_mapping::mapDirectInfo(*info, url, 1);
    SourceBrowseResult result;
    result.platform = VideoPlatform::youtube;
    result.kind = SourceKind::singleMedia;
    result.stability = SourceStability::fixed;
    // The source remains the playlist link that was entered, while the canonical address below is
    // that of the video.
    result.sourceUrl = request.hint.input;
    result.title = info->title;
    result.description = info->description;
    result.thumbnailUrl = info->thumbnail;
    result.canonicalId = info->id;
    result.canonicalUrl = entry.url;
    result.publisher = entry.publisher;
    result.totalCount = 1;
    result.anchor = anchor;
    // The planned page may be a later one, for instance page 3, but a single media has only page
    // 1, so the copy is corrected before the page is built.
    SourceBrowseRequest first = request;
    first.pageNumber = 1;
    result.page = ytPageOf(first, {entry}, std::nullopt, false);
    result.capabilities = {SourceCapability::select, SourceCapability::directDownload,
                           SourceCapability::authenticationRecovery};
    if (browse_mapping::supportsLiveWatch(entry))
        result.capabilities.insert(SourceCapability::watchLive);
    co_return result;
}

// ---- search ----

LegacyYouTubeSearchBrowseAdapter::LegacyYouTubeSearchBrowseAdapter(BrowseSearchPage searchPage)
    : m_searchPage(std::move(searchPage))
{
}

bool LegacyYouTubeSearchBrowseAdapter::supports(const SourceInputHint& hint) const
{
    return hint.platform == VideoPlatform::youtube && hint.inputKind == SourceInputKind::search;
}

// An input with a scheme is read as a link and gives the value of search_query; anything else is
// the query itself. A link without that parameter gives an empty string, which probe() refuses.
QString LegacyYouTubeSearchBrowseAdapter::searchQuery(const QString& input)
{
    const QUrl url(input, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        const std::optional<QString> value = ytFirstQueryValue(url, QStringLiteral("search_query"), false);
        return value ? value->trimmed() : QString();
    }
    return input.trimmed();
}

// A complete link is kept as it is, together with its other parameters. Plain words become a
// results link, with "red cats" encoded as "red%20cats". A host is required as well, so a scheme
// alone does not make a link here.
QString LegacyYouTubeSearchBrowseAdapter::searchSourceUrl(const QString& input, const QString& query)
{
    const QUrl url(input, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        return input;
    return QStringLiteral("https://www.youtube.com/results?search_query=")
        + QString::fromLatin1(QUrl::toPercentEncoding(query));
}

// Tells channels, playlists and media apart by the result's own flag first and its address second.
// The channel adapter uses it too, to pick the playlists out of a tab.
SourceEntryKind LegacyYouTubeSearchBrowseAdapter::searchEntryKind(const YouTubeSearchResult& result)
{
    if (result.isChannel())
        return SourceEntryKind::publisher;
    const QUrl url(result.url, QUrl::TolerantMode);
    // Lower case and the removal of closing slashes make "/Playlist/" equal to "/playlist".
    QString path = url.path().toLower();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A watch address that also has a list parameter has a different path and so stays a media. A
    // playlist path needs a list value that is not blank.
    if (path == QLatin1String("/playlist")) {
        const QUrlQuery query(url);
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
            if (key.compare(QLatin1String("list"), Qt::CaseInsensitive) == 0 && !value.trimmed().isEmpty())
                return SourceEntryKind::collection;
    }
    return SourceEntryKind::media;
}

// Works out the query, opens a window for the page, fetches its range and lets the window decide
// which items are kept. No total is ever set, since the search service reports none.
QCoro::Task<Result<SourceBrowseResult>> LegacyYouTubeSearchBrowseAdapter::probe(SourceBrowseRequest request)
{
    // A search text in the hint is used as it stands and goes before anything found in the input.
    const QString query = request.hint.searchText ? *request.hint.searchText : searchQuery(request.hint.input);
    if (query.isEmpty())
        co_return Result<SourceBrowseResult>::failure(Exception(QStringLiteral("A YouTube search query is required")));
    const QString sourceUrl = searchSourceUrl(request.hint.input, query);
    // The key is built from the search address, so the cursors of two different searches are not
    // mixed up. Page 1 without a cursor asks for 1 to 21; page 2 with its look-ahead item at hand
    // asks for 22 to 41.
    RangeLookaheadPager<YouTubeSearchResult>::Window window = m_pager.open(request, QStringLiteral("search:") + sourceUrl);
    QCoro::Task<Result<QList<YouTubeSearchResult>>> fetching =
        m_searchPage(sourceUrl, window.fetchStart(), window.fetchEnd());
    const Result<QList<YouTubeSearchResult>> fetched = co_await std::move(fetching);
    if (fetched.isFailure())
        co_return Result<SourceBrowseResult>::failure(fetched.exceptionPtr());
    // The window numbers the items from its own fetchStart(), so it must receive the answer to
    // exactly the range it asked for, in the same order.
    const RangePage<YouTubeSearchResult> ranged =
        window.complete(*fetched.dataOrNull(), [](const YouTubeSearchResult& r) { return r.id; });
    QList<SourceBrowseEntry> entries;
    for (const PositionedValue<YouTubeSearchResult>& item : ranged.entries)
        entries.append(ytSearchEntry(item.value, item.position));

    SourceBrowseResult result;
    result.platform = VideoPlatform::youtube;
    result.kind = SourceKind::search;
    result.stability = SourceStability::dynamic;
    result.sourceUrl = request.hint.input;
    result.title = query;
    result.page = ytPageOf(request, entries, ranged.nextCursor, ranged.hasMore);
    result.capabilities = {SourceCapability::page,         SourceCapability::select,
                           SourceCapability::openChild,    SourceCapability::directDownload,
                           SourceCapability::unknownTotal, SourceCapability::authenticationRecovery};
    if (ytAnyLiveWatch(entries))
        result.capabilities.insert(SourceCapability::watchLive);
    co_return Result<SourceBrowseResult>::success(std::move(result));
}

// ---- channels ----

LegacyYouTubeChannelBrowseAdapter::LegacyYouTubeChannelBrowseAdapter(BrowseChannelListing channelListing,
                                                                     BrowseChannelMetadata channelMetadata,
                                                                     BrowseSearchPage playlistsListing,
                                                                     BrowseChannelRoot channelRoot)
    : m_channelListing(std::move(channelListing)),
      m_channelMetadata(std::move(channelMetadata)),
      m_playlistsListing(std::move(playlistsListing)),
      m_channelRoot(std::move(channelRoot))
{
}

bool LegacyYouTubeChannelBrowseAdapter::supports(const SourceInputHint& hint) const
{
    return hint.platform == VideoPlatform::youtube && hint.inputKind == SourceInputKind::channel;
}

// Maps a scope to the tab to be listed, and scopes without a case of their own go to the videos
// tab. The live alias is returned before the root is looked up, because reducing it to the root
// would lose what it points at.
QString LegacyYouTubeChannelBrowseAdapter::channelScopeUrl(const QString& input, SourceInputScope scope) const
{
    if (scope == SourceInputScope::liveAlias)
        return input;
    const QString root = m_channelRoot(input);
    switch (scope) {
    case SourceInputScope::shorts:
        return root + QStringLiteral("/shorts");
    case SourceInputScope::streams:
        return root + QStringLiteral("/streams");
    default:
        return root + QStringLiteral("/videos");
    }
}

// The playlists scope leaves early because its items come from another service and need separate
// channel data; for the other scopes one answer holds both channel and videos.
QCoro::Task<Result<SourceBrowseResult>> LegacyYouTubeChannelBrowseAdapter::probe(SourceBrowseRequest request)
{
    if (request.hint.scope == SourceInputScope::playlists) {
        Result<SourceBrowseResult> playlists = co_await probePlaylists(request);
        co_return playlists;
    }
    const QString listingUrl = channelScopeUrl(request.hint.input, request.hint.scope);
    RangeLookaheadPager<PlaylistVideo>::Window window = m_videoPager.open(request, QStringLiteral("channel:") + listingUrl);
    QCoro::Task<Result<std::pair<ChannelInfo, QList<PlaylistVideo>>>> fetching =
        m_channelListing(listingUrl, window.fetchStart(), window.fetchEnd());
    const Result<std::pair<ChannelInfo, QList<PlaylistVideo>>> fetched = co_await std::move(fetching);
    if (fetched.isFailure())
        co_return Result<SourceBrowseResult>::failure(fetched.exceptionPtr());
    // Both names refer into the fetched Result, which therefore has to outlive the mapping below.
    const auto& [channel, videos] = *fetched.dataOrNull();
    const RangePage<PlaylistVideo> ranged = window.complete(videos, [](const PlaylistVideo& v) { return v.id; });
    // The videos are given the listing's channel as their publisher.
    const QList<SourceBrowseEntry> entries =
        browse_mapping::mapPositionedVideos(ranged.entries, SourcePublisher{channel.title});

    SourceBrowseResult result;
    result.platform = VideoPlatform::youtube;
    result.kind = SourceKind::channel;
    result.stability = SourceStability::dynamic;
    result.sourceUrl = request.hint.input;
    ytApplyChannel(result, channel);
    result.page = ytPageOf(request, entries, ranged.nextCursor, ranged.hasMore);
    result.capabilities = {SourceCapability::page, SourceCapability::select, SourceCapability::directDownload,
                           SourceCapability::unknownTotal, SourceCapability::authenticationRecovery};
    if (ytAnyLiveWatch(entries))
        result.capabilities.insert(SourceCapability::watchLive);
    co_return Result<SourceBrowseResult>::success(std::move(result));
}

// Needs two services: one for the channel's data and one for the items of its playlists tab. A
// failure of either ends the call, so no page appears without its channel.
QCoro::Task<Result<SourceBrowseResult>> LegacyYouTubeChannelBrowseAdapter::probePlaylists(SourceBrowseRequest request)
{
    const QString root = m_channelRoot(request.hint.input);
    std::optional<ChannelInfo> metadata;
    if (request.cursor)
        metadata = m_playlistMetadataByCursor.get(*request.cursor);
    // The channel is read when the request has no cursor or the cache holds nothing for it, so
    // losing a cached value costs an extra read but not the page.
    if (!metadata) {
        QCoro::Task<Result<ChannelInfo>> reading = m_channelMetadata(root);
        const Result<ChannelInfo> read = co_await std::move(reading);
        if (read.isFailure())
            co_return Result<SourceBrowseResult>::failure(read.exceptionPtr());
        metadata = *read.dataOrNull();
    }
    const QString listingUrl = root + QStringLiteral("/playlists");
    RangeLookaheadPager<YouTubeSearchResult>::Window window =
        m_playlistPager.open(request, QStringLiteral("channel-playlists:") + listingUrl);
    QCoro::Task<Result<QList<YouTubeSearchResult>>> fetching =
        m_playlistsListing(listingUrl, window.fetchStart(), window.fetchEnd());
    const Result<QList<YouTubeSearchResult>> fetched = co_await std::move(fetching);
    if (fetched.isFailure())
        co_return Result<SourceBrowseResult>::failure(fetched.exceptionPtr());
    const RangePage<YouTubeSearchResult> ranged =
        window.complete(*fetched.dataOrNull(), [](const YouTubeSearchResult& r) { return r.id; });
    // Stored under the cursor just issued, so the request that brings it back can skip the channel
    // read. The last page issues no cursor and stores nothing.
    if (ranged.nextCursor)
        m_playlistMetadataByCursor.put(*ranged.nextCursor, *metadata);

    QList<SourceBrowseEntry> entries;
    for (const PositionedValue<YouTubeSearchResult>& item : ranged.entries) {
        const YouTubeSearchResult& found = item.value;
        // Filtering comes after complete(), so other items have already used up positions and the
        // cursor is not affected. A page may thus show fewer than 20 playlists, or none, and still
        // have a next page.
        if (LegacyYouTubeSearchBrowseAdapter::searchEntryKind(found) != SourceEntryKind::collection
            || found.id.trimmed().isEmpty())
            continue;
        SourceBrowseEntry entry;
        entry.platform = VideoPlatform::youtube;
        entry.kind = SourceEntryKind::collection;
        entry.id = found.id;
        entry.sourceUrl = found.url;
        entry.url = found.url;
        entry.title = found.title;
        entry.thumbnailUrl = found.thumbnail;
        entry.publisher = SourcePublisher{metadata->title};
        entry.position = item.position;
        entry.availability = SourceEntryAvailability::unknown;
        entries.append(entry);
    }
    SourceBrowseResult result;
    result.platform = VideoPlatform::youtube;
    result.kind = SourceKind::channel;
    result.stability = SourceStability::dynamic;
    result.sourceUrl = request.hint.input;
    ytApplyChannel(result, *metadata);
    result.page = ytPageOf(request, entries, ranged.nextCursor, ranged.hasMore);
    // Neither select nor directDownload is offered: the entries here are playlists to be opened,
    // not media.
    result.capabilities = {SourceCapability::page, SourceCapability::openChild, SourceCapability::unknownTotal,
                           SourceCapability::authenticationRecovery};
    co_return Result<SourceBrowseResult>::success(std::move(result));
}

} // namespace tarvo

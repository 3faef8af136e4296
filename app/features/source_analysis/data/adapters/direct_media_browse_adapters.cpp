/*
 * Turns a link to one media, or to a page of an unknown site that may hold several, into a
 * SourceBrowseResult. The two adapters divide the links between them in supports(), so no link is
 * claimed by both. One asks its service once and builds a page of one entry. The other tries
 * article media, then a playlist listing, then a single extraction, and the first that fits gives
 * the answer. Its pager keeps the cursors between calls, so later pages of a listing depend on the
 * same adapter object. Failures of the services come back as failed Results.
 */
#include "features/source_analysis/data/adapters/direct_media_browse_adapters.h"

#include "core/utils/direct_media_url.h"
#include "core/utils/platform_detector.h"
#include "features/source_analysis/data/adapters/browse_entry_mapping.h"

#include <QRegularExpression>
#include <QUrl>

namespace tarvo {

namespace {

// The pager takes its page size from the same constant, so article pages cut here and listed pages
// cut there break at the same positions.
constexpr int kDirectPageSize = SourceBrowseRequest::kPageSize;

// A request for page 1 that carries a cursor does not count as the first page. Sources with a
// single page use this to refuse everything else.
bool directIsFirstPage(const SourceBrowseRequest& request)
{
    return request.pageNumber == 1 && !request.cursor;
}

// Only the test trims: text with content is returned with its outer spaces, while blank text
// becomes nullopt so that callers can fall back with value_or.
std::optional<QString> directNonBlank(const QString& text)
{
    return text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Sets hasMore to false instead of leaving it unset, which tells the reader that the end is known
// and not merely undetermined.
SourcePage directSinglePage(SourceBrowseEntry entry)
{
    SourcePage page;
    page.entries = {std::move(entry)};
    page.pageNumber = 1;
    page.pageSize = kDirectPageSize;
    page.hasMore = false;
    return page;
}

// For failures found by the adapters themselves. A failure that came from a service keeps its own
// exception and does not pass through here.
Result<SourceBrowseResult> directPlainFailure(const QString& message)
{
    return Result<SourceBrowseResult>::failure(Exception(message));
}

// The parts of a single result that its entry does not supply; address and publisher are read from
// the entry. Callers fill this by position in braces, so the order of the fields is part of its
// contract.
struct DirectSingleFields {
    VideoPlatform platform = VideoPlatform::unknown;
    QString canonicalId;
    QString title;
    std::optional<QString> description;
    std::optional<QString> thumbnailUrl;
};

// One media that can be picked or downloaded at once, and may ask for a sign-in.
SourceBrowseResult directSingleMediaResult(const SourceBrowseRequest& request, SourceBrowseEntry entry,
                                           DirectSingleFields fields)
{
    SourceBrowseResult result;
    result.platform = fields.platform;
    result.kind = SourceKind::singleMedia;
    result.stability = SourceStability::fixed;
    result.sourceUrl = request.hint.input;
    result.canonicalId = fields.canonicalId;
    result.canonicalUrl = entry.url;
    result.title = fields.title;
    result.description = fields.description;
    result.thumbnailUrl = fields.thumbnailUrl;
    result.publisher = entry.publisher;
    result.totalCount = 1;
    result.capabilities = {SourceCapability::select, SourceCapability::directDownload,
                           SourceCapability::authenticationRecovery};
    // The entry must be inspected before it is moved into the page below; the address and the
    // publisher were copied out above for the same reason.
    if (browse_mapping::supportsLiveWatch(entry))
        result.capabilities.insert(SourceCapability::watchLive);
    result.page = directSinglePage(std::move(entry));
    return result;
}

} // namespace

// ---- TikWM ----

TikwmDirectMediaBrowseAdapter::TikwmDirectMediaBrowseAdapter(BrowseTikwmExtract extractInfo)
    : m_extractInfo(std::move(extractInfo))
{
}

// The other adapter turns down every TikTok hint, so a TikTok link of another input kind is taken
// by neither.
bool TikwmDirectMediaBrowseAdapter::supports(const SourceInputHint& hint) const
{
    return hint.platform == VideoPlatform::tiktok && hint.inputKind == SourceInputKind::singleMedia;
}

// Looks through the file names first and takes the first that fits, then falls back to the path of
// the link. A file named "1234567_01.jpg" gives "1234567"; nullopt means that neither source held
// an id.
std::optional<QString> TikwmDirectMediaBrowseAdapter::canonicalPostId(const GalleryDlInfo& info, const QString& input)
{
    // The digits must start the name and be followed by an underscore, so "1234_a.jpg" fails for
    // having only four digits and "a_1234567.jpg" for its start.
    static const QRegularExpression fileName(QStringLiteral("^(\\d{5,32})_"));
    for (const GalleryDlItem& item : info.items) {
        if (!item.filename)
            continue;
        const QRegularExpressionMatch match = fileName.match(*item.filename);
        if (match.hasMatch())
            return match.captured(1);
    }
    // The id has to fill a whole path segment: "/video/1234567" and "/photo/1234567/" match,
    // "/video/1234567abc" does not. Only the path is searched, so digits in the query cannot be
    // mistaken for an id.
    static const QRegularExpression postPath(QStringLiteral("/(?:video|photo)/(\\d{5,32})(?:/|$)"));
    const QRegularExpressionMatch match = postPath.match(QUrl(input, QUrl::TolerantMode).path());
    if (match.hasMatch())
        return match.captured(1);
    return std::nullopt;
}

// Asks the service once and fills entry and result from the same answer. The page check comes
// first, so a request for a later page costs no extraction.
QCoro::Task<Result<SourceBrowseResult>> TikwmDirectMediaBrowseAdapter::probe(SourceBrowseRequest request)
{
    if (!directIsFirstPage(request))
        co_return directPlainFailure(QStringLiteral("A TikTok post has no later page"));
    const QString input = request.hint.input;
    GalleryDlInfo info;
    // The service reports failure by throwing; the catch turns that into a failed Result, which is
    // what callers of probe() receive for every other failure too.
    try {
        QCoro::Task<GalleryDlInfo> extracting = m_extractInfo(input, request.proxyUrl);
        info = co_await std::move(extracting);
    } catch (...) {
        co_return Result<SourceBrowseResult>::failure(currentExceptionValue());
    }
    // Both the entry and the result are identified by this id, so an answer without one is refused
    // even if it carries media.
    const std::optional<QString> id = canonicalPostId(info, input);
    if (!id)
        co_return directPlainFailure(QStringLiteral("TikWM returned no canonical TikTok post ID"));
    // A blank address falls back to the link, but the title falls back only when it is absent: an
    // empty title stays empty.
    const QString url = directNonBlank(info.url).value_or(input);
    const QString title = info.title.value_or(QStringLiteral("TikTok post"));
    std::optional<SourcePublisher> publisher;
    if (info.uploader)
        publisher = SourcePublisher{*info.uploader};

    SourceBrowseEntry entry;
    entry.platform = VideoPlatform::tiktok;
    entry.kind = SourceEntryKind::media;
    entry.id = *id;
    entry.sourceUrl = input;
    entry.url = url;
    entry.title = title;
    entry.thumbnailUrl = info.thumbnail;
    entry.publisher = publisher;
    entry.position = 1;
    entry.availability = SourceEntryAvailability::available;

    SourceBrowseResult result;
    result.platform = VideoPlatform::tiktok;
    result.kind = SourceKind::singleMedia;
    result.stability = SourceStability::fixed;
    result.sourceUrl = input;
    result.canonicalId = *id;
    result.canonicalUrl = url;
    result.title = title;
    result.description = info.description;
    result.thumbnailUrl = info.thumbnail;
    result.publisher = publisher;
    result.totalCount = 1;
    result.page = directSinglePage(entry);
    // Built by hand and not through directSingleMediaResult, which would also offer
    // authenticationRecovery.
    result.capabilities = {SourceCapability::select, SourceCapability::directDownload};
    co_return Result<SourceBrowseResult>::success(std::move(result));
}

// ---- any other site ----

LegacyDirectMediaBrowseAdapter::LegacyDirectMediaBrowseAdapter(FetchPlaylist fetchPlaylist,
                                                               BrowseExtractSingle extractSingle,
                                                               BrowseLoadArticle loadArticleMetadata)
    : m_fetchPlaylist(std::move(fetchPlaylist)),
      m_extractSingle(std::move(extractSingle)),
      m_loadArticleMetadata(std::move(loadArticleMetadata))
{
}

// TikTok is ruled out before the input kind is looked at. An input of unsupported kind is still
// accepted when it is marked probeable, which is how pages of unknown sites get in.
bool LegacyDirectMediaBrowseAdapter::supports(const SourceInputHint& hint) const
{
    if (hint.platform == VideoPlatform::tiktok)
        return false;
    return hint.inputKind == SourceInputKind::singleMedia
        || (hint.inputKind == SourceInputKind::unsupported && hint.isProbeable);
}

// Combines the place in the article with the address stripped of query and fragment. Position 3
// and an address ending in "/a.mp4?t=1#x" give "structured:3:" and the address up to "/a.mp4". The
// id thus survives a changed query, and the position keeps one file listed twice apart.
QString LegacyDirectMediaBrowseAdapter::structuredArticleCanonicalId(const QString& url, int position)
{
    QString text = url;
    // Text that is no valid address, or has no authority part, goes into the id unchanged.
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.authority().isEmpty())
        text = parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    // The address is inserted last because an escape in it such as %20 would look like a
    // placeholder to a later arg() call.
    return QStringLiteral("structured:%1:%2").arg(position).arg(text);
}

namespace {

// Cuts the requested page out of the full candidate list, which is at hand on each call. The page
// number alone decides the cut; the cursor in the request is not read.
SourceBrowseResult directStructuredArticleResult(const ArticleVisualMetadata& metadata,
                                                 const SourceBrowseRequest& request)
{
    const QList<StructuredArticleMediaCandidate>& candidates = metadata.structuredMedia;
    const int n = int(candidates.size());
    const int p = request.pageNumber;
    // With 45 candidates and pages of 20, page 3 runs from index 40 to 45. Page 4 would start at
    // 60 and end at 45, so the loop does not run and the page stays empty.
    const int end = std::min(p * kDirectPageSize, n);
    const int start = p * kDirectPageSize - kDirectPageSize;
    const QString input = request.hint.input;
    QList<SourceBrowseEntry> entries;
    for (int i = start; i < end; ++i) {
        const StructuredArticleMediaCandidate& candidate = candidates.at(i);
        const int position = i + 1;
        SourceBrowseEntry entry;
        entry.platform = VideoPlatform::unknown;
        entry.kind = SourceEntryKind::media;
        // The position counts through the whole article, not the page, so the first entry of page
        // 2 is 21 and ids do not repeat between pages.
        entry.id = LegacyDirectMediaBrowseAdapter::structuredArticleCanonicalId(candidate.url, position);
        entry.sourceUrl = input;
        entry.url = candidate.url;
        entry.title = candidate.title ? *candidate.title
                                      : metadata.title.value_or(QStringLiteral("Media %1").arg(position));
        entry.thumbnailUrl = candidate.thumbnailUrl ? candidate.thumbnailUrl : metadata.imageUrl;
        entry.position = position;
        entry.availability = SourceEntryAvailability::available;
        entries.append(entry);
    }
    const bool hasMore = end < n;
    SourceBrowseResult result;
    result.platform = VideoPlatform::unknown;
    // The kind follows the count of the whole article, so a last page with one entry still belongs
    // to a collection.
    result.kind = n >= 2 ? SourceKind::fixedCollection : SourceKind::singleMedia;
    result.stability = SourceStability::fixed;
    result.sourceUrl = input;
    result.canonicalId = input;
    result.canonicalUrl = input;
    if (metadata.title)
        result.title = metadata.title;
    else if (!entries.isEmpty())
        result.title = entries.first().title;
    else
        result.title = QStringLiteral("Media");
    result.description = metadata.description;
    result.thumbnailUrl = !entries.isEmpty() && entries.first().thumbnailUrl ? entries.first().thumbnailUrl
                                                                             : metadata.imageUrl;
    result.totalCount = n;
    result.page.entries = entries;
    result.page.pageNumber = p;
    result.page.pageSize = kDirectPageSize;
    result.page.hasMore = hasMore;
    if (hasMore)
        result.page.nextCursor = QStringLiteral("structured:%1").arg(end);
    result.capabilities = {SourceCapability::select, SourceCapability::directDownload};
    // The last page has nothing after it but is still part of a paged source, so p > 1 keeps the
    // capability there.
    if (hasMore || p > 1)
        result.capabilities.insert(SourceCapability::page);
    if (n >= 2)
        result.capabilities.insert(SourceCapability::downloadEntire);
    return result;
}

// Describes a listing that counts as a collection. A YouTube list id starting with "RD" makes it a
// snapshot of this call instead of a fixed collection.
SourceBrowseResult directShapeResult(const RangePage<PlaylistVideo>& ranged, VideoPlatform platform,
                                     const PlaylistInfo& info, const SourceBrowseRequest& request)
{
    const QList<SourceBrowseEntry> entries = browse_mapping::mapPositionedVideos(ranged.entries, std::nullopt, platform);
    const bool mix = platform == VideoPlatform::youtube && info.id.startsWith(QLatin1String("RD"));
    SourceBrowseResult result;
    result.platform = platform;
    result.kind = mix ? SourceKind::invocationSnapshot : SourceKind::fixedCollection;
    result.stability = mix ? SourceStability::invocationSnapshot : SourceStability::fixed;
    result.sourceUrl = request.hint.input;
    result.canonicalId = directNonBlank(info.id);
    result.canonicalUrl = directNonBlank(info.webpageUrl);
    result.title = info.title;
    result.description = info.description;
    result.thumbnailUrl = info.thumbnail;
    if (info.uploader)
        result.publisher = SourcePublisher{*info.uploader};
    if (info.videoCount)
        result.totalCount = int(*info.videoCount);
    result.page.entries = entries;
    result.page.pageNumber = request.pageNumber;
    result.page.pageSize = kDirectPageSize;
    result.page.nextCursor = ranged.nextCursor;
    result.page.hasMore = ranged.hasMore;
    result.capabilities = {SourceCapability::page, SourceCapability::select, SourceCapability::authenticationRecovery};
    // A mix can be downloaded whole even without a stated count, in which case it also gets
    // unknownTotal from the next check.
    if (info.videoCount || mix)
        result.capabilities.insert(SourceCapability::downloadEntire);
    if (!info.videoCount)
        result.capabilities.insert(SourceCapability::unknownTotal);
    if (std::any_of(entries.begin(), entries.end(), browse_mapping::supportsLiveWatch))
        result.capabilities.insert(SourceCapability::watchLive);
    return result;
}

// Builds the single result from the listed video itself, which spares a second extraction. The
// platform is fixed, so this is for YouTube listings only, and first() relies on mapVideos
// returning an entry for the one video.
SourceBrowseResult directSingleResultFromPlaylistVideo(const SourceBrowseRequest& request, const PlaylistVideo& video)
{
    SourceBrowseEntry entry = browse_mapping::mapVideos(QList<PlaylistVideo>{video}, 1).first();
    return directSingleMediaResult(request, std::move(entry),
                                   {VideoPlatform::youtube, video.id, video.title, std::nullopt, video.thumbnail});
}

} // namespace

// Which roads are tried depends on the hint: YouTube links start at the listing, probeable unknown
// links start at the article unless they look like a media file, and the remaining links go
// straight to the single extraction.
QCoro::Task<Result<SourceBrowseResult>> LegacyDirectMediaBrowseAdapter::probe(SourceBrowseRequest request)
{
    const QString input = request.hint.input;
    const VideoPlatform platform = request.hint.platform;
    const bool unknownProbeable = platform == VideoPlatform::unknown && request.hint.isProbeable;
    // Stays unset until the page has been read, which lets the thumbnail step below tell "not read
    // yet" from "read and empty".
    std::optional<ArticleVisualMetadata> article;
    // An article page that cannot be read is no article: the other roads still get their turn.
    auto readArticle = [this, input, proxy = request.proxyUrl]() -> QCoro::Task<ArticleVisualMetadata> {
        // The coroutine reads its captures from the lambda object, which lives in the frame of
        // probe() and so outlasts each suspension here.
        try {
            QCoro::Task<ArticleVisualMetadata> loading = m_loadArticleMetadata(input, proxy);
            co_return co_await std::move(loading);
        } catch (...) {
            // The empty value still counts as read, so a page that failed once is not loaded again
            // within the same call.
            co_return ArticleVisualMetadata{};
        }
    };
    if (unknownProbeable && !looksLikeDirectMediaUrl(input)) {
        QCoro::Task<ArticleVisualMetadata> reading = readArticle();
        article = co_await std::move(reading);
        if (!article->structuredMedia.isEmpty())
            co_return Result<SourceBrowseResult>::success(directStructuredArticleResult(*article, request));
    }
    if (platform == VideoPlatform::youtube || unknownProbeable) {
        RangeLookaheadPager<PlaylistVideo>::Window window = m_pager.open(request, QStringLiteral("direct-shape:") + input);
        QCoro::Task<Result<PlaylistListing>> listing =
            m_fetchPlaylist(input, window.fetchStart(), window.fetchEnd(), std::nullopt, std::nullopt);
        const Result<PlaylistListing> listed = co_await std::move(listing);
        if (const PlaylistListing* found = listed.dataOrNull(); found && !found->second.isEmpty()) {
            const PlaylistInfo& info = found->first;
            QList<PlaylistVideo> videos = found->second;
            // Without a stated count the number of fetched videos decides, so a lone video does
            // not cause the article to be read for posters.
            const qint64 counted = info.videoCount.value_or(videos.size());
            if (platform == VideoPlatform::unknown && counted >= 2) {
                if (!article) {
                    QCoro::Task<ArticleVisualMetadata> reading = readArticle();
                    article = co_await std::move(reading);
                }
                for (qsizetype i = 0; i < videos.size(); ++i) {
                    // A thumbnail from the listing wins; the article only fills in where it is
                    // absent or blank.
                    if (videos[i].thumbnail && !videos[i].thumbnail->trimmed().isEmpty())
                        continue;
                    if (i < article->videoThumbnails.size() && article->videoThumbnails.at(i)
                        && !article->videoThumbnails.at(i)->trimmed().isEmpty())
                        videos[i].thumbnail = article->videoThumbnails.at(i);
                }
            }
            // Has to follow the thumbnail step, because it copies the videos into the page and the
            // look-ahead item into the stored cursor.
            const RangePage<PlaylistVideo> ranged = window.complete(videos, [](const PlaylistVideo& v) { return v.id; });
            // One sign of a list is enough: an id, a stated count, a further page or two entries.
            // A lone video without any of these is no collection; YouTube answers with it below,
            // an unknown site goes on to the single extraction.
            if (!info.id.trimmed().isEmpty() || info.videoCount || ranged.hasMore || ranged.entries.size() >= 2)
                co_return Result<SourceBrowseResult>::success(directShapeResult(ranged, platform, info, request));
            if (platform == VideoPlatform::youtube && ranged.entries.size() == 1)
                co_return Result<SourceBrowseResult>::success(
                    directSingleResultFromPlaylistVideo(request, ranged.entries.first().value));
        }
        // A single extraction cannot answer for a later page, so the listing's own failure is
        // reported if there was one. On the first page that failure is dropped and the extraction
        // gets its turn.
        if (!directIsFirstPage(request)) {
            if (listed.isFailure())
                co_return Result<SourceBrowseResult>::failure(listed.exceptionPtr());
            co_return directPlainFailure(QStringLiteral("Direct media has no later page"));
        }
    } else if (!directIsFirstPage(request)) {
        co_return directPlainFailure(QStringLiteral("Direct media has no later page"));
    }
    Result<SourceBrowseResult> single = co_await extractSingleResult(request);
    co_return single;
}

// The last road of probe(), which has already refused later pages. A thrown extraction and a blank
// id both end as failures.
QCoro::Task<Result<SourceBrowseResult>> LegacyDirectMediaBrowseAdapter::extractSingleResult(SourceBrowseRequest request)
{
    const QString input = request.hint.input;
    YtDlpVideoInfo info;
    try {
        QCoro::Task<YtDlpVideoInfo> extracting = m_extractSingle(input);
        info = co_await std::move(extracting);
    } catch (...) {
        co_return Result<SourceBrowseResult>::failure(currentExceptionValue());
    }
    if (info.id.trimmed().isEmpty())
        co_return directPlainFailure(QStringLiteral("Extractor returned no canonical ID"));
    // The hint's platform stands if it is known. Otherwise the address the extractor reports is
    // examined before the input, so a short link that leads to a known site takes that site's
    // platform. It may remain unknown.
    VideoPlatform platform = request.hint.platform;
    if (platform == VideoPlatform::unknown) {
        if (const std::optional<QString> page = browse_mapping::nonBlank(info.webpageUrl))
            platform = PlatformDetector::detectPlatform(*page);
        if (platform == VideoPlatform::unknown)
            platform = PlatformDetector::detectPlatform(input);
    }
    SourceBrowseEntry entry = browse_mapping::mapDirectInfo(info, input, 1);
    // Replaces whatever the mapping set, so that entry and result name the same platform.
    entry.platform = platform;
    SourceBrowseResult result =
        directSingleMediaResult(request, std::move(entry), {platform, info.id, info.title, info.description, info.thumbnail});
    co_return Result<SourceBrowseResult>::success(std::move(result));
}

} // namespace tarvo

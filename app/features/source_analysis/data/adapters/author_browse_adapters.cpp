/*
 * Loads one page of an Instagram or TikTok author's posts and shapes it as a SourceBrowseResult.
 * Both probes follow the same path: the adapter's pager opens a window for the request, the
 * injected fetch function is called with that window's start and end, and the window then turns
 * the fetched items into positioned entries, a next cursor and a has-more flag. The window must
 * therefore be opened before the fetch and completed after it. A failed fetch skips the mapping
 * and goes through the adapter's normalizeFailure, which rewrites the failures it recognises and
 * hands back the rest as they came.
 */
#include "features/source_analysis/data/adapters/author_browse_adapters.h"

#include "features/downloads/domain/entities/gallery_dl_exception.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/source_analysis/data/adapters/browse_entry_mapping.h"

namespace tarvo {

namespace {

// Fills the fields both adapters set alike. Title, canonical id and URL, thumbnail and publisher
// stay unset here, so each probe has to add them afterwards.
SourceBrowseResult authorResult(VideoPlatform platform, const SourceBrowseRequest& request,
                                QList<SourceBrowseEntry> entries, std::optional<QString> nextCursor, bool hasMore)
{
    SourceBrowseResult result;
    result.platform = platform;
    result.kind = SourceKind::author;
    result.stability = SourceStability::dynamic;
    result.sourceUrl = request.hint.input;
    result.page.entries = std::move(entries);
    result.page.pageNumber = request.pageNumber;
    // The nominal page size, not the number of entries: a short last page still reports kPageSize.
    result.page.pageSize = SourceBrowseRequest::kPageSize;
    result.page.nextCursor = std::move(nextCursor);
    result.page.hasMore = hasMore;
    result.capabilities = {SourceCapability::page, SourceCapability::select, SourceCapability::directDownload,
                           SourceCapability::unknownTotal, SourceCapability::authenticationRecovery};
    return result;
}

// Does not trim, unlike browse_mapping::nonBlank: "" becomes none, but " " is kept as a value.
std::optional<QString> authorNonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// ---- Instagram ----

LegacyInstagramAuthorBrowseAdapter::LegacyInstagramAuthorBrowseAdapter(BrowseInstagramProfile fetchProfilePage)
    : m_fetchProfilePage(std::move(fetchProfilePage))
{
}

// All three fields must match, so an Instagram author hint with another input kind is refused.
bool LegacyInstagramAuthorBrowseAdapter::supports(const SourceInputHint& hint) const
{
    return hint.platform == VideoPlatform::instagram && hint.sourceKind == SourceKind::author
        && hint.inputKind == SourceInputKind::channel;
}

// The error must not be null, since it is dereferenced at once. An unrecognised error comes back
// as the same pointer, which keeps its type and message for the caller.
std::shared_ptr<const Exception> LegacyInstagramAuthorBrowseAdapter::normalizeFailure(std::shared_ptr<const Exception> error)
{
    // Null for any other exception type, so the type test below is guarded and the text test still
    // covers those errors.
    const auto* galleryDl = dynamic_cast<const GalleryDlException*>(error.get());
    // Lower-cased because the searches below are case-sensitive: "Login required" matches only as
    // "login required".
    const QString text = (error->message().isEmpty() ? error->toString() : error->message()).toLower();
    if ((galleryDl && galleryDl->type() == GalleryDlErrorType::loginRequired) || text.contains(QLatin1String("login"))
        || text.contains(QLatin1String("authentication")) || text.contains(QLatin1String("401")))
        return std::make_shared<SourceBrowseException>(SourceBrowseFailureKind::authenticationRequired,
                                                       QStringLiteral("Sign in to Instagram to load this profile."));
    return error;
}

// The request is taken by value so that the coroutine frame owns it; it is read again after the
// await, when a caller's reference might be gone.
QCoro::Task<Result<SourceBrowseResult>> LegacyInstagramAuthorBrowseAdapter::probe(SourceBrowseRequest request)
{
    const QString input = request.hint.input;
    RangeLookaheadPager<InstagramProfilePost>::Window window =
        m_pager.open(request, QStringLiteral("instagram-author:") + input);
    QCoro::Task<Result<InstagramProfilePage>> fetching =
        m_fetchProfilePage(input, window.fetchStart(), window.fetchEnd(), request.proxyUrl);
    const Result<InstagramProfilePage> fetched = co_await std::move(fetching);
    if (fetched.isFailure())
        co_return Result<SourceBrowseResult>::failure(normalizeFailure(fetched.exceptionPtr()));
    const InstagramProfilePage& profile = *fetched.dataOrNull();
    // The lambda tells the pager which field identifies a post.
    const RangePage<InstagramProfilePost> ranged =
        window.complete(profile.posts, [](const InstagramProfilePost& post) { return post.id; });
    // Username "ana" gives "@ana"; an absent or empty username falls back to the profile title.
    // The same publisher goes on each entry and on the result.
    const SourcePublisher publisher{profile.username && !profile.username->isEmpty()
                                        ? QStringLiteral("@") + *profile.username
                                        : profile.title};
    QList<SourceBrowseEntry> entries;
    for (const PositionedValue<InstagramProfilePost>& item : ranged.entries) {
        SourceBrowseEntry entry;
        entry.platform = VideoPlatform::instagram;
        entry.kind = SourceEntryKind::media;
        entry.id = item.value.id;
        entry.sourceUrl = item.value.permalink;
        entry.url = item.value.permalink;
        entry.title = item.value.title;
        entry.thumbnailUrl = item.value.thumbnailUrl;
        entry.publisher = publisher;
        // The date is taken after conversion to local time, so the day can shift: 23:30 UTC on 4
        // May becomes 5 May for a user at UTC+2. Without a date the field stays unset.
        if (item.value.uploadDate)
            entry.uploadDate = item.value.uploadDate->toLocalTime().date();
        // The position comes from the pager, not from this loop, whose count would start again on
        // each page.
        entry.position = item.position;
        entry.availability = SourceEntryAvailability::available;
        entries.append(entry);
    }
    SourceBrowseResult result =
        authorResult(VideoPlatform::instagram, request, std::move(entries), ranged.nextCursor, ranged.hasMore);
    result.title = profile.title;
    result.canonicalId = profile.ownerId;
    result.canonicalUrl = profile.profileUrl;
    result.thumbnailUrl = profile.thumbnailUrl;
    result.publisher = publisher;
    co_return Result<SourceBrowseResult>::success(std::move(result));
}

// ---- TikTok ----

LegacyTikTokAuthorBrowseAdapter::LegacyTikTokAuthorBrowseAdapter(FetchPlaylist fetchPlaylist)
    : m_fetchPlaylist(std::move(fetchPlaylist))
{
}

bool LegacyTikTokAuthorBrowseAdapter::supports(const SourceInputHint& hint) const
{
    return hint.platform == VideoPlatform::tiktok && hint.sourceKind == SourceKind::author
        && hint.inputKind == SourceInputKind::channel;
}

// The order of the tests matters: the secondary user id message returns sourceUnavailable before
// the classifier sees it, so that failure is reported with the advice to open the profile, not as
// a sign-in request. The error must not be null.
std::shared_ptr<const Exception> LegacyTikTokAuthorBrowseAdapter::normalizeFailure(std::shared_ptr<const Exception> error)
{
    const QString text = error->message().isEmpty() ? error->toString() : error->message();
    if (text.toLower().contains(QLatin1String("unable to extract secondary user id")))
        return std::make_shared<SourceBrowseException>(
            SourceBrowseFailureKind::sourceUnavailable,
            QStringLiteral("TikTok could not load this author. Open the profile in Browser, then retry."));
    // The classifier gets the text in its original case; only the search above uses a lower-cased
    // copy.
    if (DownloadErrorClassifier::isAuthResolvableAfterLogin(DownloadErrorClassifier::classifyMessage(text), text))
        return std::make_shared<SourceBrowseException>(SourceBrowseFailureKind::authenticationRequired,
                                                       QStringLiteral("Sign in to TikTok to load this author."));
    return error;
}

QCoro::Task<Result<SourceBrowseResult>> LegacyTikTokAuthorBrowseAdapter::probe(SourceBrowseRequest request)
{
    const QString input = request.hint.input;
    RangeLookaheadPager<PlaylistVideo>::Window window = m_pager.open(request, QStringLiteral("tiktok-author:") + input);
    QCoro::Task<Result<PlaylistListing>> listing =
        m_fetchPlaylist(input, window.fetchStart(), window.fetchEnd(), std::nullopt, std::nullopt);
    const Result<PlaylistListing> listed = co_await std::move(listing);
    if (listed.isFailure())
        co_return Result<SourceBrowseResult>::failure(normalizeFailure(listed.exceptionPtr()));
    // These names refer into listed, which therefore has to stay alive until the result is built.
    // The dereference relies on the failure check above.
    const auto& [info, videos] = *listed.dataOrNull();
    const RangePage<PlaylistVideo> ranged = window.complete(videos, [](const PlaylistVideo& v) { return v.id; });
    // A publisher is passed for the whole page, so mapVideo does not fall back to a video's own
    // channel.
    QList<SourceBrowseEntry> entries =
        browse_mapping::mapPositionedVideos(ranged.entries, SourcePublisher{info.title}, VideoPlatform::tiktok);
    // The listing's own thumbnail wins. If it is blank, the first entry with a usable one supplies
    // it: with entries of none, " " and "a.jpg" the result is "a.jpg". If no entry has one, it
    // stays none. This has to run before entries is moved into the result below.
    std::optional<QString> thumbnail = browse_mapping::nonBlank(info.thumbnail);
    for (qsizetype i = 0; !thumbnail && i < entries.size(); ++i)
        thumbnail = browse_mapping::nonBlank(entries.at(i).thumbnailUrl);
    SourceBrowseResult result =
        authorResult(VideoPlatform::tiktok, request, std::move(entries), ranged.nextCursor, ranged.hasMore);
    result.title = info.title;
    // An empty id or page URL is stored as absent, so callers can test the optional alone.
    result.canonicalId = authorNonEmpty(info.id);
    result.canonicalUrl = authorNonEmpty(info.webpageUrl);
    result.description = info.description;
    result.thumbnailUrl = thumbnail;
    result.publisher = SourcePublisher{info.title};
    co_return Result<SourceBrowseResult>::success(std::move(result));
}

} // namespace tarvo

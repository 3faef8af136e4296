/*
 * Sorts one raw input into a SourceInputHint by running it through a fixed chain of tests, where
 * the first match decides. The text is normalized and split into links; several lines or plain
 * words are settled there, and a single link goes on to the host, path and query tests. The order
 * carries meaning, because one link can satisfy several tests, so moving a test changes results.
 * classify() reduces the same hint to the coarser SmartInputType, so the two answers cannot drift
 * apart.
 */
#include "core/utils/url_classifier_service.h"

#include "core/utils/batch_import_service.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_parsing.h"
#include "core/utils/validators.h"

#include <QRegularExpression>

#include <array>

namespace tarvo {

namespace {

using MaybeUri = std::optional<QUrl>;

bool isYouTubeHost(const QString& rawHost)
{
    const QString host = rawHost.toLower();
    // The short-link domain is left to the platform detection.
    return url::hostMatchesDomain(host, QStringLiteral("youtube.com")) ||
           url::hostMatchesDomain(host, QStringLiteral("youtube-nocookie.com"));
}

bool isYouTubeUri(const MaybeUri& uri) { return uri && isYouTubeHost(url::normalizedHost(*uri)); }

QString pathWithoutTrailingSlashes(const QUrl& uri)
{
    // Makes "/playlist/" and "/playlist" compare equal; the root path "/" becomes the empty text.
    static const QRegularExpression trailing(QStringLiteral("/+$"));
    return uri.path(QUrl::FullyDecoded).toLower().remove(trailing);
}

// The first key that matches in any letter case wins, even when its value is empty. A missing key
// gives nullopt, and callers fold both cases together with value_or(QString()) and a blank test.
std::optional<QString> queryValue(const MaybeUri& uri, const QString& name)
{
    if (!uri)
        return std::nullopt;
    for (const auto& [key, value] : url::queryItems(*uri))
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

bool isYouTubeResultsPath(const MaybeUri& uri)
{
    return isYouTubeUri(uri) && pathWithoutTrailingSlashes(*uri) == QLatin1String("/results");
}

bool isYouTubeSearchUrl(const MaybeUri& uri)
{
    // A blank search_query does not count, so "/results?search_query=+" is a results page but not
    // a search.
    return isYouTubeResultsPath(uri) && !queryValue(uri, QStringLiteral("search_query")).value_or(QString()).trimmed().isEmpty();
}

bool isYouTubePlaylistPath(const MaybeUri& uri)
{
    return isYouTubeUri(uri) && pathWithoutTrailingSlashes(*uri) == QLatin1String("/playlist");
}

QStringList nonEmptySegments(const QUrl& uri, bool lowerCase)
{
    QStringList segments;
    for (const QString& segment : url::pathSegments(uri))
        if (!segment.isEmpty())
            segments.append(lowerCase ? segment.toLower() : segment);
    return segments;
}

// Reads the channel tab from the path, or gives nullopt when the path is no channel page.
// "/@Name/shorts" gives shorts, "/channel/ID/streams" gives streams, and a bare "/@Name" gives
// videos.
std::optional<SourceInputScope> youtubeChannelScope(const MaybeUri& uri)
{
    if (!isYouTubeUri(uri))
        return std::nullopt;
    // Lower case is fine here because the segments are only compared and never handed back; the
    // hint keeps the link as it was written.
    const QStringList segments = nonEmptySegments(*uri, true);
    if (segments.isEmpty())
        return std::nullopt;
    const QString& first = segments.first();
    const bool handle = first.startsWith(QLatin1Char('@'));
    // The prefix needs a name after it: "/channel" alone is no channel page.
    const bool legacy = !handle && segments.size() >= 2 &&
                        (first == QLatin1String("c") || first == QLatin1String("user") || first == QLatin1String("channel"));
    if (!handle && !legacy)
        return std::nullopt;
    // A handle fills one segment, while "c", "user" and "channel" fill two with their name, so the
    // tab sits at 1 or 2.
    const qsizetype tabIndex = handle ? 1 : 2;
    if (segments.size() <= tabIndex)
        return SourceInputScope::videos;
    const QString& tab = segments.at(tabIndex);
    if (tab == QLatin1String("shorts"))
        return SourceInputScope::shorts;
    if (tab == QLatin1String("streams"))
        return SourceInputScope::streams;
    if (tab == QLatin1String("playlists"))
        return SourceInputScope::playlists;
    if (tab == QLatin1String("live"))
        return SourceInputScope::liveAlias;
    // Other tabs, such as "/@name/about", still mean the channel and fall back to its videos.
    return SourceInputScope::videos;
}

// Accepts "/name", "/name/posts" and "/name/reels". Blank segments are skipped first, so a
// trailing slash does not count as a second one.
bool isInstagramProfileUrl(const MaybeUri& uri, VideoPlatform platform)
{
    if (!uri || platform != VideoPlatform::instagram)
        return false;
    QStringList segments;
    for (const QString& segment : url::pathSegments(*uri))
        if (!segment.trimmed().isEmpty())
            segments.append(segment);
    if (segments.size() != 1 && segments.size() != 2)
        return false;
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._]+$"));
    // These first segments fit the name pattern but are the site's own pages; without the list
    // "/explore" would read as a profile. The comparison is made in lower case.
    static const std::array<QLatin1String, 13> reserved{
        QLatin1String("about"),   QLatin1String("accounts"), QLatin1String("api"),     QLatin1String("challenge"),
        QLatin1String("direct"),  QLatin1String("explore"),  QLatin1String("oauth"),   QLatin1String("p"),
        QLatin1String("privacy"), QLatin1String("reel"),     QLatin1String("reels"),   QLatin1String("stories"),
        QLatin1String("tv")};
    const QString first = segments.first().trimmed();
    if (!name.match(first).hasMatch() || first.size() > 30)
        return false;
    const QString lower = first.toLower();
    for (const QLatin1String& word : reserved)
        if (lower == word)
            return false;
    if (segments.size() == 1)
        return true;
    const QString second = segments.at(1).toLower();
    return second == QLatin1String("posts") || second == QLatin1String("reels");
}

// Looks for a handle or a legacy channel prefix in the link text itself, whatever the host is.
bool isChannelUrl(const QString& link)
{
    static const QRegularExpression post(QStringLiteral("/(?:video|photo)/\\d+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression handle(QStringLiteral("/@[^/?#\\s]+"));
    static const QRegularExpression legacy(QStringLiteral("/(c|user|channel)/[^/?#\\s]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Must run before the handle test: "/@name/video/123" contains a handle but points at one
    // post.
    if (post.match(link).hasMatch())
        return false;
    return handle.match(link).hasMatch() || legacy.match(link).hasMatch();
}

bool isPlaylistUrl(const MaybeUri& uri)
{
    if (!uri)
        return false;
    static const QRegularExpression list(QStringLiteral("[?&]list="), QRegularExpression::CaseInsensitiveOption);
    // The parameter has to carry a value: "watch?v=a&list=" stays a single video.
    return list.match(uri->toString(QUrl::FullyEncoded)).hasMatch() &&
           !queryValue(uri, QStringLiteral("list")).value_or(QString()).trimmed().isEmpty();
}

// Keeps the place a playlist link was opened at: "watch?v=abc&list=PL1&index=3" gives the anchor
// abc with index 3. Without a video id there is no anchor, even if an index is given.
std::optional<SourceAnchor> youtubePlaylistAnchor(const MaybeUri& uri)
{
    if (!isYouTubeUri(uri))
        return std::nullopt;
    const QString videoId = queryValue(uri, QStringLiteral("v")).value_or(QString()).trimmed();
    if (videoId.isEmpty())
        return std::nullopt;
    SourceAnchor anchor{videoId, std::nullopt};
    bool ok = false;
    const int index = queryValue(uri, QStringLiteral("index")).value_or(QString()).trimmed().toInt(&ok);
    // Positions count from 1. With index=0, a non-number or a number too large for int, the anchor
    // keeps its video id and leaves the index unset.
    if (ok && index >= 1)
        anchor.index = index;
    return anchor;
}

// Leaves scope, anchor and searchText at their defaults; a caller that knows them sets them on the
// returned hint.
SourceInputHint linkHint(const QString& link, SourceInputKind kind, SourceKind sourceKind, VideoPlatform platform,
                         bool probe)
{
    SourceInputHint hint;
    hint.input = link;
    hint.inputKind = kind;
    hint.sourceKind = sourceKind;
    hint.platform = platform;
    hint.isProbeable = probe;
    return hint;
}

} // namespace

SourceInputHint UrlClassifierService::classifySource(const QString& input)
{
    const QString normalized = Validators::normalizeDownloadableInput(input);
    if (normalized.isEmpty())
        return SourceInputHint{};

    const BatchImportResult parsed = BatchImportService::parseUrls(normalized);
    // This comes before the single-link test, and the hint carries the whole text rather than one
    // link, because the links still have to be read out of it.
    if (parsed.totalLines() > 1 && parsed.hasValidUrls())
        return linkHint(normalized, SourceInputKind::multipleUrls, SourceKind::unknown, VideoPlatform::unknown, false);
    // Text that is not exactly one clean link is taken as words to search on YouTube, used whole
    // as the search text.
    if (!parsed.isCleanSingle()) {
        SourceInputHint hint = linkHint(normalized, SourceInputKind::search, SourceKind::search, VideoPlatform::youtube, true);
        hint.searchText = normalized;
        return hint;
    }

    // first() needs a non-empty list, so this relies on isCleanSingle() holding only when there is
    // a valid link.
    const QString link = parsed.validUrls.first();
    const MaybeUri uri = url::parse(link);
    const VideoPlatform platform = PlatformDetector::detectPlatform(link);

    if (isYouTubeSearchUrl(uri)) {
        SourceInputHint hint = linkHint(link, SourceInputKind::search, SourceKind::search, VideoPlatform::youtube, true);
        // The words come out decoded, so "search_query=red+car" gives "red car", while input keeps
        // the link.
        hint.searchText = queryValue(uri, QStringLiteral("search_query")).value_or(QString()).trimmed();
        return hint;
    }
    // A results page without search words is no channel, collection or media page.
    if (!isYouTubeResultsPath(uri)) {
        // Tested ahead of the playlist check, so "/@name?list=PL1" is a channel and not a
        // collection.
        if (const auto scope = youtubeChannelScope(uri)) {
            // A "/live" tab stands for one broadcast, so it is handled as single media; the scope
            // still records that the link named a channel's live alias.
            const bool live = *scope == SourceInputScope::liveAlias;
            SourceInputHint hint = linkHint(link, live ? SourceInputKind::singleMedia : SourceInputKind::channel,
                                            live ? SourceKind::singleMedia : SourceKind::channel, VideoPlatform::youtube, true);
            hint.scope = *scope;
            return hint;
        }
        // Profile paths have neither "@" nor a channel prefix, so isChannelUrl() would not
        // recognize them.
        if (isInstagramProfileUrl(uri, platform))
            return linkHint(link, SourceInputKind::channel, SourceKind::author, VideoPlatform::instagram, true);
        if (isChannelUrl(link))
            return linkHint(link, SourceInputKind::channel, SourceKind::author, platform, true);
        // Comes before the single-media result, so a watch link with a list becomes a collection
        // and its video survives as the anchor.
        if (isPlaylistUrl(uri)) {
            SourceInputHint hint = linkHint(link, SourceInputKind::collection, SourceKind::fixedCollection, platform, true);
            hint.anchor = youtubePlaylistAnchor(uri);
            return hint;
        }
        // A "/playlist" page without a usable list names no media, so it drops to the final return
        // with the empty results page. Both are marked as not worth probing, unlike a link of an
        // unknown platform.
        if (!isYouTubePlaylistPath(uri)) {
            if (platform == VideoPlatform::unknown)
                return linkHint(link, SourceInputKind::unsupported, SourceKind::unknown, VideoPlatform::unknown, true);
            return linkHint(link, SourceInputKind::singleMedia, SourceKind::singleMedia, platform, true);
        }
    }
    return linkHint(link, SourceInputKind::unsupported, SourceKind::unknown, VideoPlatform::youtube, false);
}

// Drops scope, platform and anchor, so "/@name/live" is simply singleVideo here.
SmartInputType UrlClassifierService::classify(const QString& input)
{
    switch (classifySource(input).inputKind) {
    case SourceInputKind::empty: return SmartInputType::empty;
    case SourceInputKind::multipleUrls: return SmartInputType::multipleUrls;
    case SourceInputKind::singleMedia: return SmartInputType::singleVideo;
    case SourceInputKind::collection: return SmartInputType::playlist;
    case SourceInputKind::search: return SmartInputType::searchKeyword;
    case SourceInputKind::channel: return SmartInputType::channel;
    case SourceInputKind::unsupported: return SmartInputType::unsupportedUrl;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return SmartInputType::unsupportedUrl;
}

// Returns the enumerator's own spelling, and the empty text for a value outside the enumeration.
QString smartInputTypeName(SmartInputType type)
{
    switch (type) {
    case SmartInputType::empty: return QStringLiteral("empty");
    case SmartInputType::multipleUrls: return QStringLiteral("multipleUrls");
    case SmartInputType::singleVideo: return QStringLiteral("singleVideo");
    case SmartInputType::playlist: return QStringLiteral("playlist");
    case SmartInputType::channel: return QStringLiteral("channel");
    case SmartInputType::searchKeyword: return QStringLiteral("searchKeyword");
    case SmartInputType::unsupportedUrl: return QStringLiteral("unsupportedUrl");
    }
    return QString();
}

} // namespace tarvo

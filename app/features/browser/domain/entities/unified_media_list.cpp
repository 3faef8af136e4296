#include "features/browser/domain/entities/unified_media_list.h"

#include "core/utils/platform_detector.h"
#include "features/browser/domain/video_url_detector.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace tarvo {

namespace {

QString unifiedHostOf(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() ? parsed.host() : QString();
}

// The name without its extension: from the last "." unless that dot opens the name.
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

UnifiedMediaItem entryFromIntercepted(const InterceptedMedia& item, MediaItemType type)
{
    UnifiedMediaItem entry;
    entry.type = type;
    entry.url = item.url;
    entry.size = item.size;
    entry.mimeType = item.mimeType;
    entry.domain = item.domain;
    entry.category = item.category;
    entry.thumbnailUrl = item.pageThumb;
    return entry;
}

} // namespace

QString UnifiedMediaItem::deduplicationKey() const
{
    return pageUrl ? QStringLiteral("page:") + *pageUrl : QStringLiteral("url:") + url;
}

bool UnifiedMediaItem::sameContent(const UnifiedMediaItem& o) const
{
    return url == o.url && downloadUrl == o.downloadUrl && pageUrl == o.pageUrl && type == o.type && title == o.title &&
           platform == o.platform && size == o.size && mimeType == o.mimeType && domain == o.domain &&
           supportsRanges == o.supportsRanges && category == o.category && thumbnailUrl == o.thumbnailUrl &&
           isPrimary == o.isPrimary && isDecorative == o.isDecorative && duration == o.duration;
}

bool sameMediaList(const QList<UnifiedMediaItem>& a, const QList<UnifiedMediaItem>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.sameContent(y); });
}

std::optional<QString> UnifiedMediaList::titleKey(const QString& title, const QString& host)
{
    const QString trimmed = title.trimmed();
    if (trimmed.size() <= 3 || trimmed.compare(host, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return QStringLiteral("title:") + trimmed.toLower();
}

QList<UnifiedMediaItem> UnifiedMediaList::mergeAndClassify(const std::optional<QString>& pageUrl,
                                                           const QList<DetectedVideoLink>& links,
                                                           const QList<InterceptedMedia>& intercepted,
                                                           const std::optional<QString>& tabTitle)
{
    QSet<QString> claimed;
    QList<UnifiedMediaItem> result;
    result.reserve(links.size() + intercepted.size() + 1);
    const VideoPlatform pagePlatform = pageUrl ? PlatformDetector::detectPlatform(*pageUrl) : VideoPlatform::unknown;
    const bool youtubeMediaPage =
        pageUrl && pagePlatform == VideoPlatform::youtube && VideoUrlDetector::detect(*pageUrl).isMediaPage;
    if (youtubeMediaPage) {
        UnifiedMediaItem page;
        page.type = MediaItemType::videoPageLink;
        page.url = *pageUrl;
        page.pageUrl = *pageUrl;
        page.platform = VideoPlatform::youtube;
        page.domain = unifiedHostOf(*pageUrl);
        page.title = stripPlatformSuffix(tabTitle.value_or(QString()));
        if (page.title.isEmpty())
            page.title = page.domain + QStringLiteral(" video");
        claimed.insert(QStringLiteral("page:") + *pageUrl);
        result << page;
    }

    if (!youtubeMediaPage && !(pageUrl && FeedUrlRules::isFeedOrProfileRoot(*pageUrl))) {
        int counter = 0;
        for (const DetectedVideoLink& link : links) {
            const QString pageKey = QStringLiteral("page:") + link.url;
            if (claimed.contains(pageKey))
                continue;
            claimed.insert(pageKey);
            ++counter;
            const QString host = unifiedHostOf(link.url);
            QString title = link.title;
            if (title.isEmpty() || isCdnHash(title)) {
                title = titleFromUrl(link.url);
                static const QStringList bare{QStringLiteral("watch"), QStringLiteral("shorts"), QStringLiteral("reel"),
                                              QStringLiteral("video"), QStringLiteral("p")};
                if (bare.contains(title))
                    title = host + QStringLiteral(" video ") + QString::number(counter);
            }
            UnifiedMediaItem entry;
            entry.type = MediaItemType::videoPageLink;
            entry.url = link.url;
            entry.pageUrl = link.url;
            entry.platform = link.platform;
            entry.domain = host;
            entry.title = title;
            if (const std::optional<QString> key = titleKey(title, host))
                claimed.insert(*key);
            result << std::move(entry);
        }
    }

    QSet<int> linkPlatforms;
    for (const DetectedVideoLink& link : links)
        linkPlatforms.insert(int(link.platform));

    for (const InterceptedMedia& item : intercepted) {
        if (item.category == MediaCategory::streamSegment)
            continue;
        const std::optional<UnifiedMediaItem> entry = classifyInterceptedMedia(item, pageUrl, pagePlatform, linkPlatforms);
        if (!entry || entry->type == MediaItemType::undownloadable)
            continue;
        QString key;
        if (const std::optional<QString> byTitle = titleKey(entry->title, entry->domain))
            key = *byTitle;
        else if (entry->type == MediaItemType::hlsManifest)
            key = hlsGroupKey(entry->url);
        else
            key = entry->deduplicationKey();
        if (!claimed.contains(key) || entry->isPrimary)
            result << *entry;
        claimed.insert(key);
    }

    // Sorted by position, so the entries themselves move once.
    const auto rank = [](const UnifiedMediaItem& item) { return item.isPrimary ? 0 : item.isDecorative ? 2 : 1; };
    std::vector<qsizetype> order(size_t(result.size()));
    for (qsizetype i = 0; i < result.size(); ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        const UnifiedMediaItem& a = std::as_const(result)[x];
        const UnifiedMediaItem& b = std::as_const(result)[y];
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        if (a.type != b.type)
            return int(a.type) < int(b.type);
        if (a.duration && b.duration && *a.duration != *b.duration)
            return *a.duration > *b.duration;
        return false;
    });
    QList<UnifiedMediaItem> sorted;
    sorted.reserve(result.size());
    for (const qsizetype i : order)
        sorted.append(std::move(result[i]));
    return sorted;
}

std::optional<UnifiedMediaItem> UnifiedMediaList::classifyInterceptedMedia(const InterceptedMedia& item,
                                                                           const std::optional<QString>& pageUrl,
                                                                           VideoPlatform pagePlatform,
                                                                           const QSet<int>& linkPlatforms)
{
    if (item.category == MediaCategory::hlsStream) {
        UnifiedMediaItem entry = entryFromIntercepted(item, MediaItemType::hlsManifest);
        entry.downloadUrl = item.url;
        entry.pageUrl = item.pageUrl;
        entry.title = smartTitle(item);
        entry.supportsRanges = item.supportsRanges;
        entry.isPrimary = item.isPrimary;
        entry.isDecorative = item.isDecorative;
        entry.duration = item.duration;
        return entry;
    }
    if (item.category == MediaCategory::dashStream || looksLikeStreamSegment(item.url))
        return std::nullopt;
    if (pagePlatform != VideoPlatform::unknown) {
        if (isFacebookDirectCdnMedia(item, pagePlatform)) {
            UnifiedMediaItem entry = entryFromIntercepted(item, MediaItemType::directMediaFile);
            entry.downloadUrl = item.url;
            entry.title = smartTitle(item, pageUrl);
            entry.platform = pagePlatform;
            entry.supportsRanges = item.supportsRanges;
            return entry;
        }
        if (linkPlatforms.contains(int(pagePlatform)))
            return std::nullopt;
        if (pageUrl && FeedUrlRules::isFeedOrProfileRoot(*pageUrl))
            return std::nullopt;
        UnifiedMediaItem entry = entryFromIntercepted(item, MediaItemType::streamingSignal);
        entry.pageUrl = pageUrl;
        entry.title = smartTitle(item, pageUrl);
        entry.platform = pagePlatform;
        entry.isPrimary = item.isPrimary;
        entry.isDecorative = item.isDecorative;
        entry.duration = item.duration;
        return entry;
    }
    if (!item.isPrimary && item.size && *item.size >= 1 && *item.size <= 102'399)
        return std::nullopt;
    if (item.category == MediaCategory::video || item.category == MediaCategory::audio || item.category == MediaCategory::unknown) {
        UnifiedMediaItem entry = entryFromIntercepted(item, MediaItemType::directMediaFile);
        entry.downloadUrl = item.url;
        entry.title = smartTitle(item);
        entry.supportsRanges = item.supportsRanges;
        entry.isPrimary = item.isPrimary;
        entry.isDecorative = item.isDecorative;
        entry.duration = item.duration;
        return entry;
    }
    return std::nullopt;
}

QString UnifiedMediaList::hlsGroupKey(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return QStringLiteral("hls:") + url;
    QStringList segments = parsed.path().split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty())
        segments.removeLast();
    return QStringLiteral("hls:") + parsed.host() + u'/' + segments.join(u'/');
}

bool UnifiedMediaList::looksLikeStreamSegment(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString path = (parsed.isValid() ? parsed.path() : url).toLower();
    static const QRegularExpression marker(QStringLiteral("[/_-](seg|segment|chunk|frag)[-_]?\\d"));
    return path.endsWith(u".ts") || path.endsWith(u".m4s") || marker.match(path).hasMatch();
}

bool UnifiedMediaList::isFacebookDirectCdnMedia(const InterceptedMedia& item, VideoPlatform platform)
{
    if (platform != VideoPlatform::facebook)
        return false;
    const QString domain = item.domain.toLower();
    if (!domain.endsWith(u"fbcdn.net") && !domain.endsWith(u"fbsbx.com"))
        return false;
    return looksLikeCompleteMediaFile(item) &&
           (item.category == MediaCategory::video || item.category == MediaCategory::audio || item.category == MediaCategory::unknown);
}

bool UnifiedMediaList::looksLikeCompleteMediaFile(const InterceptedMedia& item)
{
    const QUrl parsed(item.url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return false;
    const QString query = parsed.query().toLower();
    if (query.contains(u"bytestart=") || query.contains(u"byteend="))
        return false;
    const QString mime = item.mimeType.value_or(QString()).toLower();
    if (mime.startsWith(u"video/") || mime.startsWith(u"audio/"))
        return true;
    const QStringList segments = parsed.path().split(u'/', Qt::SkipEmptyParts);
    const QString last = segments.isEmpty() ? QString() : segments.last();
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0 || dot == last.size() - 1)
        return false;
    static const QStringList extensions{QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("webm"),
                                        QStringLiteral("mkv"), QStringLiteral("avi"), QStringLiteral("flv"), QStringLiteral("3gp"),
                                        QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("ogg"),
                                        QStringLiteral("opus"), QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("weba")};
    return extensions.contains(last.mid(dot + 1));
}

QString UnifiedMediaList::smartTitle(const InterceptedMedia& item, const std::optional<QString>& fallbackUrl)
{
    if (item.pageTitle && !item.pageTitle->isEmpty()) {
        const QString stripped = stripPlatformSuffix(*item.pageTitle);
        if (!stripped.isEmpty())
            return stripped;
    }
    if (item.filename && !isCdnHash(*item.filename)) {
        static const QRegularExpression joiners(QStringLiteral("[_-]+"));
        const QString readable = withoutExtension(QUrl::fromPercentEncoding(item.filename->toUtf8())).replace(joiners, QStringLiteral(" ")).trimmed();
        if (readable.size() >= 3)
            return readable;
    }
    if (!fallbackUrl)
        return item.domain;
    const QString fromUrl = titleFromUrl(*fallbackUrl);
    if (!fromUrl.isEmpty() && !isCdnHash(fromUrl))
        return fromUrl;
    return item.domain;
}

QString UnifiedMediaList::titleFromUrl(const QString& url)
{
    const QString last = PageVideoScannerService::titleFromUrl(url);
    if (!isCdnHash(last))
        return last;
    // A machine-made last segment: the one before it may read better.
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return url;
    const QStringList pieces = parsed.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() >= 2) {
        const QString before = QUrl::fromPercentEncoding(pieces[pieces.size() - 2].toUtf8());
        if (!isCdnHash(before))
            return before;
    }
    return parsed.host();
}

bool UnifiedMediaList::isCdnHash(const QString& text)
{
    // Character classes by hand: this runs for every scanned link on every change of the list.
    const QString name = withoutExtension(text);
    const qsizetype n = name.size();
    if (n < 6)
        return false;
    bool alnumOnly = true;
    bool tokenOnly = true;
    bool upper = false;
    bool lower = false;
    bool digitsOnly = true;
    bool vowelSpaceOrDash = false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool isUpper = u >= u'A' && u <= u'Z';
        const bool isLower = u >= u'a' && u <= u'z';
        const bool isDigit = u >= u'0' && u <= u'9';
        upper = upper || isUpper;
        lower = lower || isLower;
        digitsOnly = digitsOnly && isDigit;
        alnumOnly = alnumOnly && (isUpper || isLower || isDigit);
        tokenOnly = tokenOnly && (isUpper || isLower || isDigit || u == u'_' || u == u'=');
        switch (u) {
        case u'a': case u'e': case u'i': case u'o': case u'u':
        case u'A': case u'E': case u'I': case u'O': case u'U':
        case u'-': vowelSpaceOrDash = true; break;
        default: vowelSpaceOrDash = vowelSpaceOrDash || c.isSpace();
        }
    }
    if (alnumOnly && n <= 20 && ((upper && lower) || digitsOnly))
        return true;
    if (tokenOnly && n >= 17)
        return true;
    return !vowelSpaceOrDash && n >= 11;
}

QString UnifiedMediaList::stripPlatformSuffix(const QString& title)
{
    QString text = title.trimmed();
    if (text.isEmpty())
        return text;
    static const QRegularExpression whole(
        QStringLiteral("^(YouTube|Instagram|TikTok|Facebook|X|Twitter|Reddit|Vimeo|Pinterest|Dailymotion|SoundCloud|Bilibili|Google)$"),
        QRegularExpression::CaseInsensitiveOption);
    if (whole.match(text).hasMatch())
        return QString();
    static const QRegularExpression suffix(
        QStringLiteral("\\s*[-–|•]\\s*(YouTube|Instagram|TikTok|Facebook|X|Twitter|Reddit|Vimeo|Pinterest|Dailymotion|SoundCloud|Bilibili)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression onX(QStringLiteral("\\s+on\\s+(X|Twitter)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    text.remove(suffix);
    text.remove(onX);
    text = text.trimmed();
    return text.size() <= 2 ? QString() : text;
}

} // namespace tarvo

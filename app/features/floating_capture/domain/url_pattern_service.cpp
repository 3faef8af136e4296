/*
 * Sorts a text into a link classification: platform, kind of page, item id, start time and
 * playlist. classify rejects what is not an http or https link, asks PlatformDetector for the
 * platform and hands the link to that platform's function, which matches the path against patterns
 * in a fixed order. YouTube, Vimeo and the platforms without a function of their own also get a
 * start time, read by parseTimestamp and parseTimeString. Nothing is fetched, so the result rests
 * on the link's text alone, and the only state is the constant compiled patterns.
 */
#include "features/floating_capture/domain/url_pattern_service.h"

#include "core/utils/platform_detector.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

QString queryValue(const QUrlQuery& query, const QString& key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// Looks for a start time in the query first and in the fragment second, so "?t=90#t=10" gives 90
// seconds.
std::optional<microseconds> parseTimestamp(const QUrl& uri)
{
    const QUrlQuery query(uri);
    // Only the first of the keys present counts; one that does not parse leaves the fragment to say.
    for (const QString& key : {QStringLiteral("t"), QStringLiteral("start"), QStringLiteral("time_continue")}) {
        if (!query.hasQueryItem(key))
            continue;
        if (const auto start = UrlPatternService::parseTimeString(queryValue(query, key)))
            return start;
        // Stops at the first key present even if its value is unreadable: in "?t=abc&start=30" the
        // "start" value is never tried.
        break;
    }
    const QString fragment = uri.fragment(QUrl::FullyDecoded);
    if (fragment.isEmpty())
        return std::nullopt;
    // The captured characters are just digits and unit letters; parseTimeString decides whether
    // they form a time. "#t=1m30s" captures "1m30s", which is 90 seconds.
    static const QRegularExpression inFragment(QStringLiteral("t=([\\dhms]+)"));
    const QRegularExpressionMatch match = inFragment.match(fragment);
    if (!match.hasMatch())
        return std::nullopt;
    return UrlPatternService::parseTimeString(match.captured(1));
}

std::optional<QString> youtubeVideoId(const QString& raw)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("[?&]v=([a-zA-Z0-9_-]{11})")),
        QRegularExpression(QStringLiteral("youtu\\.be/([a-zA-Z0-9_-]{11})")),
        QRegularExpression(QStringLiteral("/shorts/([a-zA-Z0-9_-]{11})")),
        QRegularExpression(QStringLiteral("/embed/([a-zA-Z0-9_-]{11})")),
        QRegularExpression(QStringLiteral("/live/([a-zA-Z0-9_-]{11})")),
    };
    // The order decides when a link fits several patterns: a "v" parameter wins over an id in the
    // path.
    for (const QRegularExpression& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(raw);
        if (match.hasMatch())
            return match.captured(1);
    }
    return std::nullopt;
}

UrlClassification classified(const QString& raw, VideoPlatform platform, UrlType type,
                              std::optional<QString> id = std::nullopt, std::optional<microseconds> timestamp = std::nullopt,
                              std::optional<QString> playlistId = std::nullopt)
{
    return UrlClassification{raw, platform, type, std::move(id), timestamp, std::move(playlistId)};
}

UrlClassification classifyYouTube(const QString& raw, const QUrl& uri)
{
    const auto timestamp = parseTimestamp(uri);
    const QString path = uri.path();
    const QUrlQuery query(uri);
    static const QRegularExpression live(QStringLiteral("^/live/([a-zA-Z0-9_-]{11})"));
    // Has to run before youtubeVideoId, whose patterns also accept "/live/" and would lead to the
    // type video instead of live.
    if (const auto match = live.match(path); match.hasMatch())
        return classified(raw, VideoPlatform::youtube, UrlType::live, match.captured(1), timestamp);
    if (path == QLatin1String("/results") && query.hasQueryItem(QStringLiteral("search_query")))
        return classified(raw, VideoPlatform::youtube, UrlType::search);
    if (path == QLatin1String("/playlist") && query.hasQueryItem(QStringLiteral("list"))) {
        // A playlist page has no item of its own, so the list id fills both the item id and the
        // playlist id, and any start time is dropped.
        const QString list = queryValue(query, QStringLiteral("list"));
        return classified(raw, VideoPlatform::youtube, UrlType::playlist, list, std::nullopt, list);
    }
    if (path.startsWith(QLatin1String("/@")) || path.startsWith(QLatin1String("/c/"))
        || path.startsWith(QLatin1String("/channel/")) || path.startsWith(QLatin1String("/user/")))
        return classified(raw, VideoPlatform::youtube, UrlType::channel);
    // Searches the whole link rather than the path, because the id of a watch page sits in the
    // query.
    const auto id = youtubeVideoId(raw);
    if (!id)
        return classified(raw, VideoPlatform::youtube, UrlType::unknown);
    // A video opened from a playlist stays a video; the list is only noted beside it, so
    // "watch?v=...&list=..." carries both ids.
    std::optional<QString> list;
    if (query.hasQueryItem(QStringLiteral("list")))
        list = queryValue(query, QStringLiteral("list"));
    return classified(raw, VideoPlatform::youtube, UrlType::video, id, timestamp, list);
}

UrlClassification classifyTikTok(const QString& raw, const QUrl& uri)
{
    const QString host = uri.host().toLower();
    // Links on these short hosts are taken as videos by host alone. No id is set, since the path
    // is not examined.
    if (host.contains(QLatin1String("vm.tiktok.com")) || host.contains(QLatin1String("vt.tiktok.com")))
        return classified(raw, VideoPlatform::tiktok, UrlType::video);
    // The id must be digits after "video" or "photo": "/@name/video/123" gives 123. The profile
    // pattern is anchored at its end, so "/@name/" is a channel but "/@name/other" is unknown.
    static const QRegularExpression post(QStringLiteral("^/@[\\w.-]+/(?:video|photo)/(\\d+)"));
    static const QRegularExpression profile(QStringLiteral("^/@[\\w.-]+/?$"));
    const QString path = uri.path();
    if (const auto match = post.match(path); match.hasMatch())
        return classified(raw, VideoPlatform::tiktok, UrlType::video, match.captured(1));
    if (profile.match(path).hasMatch())
        return classified(raw, VideoPlatform::tiktok, UrlType::channel);
    return classified(raw, VideoPlatform::tiktok, UrlType::unknown);
}

UrlClassification classifyTwitter(const QString& raw, const QUrl& uri)
{
    // The status pattern is open at its end, so "/name/status/123/photo/1" still gives 123. The
    // profile pattern takes just one path segment, with or without a closing slash.
    static const QRegularExpression status(QStringLiteral("^/[\\w]+/status/(\\d+)"));
    static const QRegularExpression profile(QStringLiteral("^/[\\w]+/?$"));
    const QString path = uri.path();
    if (const auto match = status.match(path); match.hasMatch())
        return classified(raw, VideoPlatform::twitter, UrlType::video, match.captured(1));
    if (profile.match(path).hasMatch())
        return classified(raw, VideoPlatform::twitter, UrlType::channel);
    return classified(raw, VideoPlatform::twitter, UrlType::unknown);
}

UrlClassification classifyReddit(const QString& raw, const QUrl& uri)
{
    static const QRegularExpression comments(QStringLiteral("^/r/[\\w]+/comments/([a-z0-9]+)"));
    static const QRegularExpression community(QStringLiteral("^/r/[\\w]+/?"));
    const QString path = uri.path();
    // Posts must be tested before communities: the community pattern has no end anchor and would
    // also match "/r/videos/comments/1abc2d/title", turning a post with id "1abc2d" into a
    // channel.
    if (const auto match = comments.match(path); match.hasMatch())
        return classified(raw, VideoPlatform::reddit, UrlType::video, match.captured(1));
    if (community.match(path).hasMatch())
        return classified(raw, VideoPlatform::reddit, UrlType::channel);
    return classified(raw, VideoPlatform::reddit, UrlType::unknown);
}

UrlClassification classifyVimeo(const QString& raw, const QUrl& uri)
{
    static const QRegularExpression user(QStringLiteral("^/user\\d+/?$"));
    // Only a path made of digits alone is a video: "/123456#t=30s" gives id 123456 and a start of
    // 30 seconds, while "/123456/extra" is unknown.
    static const QRegularExpression video(QStringLiteral("^/(\\d+)/?$"));
    const QString path = uri.path();
    if (path.startsWith(QLatin1String("/channels/")) || user.match(path).hasMatch())
        return classified(raw, VideoPlatform::vimeo, UrlType::channel);
    if (const auto match = video.match(path); match.hasMatch())
        return classified(raw, VideoPlatform::vimeo, UrlType::video, match.captured(1), parseTimestamp(uri));
    return classified(raw, VideoPlatform::vimeo, UrlType::unknown);
}

} // namespace

UrlClassification UrlClassification::notUrl(const QString& text)
{
    return UrlClassification{text, VideoPlatform::unknown, UrlType::notUrl, std::nullopt, std::nullopt, std::nullopt};
}

QString UrlClassification::toString() const
{
    // The start time prints as raw microseconds, so 90 seconds appears as 90000000.
    return QStringLiteral("UrlClassification(") + videoPlatformName(platform) + QLatin1Char('/') + toDbString(urlType)
         + QStringLiteral(", id=") + id.value_or(QStringLiteral("null")) + QStringLiteral(", ts=")
         + (timestamp ? QString::number(timestamp->count()) : QStringLiteral("null")) + QStringLiteral(", playlist=")
         + playlistId.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

VideoPreview UrlClassification::toPreview() const
{
    // Only what the link itself reveals is filled in; the other members of the preview keep their
    // defaults.
    VideoPreview preview;
    preview.rawUrl = rawUrl;
    preview.platform = platform;
    preview.urlType = urlType;
    preview.itemId = id;
    preview.startTimestamp = timestamp;
    preview.playlistId = playlistId;
    return preview;
}

std::optional<microseconds> UrlPatternService::parseTimeString(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    // Plain digits are seconds and must be tried first, since the unit pattern below needs a
    // letter after each number and would find nothing in "90".
    const qint64 whole = text.toLongLong(&isNumber);
    if (isNumber)
        return microseconds(seconds(whole));
    // Each part is optional, so this matches any text, if need be with nothing captured. Units
    // count only in the order h, m, s from the start: "1h2m3s" gives 3600 + 120 + 3 = 3723
    // seconds, while "30s1m" stops after 30.
    static const QRegularExpression parts(QStringLiteral("^(?:(\\d+)h)?(?:(\\d+)m)?(?:(\\d+)s)?"));
    const QRegularExpressionMatch match = parts.match(text);
    const qint64 hours = match.captured(1).toLongLong();
    const qint64 minutes = match.captured(2).toLongLong();
    const qint64 secs = match.captured(3).toLongLong();
    // Parts that were not captured convert to 0, so three zeros mean that no unit was recognized.
    // "0s" therefore gives none, whereas "0" was already returned above as a time of zero.
    if (hours == 0 && minutes == 0 && secs == 0)
        return std::nullopt;
    return microseconds(seconds(hours * 3600 + minutes * 60 + secs));
}

UrlClassification UrlPatternService::classify(const QString& text)
{
    // The trimmed text, not the original, becomes rawUrl in every result.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return UrlClassification::notUrl(trimmed);
    // The lower-case copy serves only the scheme test. Ids can depend on case, so later steps get
    // the trimmed text as typed; a link without a scheme, such as "youtu.be/...", is not a URL
    // here.
    const QString lower = trimmed.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return UrlClassification::notUrl(trimmed);
    const QUrl uri(trimmed, QUrl::TolerantMode);
    if (!uri.isValid() || uri.scheme().isEmpty())
        return UrlClassification::notUrl(trimmed);
    const VideoPlatform platform = PlatformDetector::detectPlatform(trimmed);
    switch (platform) {
    case VideoPlatform::youtube:
        return classifyYouTube(trimmed, uri);
    case VideoPlatform::tiktok:
        return classifyTikTok(trimmed, uri);
    case VideoPlatform::twitter:
        return classifyTwitter(trimmed, uri);
    case VideoPlatform::reddit:
        return classifyReddit(trimmed, uri);
    case VideoPlatform::vimeo:
        return classifyVimeo(trimmed, uri);
    case VideoPlatform::unknown:
        return classified(trimmed, VideoPlatform::unknown, UrlType::unknown);
    default:
        // A recognized platform without its own function is assumed to link to a video; the id
        // stays empty, but a start time is still read.
        return classified(trimmed, platform, UrlType::video, std::nullopt, parseTimestamp(uri));
    }
}

} // namespace tarvo

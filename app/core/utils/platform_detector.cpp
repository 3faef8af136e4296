/*
 * Sorts links by the site they belong to and reads a few facts from their text. Platform detection
 * reduces the input to a normalised host and looks that host up in a constant table. The TikTok
 * photo test builds on that detection, while the video id, stream, scheme and Facebook tests work
 * on the text itself and do not check the host. The functions keep no state between calls apart
 * from regular expressions built on first use.
 */
#include "core/utils/platform_detector.h"

#include "core/utils/url_parsing.h"

#include <QRegularExpression>

#include <initializer_list>
#include <utility>

namespace tarvo {

namespace {

struct PlatformDomains {
    VideoPlatform platform;
    // An initializer_list does not own its elements. It is sound here because the table is a
    // namespace-scope constant, so the backing arrays live as long as the rows do.
    std::initializer_list<const char*> domains;
};

// Tried top to bottom; the first row with a matching domain wins.
const PlatformDomains kPlatformHosts[] = {
    {VideoPlatform::youtube, {"youtube.com", "youtu.be"}},
    {VideoPlatform::tiktok, {"tiktok.com"}},
    {VideoPlatform::instagram, {"instagram.com", "instagr.am"}},
    {VideoPlatform::facebook, {"facebook.com", "fb.com", "fb.watch"}},
    {VideoPlatform::twitter, {"twitter.com", "x.com", "t.co"}},
    {VideoPlatform::reddit, {"reddit.com", "redd.it"}},
    {VideoPlatform::pinterest, {"pinterest.com", "pin.it"}},
    {VideoPlatform::vimeo, {"vimeo.com"}},
    {VideoPlatform::dailymotion, {"dailymotion.com", "dai.ly"}},
    {VideoPlatform::soundcloud, {"soundcloud.com"}},
    {VideoPlatform::bilibili, {"bilibili.com", "bilibili.tv", "b23.tv"}},
    {VideoPlatform::linkedin, {"linkedin.com", "lnkd.in"}},
    {VideoPlatform::douyin, {"douyin.com"}},
    {VideoPlatform::threads, {"threads.net", "threads.com"}},
};

// Gives an empty string for blank or unparsable text, which detectPlatform turns into unknown.
QString hostForDetection(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (!trimmed.contains(QStringLiteral("://")))
        trimmed.prepend(QStringLiteral("https://"));
    const auto parsed = url::parse(trimmed);
    if (!parsed)
        return {};
    return url::normalizedHost(*parsed);
}

} // namespace

VideoPlatform PlatformDetector::detectPlatform(const QString& urlText)
{
    const QString host = hostForDetection(urlText);
    if (host.isEmpty())
        return VideoPlatform::unknown;
    for (const auto& row : kPlatformHosts)
        for (const char* domain : row.domains)
            if (url::hostMatchesDomain(host, QLatin1String(domain)))
                return row.platform;
    return VideoPlatform::unknown;
}

std::optional<QString> PlatformDetector::extractYouTubeVideoId(const QString& text)
{
    // Tried in order, and the first pattern that matches supplies the id, so a "v=" parameter wins
    // over an id in the path. Nothing anchors the end of the id: a longer run of allowed
    // characters yields its first 11, and a shorter one does not match.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("[?&]v=([a-zA-Z0-9_-]{11})")),
        QRegularExpression(QStringLiteral("youtu\\.be/([a-zA-Z0-9_-]{11})")),
        QRegularExpression(QStringLiteral("/embed/([a-zA-Z0-9_-]{11})")),
        QRegularExpression(QStringLiteral("/v/([a-zA-Z0-9_-]{11})")),
        QRegularExpression(QStringLiteral("/(?:shorts|live)/([a-zA-Z0-9_-]{11})")),
    };
    for (const auto& pattern : patterns) {
        const auto match = pattern.match(text);
        if (match.hasMatch())
            return match.captured(1);
    }
    return std::nullopt;
}

bool PlatformDetector::isTikTokPhotoUrl(const QString& urlText)
{
    if (detectPlatform(urlText) != VideoPlatform::tiktok)
        return false;
    // The name must fill a whole path segment: "/photo/123" and a path ending in "/photos" match,
    // "/photography" does not.
    static const QRegularExpression photoPath(QStringLiteral("/(?:photo|photos)(?:/|$)"));
    const auto parsed = url::parse(urlText);
    // Only the path is examined, so "/photo/" inside a query does not count. A failed parse leaves
    // the path empty, which cannot match.
    const QString path = parsed ? parsed->path(QUrl::FullyEncoded).toLower() : QString();
    return photoPath.match(path).hasMatch();
}

bool PlatformDetector::isHlsStream(const QString& urlText)
{
    // Query and fragment are cut first because the extension must end what remains:
    // "a/LIVE.m3u8?token=1" becomes "a/live.m3u8" and passes, while "a/b.mp4?x=.m3u8" becomes
    // "a/b.mp4" and fails.
    QString lower = urlText.toLower();
    const qsizetype query = lower.indexOf(QLatin1Char('?'));
    if (query >= 0)
        lower.truncate(query);
    const qsizetype fragment = lower.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        lower.truncate(fragment);
    return lower.endsWith(QStringLiteral(".m3u8"));
}

bool PlatformDetector::isDirectUrl(const QString& text)
{
    // Compared with the raw text, case included, so leading blanks or an upper-case scheme give
    // false.
    return text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://"));
}

FacebookMediaType PlatformDetector::detectFacebookMediaType(const QString& urlText)
{
    static const QRegularExpression shareVideo(QStringLiteral("/share/[rv]/"));
    static const QRegularExpression videosPath(QStringLiteral("/videos?/"));
    const QString lower = urlText.toLower();
    if (lower.contains(QStringLiteral("/watch")) || lower.contains(QStringLiteral("/reel/")) ||
        shareVideo.match(lower).hasMatch() || videosPath.match(lower).hasMatch() ||
        lower.contains(QStringLiteral("fb.watch/")))
        return FacebookMediaType::video;
    if (lower.contains(QStringLiteral("/photo/")) || lower.contains(QStringLiteral("/photo.php")) ||
        lower.contains(QStringLiteral("/media/set/")) || lower.contains(QStringLiteral("/albums/")))
        return FacebookMediaType::image;
    return FacebookMediaType::unknown;
}

std::optional<QString> PlatformDetector::getLoginUrl(VideoPlatform platform)
{
    switch (platform) {
    case VideoPlatform::youtube:
        // The return address is percent-encoded so that its own colon and slashes stay inside the
        // value of the continue parameter.
        return QStringLiteral("https://accounts.google.com/ServiceLogin?continue=https%3A%2F%2Fwww.youtube.com%2F");
    case VideoPlatform::instagram: return QStringLiteral("https://www.instagram.com/accounts/login");
    case VideoPlatform::facebook: return QStringLiteral("https://www.facebook.com/login");
    case VideoPlatform::tiktok: return QStringLiteral("https://www.tiktok.com/login");
    case VideoPlatform::twitter: return QStringLiteral("https://twitter.com/i/flow/login");
    case VideoPlatform::reddit: return QStringLiteral("https://www.reddit.com/login");
    case VideoPlatform::pinterest: return QStringLiteral("https://www.pinterest.com/login");
    case VideoPlatform::bilibili: return QStringLiteral("https://passport.bilibili.com/login");
    case VideoPlatform::douyin: return QStringLiteral("https://www.douyin.com/");
    // Platforms without a case, Vimeo and unknown among them, end here. A newly added enumerator
    // does too, until it gets a case above.
    default: return std::nullopt;
    }
}

} // namespace tarvo

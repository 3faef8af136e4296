#include "features/browser/domain/video_url_detector.h"

#include "core/utils/platform_detector.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

bool pathHolds(const QString& path, const char* pattern)
{
    // The path is lower-cased before every test, so the patterns' letter ranges never matter.
    // Each pattern is compiled once.
    static QHash<const char*, QRegularExpression> compiled;
    auto found = compiled.find(pattern);
    if (found == compiled.end())
        found = compiled.insert(pattern, QRegularExpression(QString::fromLatin1(pattern)));
    return found->match(path).hasMatch();
}

bool hasQueryValue(const QUrl& url, const QString& key)
{
    return !QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded).isEmpty();
}

bool soundCloudTrack(const QString& path)
{
    static const QSet<QString> notArtists{
        QStringLiteral("discover"), QStringLiteral("search"), QStringLiteral("stream"), QStringLiteral("upload"),
        QStringLiteral("you"), QStringLiteral("settings"), QStringLiteral("messages"), QStringLiteral("notifications"),
        QStringLiteral("charts"), QStringLiteral("pages"), QStringLiteral("jobs"), QStringLiteral("legal"), QStringLiteral("press")};
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    return pieces.size() >= 2 && !notArtists.contains(pieces.first());
}

bool isMediaPageOf(VideoPlatform platform, const QUrl& parsed, const QString& lowerUrl, const QString& path)
{
    switch (platform) {
    case VideoPlatform::youtube:
        return (path == u"/watch" && hasQueryValue(parsed, QStringLiteral("v"))) || pathHolds(path, "/shorts/[a-zA-Z0-9_-]+") ||
               lowerUrl.contains(QStringLiteral("youtu.be/"));
    case VideoPlatform::tiktok:
        return pathHolds(path, "/@[^/]+/(video|photo)/\\d+") || lowerUrl.contains(QStringLiteral("vt.tiktok.com/")) ||
               pathHolds(path, "/t/[a-zA-Z0-9]+");
    case VideoPlatform::instagram: return pathHolds(path, "/(p|reel|reels|tv)/[a-zA-Z0-9_-]+");
    case VideoPlatform::facebook:
        return path.contains(QStringLiteral("/videos/")) ||
               ((path == u"/watch" || path == u"/watch/") && hasQueryValue(parsed, QStringLiteral("v"))) ||
               path.contains(QStringLiteral("/reel/")) || path.contains(QStringLiteral("/share/v/")) ||
               path.contains(QStringLiteral("/share/r/")) || lowerUrl.contains(QStringLiteral("fb.watch/"));
    case VideoPlatform::twitter: return pathHolds(path, "/[^/]+/status/\\d+");
    case VideoPlatform::reddit: return path.contains(QStringLiteral("/comments/"));
    case VideoPlatform::pinterest: return pathHolds(path, "/pin/\\d+");
    case VideoPlatform::vimeo: return pathHolds(path, "^/\\d+(/|$)");
    case VideoPlatform::dailymotion: return path.contains(QStringLiteral("/video/")) || lowerUrl.contains(QStringLiteral("dai.ly/"));
    case VideoPlatform::soundcloud: return soundCloudTrack(path);
    case VideoPlatform::bilibili: return pathHolds(path, "/video/(bv|av)[a-zA-Z0-9]+");
    case VideoPlatform::threads: return pathHolds(path, "/@[^/]+/post/[a-zA-Z0-9_-]+") || pathHolds(path, "/t/[a-zA-Z0-9_-]+");
    case VideoPlatform::linkedin:
    case VideoPlatform::douyin:
    case VideoPlatform::unknown: break;
    }
    return false;
}

} // namespace

VideoUrlDetection VideoUrlDetector::detect(const QString& url)
{
    const VideoUrlDetection negative{false, url, VideoPlatform::unknown};
    if (url.isEmpty())
        return negative;
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return negative;
    const VideoPlatform platform = PlatformDetector::detectPlatform(url);
    if (platform == VideoPlatform::unknown)
        return negative;
    if (!isMediaPageOf(platform, parsed, url.toLower(), parsed.path().toLower()))
        return negative;
    return {true, url, platform};
}

bool FeedUrlRules::isFeedOrProfileRoot(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return false;
    static const QSet<QString> roots{QString(), QStringLiteral("/"), QStringLiteral("/explore"), QStringLiteral("/explore/"),
                                     QStringLiteral("/reels"), QStringLiteral("/reels/"), QStringLiteral("/feed"), QStringLiteral("/feed/"),
                                     QStringLiteral("/home"), QStringLiteral("/home/"), QStringLiteral("/foryou"), QStringLiteral("/foryou/"),
                                     QStringLiteral("/following"), QStringLiteral("/following/"), QStringLiteral("/discover"),
                                     QStringLiteral("/discover/")};
    const QString path = parsed.path();
    if (roots.contains(path))
        return true;
    static const QRegularExpression oneSegment(QStringLiteral("^/@?[^/]+/?$"));
    static const QRegularExpression mediaPathPrefix(QStringLiteral("^/(p|reel|tv|watch|shorts|video|status|comments)(/|$)"));
    return oneSegment.match(path).hasMatch() && !mediaPathPrefix.match(path).hasMatch();
}

} // namespace tarvo

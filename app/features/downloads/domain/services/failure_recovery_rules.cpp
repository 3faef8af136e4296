/*
 * Answers yes-or-no questions about a failed download: whether its link may be refreshed, whether
 * a browser recipe may be given up for another way, and whether a TikTok or gallery item fits what
 * was wanted. The functions hold no changing state and start nothing themselves. The caller acts
 * on the answer and has to remember whether a refresh was already attempted.
 */
#include "features/downloads/domain/services/failure_recovery_rules.h"

#include "core/utils/platform_detector.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace tarvo::failure_recovery {

namespace {
const QString kTikTokWebDomain = QStringLiteral("tiktok.com");
} // namespace

bool isBrowserIntentId(const std::optional<QString>& text)
{
    static const QRegularExpression pattern(QStringLiteral("^intent_[0-9a-f]{24}$"));
    return text && pattern.match(*text).hasMatch();
}

bool isYouTubeBrowserIntentDownload(const DownloadEntity& download)
{
    // The presence of an id is enough here; its format is not checked, unlike in
    // shouldRefreshDirectCdnAfterFailure.
    return download.browserIntentId && download.platform.trimmed().toLower() == QLatin1String("youtube");
}

bool shouldRefreshDirectCdnAfterFailure(const DownloadEntity& download, DownloadErrorCode code, bool alreadyAttempted)
{
    // One refresh per failure history, as reported by the caller, keeps a link that is refused
    // again from being refreshed in a loop. Without a source page there is nothing to refresh
    // from.
    if (alreadyAttempted || download.sourceUrl.isEmpty())
        return false;
    if (download.downloadMethod == download_method::native)
        return code == DownloadErrorCode::accessDenied;
    // For yt-dlp the conditions are narrower: the download carries no well-formed browser intent
    // id, its source page belongs to no recognised platform, and that page differs from the link
    // being downloaded. A videoNotFound failure counts here as well, which it does not for native
    // downloads.
    if (download.downloadMethod == download_method::ytdlp)
        return !isBrowserIntentId(download.browserIntentId)
            && PlatformDetector::detectPlatform(download.sourceUrl) == VideoPlatform::unknown
            && download.sourceUrl != download.url
            && (code == DownloadErrorCode::accessDenied || code == DownloadErrorCode::videoNotFound);
    return false;
}

bool shouldFallbackBrowserRecipeAfterFailure(const std::optional<QString>& browserIntentId, DownloadErrorCode code)
{
    if (!browserIntentId)
        return false;
    switch (code) {
    case DownloadErrorCode::accessDenied:
    case DownloadErrorCode::videoNotFound:
    case DownloadErrorCode::formatUnavailable:
    case DownloadErrorCode::contentUnavailable:
    case DownloadErrorCode::loginRequired:
    case DownloadErrorCode::ageRestricted:
        return true;
    // Other failures, such as a lost network or a full disk, leave the browser recipe in place.
    default:
        return false;
    }
}

bool isCanonicalTikTokPostUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https"))
        return false;
    const QString host = parsed.host().toLower();
    if (host != kTikTokWebDomain && !host.endsWith(QLatin1Char('.') + kTikTokWebDomain))
        return false;
    static const QRegularExpression path(QStringLiteral("^/@[^/]+/(?:video|photo)/[0-9]{5,32}/?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Just the path is matched, so a query or fragment after the post number makes no difference.
    return path.match(parsed.path()).hasMatch();
}

bool isTikTokResolverMediaExtension(const QString& extension)
{
    static const QStringList media{QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("mov"),
                                   QStringLiteral("avi"), QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                   QStringLiteral("opus"), QStringLiteral("ogg"), QStringLiteral("wav"), QStringLiteral("flac")};
    return media.contains(extension.toLower());
}

bool tikTokRefreshLabelMatches(const QString& wantedLabel, const std::optional<QString>& itemLabel)
{
    const QString wanted = wantedLabel.toLower();
    // A missing label becomes an empty text, which satisfies none of the tests below.
    const QString label = itemLabel.value_or(QString()).toLower();
    if (wanted.contains(QLatin1String("with watermark")))
        return label.contains(QLatin1String("with watermark"));
    // The first word found in the wanted label decides, so the order counts: "HD no watermark" is
    // treated as an HD request and needs an item whose label starts with "hd". Moving the "no
    // watermark" test up would change that match.
    if (wanted.contains(QLatin1String("hd")))
        return label.startsWith(QLatin1String("hd"));
    if (wanted.contains(QLatin1String("audio")))
        return label.contains(QLatin1String("audio"));
    if (wanted.contains(QLatin1String("no watermark")))
        return label == QLatin1String("no watermark");
    if (wanted.contains(QLatin1String("source")))
        return label.contains(QLatin1String("source"));
    return false;
}

std::optional<int> galleryReceiptItemNumber(const QString& link)
{
    // Accepts 1 to 999 without leading zeros: "gallerydl:12" gives 12, while "gallerydl:0",
    // "gallerydl:07" and "gallerydl:1000" give none. The three-digit limit also means the
    // conversion to int cannot overflow.
    static const QRegularExpression pattern(QStringLiteral("^gallerydl:([1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch match = pattern.match(link);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

} // namespace tarvo::failure_recovery

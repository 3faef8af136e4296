#include "features/downloads/domain/services/failure_recovery_rules.h"

#include "core/utils/platform_detector.h"

#include <QRegularExpression>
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
    return download.browserIntentId && download.platform.trimmed().toLower() == QLatin1String("youtube");
}

bool shouldRefreshDirectCdnAfterFailure(const DownloadEntity& download, DownloadErrorCode code, bool alreadyAttempted)
{
    if (alreadyAttempted || download.sourceUrl.isEmpty())
        return false;
    if (download.downloadMethod == download_method::native)
        return code == DownloadErrorCode::accessDenied;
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
    return path.match(parsed.path()).hasMatch();
}

} // namespace tarvo::failure_recovery

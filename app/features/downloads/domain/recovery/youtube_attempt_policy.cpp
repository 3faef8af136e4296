#include "features/downloads/domain/recovery/youtube_attempt_policy.h"

namespace tarvo {

YouTubeAttempt YouTubeAttemptPolicy::initialAttempt(bool requireWebViewSnapshot,
                                                    const std::optional<QString>& availability) const
{
    Q_UNUSED(requireWebViewSnapshot);
    const bool needsAuth = availability
                        && (*availability == QStringLiteral("needs_auth") || *availability == QStringLiteral("premium_only")
                            || *availability == QStringLiteral("subscriber_only"));
    YouTubeAttempt attempt;
    attempt.authMode = anonymousFirst && !needsAuth ? YouTubeAuthMode::anonymous : YouTubeAuthMode::authenticated;
    attempt.index = 0;
    return attempt;
}

std::optional<YouTubeAttempt> YouTubeAttemptPolicy::retryAfter(const YouTubeAttempt& attempt, DownloadErrorCode code,
                                                               bool hasBrowserCookies, qint64 partialBytes) const
{
    if (attempt.index != 0 || !recoveryAllowed || partialBytes > 0)
        return std::nullopt;
    YouTubeAttempt retry = attempt;
    retry.index = 1;
    if (attempt.authMode == YouTubeAuthMode::anonymous) {
        const bool mends = code == DownloadErrorCode::loginRequired || code == DownloadErrorCode::ageRestricted
                        || code == DownloadErrorCode::accessDenied
                        || (hasBrowserCookies && code == DownloadErrorCode::membershipRequired);
        if (!mends)
            return std::nullopt;
        retry.authMode = YouTubeAuthMode::authenticated;
        return retry;
    }
    if (code != DownloadErrorCode::formatUnavailable && code != DownloadErrorCode::accessDenied)
        return std::nullopt;
    retry.authMode = YouTubeAuthMode::anonymous;
    return retry;
}

} // namespace tarvo

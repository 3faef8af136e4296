#include "features/browser/domain/security_indicators.h"

#include "features/browser/domain/content_filters.h"

namespace tarvo {

SecurityShield securityShieldFor(const QString& address)
{
    if (address.isEmpty() || address == u"about:blank")
        return SecurityShield::none;
    return HttpsEnforcementService().isInsecure(address) ? SecurityShield::insecure : SecurityShield::secure;
}

QString securityShieldTooltipKey(SecurityShield shield)
{
    switch (shield) {
    case SecurityShield::insecure: return QStringLiteral("https.insecure");
    case SecurityShield::secure: return QStringLiteral("https.secure");
    case SecurityShield::none: break;
    }
    return {};
}

SessionHealthTone sessionHealthToneOf(const CookieSessionSummary& summary)
{
    if (!summary.isHealthy)
        return summary.cookieCount != 0 ? SessionHealthTone::expired : SessionHealthTone::noSession;
    return summary.expiringSoonCount < 1 ? SessionHealthTone::healthy : SessionHealthTone::expiringSoon;
}

QString sessionHealthTooltipKey(SessionHealthTone tone)
{
    switch (tone) {
    case SessionHealthTone::expired: return QStringLiteral("browser.cookieManagementExpired");
    case SessionHealthTone::noSession: return QStringLiteral("browser.cookieManagementNoSession");
    case SessionHealthTone::healthy: return QStringLiteral("browser.cookieManagementHealthy");
    case SessionHealthTone::expiringSoon: return QStringLiteral("browser.cookieManagementExpiringSoon");
    }
    return {};
}

std::optional<QString> sessionSignInPageFor(const QString& platform)
{
    const QString key = platform.toLower();
    if (key == u"youtube")
        return QStringLiteral("https://accounts.google.com/ServiceLogin?continue=https%3A%2F%2Fwww.youtube.com%2F");
    if (key == u"facebook")
        return QStringLiteral("https://www.facebook.com/login");
    if (key == u"instagram")
        return QStringLiteral("https://www.instagram.com/accounts/login");
    if (key == u"tiktok")
        return QStringLiteral("https://www.tiktok.com/login");
    if (key == u"x" || key == u"twitter")
        return QStringLiteral("https://twitter.com/i/flow/login");
    if (key == u"reddit")
        return QStringLiteral("https://www.reddit.com/login");
    if (key == u"pinterest")
        return QStringLiteral("https://www.pinterest.com/login");
    return std::nullopt;
}

bool showsExpiryBanner(const std::optional<CookieSessionSummary>& summary, const QSet<QString>& closedPlatforms)
{
    return summary && summary->isHealthy && summary->expiringSoonCount != 0 && !closedPlatforms.contains(summary->platform);
}

} // namespace tarvo

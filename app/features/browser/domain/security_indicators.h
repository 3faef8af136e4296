#pragma once

#include "features/browser/domain/cookie_inspector_service.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tarvo {

enum class SecurityShield { none, secure, insecure };
// The shield beside an address: none for an empty page, insecure for plain HTTP of a host that
// is not local.
SecurityShield securityShieldFor(const QString& address);
QString securityShieldTooltipKey(SecurityShield shield);

enum class SessionHealthTone { expired, noSession, healthy, expiringSoon };
SessionHealthTone sessionHealthToneOf(const CookieSessionSummary& summary);
QString sessionHealthTooltipKey(SessionHealthTone tone);

// The platform's sign-in page for renewing a session; none for platforms without one here.
std::optional<QString> sessionSignInPageFor(const QString& platform);
// Whether the expiry banner shows for the summary, given the platforms whose banner was closed.
bool showsExpiryBanner(const std::optional<CookieSessionSummary>& summary, const QSet<QString>& closedPlatforms);

} // namespace tarvo

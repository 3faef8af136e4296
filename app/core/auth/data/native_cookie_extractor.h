#pragma once

#include "core/auth/domain/native_cookie.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tarvo {

class WebViewEnvironmentService;

// Reads and clears the cookies of the shared web-view profile. The web engine is opened for it
// only when a profile exists on disk: without one nobody ever signed in, and the engine stays
// unloaded for every download.
class NativeCookieExtractor {
public:
    explicit NativeCookieExtractor(WebViewEnvironmentService& environment) : m_environment(environment) {}

    // What the profile sends with a request to "https://<domain>/", HttpOnly cookies included;
    // empty on any failure.
    QCoro::Task<QList<NativeCookie>> getCookiesForDomain(QString domain);
    // False when there is no profile or the store refused.
    QCoro::Task<bool> clearCookies();

private:
    QCoro::Task<bool> openEnvironment(bool openWithoutProfile);

    WebViewEnvironmentService& m_environment;
};

} // namespace tarvo

#include "core/auth/data/native_cookie_extractor.h"

#include "core/logging/app_logger.h"
#include "core/services/web_view_environment_service.h"

#include <QCoroFuture>
#include <QPromise>
#include <QUrl>

#include <memory>

namespace tarvo {

QCoro::Task<bool> NativeCookieExtractor::openEnvironment(bool openWithoutProfile)
{
    if (!m_environment.environment() && !openWithoutProfile && !m_environment.hasProfile())
        co_return false;
    try {
        QCoro::Task<> init = m_environment.init();
        co_await init;
    } catch (const std::exception&) {
        co_return false;
    }
    co_return m_environment.environment() && m_environment.environment()->cookieStore();
}

QCoro::Task<QList<NativeCookie>> NativeCookieExtractor::getCookiesForDomain(QString domain)
{
    QCoro::Task<bool> opening = openEnvironment(false);
    if (!co_await opening)
        co_return {};
    // Kept alive by the read in flight, even when the environment goes first.
    std::shared_ptr<WebViewEnvironment> environment = m_environment.environment();
    auto promise = std::make_shared<QPromise<QList<WebViewCookie>>>();
    promise->start();
    QFuture<QList<WebViewCookie>> answer = promise->future();
    environment->cookieStore()->cookiesForUrl(QUrl(QStringLiteral("https://") + domain + u'/'),
                                              [promise](QList<WebViewCookie> cookies) {
                                                  promise->addResult(std::move(cookies));
                                                  promise->finish();
                                              });
    const QList<WebViewCookie> read = co_await answer;
    QList<NativeCookie> cookies;
    QStringList httpOnlyNames;
    for (const WebViewCookie& raw : read) {
        NativeCookie cookie;
        cookie.name = raw.name;
        cookie.value = raw.value;
        cookie.domain = raw.domain.isEmpty() ? u'.' + domain : raw.domain;
        cookie.path = raw.path.isEmpty() ? QStringLiteral("/") : raw.path;
        cookie.expires = nativeCookieExpiry(raw.expires);
        cookie.secure = raw.secure;
        cookie.httpOnly = raw.httpOnly;
        if (cookie.httpOnly)
            httpOnlyNames << cookie.name;
        cookies.append(cookie);
    }
    appLogger().debug(QStringLiteral("[NativeCookie] Got %1 cookies for %2").arg(cookies.size()).arg(domain));
    if (!httpOnlyNames.isEmpty())
        appLogger().debug(QStringLiteral("[NativeCookie] Found %1 HttpOnly cookies: %2")
                              .arg(httpOnlyNames.size())
                              .arg(httpOnlyNames.join(QStringLiteral(", "))));
    co_return cookies;
}

QCoro::Task<bool> NativeCookieExtractor::clearCookies()
{
    QCoro::Task<bool> opening = openEnvironment(false);
    if (!co_await opening)
        co_return false;
    std::shared_ptr<WebViewEnvironment> environment = m_environment.environment();
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    environment->cookieStore()->deleteAllCookies([promise](bool ok) {
        promise->addResult(ok);
        promise->finish();
    });
    const bool cleared = co_await answer;
    if (!cleared)
        appLogger().warning(QStringLiteral("[NativeCookie] Error clearing cookies: the cookie store refused"));
    co_return cleared;
}

} // namespace tarvo

/*
 * Keeps a local copy of the engine's cookies and answers reads from it. Signals from the engine
 * update the copy and restart a timer, and a read polls that timer until the store has been quiet
 * long enough or the read has waited its limit. Answers come later from the event loop, and those
 * still pending are dropped when this object is destroyed.
 */
#include "engine_cookie_store.h"

#include <QDateTime>
#include <QTimer>
#include <QWebEngineCookieStore>

#include <algorithm>

namespace tarvo::engine {

EngineCookieStore::EngineCookieStore(QWebEngineCookieStore* store, QObject* parent) : QObject(parent), m_store(store)
{
    // Started here so that quiet time has a beginning even if no cookie is ever announced.
    m_sinceEvent.start();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
        m_sinceEvent.restart();
        // A changed cookie is announced as added, so the held one with the same name, domain and
        // path goes first and no duplicate stays.
        m_cookies.removeIf([&cookie](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
        m_cookies.append(cookie);
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
        m_sinceEvent.restart();
        m_cookies.removeIf([&cookie](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
    });
    // Asked for after both connections, so no announcement is missed.
    store->loadAllCookies();
}

QList<WebViewCookie> EngineCookieStore::matching(const QUrl& url) const
{
    QList<WebViewCookie> found;
    for (const QNetworkCookie& cookie : m_cookies) {
        WebViewCookie converted;
        converted.name = QString::fromUtf8(cookie.name());
        converted.value = QString::fromUtf8(cookie.value());
        converted.domain = cookie.domain();
        converted.path = cookie.path();
        // Milliseconds since the epoch; a session cookie, having no valid date, gets 0.
        converted.expires = cookie.expirationDate().isValid() ? double(cookie.expirationDate().toMSecsSinceEpoch()) : 0.0;
        converted.secure = cookie.isSecure();
        converted.httpOnly = cookie.isHttpOnly();
        if (webViewCookieMatchesUrl(converted, url))
            found.append(converted);
    }
    return found;
}

void EngineCookieStore::answerWhenQuiet(QUrl url, std::function<void(QList<WebViewCookie>)> done, QElapsedTimer waited)
{
    const qint64 quietFor = m_sinceEvent.elapsed();
    if (quietFor >= kQuietMs || waited.elapsed() >= kMaxWaitMs) {
        done(matching(url));
        return;
    }
    // Sleeps until the nearer limit: quiet for 100 ms and waited 2900 ms gives min(150, 100) + 1 =
    // 101 ms.
    const int next = int(std::min<qint64>(kQuietMs - quietFor, kMaxWaitMs - waited.elapsed())) + 1;
    QTimer::singleShot(next, this, [this, url, done = std::move(done), waited]() mutable {
        answerWhenQuiet(std::move(url), std::move(done), waited);
    });
}

void EngineCookieStore::cookiesForUrl(const QUrl& url, std::function<void(QList<WebViewCookie>)> done)
{
    QElapsedTimer waited;
    waited.start();
    // Always answered from the event loop, never inside the caller's stack.
    QTimer::singleShot(0, this, [this, url, done = std::move(done), waited]() mutable {
        answerWhenQuiet(url, std::move(done), waited);
    });
}

void EngineCookieStore::deleteAllCookies(std::function<void(bool)> done)
{
    m_store->deleteAllCookies();
    // Cleared at once, without waiting for the engine's removal signals.
    m_cookies.clear();
    m_sinceEvent.restart();
    QTimer::singleShot(0, this, [done = std::move(done)] { done(true); });
}

} // namespace tarvo::engine

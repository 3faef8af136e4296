#pragma once

#include "core/services/web_view_environment.h"

#include <QElapsedTimer>
#include <QList>
#include <QNetworkCookie>
#include <QObject>

class QWebEngineCookieStore;

namespace tarvo::engine {

// A mirror of the profile's cookie store: the engine only tells of cookies as they are added or
// removed, so every cookie it has told of is kept here, and a read answers once the store has
// been quiet for a moment (or after a few seconds at most), which is when its loading has ended.
class EngineCookieStore : public QObject, public WebViewCookieStore {
public:
    static constexpr int kQuietMs = 250;
    static constexpr int kMaxWaitMs = 3000;

    EngineCookieStore(QWebEngineCookieStore* store, QObject* parent);

    void cookiesForUrl(const QUrl& url, std::function<void(QList<WebViewCookie>)> done) override;
    void deleteAllCookies(std::function<void(bool)> done) override;

private:
    void answerWhenQuiet(QUrl url, std::function<void(QList<WebViewCookie>)> done, QElapsedTimer waited);
    QList<WebViewCookie> matching(const QUrl& url) const;

    QWebEngineCookieStore* m_store;
    QList<QNetworkCookie> m_cookies;
    QElapsedTimer m_sinceEvent;
};

} // namespace tarvo::engine

#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace tarvo {

class WebViewFactory;

// One cookie of the shared profile as its store holds it, HttpOnly ones included.
struct WebViewCookie {
    QString name;
    QString value;
    // A leading "." marks a cookie for the domain and its subdomains; else for the host only.
    QString domain;
    QString path;
    // Milliseconds since the epoch; 0 or below: a session cookie.
    double expires = 0;
    bool secure = false;
    bool httpOnly = false;
};

// Whether the profile sends the cookie with a request to the address (domain, path and the
// secure flag; expiry is the reader's to judge).
bool webViewCookieMatchesUrl(const WebViewCookie& cookie, const QUrl& url);

// The cookie store of the shared profile. Answers arrive on the event loop, once each.
class WebViewCookieStore {
public:
    virtual ~WebViewCookieStore() = default;
    // The cookies the profile would send with a request to the address, read once the store has
    // settled (no change for a moment), within a few seconds.
    virtual void cookiesForUrl(const QUrl& url, std::function<void(QList<WebViewCookie>)> done) = 0;
    // Deletes every cookie of the profile; done(false) when the store refused.
    virtual void deleteAllCookies(std::function<void(bool)> done) = 0;
};

// The one persistent environment (profile folder with cookies, storage and cache) that every
// in-app web view shares. Made by the web engine's library on a folder.
class WebViewEnvironment {
public:
    virtual ~WebViewEnvironment() = default;
    virtual QString userDataFolder() const = 0;
    // The engine's own profile object the web views are made on; none where no engine stands behind.
    virtual QObject* profile() const { return nullptr; }
    // The pages and views on this environment's profile; none where no engine stands behind.
    virtual WebViewFactory* viewFactory() { return nullptr; }
    // The profile's cookies; none where no engine stands behind.
    virtual WebViewCookieStore* cookieStore() { return nullptr; }
};

// The entry point the web engine's library exports: the environment on a folder, or none with the
// reason in error.
using OpenWebViewEnvironment = WebViewEnvironment* (*)(const QString& userDataFolder, QString* error);
inline constexpr const char* kOpenWebViewEnvironmentSymbol = "tarvoOpenWebViewEnvironment";
// The library's file, beside the executable.
inline constexpr const char* kWebEngineLibraryFile = "libtarvo_webengine.so";

} // namespace tarvo

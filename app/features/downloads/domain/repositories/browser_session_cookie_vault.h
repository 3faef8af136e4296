#pragma once

// What a browser hand-off's download may use of the browser's session for one intent: a cookie
// jar, sensitive request headers and headers scoped to one origin or URL. They live only in the
// secure credential store, for at most a day; the repository reads them when it rebuilds a
// browser recipe and deletes them when the download completes or is deleted. The static rules
// check header maps before they reach any vault.

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tarvo {

// Header name to value, in the order given; names lower-cased once sanitised.
using BrowserHeaderEntries = QList<std::pair<QString, QString>>;
// Scope key (an origin or a canonical URL) to its headers, in the order given.
using BrowserHeaderScopes = QList<std::pair<QString, BrowserHeaderEntries>>;

struct BrowserSessionCredentials {
    std::optional<QString> cookies;
    BrowserHeaderEntries sensitiveHeaders;
    BrowserHeaderScopes requestHeaderScopes;
    bool operator==(const BrowserSessionCredentials&) const = default;
};

class BrowserSessionCookieVault {
public:
    virtual ~BrowserSessionCookieVault() = default;

    // False when nothing usable was stored (bad id, jar or headers, nothing to store, store failure).
    virtual QCoro::Task<bool> write(QString intentId, std::optional<QString> cookies, BrowserHeaderScopes scopes,
                                    BrowserHeaderEntries sensitiveHeaders = {}) = 0;
    virtual QCoro::Task<std::optional<BrowserSessionCredentials>> readCredentials(QString intentId) = 0;
    virtual QCoro::Task<void> remove(QString intentId) = 0;
    // True when the record and its index entry are gone afterwards.
    virtual QCoro::Task<bool> deleteForVaultReset(QString intentId) = 0;
    virtual QCoro::Task<void> purgeExpired() = 0;

    static bool isBrowserIntentId(const std::optional<QString>& text);
    static BrowserHeaderEntries sanitizeSensitiveHeaders(const BrowserHeaderEntries& headers);
    // Empty when any key is not an origin or canonical URL, any header is dropped or the whole is too large.
    static BrowserHeaderScopes sanitizeRequestHeaderScopes(const BrowserHeaderScopes& scopes);
    // The headers of the scope keyed by the URL's canonical text, else by its origin, else none.
    static BrowserHeaderEntries requestHeadersForUrl(const BrowserHeaderScopes& scopes, const QString& url);
    static bool isValidCookieJar(const QString& jar);
    // Moves "cookie" headers (sensitive, and of origin scopes) into the jar for `url`; throws
    // FormatException "cookie_scope_url_invalid", "cookie_header_invalid" or "cookie_jar_invalid".
    static BrowserSessionCredentials scopeCookieHeaderForYtDlp(const BrowserSessionCredentials& credentials,
                                                               const QString& url);
    // scheme://host[:port] of an http(s) URL with a host, no user information and no fragment.
    static std::optional<QString> originOf(const QString& url);
};

} // namespace tarvo

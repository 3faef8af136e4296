#pragma once

// What a direct download that a browser handed over needs beyond its URL (request headers,
// headers scoped to an origin or URL, a cookie header or jar, and for a one-time POST its method
// and body), kept by download id in the secure credential store for at most a day and never in
// the database. The repository reads it when it starts or retries the download, takes a one-shot
// POST out when it starts one, and deletes it when the download completes or is deleted.

#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

struct BrowserDirectRequestContext {
    BrowserHeaderEntries headers;
    BrowserHeaderScopes requestHeaderScopes;
    std::optional<QString> cookies;
    std::optional<QString> netscapeCookies;
    QString method = QStringLiteral("GET");
    std::optional<QString> bodyBase64;
    bool originScopedHeaders = false;

    bool isOneShotPost() const { return method == QLatin1String("POST") && bodyBase64.has_value(); }
    // The base headers, overwritten by the headers of the scope that applies to `url`.
    BrowserHeaderEntries headersForUrl(const QString& url) const;
    std::optional<QString> cookieHeaderForUrl(const QString& url) const;
    bool operator==(const BrowserDirectRequestContext&) const = default;
};

struct BrowserDirectRequestWrite {
    std::optional<QString> netscapeCookies;
    qint64 downloadId = 0;
    BrowserHeaderEntries headers;
    BrowserHeaderScopes requestHeaderScopes;
    QString url;
    std::optional<QString> cookiesString;
    QString requestMethod = QStringLiteral("GET");
    std::optional<QString> bodyBase64;
    bool originScopedHeaders = false;
    // When the store fails, keep the context in this process's memory instead.
    bool allowEphemeralFallback = false;
};

class BrowserDirectRequestVault {
public:
    virtual ~BrowserDirectRequestVault() = default;

    // True when the context is kept, or when there was nothing to keep.
    virtual QCoro::Task<bool> write(BrowserDirectRequestWrite request) = 0;
    virtual QCoro::Task<std::optional<BrowserDirectRequestContext>> read(qint64 downloadId, QString url) = 0;
    // The one-shot POST context, taken out of the vault; a GET context stays and gives none.
    virtual QCoro::Task<std::optional<BrowserDirectRequestContext>> consumeOneShotPost(qint64 downloadId, QString url) = 0;
    virtual QCoro::Task<void> remove(qint64 downloadId) = 0;
    virtual QCoro::Task<bool> deleteForVaultReset(qint64 downloadId) = 0;
    virtual QCoro::Task<void> purgeExpired() = 0;

    static constexpr qint64 kMaxCookieBytes = 131072;
    static constexpr qsizetype kMaxBodyBase64Chars = 1398104;
    static constexpr qint64 kMaxBodyBytes = 1048576;
    static constexpr qsizetype kMaxUrlChars = 16384;

    // The canonical text of an http(s) URL with a host and neither user information nor a fragment.
    static std::optional<QString> safeUrl(const QString& url);
    static std::optional<QString> sanitizeCookieHeader(const std::optional<QString>& header);
    static std::optional<QString> sanitizeNetscapeCookies(const std::optional<QString>& jar);
    static std::optional<QString> sanitizePostBodyBase64(const std::optional<QString>& body);
    // The jar's cookies that apply to `url`, longest path first, as one Cookie header.
    static std::optional<QString> cookieHeaderForUrl(const QString& jar, const QString& url, qint64 nowSeconds);
};

} // namespace tarvo

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// One cookie line of a Netscape text, as session health needs it (the value is not kept).
struct CookieEntry {
    QString name;
    // None: a session cookie.
    std::optional<QDateTime> expires;

    bool isExpired(const QDateTime& now) const { return expires && now > *expires; }
    // Unexpired and gone within three days.
    bool isExpiringSoon(const QDateTime& now) const { return expires && !isExpired(now) && *expires < now.addSecs(259200); }
};

struct CookieSessionSummary {
    QString platform;
    int cookieCount = 0;
    int expiringSoonCount = 0;
    bool isHealthy = false;
    bool operator==(const CookieSessionSummary&) const = default;
};

// How healthy a platform sign-in is, from a cookie snapshot.
class CookieInspectorService {
public:
    static bool isAuthCookieName(const QString& name);
    QList<CookieEntry> parseCookies(const QString& netscapeText) const;
    QList<CookieEntry> findAuthCookies(const QList<CookieEntry>& entries) const;
    bool isSessionHealthy(const QList<CookieEntry>& entries, const QDateTime& now) const;
    CookieSessionSummary summarize(const QString& platform, const QList<CookieEntry>& entries, const QDateTime& now) const;
};

} // namespace tarvo

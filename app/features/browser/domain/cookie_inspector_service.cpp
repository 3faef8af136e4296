/*
 * Reads cookie lines from tab-separated text and judges from names and expiry times whether a
 * sign-in still holds. The parsed entries feed a filter by known sign-in cookie names, and both
 * the health test and the summary build on that filter. No state is kept between calls, and the
 * current time is passed in, so the same entries and time give the same answer.
 */
#include "features/browser/domain/cookie_inspector_service.h"

#include <QSet>

namespace tarvo {

// The comparison is exact and case-sensitive: "SID" is in the set, "sid" is not.
bool CookieInspectorService::isAuthCookieName(const QString& name)
{
    static const QSet<QString> names{
        QStringLiteral("SID"),         QStringLiteral("HSID"),           QStringLiteral("SSID"),
        QStringLiteral("APISID"),      QStringLiteral("SAPISID"),        QStringLiteral("__Secure-1PSID"),
        QStringLiteral("__Secure-3PSID"), QStringLiteral("LOGIN_INFO"),  QStringLiteral("sessionid"),
        QStringLiteral("c_user"),      QStringLiteral("xs"),             QStringLiteral("datr"),
        QStringLiteral("ds_user_id"),  QStringLiteral("sessionid_ss"),   QStringLiteral("sid_tt"),
        QStringLiteral("passport_csrf_token"), QStringLiteral("reddit_session"), QStringLiteral("token_v2"),
        QStringLiteral("auth_token"),  QStringLiteral("ct0"),            QStringLiteral("twid"),
        QStringLiteral("_pinterest_sess"), QStringLiteral("session"),    QStringLiteral("token"),
        QStringLiteral("access_token"),
    };
    return names.contains(name);
}

QList<CookieEntry> CookieInspectorService::parseCookies(const QString& netscapeText) const
{
    QList<CookieEntry> entries;
    for (const QString& raw : netscapeText.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Field 4 holds the expiry in seconds since the epoch and field 5 the name; lines with
        // fewer than seven fields are skipped without an error.
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 7)
            continue;
        bool ok = false;
        const qint64 seconds = fields[4].toLongLong(&ok);
        CookieEntry entry{fields[5], std::nullopt};
        // Zero, a negative number or text that is no number leaves the expiry unset, so the entry
        // counts as a session cookie and never as expired.
        if (ok && seconds >= 1)
            entry.expires = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
        entries.append(entry);
    }
    return entries;
}

QList<CookieEntry> CookieInspectorService::findAuthCookies(const QList<CookieEntry>& entries) const
{
    QList<CookieEntry> auth;
    for (const CookieEntry& entry : entries)
        if (isAuthCookieName(entry.name))
            auth.append(entry);
    return auth;
}

// One unexpired sign-in cookie is enough, even if the others have run out. Without any sign-in
// cookie the answer is false.
bool CookieInspectorService::isSessionHealthy(const QList<CookieEntry>& entries, const QDateTime& now) const
{
    const QList<CookieEntry> auth = findAuthCookies(entries);
    return std::any_of(auth.begin(), auth.end(), [&now](const CookieEntry& e) { return !e.isExpired(now); });
}

CookieSessionSummary CookieInspectorService::summarize(const QString& platform, const QList<CookieEntry>& entries,
                                                       const QDateTime& now) const
{
    CookieSessionSummary summary;
    summary.platform = platform;
    summary.cookieCount = int(entries.size());
    // Only sign-in cookies are counted here, while cookieCount covers all entries: ten cookies
    // with two sign-in ones, one of them ending tomorrow, give 10 and 1.
    for (const CookieEntry& entry : findAuthCookies(entries))
        if (entry.isExpiringSoon(now))
            ++summary.expiringSoonCount;
    summary.isHealthy = isSessionHealthy(entries, now);
    return summary;
}

} // namespace tarvo

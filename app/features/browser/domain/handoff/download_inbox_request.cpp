/*
 * Turns a browser request's cookies into cookie-file text, tests the request's acceptance
 * deadline, and refuses cookies mixed with other credentials. The three methods share no state and
 * do not call one another. Bad input ends differently in each: an unusable cookie is skipped, an
 * unreadable deadline counts as closed, and a credential conflict throws.
 */
#include "features/browser/domain/handoff/download_inbox_request.h"

#include "core/errors/general_errors.h"

#include <QJsonArray>

#include <cmath>

namespace tarvo {

namespace {

QString inboxCookieText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 2^53 a whole double converts to qint64 without loss, so 42.0 gives "42"; other
        // numbers keep 17 significant digits, enough to read the same double back.
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default: return {};
    }
}

// A tab separates fields and a line feed ends a record in the cookie file, so one inside a value
// would shift the columns or start another record.
bool hasCookieBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t'))
           || text.contains(QChar(0));
}

} // namespace

std::optional<QString> DownloadInboxRequest::netscapeCookies(const QJsonValue& cookies)
{
    if (!cookies.isArray() || cookies.toArray().isEmpty())
        return std::nullopt;
    QStringList lines{QStringLiteral("# Netscape HTTP Cookie File")};
    for (const QJsonValue& entry : cookies.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject cookie = entry.toObject();
        const QString name = inboxCookieText(cookie.value(QStringLiteral("name")));
        const QString value = inboxCookieText(cookie.value(QStringLiteral("value")));
        const QString domain = inboxCookieText(cookie.value(QStringLiteral("domain")));
        QString path = inboxCookieText(cookie.value(QStringLiteral("path")));
        if (path.isEmpty())
            path = QStringLiteral("/");
        // An empty value is allowed, an empty name or domain is not. A bad cookie is dropped alone
        // and the rest are still written.
        if (name.isEmpty() || domain.isEmpty() || !path.startsWith(QLatin1Char('/')) || hasCookieBreak(name)
            || hasCookieBreak(value) || hasCookieBreak(domain) || hasCookieBreak(path))
            continue;
        const QJsonValue expiry = cookie.value(QStringLiteral("expirationDate"));
        // Zero marks a session cookie in this format; 1700000000.9 is cut to 1700000000.
        const QString expires = expiry.isDouble() && std::isfinite(expiry.toDouble())
                                    ? QString::number(qint64(std::trunc(expiry.toDouble())))
                                    : QStringLiteral("0");
        const bool httpOnly = cookie.value(QStringLiteral("httpOnly")) == QJsonValue(true);
        const bool secure = cookie.value(QStringLiteral("secure")) == QJsonValue(true);
        // Seven fields in fixed order. The second says whether subdomains match, taken here from
        // the domain's leading dot.
        lines << QStringList{(httpOnly ? QStringLiteral("#HttpOnly_") : QString()) + domain,
                             domain.startsWith(QLatin1Char('.')) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                             path,
                             secure ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                             expires,
                             name,
                             value}
                     .join(QLatin1Char('\t'));
    }
    if (lines.size() == 1)
        return std::nullopt;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool DownloadInboxRequest::acceptanceWindowOpen(const QJsonObject& request, qint64 nowMs)
{
    const QJsonValue deadline = request.value(QStringLiteral("_acceptBeforeEpochMs"));
    if (deadline.isUndefined() || deadline.isNull())
        return true;
    if (!deadline.isDouble())
        return false;
    const double d = deadline.toDouble();
    if (std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
        return false;
    // The deadline's own millisecond still counts: 5000 is open at 5000 and closed at 5001.
    return d > 0 && qint64(d) >= nowMs;
}

void DownloadInboxRequest::validateCookieContextExclusivity(const QJsonValue& cookies, bool hasSensitiveRequest,
                                                            bool hasSensitiveHeaders, bool hasRequestHeaderScopes)
{
    // The raw array is counted, so even cookies that netscapeCookies would drop conflict with
    // other credentials.
    if (cookies.isArray() && !cookies.toArray().isEmpty()
        && (hasSensitiveRequest || hasSensitiveHeaders || hasRequestHeaderScopes))
        throw FormatException(QStringLiteral("conflicting_cookie_contexts"));
}

} // namespace tarvo

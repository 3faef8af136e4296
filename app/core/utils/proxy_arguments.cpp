/*
 * Checks proxy URLs and turns them into yt-dlp command-line arguments. Normalising works in two
 * stages: the parsed URL settles scheme, host and the absence of extra parts, then the authority
 * as typed is checked for its port and user information. Building the arguments does no checking
 * of its own, so callers should pass a URL that has already been normalised. Redaction works on
 * plain text and also handles URLs that would not pass the checks.
 */
#include "core/utils/proxy_arguments.h"

#include "core/utils/url_parsing.h"

#include <QRegularExpression>

namespace tarvo {

namespace {

bool hasUnsafeCharacter(const QString& text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        // The ranges are the ASCII control characters, then DEL and the C1 controls. The caller
        // has already trimmed the ends, so a space found here lies inside the URL.
        if (c.isSpace() || u < 32 || (u >= 127 && u <= 159))
            return true;
    }
    return false;
}

bool hasExplicitValidPort(const QString& authority)
{
    // Without an "@" lastIndexOf gives -1, so mid starts at 0 and keeps the whole authority.
    const QString hostPort = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == hostPort.size() - 1)
        return false;
    const QString host = hostPort.left(colon);
    // An IPv6 host must be bracketed, or its colons could not be told from the port's.
    // "[::1]:1080" splits into "[::1]" and "1080"; "[::1]" alone splits at an inner colon, leaving
    // "[:", and is refused.
    if (host.startsWith(QLatin1Char('['))) {
        if (!host.endsWith(QLatin1Char(']')))
            return false;
    } else if (host.contains(QLatin1Char(':'))) {
        return false;
    }
    const QString port = hostPort.mid(colon + 1);
    // Digits are checked one by one because toInt would also accept a sign, as in "+80".
    for (QChar c : port)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    const int value = port.toInt(&ok);
    // An overflowing number clears ok; 0 and 65536 fall outside the range.
    return ok && value >= 1 && value <= 65535;
}

bool hasValidUserInfo(const QString& authority)
{
    const qsizetype ats = authority.count(QLatin1Char('@'));
    if (ats == 0)
        return true;
    if (ats > 1)
        return false;
    const QString userInfo = authority.left(authority.indexOf(QLatin1Char('@')));
    // A password without a user name (":pw@host") is refused, while a name without a password is
    // accepted.
    if (userInfo.section(QLatin1Char(':'), 0, 0).isEmpty())
        return false;
    // Finds a percent sign not followed by two hex digits: "%4" is refused, "%40" passes and is
    // how an "@" in a password has to be written.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    return !badEscape.match(userInfo).hasMatch();
}

} // namespace

std::optional<QString> normalizeProxyUrl(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || hasUnsafeCharacter(trimmed))
        return std::nullopt;
    const qsizetype separator = trimmed.indexOf(QStringLiteral("://"));
    if (separator <= 0)
        return std::nullopt;
    const auto parsed = url::parse(trimmed);
    if (!parsed)
        return std::nullopt;
    const QString scheme = parsed->scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("socks5"))
        return std::nullopt;
    const QString path = parsed->path();
    if (parsed->authority().isEmpty() || parsed->host().isEmpty() || parsed->hasQuery() || parsed->hasFragment() ||
        !(path.isEmpty() || path == QLatin1String("/")))
        return std::nullopt;

    QString authority = trimmed.mid(separator + 3);
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const qsizetype end = authority.indexOf(authorityEnd);
    if (end >= 0)
        authority.truncate(end);
    if (!hasExplicitValidPort(authority) || !hasValidUserInfo(authority))
        return std::nullopt;
    return trimmed;
}

QStringList ytdlpProxyArgs(const std::optional<QString>& proxyUrl)
{
    if (!proxyUrl || proxyUrl->isEmpty())
        return {};
    // Two separate list items, so the URL needs no quoting.
    return {QStringLiteral("--proxy"), *proxyUrl};
}

QStringList ytdlpGeoBypassArgs(const std::optional<QString>& country, bool enabled, const BrandConfig& brand)
{
    if (!enabled || !brand.offersGeoBypass())
        return {};
    // " us " becomes "US" and is passed on; "USA" or no country falls through to the general
    // option.
    const QString code = country.value_or(QString()).trimmed().toUpper();
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Z]{2}$"));
    if (twoLetters.match(code).hasMatch())
        return {QStringLiteral("--geo-bypass-country"), code};
    return {QStringLiteral("--geo-bypass")};
}

std::optional<QStringList> normalizeProxyEntries(const QStringList& entries)
{
    QStringList normalised;
    for (const QString& entry : entries) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        const auto proxy = normalizeProxyUrl(trimmed);
        if (!proxy)
            return std::nullopt;
        normalised << *proxy;
    }
    // A list of blanks only gives an empty list, which differs from none, the sign of a bad entry.
    // Order and duplicates are kept.
    return normalised;
}

QString redactProxyCredentials(const QString& url)
{
    const qsizetype separator = url.indexOf(QStringLiteral("://"));
    if (separator < 0)
        return url;
    const qsizetype authorityStart = separator + 3;
    qsizetype authorityEnd = url.indexOf(QRegularExpression(QStringLiteral("[/?#]")), authorityStart);
    if (authorityEnd < 0)
        authorityEnd = url.size();
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at < authorityStart)
        return url;
    return url.left(authorityStart) + url.mid(at + 1);
}


} // namespace tarvo

#include "features/downloads/domain/repositories/browser_direct_request_vault.h"

#include "core/utils/url_parsing.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

namespace tarvo {

BrowserHeaderEntries BrowserDirectRequestContext::headersForUrl(const QString& url) const
{
    BrowserHeaderEntries merged = headers;
    for (const auto& header : BrowserSessionCookieVault::requestHeadersForUrl(requestHeaderScopes, url)) {
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const auto& entry) { return entry.first == header.first; });
        if (same != merged.end())
            same->second = header.second;
        else
            merged.append(header);
    }
    return merged;
}

std::optional<QString> BrowserDirectRequestContext::cookieHeaderForUrl(const QString& url) const
{
    if (!netscapeCookies)
        return std::nullopt;
    return BrowserDirectRequestVault::cookieHeaderForUrl(*netscapeCookies, url,
                                                         QDateTime::currentSecsSinceEpoch());
}

std::optional<QString> BrowserDirectRequestVault::safeUrl(const QString& url)
{
    if (url.size() > kMaxUrlChars)
        return std::nullopt;
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!url::isCredentialFreeWebAddress(parsed))
        return std::nullopt;
    return parsed.toString(QUrl::FullyEncoded);
}

std::optional<QString> BrowserDirectRequestVault::sanitizeCookieHeader(const std::optional<QString>& header)
{
    if (!header)
        return std::nullopt;
    const QString trimmed = header->trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('\r')) || trimmed.contains(QLatin1Char('\n'))
        || trimmed.contains(QChar(0)) || trimmed.toUtf8().size() > kMaxCookieBytes)
        return std::nullopt;
    return trimmed;
}

std::optional<QString> BrowserDirectRequestVault::sanitizeNetscapeCookies(const std::optional<QString>& jar)
{
    if (!jar || !jar->startsWith(QLatin1String("# Netscape HTTP Cookie File\n")) || jar->contains(QChar(0))
        || jar->toUtf8().size() > kMaxCookieBytes)
        return std::nullopt;
    return jar;
}

std::optional<QString> BrowserDirectRequestVault::sanitizePostBodyBase64(const std::optional<QString>& body)
{
    if (!body || body->size() > kMaxBodyBase64Chars)
        return std::nullopt;
    const QByteArray text = body->toLatin1();
    if (QString::fromLatin1(text) != *body)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > kMaxBodyBytes || decoded.decoded.toBase64() != text)
        return std::nullopt;
    return body;
}

std::optional<QString> BrowserDirectRequestVault::cookieHeaderForUrl(const QString& jar, const QString& url,
                                                                     qint64 nowSeconds)
{
    if (!sanitizeNetscapeCookies(jar))
        return std::nullopt;
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty()
        || !parsed.userInfo().isEmpty())
        return std::nullopt;
    const QString host = parsed.host().toLower();
    const QString path = parsed.path().isEmpty() ? QStringLiteral("/") : parsed.path();
    struct Pair {
        qsizetype pathLength;
        QString text;
    };
    QList<Pair> pairs;
    const QStringList lines = jar.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#HttpOnly_")))
            line = line.mid(10);
        else if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 7)
            continue;
        QString domain = fields[0].toLower();
        while (domain.startsWith(QLatin1Char('.')))
            domain.remove(0, 1);
        const bool domainMatch = domain == host
                                 || (fields[1] == QLatin1String("TRUE") && host.endsWith(QLatin1Char('.') + domain));
        const QString& cookiePath = fields[2];
        const bool pathMatch = path == cookiePath
                               || (path.startsWith(cookiePath)
                                   && (cookiePath.endsWith(QLatin1Char('/')) || path.at(cookiePath.size()) == QLatin1Char('/')));
        const bool secureMatch = fields[3] != QLatin1String("TRUE") || scheme == QLatin1String("https");
        bool isNumber = false;
        const qint64 expiry = fields[4].toLongLong(&isNumber);
        if (!domainMatch || !pathMatch || !secureMatch || !isNumber || (expiry != 0 && expiry <= nowSeconds))
            continue;
        pairs.append({cookiePath.size(), fields[5] + QLatin1Char('=') + fields[6]});
    }
    if (pairs.isEmpty())
        return std::nullopt;
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.pathLength > b.pathLength; });
    QStringList texts;
    for (const Pair& pair : pairs)
        texts.append(pair.text);
    return texts.join(QStringLiteral("; "));
}

} // namespace tarvo

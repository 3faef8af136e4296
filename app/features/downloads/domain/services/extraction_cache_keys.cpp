/*
 * Reduces a link to a text key so that different spellings of the same media link meet in one
 * cache entry. Both key methods trim and parse the link, pass it through canonicalizePlatformUrl,
 * drop tracking parameters and then join the parts by hand. They differ in the parameters they
 * drop, in their handling of trailing slashes and in what they do with text that is no full URL. A
 * key from one method should therefore not be used in place of a key from the other. Changing any
 * step changes the keys, and entries stored under the old ones are no longer found.
 */
#include "features/downloads/domain/services/extraction_cache_keys.h"

#include "core/utils/url_parsing.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>

#include <utility>
#include <vector>

namespace tarvo {

namespace {

// The address is built from the id alone, so a playlist, start time or other parameter of the
// original link does not reach the key.
QUrl youtubeWatchUrl(const QString& id)
{
    QUrl watch(QStringLiteral("https://www.youtube.com/watch"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), id);
    watch.setQuery(query);
    return watch;
}

QString formEncode(const QString& text)
{
    // Spaces are exempted from percent-encoding and then turned into plus signs. A real plus has
    // become %2B by then, so the two stay distinct: "a b+c" gives "a+b%2Bc".
    return QString::fromUtf8(QUrl::toPercentEncoding(text, " ")).replace(QLatin1Char(' '), QLatin1Char('+'));
}

// The query without tracking parameters; nothing when none would remain (the query then stays).
std::optional<QString> queryWithout(const QUrl& url, const QSet<QString>& tracking)
{
    // A repeated name keeps its last value at the place of its first appearance.
    std::vector<std::pair<QString, QString>> params;
    for (const auto& [name, value] : url::queryItems(url)) {
        // With a=1&b=2&a=3 the list ends as a=3, b=2. A linear search keeps the order of
        // appearance, which a hash would lose.
        auto it = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
        if (it != params.end())
            it->second = value;
        else
            params.emplace_back(name, value);
    }
    QStringList kept;
    // A parameter with an empty value is written without the equals sign, so "?a=" and "?a"
    // produce the same text.
    for (const auto& [name, value] : params)
        if (!tracking.contains(name))
            kept << (value.isEmpty() ? formEncode(name) : formEncode(name) + QLatin1Char('=') + formEncode(value));
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char('&'));
}

QString portPart(const QUrl& url)
{
    const int port = url.port();
    // QUrl answers -1 when the link names no port.
    if (port < 0)
        return {};
    const QString scheme = url.scheme().toLower();
    // A default port is dropped just for its own scheme: https with 443 equals https without a
    // port, while https with 80 keeps ":80".
    if ((scheme == QStringLiteral("http") && port == 80) || (scheme == QStringLiteral("https") && port == 443))
        return {};
    return QStringLiteral(":%1").arg(port);
}

} // namespace

QUrl ExtractionCacheKeys::canonicalizePlatformUrl(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host == QStringLiteral("youtu.be")) {
        // The path starts with a slash, so the first segment is empty and the id is the second:
        // "/abc" splits into "" and "abc".
        const QStringList segments = url.path().split(QLatin1Char('/'));
        if (segments.size() > 1 && !segments[1].isEmpty())
            return youtubeWatchUrl(segments[1]);
    }
    // A substring test, so that mobile and music hosts are covered along with the main one.
    if (host.contains(QStringLiteral("youtube.com"))) {
        static const QRegularExpression idPath(QStringLiteral("^/(shorts|embed|v)/([a-zA-Z0-9_-]+)"));
        QString id;
        // An id in the path takes precedence over a v parameter; /shorts/abc and /watch?v=abc both
        // end as the same watch page.
        if (const auto match = idPath.match(url.path()); match.hasMatch())
            id = match.captured(2);
        else
            id = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        if (!id.isEmpty())
            return youtubeWatchUrl(id);
        // Pages without a video id, such as channels, keep their path and query and change just
        // their host.
        QUrl copy = url;
        copy.setHost(QStringLiteral("www.youtube.com"));
        return copy;
    }
    const auto withHost = [&](const char* newHost) {
        QUrl copy = url;
        copy.setHost(QString::fromLatin1(newHost));
        return copy;
    };
    if (host == QStringLiteral("x.com") || host == QStringLiteral("www.x.com"))
        return withHost("twitter.com");
    if (host == QStringLiteral("instagram.com"))
        return withHost("www.instagram.com");
    if (host == QStringLiteral("tiktok.com"))
        return withHost("www.tiktok.com");
    return url;
}

QString ExtractionCacheKeys::memoryKey(const QString& text)
{
    QString trimmed = text.trimmed();
    // The slashes are cut from the whole text before parsing, so one ending a query or fragment
    // goes as well. fileKey instead removes a single slash, from the path.
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QUrl parsed(trimmed, QUrl::StrictMode);
    // Text that does not parse strictly still gets a key: itself, trimmed, with its letter case
    // kept.
    if (!parsed.isValid() || trimmed.isEmpty())
        return trimmed;
    const QUrl url = canonicalizePlatformUrl(parsed);
    static const QSet<QString> tracking{QStringLiteral("utm_source"), QStringLiteral("utm_medium"),
                                        QStringLiteral("utm_campaign"), QStringLiteral("feature"),
                                        QStringLiteral("si"),         QStringLiteral("fbclid"),
                                        QStringLiteral("ref")};
    const std::optional<QString> query = queryWithout(url, tracking);
    QString key;
    if (!url.scheme().isEmpty())
        key += url.scheme().toLower() + QLatin1Char(':');
    if (!url.host().isEmpty() || url.scheme() == QStringLiteral("file")) {
        key += QStringLiteral("//");
        if (!url.userInfo(QUrl::FullyEncoded).isEmpty())
            key += url.userInfo(QUrl::FullyEncoded) + QLatin1Char('@');
        key += url.host(QUrl::FullyEncoded).toLower() + portPart(url);
    }
    key += url.path(QUrl::FullyEncoded);
    // "?si=x&list=y" is reduced to "?list=y". With "?si=x" alone nothing would remain, so the
    // original query is written back unchanged.
    if (query)
        key += QLatin1Char('?') + *query;
    else if (url.hasQuery())
        key += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    if (url.hasFragment())
        key += QLatin1Char('#') + url.fragment(QUrl::FullyEncoded);
    return key;
}

QString ExtractionCacheKeys::fileKey(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QUrl parsed(trimmed, QUrl::StrictMode);
    // Stricter than memoryKey: without both scheme and host the text itself is the key, in lower
    // case.
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return trimmed.toLower();
    const QUrl url = canonicalizePlatformUrl(parsed);
    // A longer list than the one in memoryKey: utm_term, utm_content and gclid are dropped here
    // but kept there.
    static const QSet<QString> tracking{QStringLiteral("utm_source"), QStringLiteral("utm_medium"),
                                        QStringLiteral("utm_campaign"), QStringLiteral("utm_term"),
                                        QStringLiteral("utm_content"), QStringLiteral("si"),
                                        QStringLiteral("feature"),    QStringLiteral("ref"),
                                        QStringLiteral("fbclid"),     QStringLiteral("gclid")};
    const QString query = queryWithout(url, tracking).value_or(url.query(QUrl::FullyEncoded));
    QString path = url.path(QUrl::FullyEncoded);
    // The size check keeps the root path "/" from becoming empty.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A non-default port stays: two servers on one host are two sources.
    QString key = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower() + portPart(url) + path;
    if (!query.isEmpty())
        key += QLatin1Char('?') + query;
    return key;
}

} // namespace tarvo

/*
 * Wraps QUrl with the parsing, host and query rules that the link code shares. Text goes through
 * parse() first, and the other functions read the resulting QUrl. hostMatchesDomain() compares
 * case-sensitively, so pass it a host from normalizedHost() and a lower-case domain.
 */
#include "core/utils/url_parsing.h"

namespace tarvo::url {

std::optional<QUrl> parse(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString normalizedHost(const QUrl& url)
{
    QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool isCredentialFreeWebAddress(const QUrl& url)
{
    return isWebAddress(url) && url.userInfo().isEmpty() && !url.hasFragment();
}

bool hostMatchesDomain(const QString& host, const QString& domain)
{
    // The dot before the suffix is required: "m.youtube.com" matches "youtube.com", but
    // "notyoutube.com" does not.
    return host == domain ||
           (host.size() > domain.size() && host.endsWith(domain) && host.at(host.size() - domain.size() - 1) == QLatin1Char('.'));
}

namespace {
QString decodeComponent(QString part)
{
    // Must happen before decoding, or a real plus written as "%2B" would turn into a blank too.
    part.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(part.toUtf8());
}
} // namespace

std::vector<std::pair<QString, QString>> queryItems(const QUrl& url)
{
    std::vector<std::pair<QString, QString>> items;
    // Split while still encoded, so "%26" inside a value does not end it.
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& part : query.split(QLatin1Char('&'))) {
        if (part.isEmpty())
            continue;
        // Only the first "=" separates: "a=b=c" gives a and "b=c".
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            items.emplace_back(decodeComponent(part), QString());
        else
            items.emplace_back(decodeComponent(part.left(eq)), decodeComponent(part.mid(eq + 1)));
    }
    return items;
}

QStringList pathSegments(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return {};
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path.split(QLatin1Char('/'));
}

} // namespace tarvo::url

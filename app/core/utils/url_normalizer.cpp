#include "core/utils/url_normalizer.h"

#include "core/utils/url_parsing.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace tarvo {

namespace {

using QueryItems = std::vector<std::pair<QString, QString>>;

// What the normal form is built from once aliases are applied.
struct UrlParts {
    QString scheme;
    QString host;
    int port = -1;
    QString path; // percent-encoded
    QueryItems query;
};

const QSet<QString>& trackingParameters()
{
    static const QSet<QString> keys{
        QStringLiteral("utm_source"), QStringLiteral("utm_medium"), QStringLiteral("utm_campaign"),
        QStringLiteral("utm_term"),   QStringLiteral("utm_content"), QStringLiteral("_ga"),
        QStringLiteral("_gid"),       QStringLiteral("_gac"),        QStringLiteral("gclid"),
        QStringLiteral("dclid"),      QStringLiteral("gbraid"),      QStringLiteral("wbraid"),
        QStringLiteral("fbclid"),     QStringLiteral("igshid"),      QStringLiteral("igsh"),
        QStringLiteral("s"),          QStringLiteral("t"),           QStringLiteral("utm_name"),
        QStringLiteral("epik"),       QStringLiteral("mc_eid"),      QStringLiteral("mc_cid"),
        QStringLiteral("ref"),        QStringLiteral("ref_src"),     QStringLiteral("ref_url"),
        QStringLiteral("referrer"),   QStringLiteral("source"),      QStringLiteral("si"),
        QStringLiteral("pp"),         QStringLiteral("feature"),
    };
    return keys;
}

// The "/watch" address of a video id, carrying the link's own parameters; a "v" among them wins.
UrlParts youtubeWatch(const QString& id, const QUrl& link)
{
    UrlParts parts{QStringLiteral("https"), QStringLiteral("youtube.com"), -1, QStringLiteral("/watch"), {}};
    const QueryItems linkQuery = url::queryItems(link);
    const bool linkHasV = std::any_of(linkQuery.begin(), linkQuery.end(),
                                      [](const auto& item) { return item.first == QLatin1String("v"); });
    if (!linkHasV)
        parts.query.emplace_back(QStringLiteral("v"), id);
    parts.query.insert(parts.query.end(), linkQuery.begin(), linkQuery.end());
    return parts;
}

std::optional<UrlParts> platformAlias(const QUrl& uri, const QString& host)
{
    if (host == QLatin1String("youtu.be") || host == QLatin1String("www.youtu.be")) {
        const QStringList segments = url::pathSegments(uri);
        if (segments.isEmpty() || segments.first().isEmpty())
            return std::nullopt;
        return youtubeWatch(segments.first(), uri);
    }
    const bool youtubeMain = host == QLatin1String("youtube.com") || host == QLatin1String("www.youtube.com");
    const bool youtubeOther = host == QLatin1String("m.youtube.com") || host == QLatin1String("music.youtube.com");
    if (youtubeMain || youtubeOther) {
        const QStringList segments = url::pathSegments(uri);
        if (segments.size() >= 2 &&
            (segments.first() == QLatin1String("shorts") || segments.first() == QLatin1String("embed")))
            return youtubeWatch(segments.at(1), uri);
        if (youtubeOther)
            return UrlParts{uri.scheme(), QStringLiteral("youtube.com"), uri.port(), uri.path(QUrl::FullyEncoded),
                            url::queryItems(uri)};
    }
    if (host == QLatin1String("m.facebook.com"))
        return UrlParts{uri.scheme(), QStringLiteral("facebook.com"), uri.port(), uri.path(QUrl::FullyEncoded),
                        url::queryItems(uri)};
    if (host.startsWith(QLatin1String("www.")) && host.size() > 4)
        return UrlParts{uri.scheme(), host.mid(4), uri.port(), uri.path(QUrl::FullyEncoded), url::queryItems(uri)};
    return std::nullopt;
}

} // namespace

QString UrlNormalizer::normalize(const std::optional<QString>& input)
{
    if (!input)
        return {};
    // One pass can uncover another alias ("www.www.", "www.m.facebook.com"): a link's passes go on
    // until its form stands, so a normal form is its own normal form. Each pass only removes.
    QString current = normalizeOnce(*input);
    for (int pass = 0; pass < 16 && current.contains(QLatin1String("://")); ++pass) {
        QString next = normalizeOnce(current);
        if (next == current)
            break;
        current = std::move(next);
    }
    return current;
}

QString UrlNormalizer::normalizeOnce(const QString& input)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return {};
    const auto uri = url::parse(trimmed);
    // A link without a scheme ("//host/path") has no normal form of its own as a link: written
    // back it would start with "://", which reads as text the next time.
    if (!uri || uri->host().isEmpty() || uri->scheme().isEmpty()) {
        QString lower = trimmed.toLower();
        const qsizetype hash = lower.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            lower.truncate(hash);
        return lower;
    }

    const QString lowerHost = uri->host(QUrl::FullyDecoded).toLower();
    UrlParts parts = platformAlias(*uri, lowerHost)
                         .value_or(UrlParts{uri->scheme(), uri->host(QUrl::FullyDecoded), uri->port(),
                                            uri->path(QUrl::FullyEncoded), url::queryItems(*uri)});

    // Every trailing slash goes: dropping only one would leave "a//" a different link again.
    while (parts.path.size() > 1 && parts.path.endsWith(QLatin1Char('/')))
        parts.path.chop(1);

    QueryItems kept;
    for (const auto& item : parts.query)
        if (!trackingParameters().contains(item.first.toLower()))
            kept.push_back(item);
    // Plain code-unit order, stable: repeated values of one key keep their order.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList query;
    for (const auto& item : kept)
        query << item.first + QLatin1Char('=') + item.second;

    const QString scheme = parts.scheme.toLower();
    QString port;
    if (parts.port >= 0 && ((scheme == QLatin1String("http") && parts.port != 80) ||
                            (scheme == QLatin1String("https") && parts.port != 443)))
        port = QLatin1Char(':') + QString::number(parts.port);

    QString result = scheme + QStringLiteral("://") + parts.host.toLower() + port + parts.path;
    if (!query.isEmpty())
        result += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return result;
}

bool UrlNormalizer::same(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return false;
    const QString na = normalize(a);
    return !na.isEmpty() && na == normalize(b);
}

} // namespace tarvo

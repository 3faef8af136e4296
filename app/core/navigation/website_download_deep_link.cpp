/*
 * Parses the query of a website's download link into a request and recognises repeats of it.
 * fromUri() form-decodes the "url" and "quality" values, checks the URL, maps the quality text to
 * a mode and builds a fingerprint from the decoded values; the guard compares that fingerprint
 * with those it accepted within its window. The query helpers split the still encoded query, so an
 * escaped "&" or "=" inside a value does not cut it.
 */
#include "core/navigation/website_download_deep_link.h"

#include "core/utils/validators.h"

#include <QRegularExpression>
#include <QStringList>

namespace tarvo {

namespace {

QString formDecode(QString text)
{
    // The plus has to go before percent-decoding, so that an escaped plus survives: "a+b%2Bc"
    // gives "a b+c".
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString fingerprintPart(const QUrl& uri, const QString& key)
{
    // A missing key gives "-" and an empty value "0:", so the two differ. The length prefix keeps
    // joined values apart: "a" and "b" give "1:a|1:b", the single value "a|1:b" gives "5:a|1:b".
    if (!queryHasKey(uri, key))
        return QStringLiteral("-");
    QStringList parts;
    for (const QString& value : formDecodedQueryValues(uri, key))
        parts << QString::number(value.size()) + QLatin1Char(':') + value;
    return parts.join(QLatin1Char('|'));
}

} // namespace

std::vector<QString> formDecodedQueryValues(const QUrl& uri, const QString& key)
{
    std::vector<QString> values;
    const QString query = uri.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return values;
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = formDecode(eq < 0 ? pair : pair.left(eq));
        if (name != key)
            continue;
        values.push_back(eq < 0 ? QString() : formDecode(pair.mid(eq + 1)));
    }
    return values;
}

bool queryHasKey(const QUrl& uri, const QString& key)
{
    const QString query = uri.query(QUrl::FullyEncoded);
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (formDecode(eq < 0 ? pair : pair.left(eq)) == key)
            return true;
    }
    return false;
}

WebsiteDownloadQuality WebsiteDownloadQuality::parse(const std::optional<QString>& text)
{
    using Mode = WebsiteDownloadQualityMode;
    if (!text || text->trimmed().isEmpty())
        return {Mode::appDefault, std::nullopt, std::nullopt};
    const QString raw = text->trimmed();
    QString key = raw.toLower();
    // Inner whitespace goes too, so "Best Available" matches "bestavailable", while `raw` keeps
    // the trimmed text as written.
    key.remove(QRegularExpression(QStringLiteral("\\s")));

    if (key == QLatin1String("auto") || key == QLatin1String("default") || key == QLatin1String("recommended"))
        return {Mode::appDefault, std::nullopt, std::nullopt};
    static const QStringList best = {QStringLiteral("best"),    QStringLiteral("bestavailable"),
                                     QStringLiteral("best_available"), QStringLiteral("highest"),
                                     QStringLiteral("max"),     QStringLiteral("original"),
                                     QStringLiteral("auto_highest")};
    if (best.contains(key))
        return {Mode::bestAvailable, raw, std::nullopt};
    static const std::vector<std::pair<QString, int>> aliases = {
        {QStringLiteral("4k"), 2160},       {QStringLiteral("uhd"), 2160}, {QStringLiteral("4k_max"), 2160},
        {QStringLiteral("8k"), 4320},       {QStringLiteral("8k_max"), 4320},
        {QStringLiteral("1080p_mp4"), 1080}, {QStringLiteral("720p_compact"), 720}};
    for (const auto& [alias, height] : aliases)
        if (key == alias)
            return {Mode::resolution, raw, height};

    // "video-1080p_mp4" gives 1080. "100p" matches as well, but lies below the range checked next
    // and ends as unsupported.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:video[-_])?(\\d{3,4})p?(?:[-_](?:mp4|webm|mkv|compact))?$"));
    const auto match = pattern.match(key);
    if (match.hasMatch()) {
        const int height = match.captured(1).toInt();
        if (height >= 144 && height <= 8640)
            return {Mode::resolution, raw, height};
    }
    return {Mode::unsupported, raw, std::nullopt};
}

WebsiteDownloadDeepLinkRequest WebsiteDownloadDeepLinkRequest::fromUri(const QUrl& uri)
{
    const auto urls = formDecodedQueryValues(uri, QStringLiteral("url"));
    const auto qualities = formDecodedQueryValues(uri, QStringLiteral("quality"));
    std::optional<QString> url;
    // Two "url" values leave the URL unset and the request invalid. Several qualities are joined
    // instead, and "720p,1080p" then matches no rule and becomes unsupported.
    if (urls.size() == 1)
        url = urls.front();
    std::optional<QString> qualityText;
    if (!qualities.empty()) {
        QStringList all(qualities.begin(), qualities.end());
        qualityText = all.join(QLatin1Char(','));
    }
    const QString fingerprint = QStringLiteral("url=") + fingerprintPart(uri, QStringLiteral("url"))
                                + QStringLiteral(";quality=") + fingerprintPart(uri, QStringLiteral("quality"));
    const WebsiteDownloadQuality quality = WebsiteDownloadQuality::parse(qualityText);
    if (url && Validators::isDownloadableUrl(*url))
        return {fingerprint, url, quality, std::nullopt};
    // The rejected URL is dropped, but the fingerprint stays, so the guard works for invalid links
    // too.
    return {fingerprint, std::nullopt, quality, WebsiteDownloadDeepLinkError::invalidUrl};
}

bool RecentWebsiteDownloadDeepLinkGuard::accept(const QString& fingerprint)
{
    const QDateTime now = m_clock();
    // An entry lapses at exactly 3000 ms. A negative age means the clock was set back; kept, such
    // an entry would block its link until the clock had caught up.
    std::erase_if(m_seen, [&](const auto& entry) {
        const qint64 age = entry.second.msecsTo(now);
        return age < 0 || age >= kWindowMs;
    });
    // A repeat does not renew the entry: accepted at 0 ms and refused at 2000 ms, a link is
    // accepted again at 3000 ms.
    for (const auto& entry : std::as_const(m_seen))
        if (entry.first == fingerprint)
            return false;
    // The oldest entry makes room, so a 33rd different link within the window pushes out the
    // first, which would then pass again.
    while (static_cast<int>(m_seen.size()) >= kCapacity)
        m_seen.erase(m_seen.begin());
    m_seen.emplace_back(fingerprint, now);
    return true;
}

} // namespace tarvo

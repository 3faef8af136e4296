#include "features/settings/domain/external_types.h"

#include "core/l10n/localization.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace tarvo::settings_ext {

std::optional<int> parseHeight(const QString& label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression progressive(QStringLiteral("(\\d{3,4})\\s*p(?:\\d{2,3})?\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (const auto match = progressive.match(trimmed); match.hasMatch())
        return match.captured(1).toInt();
    static const QRegularExpression dimensions(QStringLiteral("(\\d{3,5})\\s*[x\u00d7]\\s*(\\d{3,5})"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (const auto match = dimensions.match(trimmed); match.hasMatch())
        return std::min(match.captured(1).toInt(), match.captured(2).toInt());
    const QString lower = trimmed.toLower();
    static const std::pair<const char*, int> tokens[] = {
        {"8k", 4320}, {"4k", 2160}, {"2k", 1440}, {"uhd", 2160}, {"qhd", 1440}};
    for (const auto& [token, height] : tokens) {
        const QRegularExpression pattern(QStringLiteral("(?<![a-z0-9])%1(?:\\d{2,3})?(?![a-z0-9])").arg(QLatin1String(token)));
        if (pattern.match(lower).hasMatch())
            return height;
    }
    return std::nullopt;
}

std::optional<int> heightForQuality(const Quality& quality)
{
    if (quality.mediaType != MediaType::video)
        return std::nullopt;
    return parseHeight(quality.qualityText);
}

QString translate(const QString& key) { return Localization::instance().tr(key); }

} // namespace tarvo::settings_ext

namespace tarvo {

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

/*
 * Supplies the translation lookup for the settings code and two helpers for proxy addresses: one
 * normalises a typed list, the other strips the login part from a URL.
 */
#include "features/settings/domain/external_types.h"

#include "core/l10n/localization.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace tarvo::settings_ext {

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
        // One invalid entry rejects the whole list, so the caller never gets a partly accepted
        // one; an empty or blank list gives an empty list, not none.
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
    // The search starts after "://", as its slashes would otherwise end the authority at once.
    qsizetype authorityEnd = url.indexOf(QRegularExpression(QStringLiteral("[/?#]")), authorityStart);
    if (authorityEnd < 0)
        authorityEnd = url.size();
    // Searching backwards from the authority's end skips an "@" in the path and finds the last one
    // before the host, so a password containing "@" is removed whole.
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    // Also covers -1, when there is no "@" at all.
    if (at < authorityStart)
        return url;
    return url.left(authorityStart) + url.mid(at + 1);
}

} // namespace tarvo

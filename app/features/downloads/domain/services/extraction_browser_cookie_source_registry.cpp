/*
 * Keeps a map from a normalised link to a browser name and the time it was stored. Both remember
 * and lookup go through keyFor, so links that differ just in fragment or surrounding whitespace
 * share one entry.
 */
#include "features/downloads/domain/services/extraction_browser_cookie_source_registry.h"

#include <QUrl>

namespace tarvo {

QString ExtractionBrowserCookieSourceRegistry::keyFor(const QString& url)
{
    const QString trimmed = url.trimmed();
    QUrl parsed(trimmed);
    if (parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.host().isEmpty()) {
        parsed.setFragment(QString());
        return parsed.toString();
    }
    return trimmed;
}

void ExtractionBrowserCookieSourceRegistry::remember(const QString& url, const std::optional<QString>& browser)
{
    const QString key = keyFor(url);
    if (key.isEmpty())
        return;
    const QString name = browser.value_or(QString()).trimmed();
    // Storing a name again replaces the entry and restarts its lifetime.
    if (name.isEmpty())
        m_entries.remove(key);
    else
        m_entries.insert(key, Entry{name, m_clock()});
}

std::optional<QString> ExtractionBrowserCookieSourceRegistry::lookup(const QString& url)
{
    const QString key = keyFor(url);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    // In milliseconds: whole seconds would keep an entry up to a second past its lifetime.
    if (it->rememberedAt.msecsTo(m_clock()) <= kMaxAgeSecs * 1000)
        return it->browser;
    // Age is checked at lookup alone, so an expired entry stays in the map until its link is
    // looked up or remembered again.
    m_entries.erase(it);
    return std::nullopt;
}

} // namespace tarvo

#include "core/services/recent_searches_service.h"

namespace tarvo {

namespace {
QString key() { return QString::fromLatin1(RecentSearchesService::kPreferenceKey); }
} // namespace

RecentSearchesService::RecentSearchesService(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

QStringList RecentSearchesService::getRecentSearches() const
{
    return m_preferences->getStringList(key()).value_or(QStringList());
}

bool RecentSearchesService::addSearch(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    QStringList list = getRecentSearches();
    list.removeOne(trimmed);
    list.prepend(trimmed);
    if (list.size() > kMaxEntries)
        list.resize(kMaxEntries);
    return m_preferences->setStringList(key(), list);
}

bool RecentSearchesService::removeSearch(const QString& text)
{
    QStringList list = getRecentSearches();
    list.removeOne(text);
    return m_preferences->setStringList(key(), list);
}

bool RecentSearchesService::clearAll() { return m_preferences->remove(key()); }

} // namespace tarvo

/*
 * Keeps the recent searches as a string list in the preferences and publishes them to views. The
 * service reads the stored list afresh for each addition or removal and writes it back whole. The
 * notifier holds a copy and passes the result of each write to publish, which reloads that copy or
 * replaces it with an error.
 */
#include "core/services/recent_searches_service.h"

#include "core/storage/preferences_providers.h"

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
    // Blank input counts as stored, so the notifier reports no error for it.
    if (trimmed.isEmpty())
        return true;
    QStringList list = getRecentSearches();
    // Removing first moves a repeated search to the front instead of listing it twice. With 15
    // entries, a new text makes 16 and the resize drops the oldest.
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

RecentSearchesNotifier::RecentSearchesNotifier(std::shared_ptr<RecentSearchesService> service, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_searches(m_service->getRecentSearches())
{
}

void RecentSearchesNotifier::addSearch(const QString& text) { publish(m_service->addSearch(text)); }

void RecentSearchesNotifier::removeSearch(const QString& text) { publish(m_service->removeSearch(text)); }

void RecentSearchesNotifier::clearAll() { publish(m_service->clearAll()); }

void RecentSearchesNotifier::publish(bool stored)
{
    if (stored) {
        m_error.reset();
        m_searches = m_service->getRecentSearches();
    } else {
        m_error = QStringLiteral("The recent searches could not be saved");
        // Only the copy in memory is emptied; the next change that succeeds reloads the stored
        // list.
        m_searches.clear();
    }
    Q_EMIT changed();
}

const Provider<RecentSearchesNotifier> recentSearchesProvider{
    [](ProviderRef& ref) {
        return std::make_shared<RecentSearchesNotifier>(
            std::make_shared<RecentSearchesService>(ref.readShared(sharedPreferencesProvider)));
    },
    "recentSearchesProvider"};

} // namespace tarvo

/*
 * Reads and writes the list's tab and sort order as enum names under two preference keys. Each
 * call goes straight to the shared store and caches nothing. Without a store, reads give the
 * defaults and saves report false.
 */
#include "features/downloads/domain/services/filter_persistence_service.h"

namespace tarvo {

FilterPersistenceService::FilterPersistenceService(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

FilterTab FilterPersistenceService::getFilterTab() const
{
    // A null store and a missing key both end as an empty optional, so one fallback covers them
    // and a name absent from kFilterTabNames.
    const std::optional<QString> stored = m_preferences ? m_preferences->getString(tabKey) : std::nullopt;
    return stored ? enumFromName(kFilterTabNames, *stored).value_or(FilterTab::all) : FilterTab::all;
}

SortOption FilterPersistenceService::getSortOption() const
{
    const std::optional<QString> stored = m_preferences ? m_preferences->getString(sortKey) : std::nullopt;
    return stored ? enumFromName(kSortOptionNames, *stored).value_or(SortOption::dateNewest) : SortOption::dateNewest;
}

bool FilterPersistenceService::saveFilterTab(FilterTab tab)
{
    // The null test comes first, so setString is never called without a store.
    return m_preferences && m_preferences->setString(tabKey, name(tab));
}

bool FilterPersistenceService::saveSortOption(SortOption option)
{
    return m_preferences && m_preferences->setString(sortKey, name(option));
}

} // namespace tarvo

/*
 * Keeps one filter state and replaces it as a whole: each operation copies the current state,
 * changes its own part and hands the copy to publish, which stores and announces it. Tab and sort
 * order are also saved through the persistence service, after listeners have heard of the change.
 * Without a service the holder still works, starting from default values and saving nothing.
 */
#include "features/downloads/presentation/providers/filter_notifier.h"

#include "core/config/brand_look.h"
#include "features/downloads/domain/services/filter_persistence_service.h"

namespace tarvo {

FilterNotifier::FilterNotifier(std::shared_ptr<FilterPersistenceService> persistence, FilterTab initialTab, QObject* parent)
    : QObject(parent), m_persistence(std::move(persistence))
{
    m_state.selectedTab = initialTab;
    // Reads the member, because the parameter has already been moved from.
    m_state.sortOption = m_persistence ? m_persistence->getSortOption() : SortOption::dateNewest;
}

std::shared_ptr<FilterNotifier> FilterNotifier::restore(std::shared_ptr<FilterPersistenceService> persistence)
{
    FilterTab tab = persistence ? persistence->getFilterTab() : FilterTab::all;
    // Without a service the tab is all, so this branch is entered only when there is one to write
    // back to.
    if (!currentBrandLook().home.restoresPlaylistTab && tab == FilterTab::playlist) {
        tab = FilterTab::all;
        persistence->saveFilterTab(tab);
    }
    return std::make_shared<FilterNotifier>(std::move(persistence), tab);
}

void FilterNotifier::publish(FilterState next)
{
    // Every operation passes here, so a tag selection does not outlast the next change of any
    // other filter.
    next.isPlatformExpanded = false;
    next.selectedTags.clear();
    m_state = std::move(next);
    Q_EMIT stateChanged(m_state);
}

void FilterNotifier::selectTab(FilterTab tab)
{
    FilterState next = m_state;
    next.selectedTab = tab;
    // A platform choice belongs to the tab it was made in, so switching tabs drops it, even when
    // the same tab is selected again.
    next.selectedPlatform.reset();
    publish(std::move(next));
    if (m_persistence)
        m_persistence->saveFilterTab(tab);
}

void FilterNotifier::selectPlatform(std::optional<VideoPlatform> platform)
{
    FilterState next = m_state;
    next.selectedPlatform = platform;
    publish(std::move(next));
}

void FilterNotifier::updateSearchQuery(const QString& query)
{
    FilterState next = m_state;
    next.searchQuery = query;
    publish(std::move(next));
}

void FilterNotifier::toggleStatusFilter(DownloadStatus status)
{
    FilterState next = m_state;
    // remove answers false when the status was not in the set, and only then is it added.
    if (!next.statusFilters.remove(status))
        next.statusFilters.insert(status);
    publish(std::move(next));
}

void FilterNotifier::setStatusFilters(const QSet<DownloadStatus>& statuses)
{
    FilterState next = m_state;
    next.statusFilters = statuses;
    publish(std::move(next));
}

void FilterNotifier::setWatchFilter(WatchFilter filter)
{
    FilterState next = m_state;
    next.watchFilter = filter;
    publish(std::move(next));
}

void FilterNotifier::setDateRange(DownloadDateRange range)
{
    FilterState next = m_state;
    next.dateRange = range;
    publish(std::move(next));
}

void FilterNotifier::updateSort(SortOption option)
{
    FilterState next = m_state;
    next.sortOption = option;
    publish(std::move(next));
    if (m_persistence)
        m_persistence->saveSortOption(option);
}

// Tab and sort order stay as they are. Tags need no line here, since publish clears them.
void FilterNotifier::clearAllFilters()
{
    FilterState next = m_state;
    next.selectedPlatform.reset();
    next.searchQuery.clear();
    next.statusFilters.clear();
    next.watchFilter = WatchFilter::all;
    next.dateRange = DownloadDateRange::allTime;
    publish(std::move(next));
}

} // namespace tarvo

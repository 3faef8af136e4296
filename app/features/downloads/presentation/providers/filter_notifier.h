#pragma once

#include "features/downloads/domain/entities/download_filter_state.h"

#include <QObject>

#include <memory>

namespace tarvo {

class FilterPersistenceService;

// Holds the download list's filter choice. Every operation publishes a new state (also when
// nothing changed in substance) and closes the platform picker; the tab and the sort order are
// written to the preferences without waiting.
class FilterNotifier : public QObject {
    Q_OBJECT
public:
    FilterNotifier(std::shared_ptr<FilterPersistenceService> persistence, FilterTab initialTab, QObject* parent = nullptr);
    // The holder as the application creates it: the saved tab (the playlist tab does not exist in
    // the pelkin brand and becomes all, written back), the saved sort order.
    static std::shared_ptr<FilterNotifier> restore(std::shared_ptr<FilterPersistenceService> persistence);

    const FilterState& state() const { return m_state; }

    void selectTab(FilterTab tab);
    void selectPlatform(std::optional<VideoPlatform> platform);
    void updateSearchQuery(const QString& query);
    void toggleStatusFilter(DownloadStatus status);
    void setStatusFilters(const QSet<DownloadStatus>& statuses);
    void setWatchFilter(WatchFilter filter);
    void setDateRange(DownloadDateRange range);
    void updateSort(SortOption option);
    void clearAllFilters();

Q_SIGNALS:
    void stateChanged(const tarvo::FilterState& state);

private:
    void publish(FilterState next);

    std::shared_ptr<FilterPersistenceService> m_persistence;
    FilterState m_state;
};

} // namespace tarvo

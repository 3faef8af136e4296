#pragma once

#include "core/storage/preferences_store.h"
#include "features/downloads/domain/entities/download_filter_state.h"

#include <memory>

namespace tarvo {

// Keeps the download list's tab and sort order across runs; nothing else of the filter is kept.
class FilterPersistenceService {
public:
    static inline const QString tabKey = QStringLiteral("downloads_filter_tab");
    static inline const QString sortKey = QStringLiteral("downloads_filter_sort_option");

    explicit FilterPersistenceService(std::shared_ptr<PreferencesStore> preferences);

    // all when missing or naming no tab (names compare case-sensitively).
    FilterTab getFilterTab() const;
    // dateNewest when missing or naming no option.
    SortOption getSortOption() const;
    // Whether the value reached the store; callers do not wait on it.
    bool saveFilterTab(FilterTab tab);
    bool saveSortOption(SortOption option);

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

} // namespace tarvo

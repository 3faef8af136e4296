/*
 * Wires the download list's derived values to their sources. The filter starts from what the
 * persistence service restores, and the list notifier then receives downloads, active playlist and
 * filter through signals. Memberships, playlist summaries and watch progress are not fed here;
 * they stay empty until their setters are called.
 */
#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/downloads/presentation/providers/download_list_notifier.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/filter_notifier.h"

namespace tarvo {

class FilterPersistenceService;

// The saved tab and sort order of the download list.
extern const Provider<FilterPersistenceService> filterPersistenceServiceProvider;

inline const Provider<FilterNotifier> filterProvider{
    [](ProviderRef& ref) { return FilterNotifier::restore(ref.readShared(filterPersistenceServiceProvider)); },
    "filterProvider"};

// Follows the queue holder and the filter; the list widget reads its derived values.
inline const Provider<DownloadListNotifier> downloadListProvider{
    [](ProviderRef& ref) {
        auto list = std::make_shared<DownloadListNotifier>();
        std::shared_ptr<DownloadsNotifier> downloads = ref.readShared(downloadsNotifierProvider);
        std::shared_ptr<FilterNotifier> filter = ref.readShared(filterProvider);
        // The connections capture the plain pointer, as a captured shared pointer would let them
        // keep the notifier alive. As their context object, it ends them when destroyed.
        DownloadListNotifier* raw = list.get();
        QObject::connect(downloads.get(), &DownloadsNotifier::stateChanged, raw, [raw](const DownloadsState& state) {
            raw->setDownloads(state.downloads);
            raw->setActivePlaylist(state.activePlaylist);
        });
        QObject::connect(filter.get(), &FilterNotifier::stateChanged, raw, [raw](const FilterState& state) { raw->setFilter(state); });
        // Signals tell only of later changes, so the present state is copied in once.
        raw->setDownloads(downloads->state().downloads);
        raw->setActivePlaylist(downloads->state().activePlaylist);
        raw->setFilter(filter->state());
        return list;
    },
    "downloadListProvider"};

} // namespace tarvo

#pragma once

#include "core/storage/preferences_store.h"

#include <QCoroTask>
#include <QStringList>

namespace tarvo {

// Deletes the retired download-filter settings once (marker "migration_hidden_filters_cleared_v1").
class ClearHiddenDownloadFilters {
public:
    static const QStringList& retiredKeys();

    static QCoro::Task<> run(PreferencesStore& preferences);
    // The retired keys that were present and removed, in retiredKeys() order.
    static QCoro::Task<QStringList> removeRetiredKeys(PreferencesStore& preferences);
};

// Removes the abandoned "preload_cache" folder under the application cache folder, at every start.
class RemoveLegacyPreloadCache {
public:
    static QCoro::Task<> run(QString cacheDir = {});
};

} // namespace tarvo

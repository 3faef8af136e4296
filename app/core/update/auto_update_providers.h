#pragma once

#include "core/providers/provider_container.h"
#include "core/update/auto_update_notifier.h"

namespace tarvo {

// The process's self-updater: the brand's retries, the analytics events, the network monitor's
// probe and online changes, and the published offer it follows.
extern const Provider<AutoUpdateNotifier> autoUpdateProvider;

class AnalyticsService;
class PreferencesStore;
namespace db {
class AppDatabase;
}

// The cleanup before the process ends for an installer: flushes analytics, then closes the
// database once the jobs sent before have run, then writes the preferences still pending; each
// step's failure is swallowed.
QCoro::Task<void> cleanUpBeforeUpdateExit(std::shared_ptr<AnalyticsService> analytics, std::shared_ptr<db::AppDatabase> database,
                                          std::shared_ptr<PreferencesStore> preferences = nullptr);

// The analytics event a download start is reported under, chosen by what started it.
QString downloadStartEventFor(const QString& source);

} // namespace tarvo

#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/download_cookie_sources.h"
#include "features/downloads/domain/repositories/download_progress_source.h"
#include "features/downloads/domain/repositories/playlist_context_stamps.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/download_record_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/downloads/presentation/providers/rating_trigger.h"

#include <memory>

namespace tarvo {

class DownloadDispatchGuard;
class DownloadSlotAdmissionService;
class DownloadStarter;
class DownloadThumbnailService;
class RetryPlanBuilder;

// Composed at the root (app/startup), which sees the settings holder and every engine.
extern const Provider<DownloadQueueSettings> downloadQueueSettingsProvider;
// The engine start of an existing record that the queue and the native direct restarts use.
extern const Provider<DownloadStarter> downloadStarterProvider;
// The plans of retries, made from the current settings and the active format preset.
extern const Provider<RetryPlanBuilder> retryPlanBuilderProvider;
// The cookie file and browsers of the settings that re-analyses and retries use.
extern const Provider<DownloadCookieSources> downloadCookieSourcesProvider;

// The group each new download row of a batch or playlist joins; shared by every starter.
extern const Provider<PlaylistContextStamps> playlistContextHolderProvider;
// The live progress of every running download, which each view showing one follows.
extern const Provider<DownloadProgressSource> downloadProgressRegistryProvider;
// Rebuilt with the repository: a fresh chain of decisions for a fresh store.
extern const Provider<DownloadSlotAdmissionService> downloadSlotAdmissionServiceProvider;
// Reads the Wi-Fi-only setting and asks the network monitor at each call.
extern const Provider<DownloadDispatchGuard> downloadDispatchGuardProvider;
// Queued and scheduled starts take a plan made afresh from the settings; a start without a plan
// goes through the next proxy of the user's rotation, else the single proxy setting.
extern const Provider<QueuedDownloadLauncher> queuedDownloadLauncherProvider;
// Thumbnails in "download_thumbnails" in the application-support folder, frames by the managed
// ffmpeg, paths stored on the download's row.
extern const Provider<DownloadThumbnailService> downloadThumbnailServiceProvider;
// The one queue holder of the root container; disposed with it. Its first list starts the
// recovery of the downloads the previous run left active, once the tools were checked.
extern const Provider<DownloadsNotifier> downloadsNotifierProvider;

// Raised by the queue holder after the tenth completed download; the home screen lowers it.
inline const Provider<RatingTrigger> ratingTriggerProvider{[](ProviderRef&) { return std::make_shared<RatingTrigger>(); },
                                                           "ratingTriggerProvider"};

// The parts of the queue holder that serve their callers directly; each shares the holder's
// lifetime (a weak pointer to a part expires with the holder).
inline const Provider<DownloadBulkOperations> downloadBulkOperationsProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        return std::shared_ptr<DownloadBulkOperations>(queue, &queue->bulk());
    },
    "downloadBulkOperationsProvider"};
inline const Provider<DownloadSchedules> downloadSchedulesProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        return std::shared_ptr<DownloadSchedules>(queue, &queue->schedules());
    },
    "downloadSchedulesProvider"};
inline const Provider<PlaylistSessionTracker> playlistSessionTrackerProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        return std::shared_ptr<PlaylistSessionTracker>(queue, &queue->playlistSessions());
    },
    "playlistSessionTrackerProvider"};
inline const Provider<FailedAnalysisRowKeeper> failedAnalysisRowKeeperProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        return std::shared_ptr<FailedAnalysisRowKeeper>(queue, &queue->failedAnalyses());
    },
    "failedAnalysisRowKeeperProvider"};
inline const Provider<DownloadDispatcher> downloadDispatcherProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        return std::shared_ptr<DownloadDispatcher>(queue, &queue->dispatch());
    },
    "downloadDispatcherProvider"};
inline const Provider<DownloadItemControl> downloadItemControlProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        return std::shared_ptr<DownloadItemControl>(queue, &queue->control());
    },
    "downloadItemControlProvider"};
inline const Provider<DownloadRetries> downloadRetriesProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        return std::shared_ptr<DownloadRetries>(queue, &queue->retries());
    },
    "downloadRetriesProvider"};
inline const Provider<DownloadFileChecks> downloadFileChecksProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        return std::shared_ptr<DownloadFileChecks>(queue, &queue->files());
    },
    "downloadFileChecksProvider"};

} // namespace tarvo

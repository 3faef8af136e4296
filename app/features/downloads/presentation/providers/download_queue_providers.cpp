/*
 * Builds the download queue and the services around it, and connects them to the rest of the app
 * through callbacks. The small providers come first: shared context and progress objects, slot
 * admission, the dispatch guard, the launcher and the thumbnail service. downloadsNotifierProvider
 * then gathers them into one dependency set and creates the queue holder from it. Several
 * callbacks hold their service weakly and lock it at each call, so the queue does not prolong its
 * life; what happens when it is gone differs from callback to callback.
 */
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"

#include "core/binaries/binary_providers.h"
#include "core/database/app_database.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/desktop/window_service.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/network/network_monitor_service.h"
#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "core/update/source_execution_activity.h"
#include "core/services/analytics_service.h"
#include "core/services/backend_providers.h"
#include "core/services/circuit_breaker_service.h"
#include "core/services/error_reporter_service.h"
#include "core/services/notification_center_service.h"
#include "core/storage/app_paths.h"
#include "core/services/process_work_admission_gate.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/data/services/download_thumbnail_service.h"
#include "features/downloads/data/sorting_rule_providers.h"
#include "features/downloads/domain/engines/download_starter.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/entities/download_cookie_sources.h"
#include "features/downloads/domain/services/download_dispatch_guard.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/domain/services/playlist_context_holder.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/presentation/providers/rating_trigger.h"
#include "features/downloads/domain/services/retry_plan_builder.h"
#include "features/downloads/domain/services/planned_queued_download_launcher.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/download_record_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/downloads/presentation/services/download_queue_service_providers.h"

#include <QCoroFuture>
#include <QDir>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace tarvo {

// The group each new download row of a batch or playlist joins; shared by every starter.
const Provider<PlaylistContextHolder> queuePlaylistContextHolderProvider{
    [](ProviderRef&) { return std::make_shared<PlaylistContextHolder>(); }, "queuePlaylistContextHolderProvider"};
// Hands out the same object as the provider above under its PlaylistContextStamps type, so a group
// set through one is seen through the other.
const Provider<PlaylistContextStamps> playlistContextHolderProvider{
    [](ProviderRef& ref) -> std::shared_ptr<PlaylistContextStamps> { return ref.readShared(queuePlaylistContextHolderProvider); },
    "playlistContextHolderProvider"};

// The queue holder gets this object in its concrete type; other readers get it through the next
// provider.
const Provider<DownloadProgressRegistry> queueProgressRegistryProvider{
    [](ProviderRef&) { return std::make_shared<DownloadProgressRegistry>(); }, "queueProgressRegistryProvider"};
// Must stay a view of the shared registry: an object of its own would never show the progress that
// the queue records.
const Provider<DownloadProgressSource> downloadProgressRegistryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DownloadProgressSource> { return ref.readShared(queueProgressRegistryProvider); },
    "downloadProgressRegistryProvider"};

// Rebuilt with the repository: a fresh chain of decisions for a fresh store.
const Provider<DownloadSlotAdmissionService> downloadSlotAdmissionServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<DownloadSlotAdmissionService>(ref.readShared(downloadRepositoryProvider));
    },
    "downloadSlotAdmissionServiceProvider"};

// Reads the Wi-Fi-only setting and asks the network monitor at each call.
const Provider<DownloadDispatchGuard> downloadDispatchGuardProvider{
    [](ProviderRef& ref) {
        // Both lambdas below keep these handles, so the settings and the monitor live at least as
        // long as the guard.
        std::shared_ptr<DownloadQueueSettings> settings = ref.readShared(downloadQueueSettingsProvider);
        std::shared_ptr<NetworkMonitorService> network = ref.readShared(networkMonitorServiceProvider);
        return std::make_shared<DownloadDispatchGuard>([settings] { return settings->current().wifiOnlyMode; },
                                                       [network] { return network->isWifi(); });
    },
    "downloadDispatchGuardProvider"};

// Queued and scheduled starts take a plan made afresh from the settings; a start without a plan
// goes through the next proxy of the user's rotation, else the single proxy setting.
const Provider<QueuedDownloadLauncher> queuedDownloadLauncherProvider{
    [](ProviderRef& ref) -> std::shared_ptr<QueuedDownloadLauncher> {
        return std::make_shared<PlannedQueuedDownloadLauncher>(ref.readShared(downloadRepositoryProvider),
                                                               ref.readShared(retryPlanBuilderProvider),
                                                               sharedProxyResolverOf(ref));
    },
    "queuedDownloadLauncherProvider"};

// Thumbnails in "download_thumbnails" in the application-support folder, frames by the managed
// ffmpeg, paths stored on the download's row.
const Provider<DownloadThumbnailService> downloadThumbnailServiceProvider{
    [](ProviderRef& ref) {
        DownloadThumbnailService::Dependencies deps;
        // The folder is worked out at each call, not when the service is built. A support folder
        // "/data/app" gives "/data/app/download_thumbnails".
        deps.thumbnailDirectory = []() -> QCoro::Task<QString> {
            co_return QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("download_thumbnails"));
        };
        std::weak_ptr<BinaryManager> binaries = ref.readShared(binaryManagerProvider);
        // A manager that is gone gives the same empty answer as a missing path, so the service has
        // one case to handle for "no ffmpeg". The locked handle stays in the frame until the path
        // has arrived.
        deps.ffmpegPath = [binaries]() -> QCoro::Task<std::optional<QString>> {
            const auto manager = binaries.lock();
            if (!manager)
                co_return std::nullopt;
            QCoro::Task<std::optional<QString>> path = manager->getBinaryPath(BinaryType::ffmpeg);
            co_return co_await path;
        };
        std::weak_ptr<DownloadLocalDataSource> local = ref.readShared(downloadLocalDataSourceProvider);
        deps.writeThumbnailPath = [local](qint64 id, std::optional<QString> path) -> QCoro::Task<> {
            const auto source = local.lock();
            // This callback returns no value, so an exception is the only way to tell the service
            // that the path was not stored.
            if (!source)
                throw std::runtime_error("the download store is closed");
            QFuture<void> stored = source->updateLocalThumbnailPath(id, path);
            co_await stored;
        };
        auto service = std::make_shared<DownloadThumbnailService>(std::move(deps));
        // The callback holds the service, so it still exists when the container is disposed and
        // can be shut down in order.
        ref.onDispose([service] { service->dispose(); });
        return service;
    },
    "downloadThumbnailServiceProvider"};

namespace download_queue_detail {

// The tool check the start-up recovery waits for; it always finishes, its failure only logged.
QFuture<void> toolsReady(std::shared_ptr<BinaryManager> binaries)
{
    // Shared because the promise has to outlive this function: the coroutine holds it until the
    // check is over.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Taken before the promise is moved into the coroutine below; afterwards the local pointer is
    // empty.
    QFuture<void> future = promise->future();
    // The lambda captures nothing and gets both handles as parameters. The lambda object dies at
    // the end of this statement while the coroutine may still be suspended; parameters are kept in
    // its frame, captures would not be.
    QCoro::Task<> check = [](std::shared_ptr<BinaryManager> manager, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<> {
        try {
            QCoro::Task<> init = manager->initialize();
            co_await init;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("App component check failed before download recovery: ") +
                                QString::fromUtf8(e.what()));
        }
        // Placed after the try block, so the normal path and the logged failure both reach it.
        // Without it, whoever waits for the future would not be released by the check.
        done->finish();
    }(std::move(binaries), std::move(promise));
    // Dropping the handle does not cancel the check; the coroutine runs on by itself.
    Q_UNUSED(check);
    return future;
}

// Where the queue's notices of finished downloads go: the in-app centre, and the desktop unless
// the main window has the focus.
DownloadNotificationDeliveries notificationDeliveries(std::weak_ptr<NotificationCenterService> centre,
                                                                             NotificationService* system)
{
    // The centre is held weakly, but system is a plain pointer copied into two callbacks, so the
    // notification service has to outlive the returned set.
    DownloadNotificationDeliveries notices;
    notices.deliverInApp = [centre](DownloadNotificationMessage message) -> QCoro::Task<> {
        try {
            const auto service = centre.lock();
            // Thrown only to reach the catch below: a missing centre is logged at debug level like
            // a failed add, and the caller sees a normal end.
            if (!service)
                throw std::runtime_error("the notification centre was disposed");
            service->add(message.type, message.title, message.body, message.id, message.metadata);
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("NotificationCenterService not available: ") + QString::fromUtf8(e.what()));
        }
        co_return;
    };
    notices.deliverSystem = [system](DownloadNotificationMessage message) -> QCoro::Task<> {
        // Shown under the message's own id, which is the id dismissSystem needs later to take the
        // notice down. Whether it was really shown is not passed on.
        QCoro::Task<bool> shown = system->showIdentified(
            message.id, message.title, message.body, {}, message.openFolderPath, message.playCompletionSound);
        co_await shown;
    };
    notices.dismissSystem = [system](QString id) -> QCoro::Task<> {
        QCoro::Task<> dismissed = system->dismissIdentified(id);
        co_await dismissed;
    };
    // Asked anew for each call, since the focus can change between two notices.
    notices.windowFocused = []() -> QCoro::Task<bool> { co_return WindowService::isFocused(); };
    return notices;
}

} // namespace download_queue_detail


// The one queue holder of the root container; disposed with it. Its first list starts the
// recovery of the downloads the previous run left active, once the tools were checked.
const Provider<DownloadsNotifier> downloadsNotifierProvider{
    [](ProviderRef& ref) {
        // Filled field by field and then moved into the holder as a whole, so a dependency has to
        // be set before the holder is created at the end.
        DownloadsNotifierDependencies deps;
        deps.repository = ref.readShared(downloadRepositoryProvider);
        deps.settings = ref.readShared(downloadQueueSettingsProvider);
        // The registry that downloadProgressRegistryProvider also hands out, which is how readers
        // outside the queue see its progress.
        deps.progressRegistry = ref.readShared(queueProgressRegistryProvider);
        deps.slotAdmission = ref.readShared(downloadSlotAdmissionServiceProvider);
        deps.launcher = ref.readShared(queuedDownloadLauncherProvider);
        deps.clock = ref.readShared(clockProvider);
        deps.dispatchGuard = ref.readShared(downloadDispatchGuardProvider);
        deps.circuitBreaker = ref.readShared(circuitBreakerProvider);
        deps.workGate = ref.readShared(processWorkAdmissionGateProvider);
        deps.connectivity = ref.readShared(networkMonitorServiceProvider);
        // The tool check starts here, while the holder is still being built, not when something
        // first waits for the future.
        deps.toolsReady = download_queue_detail::toolsReady(ref.readShared(binaryManagerProvider));
        deps.errorReporter = ref.readShared(errorReporterServiceProvider);
        deps.sortingRules = ref.readShared(sortingRulesSourceProvider);
        deps.database = ref.readShared(db::databaseProvider);
        deps.vault = ref.readShared(vaultGateProvider);
        deps.vaultUnlocked = ref.readShared(vaultUnlockSignalProvider);
        deps.thumbnails = ref.readShared(downloadThumbnailServiceProvider);
        deps.retryPlans = ref.readShared(retryPlanBuilderProvider);
        deps.preferences = ref.readShared(sharedPreferencesProvider);
        deps.ratingTrigger = ref.readShared(ratingTriggerProvider);
        std::weak_ptr<ExtractVideoInfoUseCase> analysis = ref.readShared(extractVideoInfoUseCaseProvider);
        // The parameters are taken by value because the coroutine may read them after the caller's
        // own values are gone.
        deps.extractVideoInfo = [analysis](QString url, std::optional<QString> cookiesFile,
                                           ExtractVideoInfoOptions options) -> QCoro::Task<Result<VideoInfo>> {
            const auto useCase = analysis.lock();
            // A use case that is gone becomes a failed result, so callers meet it on the same path
            // as an analysis that failed.
            if (!useCase)
                co_return Result<VideoInfo>::failure(Exception(QStringLiteral("The link analysis is gone")));
            // useCase stays locked in this frame until the answer arrives, so the object cannot be
            // destroyed in the middle of the call.
            QFuture<Result<VideoInfo>> call = useCase->call(url, cookiesFile, options);
            co_return co_await call;
        };
        std::weak_ptr<GalleryDlDataSource> gallery = ref.readShared(galleryDlDataSourceProvider);
        deps.resolveTikTokInfo = [gallery](QString url, std::optional<QString> proxyUrl) -> QCoro::Task<GalleryDlInfo> {
            const auto source = gallery.lock();
            // GalleryDlInfo is returned directly, without a Result around it, so here the missing
            // source has to be reported by an exception.
            if (!source)
                throw Exception(QStringLiteral("The gallery engine is gone"));
            QCoro::Task<GalleryDlInfo> resolving = source->resolveTikTokInfo(url, proxyUrl);
            co_return co_await resolving;
        };
        const DownloadCookieSources& cookies = ref.read(downloadCookieSourcesProvider);
        // The four cookie sources are copied into the dependencies; the reference to the
        // provider's object is not kept.
        deps.cookiesFileForUrl = cookies.fileForUrl;
        deps.cookiesFromBrowser = cookies.browser;
        deps.cookiesFromBrowserFallback = cookies.browserFallback;
        deps.cookiesFromBrowserFallbackChain = cookies.browserFallbackChain;
        // The centre goes in as a shared handle and is kept weakly by the deliveries, while the
        // system service goes in as a bare address that must stay valid as long as the queue can
        // send notices.
        deps.notifications = download_queue_detail::notificationDeliveries(ref.readShared(notificationCenterServiceProvider),
                                                                     &ref.read(notificationServiceProvider));
        // A download of an execution announced as a whole stays silent; a failed question is no.
        // The store is read when asked: the composition root may bind it after the queue exists.
        ProviderContainer* root = &ref.container();
        // Has to follow the assignment above, which creates the set this callback is added to. The
        // lambda keeps only the container's address, so the container must outlive the queue's
        // questions.
        deps.notifications->isGroupedSourceExecutionDownload = [root](qint64 downloadId) -> QCoro::Task<bool> {
            try {
                const std::shared_ptr<SourceExecutionActivity> store = root->readShared(sourceExecutionActivityProvider);
                if (!store)
                    co_return false;
                QFuture<bool> asking = store->isGroupedExecutionDownload(downloadId);
                // Awaited inside the try, so a lookup that fails later is caught as well and not
                // just one that fails at the call. The answer is then false, and the download gets
                // its own notice rather than none.
                co_return co_await asking;
            } catch (const std::exception& e) {
                appLogger().warning(
                    QStringLiteral("Source execution notification ownership lookup failed for download %1: %2")
                        .arg(downloadId)
                        .arg(readableMessage(e)));
                co_return false;
            }
        };
        std::weak_ptr<AnalyticsService> analytics = ref.readShared(analyticsServiceProvider);
        // Events that arrive after the analytics service is gone are dropped without a log entry.
        deps.track = [analytics](const QString& event, const QVariantMap& data) {
            if (const auto service = analytics.lock())
                service->track(event, data);
        };
        std::weak_ptr<BackendService> backend = ref.readShared(backendServiceProvider);
        // Returns before the report has been delivered; the queue learns nothing of its outcome,
        // and with the backend gone the report is dropped.
        deps.submitDownloadError = [backend](const QString& code, const QString& message, const QString& phase,
                                             const QString& metadata, const QString& platform) {
            if (const auto service = backend.lock()) {
                // Sent in the background; the backend drops it while optional telemetry is off.
                QCoro::Task<Result<void>> sent = service->submitDownloadError(code, message, phase, metadata, platform);
                Q_UNUSED(sent);
            }
        };
        // deps is empty after this move; a field set later would not reach the holder.
        auto notifier = std::make_shared<DownloadsNotifier>(std::move(deps));
        // Disposal is an explicit call, not left to the destructor: running coroutines may still
        // hold the notifier, and its disposed flag is what tells them to stop.
        ref.onDispose([notifier] { notifier->dispose(); });
        return notifier;
    },
    "downloadsNotifierProvider"};

} // namespace tarvo

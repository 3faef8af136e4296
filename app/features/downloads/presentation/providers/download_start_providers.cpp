/*
 * Composes the objects that start and control downloads from the services held by the provider
 * container. The four control use cases are each built over the download repository.
 * downloadStartsProvider gathers the dependencies of a start as callbacks and passes them to
 * makeDownloadStarts; most look up their value when called, so a start sees the queue, settings
 * and network as they are then. Optional services leave their callbacks unset.
 */
#include "features/downloads/presentation/providers/download_start_providers.h"

#include "core/network/network_monitor_service.h"
#include "core/services/backend_providers.h"
#include "core/services/disk_space_service.h"
#include "core/utils/concurrent_run.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/downloads/domain/repositories/download_starts.h"
#include "features/downloads/domain/usecases/download_control_use_cases.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/settings/presentation/providers/browser_cookie_arguments.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"
#include "features/settings/presentation/providers/speed_limit_resolver.h"
#include "features/vault/domain/repositories/vault_gate.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace tarvo {

// This provider and the three after it read the same repository provider, so pausing, resuming,
// cancelling and deleting act on one repository.
const Provider<PauseDownloadUseCase> pauseDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<PauseDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "pauseDownloadUseCaseProvider"};
const Provider<ResumeDownloadUseCase> resumeDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<ResumeDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "resumeDownloadUseCaseProvider"};
const Provider<CancelDownloadUseCase> cancelDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<CancelDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "cancelDownloadUseCaseProvider"};
const Provider<DeleteDownloadUseCase> deleteDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<DeleteDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "deleteDownloadUseCaseProvider"};

// Gives a null pointer, which downloadStartsProvider tests for: deps.destination then stays unset.
const Provider<DownloadStartDestinations> downloadStartDestinationsProvider{
    [](ProviderRef&) { return std::shared_ptr<DownloadStartDestinations>(); }, "downloadStartDestinationsProvider"};

namespace {

// Measured off the UI thread: a stalled network mount blocks the question.
QCoro::Task<std::optional<bool>> volumeHasRoom(QString folder, qint64 bytes)
{
    // The folder and the size are captured by value, because the work runs on another thread and
    // must not refer to this coroutine's parameters.
    QFuture<std::optional<bool>> measuring =
        runConcurrently([folder, bytes] { return DiskSpaceService::hasEnoughSpace(folder, bytes); });
    co_return co_await measuring;
}

} // namespace

const Provider<DownloadStarts> downloadStartsProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DownloadStarts> {
        DownloadStartDependencies deps;
        deps.useCase = ref.readShared(startDownloadUseCaseProvider);
        // Held weakly, so the start service does not keep the queue alive. Once the queue is gone
        // the callback answers with an empty list.
        std::weak_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        deps.downloads = [queue] {
            const std::shared_ptr<DownloadsNotifier> notifier = queue.lock();
            return notifier ? notifier->state().downloads : DownloadList();
        };
        // A plain pointer that keeps nothing alive: the callbacks using it must not be called
        // after the container is destroyed.
        ProviderContainer* root = &ref.container();
        // Resolved at each call, so a limit changed after this composition applies to the next
        // start.
        deps.speedLimitBytes = [root] { return resolveSpeedLimitBytesFor(*root); };
        std::shared_ptr<NetworkMonitorService> network = ref.readShared(networkMonitorServiceProvider);
        deps.isWifi = [network] { return network->isWifi(); };
        std::shared_ptr<CookieFilesForUrls> cookieFiles = ref.readShared(cookiesFileForUrlProvider);
        deps.cookiesFileForUrl = [cookieFiles](QString url) { return cookieFiles->read(std::move(url)); };
        // Read at each start: the user may pick or install another browser meanwhile.
        deps.cookiesFromBrowser = [root] { return browserCookieArgumentsOf(*root).chosen; };
        deps.cookiesFromBrowserFallbackChain = [root] { return browserCookieArgumentsOf(*root).fallbackChain; };
        deps.proxy = sharedProxyResolverOf(ref);
        // Reserving and releasing are set together or not at all, so with a vault gate present a
        // reservation has its matching release. Both callbacks share ownership of the gate.
        if (std::shared_ptr<VaultGate> vault = ref.readShared(vaultGateProvider)) {
            deps.reserveVaultInbox = [vault] { return vault->reserveDownloadInbox(); };
            deps.releaseVaultInbox = [vault](QString reservationId) { return vault->releaseDownloadInbox(std::move(reservationId)); };
        }
        // The lambda shares ownership of the destinations object, so it stays valid for as long as
        // the start service holds the callback.
        if (std::shared_ptr<DownloadStartDestinations> destinations = ref.readShared(downloadStartDestinationsProvider))
            deps.destination = [destinations](QString downloadPath, std::optional<QString> requested, DownloadCallContext context) {
                return destinations->forStart(std::move(downloadPath), std::move(requested), std::move(context));
            };
        deps.hasRoom = [](QString folder, qint64 bytes) { return volumeHasRoom(std::move(folder), bytes); };
        // Also weak: an event tracked after the analytics service has gone is dropped without an
        // error.
        std::weak_ptr<AnalyticsService> analytics = ref.readShared(analyticsServiceProvider);
        deps.track = [analytics](QString event, QVariantMap properties) {
            if (const auto service = analytics.lock())
                service->track(event, properties);
        };
        return makeDownloadStarts(std::move(deps));
    },
    "downloadStartsProvider"};

} // namespace tarvo

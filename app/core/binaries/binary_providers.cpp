#include "core/binaries/binary_providers.h"

#include "core/binaries/yt_dlp_tools.h"
#include "core/network/shared_http_client.h"
#include "core/services/analytics_service.h"
#include "core/services/backend_providers.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/clock.h"

#include <array>

namespace tarvo {

namespace {

template <class T>
using AsyncProvider = Provider<AsyncValue<T>>;

// The computations are plain functions of their arguments: a coroutine lambda's captures would
// die with the value while a computation is still waiting.
template <class T, class F>
QCoro::Task<T> queryTool(std::shared_ptr<BinaryManager> manager, BinaryType type, F query)
{
    co_await manager->initialize();
    co_return co_await query(*manager, type);
}

template <class T, class F>
QCoro::Task<T> queryManager(std::shared_ptr<BinaryManager> manager, F query)
{
    co_await manager->initialize();
    co_return co_await query(*manager);
}

template <class T, class F>
std::array<std::unique_ptr<AsyncProvider<T>>, 4> perTool(const char* name, F query)
{
    std::array<std::unique_ptr<AsyncProvider<T>>, 4> providers;
    for (BinaryType type : kAllBinaryTypes) {
        providers[static_cast<int>(type)] = std::make_unique<AsyncProvider<T>>(
            [type, query](ProviderRef& ref) {
                auto manager = ref.readShared(binaryManagerProvider);
                return std::make_shared<AsyncValue<T>>([manager, type, query] { return queryTool<T>(manager, type, query); });
            },
            name);
    }
    return providers;
}

template <class T, class F>
std::shared_ptr<AsyncValue<T>> managerValue(ProviderRef& ref, F query)
{
    auto manager = ref.readShared(binaryManagerProvider);
    return std::make_shared<AsyncValue<T>>([manager, query] { return queryManager<T>(manager, query); });
}

QCoro::Task<> waitOn(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto call = clock->callAfter(delay, nullptr, [promise] { promise->finish(); });
    co_await future;
}

QCoro::Task<std::optional<QString>> pollForPath(std::shared_ptr<AsyncValue<std::optional<QString>>> pathValue,
                                                std::shared_ptr<BinaryManager> manager,
                                                std::shared_ptr<bool> disposed, std::shared_ptr<Clock> clock)
{
    if (auto path = co_await pathValue->get())
        co_return path;
    const QDateTime deadline = clock->now().addSecs(600);
    while (!*disposed && clock->now() < deadline) {
        co_await waitOn(clock, std::chrono::seconds(2));
        if (*disposed)
            break;
        if (auto path = co_await manager->getBinaryPath(BinaryType::ytDlp))
            co_return path;
    }
    co_return std::nullopt;
}

// Which container's provider set the manager's telemetry hook last.
std::weak_ptr<int>& installedTelemetryHook()
{
    static std::weak_ptr<int> hook;
    return hook;
}

} // namespace

const Provider<BinaryManager> binaryManagerProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<BinaryManager> manager(&BinaryManager::instance(), [](BinaryManager*) {});
        // The manager's events (a backup adopted, a tool found missing, a repair's outcome, a
        // failed rollback) go to analytics as they happen, read from the container at that moment.
        ProviderContainer* container = &ref.container();
        auto hook = std::make_shared<int>(0);
        BinaryManager::telemetrySink = [container, weak = std::weak_ptr<int>(hook)](
                                           const QString& event, const QMap<QString, QString>& properties) {
            if (weak.expired())
                return;
            QVariantMap data;
            for (auto it = properties.begin(); it != properties.end(); ++it)
                data.insert(it.key(), it.value());
            container->read(analyticsServiceProvider).track(event, data);
        };
        installedTelemetryHook() = hook;
        ref.onDispose([manager, hook] {
            manager->dispose();
            // Only this container's hook is taken away; a later one may have set its own.
            if (installedTelemetryHook().lock() == hook)
                BinaryManager::telemetrySink = nullptr;
        });
        return manager;
    },
    "binaryManagerProvider"};

const Provider<AsyncValue<bool>>& binaryAvailableProvider(BinaryType type)
{
    static const auto providers = perTool<bool>(
        "binaryAvailableProvider", [](BinaryManager& m, BinaryType t) { return m.isAvailable(t); });
    return *providers[static_cast<int>(type)];
}

const Provider<AsyncValue<std::optional<QString>>>& binaryPathProvider(BinaryType type)
{
    static const auto providers = perTool<std::optional<QString>>(
        "binaryPathProvider", [](BinaryManager& m, BinaryType t) { return m.getBinaryPath(t); });
    return *providers[static_cast<int>(type)];
}

const Provider<AsyncValue<std::optional<QString>>>& binaryVersionProvider(BinaryType type)
{
    static const auto providers = perTool<std::optional<QString>>(
        "binaryVersionProvider", [](BinaryManager& m, BinaryType t) { return m.getVersion(t); });
    return *providers[static_cast<int>(type)];
}

const Provider<AsyncValue<QList<BinaryType>>> missingBinariesProvider{
    [](ProviderRef& ref) {
        return managerValue<QList<BinaryType>>(ref, [](BinaryManager& m) { return m.getMissingBinaries(); });
    },
    "missingBinariesProvider"};

const Provider<AsyncValue<bool>> allBinariesAvailableProvider{
    [](ProviderRef& ref) {
        return managerValue<bool>(ref, [](BinaryManager& m) { return m.allBinariesAvailable(); });
    },
    "allBinariesAvailableProvider"};

const Provider<BinaryUpdateHistoryService> binaryUpdateHistoryServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<BinaryUpdateHistoryService>(ref.readShared(sharedPreferencesProvider));
    },
    "binaryUpdateHistoryServiceProvider"};

const Provider<UpdateScheduleService> updateScheduleServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<UpdateScheduleService>(ref.readShared(sharedPreferencesProvider), systemClock());
    },
    "updateScheduleServiceProvider"};

const Provider<YtDlpVersionService> ytdlpVersionServiceProvider{
    [](ProviderRef& ref) {
        auto service = std::make_shared<YtDlpVersionService>(&SharedHttpClient::instance());
        ref.onDispose([service] { service->dispose(); });
        return service;
    },
    "ytdlpVersionServiceProvider"};

const Provider<YtDlpUpdateProgressState> ytdlpUpdateProgressProvider{
    [](ProviderRef&) { return std::make_shared<YtDlpUpdateProgressState>(); }, "ytdlpUpdateProgressProvider"};

void refreshBinaryAvailability(ProviderContainer& container)
{
    container.invalidate(allBinariesAvailableProvider);
    container.invalidate(missingBinariesProvider);
    for (BinaryType type : kAllBinaryTypes) {
        container.invalidate(binaryAvailableProvider(type));
        container.invalidate(binaryPathProvider(type));
        container.invalidate(binaryVersionProvider(type));
    }
}

QCoro::Task<std::optional<QString>> awaitBinaryPath(ProviderRef& ref, std::shared_ptr<Clock> clock)
{
    // Everything the wait needs is taken from the handle now: it is only valid during the build.
    auto pathValue = ref.readShared(binaryPathProvider(BinaryType::ytDlp));
    auto manager = ref.readShared(binaryManagerProvider);
    auto disposed = std::make_shared<bool>(false);
    ref.onDispose([disposed] { *disposed = true; });
    return pollForPath(std::move(pathValue), std::move(manager), std::move(disposed),
                       clock ? std::move(clock) : systemClock());
}

Exception ytDlpNotFound()
{
    return Exception(QStringLiteral("yt-dlp binary not found"));
}

namespace detail {

QCoro::Task<YtDlpRepositoryTools> awaitYtDlpTools(std::shared_ptr<QCoro::Task<std::optional<QString>>> ytdlp,
                                        std::shared_ptr<AsyncValue<std::optional<QString>>> deno)
{
    QCoro::Task<std::optional<QString>> waiting = std::move(*ytdlp);
    const std::optional<QString> path = co_await std::move(waiting);
    if (!path)
        throw ytDlpNotFound();
    QCoro::Task<std::optional<QString>> denoWaiting = deno->get();
    const std::optional<QString> denoPath = co_await denoWaiting;
    YtDlpRepositoryTools tools;
    tools.ytdlp = *path;
    tools.deno = denoPath;
    co_return tools;
}

} // namespace detail

} // namespace tarvo

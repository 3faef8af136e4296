// The home screen over the application's download services: the analysis, the start use case,
// the settings and active preset, and the queue whose downloads it lists.
#include "core/network/network_monitor_service.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/home/presentation/providers/download_history_providers.h"
#include "features/home/presentation/screens/home_screen.h"
#include "features/home/presentation/widgets/downloads_list.h"
#include "features/home/presentation/widgets/downloads_list_history_binding.h"
#include "features/settings/presentation/active_preset_controller.h"
#include "features/settings/presentation/settings_providers.h"
#include "features/settings/presentation/speed_limit_resolver.h"
#include "shell/home_destination.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarvo {

namespace {

HomeDestination* createHomeScreen(ProviderContainer& container, QWidget* parent)
{
    HomeScreenDependencies deps;
    std::shared_ptr<ExtractVideoInfoUseCase> analysis = container.readShared(extractVideoInfoUseCaseProvider);
    deps.analyse = [analysis](QString url) { return analysis->call(url); };
    deps.startDownload = container.readShared(startDownloadUseCaseProvider);
    deps.repository = container.readShared(downloadRepositoryProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    deps.settings = [settings] { return settings->state(); };
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    deps.activePreset = [preset] { return HomePresetChoice{preset->state().config, preset->state().useManualMode}; };
    ProviderContainer* root = &container;
    deps.speedLimitBytes = [root] { return resolveSpeedLimitBytesFor(*root); };
    std::shared_ptr<NetworkMonitorService> network = container.readShared(networkMonitorServiceProvider);
    deps.isWifi = [network] { return network->isWifi(); };
    deps.clipboardText = [] { return QGuiApplication::clipboard()->text(); };

    auto* screen = new HomeScreen(std::move(deps), parent);
    // The list follows the queue holder, which follows the downloads watch.
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    QObject::connect(downloads.get(), &DownloadsNotifier::stateChanged, screen, [screen](const DownloadsState& state) {
        screen->setDownloads(state.downloads);
        screen->downloadList()->setFileMissingIds(state.fileMissingIds);
    });
    screen->setDownloads(downloads->state().downloads);
    // The rows come from the paged history; byte progress repaints one row by id.
    screen->downloadList()->setProgressRegistry(&container.read(downloadProgressRegistryProvider));
    screen->downloadList()->setFileMissingIds(downloads->state().fileMissingIds);
    bindDownloadsListToHistory(*screen->downloadList(), container.read(downloadHistoryControllerProvider),
                               container.read(downloadHistoryRepositoryProvider).watchRevision());
    return screen;
}

} // namespace

const Provider<HomeDestinationFactory> homeDestinationFactoryProvider{
    [](ProviderRef&) { return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{&createHomeScreen}); },
    "homeDestinationFactoryProvider"};

} // namespace tarvo

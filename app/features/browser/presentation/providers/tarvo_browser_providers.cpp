#include "features/browser/presentation/providers/tarvo_browser_providers.h"

#include "features/browser/data/companion/tarvo_browser_artifact_source.h"
#include "features/browser/data/companion/tarvo_browser_install_controller.h"
#include "features/browser/data/companion/tarvo_browser_installer.h"

#include <memory>

namespace tarvo {

const Provider<TarvoBrowserReleaseSettings> tarvoBrowserReleaseSettingsProvider{
    [](ProviderRef&) { return std::make_shared<TarvoBrowserReleaseSettings>(); }, "tarvoBrowserReleaseSettingsProvider"};

const Provider<TarvoBrowserInstaller> tarvoBrowserInstallerProvider{
    [](ProviderRef& ref) {
        auto installer = std::make_shared<TarvoBrowserInstaller>(ref.read(tarvoBrowserReleaseSettingsProvider));
        std::weak_ptr<TarvoBrowserInstaller> weak = installer;
        ref.onDispose([weak] {
            if (auto alive = weak.lock())
                alive->cancel();
        });
        return installer;
    },
    "tarvoBrowserInstallerProvider"};

const Provider<TarvoBrowserInstallController> tarvoBrowserInstallControllerProvider{
    [](ProviderRef& ref) {
        auto controller = std::make_shared<TarvoBrowserInstallController>(ref.readShared(tarvoBrowserInstallerProvider));
        controller->refreshLater();
        return controller;
    },
    "tarvoBrowserInstallControllerProvider"};

} // namespace tarvo

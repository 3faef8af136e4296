#pragma once

#include "core/providers/provider_container.h"
#include "features/browser/data/companion/tarvo_browser_install_controller.h"


namespace tarvo {

// The build's release settings: empty in the shipped build, so no release is fetched or trusted.
inline const Provider<TarvoBrowserReleaseSettings> tarvoBrowserReleaseSettingsProvider{
    [](ProviderRef&) { return std::make_shared<TarvoBrowserReleaseSettings>(); }, "tarvoBrowserReleaseSettingsProvider"};

inline const Provider<TarvoBrowserInstaller> tarvoBrowserInstallerProvider{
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

// Starts in the checking state and begins its first refresh at once, without waiting for it.
inline const Provider<TarvoBrowserInstallController> tarvoBrowserInstallControllerProvider{
    [](ProviderRef& ref) {
        auto controller = std::make_shared<TarvoBrowserInstallController>(ref.readShared(tarvoBrowserInstallerProvider));
        controller->refreshLater();
        return controller;
    },
    "tarvoBrowserInstallControllerProvider"};

} // namespace tarvo

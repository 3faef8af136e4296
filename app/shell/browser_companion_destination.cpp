/*
 * Chooses by the configured browser experience whether a launcher screen takes the browser's
 * place.
 */
#include "shell/browser_companion_destination.h"

#include "core/navigation/browser_open_coordinator.h"
#include "features/browser/presentation/providers/tarvo_browser_providers.h"
#include "features/browser/presentation/companion/tarvo_browser_launcher_screen.h"

namespace tarvo {

QWidget* makeBrowserCompanionLauncher(ProviderContainer& container, QWidget* parent)
{
    if (container.read(browserExperienceProvider) == BrowserExperience::inApp)
        return nullptr;
    // The screen gets plain pointers to values read from the container, so those must stay alive
    // while it uses them.
    return new TarvoBrowserLauncherScreen(&container.read(tarvoBrowserInstallControllerProvider),
                                          &container.read(browserPendingChromiumUrlProvider), parent);
}

} // namespace tarvo

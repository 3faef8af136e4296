/*
 * Builds the detail pane through the home feature and wraps it, together with the page, in a dock
 * that the caller receives. The home code reaches playback and the dock through the hooks filled
 * in here.
 */
#include "shell/right_panel_composition.h"

#include "core/providers/provider_container.h"
#include "features/home/presentation/providers/home_right_panel_composition.h"
#include "features/home/presentation/right_panel/right_panel.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "shell/right_panel_dock.h"

namespace tarvo {

RightPanelDock* composeRightPanel(ProviderContainer& container, HomeDestination* home, QWidget* page, QWidget* parent)
{
    RightPanelNotifier& notifier = container.read(rightPanelProvider);
    RightPanelDock* dock = nullptr;
    HomeRightPanelHooks hooks;
    ProviderContainer* root = &container;
    // Playback is looked up when the hook is called, through a pointer to the container, so the
    // container must outlive the hooks.
    hooks.playback = [root]() -> std::shared_ptr<PlaybackCore> { return root->readShared(playbackCoreProvider); };
    // Writes to the local dock by reference, so it must run inside composeHomeRightPanel; if it is
    // not called there, the function returns null.
    hooks.dock = [&dock, page, &notifier, parent](RightPanel* pane) -> QWidget* {
        dock = new RightPanelDock(page, pane, notifier, parent);
        return dock;
    };
    hooks.showBatchSelection = [](QWidget* frame, bool active) {
        if (auto* shown = qobject_cast<RightPanelDock*>(frame))
            shown->setBatchSelectionActive(active);
    };
    composeHomeRightPanel(container, home, parent, std::move(hooks));
    return dock;
}

} // namespace tarvo

#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

class HomeDestination;
class PlaybackCore;
class ProviderContainer;
class RightPanel;

// What the detail pane takes from the window's composition.
struct HomeRightPanelHooks {
    // The player's playback core, for the pane's preview; a throw leaves the pane without a player.
    std::function<std::shared_ptr<PlaybackCore>()> playback;
    // Places the pane beside the destination area; the returned frame owns the pane's state.
    std::function<QWidget*(RightPanel* pane)> dock;
    // The frame is told whether a batch selection of the home list is active.
    std::function<void(QWidget* frame, bool batchSelectionActive)> showBatchSelection;
};

// The detail pane over the application's services: the queue's records and missing files, the
// live counters, and the home list's actions (so that a deletion started in the pane hides the row
// in the list too). A row chosen in the home list shows there. The frame the dock hook made, or
// null without one.
QWidget* composeHomeRightPanel(ProviderContainer& container, HomeDestination* home, QWidget* parent,
                               HomeRightPanelHooks hooks);

} // namespace tarvo

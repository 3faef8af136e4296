#pragma once

class QWidget;

namespace tarvo {

class HomeDestination;
class ProviderContainer;
class RightPanelDock;

// The detail pane beside the destination area, over the application's services: the queue's
// records and missing files, the live counters, and the home list's actions (so that a deletion
// started in the pane hides the row in the list too). A row chosen in the home list shows there.
RightPanelDock* composeRightPanel(ProviderContainer& container, HomeDestination* home, QWidget* page, QWidget* parent);

} // namespace tarvo

#pragma once

namespace tarvo {

class HomeExecutionRuntime;
class HomeExecutionViews;
class HomeScreen;
class ProviderContainer;

// The home screen's execution views over its runtime: the commands, the cancel and delete
// confirmations, the detail dialog, the right panel, and the player, file manager, clipboard and
// browser the menu's actions reach.
HomeExecutionViews* composeHomeExecutionViews(ProviderContainer& container, HomeScreen& screen,
                                              HomeExecutionRuntime* runtime);

} // namespace tarvo

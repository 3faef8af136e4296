#pragma once

namespace tarvo {

class DownloadsList;
class HeroOptionsChooser;
class HomeExecutionRuntime;
class HomeExecutionViews;
class HomeScreen;
class ProviderContainer;

// The home screen's execution views over its runtime: the commands, the cancel and delete
// confirmations, the detail dialog, the right panel, and the player, file manager, clipboard and
// browser the menu's actions reach.
HomeExecutionViews* composeHomeExecutionViews(ProviderContainer& container, HomeScreen& screen,
                                              HomeExecutionRuntime* runtime, HeroOptionsChooser* chooser = nullptr);

// The home list's live mode shows the executions as rows of their own, each over its downloads
// and its items' counts, as they change.
void feedLiveListExecutions(ProviderContainer& container, DownloadsList& list);

} // namespace tarvo

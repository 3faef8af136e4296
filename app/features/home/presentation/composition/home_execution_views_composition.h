#pragma once

#include "features/source_execution/domain/entities/execution_commands.h"

namespace tarvo {

class DownloadsList;
class HeroOptionsChooser;
struct HomeExecutionHooks;
class HomeExecutionViews;
class HomeScreen;
class ProviderContainer;

// The home screen's execution views over the runtime's commands: the cancel and delete
// confirmations, the detail dialog, the right panel, and the player, file manager, clipboard and
// browser the menu's actions reach.
HomeExecutionViews* composeHomeExecutionViews(ProviderContainer& container, HomeScreen& screen, const ExecutionCommands& commands,
                                              const HomeExecutionHooks& hooks, HeroOptionsChooser* chooser = nullptr);

// The home list's live mode shows the executions as rows of their own, each over its downloads
// and its items' counts, as they change.
void feedLiveListExecutions(ProviderContainer& container, DownloadsList& list);

} // namespace tarvo

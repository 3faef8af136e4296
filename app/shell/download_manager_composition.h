#pragma once

#include "features/home/presentation/providers/home_download_manager_composition.h"

namespace tarvo {

class ProviderContainer;

// The download manager's watch progress of the player and the dialog that adds the queue's
// downloads to a playlist.
HomeDownloadManagerHooks homeDownloadManagerHooksOf(ProviderContainer& container);

} // namespace tarvo

#pragma once

#include "features/home/presentation/providers/home_download_list_composition.h"

namespace tarvo {

class ProviderContainer;

// The download lists' row-menu entries of the other subsystems and the dialogs they open, the
// cookie files a sign-in renews and the paged history's query.
HomeDownloadListHooks homeDownloadListHooksOf(ProviderContainer& container);

} // namespace tarvo

#pragma once

// The download manager's own controls, each in a header of its own: the tabs, the filter chips
// and reveal, the toolbar's buttons, the results announcer, and the focus mark and tooltip wait
// they share.

#include "features/home/presentation/download_manager/download_manager_control_focus.h"
#include "features/home/presentation/download_manager/download_manager_filter_chips.h"
#include "features/home/presentation/download_manager/download_manager_results_announcer.h"
#include "features/home/presentation/download_manager/download_manager_tab_button.h"
#include "features/home/presentation/download_manager/download_manager_toolbar_buttons.h"

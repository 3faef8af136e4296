/*
 * Sorts destinations into groups and works out the right panel's place from plain numbers, without
 * touching a widget.
 */
#include "shell/shell_layout.h"

#include "core/navigation/navigation_notifier.h"

#include <algorithm>

namespace tarvo::shell_layout {

bool panelEligibleDestination(int code)
{
    return isHomeGroupDestination(code) || code == destination::libraryPlaylists;
}

bool homeLikeDestination(int code)
{
    return isHomeGroupDestination(code) || code == destination::libraryFolders || code == destination::libraryPlaylists;
}

RightPanelLayout rightPanelLayout(int areaWidth, bool eligibleDestination, bool panelWanted)
{
    RightPanelLayout layout;
    const bool wide = areaWidth >= 1500;
    layout.panelWidth = wide ? 360 : 320;
    // Below 1500 the pane docks from 840 + 320 = 1160, so 1159 gives an overlay; from 1500 on, 880
    // + 360 = 1240 is always met.
    layout.docked = areaWidth >= (wide ? 880 : 840) + layout.panelWidth;
    layout.visible = eligibleDestination && panelWanted;
    layout.overlay = layout.visible && !layout.docked;
    layout.rightInset = layout.visible && layout.docked ? layout.panelWidth : 0;
    // An area 280 wide gets a 280 pane, a negative width gets 0.
    if (!layout.docked)
        layout.panelWidth = std::clamp(areaWidth, 0, 320);
    return layout;
}

} // namespace tarvo::shell_layout

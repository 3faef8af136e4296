#pragma once

#include "core/config/brand_look.h"

namespace tarvo {

// The numbers the shell lays itself out by, as pure functions of the window and destination.
namespace shell_layout {

inline constexpr int kRailExpandedWidth = 240;
inline constexpr int kRailCollapsedWidth = 72;
inline constexpr int kStripHeight = 40;

// The rail shows its labels from a window 1120 pixels wide.
inline bool railExpanded(int windowWidth) { return windowWidth >= 1120; }
inline int railWidth(int windowWidth) { return railExpanded(windowWidth) ? kRailExpandedWidth : kRailCollapsedWidth; }
// A window 800 pixels tall or less is short; a rail that turns compact does so in it.
inline bool railShort(int windowHeight) { return windowHeight <= 800; }
inline bool railCompact(Brand brand, int windowHeight) { return brandLook(brand).screens.railTurnsCompact && railShort(windowHeight); }
// The strip spans the rail too on the brands whose rail has no header of its own style.
inline bool stripOverRail(Brand brand) { return brandLook(brand).screens.stripOverRail; }

// Destinations beside which the right detail panel may show.
bool panelEligibleDestination(int code);
// Destinations whose strip takes the brand's page-header colour.
bool homeLikeDestination(int code);

struct RightPanelLayout {
    int panelWidth = 0;
    bool docked = false;
    bool visible = false;
    bool overlay = false;
    int rightInset = 0;
    bool operator==(const RightPanelLayout&) const = default;
};

// The right panel in a destination area of the given width: 360 wide from 1500, else 320; docked
// when the content keeps 880 (resp. 840) beside it; an overlay no wider than the area otherwise.
RightPanelLayout rightPanelLayout(int areaWidth, bool eligibleDestination, bool panelWanted);

} // namespace shell_layout

} // namespace tarvo

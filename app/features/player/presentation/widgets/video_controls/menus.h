#pragma once

#include <functional>

class QWidget;

namespace tarvo {

class ProviderContainer;

// The settings button's menu at the pointer: the speeds (normal by its name) and the aspect ratios,
// the current ones ticked. A speed goes through changeSpeed; an aspect ratio straight to its cell.
void execVideoSettingsMenu(QWidget* parent, ProviderContainer& container, const std::function<void(double)>& changeSpeed);

// What the more button's menu offers besides what it reads from the player's cells.
struct VideoOverflowActions {
    std::function<void()> toggleAbRepeatPoint;
    std::function<void()> toggleTrimMode;
    // Unset: the menu has no edit entry.
    std::function<void()> toggleEdit;
    bool editMode = false;
    std::function<void()> toggleCinemaMode;
    std::function<void()> showMediaInfo;
};

// The more button's menu at the pointer: A-B repeat's next step, trim mode, edit mode, cinema mode
// and the media information.
void execVideoOverflowMenu(QWidget* parent, ProviderContainer& container, const VideoOverflowActions& actions);

} // namespace tarvo

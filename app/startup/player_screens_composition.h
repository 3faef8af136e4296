#pragma once

#include "features/player/presentation/providers/player_screens.h"

#include <memory>

namespace tarvo {

class ProviderContainer;

// The player's full screens over the shell, with the hand-off of the picture-in-picture window back
// into the video screen.
std::shared_ptr<PlayerScreens> composePlayerScreens(ProviderContainer& container);

} // namespace tarvo

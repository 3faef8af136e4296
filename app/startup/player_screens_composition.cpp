/*
 * Builds a new PlayerScreensImpl on each call and returns it as PlayerScreens, hiding the concrete
 * type from callers.
 */
#include "startup/player_screens_composition.h"

#include "core/providers/provider_container.h"
#include "features/player/presentation/screens/player_screens_impl.h"

namespace tarvo {

std::shared_ptr<PlayerScreens> composePlayerScreens(ProviderContainer& container)
{
    return std::make_shared<PlayerScreensImpl>(container);
}

} // namespace tarvo

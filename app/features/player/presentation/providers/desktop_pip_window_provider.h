#pragma once

#include "features/player/presentation/providers/playback_host.h"
#include "core/providers/provider_container.h"

#include <memory>

namespace tarvo {

// The desktop picture-in-picture window as the full video screen hands its player to it; none in a
// build without that window (the screen then offers no picture-in-picture).
inline const Provider<DesktopPipWindow> desktopPipWindowProvider{
    [](ProviderRef&) -> std::shared_ptr<DesktopPipWindow> { return nullptr; }, "desktopPipWindowProvider"};

} // namespace tarvo

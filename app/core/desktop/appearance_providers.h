#pragma once

#include "core/desktop/window_backdrop_service.h"
#include "core/providers/provider_container.h"
#include "core/theme/desktop_appearance.h"

namespace tarvo {

// The desktop's appearance (dark, high contrast, animations) and the window backdrop that follows
// the theme, of the root container. Each lives for the whole process, so the container only lends it.
inline const Provider<DesktopAppearance> desktopAppearanceProvider{
    [](ProviderRef&) { return std::shared_ptr<DesktopAppearance>(&DesktopAppearance::instance(), [](DesktopAppearance*) {}); },
    "desktopAppearanceProvider"};

inline const Provider<WindowBackdropService> windowBackdropServiceProvider{
    [](ProviderRef&) {
        return std::shared_ptr<WindowBackdropService>(&WindowBackdropService::instance(), [](WindowBackdropService*) {});
    },
    "windowBackdropServiceProvider"};

} // namespace tarvo

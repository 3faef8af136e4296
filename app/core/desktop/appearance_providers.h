#pragma once

#include "core/config/brand_config.h"
#include "core/desktop/window_backdrop_service.h"
#include "core/providers/provider_container.h"
#include "core/theme/desktop_appearance.h"

namespace tarvo {

// The desktop's appearance (dark, high contrast, animations) and the window backdrop that follows
// the theme, of the root container. The appearance lives for the whole process, so the container
// only lends it; the backdrop is the container's own.
inline const Provider<DesktopAppearance> desktopAppearanceProvider{
    [](ProviderRef&) { return std::shared_ptr<DesktopAppearance>(&DesktopAppearance::instance(), [](DesktopAppearance*) {}); },
    "desktopAppearanceProvider"};

// The system theme mode follows the desktop's own dark preference.
inline const Provider<WindowBackdropService> windowBackdropServiceProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<DesktopAppearance> appearance = ref.readShared(desktopAppearanceProvider);
        return std::make_shared<WindowBackdropService>(BrandConfig::current().applicationId(),
                                                       [appearance] { return appearance->prefersDark(); });
    },
    "windowBackdropServiceProvider"};

} // namespace tarvo

#pragma once

#include "core/providers/provider_container.h"
#include "core/theme/app_theme_controller.h"

namespace tarvo {

// The application's theme, installed for the theme mode the user chose and reinstalled whenever
// that choice (or the desktop's request for dark colours or high contrast) changes. Reading it
// installs the theme; screens follow its themeChanged.
extern const Provider<AppThemeController> appThemeControllerProvider;

} // namespace tarvo

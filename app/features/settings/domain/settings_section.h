#pragma once

#include "features/settings/domain/enum_names.h"

namespace tarvo {

// The sections of the settings screen.
enum class SettingsSection { general, downloads, files, player, browser, advanced };
TARVO_ENUM_NAMES(SettingsSection, "general", "downloads", "files", "player", "browser", "advanced");

} // namespace tarvo

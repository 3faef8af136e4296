/*
 * Names the sections of the settings screen and gives each a fixed text through one table.
 */
#pragma once

#include "core/utils/enum_names.h"

namespace tarvo {

// The sections of the settings screen.
enum class SettingsSection { general, downloads, files, player, browser, advanced };
// Keep one row per value and the count in step, since a missing row still compiles.
inline constexpr std::array<EnumName<SettingsSection>, 6> kSettingsSectionNames{{
    {SettingsSection::general, "general"},
    {SettingsSection::downloads, "downloads"},
    {SettingsSection::files, "files"},
    {SettingsSection::player, "player"},
    {SettingsSection::browser, "browser"},
    {SettingsSection::advanced, "advanced"},
}};
// Gives the table's text, not a translated label: SettingsSection::files becomes "files".
inline QString toDbString(SettingsSection section) { return enumName(kSettingsSectionNames, section); }

} // namespace tarvo

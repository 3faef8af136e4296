#pragma once

#include "core/utils/enum_names.h"

#include <array>

namespace tarvo {

// The user's choice of light or dark look; the settings store it, the theme applies it.
enum class ThemeMode { system, light, dark };

inline constexpr std::array<EnumName<ThemeMode>, 3> kThemeModeNames{{
    {ThemeMode::system, "system"},
    {ThemeMode::light, "light"},
    {ThemeMode::dark, "dark"},
}};
inline QString toDbString(ThemeMode mode) { return enumName(kThemeModeNames, mode); }

} // namespace tarvo

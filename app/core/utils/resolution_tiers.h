#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tarvo {

// Video heights the quality pickers offer.
inline constexpr std::array<int, 9> kResolutionTiers{144, 240, 360, 480, 720, 1080, 1440, 2160, 4320};

// "8K", "4K", "1080p", ...; empty for 0 or less.
QString resolutionTierLabelForHeight(int height);
// The tier named in a format label such as "1080p60" or "HD 1080p"; none when it names none.
std::optional<int> sourceResolutionTierHeight(const std::optional<QString>& label);
// The tier of a video by its shorter side (so portrait and landscape agree), or by its label
// when preferLabel is set and the label names one; 0 when the size is unknown.
int resolutionTierHeight(int width, int height, bool preferLabel = false, const std::optional<QString>& label = {});

} // namespace tarvo

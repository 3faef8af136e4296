#pragma once

#include "features/downloads/domain/entities/download_config.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/platform_quality_preference.h"
#include "features/settings/domain/entities/quality.h"

#include <optional>

namespace tarvo {

// The options a preset stands for, for one chosen quality. The preset's folder is not part of
// them: callers pass it as the base folder.
DownloadConfig buildConfigFromPreset(const FormatPresetExtended& preset, const Quality& quality);
// The options a platform's remembered choice stands for; none when it remembers only a label.
std::optional<DownloadConfig> buildConfigFromPreference(const PlatformQualityPreference& preference,
                                                        const Quality& quality);

} // namespace tarvo

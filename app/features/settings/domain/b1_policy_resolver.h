#pragma once

// Applies a download's language, subtitle and container rules to what the analysed media offers.
// It lives beside the settings' rule enumerations, which the downloads domain cannot see.
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/settings/domain/settings_state.h"

#include <optional>

namespace tarvo {

enum class B1PolicyBlockReason { preferredAudio, preferredSubtitle, conversion };

struct B1PolicyResolution {
    DownloadConfig config; // adjusted up to the rule that blocked, when one did
    std::optional<B1PolicyBlockReason> blockReason;
};

class B1PolicyResolver {
public:
    // Pure: reads no files. `ffmpegAvailable` none means not known, which skips the container rule.
    static B1PolicyResolution resolve(const VideoInfo& videoInfo, const DownloadConfig& config,
                                      const SettingsState& settings, std::optional<bool> ffmpegAvailable);
};

} // namespace tarvo

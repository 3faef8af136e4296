#pragma once

#include "core/platform/shell_media_player.h"
#include "core/platform/video_output_configuration.h"

#include <QCoroTask>

#include <chrono>

namespace tarvo {

// The user's hardware-decoding switch applied to a player and to its video output.
class PlayerHardwareDecodeService {
public:
    static constexpr std::chrono::milliseconds kApplyLimit{750};
    // Sets "hwdec" to "auto-safe" or "no"; a failure or a late answer leaves the player's decoder
    // as it was and is written to the developer console only. Never fails.
    static QCoro::Task<> apply(std::shared_ptr<ShellMediaPlayer> player, bool enabled);
    static VideoOutputConfiguration createVideoControllerConfiguration(bool enabled, bool outputHardwareAccelerationEnabled);
};

} // namespace tarvo

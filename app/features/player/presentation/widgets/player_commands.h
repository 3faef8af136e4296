#pragma once

#include "core/platform/shell_media_player.h"
#include "core/services/player_manager.h"

#include <functional>
#include <memory>

namespace tarvo {

// A command for a player the widget does not own: a disposed or missing player absorbs it.
inline void runOnPlayer(const std::shared_ptr<ShellMediaPlayer>& player, std::function<QCoro::Task<>(ShellMediaPlayer&)> action)
{
    if (!player || player->isDisposed())
        return;
    try {
        const std::function<QCoro::Task<>()> call = [player, action] { return action(*player); };
        PlayerSafety::safeCall(call);
    } catch (const std::exception&) {
    }
}

} // namespace tarvo

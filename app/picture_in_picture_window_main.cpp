#include "picture_in_picture_window_main.h"

#include "core/platform/mpv_player.h"
#include "features/player/presentation/surfaces/picture_in_picture_window.h"

namespace tarvo {

QCoro::Task<> runPictureInPictureWindow(QJsonObject arguments, SecondaryWindowContext context)
{
    // Nothing else of the application runs for this window: its player is registered nowhere.
    QCoro::Task<> starting = startPictureInPictureWindow(
        std::move(arguments), context.attachWindow, context.windowId, [] { return std::make_shared<MpvPlayer>(); }, systemClock());
    co_await starting;
}

} // namespace tarvo

// A video output says when the engine can draw into it: the player's screen opens its file then.
#include "core/platform/mpv_player.h"
#include "core/widgets/video_output_controller.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;

TEST(VideoOutputReadiness, TheSoftwareOutputIsReadyOnceItsViewExists)
{
    auto player = std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("libmpv"), QStringLiteral("null")});
    VideoOutputController controller(player, VideoOutputConfiguration{QStringLiteral("no"), false, 1.0});
    QSignalSpy ready(&controller, &VideoOutputController::outputBecameReady);
    EXPECT_FALSE(controller.outputReady());
    std::unique_ptr<QWidget> view(controller.createView(nullptr));
    EXPECT_TRUE(controller.outputReady());
    EXPECT_EQ(ready.size(), 1);
    // Asking for the view again hands back the same one and says nothing new.
    EXPECT_EQ(controller.createView(nullptr), view.get());
    EXPECT_EQ(ready.size(), 1);
    player->dispose();
}

} // namespace

// A language switch rebuilds the home screen, and with it the right panel's player, while the
// picture-in-picture window plays the panel's clip: the rebuilt panel shows where the clip plays
// and holds no player of its own, however often its inputs ask it to play, until the window gives
// the clip back.
#include "features/home/presentation/right_panel/player_embed_body.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "player_surfaces/surface_fixture.h"

#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class PanelRebuiltDuringPip : public SurfaceTest {
protected:
    std::unique_ptr<PlayerEmbedBody> body(const DownloadEntity& d, PlayerEmbedInputs inputs)
    {
        auto made = std::make_unique<PlayerEmbedBody>(d, container.readShared(playbackCoreProvider), panel, nullptr, inputs);
        made->resize(400, 520);
        made->show();
        return made;
    }
    // Whatever the bodies left for the event loop (a claim, a release, a start-up) has run.
    static bool drained()
    {
        auto ran = std::make_shared<bool>(false);
        QTimer::singleShot(0, [ran] { *ran = true; });
        return QTest::qWaitFor([ran] { return *ran; }, 5000);
    }

    RightPanelNotifier panel;
};

TEST_F(PanelRebuiltDuringPip, TheRebuiltPanelShowsTheClipElsewhereAndStartsNoSecondPlayer)
{
    const DownloadEntity clip = completed(1, TestMedia::mp4(4), QStringLiteral("Clip.mp4"));
    const QString mediaId = QString::number(clip.id);
    PlayerEmbedInputs playing;
    playing.autoPlay = true;
    playing.sequence = 1;
    auto before = body(clip, playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->player() && before->ready() && !before->initializing(); }, 20000));

    PlaybackSurfaceSessionNotifier& session = container.read(playbackSurfaceSessionProvider);
    session.claim(PlaybackSurfaceKind::pictureInPicture, mediaId);
    ASSERT_FALSE(before->player());

    // The rebuild: the old panel goes first, then the new one is built with the same clip.
    before.reset();
    auto rebuilt = body(clip, playing);
    ASSERT_TRUE(drained());
    EXPECT_TRUE(session.state().owns(PlaybackSurfaceKind::pictureInPicture, mediaId)) << "the window keeps the clip";
    EXPECT_FALSE(rebuilt->player());
    EXPECT_FALSE(rebuilt->initializing());
    EXPECT_FALSE(registry->player(QStringLiteral("panel_video_1"))) << "no second player of the clip";
    EXPECT_EQ(rebuilt->view(), PlayerEmbedBody::View::elsewhere);

    // The rebuilt panel's next redraws ask to play again; the window still owns the clip.
    for (qint64 sequence = 2; sequence <= 3; ++sequence) {
        PlayerEmbedInputs again = playing;
        again.sequence = sequence;
        rebuilt->setInputs(clip, again);
        ASSERT_TRUE(drained());
        EXPECT_FALSE(rebuilt->player()) << sequence;
        EXPECT_TRUE(session.state().owns(PlaybackSurfaceKind::pictureInPicture, mediaId)) << sequence;
    }

    // The window gives the clip back: the panel takes it, paused.
    session.release(PlaybackSurfaceKind::pictureInPicture, mediaId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt->player() && rebuilt->ready() && !rebuilt->initializing(); }, 20000));
    EXPECT_TRUE(session.state().owns(PlaybackSurfaceKind::rightPanel, mediaId));
}

} // namespace

// Routing a started download to the overlay that owns playback, on the real engine with clips
// that ffmpeg makes: who answers unavailable, a queue in which newer requests supersede waiting
// ones, an audio mini player taking a video, and a close in the middle of a switch.
#include "core/logging/app_logger.h"
#include "core/widgets/video_output_controller.h"
#include "features/player/data/watch_progress_service.h"
#include "features/player/presentation/surfaces/playback_surface_coordinator.h"
#include "player_surfaces/surface_fixture.h"

#include <QTest>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Tests that need one finished request go through route(), which hands back the outcome only once
// the task has answered. Tests that need requests to overlap, or that act in the middle of a
// switch, call routeToActiveOverlay on the coordinator themselves.
class SurfaceRouting : public SurfaceTest {
protected:
    PlaybackSurfaceCoordinator& coordinator() { return container.read(playbackSurfaceCoordinatorProvider); }
    PlaybackSurfaceRouteOutcome route(const DownloadEntity& d, bool restart = false)
    {
        return awaitTask(coordinator().routeToActiveOverlay(d, restart));
    }
};

TEST_F(SurfaceRouting, WithoutAnOverlaySurfaceOrAPlayableFileNothingIsRouted)
{
    const DownloadEntity song = completed(1, TestMedia::m4a(2), QStringLiteral("Song.m4a"));
    const DownloadEntity other = completed(2, TestMedia::m4a(2), QStringLiteral("Other #1 100%.m4a"));
    PlaybackSurfaceSessionNotifier& session = container.read(playbackSurfaceSessionProvider);
    // None of these kinds is an overlay that can take a download. The claim names download 1 while
    // download 2 is routed, so the answer depends on the kind of surface and not on a matching
    // owner.
    for (PlaybackSurfaceKind kind : {PlaybackSurfaceKind::none, PlaybackSurfaceKind::expanded, PlaybackSurfaceKind::rightPanel}) {
        session.claim(kind, QStringLiteral("1"));
        EXPECT_EQ(route(other), PlaybackSurfaceRouteOutcome::unavailable) << int(kind);
    }
    // From here an overlay does own playback, so each unavailable answer below comes from the
    // download itself: one is not completed, one is not playable media, one names a file that was
    // never made.
    showAudioMini(song);
    DownloadEntity paused = other;
    paused.status = DownloadStatus::paused;
    DownloadEntity text = completed(3, TestMedia::png(), QStringLiteral("notes.txt"));
    DownloadEntity gone = other;
    // Only the name changes. The status and folder stay those of a completed download, so the
    // missing file is the one thing left to refuse.
    gone.filename = QStringLiteral("gone.m4a");
    for (const DownloadEntity& d : {paused, text, gone})
        EXPECT_EQ(route(d), PlaybackSurfaceRouteOutcome::unavailable) << d.filename.toStdString();
    // A refused request must leave no trace: the queue is idle and the mini player still shows the
    // song.
    EXPECT_FALSE(coordinator().queue().busy());
    EXPECT_EQ(container.read(miniPlayerStateProvider).value()->download.id, 1);
}

TEST_F(SurfaceRouting, TheSameDownloadKeepsItsStateAndRestartsFromZeroWhenAsked)
{
    const DownloadEntity song = completed(1, TestMedia::m4a(4), QStringLiteral("Song.m4a"));
    auto player = showAudioMini(song);
    // The seek makes the restart visible. The position has to reach 1900 ms first and then be seen
    // below 1500 ms, which playing on from 2000 ms would not give.
    awaitTask(player->seek(2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->positionMs() >= 1900; }, 5000));
    // Taken before the request and compared after it: restarting the download already shown must
    // not move the session to a new generation.
    const int generation = container.read(playbackSurfaceSessionProvider).state().generation;
    EXPECT_EQ(route(song, true), PlaybackSurfaceRouteOutcome::routed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->positionMs() < 1500; }, 5000)) << player->positionMs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->playing(); }, 5000));
    EXPECT_EQ(container.read(playbackSurfaceSessionProvider).state().generation, generation);
    EXPECT_EQ(container.read(miniPlayerStateProvider).value()->player, player);
}

TEST_F(SurfaceRouting, RequestsMadeDuringARunningSwitchSupersedeAllButTheNewest)
{
    const DownloadEntity first = completed(1, TestMedia::m4a(2), QStringLiteral("First.m4a"));
    auto player = showAudioMini(first);
    QList<DownloadEntity> next;
    for (qint64 id = 2; id <= 5; ++id)
        next << completed(id, TestMedia::m4a(2), QStringLiteral("Song %1.m4a").arg(id));
    // One slot per request, empty until that request answers, so an unanswered request can be told
    // from any outcome.
    QList<std::shared_ptr<std::optional<PlaybackSurfaceRouteOutcome>>> outcomes;
    // All four are started without waiting for an answer. Download 2 begins its switch at once,
    // and 3, 4 and 5 arrive while it runs: 5 replaces 4, which had replaced 3, giving routed,
    // superseded, superseded, routed.
    for (const DownloadEntity& d : next)
        outcomes << startTask(coordinator().routeToActiveOverlay(d, false), &coordinator());
    // Waiting for the newest is enough, since the loop below requires the other three to have
    // answered by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.last()->has_value(); }, 20000));
    const QList<PlaybackSurfaceRouteOutcome> expected = {PlaybackSurfaceRouteOutcome::routed, PlaybackSurfaceRouteOutcome::superseded,
                                                         PlaybackSurfaceRouteOutcome::superseded, PlaybackSurfaceRouteOutcome::routed};
    for (int i = 0; i < outcomes.size(); ++i) {
        ASSERT_TRUE(outcomes[i]->has_value()) << i;
        EXPECT_EQ(**outcomes[i], expected[i]) << i;
    }
    const std::optional<MiniPlayerState>& state = container.read(miniPlayerStateProvider).value();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->download.id, 5);
    EXPECT_EQ(state->player, player);
    // The whole list is compared, so an entry left under the id of download 1 or 2 would fail
    // here. The one player is now registered under the id of download 5.
    EXPECT_EQ(registry->playerIds(), QStringList{QStringLiteral("mini_audio_5")});
    // The generation is copied from the state under test, so this compares only the surface kind
    // and the owner.
    EXPECT_EQ(container.read(playbackSurfaceSessionProvider).state(), (PlaybackSurfaceSession{PlaybackSurfaceKind::miniPlayer, QStringLiteral("5"),
                                                                                             container.read(playbackSurfaceSessionProvider).state().generation}));
    EXPECT_EQ(*container.read(currentMediaProvider).value(), QDir(next.last().savePath).filePath(next.last().filename));
}

TEST_F(SurfaceRouting, AnAudioMiniPlayerGivenAVideoBecomesTheVideoOverlayOnTheSamePlayer)
{
    const DownloadEntity song = completed(1, TestMedia::m4a(3), QStringLiteral("Song.m4a"));
    const DownloadEntity clip = completed(2, TestMedia::mp4(3), QStringLiteral("Clip.mp4"));
    auto player = showAudioMini(song);
    // Gives the song a place worth keeping. The wait holds the switch back until the player
    // reports at least 1400 ms and a known duration, and the saved progress is checked against
    // that same 1400 at the end.
    awaitTask(player->seek(1500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->positionMs() >= 1400 && player->durationMs() > 0; }, 5000));
    ASSERT_EQ(route(clip), PlaybackSurfaceRouteOutcome::routed);
    // The audio state must be emptied as the video state is filled, or two overlays would claim
    // one player.
    EXPECT_FALSE(container.read(miniPlayerStateProvider).value());
    const std::optional<MiniVideoPlayerState>& video = container.read(miniVideoPlayerStateProvider).value();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->player, player);
    ASSERT_TRUE(video->videoController);
    EXPECT_EQ(video->videoController->player(), player);
    EXPECT_EQ(video->playerId, QStringLiteral("2"));
    EXPECT_EQ(registry->playerIds(), QStringList{QStringLiteral("pip_video_2")});
    EXPECT_EQ(container.read(playbackSurfaceSessionProvider).state().ownerId, QStringLiteral("2"));
    // The song's place was kept for its next start.
    const std::optional<WatchProgress> kept = container.read(watchProgressServiceProvider).getProgress(1);
    ASSERT_TRUE(kept);
    EXPECT_GE(kept->positionMs, 1400);
}

TEST_F(SurfaceRouting, AnOverlayClosedDuringTheSwitchFailsItAndPutsThePreviousMediaBack)
{
    const DownloadEntity song = completed(1, TestMedia::m4a(3), QStringLiteral("Song.m4a"));
    const DownloadEntity other = completed(2, TestMedia::m4a(3), QStringLiteral("Other.m4a"));
    auto player = showAudioMini(song);
    std::optional<PlaybackSurfaceRouteOutcome> outcome;
    QString pathAtAnswer;
    // route() would return only after the answer, too late to close the overlay during the switch.
    // The callback reads the engine's path at the moment of the answer, because a later read could
    // not show whether the rollback had finished by then.
    QCoro::connect(coordinator().routeToActiveOverlay(other, false), &coordinator(), [&](PlaybackSurfaceRouteOutcome answered) {
        pathAtAnswer = player->engineProperty(QStringLiteral("path"));
        outcome = answered;
    });
    // The user closes the mini player while the new file opens.
    container.read(miniPlayerStateProvider).set(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ(*outcome, PlaybackSurfaceRouteOutcome::failed);
    // The failed outcome alone does not tell why. The log line ties it to the closed overlay and
    // not, say, to a file that would not open.
    EXPECT_TRUE(appLogger().getRecentLogs(40).contains(QStringLiteral("In-app overlay released the player during switch")));
    // Nothing was committed: the registry and the session still name the song, and the player
    // has the song open again.
    EXPECT_EQ(registry->playerIds(), QStringList{QStringLiteral("mini_audio_1")});
    EXPECT_EQ(container.read(playbackSurfaceSessionProvider).state().ownerId, QStringLiteral("1"));
    // The answer comes once the song is open again, so a request queued behind this one never
    // opens its file while the rollback still opens the song.
    const QString songPath = QDir(song.savePath).filePath(song.filename);
    EXPECT_EQ(pathAtAnswer, songPath);
}

} // namespace

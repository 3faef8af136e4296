// The player registry: registration, the one-player-plays rule, the background-audio policy,
// suspend, quit and the five-minute auto-dispose, on a fake clock.
#include "core/process/one_shot_signal.h"
#include "core/services/player_manager.h"
#include "player/fake_media_player.h"
#include "support/await.h"
#include "support/fake_clock.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using tarvo::test::awaitTask;
using tarvo::test::FakeClock;
using tarvo::test::FakeMediaPlayer;
using namespace std::chrono_literals;

// Holds a registry on a fake clock and fake players that write their commands to one log. The
// members are public because a table of lambdas below reaches the manager through a
// PlayerManagerTest reference, which protected access would not allow from a derived test class.
class PlayerManagerTest : public ::testing::Test {
public:
    // Must stay declared before manager, which is initialised from it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    PlayerManager manager{clock};
    QStringList log;

    // Registers a fake whose log lines start with its id. The playing flag is set before the
    // registration, so the registry meets a player that already plays and has sent no signal about
    // it.
    std::shared_ptr<FakeMediaPlayer> add(const QString& id, bool playing = false)
    {
        auto player = std::make_shared<FakeMediaPlayer>(id, &log);
        player->isPlaying = playing;
        manager.registerPlayer(id, player);
        return player;
    }
    // Turns the event loop for 20 ms of real time, so that pauses set off by a signal can finish.
    // The fake clock does not move.
    void settle() { QTest::qWait(20); }
};

// The prefix has to stand at the very start: "xvideo_9" contains "video_" but matches nothing. Ids
// that are neither video nor audio, such as "preview_8", have no owning surface and can fall to
// the auto-dispose.
TEST_F(PlayerManagerTest, ClassifiesIdsByTheirSurfacePrefix)
{
    struct Case {
        const char* id;
        bool video;
        bool audio;
    };
    const Case cases[] = {{"video_1", true, false},       {"pip_video_2", true, false}, {"mini_video_3", true, false},
                          {"panel_video_4", true, false}, {"audio_5", false, true},     {"mini_audio_6", false, true},
                          {"panel_audio_7", false, true}, {"preview_8", false, false},  {"xvideo_9", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerManager::isVideoPlayer(QLatin1String(c.id)), c.video) << c.id;
        EXPECT_EQ(PlayerManager::isAudioPlayer(QLatin1String(c.id)), c.audio) << c.id;
        EXPECT_EQ(PlayerManager::isSurfaceOwnedPlayer(QLatin1String(c.id)), c.video || c.audio) << c.id;
    }
}

// Follows one id through a repeated registration and then a replacement. The first must change
// nothing; the second must let go of the old instance completely.
TEST_F(PlayerManagerTest, RegisteringTheSameInstanceTwiceKeepsOneSubscriptionAndAReplacementDisposesTheOld)
{
    auto first = add(QStringLiteral("video_1"));
    manager.registerPlayer(QStringLiteral("video_1"), first);
    EXPECT_EQ(manager.playerIds(), QStringList{QStringLiteral("video_1")});
    auto other = add(QStringLiteral("audio_2"));
    other->startPlaying();
    first->startPlaying(); // one subscription: the other player is paused once
    settle();
    // A second subscription would handle the same start twice and log two pauses.
    EXPECT_EQ(log.count(QStringLiteral("audio_2 pause")), 1);

    // The new instance takes over the id. The old one is disposed exactly once, and since it was
    // the active player, no player is active afterwards.
    auto second = std::make_shared<FakeMediaPlayer>(QStringLiteral("video_1b"), &log);
    manager.registerPlayer(QStringLiteral("video_1"), second);
    EXPECT_EQ(first->disposals, 1);
    EXPECT_EQ(manager.player(QStringLiteral("video_1")), second);
    EXPECT_EQ(manager.activePlayer(), nullptr);
    EXPECT_FALSE(other->disposed);
    // The replaced instance's stream no longer counts.
    first->isPlaying = false;
    // Stands for a late signal from the old instance. If the registry still listened to it, a
    // disposed player would become active again.
    Q_EMIT first->playingChanged(true);
    EXPECT_EQ(manager.activePlayer(), nullptr);
}

// Starting a player makes it the active one and pauses the one that was active before.
TEST_F(PlayerManagerTest, StartingASecondPlayerPausesTheFirstAndADisposedFirstIsForgotten)
{
    auto a = add(QStringLiteral("video_1"));
    auto b = add(QStringLiteral("audio_2"));
    a->startPlaying();
    b->startPlaying();
    settle();
    EXPECT_FALSE(a->isPlaying);
    EXPECT_EQ(manager.activePlayer(), b);

    // The previous one fails its pause with the disposed-player error: it leaves the registry.
    b->pauseFailure = QStringLiteral("Player has been disposed");
    // Now b is the previous player, and its pause fails. The error must not stop a from becoming
    // active; b is dropped from the registry instead.
    a->startPlaying();
    settle();
    EXPECT_EQ(manager.activePlayer(), a);
    EXPECT_EQ(manager.player(QStringLiteral("audio_2")), nullptr);
    EXPECT_EQ(manager.playerIds(), QStringList{QStringLiteral("video_1")});
}

// With background audio on, a blur pauses only the panel video. With it off, everything but the
// picture-in-picture player is paused.
TEST_F(PlayerManagerTest, ABlurPausesByTheBackgroundAudioRule)
{
    struct Case {
        bool backgroundAudio;
        QStringList paused;
    };
    const QStringList ids{QStringLiteral("video_1"), QStringLiteral("pip_video_2"), QStringLiteral("panel_video_3"),
                          QStringLiteral("audio_4"), QStringLiteral("mini_audio_5"), QStringLiteral("panel_audio_6")};
    const Case cases[] = {
        {true, {QStringLiteral("panel_video_3")}},
        {false, {QStringLiteral("video_1"), QStringLiteral("panel_video_3"), QStringLiteral("audio_4"), QStringLiteral("mini_audio_5"),
                 QStringLiteral("panel_audio_6")}},
    };
    for (const Case& c : cases) {
        // Each case gets its own registry and its own log, because the pauses of one case would
        // leave the players stopped for the next.
        PlayerManager registry(clock);
        QStringList pauses;
        QList<std::shared_ptr<FakeMediaPlayer>> players;
        for (const QString& id : ids) {
            auto player = std::make_shared<FakeMediaPlayer>(id, &pauses);
            player->isPlaying = true;
            registry.registerPlayer(id, player);
            players << player;
        }
        registry.setBackgroundAudio(c.backgroundAudio);
        awaitTask(registry.onWindowBlurred());
        QStringList paused;
        // A log line reads like "video_1 pause", so the part before the first space is the id. The
        // comparison also fixes the order, which is that of registration.
        for (const QString& line : pauses)
            paused << line.section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(paused, c.paused) << "backgroundAudio=" << c.backgroundAudio;
        EXPECT_TRUE(registry.isBackgrounded());
    }
}

// Checks that the timer set by a blur runs out at 300 s, and that focus, playback or a replacement
// in the meantime keeps a player registered under the id.
TEST_F(PlayerManagerTest, AnUnownedPausedPlayerInTheBackgroundIsDisposedAfterFiveMinutes)
{
    // Each case: what happens within the 300 seconds, and whether the player is gone after them.
    struct Case {
        const char* name;
        std::function<void(PlayerManagerTest&, std::shared_ptr<FakeMediaPlayer>&)> meanwhile;
        bool disposed;
    };
    const Case cases[] = {
        {"nothing", [](PlayerManagerTest&, std::shared_ptr<FakeMediaPlayer>&) {}, true},
        {"focus", [](PlayerManagerTest& t, std::shared_ptr<FakeMediaPlayer>&) { t.manager.onWindowFocused(); }, false},
        {"starts playing", [](PlayerManagerTest&, std::shared_ptr<FakeMediaPlayer>& p) { p->startPlaying(); }, false},
        {"replaced",
         [](PlayerManagerTest& t, std::shared_ptr<FakeMediaPlayer>&) {
             // The successor arrives at 200 s. If the old timer still counted for the id, it would
             // take the new player away at 300 s.
             t.manager.registerPlayer(QStringLiteral("preview_9"), std::make_shared<FakeMediaPlayer>());
         },
         false},
    };
    for (const Case& c : cases) {
        // The cases share one manager, so players and the background state left by the previous
        // case are cleared first. The clock is not reset; the times count from each blur.
        manager.disposeAll();
        manager.onWindowFocused();
        auto player = add(QStringLiteral("preview_9"));
        // The control: its id belongs to a surface, so it gets no timer and must outlive each
        // case.
        auto owned = add(QStringLiteral("video_1"));
        awaitTask(manager.onWindowBlurred());
        EXPECT_TRUE(manager.hasAutoDisposeTimer(QStringLiteral("preview_9"))) << c.name;
        EXPECT_FALSE(manager.hasAutoDisposeTimer(QStringLiteral("video_1"))) << c.name;
        clock->advance(200s);
        c.meanwhile(*this, player);
        // 200 + 101 = 301 s, one second past the limit counted from the blur.
        clock->advance(101s);
        EXPECT_EQ(manager.player(QStringLiteral("preview_9")) == nullptr, c.disposed) << c.name;
        // A replaced instance is released by the replacement itself; its successor stays.
        if (std::string(c.name) != "replaced") {
            EXPECT_EQ(player->disposed, c.disposed) << c.name;
        }
        EXPECT_FALSE(owned->disposed) << c.name;
    }
}

// Guards against a surface that closes late. The caller names the instance it means, and the call
// does nothing when another one now holds the id, even though it asks for a dispose.
TEST_F(PlayerManagerTest, AStaleUnregisterLeavesTheNewerPlayerInPlace)
{
    auto old = add(QStringLiteral("mini_audio_1"));
    auto current = std::make_shared<FakeMediaPlayer>();
    manager.registerPlayer(QStringLiteral("mini_audio_1"), current);
    manager.unregisterPlayer(QStringLiteral("mini_audio_1"), true, old);
    EXPECT_EQ(manager.player(QStringLiteral("mini_audio_1")), current);
    EXPECT_FALSE(current->disposed);

    // With the flag false the player leaves the registry but stays alive, so that another surface
    // can take it over.
    manager.unregisterPlayer(QStringLiteral("mini_audio_1"), false, current);
    EXPECT_EQ(manager.player(QStringLiteral("mini_audio_1")), nullptr);
    EXPECT_FALSE(current->disposed); // moved to another surface, not released
}

// The suspend has to leave audio alone, while the quit disposes whatever is still registered.
TEST_F(PlayerManagerTest, SuspendPausesVideoPlayersOnlyAndTheQuitDisposesAll)
{
    auto audio = add(QStringLiteral("audio_1"), true);
    // Only an audio player is registered at this point, so nothing may be paused.
    awaitTask(manager.pauseVideoPlayers());
    EXPECT_TRUE(log.isEmpty());

    auto video = add(QStringLiteral("video_2"));
    auto failing = add(QStringLiteral("pip_video_3"), true);
    video->startPlaying();
    settle();
    // The start above may cause pauses of its own. They settle first and are then cleared, so the
    // log shows the work of the suspend alone.
    log.clear();
    // A different error from the disposed-player one. It too removes the player from the registry,
    // and it does not come out of pauseVideoPlayers.
    failing->pauseFailure = QStringLiteral("device lost");
    awaitTask(manager.pauseVideoPlayers());
    EXPECT_EQ(log, QStringList{QStringLiteral("video_2 pause")});
    EXPECT_EQ(manager.activePlayer(), nullptr);
    EXPECT_EQ(manager.player(QStringLiteral("pip_video_3")), nullptr); // its failure forgot it
    EXPECT_TRUE(audio->isPlaying); // audio plays on through a suspend

    manager.disposeAll();
    EXPECT_TRUE(audio->disposed);
    EXPECT_TRUE(video->disposed);
    // Already forgotten when its pause failed, so disposeAll no longer knew it. Being dropped for
    // a failure does not dispose a player.
    EXPECT_FALSE(failing->disposed);
    EXPECT_TRUE(manager.playerIds().isEmpty());
}

// Both wordings of the disposed error are accepted, with and without the brackets. The third text
// shares its opening words but not the ending, so it does not count. safeCall lets other errors
// through.
TEST(PlayerSafety, SwallowsOnlyTheDisposedPlayerError)
{
    EXPECT_TRUE(PlayerSafety::isDisposedPlayerError(QStringLiteral("Bad state: [Player] has been disposed")));
    EXPECT_TRUE(PlayerSafety::isDisposedPlayerError(QStringLiteral("Player has been disposed")));
    EXPECT_FALSE(PlayerSafety::isDisposedPlayerError(QStringLiteral("Player has been paused")));
    EXPECT_NO_THROW(PlayerSafety::safeCall(std::function<void()>([] { throw std::runtime_error("Player has been disposed"); })));
    EXPECT_THROW(PlayerSafety::safeCall(std::function<void()>([] { throw std::runtime_error("other"); })), std::runtime_error);
}

// Checks the guard on both sides of its limit, then with a step that finishes by itself.
TEST(PlayerStartupGuard, AStepThatNeverCompletesFailsAtItsLimit)
{
    auto clock = std::make_shared<FakeClock>();
    auto never = []() -> QCoro::Task<> {
        // The signal lives inside the coroutine and nothing ever fires it, so the step waits for
        // good.
        OneShotSignal never;
        QCoro::Task<> waiting = never.wait();
        co_await waiting;
    };
    QString error;
    bool done = false;
    // The lambda must stay in a named variable. After a suspension the coroutine still reaches
    // error and done through the lambda object, and a temporary would be gone by then.
    auto run = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<> guarded = guardPlayerStartupStep(never(), QStringLiteral("open"), 3000ms, clock);
            co_await guarded;
        } catch (const PlayerStartupTimeout& e) {
            error = QString::fromUtf8(e.what());
        }
        done = true;
    };
    QCoro::Task<> running = run();
    QTest::qWait(10);
    EXPECT_FALSE(done);
    // One millisecond short of the limit. The short real wait gives an early timeout the chance to
    // show itself; the next millisecond makes 3000 and ends the step.
    clock->advance(2999ms);
    QTest::qWait(10);
    EXPECT_FALSE(done);
    clock->advance(1ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_EQ(error, QStringLiteral("PlayerStartupTimeout(stage: open, timeout: 3000ms)"));

    auto quick = []() -> QCoro::Task<> { co_return; };
    // The clock does not move here, so the guard must return as soon as the step is done and not
    // sit out its limit.
    EXPECT_NO_THROW(awaitTask(guardPlayerStartupStep(quick(), QStringLiteral("play"), 3000ms, clock)));
}

} // namespace

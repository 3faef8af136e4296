// The right panel's embedded player on the real engine (software output, offscreen) with clips that
// ffmpeg makes: where it resumes, its keys, a start-up step that hangs, another surface taking
// playback, and a picture of each body.
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "features/player/data/player_prefs_service.h"
#include "features/player/data/watch_progress_service.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/process/one_shot_signal.h"
#include "core/utils/file_utils.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/video_output_controller.h"
#include "core/platform/mpv_player.h"
#include "features/home/presentation/right_panel/player_embed_body.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"
#include "features/home/presentation/right_panel/right_panel_tabs.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "player_surfaces/surface_fixture.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

// A player whose open never ends: a stalled engine.
class StalledOpenPlayer final : public ShellMediaPlayer {
public:
    // Public so that a test holding the shared pointer can read directly whether the body has let
    // this player go.
    bool disposed = false;
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> play() override { co_return; }
    QCoro::Task<> seek(qint64) override { co_return; }
    QCoro::Task<> setVolume(double) override { co_return; }
    QCoro::Task<> setRate(double) override { co_return; }
    QCoro::Task<> open(QString) override
    {
        // Nothing in this class fires the signal, so the coroutine stays suspended here and open
        // neither returns nor fails. A caller gets out of it by a time limit of its own.
        QCoro::Task<> never = m_never.wait();
        co_await never;
    }
    QCoro::Task<> selectTrack(TrackKind, TrackChoice) override { co_return; }
    qint64 positionMs() const override { return 0; }
    bool playing() const override { return false; }
    // The engine counts volume from 0 to 100, whereas the body counts from 0 to 1, so this is full
    // volume.
    double volume() const override { return 100; }
    double rate() const override { return 1; }
    TrackChoice selectedTrack(TrackKind) const override { return {}; }
    QStringList trackIds(TrackKind) const override { return {}; }
    bool isDisposed() const override { return disposed; }
    // Disposing is recorded and does nothing more. In particular it does not wake the pending
    // open, so a retry has to come from the body's own timer.
    void dispose() override { disposed = true; }

private:
    OneShotSignal m_never;
};

// Bodies built here share the container's playback core and session, so a claim made by a test
// reaches the body just as a claim from another surface would. A test's locals are destroyed
// before the fixture's members, so the container and the panel outlive the bodies.
class EmbeddedPlayer : public SurfaceTest {
protected:
    // Builds a body and shows it at the panel's narrow size. Start-up can begin as soon as it is
    // shown, so saved progress and a replaced player factory have to be in place before this call.
    // Pass a fake clock when the test steps through the start-up limits by hand.
    std::unique_ptr<PlayerEmbedBody> body(const DownloadEntity& d, PlayerEmbedInputs inputs = {}, std::shared_ptr<Clock> clock = systemClock())
    {
        auto made = std::make_unique<PlayerEmbedBody>(d, container.readShared(playbackCoreProvider), panel, nullptr, inputs, nullptr, clock);
        made->resize(400, 520);
        made->show();
        return made;
    }
    // Waits until the body is ready and no start-up step is still running. The real engine opens a
    // file at its own pace, hence the limit of 20 s. It returns false on a timeout, so assert on
    // it before using the player.
    static bool waitReady(PlayerEmbedBody& b) { return QTest::qWaitFor([&] { return b.ready() && !b.initializing(); }, 20000); }
    // Stores a place for the download's id, with both times in milliseconds. Call it before
    // body(), because the place is looked up while the player starts.
    void saveProgress(qint64 id, qint64 position, qint64 duration)
    {
        container.read(watchProgressServiceProvider).savePosition(id, std::chrono::milliseconds(position), std::chrono::milliseconds(duration));
    }

    RightPanelNotifier panel;
};

// The three downloads share one clip but have ids of their own, so a place saved for one case
// cannot reach the next.
TEST_F(EmbeddedPlayer, ResumesASavedPlaceOnlyWhenItIsPastHalfASecondAndShortOfNinetyPercent)
{
    // Two minutes long, to agree with the duration saved in the cases below.
    const QString clip = TestMedia::mp4(120, QSize(160, 90));
    struct Case {
        qint64 saved;
        qint64 duration;
        qint64 expected;
    };
    // The upper limit for 120000 ms is 90 percent, or 108000. A place at 60000 is half way and is
    // resumed, 400 is under the 500 ms minimum, and 114000 is 95 percent, which counts as finished
    // and starts over.
    const Case cases[] = {{60000, 120000, 60000}, {400, 120000, 0}, {114000, 120000, 0}};
    qint64 id = 10;
    for (const Case& c : cases) {
        ++id;
        const DownloadEntity d = completed(id, clip, QStringLiteral("Clip %1.mp4").arg(id));
        saveProgress(d.id, c.saved, c.duration);
        auto b = body(d);
        ASSERT_TRUE(waitReady(*b)) << c.saved;
        ASSERT_EQ(b->view(), PlayerEmbedBody::View::player) << c.saved;
        // A seek in a real clip need not land on the exact millisecond, so 800 ms either way is
        // accepted. The body keeps a position of its own beside the engine's, and both have to
        // show the resumed place.
        EXPECT_NEAR(double(b->positionMs()), double(c.expected), 800.0) << c.saved;
        EXPECT_NEAR(double(b->player()->positionMs()), double(c.expected), 800.0) << c.saved;
        EXPECT_FALSE(b->playing());
        // The registry knows the panel's player by the prefix and the download's id, and has to
        // hand out the same object the body uses. The playback session names its owner by the bare
        // id as text.
        EXPECT_EQ(registry->player(QStringLiteral("panel_video_%1").arg(id)), b->player());
        EXPECT_TRUE(container.read(playbackSurfaceSessionProvider).state().owns(PlaybackSurfaceKind::rightPanel, QString::number(id)));
    }
}

TEST_F(EmbeddedPlayer, TheKeysSeekPlayAndSetTheVolumeOncePerPress)
{
    const DownloadEntity d = completed(1, TestMedia::m4a(30), QStringLiteral("Song.m4a"));
    auto b = body(d);
    ASSERT_TRUE(waitReady(*b));
    // The duration comes from the engine, and the seeks near the end are computed from it. Waiting
    // for more than 29000 ms leaves room for an encoded length slightly off 30 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->durationMs() > 29000; }, 5000));
    // Hands the event straight to the body, so the test needs no keyboard focus. The result tells
    // whether the key was used.
    auto press = [&](int key, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        return b->handleKey(event);
    };
    // An arrow key moves by 10 s and stops at the ends. From 4000 a step back would give -6000 and
    // is held at 0; from 5000 before the end a step forward is held at the duration.
    b->seek(4000);
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_EQ(b->positionMs(), 0);
    b->seek(b->durationMs() - 5000);
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(b->positionMs(), b->durationMs());
    // A held key sends repeats, which are refused and leave the position at 12000. The fresh press
    // that follows moves it to 22000.
    b->seek(12000);
    EXPECT_FALSE(press(Qt::Key_Right, true));
    EXPECT_EQ(b->positionMs(), 12000);
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(b->positionMs(), 22000);
    // A key without a meaning here and the release of a key with one both return false, so the
    // caller can tell they were not used. Were the release accepted as well, one tap of Space
    // would toggle twice.
    EXPECT_FALSE(press(Qt::Key_A));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    EXPECT_FALSE(b->handleKey(release));

    struct VolumeCase {
        double before;
        int key;
        double after;
    };
    // The step is 0.05 and the result stays within 0 and 1: 0.98 would rise to 1.03 and is held at
    // 1, 0.03 would fall to -0.02 and is held at 0, and 0.5 simply becomes 0.55.
    for (const VolumeCase& c : {VolumeCase{0.98, Qt::Key_Up, 1.0}, VolumeCase{0.03, Qt::Key_Down, 0.0}, VolumeCase{0.5, Qt::Key_Up, 0.55}}) {
        awaitTask(b->setVolume(c.before));
        EXPECT_TRUE(press(c.key));
        EXPECT_NEAR(b->volume(), c.after, 1e-9) << c.before;
    }
    // Muting keeps the earlier volume aside and the second press puts it back. The restored number
    // is the stored one, not a computed one, so it can be compared exactly. The engine follows
    // later on its own scale, where 0.6 is 60.
    awaitTask(b->setVolume(0.6));
    EXPECT_TRUE(press(Qt::Key_M));
    EXPECT_EQ(b->volume(), 0.0);
    EXPECT_TRUE(press(Qt::Key_M));
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->volume() == 0.6; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(b->player()->volume() - 60) < 0.5; }, 2000)) << b->player()->volume();

    // Starting and pausing go through the engine and take effect after the key press returns, so
    // both are polled. After the pause the body's own state has to agree with the engine's.
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->player()->playing(); }, 5000));
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b->player()->playing() && !b->playing(); }, 5000));

    // The speed is stored for the source with the current volume, a font size of 32, no delay
    // and no track choice.
    awaitTask(b->setSpeed(1.5));
    EXPECT_EQ(b->controls()->speedButton()->text(), QStringLiteral("1.50×"));
    // Read back through the service under the download's address rather than from the body, which
    // shows that the speed was really written. The volume of 0.6 in it is what the two mute
    // presses above left behind.
    const std::optional<PlayerPrefs> stored = awaitTask(container.read(playerPrefsServiceProvider).getPrefs(d.url));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (PlayerPrefs{1.5, 0.6, std::nullopt, std::nullopt, 32.0, 0}));
    EXPECT_NE(b->controls()->fullscreenButton(), nullptr);
}

TEST(EmbeddedPlayerControls, TextsAndRanges)
{
    // A whole speed loses its decimals and other speeds show two of them. The choice label further
    // down is shorter, so 0.5 reads 0.50× in one and 0.5× in the other.
    EXPECT_EQ(playerEmbedSpeedLabel(1.0), QStringLiteral("1×"));
    EXPECT_EQ(playerEmbedSpeedLabel(1.5), QStringLiteral("1.50×"));
    EXPECT_EQ(playerEmbedSpeedLabel(0.75), QStringLiteral("0.75×"));
    EXPECT_EQ(playerEmbedSpeedLabel(0.5), QStringLiteral("0.50×"));
    EXPECT_EQ(playerEmbedSpeedChoiceLabel(0.5), QStringLiteral("0.5×"));
    EXPECT_EQ(playerEmbedSpeedChoices(), (QList<double>{0.5, 0.75, 1.0, 1.25, 1.5, 2.0}));
    // The pair is the slider's maximum and its value. The maximum is at least 1, so an unknown
    // duration of 0 still gives a usable range, and the value is held between 0 and the maximum:
    // 500 of 0 gives 1 of 1, and -5 of 60000 gives 0 of 60000.
    EXPECT_EQ(playerEmbedSeekRange(500, 0), std::make_pair(1, 1));
    EXPECT_EQ(playerEmbedSeekRange(0, 0), std::make_pair(1, 0));
    EXPECT_EQ(playerEmbedSeekRange(90000, 60000), std::make_pair(60000, 60000));
    EXPECT_EQ(playerEmbedSeekRange(-5, 60000), std::make_pair(60000, 0));
    // Silence has an icon of its own. Anything above it and below 0.5 counts as low, and 0.5
    // itself already counts as loud.
    EXPECT_EQ(playerEmbedVolumeIcon(0.0), QStringLiteral("volume_off"));
    EXPECT_EQ(playerEmbedVolumeIcon(0.49), QStringLiteral("volume_down"));
    EXPECT_EQ(playerEmbedVolumeIcon(0.5), QStringLiteral("volume_up"));
}

// Two attempts of 12 s with a pause of 180 ms between them would be slow and inexact in real time.
// With the fake clock the limits are tested one millisecond to either side.
TEST_F(EmbeddedPlayer, AnOpenThatHangsIsRetriedOnceAfter180MsThenTheErrorCardShows)
{
    auto clock = std::make_shared<FakeClock>();
    // The factory below captures this list by reference, so it is declared before the body and
    // outlives it. It also keeps the disposed players alive for the checks.
    QList<std::shared_ptr<StalledOpenPlayer>> made;
    // Has to be set before the body is built, since showing the body starts the first attempt. One
    // entry is added for each player asked for, so the list's size counts the attempts.
    container.overrideWithValue(mediaPlayerFactoryProvider, std::make_shared<MediaPlayerFactory>([&made] {
        made << std::make_shared<StalledOpenPlayer>();
        return made.last();
    }));
    const DownloadEntity d = completed(1, TestMedia::mp4(2), QStringLiteral("Clip.mp4"));
    auto b = body(d, {}, clock);
    // Waiting for the player alone is not enough. The start-up limit must already be pending on
    // the fake clock, or the advance below would run before there is a timer to expire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return made.size() == 1 && clock->pendingCalls() > 0; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(b->view(), PlayerEmbedBody::View::loading);
    // 11999 ms is one short of the limit, so the first player is still in use. The next
    // millisecond completes the 12000 and ends the attempt.
    clock->advance(11999ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(made.size(), 1);
    clock->advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return made[0]->disposed; }, 2000));
    // A disposed player must also leave the registry, or a lookup by this id would still hand it
    // out.
    EXPECT_FALSE(registry->player(b->registryId()));
    // The retry waits 180 ms.
    clock->advance(179ms);
    // Lets work already due run before counting. Without it a retry that came too early could go
    // unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(made.size(), 1);
    clock->advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return made.size() == 2; }, 2000));
    // Real time for the second attempt to reach its open and set its own limit. Advancing the
    // clock sooner would use up the 12 s before the limit exists.
    QTest::qWait(50);
    clock->advance(12000ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->view() == PlayerEmbedBody::View::error; }, 2000));
    ASSERT_TRUE(b->initError());
    // The message names the start-up step that timed out, which here is the open.
    EXPECT_TRUE(b->initError()->contains(QStringLiteral("open"))) << b->initError()->toStdString();
    EXPECT_TRUE(made[1]->disposed);
    clock->advance(1000ms);
    EXPECT_EQ(made.size(), 2);
    ASSERT_TRUE(b->statusCard());
    // After the second failure another attempt is offered as the card's first action. Reading it
    // with value(0) gives an empty action if there is none, so the check fails instead of reading
    // past the list.
    EXPECT_EQ(b->statusCard()->card().actions.value(0).id, QStringLiteral("retry"));
}

TEST_F(EmbeddedPlayer, AnotherSurfaceTakingPlaybackDisposesThePanelPlayerAndAFreeSurfaceIsTakenBack)
{
    const DownloadEntity d = completed(1, TestMedia::mp4(4), QStringLiteral("Clip.mp4"));
    auto b = body(d);
    ASSERT_TRUE(waitReady(*b));
    // Held here so that the player can still be questioned after the body has dropped it.
    std::shared_ptr<ShellMediaPlayer> first = b->player();
    ASSERT_TRUE(first);
    PlaybackSurfaceSessionNotifier& session = container.read(playbackSurfaceSessionProvider);
    // The body reacts within the claim itself: the checks that follow run no events, yet the
    // player is already gone from the body and the registry.
    session.claim(PlaybackSurfaceKind::expanded, QStringLiteral("7"));
    EXPECT_FALSE(b->player());
    EXPECT_TRUE(first->isDisposed());
    EXPECT_FALSE(registry->player(QStringLiteral("panel_video_1")));
    EXPECT_EQ(b->view(), PlayerEmbedBody::View::elsewhere);
    ASSERT_TRUE(b->statusCard());
    EXPECT_EQ(b->statusCard()->card().title, Localization::instance().tr(QStringLiteral("rightPanel.actionFullscreen")));
    // Named with the same kind and id as the claim. The free surface makes the body open a new
    // player, which takes time and is therefore waited for.
    session.release(PlaybackSurfaceKind::expanded, QStringLiteral("7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->player() && b->ready(); }, 10000));
    EXPECT_TRUE(session.state().owns(PlaybackSurfaceKind::rightPanel, QStringLiteral("1")));
    // Taking the surface back restores the player but does not start it, so sound cannot come from
    // the panel unasked.
    EXPECT_FALSE(b->playing());
    // Gone with its body, the player is disposed and the surface freed after the frame.
    std::shared_ptr<ShellMediaPlayer> second = b->player();
    // Two things happen at different times here. The player is disposed inside the destructor, so
    // it is checked at once, but the surface is released later and has to be polled.
    b.reset();
    EXPECT_TRUE(second->isDisposed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.state().kind == PlaybackSurfaceKind::none; }, 2000));
}

// The tabs stand under a running player only: a picture, a card, the placeholder and the bare
// thumbnail have none; a player taken back after another surface brings the same tabs back.
TEST_F(EmbeddedPlayer, TheTabsShowOnlyUnderARunningPlayerAndComeBackWithItsChosenTab)
{
    // Declared first so that it outlives the actions that take it.
    QWidget host;
    DownloadListActions actions(DownloadListQueue{}, &host);
    RightPanelContext context(panel, actions);
    // Gives the context the core that a player needs. With none set, the media body shows the
    // thumbnail and makes no player.
    context.setPlayback(container.readShared(playbackCoreProvider), nullptr, false);
    RightPanelMediaBody media(context);
    media.resize(400, 900);
    media.show();
    // Visibility is asked relative to the media body, so the answer depends on the tabs and not on
    // the window around them. Tabs that do not exist count as not shown.
    const auto tabsShown = [&] { return media.tabs() && media.tabs()->isVisibleTo(&media); };

    const DownloadEntity video = completed(1, TestMedia::mp4(4), QStringLiteral("Clip.mp4"));
    media.setRecord(video, 900);
    ASSERT_TRUE(media.player());
    ASSERT_TRUE(QTest::qWaitFor([&] { return media.player()->view() == PlayerEmbedBody::View::player; }, 20000));
    EXPECT_TRUE(tabsShown());
    RightPanelTabs* tabs = media.tabs();
    // Chapters is picked so that a return to another tab would be noticed when the player comes
    // back.
    tabs->tabBar()->setCurrentIndex(RightPanelTabs::chapters);

    PlaybackSurfaceSessionNotifier& session = container.read(playbackSurfaceSessionProvider);
    session.claim(PlaybackSurfaceKind::expanded, QStringLiteral("7"));
    ASSERT_EQ(media.player()->view(), PlayerEmbedBody::View::elsewhere);
    EXPECT_FALSE(tabsShown());
    session.release(PlaybackSurfaceKind::expanded, QStringLiteral("7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return media.player()->view() == PlayerEmbedBody::View::player; }, 20000));
    EXPECT_TRUE(tabsShown());
    // The same widget has to return, not a new one. That is what keeps the chosen tab without
    // storing it elsewhere.
    EXPECT_EQ(media.tabs(), tabs);
    EXPECT_EQ(tabs->currentTab(), RightPanelTabs::chapters);

    // Both files hold a PNG, so the names alone decide the view: Picture.png is shown as an image
    // and notes.txt is unsupported.
    const struct {
        DownloadEntity download;
        PlayerEmbedBody::View view;
    } bodies[] = {{completed(2, TestMedia::png(QSize(320, 180)), QStringLiteral("Picture.png")), PlayerEmbedBody::View::image},
                  {completed(3, TestMedia::png(), QStringLiteral("notes.txt")), PlayerEmbedBody::View::unsupported}};
    for (const auto& each : bodies) {
        SCOPED_TRACE(each.download.filename.toStdString());
        // The same media body takes the new record, which also covers hiding tabs that were on
        // show for the video before.
        media.setRecord(each.download, 900);
        ASSERT_TRUE(QTest::qWaitFor([&] { return media.player()->view() == each.view; }, 5000));
        EXPECT_FALSE(tabsShown());
    }
}

TEST_F(EmbeddedPlayer, ThePlaceholderOfAStalledOpenAndTheBareThumbnailShowNoTabs)
{
    QList<std::shared_ptr<StalledOpenPlayer>> made;
    container.overrideWithValue(mediaPlayerFactoryProvider, std::make_shared<MediaPlayerFactory>([&made] {
        made << std::make_shared<StalledOpenPlayer>();
        return made.last();
    }));
    QWidget host;
    DownloadListActions actions(DownloadListQueue{}, &host);
    RightPanelContext context(panel, actions);
    context.setPlayback(container.readShared(playbackCoreProvider), nullptr, false);
    // Without a playback core the thumbnail stands alone.
    RightPanelContext bare(panel, actions);
    const DownloadEntity video = completed(1, TestMedia::mp4(2), QStringLiteral("Clip.mp4"));
    // The stalled player keeps the first pass on its placeholder for good, and the second pass has
    // no player at all. Each pass builds a media body of its own, gone before the next begins.
    for (RightPanelContext* each : {&context, &bare}) {
        RightPanelMediaBody media(*each);
        media.resize(400, 900);
        media.show();
        media.setRecord(video, 900);
        if (each == &context) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return made.size() == 1; }, 5000));
            ASSERT_EQ(media.player()->view(), PlayerEmbedBody::View::loading);
        } else {
            EXPECT_FALSE(media.player());
        }
        // A widget put into a shown layout is shown once the events run.
        QCoreApplication::processEvents();
        // The tabs exist in both cases and are merely hidden, so their absence cannot be what
        // makes the next check pass.
        ASSERT_TRUE(media.tabs());
        EXPECT_FALSE(media.tabs()->isVisibleTo(&media)) << (each == &context ? "placeholder" : "thumbnail");
    }
}

// Follows one song through hidden, shown and hidden again, then checks the views that need no
// player while the song still holds the surface.
TEST_F(EmbeddedPlayer, AHiddenPanelStartsNothingUntilShownAndAnImageNeverClaims)
{
    const DownloadEntity d = completed(1, TestMedia::m4a(3), QStringLiteral("Song.m4a"));
    PlayerEmbedInputs hidden;
    hidden.panelVisible = false;
    auto b = body(d, hidden);
    // Gives a start-up time to happen before checking that none did.
    QTest::qWait(100);
    EXPECT_FALSE(b->player());
    EXPECT_EQ(container.read(playbackSurfaceSessionProvider).state().kind, PlaybackSurfaceKind::none);
    PlayerEmbedInputs shown;
    shown.autoPlay = true;
    shown.sequence = 1;
    // The record is unchanged and the inputs alone differ, so becoming visible is what starts the
    // player. With autoPlay set it also begins to play.
    b->setInputs(d, shown);
    ASSERT_TRUE(waitReady(*b));
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->player() && b->player()->playing(); }, 5000));
    b->setInputs(d, hidden);
    // Hiding pauses but keeps the player, which is why it can still be read here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b->player()->playing(); }, 5000));

    const DownloadEntity picture = completed(2, TestMedia::png(QSize(320, 180)), QStringLiteral("Picture.png"));
    auto image = body(picture);
    QTest::qWait(50);
    EXPECT_EQ(image->view(), PlayerEmbedBody::View::image);
    // The song's body is still alive under id 1. Had the picture claimed the surface, the owner
    // would now be 2.
    EXPECT_TRUE(container.read(playbackSurfaceSessionProvider).state().owns(PlaybackSurfaceKind::rightPanel, QStringLiteral("1")));
    // A copy under a new id whose name has no file behind it, so the body must report a missing
    // image rather than show an empty one.
    DownloadEntity missing = picture;
    missing.id = 3;
    missing.filename = QStringLiteral("Gone.png");
    // The temporary body lives until the end of this statement, and no events run in between. The
    // view is therefore decided by the time body() returns.
    EXPECT_EQ(body(missing)->view(), PlayerEmbedBody::View::missingImage);
    const DownloadEntity notes = completed(4, TestMedia::png(), QStringLiteral("notes.txt"));
    EXPECT_EQ(body(notes)->view(), PlayerEmbedBody::View::unsupported);
}

TEST_F(EmbeddedPlayer, TheSongBadgeFollowsPlayingAndTheVideosSubtitlesTakeThePanelsLook)
{
    const DownloadEntity song = completed(1, TestMedia::m4a(30), QStringLiteral("Song.m4a"));
    auto b = body(song);
    // Before the player runs: the placeholder's outline under a 1.5 s shimmer.
    auto* shimmer = b->findChild<Shimmer*>(QStringLiteral("player_embed_loading"));
    ASSERT_NE(shimmer, nullptr);
    EXPECT_EQ(shimmer->child()->findChildren<SkeletonCircle*>().size(), 3);
    EXPECT_EQ(shimmer->child()->findChildren<SkeletonLine*>().size(), 4);
    ASSERT_TRUE(waitReady(*b));
    // The pointer is kept across the toggles below, so the badge has to change in place and not be
    // rebuilt. Its icon is published as a property, which is easier to compare than drawn pixels.
    auto* badge = b->findChild<QLabel*>(QStringLiteral("player_embed_audio_badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->size(), QSize(82, 82));
    EXPECT_EQ(badge->property("icon").toString(), QStringLiteral("music_note"));
    b->togglePlayPause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return badge->property("icon").toString() == QLatin1String("equalizer"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->player()->playing(); }, 5000));
    b->togglePlayPause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return badge->property("icon").toString() == QLatin1String("music_note"); }, 5000));

    const DownloadEntity video = completed(2, TestMedia::mp4(4, QSize(160, 90)),
                                           QStringLiteral("A clip whose name is far too long to stand on two lines of a narrow panel, so it "
                                                          "is cut with an ellipsis where the second line ends and never wraps on.mp4"));
    auto v = body(video);
    ASSERT_TRUE(waitReady(*v));
    ASSERT_EQ(v->view(), PlayerEmbedBody::View::player);
    // Reading engine properties is not part of the common player interface, so the concrete type
    // is needed. A null result means the factory gave another kind of player.
    auto* engine = dynamic_cast<MpvPlayer*>(v->player().get());
    ASSERT_NE(engine, nullptr);
    // Read back from the running engine, so a setting that the engine refused or changed shows up
    // as a difference.
    for (const auto& [name, value] : playerEmbedSubtitleLook()) {
        const QString read = engine->engineProperty(name);
        bool number = false;
        const double expected = value.toDouble(&number);
        // The engine may write a number in another form than the one it was given, so numbers are
        // compared by value. The rest is compared without regard to letter case, as with the hex
        // digits of a colour.
        if (number)
            EXPECT_DOUBLE_EQ(read.toDouble(), expected) << name.toStdString();
        else
            EXPECT_EQ(read.toUpper(), value.toUpper()) << name.toStdString();
    }
    auto* name = v->findChild<ElidedLabel*>(QStringLiteral("player_embed_filename"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->fullText(), video.filename);
    // The cut is made once the label knows its width, so it is waited for. One line break at the
    // most means two lines, and the full name stays available beside the cut text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->text().endsWith(QChar(0x2026)); }, 5000)) << name->text().toStdString();
    EXPECT_LE(name->text().count(QLatin1Char('\n')), 1);

    const DownloadEntity picture = completed(3, TestMedia::png(QSize(320, 180)), QStringLiteral("Picture.png"));
    auto image = body(picture);
    EXPECT_NE(image->findChild<QLabel*>(QStringLiteral("player_embed_image_hint_icon")), nullptr);
    EXPECT_EQ(image->findChild<QLabel*>(QStringLiteral("player_embed_image_hint_text"))->text(),
              l10n(QStringLiteral("home.carouselClickHint")));
}

// A card and the running player's controls take the texts of a language switched to while shown.
TEST_F(EmbeddedPlayer, TheCardsAndTheControlsFollowALiveLanguageSwitch)
{
    // Sets a known starting language, since the localization is shared by the whole process.
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    // Both bodies are built before the switch and kept through it, so a new text can come only
    // from an update in place.
    auto notes = body(completed(4, TestMedia::png(), QStringLiteral("notes.txt")));
    auto song = body(completed(2, TestMedia::m4a(3), QStringLiteral("Song.m4a")));
    ASSERT_TRUE(waitReady(*song));
    ASSERT_EQ(song->view(), PlayerEmbedBody::View::player);
    const QString english = Localization::instance().tr(QStringLiteral("rightPanel.tooltipSpeed"));
    Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
    const QString arabic = Localization::instance().tr(QStringLiteral("rightPanel.tooltipSpeed"));
    // If the two languages had the same text, an unchanged tooltip would pass the checks below.
    ASSERT_NE(arabic, english);
    ASSERT_EQ(notes->view(), PlayerEmbedBody::View::unsupported);
    ASSERT_NE(notes->statusCard(), nullptr);
    EXPECT_EQ(notes->statusCard()->card().title, Localization::instance().tr(QStringLiteral("rightPanel.unsupportedTitle")));
    EXPECT_EQ(song->controls()->speedButton()->toolTip(), arabic);
    EXPECT_EQ(song->controls()->fullscreenButton()->toolTip(), Localization::instance().tr(QStringLiteral("rightPanel.tooltipFullscreen")));
    // The switch must renew the texts without sending the running player back through its
    // start-up.
    EXPECT_EQ(song->view(), PlayerEmbedBody::View::player);
    // The language and the layout direction belong to the whole application, so both are put back
    // for the tests that follow.
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    qApp->setLayoutDirection(Qt::LeftToRight);
}

// Focused, the frame carries a ring in the theme's accent role over its own border and picture.
TEST_F(EmbeddedPlayer, TheFocusRingLiesOverTheFrameInTheThemesAccent)
{
    setThemeBrandOverride(Brand::pelkin);
    const QColor accent = QColor::fromRgba(AppColors::rolesFor(Brightness::light).accent);
    // The ring must use the accent and not the primary colour. The check tells something only for
    // a brand where the two differ, so that is made sure of first.
    ASSERT_NE(accent.rgb(), QColor::fromRgba(AppColors::colorScheme(Brightness::light, false).primary).rgb());
    {
        auto song = body(completed(2, TestMedia::m4a(3), QStringLiteral("Song.m4a")));
        ASSERT_TRUE(waitReady(*song));
        auto* frame = song->findChild<QFrame*>(QStringLiteral("player_embed_frame"));
        ASSERT_NE(frame, nullptr);
        // Until the layout has given the frame the body's full width, the point below would not
        // lie on its edge.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible() && frame->width() == song->width(); }, 5000));
        // The left edge at half height, away from the corners.
        const QPoint edge = frame->mapTo(song.get(), QPoint(0, frame->height() / 2));
        // Blending at the edge can shift a colour a little, so a difference below 16 in each
        // channel still counts as the accent.
        auto near = [&](QColor c) {
            return std::abs(c.red() - accent.red()) < 16 && std::abs(c.green() - accent.green()) < 16 && std::abs(c.blue() - accent.blue()) < 16;
        };
        // Focus events are sent by hand, because an offscreen window need not become active. The
        // focus-out comes first to give a known state to compare with.
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(song.get(), &out);
        const QColor unfocused = song->grab().toImage().pixelColor(edge);
        EXPECT_FALSE(near(unfocused)) << unfocused.name().toStdString();
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(song.get(), &in);
        const QColor focused = song->grab().toImage().pixelColor(edge);
        EXPECT_TRUE(near(focused)) << focused.name().toStdString();
    }
    // Lifted after the body above is gone, as the brand override reaches beyond this test.
    setThemeBrandOverride(std::nullopt);
}

TEST_F(EmbeddedPlayer, PicturesOfEachBody)
{
    // The picture goes through the engine's own output this time.
    container.overrideWithValue(mediaPlayerFactoryProvider, std::make_shared<MediaPlayerFactory>([] {
        return std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("libmpv"), QStringLiteral("null")});
    }));
    const DownloadEntity video = completed(1, TestMedia::mp4(4, QSize(320, 180)), QStringLiteral("Clip.mp4"));
    const DownloadEntity song = completed(2, TestMedia::m4a(3), QStringLiteral("Song.m4a"));
    const DownloadEntity picture = completed(3, TestMedia::png(QSize(320, 180)), QStringLiteral("Picture.png"));
    const DownloadEntity notes = completed(4, TestMedia::png(), QStringLiteral("notes.txt"));
    const QString folder = QStringLiteral("/tmp/player_surfaces_shots");
    QDir().mkpath(folder);
    {
        auto b = body(video);
        ASSERT_TRUE(waitReady(*b));
        // Being ready does not mean that a frame has been drawn, and a grab before the first frame
        // would show no clip.
        ASSERT_TRUE(QTest::qWaitFor([&] { return b->videoController() && b->videoController()->hasFirstFrame(); }, 10000));
        QTest::qWait(300);
        EXPECT_TRUE(b->grab().save(folder + QStringLiteral("/video.png")));
        // The frame shows the clip, not a black box.
        const QImage frame = b->grab().toImage();
        // A 16:9 picture across the full width w is 9w/16 high, so its middle lies 9w/32 from the
        // top. At a width of 400 that is the point 200, 112.
        const QColor middle = frame.pixelColor(frame.width() / 2, frame.width() * 9 / 32);
        EXPECT_GT(std::max({middle.red(), middle.green(), middle.blue()}), 40) << middle.name().toStdString();
        // Another surface takes playback so that the card in the player's place can be pictured
        // too.
        container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::miniPlayer, QStringLiteral("9"));
        QTest::qWait(100);
        EXPECT_TRUE(b->grab().save(folder + QStringLiteral("/elsewhere.png")));
        container.read(playbackSurfaceSessionProvider).release(PlaybackSurfaceKind::miniPlayer, QStringLiteral("9"));
    }
    // The surface is freed shortly after a body is gone, so events run before the next body claims
    // it.
    QTest::qWait(50);
    for (const auto& [d, name] : {std::pair{song, "audio"}, std::pair{picture, "image"}, std::pair{notes, "unsupported"}}) {
        auto b = body(d);
        // Of these bodies only the song starts a player, so the others have no start-up to wait
        // for.
        if (FileUtils::isAudioFile(d.filename)) {
            ASSERT_TRUE(waitReady(*b));
        }
        QTest::qWait(100);
        EXPECT_TRUE(b->grab().save(folder + QStringLiteral("/%1.png").arg(QLatin1String(name))));
    }
    // The song, the picture and the placeholder in the dark theme and right to left.
    for (const auto& [look, dark, language] : {std::tuple{"dark", true, "en"}, std::tuple{"ar", false, "ar"}}) {
        // Theme, language and direction are set before the bodies are built, so the pictures show
        // bodies that started in that look.
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QString::fromLatin1(language));
        qApp->setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [d, name] : {std::pair{song, "audio"}, std::pair{picture, "image"}}) {
            auto b = body(d);
            if (FileUtils::isAudioFile(d.filename)) {
                // Grabbed before any waiting, while the song still shows its placeholder. The
                // finished player is saved further down under another name.
                EXPECT_TRUE(b->grab().save(folder + QStringLiteral("/loading-%1.png").arg(QLatin1String(look))));
                ASSERT_TRUE(waitReady(*b));
            }
            QTest::qWait(100);
            EXPECT_TRUE(b->grab().save(folder + QStringLiteral("/%1-%2.png").arg(QLatin1String(name), QLatin1String(look))));
        }
    }
    // All three settings are shared by the application, so the light theme, English and left to
    // right are put back.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("en"));
    qApp->setLayoutDirection(Qt::LeftToRight);
}

} // namespace

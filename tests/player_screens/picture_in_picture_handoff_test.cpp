// The video screen hands its live player to the desktop picture-in-picture window through the
// window's port, and puts everything back when the window does not start.
#include "features/player/presentation/providers/desktop_pip_window_provider.h"
#include "support/player_screen_fixture.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// The window's port, recording what it was asked to open and failing when told to.
class RecordingPipWindow : public DesktopPipWindow {
public:
    DesktopPipSessionPhase phase() const override { return m_phase; }
    QString createSessionId() override { return QStringLiteral("session-%1").arg(++m_sessions); }
    QCoro::Task<> open(DesktopPipLaunchRequest request) override
    {
        requests << request;
        if (onOpen)
            onOpen();
        if (failWith == Failure::cancelled)
            throw DesktopPipStartupCancelled();
        if (failWith == Failure::error)
            throw std::runtime_error("the window did not start");
        m_phase = DesktopPipSessionPhase::active;
        co_return;
    }
    QCoro::Task<> requestTerminal() override { co_return; }
    void completeTerminal(const QString&) override { m_phase = DesktopPipSessionPhase::idle; }

    enum class Failure { none, error, cancelled };
    Failure failWith = Failure::none;
    QList<DesktopPipLaunchRequest> requests;
    std::function<void()> onOpen;

private:
    DesktopPipSessionPhase m_phase = DesktopPipSessionPhase::idle;
    int m_sessions = 0;
};

class PipHandoffTest : public PlayerScreenFixture {
protected:
    void SetUp() override
    {
        PlayerScreenFixture::SetUp();
        container.overrideWithValue(desktopPipWindowProvider, std::shared_ptr<DesktopPipWindow>(window));
    }
    std::shared_ptr<RecordingPipWindow> window = std::make_shared<RecordingPipWindow>();
};

TEST_F(PipHandoffTest, TheWindowTakesThePlayerAndTheScreenClosesWithoutResuming)
{
    const DownloadEntity d = videoDownload(120);
    auto screen = openVideo(d, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->playing(); }, 5000));
    const std::shared_ptr<ShellMediaPlayer> player = screen->player();
    QSignalSpy finished(screen.get(), &FullPlayerScreen::finished);
    QCoro::Task<> opening = screen->openPiP();
    Q_UNUSED(opening);
    ASSERT_TRUE(finished.size() > 0 || finished.wait(5000));
    EXPECT_FALSE(finished.first().first().value<PlayerHandoffResult>().resume);
    ASSERT_EQ(window->requests.size(), 1);
    const DesktopPipLaunchRequest& request = window->requests.first();
    EXPECT_EQ(request.sessionId, QStringLiteral("session-1"));
    EXPECT_EQ(request.sourcePath, d.savePath + QStringLiteral("/") + d.filename);
    EXPECT_TRUE(request.playing);
    EXPECT_EQ(container.read(playbackSurfaceSessionProvider).state().kind, PlaybackSurfaceKind::pictureInPicture);
    ASSERT_TRUE(container.read(miniVideoPlayerStateProvider).value());
    EXPECT_EQ(container.read(miniVideoPlayerStateProvider).value()->sessionId, QStringLiteral("session-1"));
    screen.reset();
    EXPECT_EQ(manager->player(QStringLiteral("pip_video_120")), player) << "the player lives on for the window";
    EXPECT_FALSE(player->isDisposed());
}

TEST_F(PipHandoffTest, AWindowThatDoesNotStartPutsEverythingBack)
{
    for (RecordingPipWindow::Failure failure : {RecordingPipWindow::Failure::error, RecordingPipWindow::Failure::cancelled}) {
        window->failWith = failure;
        const DownloadEntity d = videoDownload(failure == RecordingPipWindow::Failure::error ? 121 : 122);
        auto screen = openVideo(d, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->playing(); }, 5000));
        QCoro::Task<> opening = screen->openPiP();
        Q_UNUSED(opening);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->requests.isEmpty(); }, 5000));
        window->requests.clear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->player()->playing(); }, 5000)) << "it plays on";
        EXPECT_FALSE(screen->isClosing());
        EXPECT_FALSE(container.read(miniVideoPlayerStateProvider).value());
        EXPECT_EQ(container.read(playbackSurfaceSessionProvider).state().kind, PlaybackSurfaceKind::expanded);
        EXPECT_TRUE(screen->handoffResult().resume);
    }
}

// From fullscreen the screen leaves fullscreen and lets the main window draw itself out of it
// before the window opens; a window that then does not start brings fullscreen back, and the video
// plays on.
TEST_F(PipHandoffTest, FromFullscreenTheWindowOpensAfterTheMainWindowHasLeftItAndAFailureBringsItBack)
{
    struct Case {
        RecordingPipWindow::Failure failure;
        QList<bool> fullscreenSets;
    };
    qint64 id = 150;
    for (const Case& c : {Case{RecordingPipWindow::Failure::none, {false}}, Case{RecordingPipWindow::Failure::error, {false, true}}}) {
        SCOPED_TRACE(c.failure == RecordingPipWindow::Failure::none ? "opens" : "fails");
        window->failWith = c.failure;
        window->requests.clear();
        bool fullscreen = true;
        bool drawnSinceLeaving = false;
        std::optional<bool> drawnWhenOpened;
        QList<bool> sets;
        window->onOpen = [&] { drawnWhenOpened = drawnSinceLeaving; };
        PlayerScreenHooks hooks;
        hooks.readFullscreen = [&fullscreen] { return fullscreen; };
        hooks.setFullscreen = [&](bool on) -> QCoro::Task<bool> {
            fullscreen = on;
            sets << on;
            drawnSinceLeaving = false;
            QTimer::singleShot(0, [&drawnSinceLeaving] { drawnSinceLeaving = true; });
            co_return on;
        };
        PlayerScreenLaunch launch;
        launch.download = videoDownload(++id);
        launch.autoPlay = true;
        auto screen = std::make_unique<VideoPlayerScreen>(container, launch, hooks);
        screen->resize(640, 360);
        screen->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isLoaded() && screen->player()->playing(); }, 20000));
        QCoro::Task<> opening = screen->openPiP();
        Q_UNUSED(opening);
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawnWhenOpened.has_value(); }, 5000));
        EXPECT_TRUE(*drawnWhenOpened) << "the window opened only after a pass of the event loop out of fullscreen";
        ASSERT_FALSE(sets.isEmpty());
        EXPECT_FALSE(sets.first()) << "fullscreen is left first";
        if (c.failure != RecordingPipWindow::Failure::none) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return fullscreen; }, 5000)) << "fullscreen comes back";
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen->player()->playing(); }, 5000)) << "it plays on";
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen->isClosing(); }, 5000));
        }
        EXPECT_EQ(sets, c.fullscreenSets);
        window->onOpen = nullptr;
        screen.reset();
    }
}

} // namespace

namespace {

using VideoScreenFullscreenTest = tarvo::test::PlayerScreenFixture;

// Fullscreen entered or left outside the screen (the shell, the window manager) is followed.
TEST_F(VideoScreenFullscreenTest, TheSharedStateFollowsTheWindowEnteringAndLeavingFullscreenElsewhere)
{
    using namespace tarvo;
    auto screen = openVideo(videoDownload(140));
    ValueHolder<bool>& fullscreen = container.read(isFullscreenProvider);
    fullscreen.set(false);
    screen->window()->showFullScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fullscreen.value(); }, 5000));
    screen->window()->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fullscreen.value(); }, 5000));
}

using PlayerHandoffToMiniTest = tarvo::test::PlayerScreenFixture;

TEST_F(PlayerHandoffToMiniTest, TheMiniPlayerTakesTheLivePlayerAndPlaysOn)
{
    using namespace tarvo;
    const DownloadEntity d = videoDownload(130);
    auto screen = openVideo(d, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->playing(); }, 5000));
    const std::shared_ptr<ShellMediaPlayer> player = screen->player();
    QSignalSpy finished(screen.get(), &FullPlayerScreen::finished);
    // The card takes the player only once the page has faded out; until then the page is whole.
    std::optional<double> opacityWhenHandedOver;
    QObject::connect(&container.read(miniVideoPlayerStateProvider), &OptionalCellBase::changed, screen.get(), [&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(screen->graphicsEffect());
        opacityWhenHandedOver = effect ? effect->opacity() : 1.0;
    });
    QCoro::Task<> opening = screen->openMiniPlayer();
    Q_UNUSED(opening);
    ASSERT_TRUE(finished.size() > 0 || finished.wait(5000));
    EXPECT_EQ(opacityWhenHandedOver, 0.0);
    EXPECT_FALSE(finished.first().first().value<PlayerHandoffResult>().resume);
    EXPECT_EQ(container.read(playbackSurfaceSessionProvider).state().kind, PlaybackSurfaceKind::miniPlayer);
    ASSERT_TRUE(container.read(miniVideoPlayerStateProvider).value());
    EXPECT_EQ(container.read(miniVideoPlayerStateProvider).value()->player, player);
    EXPECT_FALSE(container.read(miniVideoPlayerStateProvider).value()->sessionId);
    screen.reset();
    EXPECT_EQ(manager->player(QStringLiteral("pip_video_130")), player);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->playing(); }, 5000));
}

} // namespace

// The mini players: their sizes and placement as tables, the shared remembered position and the
// video card's size in a real preferences file, and the host showing the card of the overlay that
// owns playback, fed by the right panel's hand-off of a real player.
#include "core/theme/desktop_appearance.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "features/home/presentation/right_panel/player_embed_body.h"
#include "features/player/presentation/providers/player_screens.h"
#include "features/player/presentation/surfaces/mini_players.h"
#include "core/widgets/video_output_controller.h"
#include "player_surfaces/surface_fixture.h"
#include "support/await.h"
#include "support/picture_share.h"

#include "core/utils/formatters.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidget>

namespace {

using namespace tarvo;
using namespace tarvo::test;

TEST(MiniPlayerGeometry, SizesClampsSkipsAndProgress)
{
    const std::pair<double, QSizeF> audio[] = {{1280, {400, 240}}, {380, {340, 220}}, {300, {280, 220}}, {399, {359, 220}}, {400, {360, 240}}};
    for (const auto& [window, size] : audio)
        EXPECT_EQ(audioMiniPlayerSize(window), size) << window;
    struct VideoCase {
        double chosen;
        double window;
        QSizeF shown;
    };
    for (const VideoCase& c : {VideoCase{400, 1280, {400, 225}}, VideoCase{640, 600, {560, 315}}, VideoCase{640, 250, {240, 135}},
                               VideoCase{100, 1280, {240, 135}}})
        EXPECT_EQ(videoMiniPlayerDisplaySize(c.chosen, c.window), c.shown) << c.chosen << " in " << c.window;
    EXPECT_EQ(videoMiniPlayerResizedWidth(400, 1000), 640);
    EXPECT_EQ(videoMiniPlayerResizedWidth(400, -1000), 240);

    struct ClampCase {
        QPointF position;
        QSizeF window;
        QPointF expected;
    };
    for (const ClampCase& c : {ClampCase{{1500, 20}, {1280, 800}, {860, 20}}, ClampCase{{300, 900}, {420, 800}, {20, 540}},
                               ClampCase{{5, -3}, {1280, 800}, {20, 20}}, ClampCase{{80, 80}, {300, 200}, {20, 20}}})
        EXPECT_EQ(MiniPlayerPositionService::clampPosition(c.position, c.window), c.expected) << c.position.x() << "," << c.position.y();

    EXPECT_EQ(miniPlayerSkipTarget(4000, -10000, 60000), 0);
    EXPECT_EQ(miniPlayerSkipTarget(55000, 10000, 60000), 60000);
    EXPECT_EQ(miniPlayerSkipTarget(55000, 10000, 0), 65000);
    EXPECT_EQ(miniPlayerProgress(500, 0), 0.0);
    EXPECT_EQ(miniPlayerProgress(30000, 60000), 0.5);
    EXPECT_EQ(miniPlayerProgress(90000, 60000), 1.0);
}

class MiniPlayers : public SurfaceTest {
protected:
    MiniPlayers()
    {
        window.resize(1280, 800);
        window.show();
    }
    std::unique_ptr<MiniPlayersHost> host()
    {
        MiniPlayersHost::Actions actions;
        actions.closeAudio = [this](const MiniPlayerState& s) { closed << s.download.id; };
        return std::make_unique<MiniPlayersHost>(container.readShared(playbackCoreProvider), container.readShared(miniPlayerPositionServiceProvider),
                                                 &window, actions);
    }
    MiniPlayerPositionService& positions() { return container.read(miniPlayerPositionServiceProvider); }

    QWidget window;
    QList<qint64> closed;
};

TEST_F(MiniPlayers, TheCardFollowsTheSurfaceADragIsRememberedByBothKindsAndASavedSizeKeepsItsRatio)
{
    PreferencesStore& store = container.read(sharedPreferencesProvider);
    store.setDouble(QStringLiteral("mini_player_position_x"), 300);
    EXPECT_FALSE(positions().loadPosition()) << "a lone x is no position";

    auto shown = host();
    const DownloadEntity song = completed(1, TestMedia::m4a(30), QStringLiteral("Song.m4a"));
    auto player = showAudioMini(song);
    ASSERT_TRUE(shown->audioCard());
    QTest::qWait(50);
    AudioMiniPlayer* card = shown->audioCard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->entering(); }, 3000));
    EXPECT_EQ(card->position(), QPointF(20, 20));
    EXPECT_EQ(card->geometry(), QRect(1280 - 20 - 400, 800 - 20 - 240, 400, 240));
    // The pointer 100 to the right lowers dx, never below 20; the end of the drag saves once.
    card->dragBy(QPointF(-300, 0));
    card->dragBy(QPointF(100, 0));
    EXPECT_EQ(card->position(), QPointF(220, 20));
    EXPECT_FALSE(positions().loadPosition());
    card->endDrag();
    EXPECT_EQ(positions().loadPosition(), QPointF(220, 20));
    card->dragBy(QPointF(1000, 0));
    EXPECT_EQ(card->position(), QPointF(20, 20));
    card->endDrag();

    // Skips and the slider act on the player; another surface takes the card away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->durationMs() > 29000; }, 5000));
    awaitTask(player->seek(4000));
    card->skip(-10000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->positionMs() < 500; }, 5000)) << player->positionMs();
    container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::expanded, QStringLiteral("1"));
    EXPECT_FALSE(shown->audioCard());
    EXPECT_FALSE(player->isDisposed());

    // A video card opens where the audio card was dropped, at its saved width and 16:9.
    positions().savePosition(QPointF(220, 60));
    positions().saveSize(300, 500);
    const DownloadEntity clip = completed(2, TestMedia::mp4(3), QStringLiteral("Clip.mp4"));
    auto videoPlayer = openedPlayer(clip);
    MiniVideoPlayerState video;
    video.player = videoPlayer;
    video.displayName = clip.filename;
    video.download = clip;
    video.playerId = QStringLiteral("2");
    container.read(miniVideoPlayerStateProvider).set(video);
    container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::miniPlayer, QStringLiteral("2"));
    ASSERT_TRUE(shown->videoCard());
    QTest::qWait(50);
    EXPECT_EQ(shown->videoCard()->position(), QPointF(220, 60));
    EXPECT_EQ(shown->videoCard()->displaySize(), QSizeF(300, 168.75));
    shown->videoCard()->resizeBy(1000);
    shown->videoCard()->endResize();
    EXPECT_EQ(positions().loadSize(), QSizeF(640, 360));
    container.read(miniVideoPlayerStateProvider).set(std::nullopt);
    EXPECT_FALSE(shown->videoCard());
}

TEST_F(MiniPlayers, ThePanelsMinimiseHandsItsLivePlayerToTheVideoCard)
{
    auto shown = host();
    RightPanelNotifier panel;
    const DownloadEntity clip = completed(1, TestMedia::mp4(6), QStringLiteral("Clip.mp4"));
    auto body = std::make_unique<PlayerEmbedBody>(clip, container.readShared(playbackCoreProvider), panel, nullptr, PlayerEmbedInputs{});
    body->resize(400, 500);
    body->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->ready() && body->player(); }, 20000));
    std::shared_ptr<ShellMediaPlayer> live = body->player();
    std::shared_ptr<VideoOutputController> output = body->videoController();
    awaitTask(body->moveToResponsivePiP());
    EXPECT_FALSE(body->player());
    EXPECT_FALSE(live->isDisposed());
    EXPECT_EQ(registry->playerIds(), QStringList{QStringLiteral("pip_video_1")});
    EXPECT_TRUE(container.read(playbackSurfaceSessionProvider).state().owns(PlaybackSurfaceKind::miniPlayer, QStringLiteral("1")));
    const std::optional<MiniVideoPlayerState>& overlay = container.read(miniVideoPlayerStateProvider).value();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->player, live);
    EXPECT_EQ(overlay->videoController, output);
    ASSERT_TRUE(shown->videoCard());
    EXPECT_EQ(body->view(), PlayerEmbedBody::View::elsewhere);
    // A second minimise while the card is open does nothing.
    awaitTask(body->moveToResponsivePiP());
    EXPECT_EQ(container.read(miniVideoPlayerStateProvider).value()->player, live);
}

TEST_F(MiniPlayers, TheVideoCardShowsThePictureThePanelDrewAfterTheHandOff)
{
    // Players that draw through the software output, as the program's do.
    container.overrideWithValue(mediaPlayerFactoryProvider, std::make_shared<MediaPlayerFactory>([] {
        return std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("libmpv"), QStringLiteral("null")});
    }));
    auto shown = host();
    RightPanelNotifier panel;
    const DownloadEntity clip = completed(1, TestMedia::mp4(20, QSize(640, 360)), QStringLiteral("Clip.mp4"));
    auto body = std::make_unique<PlayerEmbedBody>(clip, container.readShared(playbackCoreProvider), panel, nullptr, PlayerEmbedInputs{});
    body->setParent(&window);
    body->setGeometry(0, 0, 400, 500);
    body->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->ready() && body->player(); }, 20000));
    std::shared_ptr<VideoOutputController> output = body->videoController();
    ASSERT_TRUE(output);
    awaitTask(body->player()->play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return output->hasFirstFrame(); }, 15000));

    awaitTask(body->moveToResponsivePiP());
    VideoMiniPlayer* card = shown->videoCard();
    ASSERT_TRUE(card);
    QWidget* view = output->view();
    ASSERT_TRUE(view);
    EXPECT_TRUE(card->isAncestorOf(view));
    EXPECT_TRUE(view->isVisible()) << "the handed-over view is shown in the card";
    // New frames reach the card while it plays on.
    int frames = 0;
    QObject::connect(output.get(), &VideoOutputController::frameRendered, card, [&] { ++frames; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames >= 3; }, 15000));
    const QImage picture = view->grab().toImage();
    EXPECT_GT(litPixelShare(picture), 0.5) << "the card's picture is not black";
}

TEST_F(MiniPlayers, TheVideoCardsPictureInPictureButtonHandsTheLiveRecordOverOnlyWhenOffered)
{
    const DownloadEntity clip = completed(2, TestMedia::mp4(3), QStringLiteral("Clip.mp4"));
    auto videoPlayer = openedPlayer(clip);
    MiniVideoPlayerState video;
    video.player = videoPlayer;
    video.displayName = clip.filename;
    video.download = clip;
    video.playerId = QStringLiteral("2");
    container.read(miniVideoPlayerStateProvider).set(video);
    container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::miniPlayer, QStringLiteral("2"));
    {
        auto plain = host();
        ASSERT_TRUE(plain->videoCard());
        EXPECT_FALSE(plain->videoCard()->findChild<QToolButton*>(QStringLiteral("video_mini_player_pip")));
    }
    QList<qint64> handed;
    MiniPlayersHost::Actions actions;
    actions.enterPictureInPicture = [&](const MiniVideoPlayerState& s) { handed << s.download.id; };
    MiniPlayersHost offering(container.readShared(playbackCoreProvider), container.readShared(miniPlayerPositionServiceProvider), &window, actions);
    ASSERT_TRUE(offering.videoCard());
    EXPECT_EQ(offering.videoCard()->accessibleName(), QStringLiteral("Video mini player"));
    auto* pip = offering.videoCard()->findChild<QToolButton*>(QStringLiteral("video_mini_player_pip"));
    ASSERT_TRUE(pip);
    EXPECT_EQ(pip->accessibleName(), l10n(QStringLiteral("player.pictureInPicture")));
    pip->click();
    EXPECT_TRUE(handed.isEmpty()) << "not inside the click";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handed.isEmpty(); }, 2000));
    EXPECT_EQ(handed, QList<qint64>{2});
}

TEST_F(MiniPlayers, TheVideoCardGrowsInFromItsCornerFadesItsPartsOnHoverAndEasesToANewSize)
{
    const DownloadEntity clip = completed(2, TestMedia::mp4(3),
                                          QStringLiteral("A clip whose title is much too long for the title bar of a small card.mp4"));
    MiniVideoPlayerState video;
    video.player = openedPlayer(clip);
    video.displayName = clip.filename;
    video.download = clip;
    video.playerId = QStringLiteral("2");
    container.read(miniVideoPlayerStateProvider).set(video);
    container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::miniPlayer, QStringLiteral("2"));
    MiniPlayersHost::Actions actions;
    actions.enterPictureInPicture = [](const MiniVideoPlayerState&) {};
    MiniPlayersHost shown(container.readShared(playbackCoreProvider), container.readShared(miniPlayerPositionServiceProvider), &window,
                          actions, nullptr);
    VideoMiniPlayer* card = shown.videoCard();
    ASSERT_TRUE(card);
    const QRect full(1280 - 20 - 400, 800 - 20 - 225, 400, 225);
    // It comes in small, from its bottom-right corner, and ends at its size with no fade left on it.
    EXPECT_TRUE(card->entering());
    EXPECT_LT(card->width(), 200);
    EXPECT_LE((card->geometry().bottomRight() - full.bottomRight()).manhattanLength(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->entering(); }, 3000));
    EXPECT_EQ(card->geometry(), full);
    EXPECT_EQ(card->graphicsEffect(), nullptr);

    // The parts fade in on hover and out again; the centre button takes no click once the pointer left.
    auto* title = card->findChild<QLabel*>(QStringLiteral("video_mini_player_title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(card->titleBarOpacity(), 0.0);
    EXPECT_FALSE(title->isVisibleTo(card));
    QEnterEvent enter(QPointF(100, 100), QPointF(100, 100), QPointF(100, 100));
    QApplication::sendEvent(card, &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->titleBarOpacity() == 1.0 && card->playButtonOpacity() == 1.0 && card->handleOpacity() == 1.0; }, 3000));
    EXPECT_FALSE(card->playButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The title is cut on one line where the buttons begin.
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->text().endsWith(QChar(0x2026)); }, 3000)) << title->text().toStdString();
    EXPECT_EQ(title->text().count(QLatin1Char('\n')), 0);
    QDir().mkpath(QStringLiteral("/tmp/player_surfaces_shots"));
    QTest::qWait(50);
    const QImage hoveredShot = window.grab(card->geometry()).toImage();
    EXPECT_TRUE(hoveredShot.save(QStringLiteral("/tmp/player_surfaces_shots/video-mini-hovered.png")));
    // Drawn, not only shown: the title bar's text and icons are lit on the black picture.
    EXPECT_GT(litPixelShare(hoveredShot.copy(0, 0, hoveredShot.width(), 40)), 0.01);
    qApp->setLayoutDirection(Qt::RightToLeft);
    QTest::qWait(50);
    EXPECT_TRUE(window.grab(card->geometry()).save(QStringLiteral("/tmp/player_surfaces_shots/video-mini-hovered-rtl.png")));
    qApp->setLayoutDirection(Qt::LeftToRight);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    EXPECT_TRUE(card->playButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->titleBarOpacity() == 0.0 && card->playButtonOpacity() == 0.0 && card->handleOpacity() == 0.0; }, 3000));
    EXPECT_FALSE(title->isVisibleTo(card));

    // A resize sets the size at once and the card eases to it from its corner.
    card->resizeBy(240);
    EXPECT_EQ(card->displaySize(), QSizeF(640, 360));
    EXPECT_LT(card->width(), 640);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->width() == 640; }, 3000));
    EXPECT_EQ(card->geometry(), QRect(1280 - 20 - 640, 800 - 20 - 360, 640, 360));

    // Asked for no animations, a new size is there at once, and so is a card shown anew.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    card->resizeBy(-400);
    EXPECT_EQ(card->geometry(), QRect(1280 - 20 - 240, 800 - 20 - 135, 240, 135));
    MiniPlayersHost again(container.readShared(playbackCoreProvider), container.readShared(miniPlayerPositionServiceProvider), &window,
                          actions, nullptr);
    ASSERT_TRUE(again.videoCard());
    EXPECT_FALSE(again.videoCard()->entering());
    EXPECT_EQ(again.videoCard()->graphicsEffect(), nullptr);
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// The audio card's background: the thumbnail cropped to the card's own size, or the gradient with
// a music note where there is none or none loads, under a black veil; its top bar at 92 %, full
// while the pointer is over the card or it is dragged.
TEST_F(MiniPlayers, TheAudioCardShowsItsThumbnailOrANoteUnderAVeilAndLiftsItsTopBarOnHover)
{
    window.resize(380, 600);
    const QString folder = QStringLiteral("/tmp/player_surfaces_shots");
    QDir().mkpath(folder);
    struct ArtCase {
        QString name;
        std::optional<QString> local;
        bool note;
    };
    for (const ArtCase& c : {ArtCase{QStringLiteral("none"), std::nullopt, true},
                             ArtCase{QStringLiteral("missing"), env.path(QStringLiteral("gone.jpg")), true},
                             ArtCase{QStringLiteral("picture"), TestMedia::png(QSize(640, 360)), false}}) {
        auto shown = host();
        DownloadEntity song = completed(7, TestMedia::m4a(30), QStringLiteral("Song.m4a"));
        song.localThumbnailPath = c.local;
        showAudioMini(song);
        AudioMiniPlayer* card = shown->audioCard();
        ASSERT_NE(card, nullptr) << c.name.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !card->entering(); }, 3000));
        EXPECT_EQ(card->size(), QSize(340, 220)) << c.name.toStdString();
        auto* note = card->findChild<QLabel*>(QStringLiteral("audio_mini_player_note"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return note->isVisibleTo(card) == c.note; }, 5000)) << c.name.toStdString();
        if (auto* art = card->findChild<QWidget*>(QStringLiteral("audio_mini_player_thumbnail")))
            EXPECT_EQ(art->geometry(), card->rect()) << c.name.toStdString();
        else
            EXPECT_FALSE(c.local.has_value());
        auto* veil = card->findChild<QWidget*>(QStringLiteral("audio_mini_player_veil"));
        ASSERT_NE(veil, nullptr);
        EXPECT_EQ(veil->geometry(), card->rect());
        QTest::qWait(50);
        EXPECT_TRUE(window.grab(card->geometry()).save(folder + QStringLiteral("/audio-mini-%1.png").arg(c.name)));
        container.read(miniPlayerStateProvider).set(std::nullopt);
    }

    auto shown = host();
    showAudioMini(completed(8, TestMedia::m4a(30), QStringLiteral("Song.m4a")));
    AudioMiniPlayer* card = shown->audioCard();
    ASSERT_NE(card, nullptr);
    EXPECT_DOUBLE_EQ(card->topBarOpacity(), 0.92);
    QEnterEvent enter(QPointF(100, 100), QPointF(100, 100), QPointF(100, 100));
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->topBarOpacity() == 1.0; }, 3000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->topBarOpacity() == 0.92; }, 3000));
    card->dragBy(QPointF(-30, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->topBarOpacity() == 1.0; }, 3000));
    card->endDrag();
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->topBarOpacity() == 0.92; }, 3000));
    // Its ten-second steps read from the right with the card: they trade drawings, so that each
    // arrow points the way the row runs and the "10" stays readable.
    const auto stepDrawn = [card](const char* name) {
        auto* button = card->findChild<QToolButton*>(QString::fromLatin1(name));
        return button ? button->icon().pixmap(QSize(18, 18)).toImage() : QImage();
    };
    const QImage rewindUpright = stepDrawn("audio_mini_player_rewind");
    const QImage forwardUpright = stepDrawn("audio_mini_player_forward");
    ASSERT_FALSE(rewindUpright.isNull() || forwardUpright.isNull());
    qApp->setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(stepDrawn("audio_mini_player_rewind") == forwardUpright && forwardUpright != rewindUpright);
    EXPECT_TRUE(stepDrawn("audio_mini_player_forward") == rewindUpright);
    QTest::qWait(50);
    EXPECT_TRUE(window.grab(card->geometry()).save(folder + QStringLiteral("/audio-mini-rtl.png")));
    qApp->setLayoutDirection(Qt::LeftToRight);
}

} // namespace

// While its player reports no duration yet, the audio card runs on the duration the players last
// published: its slider can be moved and its total reads it.
TEST_F(MiniPlayers, TheAudioCardFallsBackOnThePublishedDuration)
{
    MiniPlayersHost::Actions actions;
    std::chrono::milliseconds held{0};
    actions.heldDuration = [&held] { return qint64(held.count()); };
    auto shown = std::make_unique<MiniPlayersHost>(container.readShared(playbackCoreProvider),
                                                   container.readShared(miniPlayerPositionServiceProvider), &window, actions);
    auto player = std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("null"), QStringLiteral("null")});
    MiniPlayerState state;
    state.player = player;
    state.download = completed(5, TestMedia::m4a(30), QStringLiteral("Song.m4a"));
    state.playerId = QStringLiteral("5");
    held = std::chrono::milliseconds(65000);
    container.read(miniPlayerStateProvider).set(state);
    container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::miniPlayer, state.playerId);
    AudioMiniPlayer* card = shown->audioCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(player->durationMs(), 0);
    EXPECT_TRUE(card->slider()->isEnabled());
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("audio_mini_player_total"))->text(), Formatters::formatDuration(std::chrono::milliseconds(65000)));
}

// The audio card comes in over 250 ms: faded, smaller about its bottom-right corner and lower than
// its place at first, then whole where it belongs, its top bar's own fade back once it is in.
TEST_F(MiniPlayers, TheAudioCardFadesGrowsAndRisesIntoPlace)
{
    auto shown = host();
    showAudioMini(completed(8, TestMedia::m4a(30), QStringLiteral("Song.m4a")));
    AudioMiniPlayer* card = shown->audioCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->entering());
    const QRect first = card->geometry();
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_LT(fade->opacity(), 1.0);
    EXPECT_LT(first.width(), 400);
    const QRect place(1280 - 20 - 400, 800 - 20 - 240, 400, 240);
    EXPECT_GT(first.bottom(), place.bottom()) << "it rises from below its place";
    EXPECT_LE(first.right(), place.right());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->entering(); }, 3000));
    EXPECT_EQ(card->geometry(), place);
    EXPECT_EQ(card->graphicsEffect(), nullptr) << "the fade leaves the card once it is in";
    auto* topBar = card->findChild<QWidget*>(QStringLiteral("audio_mini_player_top_bar"));
    ASSERT_NE(topBar, nullptr);
    ASSERT_NE(topBar->graphicsEffect(), nullptr);
    EXPECT_TRUE(topBar->graphicsEffect()->isEnabled());

    // A narrower window eases the card to its new size instead of jumping to it.
    window.resize(370, 800);
    EXPECT_NE(card->width(), 330) << "still on its way";
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->width() == 330; }, 3000)) << card->width();
}

// The screens as the cards open them: what each open was asked, and no screen shown.
class RecordingScreens : public PlayerScreens {
public:
    QCoro::Task<> openPlayerForDownload(DownloadEntity, OpenPlayerOptions) override { co_return; }
    QCoro::Task<std::optional<PlayerHandoffResult>> openVideoPlayerScreen(PlayerScreenLaunch launch) override
    {
        video << launch;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<PlayerHandoffResult>> openAudioPlayerScreen(PlayerScreenLaunch launch) override
    {
        audio << launch;
        co_return std::nullopt;
    }
    void openImageViewerScreen(DownloadEntity, QList<DownloadEntity>) override {}
    QList<PlayerScreenLaunch> video, audio;
};

// Expanding the audio card opens the full audio screen growing from the window's corner, as the
// video card's expand does, with the card's own player, and the card goes.
TEST_F(MiniPlayers, TheAudioCardExpandsIntoItsScreenGrowingFromTheCorner)
{
    RecordingScreens screens;
    MiniPlayersHost::Actions actions;
    MiniPlayersHost shown(container.readShared(playbackCoreProvider), container.readShared(miniPlayerPositionServiceProvider), &window,
                          actions, &screens);
    auto player = showAudioMini(completed(9, TestMedia::m4a(30), QStringLiteral("Song.m4a")));
    ASSERT_NE(shown.audioCard(), nullptr);
    awaitTask(shown.expandAudio());
    ASSERT_EQ(screens.audio.size(), 1);
    EXPECT_TRUE(screens.audio.first().growFromCorner);
    EXPECT_EQ(screens.audio.first().player, player);
    EXPECT_EQ(screens.audio.first().download.id, 9);
    EXPECT_FALSE(container.read(miniPlayerStateProvider).value().has_value()) << "the card's record is cleared";
}

// A saved place is held as clamped for the standard 400 by 240 card, even where the window makes
// the card smaller: in a window 300 high the audio card, 220 high there, sits 40 from the bottom.
TEST_F(MiniPlayers, ASavedPlaceIsHeldForTheStandardCardSize)
{
    window.resize(380, 300);
    positions().savePosition(QPointF(20, 1500));
    auto shown = host();
    showAudioMini(completed(6, TestMedia::m4a(30), QStringLiteral("Song.m4a")));
    AudioMiniPlayer* card = shown->audioCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->position() != QPointF(20, 20) && !card->entering(); }, 5000)) << card->position().y();
    EXPECT_EQ(card->position(), QPointF(20, 40));
    EXPECT_EQ(card->height(), 220);
    EXPECT_EQ(card->geometry().bottom() + 1, 300 - 40);
}

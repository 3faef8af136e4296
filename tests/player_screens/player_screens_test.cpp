// The player's full screens on a real engine (software output, no sound device) and real files made
// by ffmpeg: resume rules, the keyboard map, screenshots, the seek bar and its painters, the image
// viewer, and the port that opens a finished download.
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/navigation/full_page_navigator.h"
#include "core/platform/mpv_player.h"
#include "core/network/telemetry_policy.h"
#include "core/providers/provider_container.h"
#include "core/services/analytics_service.h"
#include "core/services/backend_providers.h"
#include "core/services/player_manager.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "features/player/data/player_prefs_service.h"
#include "features/player/data/watch_progress_service.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/screens/audio_player_screen/audio_player_screen.h"
#include "features/player/presentation/screens/image_viewer_screen.h"
#include "features/player/presentation/screens/keyboard_shortcuts_dialog.h"
#include "features/player/presentation/screens/player_screens_impl.h"
#include "features/player/presentation/screens/video_player_screen.h"
#include "features/player/presentation/widgets/control_painters.h"
#include "features/player/presentation/widgets/on_screen_feedback.h"
#include "features/player/presentation/widgets/player_seek_bar.h"
#include "core/utils/file_utils.h"
#include "support/player_screen_fixture.h"
#include "support/temp_environment.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QPainter>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

using PlayerScreensTest = PlayerScreenFixture;

// Each case writes a saved point to the store, opens a fresh video and compares where the engine
// stands. 95000 of 190000 ms is half way and is kept; 400 ms is too close to the start and 92000
// of 100000 ms, 92 %, too close to the end, so both of those open at 0.
TEST_F(PlayerScreensTest, TheVideoResumesAtASavedPointButNotNearTheStartOrTheEnd)
{
    struct Case {
        qint64 savedMs;
        qint64 durationMs;
        qint64 expectedMs;
    };
    const Case cases[] = {{95000, 190000, 95000}, {400, 100000, 0}, {92000, 100000, 0}};
    // The id goes up before its use, so the cases run as downloads 11, 12 and 13. Separate ids
    // keep one case's saved progress and registered player out of the next.
    qint64 id = 10;
    for (const Case& c : cases) {
        const DownloadEntity d = videoDownload(++id);
        // The record is written as the JSON text the progress service reads, under the service's
        // own key, and it has to be in the store before the screen opens, since the resume point
        // is looked up on opening.
        store->setStringCoalesced(WatchProgressService::keyFor(d.id),
                         QString::fromUtf8(QJsonDocument(QJsonObject{{"positionMs", c.savedMs}, {"durationMs", c.durationMs}, {"updatedAt", 0}}).toJson()));
        container.read(watchProgressServiceProvider);
        // A missing record falls back to a default one here instead of reading an empty optional,
        // and the mismatch then stops the test before a screen is opened on a wrong premise.
        ASSERT_EQ(container.read(watchProgressServiceProvider).getProgress(d.id).value_or(WatchProgress{}).positionMs, c.savedMs)
            << "the saved point is read back";
        auto screen = openVideo(d);
        // The engine reports a seek's new position a moment after it took it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::llabs(screen->player()->positionMs() - c.expectedMs) < 1000; }, 5000))
            << c.savedMs << " stood at " << screen->player()->positionMs();
        // The screen registers its player under "video_" and the download's id, and the manager
        // hands back that same object, not a second player for the file.
        EXPECT_EQ(manager->player(QStringLiteral("video_%1").arg(d.id)), screen->player());
    }
}

// Opening a video reports one "video_play" with the download's platform.
TEST_F(PlayerScreensTest, AnOpenedVideoReportsItsPlayWithThePlatform)
{
    auto analytics = std::make_shared<AnalyticsService>(nullptr, std::make_shared<TelemetryPolicy>(true), std::chrono::hours(24));
    // The override has to stand before the screen opens, because the play is reported while it
    // opens and would otherwise go to another service.
    container.overrideWithValue(analyticsServiceProvider, analytics);
    DownloadEntity d = videoDownload(41);
    d.platform = QStringLiteral("vimeo");
    auto screen = openVideo(d);
    // The exact count catches a play reported twice, and stopping here on an empty queue keeps the
    // two front() calls below valid.
    ASSERT_EQ(analytics->queue().size(), 1);
    EXPECT_EQ(analytics->queue().front().value(QStringLiteral("event_type")).toString(), QStringLiteral("video_play"));
    // The event's data is compared as text, so the compact form without spaces is part of what is
    // checked, and so is the absence of other fields.
    EXPECT_EQ(analytics->queue().front().value(QStringLiteral("event_data")).toString(), QStringLiteral(R"({"platform":"vimeo"})"));
}

// A file the engine cannot open is logged as a video's failure.
TEST_F(PlayerScreensTest, AVideoThatCannotBeOpenedIsLoggedAsAVideosFailure)
{
    DownloadEntity d = videoDownload(42, QStringLiteral("Broken.mp4"));
    QFile broken(QDir(d.savePath).filePath(d.filename));
    // Truncate empties whatever already stands at that path, so the text below is the file's whole
    // content: the file exists and can be read, but holds no video.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("this is no video at all");
    broken.close();
    PlayerScreenLaunch launch;
    launch.download = d;
    auto screen = std::make_unique<VideoPlayerScreen>(container, launch, PlayerScreenHooks{});
    // The spy is attached between building and showing the screen, so a failure that comes as soon
    // as loading begins is not missed.
    QSignalSpy failed(screen.get(), &FullPlayerScreen::loadFailed);
    screen->resize(640, 360);
    screen->show();
    // Opening runs through the event loop, which wait() turns until the signal comes or 20 seconds
    // pass. Without the signal the log would be read too early.
    ASSERT_TRUE(failed.wait(20000));
    const QString log = appLogger().getRecentLogs(40);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to load video"))) << log.toStdString();
    // The two messages differ in one word. This check makes sure the video screen's wording
    // replaces the general one and is not logged beside it.
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to load media"))) << log.toStdString();
}

// The load's ring leaves with the picture and comes back while the engine waits for data.
TEST_F(PlayerScreensTest, TheRingTurnsAgainWhileTheVideoBuffers)
{
    auto screen = openVideo(videoDownload(42));
    auto* ring = screen->findChild<QWidget*>(QStringLiteral("video_player_spinner"));
    ASSERT_NE(ring, nullptr);
    // openVideo returns with the picture loaded, so the ring must already be gone. That gives the
    // two changes below a known starting point.
    EXPECT_FALSE(ring->isVisible());
    // The buffering cell is set by hand in place of the engine. The ring has to follow within the
    // same call, as nothing here turns the event loop before the check.
    container.read(isBufferingProvider).set(true);
    EXPECT_TRUE(ring->isVisible());
    container.read(isBufferingProvider).set(false);
    EXPECT_FALSE(ring->isVisible());
}

// In cinema mode the time fades to 0.7 while the bars are hidden and away while they show; out of
// cinema mode it is not there at all.
TEST_F(PlayerScreensTest, TheCinemaTimeFadesWithTheBars)
{
    auto screen = openVideo(videoDownload(43));
    auto* time = screen->findChild<QLabel*>(QStringLiteral("video_player_cinema_time"));
    ASSERT_NE(time, nullptr);
    container.read(showControlsProvider).set(false);
    // isVisibleTo asks whether the label would show if the screen did, so the answer depends on
    // the label and what lies between them and not on the window. Hidden bars alone do not bring
    // the time up.
    EXPECT_FALSE(time->isVisibleTo(screen.get()));
    container.read(cinemaModeProvider).set(true);
    // Read straight after the switch, the opacity must still be under its target, which shows that
    // the time fades in and does not jump to 0.7.
    EXPECT_LT(screen->cinemaTimeOpacity(), 0.7);
    // The comparison with 0.7 is exact, so the fade has to end on the target value itself.
    // Stopping a rounding error short of it would run into the time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->cinemaTimeOpacity() == 0.7; }, 3000));
    EXPECT_TRUE(time->isVisibleTo(screen.get()));
    container.read(showControlsProvider).set(true);
    EXPECT_TRUE(time->isVisibleTo(screen.get())) << "it fades, it does not vanish";
    // The label is hidden when the opacity has come down to 0 and not when the fade begins, which
    // is why it is still visible in the check before this wait and gone in the one after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->cinemaTimeOpacity() == 0.0; }, 3000));
    EXPECT_FALSE(time->isVisibleTo(screen.get()));
    container.read(showControlsProvider).set(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->cinemaTimeOpacity() == 0.7; }, 3000));
    // Leaving cinema mode hides the time at once, with no fade to wait for, though it stood at its
    // full 0.7.
    container.read(cinemaModeProvider).set(false);
    EXPECT_FALSE(time->isVisibleTo(screen.get()));
}

// Fitted, the picture keeps to a centred 16:9 box; filled, stretched or at its own size it has the
// whole screen.
TEST(VideoPictureFrameTest, FittedThePictureKeepsToACentred16By9Box)
{
    struct Case {
        AspectRatioMode mode;
        QRect screen;
        QRect frame;
    };
    // On 1920x900 the height decides: 900 * 16 / 9 = 1600 wide, and the spare 320 px are halved to
    // 160 on each side. On 800x800 the width decides: 800 * 9 / 16 = 450 high, which leaves 350 px
    // and so 175 above. The other three modes return the screen's rectangle unchanged.
    for (const Case& c : {Case{AspectRatioMode::fit, QRect(0, 0, 1600, 900), QRect(0, 0, 1600, 900)},
                          Case{AspectRatioMode::fit, QRect(0, 0, 1920, 900), QRect(160, 0, 1600, 900)},
                          Case{AspectRatioMode::fit, QRect(0, 0, 800, 800), QRect(0, 175, 800, 450)},
                          Case{AspectRatioMode::fill, QRect(0, 0, 800, 800), QRect(0, 0, 800, 800)},
                          Case{AspectRatioMode::stretch, QRect(0, 0, 800, 800), QRect(0, 0, 800, 800)},
                          Case{AspectRatioMode::original, QRect(0, 0, 800, 800), QRect(0, 0, 800, 800)}})
        EXPECT_EQ(videoPictureFrame(c.mode, c.screen), c.frame) << int(c.mode) << " " << c.screen.width() << "x" << c.screen.height();
}

// The picture as each mode draws it, on the engine's software output: a 16:9 clip, red with a
// green band over its left eighth, on a square screen. Fit shows it all in the centred box, Fill
// covers the screen and cuts the band off, Stretch shows it all over the whole screen, Original
// keeps its 320 by 180 pixels in the middle.
TEST_F(PlayerScreensTest, EachAspectModeDrawsThePictureItsOwnWay)
{
    // The real engine is put behind the factory before the screen opens, so that the pixels
    // grabbed below come from its own scaling and cropping.
    container.overrideWithValue(mediaPlayerFactoryProvider, std::make_shared<MediaPlayerFactory>([] {
        return std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("libmpv"), QStringLiteral("null")});
    }));
    // The band is 40 of the clip's 320 px, one eighth. The colours are stored as yuv420p, at half
    // resolution and with rounding, so the checks below use wide thresholds and no exact red or
    // green.
    const QString clip = TestMedia::make(
        QStringLiteral("screens_banded_16x9.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=red:s=320x180:d=10:r=10"),
         QStringLiteral("-vf"), QStringLiteral("drawbox=x=0:y=0:w=40:h=180:color=lime:t=fill"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
         QStringLiteral("yuv420p")});
    ASSERT_FALSE(clip.isEmpty());
    DownloadEntity d = videoDownload(41, QStringLiteral("Banded.mp4"));
    // QFile::copy refuses to overwrite, so a file already standing under this name has to go
    // before the banded clip can take its place.
    QFile::remove(QDir(d.savePath).filePath(d.filename));
    ASSERT_TRUE(QFile::copy(clip, QDir(d.savePath).filePath(d.filename)));
    auto screen = openVideo(d);
    // A square screen pulls the four modes apart; on a 16:9 one Fit, Fill and Stretch would draw
    // the same picture.
    screen->resize(400, 400);
    auto* picture = screen->findChild<QWidget*>(QStringLiteral("video_player_picture"));
    ASSERT_NE(picture, nullptr);

    // The lit pixels' extent on the screen, and whether the band shows at its left edge.
    struct Drawn {
        QRect extent;
        bool band = false;
    };
    // Grabs the picture widget and finds the smallest box around its lit pixels. A pixel counts as
    // lit when one of its channels reaches 100, which takes in the red and the green and leaves
    // out the dark surround.
    const auto drawn = [&] {
        const QImage image = picture->grab().toImage();
        Drawn result;
        // The limits start inside out, so the first lit pixel replaces all four. If none is lit,
        // right stays at -1, which is the sign for an empty result.
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::max({c.red(), c.green(), c.blue()}) < 100)
                    continue;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
        // Without a lit pixel there is no edge to sample, so the default is returned: an empty
        // extent and no band. It matches none of the cases, and the caller's wait simply goes on.
        if (right < 0)
            return result;
        // A QRect made from two points includes both corners, so 0 to 399 gives a width of 400.
        // Moving it by the widget's position turns the widget's coordinates into its parent's, in
        // which the expected boxes are written.
        result.extent = QRect(QPoint(left, top), QPoint(right, bottom)).translated(picture->pos());
        // The sample lies 4 px inside the left edge at half height, clear of the blended border.
        // At Fit's scale of 1.25 the band is 50 px wide, so the sample is well within it.
        const QColor edge = image.pixelColor(left + 4, (top + bottom) / 2);
        result.band = edge.green() > 150 && edge.red() < 100;
        return result;
    };
    // Each edge may be off by up to 3 px, which absorbs rounding such as Fit's top at 87.5 and the
    // soft edges that scaling leaves.
    const auto near = [](const QRect& a, const QRect& b) {
        return std::abs(a.left() - b.left()) <= 3 && std::abs(a.top() - b.top()) <= 3 && std::abs(a.right() - b.right()) <= 3 &&
               std::abs(a.bottom() - b.bottom()) <= 3;
    };
    struct Case {
        AspectRatioMode mode;
        QRect extent;
        bool band;
    };
    // Fill scales by 400 / 180 to about 711 px wide and loses about 156 px on each side, more than
    // the 89 px the band then has. Original is centred at (400 - 320) / 2 = 40 and (400 - 180) / 2
    // = 110. Fit is 400 * 9 / 16 = 225 high. Fill and Stretch cover the same area, so the band
    // alone tells them apart.
    for (const Case& c : {Case{AspectRatioMode::fill, QRect(0, 0, 400, 400), false},
                          Case{AspectRatioMode::stretch, QRect(0, 0, 400, 400), true},
                          Case{AspectRatioMode::original, QRect(40, 110, 320, 180), true},
                          Case{AspectRatioMode::fit, QRect(0, 87, 400, 225), true}}) {
        container.read(aspectRatioModeProvider).set(c.mode);
        // The new mode shows once the engine has drawn again, so the picture is grabbed
        // repeatedly. Box and band must both be right in the same grab, or a frame caught half way
        // could pass.
        const bool reached = QTest::qWaitFor([&] {
            const Drawn now = drawn();
            return near(now.extent, c.extent) && now.band == c.band;
        }, 10000);
        // Grabbed once more for the failure message, so that it tells what stood on the screen at
        // the end of the wait.
        const Drawn now = drawn();
        EXPECT_TRUE(reached) << int(c.mode) << ": drawn " << now.extent.x() << "," << now.extent.y() << " " << now.extent.width()
                             << "x" << now.extent.height() << (now.band ? " with" : " without") << " the band";
    }
}

// Calls handleKey directly with key, modifiers, typed text and, in one place, the held-key flag,
// then reads the shared cells. The return value tells whether the key was taken. The blocks run on
// one screen, so each first sets the cell it starts from.
TEST_F(PlayerScreensTest, TheKeysActOnThePlayerAndTheSharedCells)
{
    const DownloadEntity d = videoDownload(30);
    auto screen = openVideo(d);
    auto& duration = container.read(playerDurationProvider);
    // The engine's own duration has to arrive first. If it came later it would overwrite the 90 s
    // set below and the digits would be reckoned from the clip's real length.
    ASSERT_TRUE(QTest::qWaitFor([&] { return duration.value().count() > 0; }, 10000));

    // Digit 5 on a 90 s video: 45 s.
    duration.set(90s);
    EXPECT_TRUE(screen->handleKey(Qt::Key_5, Qt::NoModifier, QStringLiteral("5")));
    EXPECT_EQ(position(*screen), 45000);
    EXPECT_TRUE(screen->handleKey(Qt::Key_0, Qt::NoModifier, QStringLiteral("0")));
    EXPECT_EQ(position(*screen), 0);
    // The key code is the same as above but the text is "%", as on a layout where this key gives a
    // sign. The handler goes by the text typed and turns the key down.
    EXPECT_FALSE(screen->handleKey(Qt::Key_5, Qt::NoModifier, QStringLiteral("%"))) << "a digit key that typed no digit";

    // Left at 3 s stops at 0; held keys act once.
    container.read(playerPositionProvider).set(3s);
    screen->handleKey(Qt::Key_Left, Qt::NoModifier, QString());
    EXPECT_EQ(position(*screen), 0);
    container.read(playerPositionProvider).set(20s);
    // The last argument marks a repeat from a held key. It is refused, and the position stays at
    // the 20 s set before.
    EXPECT_FALSE(screen->handleKey(Qt::Key_Left, Qt::NoModifier, QString(), true));
    EXPECT_EQ(position(*screen), 20000);

    // Ctrl+S and Ctrl+Space do nothing.
    EXPECT_FALSE(screen->handleKey(Qt::Key_S, Qt::ControlModifier, QStringLiteral("s")));
    EXPECT_FALSE(screen->handleKey(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" ")));

    // Volume: up from 0.95 is 1.0; M mutes and M again sets full volume.
    container.read(playerVolumeProvider).set(0.95);
    screen->handleKey(Qt::Key_Up, Qt::NoModifier, QString());
    EXPECT_DOUBLE_EQ(container.read(playerVolumeProvider).value(), 1.0);
    container.read(playerVolumeProvider).set(0.4);
    screen->handleKey(Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
    EXPECT_DOUBLE_EQ(container.read(playerVolumeProvider).value(), 0.0);
    // Unmuting goes to 1.0 and not back to the 0.4 from before: the level is not remembered when
    // the sound is muted.
    screen->handleKey(Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
    EXPECT_DOUBLE_EQ(container.read(playerVolumeProvider).value(), 1.0);
    // The mute key also puts up the volume badge, which is the feedback showing at this moment.
    EXPECT_EQ(screen->feedback()->current()->type, FeedbackType::volume);

    // C sixty times from 0: +5000; Shift+Z resets.
    for (int i = 0; i < 60; ++i)
        screen->handleKey(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    // One press moves the delay by 100 ms, as the single Z below shows, so sixty presses would
    // make 6000. The delay stops at 5000.
    EXPECT_EQ(container.read(subtitleDelayProvider).value(), 5000);
    // The same key has two meanings: with Shift it clears the delay, and without Shift, two lines
    // on, it takes 100 ms off.
    screen->handleKey(Qt::Key_Z, Qt::ShiftModifier, QStringLiteral("Z"));
    EXPECT_EQ(container.read(subtitleDelayProvider).value(), 0);
    screen->handleKey(Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    EXPECT_EQ(container.read(subtitleDelayProvider).value(), -100);

    // Comma while paused steps one frame back; "<" slows down even while playing.
    ASSERT_FALSE(screen->player()->playing());
    container.read(playerPositionProvider).set(10s);
    // The step is reckoned from the engine's own position and not from the cell set to 10 s just
    // before, so the expected value is built from what the player reports.
    const qint64 before = screen->player()->positionMs();
    screen->handleKey(Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
    // 33 ms is one frame at 30 frames a second, 1000 / 30 rounded down. Close to the start the
    // result is held at 0.
    EXPECT_EQ(position(*screen), std::max<qint64>(0, before - 33));
    EXPECT_EQ(screen->feedback()->current()->type, FeedbackType::frameStep);
    container.read(playbackSpeedProvider).set(1.0);
    // This is the same physical key as the comma; Shift and the "<" it types make it a speed key.
    // One step takes 1.0 down to 0.75.
    screen->handleKey(Qt::Key_Comma, Qt::ShiftModifier, QStringLiteral("<"));
    EXPECT_DOUBLE_EQ(container.read(playbackSpeedProvider).value(), 0.75);

    // A-B: A, then A before A sets nothing, then B, then a third A clears both.
    container.read(playerPositionProvider).set(30s);
    screen->handleKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    container.read(playerPositionProvider).set(20s);
    screen->handleKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The second press at 20 s lies before A at 30 s, so no B is set. A itself is left where it
    // was, which the jump to 30000 further down depends on.
    EXPECT_FALSE(container.read(abRepeatPointBProvider).value());
    container.read(playerPositionProvider).set(40s);
    screen->handleKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(container.read(abRepeatPointBProvider).value(), std::optional<std::chrono::milliseconds>(40s));
    // Setting B starts the loop at once: the position goes from 40 s back to A's 30 s.
    EXPECT_EQ(position(*screen), 30000) << "back to A";
    screen->handleKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(container.read(abRepeatPointAProvider).value());

    // Trim mode: T on pauses and shows the controls; I and O set the points; T off clears them.
    screen->handleKey(Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
    ASSERT_TRUE(container.read(isTrimModeProvider).value());
    container.read(playerPositionProvider).set(5s);
    screen->handleKey(Qt::Key_I, Qt::NoModifier, QStringLiteral("i"));
    container.read(playerPositionProvider).set(9s);
    screen->handleKey(Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
    EXPECT_EQ(container.read(trimStartProvider).value(), std::optional<std::chrono::milliseconds>(5s));
    EXPECT_EQ(container.read(trimEndProvider).value(), std::optional<std::chrono::milliseconds>(9s));
    // Switching trim mode off throws the marked points away, so the next section starts from
    // nothing.
    screen->handleKey(Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
    EXPECT_FALSE(container.read(trimStartProvider).value());
}

// 61 s is one second into the second chapter, which runs from 60 to 120. P goes to the start of
// the chapter before, at 0, and not to the 60 s at which the current one began; N goes to the next
// start, 120 s.
TEST_F(PlayerScreensTest, ChapterKeysAt61Seconds)
{
    DownloadEntity d = videoDownload(40);
    d.chaptersJson = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"title", "One"}, {"startTime", 0.0}, {"endTime", 60.0}},
                                                                QJsonObject{{"title", "Two"}, {"startTime", 60.0}, {"endTime", 120.0}},
                                                                QJsonObject{{"title", "Three"}, {"startTime", 120.0}, {"endTime", 180.0}}})
                                           .toJson());
    // The chapters are written in seconds as JSON text. If the text did not parse there would be
    // nothing to move between, so the count is settled before the screen opens.
    ASSERT_EQ(d.chapters().size(), 3);
    auto screen = openVideo(d);
    container.read(playerPositionProvider).set(61s);
    screen->handleKey(Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    EXPECT_EQ(position(*screen), 0);
    // P has moved the position to 0, so it is put back to 61 s; from 0 the next chapter would
    // start at 60 and not at 120.
    container.read(playerPositionProvider).set(61s);
    screen->handleKey(Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
    EXPECT_EQ(position(*screen), 120000);
}

// Saving waits for the changes to settle: each change leaves one save pending, and a burst ends in
// a single write when the wait runs out.
TEST_F(PlayerScreensTest, ThreeSpeedChangesWithinASecondSaveThePreferencesOnce)
{
    auto screen = openVideo(videoDownload(50));
    // The count is taken after opening and compared as a difference, so saves made while the
    // screen was being set up do not matter.
    const int saved = screen->prefsSaveCount();
    for (double speed : {1.25, 1.5, 1.75})
        container.read(playbackSpeedProvider).set(speed);
    // Straight after the three changes the save is due but not done. Together with the unchanged
    // count this shows that nothing was written on the way.
    EXPECT_TRUE(screen->prefsSavePending());
    EXPECT_EQ(screen->prefsSaveCount(), saved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->prefsSavePending(); }, 5000));
    // Exactly one more: a save for each change would give three, and a lost one would give none.
    EXPECT_EQ(screen->prefsSaveCount(), saved + 1);
    QCoro::Task<std::optional<PlayerPrefs>> reading = container.read(playerPrefsServiceProvider).getPrefs(screen->download().url);
    Q_UNUSED(reading);
}

TEST_F(PlayerScreensTest, AScreenshotAt65SecondsLandsInTheBrandsFolder)
{
    auto screen = openVideo(videoDownload(60, QStringLiteral("Clip.mp4")));
    // A QCoro task starts running when it is called, so the seek is under way here and finishes
    // while the wait below turns the event loop.
    QCoro::Task<> seeking = screen->player()->seek(65000);
    Q_UNUSED(seeking);
    // The file name is built from the position, so the capture must not begin before the engine
    // has arrived there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::llabs(screen->player()->positionMs() - 65000) < 500; }, 10000));
    // Attached before the capture starts, so that a quick finish is not missed.
    QSignalSpy done(screen.get(), &VideoPlayerScreen::screenshotFinished);
    QCoro::Task<std::optional<QString>> capturing = screen->captureScreenshot();
    Q_UNUSED(capturing);
    ASSERT_TRUE(done.wait(30000));
    // The picture goes into a folder beside the video, named after the brand. The name is the
    // video's without its extension, then the time in minutes and seconds: 65 s is 1m 5s.
    const QString expected = QDir(screen->download().savePath)
                                 .filePath(BrandConfig::current().displayName() + QStringLiteral(" Screenshots/Clip_1m 5s.jpg"));
    EXPECT_EQ(done.first().at(0).toString(), expected);
    // Loading the file shows more than that it exists: an empty or cut-off file would give a null
    // image.
    EXPECT_FALSE(QImage(expected).isNull());
    EXPECT_EQ(screen->feedback()->current()->type, FeedbackType::screenshot);
}

TEST_F(PlayerScreensTest, CtrlWClosesWithAResumingResultAndTheRegistryDisposesThePlayer)
{
    auto screen = openVideo(videoDownload(70));
    QSignalSpy finished(screen.get(), &FullPlayerScreen::finished);
    // A second owner keeps the player object alive past the screen, so that its state can still be
    // asked for after the reset below.
    const std::shared_ptr<ShellMediaPlayer> player = screen->player();
    screen->handleKey(Qt::Key_W, Qt::ControlModifier, QStringLiteral("w"));
    // The result is awaited, since closing need not finish within the key press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 5000));
    EXPECT_TRUE(finished.first().at(0).value<PlayerHandoffResult>().resume);
    // Destroying the screen is what gives the player up. The object lives on through the pointer
    // held here, yet it must be disposed of and its entry gone from the registry.
    screen.reset();
    EXPECT_TRUE(player->isDisposed());
    EXPECT_FALSE(manager->player(QStringLiteral("video_70")));
}

// Goes from loading a real MP3 file through playing to the keys, then checks two static helpers
// that need no screen: the details line and the order in which a speed button goes round.
TEST_F(PlayerScreensTest, TheAudioScreenPlaysItsSongAndAnswersItsKeys)
{
    const QString folder = env.path(QStringLiteral("songs"));
    QDir().mkpath(folder);
    // The copy is named after the entity's file name and put in its folder, as the screen finds
    // its file from those two.
    QFile::copy(TestMedia::mp3(30), QDir(folder).filePath(QStringLiteral("Song.mp3")));
    DownloadEntity d = DownloadEntity::create(80, QStringLiteral("https://example.test/s"), QStringLiteral("Song.mp3"), folder,
                                              DownloadStatus::completed, QStringLiteral("generic"), QDateTime(), QDateTime());
    d.uploader = QStringLiteral("  Band ");
    PlayerScreenLaunch launch;
    launch.download = d;
    AudioPlayerScreen screen(container, launch, PlayerScreenHooks{});
    screen.resize(800, 600);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isLoaded(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.player()->playing(); }, 5000)) << "opened to play";
    // Audio players are registered under a prefix of their own, so a song and a video with the
    // same id would not share an entry.
    EXPECT_EQ(manager->player(QStringLiteral("audio_80")), screen.player());
    // The spaces around the uploader's name are trimmed and the extension is put in capitals. No
    // size was set on the entity, so the line ends with the text for 0 bytes.
    EXPECT_EQ(AudioPlayerScreen::trackDetails(d), QStringLiteral("Band  •  MP3  •  ") + FileUtils::formatBytes(0));
    container.read(playbackSpeedProvider).set(1.0);
    screen.handleKey(Qt::Key_Period, Qt::ShiftModifier, QStringLiteral(">"));
    EXPECT_DOUBLE_EQ(container.read(playbackSpeedProvider).value(), 1.25);
    // Without Shift the same key means nothing on this screen and is handed back as not taken.
    EXPECT_FALSE(screen.handleKey(Qt::Key_Period, Qt::NoModifier, QStringLiteral(".")));
    // Each speed goes to the next one and the last, 2.0, back to 0.5. A speed outside the list,
    // such as 1.1, starts again at 0.5, while 1.005 is close enough to 1.0 to count as it and goes
    // on to 1.25.
    for (const auto& [from, to] : std::initializer_list<std::pair<double, double>>{{0.5, 0.75}, {2.0, 0.5}, {1.1, 0.5}, {1.005, 1.25}})
        EXPECT_DOUBLE_EQ(AudioPlayerScreen::nextCycledSpeed(from), to) << from;
}

TEST(ControlPainters, ChapterSegmentsAndAbMarkers)
{
    const QList<ChapterInfo> chapters{{QStringLiteral("a"), 0, 10}, {QStringLiteral("b"), 10, 30}, {QStringLiteral("c"), 30, 60}};
    // Three chapters leave two gaps of 2 px, so 206 px hold 202 px of chapters. The first takes 10
    // / 60 of that, 33.67; the second starts at 35.67 and takes 67.33, up to 103; the third runs
    // from 105 to 206. Chapters are given in seconds, duration and position in milliseconds.
    const QList<ChapterSegment> at0 = SegmentedChapterPainter::segments(chapters, 60000, 0, 206);
    ASSERT_EQ(at0.size(), 3);
    const double expected[3][2] = {{0, 33.67}, {35.67, 103}, {105, 206}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(at0[i].x, expected[i][0], 0.01) << i;
        EXPECT_NEAR(at0[i].x + at0[i].width, expected[i][1], 0.01) << i;
    }
    // At 15 s the first chapter is over, the second has played 5 of its 20 s, a quarter, and the
    // third has not begun. The played part is measured within each segment, so the gaps do not
    // shift it.
    const QList<ChapterSegment> at15 = SegmentedChapterPainter::segments(chapters, 60000, 15000, 206);
    EXPECT_NEAR(at15[0].playedWidth, at15[0].width, 1e-9);
    EXPECT_NEAR(at15[1].playedWidth, at15[1].width / 4, 1e-9);
    EXPECT_EQ(at15[2].playedWidth, 0);
    // A chapter that ends at its start takes no room and leaves no gap.
    const QList<ChapterSegment> skipped =
        SegmentedChapterPainter::segments({{QStringLiteral("a"), 0, 30}, {QStringLiteral("x"), 30, 30}, {QStringLiteral("b"), 30, 60}}, 60000, 0, 104);
    ASSERT_EQ(skipped.size(), 2);
    // The two chapters left share one gap: 104 - 2 = 102 px, 51 each, so the second starts at 53.
    // Had the empty chapter kept its gap it would start 2 px further on.
    EXPECT_NEAR(skipped[1].x, skipped[0].width + 2, 1e-9);
    // Without a known duration there is nothing to divide by, and the result is an empty list.
    EXPECT_TRUE(SegmentedChapterPainter::segments(chapters, 0, 0, 206).isEmpty());

    // The marker lies at its share of the duration times the width: 25000 / 100000 * 400 = 100.
    EXPECT_EQ(AbRepeatRangePainter::markerX(25s, 100000, 400), 100);
    EXPECT_EQ(AbRepeatRangePainter::markerX(75s, 100000, 400), 300);
    // A marker at the very start is a real one at x = 0. It is different from the empty result
    // below, which stands for a point not set or a duration not known.
    EXPECT_EQ(AbRepeatRangePainter::markerX(0ms, 100000, 400), 0);
    EXPECT_FALSE(AbRepeatRangePainter::markerX(std::nullopt, 100000, 400));
    EXPECT_FALSE(AbRepeatRangePainter::markerX(25s, 0, 400));
}

TEST(PlayerSeekBarTest, ADragMovesTheThumbAndSeeksOnceAtRelease)
{
    PlayerSeekBar bar;
    // At this width the track runs from x = 24 to x = 224, 200 px, so 1 px is half a percent, or
    // 500 ms of the 100 s set below.
    bar.resize(248, 28);
    bar.setDuration(100000);
    QSignalSpy moved(&bar, &PlayerSeekBar::dragMoved);
    QSignalSpy seeks(&bar, &PlayerSeekBar::seekRequested);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(24, 14));
    QTest::mouseMove(&bar, QPoint(74, 14));
    QTest::mouseMove(&bar, QPoint(124, 14));
    EXPECT_TRUE(bar.isDragging());
    // Moving the thumb only previews. A seek for each move would send the engine to every place
    // the thumb passes.
    EXPECT_TRUE(seeks.isEmpty());
    bar.setPosition(1000); // the player's position events do not pull the thumb back
    // x = 124 is 100 of the track's 200 px, so the thumb stays at 0.5. Had the position of 1000 ms
    // been taken, it would read 0.01.
    EXPECT_NEAR(bar.fraction(), 0.5, 1e-9);
    // A held thumb wears a faint halo of twice its 6 px: 9 px below its centre is tinted only then.
    const auto haloAlpha = [&bar] {
        QImage drawn(bar.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        // Drawing without the window's background onto a transparent image means that the alpha
        // read back is the bar's own paint and nothing else.
        bar.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        return drawn.pixelColor(124, 14 + 9).alphaF();
    };
    // y = 23 is 9 px below the thumb's centre: outside its 6 px radius and inside the halo's 12,
    // so the halo's alpha is read alone.
    EXPECT_NEAR(haloAlpha(), 0.12, 0.02);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(124, 14));
    // The whole drag gives one seek, sent at release: half of 100000 ms.
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_EQ(seeks.first().at(0).toLongLong(), 50000);
    EXPECT_GE(moved.size(), 2);
    EXPECT_FALSE(bar.isDragging());
    // With the thumb let go the same pixel is fully clear again.
    EXPECT_EQ(haloAlpha(), 0);
}

// Right to left, time starts at the bar's right end: a press there is the start, a drag leftwards
// goes on in time, and the played part is drawn on the right.
TEST(PlayerSeekBarTest, RightToLeftTheBarStartsAtItsRightEnd)
{
    PlayerSeekBar bar;
    bar.setLayoutDirection(Qt::RightToLeft);
    bar.resize(248, 28);
    bar.setDuration(100000);
    QSignalSpy seeks(&bar, &PlayerSeekBar::seekRequested);
    // x = 224 is the right end of the track and so time 0 here. The drag to 174 covers 50 of the
    // 200 px, a quarter, which gives the 25000 ms expected below.
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(224, 14));
    QTest::mouseMove(&bar, QPoint(174, 14));
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(174, 14));
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_EQ(seeks.first().at(0).toLongLong(), 25000);

    bar.setPosition(25000);
    const QImage drawn = bar.grab().toImage();
    const QRgb accent = QColor::fromRgba(AppTheme::installed().scheme.primary).rgb();
    // The grab has more pixels than the widget on a screen with a higher pixel ratio, so widget
    // coordinates are scaled to the image before the lookup. The comparison is exact, which works
    // because the played part is drawn in the plain accent colour.
    auto played = [&](int x) { return drawn.pixelColor(x * drawn.width() / bar.width(), 14 * drawn.height() / bar.height()).rgb() == accent; };
    // The played part covers x = 174 to 224. 205 lies inside it and clear of the thumb at 174, and
    // 43 lies near the end of the time, which has not been played.
    EXPECT_TRUE(played(205)) << "the played quarter is on the right";
    EXPECT_FALSE(played(43)) << "and not on the left";
}

TEST(PlayerSeekBarTest, TheUnplayedTrackIsTheThemesMutedColourAtAThird)
{
    struct Case {
        bool dark;
        bool chaptered;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        // The theme is installed before the bar is built and belongs to the whole application, so
        // it is put back to light after the loop for the tests that follow.
        AppTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()), c.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        PlayerSeekBar bar;
        bar.resize(248, 28);
        bar.setDuration(100000);
        // One chapter over the full 100 s has no gaps, so the same pixel can be checked when the
        // track is drawn by chapters as when it is drawn in one piece.
        if (c.chaptered)
            bar.setChapters({{QStringLiteral("all"), 0, 100}});
        QImage drawn(bar.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        bar.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // No position was set, so x = 150 is unplayed, and it is far from the thumb at the left
        // end.
        const QColor rest = drawn.pixelColor(150, 14);
        const QColor muted = QColor::fromRgba(AppColors::muted(AppTheme::installed().brightness));
        const std::string which = std::string(c.dark ? "dark" : "light") + (c.chaptered ? " chaptered" : "");
        EXPECT_NEAR(rest.alphaF(), 0.32, 0.01) << which;
        // The colour is allowed 3 steps because it is read back from a faint paint: at an alpha of
        // 0.32 a rounding step of one in the blend grows to about three.
        EXPECT_NEAR(rest.red(), muted.red(), 3) << which;
        EXPECT_NEAR(rest.green(), muted.green(), 3) << which;
        EXPECT_NEAR(rest.blue(), muted.blue(), 3) << which;
    }
    AppTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()), AppTheme::lightTheme());
}

// The marked section over a white track: the rest dimmed, the section tinted, a line and a diamond
// at each end; no section when the out-point is not after the in-point, and no dimming past an end
// that lies at the bar's own end.
TEST(TrimRangePainterTest, DimsOutsideTheSectionAndMarksEachEndWithALineAndADiamond)
{
    const QColor accent(200, 0, 0);
    // Paints a trim range on a white image with the track's band at y 17 to 23. The image is 200
    // px wide, so a fraction of 0.25 falls at x = 50 and 0.75 at x = 150.
    auto paintOn = [&](double start, double end) {
        QImage image(200, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        TrimRangePainter(start, end, 6, accent).paint(painter, QRectF(0, 17, 200, 6));
        return image;
    };
    const QImage marked = paintOn(0.25, 0.75);
    // x = 20 is before the in-point at 50. Black at 40 % leaves 60 % of the white: 255 * 0.6 =
    // 153.
    const QColor dimmed = marked.pixelColor(20, 20);
    EXPECT_NEAR(dimmed.red(), 153, 3) << "black at 40 % over white";
    EXPECT_NEAR(dimmed.green(), 153, 3);
    const QColor inside = marked.pixelColor(100, 20);
    // White moves 32 % of the way to the accent: red falls from 255 towards 200, by 17 to 238, and
    // green towards 0, to 173.
    EXPECT_NEAR(inside.red(), 255 - int(0.32 * 55), 3) << "the accent at 32 %";
    EXPECT_NEAR(inside.green(), int(255 * 0.68), 3);
    EXPECT_EQ(marked.pixelColor(50, 20), accent) << "the line at the in-point";
    EXPECT_EQ(marked.pixelColor(50, 25), accent) << "which reaches 4 px below the band";
    EXPECT_EQ(marked.pixelColor(52, 13), accent) << "the diamond 4 px above the band's top";
    EXPECT_EQ(marked.pixelColor(50, 8), QColor(Qt::white)) << "and nothing above the diamond";
    EXPECT_EQ(marked.pixelColor(100, 12), QColor(Qt::white)) << "nor above the section between the ends";

    // An empty section and a reversed one both draw nothing at all, not even the dimming, so the
    // track stays white along its whole width.
    for (const auto& [start, end] : {std::pair{0.5, 0.5}, std::pair{0.6, 0.4}}) {
        const QImage none = paintOn(start, end);
        for (int x = 0; x < 200; x += 5)
            ASSERT_EQ(none.pixelColor(x, 20), QColor(Qt::white)) << start << " " << end << " at " << x;
    }
    // The section covers the full width, and the middle has the plain tint. Dimming laid over it
    // would bring the green down further.
    const QImage whole = paintOn(0.0, 1.0);
    EXPECT_NEAR(whole.pixelColor(100, 20).green(), int(255 * 0.68), 3) << "nothing dimmed";
}

class ImageViewerTest : public TempEnvTest {};

TEST_F(ImageViewerTest, ZoomLimitsPagingAndTheFailureViewForVectorFiles)
{
    const QString folder = env.path(QStringLiteral("pics"));
    QDir().mkpath(folder);
    QFile::copy(TestMedia::png(), QDir(folder).filePath(QStringLiteral("a.png")));
    QFile::copy(TestMedia::jpeg(), QDir(folder).filePath(QStringLiteral("b.jpg")));
    QFile svg(QDir(folder).filePath(QStringLiteral("c.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    // The file is a sound SVG, so the failure expected below comes from its kind and not from
    // broken content.
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10'/></svg>");
    svg.close();
    QList<DownloadEntity> images;
    qint64 id = 0;
    for (const char* name : {"a.png", "b.jpg", "c.svg"})
        images << DownloadEntity::create(++id, QStringLiteral("https://example.test/g"), QString::fromLatin1(name), folder,
                                         DownloadStatus::completed, QStringLiteral("generic"), QDateTime(), QDateTime());

    // The viewer gets the chosen picture and the list it belongs to, and finds its starting page
    // by looking for the one in the other.
    ImageViewerScreen viewer(images[2], images);
    viewer.resize(400, 300);
    EXPECT_EQ(viewer.currentIndex(), 2) << "opens on the chosen picture";
    EXPECT_TRUE(viewer.imageFailed()) << "an SVG shows the failure view";
    // A key that cannot move the page reports that it was not taken, and the page does not wrap
    // round to the first.
    EXPECT_FALSE(viewer.handleKey(Qt::Key_Right, QString())) << "no next on the last";
    EXPECT_TRUE(viewer.handleKey(Qt::Key_Left, QString()));
    EXPECT_EQ(viewer.currentIndex(), 1);
    // The failure belongs to the page that showed it and is cleared when another picture is
    // loaded.
    EXPECT_FALSE(viewer.imageFailed());
    for (int i = 0; i < 30; ++i)
        viewer.zoomIn();
    // Thirty steps are more than enough to reach the limit, so the scale stands exactly at 10.0;
    // the same number of steps out further down ends at 0.1.
    EXPECT_DOUBLE_EQ(viewer.scale(), 10.0);
    viewer.goTo(0);
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.0) << "a new page is unzoomed";
    for (int i = 0; i < 30; ++i)
        viewer.zoomOut();
    EXPECT_DOUBLE_EQ(viewer.scale(), 0.1);
    // The 0 key takes the scale straight back to 1.0 from the lower limit.
    EXPECT_TRUE(viewer.handleKey(Qt::Key_0, QStringLiteral("0")));
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);
    EXPECT_FALSE(viewer.handleKey(Qt::Key_Left, QString())) << "no wrap-around";

    // With no list given the viewer shows its one picture, has no pages to turn, and hands the
    // arrow keys back.
    ImageViewerScreen single(images[0], {});
    EXPECT_FALSE(single.isCarousel());
    EXPECT_FALSE(single.handleKey(Qt::Key_Right, QString()));
}

TEST(PlayerScreensRules, QueueSeedGalleryCarouselAndRightPanelDestinations)
{
    // Builds a downloaded item that differs only in id, name and status. They share one address
    // and the gallery method, so what is kept or dropped below depends on the file's kind and the
    // status.
    auto make = [](qint64 id, const char* name, DownloadStatus status = DownloadStatus::completed) {
        DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://example.test/g"), QString::fromLatin1(name), QStringLiteral("/tmp"),
                                                  status, QStringLiteral("generic"), QDateTime(), QDateTime());
        d.downloadMethod = download_method::gallerydl;
        return d;
    };
    const QList<DownloadEntity> list{make(1, "a.mp4"), make(2, "b.jpg"), make(3, "c.mp3"), make(4, "d.mp4", DownloadStatus::failed)};
    const auto [queue, start] = PlayerScreensImpl::queueSeed(list[2], list);
    // Of the four, the picture b.jpg and the failed d.mp4 are left out, and a.mp4 and c.mp3 stay.
    // The start index refers to the shortened queue, so it has to be looked up there and not in
    // the list passed in.
    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(queue[start].id, 3);
    // An item the list does not hold is queued by itself, without the list's other files.
    EXPECT_EQ(PlayerScreensImpl::queueSeed(make(9, "z.mp4"), list).first.size(), 1);
    const QList<DownloadEntity> pics{make(5, "b2.png"), make(6, "a1.png"), make(7, "c.mp4")};
    const QList<DownloadEntity> carousel = PlayerScreensImpl::galleryCarousel(pics[0], pics);
    ASSERT_EQ(carousel.size(), 2);
    // The video is dropped and the pictures are put in order of their file names, so a1.png comes
    // first although b2.png was the one opened.
    EXPECT_EQ(carousel[0].filename, QStringLiteral("a1.png"));
    // The values sit on both sides of each change: 999 is allowed and 1000 is not, 1018 is allowed
    // again, and a negative number is refused.
    for (const auto& [destination, allowed] : std::initializer_list<std::pair<int, bool>>{
             {0, true}, {1, false}, {3, false}, {4, true}, {999, true}, {1000, false}, {1018, true}, {-1, false}})
        EXPECT_EQ(PlayerScreensImpl::destinationAllowsRightPanel(destination), allowed) << destination;
}

TEST(KeyboardShortcutsDialogTest, FourteenSectionsInOrder)
{
    const auto sections = KeyboardShortcutsDialog::sections();
    ASSERT_EQ(sections.size(), 14);
    EXPECT_EQ(sections.first().id, QStringLiteral("playback"));
    EXPECT_EQ(sections.last().id, QStringLiteral("systemShortcuts"));
    int rows = 0;
    for (const auto& s : sections)
        rows += int(s.items.size());
    // The total is fixed, so a shortcut added to or removed from the dialog has to be counted here
    // too.
    EXPECT_EQ(rows, 52);
}

// Each kind of badge shows its own icon and label; the volume's number is not held at 100 as its bar is.
TEST(OnScreenFeedbackTest, EachBadgeShowsItsIconAndLabel)
{
    struct Case {
        FeedbackData data;
        const char* icon;
        const char* label;
    };
    // The louder icon begins at 0.5 exactly, and a volume that is not given counts as 0. A text or
    // icon in the data takes the place of the kind's own. The drawings below pick cases by index,
    // so a new case belongs at the end of the table or those indices have to follow.
    const Case cases[] = {
        {{FeedbackType::volume, 0.333, std::nullopt, std::nullopt}, "volume_down", "33%"},
        {{FeedbackType::volume, 0.5, std::nullopt, std::nullopt}, "volume_up", "50%"},
        {{FeedbackType::volume, 0.0, std::nullopt, std::nullopt}, "volume_off", "0%"},
        {{FeedbackType::volume, std::nullopt, std::nullopt, std::nullopt}, "volume_off", "0%"},
        {{FeedbackType::volume, 1.2, std::nullopt, std::nullopt}, "volume_up", "120%"},
        {{FeedbackType::speed, std::nullopt, std::nullopt, std::nullopt}, "speed", "1.0x"},
        {{FeedbackType::speed, std::nullopt, QStringLiteral("1.25x"), std::nullopt}, "speed", "1.25x"},
        {{FeedbackType::screenshot, std::nullopt, std::nullopt, std::nullopt}, "camera_alt", "Screenshot saved"},
        {{FeedbackType::screenshot, std::nullopt, QStringLiteral("Failed"), QStringLiteral("error_outline")}, "error_outline", "Failed"},
        {{FeedbackType::frameStep, std::nullopt, std::nullopt, std::nullopt}, "skip_next", "Frame"},
        {{FeedbackType::frameStep, std::nullopt, std::nullopt, QStringLiteral("skip_previous")}, "skip_previous", "Frame"},
        {{FeedbackType::cinemaMode, 1.0, std::nullopt, std::nullopt}, "theaters", "Cinema Mode"},
        {{FeedbackType::cinemaMode, 0.0, std::nullopt, std::nullopt}, "theaters", "Cinema Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(OnScreenFeedback::iconOf(c.data), QString::fromUtf8(c.icon));
        EXPECT_EQ(OnScreenFeedback::labelOf(c.data), QString::fromUtf8(c.label));
    }
    // Each kind as it looks once it has grown in, in both themes and both reading directions.
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            QWidget sheet;
            sheet.setStyleSheet(QStringLiteral("background: #3a4a5a;"));
            auto* column = new QVBoxLayout(&sheet);
            QList<OnScreenFeedback*> badges;
            // One case for each look: volume, speed, a failed screenshot, a step back, and cinema
            // mode on and off. The first gets 160 px of height where the others have 60.
            for (int i : {0, 6, 8, 10, 11, 12}) {
                auto* badge = new OnScreenFeedback(&sheet);
                badge->setFixedSize(480, i == 0 ? 160 : 60);
                column->addWidget(badge);
                badges << badge;
                badge->show(cases[i].data);
            }
            sheet.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
            QElapsedTimer grown;
            grown.start();
            // Waits by the clock and not for a signal, so that the event loop keeps turning and
            // the badges' growing in can run to its end before the grab.
            ASSERT_TRUE(QTest::qWaitFor([&] { return grown.elapsed() >= 200; }, 2000));
            EXPECT_TRUE(sheet.grab().save(shots + QStringLiteral("/feedback-") + language + QLatin1Char('-') + name +
                                          QStringLiteral(".png")));
        }
    }
    // Theme and direction are settings of the whole application, so both are put back for the
    // tests that run after this one.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// A frame step's badge points the way the seek bar runs: in a right-to-left layout the icon is
// the mirror image of its left-to-right one, standing at the reading start of the badge.
TEST(OnScreenFeedbackTest, AFrameStepPointsTheWayTheSeekBarRuns)
{
    // Draws one frame-step badge in the given direction and returns a 32 px square cut out around
    // its icon. The direction is set first, so the badge is built under it.
    const auto grown = [](Qt::LayoutDirection direction, const QString& icon) {
        QGuiApplication::setLayoutDirection(direction);
        OnScreenFeedback badge;
        badge.setFixedSize(240, 60);
        badge.show(FeedbackData{FeedbackType::frameStep, std::nullopt, std::nullopt, icon});
        QElapsedTimer clock;
        clock.start();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns an image.
        EXPECT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 200; }, 2000));
        QImage drawn(badge.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::black);
        badge.render(&drawn);
        const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
        QDir().mkpath(shots);
        drawn.save(shots + QStringLiteral("/feedback-frame-") + icon + (direction == Qt::RightToLeft ? QStringLiteral("-rtl.png") : QStringLiteral("-ltr.png")));
        // The icon's box: 20 px in from the badge's reading start, as wide as the label allows.
        QFont font = badge.font();
        // Size and weight have to match the badge's own label, since the icon's place is worked
        // out from the label's width; a different font would move the cut-out off the icon.
        font.setPixelSize(18);
        font.setBold(true);
        // The icon's 24 px, a gap of 8, the label, and 20 px of padding on each side make up the
        // badge's drawn width.
        const double width = 24 + 8 + QFontMetricsF(font).horizontalAdvance(OnScreenFeedback::labelOf(FeedbackData{FeedbackType::frameStep, std::nullopt, std::nullopt, icon})) + 40;
        // The drawn part is centred at 120 in the 240 px widget. With a label of 56 px the width
        // is 128, so the icon starts at 120 - 64 + 20 = 76 left to right, and at 120 + 64 - 20 -
        // 24 = 140 right to left.
        const int left = int(std::floor(direction == Qt::RightToLeft ? 120 + width / 2 - 20 - 24 : 120 - width / 2 + 20));
        // Four extra pixels on each side of the icon give the comparison below room to shift
        // without leaving the image.
        return drawn.copy(left - 4, 30 - 16, 32, 32);
    };
    // The closest the two drawings come when one is moved up to two pixels either way, so that
    // where the half pixels of the badge's centring fall does not count.
    const auto difference = [](const QImage& a, const QImage& b) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int dx = -2; dx <= 2; ++dx) {
            qint64 sum = 0;
            for (int y = 4; y < a.height() - 4; ++y)
                for (int x = 4; x < a.width() - 4; ++x)
                    sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x + dx, y)));
            best = std::min(best, sum);
        }
        return best;
    };
    for (const QString& icon : {QStringLiteral("skip_next"), QStringLiteral("skip_previous")}) {
        SCOPED_TRACE(icon.toStdString());
        const QImage leftToRight = grown(Qt::LeftToRight, icon);
        const QImage rightToLeft = grown(Qt::RightToLeft, icon);
        // The first argument mirrors left to right, the second would turn the image upside down.
        const qint64 asMirror = difference(rightToLeft, leftToRight.mirrored(true, false));
        const qint64 asDrawn = difference(rightToLeft, leftToRight);
        // The mirrored icon has to fit more than four times better than the unmirrored one. The
        // strict comparison also fails when both sums are 0, so two empty cut-outs cannot pass.
        EXPECT_LT(asMirror * 4, asDrawn) << "mirrored " << asMirror << ", as drawn " << asDrawn;
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The header's close button and the footer's button both close the dialog; in each look it shows
// its two dividers and bordered sections.
TEST(KeyboardShortcutsDialogTest, TheHeaderAndTheFooterCloseTheDialog)
{
    // Each button gets a dialog of its own, because the first click already closes it.
    for (const QString& button : {QStringLiteral("keyboard_shortcuts_close"), QStringLiteral("keyboard_shortcuts_done")}) {
        KeyboardShortcutsDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.findChildren<QFrame*>(QStringLiteral("keyboard_shortcuts_divider")).size(), 2);
        // One frame for each of the fourteen sections that the section list returns, so none is
        // lost between the list and the window.
        EXPECT_EQ(dialog.findChildren<QFrame*>(QStringLiteral("shortcut_section")).size(), 14);
        EXPECT_LE(dialog.maximumWidth(), 680);
        EXPECT_LE(dialog.maximumHeight(), 760);
        auto* target = dialog.findChild<QAbstractButton*>(button);
        ASSERT_NE(target, nullptr);
        target->click();
        // The dialog has to be gone when click() returns, as no event loop runs between the two.
        EXPECT_FALSE(dialog.isVisible()) << button.toStdString();
    }
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        // Language, direction and theme are set before the dialog is built, so its texts and
        // layout come out in them from the start. The four combinations give four pictures with
        // names of their own.
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            KeyboardShortcutsDialog dialog;
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("/shortcuts-") + language + QLatin1Char('-') + name +
                                           QStringLiteral(".png")));
        }
    }
    // All three settings outlive the dialog and are shared by the whole program, so theme,
    // direction and language each go back to what the other tests expect.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

} // namespace

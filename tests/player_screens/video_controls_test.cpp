// The video controls as the user meets them over a playing file: hidden bars that still answer
// clicks, the cursor in fullscreen, the long press at double speed, the chapter panel, and a
// queue watched in fullscreen.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/navigation/full_page_navigator.h"
#include "core/widgets/adaptive_video_output.h"
#include "core/providers/provider_container.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/providers/player_state_notifiers.h"
#include "features/player/presentation/screens/player_screens_impl.h"
#include "features/player/presentation/screens/video_player_screen.h"
#include "features/player/presentation/widgets/subtitle_menu_button.h"
#include "features/player/presentation/widgets/video_controls/video_controls.h"
#include "support/player_screen_fixture.h"
#include "support/test_paths.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

using VideoControlsTest = PlayerScreenFixture;

// A point of a widget in its window's coordinates, where a real pointer would press.
QPoint inWindow(const QWidget* widget, QPoint local)
{
    // The clicks in these tests go to the window, so a widget's own point has to be shifted by its
    // place there: the centre (20, 20) of a button that stands at (600, 10) becomes (620, 30).
    return widget->mapTo(widget->window(), local);
}

// Sends the click to the native window instead of the widget, so Qt's own hit test picks the
// receiver. A widget lying over the target, or a hidden target, makes the click miss it, which a
// click sent straight to the widget would not show. The window must already have been shown, as it
// has no window handle before.
void clickThroughWindow(QWidget* target)
{
    QTest::mouseClick(target->window()->windowHandle(), Qt::LeftButton, {}, inWindow(target, target->rect().center()));
}

// Drives the bars through their provider and waits for the fade, then checks that the invisible
// close button still takes a click that passes through the window's hit test.
TEST_F(VideoControlsTest, HiddenBarsFadeOutButTheirButtonsStillAnswerClicks)
{
    auto screen = openVideo(videoDownload(61));
    VideoControls* controls = screen->controls();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->findChild<QToolButton*>(QStringLiteral("video_player_chapters_button")), nullptr)
        << "a file without chapters has no chapters button";
    EXPECT_EQ(controls->chapterPanel(), nullptr);

    container.read(showControlsProvider).set(false);
    // Comparing with exactly 0.0 waits for the end of the fade, not for some point within it. The
    // offset is read right after without another wait, so it has to be final at the same moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls->barsOpacity() == 0.0; }, 5000)) << "the bars fade out";
    // The offset is rounded to whole pixels: a height of 360 gives 7.2 and so 7, a height of 600
    // gives 12.
    EXPECT_EQ(controls->barsOffset(), int(std::lround(0.02 * controls->height()))) << "and slide down by 2 % of the height";
    auto* close = controls->findChild<QToolButton*>(QStringLiteral("video_player_close_button"));
    ASSERT_NE(close, nullptr);
    // isVisible() tells whether the widget is shown, whatever its opacity. Hiding the faded bar
    // for real would take its buttons out of the hit test, and the click below would land on what
    // lies beneath.
    EXPECT_TRUE(close->isVisible()) << "a hidden bar keeps its buttons in place";

    // The spy has to be connected before the click, or a signal sent during the click would go
    // uncounted. The wait after it allows for a close that finishes later.
    QSignalSpy finished(screen.get(), &FullPlayerScreen::finished);
    clickThroughWindow(close);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 5000)) << "the faded close button still closes";
}

// Checks both the controls' own flag and the real cursor shape, so neither can change without the
// other.
TEST_F(VideoControlsTest, InFullscreenTheCursorHidesUntilThePointerMoves)
{
    auto screen = openVideo(videoDownload(62));
    VideoControls* controls = screen->controls();
    QWindow* window = screen->windowHandle();
    // A quarter across and half way down: in controls of 640 by 360 this is (160, 180), a point
    // over the picture.
    const QPoint middle = inWindow(controls, QPoint(controls->width() / 4, controls->height() / 2));

    // Fullscreen is set before the pointer moves, so the rest that follows this movement is spent
    // in fullscreen from its start.
    container.read(isFullscreenProvider).set(true);
    QTest::mouseMove(window, middle);
    // The ten seconds are an upper limit: qWaitFor returns as soon as its condition holds, and
    // runs the event loop meanwhile so that timers can fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controls->cursorVisible(); }, 10000)) << "the cursor hides after a rest in fullscreen";
    EXPECT_EQ(controls->cursor().shape(), Qt::BlankCursor);

    // The new point differs from the last one, so this counts as a real movement and not as a
    // repeat at the same place.
    QTest::mouseMove(window, middle + QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controls->cursorVisible(); }, 5000)) << "a movement brings it back";
    EXPECT_EQ(controls->cursor().shape(), Qt::ArrowCursor);
}

// Holds the left button on the picture and follows three things through the hold and its release:
// the boost flag, the speed in the provider and the badge.
TEST_F(VideoControlsTest, ALongPressPlaysAtDoubleSpeedUntilReleased)
{
    auto screen = openVideo(videoDownload(63));
    VideoControls* controls = screen->controls();
    QWindow* window = screen->windowHandle();
    // Starting from 1.5 tells a true restore from a plain reset: a release that fell back to
    // normal speed would leave 1.0 and fail the check at the end.
    controls->changeSpeed(1.5);
    auto* badge = controls->findChild<QLabel*>(QStringLiteral("video_player_speed_boost_badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());

    const QPoint picture = inWindow(controls, QPoint(controls->width() / 4, controls->height() / 2));
    // Press and release are sent separately. The wait between them runs the event loop with the
    // button still down, which lets the hold be recognised as a long press.
    QTest::mousePress(window, Qt::LeftButton, {}, picture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls->speedBoosted(); }, 5000)) << "the hold boosts the speed";
    EXPECT_DOUBLE_EQ(container.read(playbackSpeedProvider).value(), 2.0);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("⏩ 2x"));

    // The checks after the release do not wait, so the speed, the flag and the badge must all be
    // back by the time the release event has been handled.
    QTest::mouseRelease(window, Qt::LeftButton, {}, picture);
    EXPECT_FALSE(controls->speedBoosted());
    EXPECT_DOUBLE_EQ(container.read(playbackSpeedProvider).value(), 1.5) << "the release restores the speed before the hold";
    EXPECT_FALSE(badge->isVisible());
    EXPECT_TRUE(container.read(showControlsProvider).value()) << "a hold is no click: the bars stay";
}

// Walks the panel through its life: opened by the button, marking the current chapter, seeking
// from a row, and closed by its own button. The panel's visibility and its provider are checked
// together at both ends.
TEST_F(VideoControlsTest, TheChaptersButtonOpensAPanelWhoseRowsSeek)
{
    Localization::instance().load(QStringLiteral("en"));
    DownloadEntity d = videoDownload(64);
    // Chapter times are in seconds, while the player reports milliseconds: the 60.0 of the last
    // chapter is the 60000 awaited after the click on its row. The chapters must be in the entity
    // before the screen opens, because the button is looked up right after and a file without
    // chapters has none.
    d.chaptersJson = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"title", "Opening"}, {"startTime", 0.0}, {"endTime", 30.0}},
                                                                QJsonObject{{"title", "Middle"}, {"startTime", 30.0}, {"endTime", 60.0}},
                                                                QJsonObject{{"title", "Ending"}, {"startTime", 60.0}, {"endTime", 100.0}}})
                                           .toJson());
    auto screen = openVideo(d);
    VideoControls* controls = screen->controls();
    auto* button = controls->findChild<QToolButton*>(QStringLiteral("video_player_chapters_button"));
    ASSERT_NE(button, nullptr);
    // 31 seconds lies one second into the second chapter, which runs from 30 to 60. So row 1 must
    // be the current one and rows 0 and 2 must not.
    container.read(playerPositionProvider).set(31s);

    clickThroughWindow(button);
    QFrame* panel = controls->chapterPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 5000));
    EXPECT_TRUE(container.read(chaptersPanelOpenProvider).value());
    EXPECT_EQ(panel->width(), 280);
    // Both values are the last pixel inside the rectangle, left + width - 1, in the controls'
    // coordinates. In controls 640 wide, a panel of 280 starts at 360 and both right edges are
    // 639.
    EXPECT_EQ(panel->geometry().right(), controls->rect().right()) << "the panel covers the right edge";
    EXPECT_EQ(panel->height(), controls->height());
    for (int i = 0; i < 3; ++i) {
        auto* row = panel->findChild<QWidget*>(QStringLiteral("video_player_chapter_%1").arg(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->property("current").toBool(), i == 1) << "row " << i;
        // Every row holds the playing marker and only its visibility differs, so the lookup has to
        // succeed for the rows that are not current as well.
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("chapter_playing"))->isVisible(), i == 1) << "row " << i;
    }

    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    // QPixmap::save creates no folders and returns false when it cannot write, so the path has to
    // exist before the picture is saved.
    QDir().mkpath(shots);
    EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/chapter-panel.png")));

    QWidget* ending = panel->findChild<QWidget*>(QStringLiteral("video_player_chapter_2"));
    clickThroughWindow(ending);
    // A seek need not land on the exact millisecond, and the position may move on before it is
    // read. Positions from 58501 to 61499 pass, while the starts of the other chapters, 0 and
    // 30000, are far outside.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::llabs(screen->player()->positionMs() - 60000) < 1500; }, 10000))
        << "the row seeks to its chapter, stood at " << screen->player()->positionMs();
    EXPECT_TRUE(panel->isVisible()) << "a click on the panel is the panel's";

    // The close button is pressed last, since the row click before it must leave the panel open.
    // Both checks follow without a wait, so the provider and the panel must change within the
    // click.
    clickThroughWindow(panel->findChild<QToolButton*>(QStringLiteral("video_player_chapter_panel_close")));
    EXPECT_FALSE(container.read(chaptersPanelOpenProvider).value());
    EXPECT_FALSE(panel->isVisible());
}

// Follows the display lock through one change from playing to paused, using the real play/pause
// button.
TEST_F(VideoControlsTest, ThePlayingVideoKeepsTheDisplayAwake)
{
    auto screen = openVideo(videoDownload(65), true);
    auto* output = screen->findChild<AdaptiveVideoOutput*>();
    ASSERT_NE(output, nullptr);
    // Playback is awaited on its own first, so a file that does not start fails here and is not
    // mistaken for a missing display lock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->playing(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return output->keepsDisplayAwake(); }, 5000)) << "while it plays";
    clickThroughWindow(screen->controls()->findChild<QToolButton*>(QStringLiteral("video_player_play_pause")));
    // The engine reports the pause some time after the click and the output may follow later
    // still, so each gets its own wait, in that order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->player()->playing(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !output->keepsDisplayAwake(); }, 5000)) << "a paused video lets the display sleep";
}

// Plays the host window itself, starts a queue of two in fullscreen and skips to the second item.
// The page may change; the window and the fullscreen provider must not.
TEST_F(VideoControlsTest, AQueueWatchedInFullscreenStaysFullscreenAtTheNextItem)
{
    QWidget window;
    window.resize(640, 360);
    FullPageNavigator& pages = container.read(fullPageNavigatorProvider);
    // The test is the page host here: it puts each pushed page into its window and fills it.
    // setParent() hides a widget, so show() has to come last. As a child of the window the page is
    // also deleted with it, if it lives that long.
    QObject::connect(&pages, &FullPageNavigator::pushRequested, &window, [&window](QWidget* page) {
        page->setParent(&window);
        page->setGeometry(window.rect());
        page->show();
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The window goes fullscreen before any screen is opened. The test leaves the provider alone,
    // so the true expected from it further down has to come from the window's state.
    window.showFullScreen();
    ASSERT_TRUE(window.isFullScreen());

    const DownloadEntity first = videoDownload(71, QStringLiteral("First.mp4"));
    const DownloadEntity second = videoDownload(72, QStringLiteral("Second.mp4"));
    // The queue is set before the screen opens, with index 0 on the same entity that is launched,
    // so the step to the next item leads to the second.
    container.read(playbackQueueProvider).setQueue({first, second}, 0);
    PlayerScreensImpl screens(container);
    // QPointer turns null when its page is deleted. The waits below test it before each use,
    // because a replaced screen can go away while the event loop runs.
    QList<QPointer<VideoPlayerScreen>> opened;
    // Each opened page's running page transition, as long as it lasts (0 for none).
    QList<int> transitions;
    QObject::connect(&screens, &PlayerScreensImpl::pageOpened, &window, [&opened, &transitions](QWidget* page) {
        opened << qobject_cast<VideoPlayerScreen*>(page);
        // Searching direct children only keeps an animation that belongs to a widget deeper inside
        // the page from being taken for the page's own transition.
        const auto* fade = page->findChild<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        // A length is recorded only while the animation runs and the page carries a graphics
        // effect. It is taken at the moment of opening, because later the transition would be over
        // and would read 0.
        transitions << (fade && fade->state() == QAbstractAnimation::Running && page->graphicsEffect() ? fade->totalDuration() : 0);
    });
    PlayerScreenLaunch launch;
    launch.download = first;
    // The call itself starts the coroutine, which runs until it first has to wait. The page is
    // opened within that stretch, so the next check can expect it without a wait. The task is held
    // in a variable and not awaited, as the test has to go on working with the open screen.
    QCoro::Task<std::optional<PlayerHandoffResult>> watching = screens.openVideoPlayerScreen(launch);
    Q_UNUSED(watching);
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.first() && opened.first()->isLoaded(); }, 20000));
    ASSERT_TRUE(container.read(isFullscreenProvider).value()) << "the screen reads the window's fullscreen";

    opened.first()->skipNext();
    // The second page arriving is not enough: the first must also have been hidden, so that two
    // screens are not left showing over each other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2 && opened.first() && !opened.first()->isVisible(); }, 20000))
        << "the next item's screen replaces the first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.last() && opened.last()->isLoaded(); }, 20000));
    EXPECT_EQ(opened.last()->download().id, second.id);
    // The first screen opens without a transition and gives 0; the second one, reached through the
    // queue, gives 250.
    EXPECT_EQ(transitions, (QList<int>{0, 250})) << "the next item's screen comes in with the 250 ms page transition";
    // The effect leaves the page when the transition ends, so its absence marks the moment from
    // which the final position can be checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.last() && !opened.last()->graphicsEffect(); }, 5000));
    EXPECT_EQ(opened.last()->pos(), QPoint(0, 0)) << "and ends in its place";
    EXPECT_TRUE(window.isFullScreen()) << "the window stays fullscreen across the queue step";
    EXPECT_TRUE(container.read(isFullscreenProvider).value());
}

// F and Escape act on the window the screen is in, also while another window is in front.
TEST_F(VideoControlsTest, FullscreenIsTheScreensOwnWindowsWhicheverWindowIsActive)
{
    QWidget window;
    window.resize(640, 360);
    FullPageNavigator& pages = container.read(fullPageNavigatorProvider);
    QObject::connect(&pages, &FullPageNavigator::pushRequested, &window, [&window](QWidget* page) {
        page->setParent(&window);
        page->setGeometry(window.rect());
        page->show();
    });
    window.show();
    // A second top-level window with no tie to the first. It can hold the activation while the
    // screen stays in the other window.
    QWidget other;
    other.resize(300, 200);
    other.show();
    PlayerScreensImpl screens(container);
    QPointer<VideoPlayerScreen> opened;
    QObject::connect(&screens, &PlayerScreensImpl::pageOpened, &window,
                     [&opened](QWidget* page) { opened = qobject_cast<VideoPlayerScreen*>(page); });
    PlayerScreenLaunch launch;
    launch.download = videoDownload(91);
    QCoro::Task<std::optional<PlayerHandoffResult>> watching = screens.openVideoPlayerScreen(launch);
    Q_UNUSED(watching);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened && opened->isLoaded(); }, 20000));
    // The other window is activated after the screen has loaded, so that opening the screen cannot
    // take the activation back before the keys are sent.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    // The key goes straight to the screen's widget, so it arrives although its window is not the
    // active one. Code that asked for the active window would turn the other window fullscreen,
    // which the check on it would catch.
    QTest::keyClick(opened.data(), Qt::Key_F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }, 5000));
    EXPECT_FALSE(other.isFullScreen());
    EXPECT_TRUE(container.read(isFullscreenProvider).value());
    QTest::keyClick(opened.data(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreen(); }, 5000));
    EXPECT_FALSE(other.isFullScreen());
}

// Follows one screen through growing, closing and then opening without animations. The curtain is
// the visible sign of a running animation: present while it runs, absent otherwise.
TEST_F(VideoControlsTest, TheScreenExpandedFromTheMiniPlayerGrowsFromTheCornerAndGoesBackThere)
{
    QWidget window;
    window.resize(640, 360);
    window.setStyleSheet(QStringLiteral("background: #2a6"));
    window.setAutoFillBackground(true);
    FullPageNavigator& pages = container.read(fullPageNavigatorProvider);
    QObject::connect(&pages, &FullPageNavigator::pushRequested, &window, [&window](QWidget* page) {
        page->setParent(&window);
        page->setAutoFillBackground(true);
        page->setGeometry(window.rect());
        page->show();
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    PlayerScreensImpl screens(container);
    QList<QPointer<VideoPlayerScreen>> opened;
    QObject::connect(&screens, &PlayerScreensImpl::pageOpened, &window,
                     [&opened](QWidget* page) { opened << qobject_cast<VideoPlayerScreen*>(page); });
    // The curtain is looked up anew at each call and not kept, because it goes away when it has
    // run. Null therefore means that no growth or shrinking is under way. It is a direct child of
    // the window, beside the page and not in it.
    const auto curtain = [&] { return window.findChild<CornerGrowthCurtain*>(QString(), Qt::FindDirectChildrenOnly); };

    // The override forces animations on, so the result does not depend on the setting of the
    // desktop the test runs on.
    DesktopAppearance::instance().setAnimationsDisabledOverride(false);
    PlayerScreenLaunch launch;
    launch.download = videoDownload(81);
    launch.growFromCorner = true;
    QCoro::Task<std::optional<PlayerHandoffResult>> watching = screens.openVideoPlayerScreen(launch);
    Q_UNUSED(watching);
    ASSERT_EQ(opened.size(), 1);
    // The live page is in its place at once; its picture does the growing over it, from the start.
    EXPECT_EQ(opened.first()->geometry(), window.rect());
    ASSERT_NE(curtain(), nullptr);
    EXPECT_FALSE(curtain()->isLeaving());
    // No event loop has run since the screen was opened, so the animation cannot have advanced and
    // the progress is still exactly 0.
    EXPECT_DOUBLE_EQ(curtain()->progress(), 0.0);
    // The curtain lies over a page that is already live, so mouse events have to pass through it
    // to that page.
    EXPECT_TRUE(curtain()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The wait also ends when the curtain is gone, which can happen on a slow machine that jumps
    // past the middle of the growth. The picture is then skipped and the test goes on.
    if (QTest::qWaitFor([&] { return !curtain() || curtain()->progress() > 0.3; }, 5000) && curtain()) {
        const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
        QDir().mkpath(shots);
        window.grab().save(shots + QStringLiteral("/expand-growing.png"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return curtain() == nullptr; }, 5000)) << "the curtain goes once it has run";
    EXPECT_EQ(opened.first()->geometry(), window.rect());

    // Closing sends the page back to the corner, shrinking as it fades.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.first() && opened.first()->isLoaded(); }, 20000));
    QCoro::Task<> closing = opened.first()->closeScreen();
    Q_UNUSED(closing);
    // Closing is a coroutine and may have work to do before the page leaves, so the curtain is
    // awaited here, unlike at opening, where it must be there at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return curtain() != nullptr; }, 20000));
    EXPECT_TRUE(curtain()->isLeaving());
    EXPECT_TRUE(QTest::qWaitFor([&] { return curtain() == nullptr; }, 5000));

    // Without animations the screen is simply there, and simply gone.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    // The same launch is used again, still asking to grow from the corner. Only the override
    // differs, so a missing curtain shows that the setting wins over the request.
    QCoro::Task<std::optional<PlayerHandoffResult>> again = screens.openVideoPlayerScreen(launch);
    Q_UNUSED(again);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(curtain(), nullptr);
    // An empty override gives the choice back to the desktop's setting. The close below may
    // therefore run with or without an animation, and the last check asks only that the screen
    // goes.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.last() && opened.last()->isLoaded(); }, 20000));
    QCoro::Task<> closed = opened.last()->closeScreen();
    Q_UNUSED(closed);
    // A deleted screen and a hidden one both count as gone. The pointer is tested first, as the
    // screen may be deleted while waiting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.last() || !opened.last()->isVisible(); }, 20000));
}

} // namespace

namespace {

// The speed sheet offers five chips, the one within 0.01 of the speed chosen; a chip sets its speed
// and closes the sheet, a press on the backdrop closes it without a change.
TEST_F(VideoControlsTest, TheSpeedSheetChoosesOneOfFiveChipsAndClosesOnTheBackdrop)
{
    auto screen = openVideo(videoDownload(71));
    VideoControls* controls = screen->controls();
    struct Case {
        double speed;
        QString chosen;
    };
    // 1.005 is 0.005 away from 1 and still chooses that chip; 1.1 is 0.1 away from the nearest and
    // chooses none, which the empty string stands for.
    for (const Case& c : {Case{1.0, QStringLiteral("1")}, Case{1.005, QStringLiteral("1")}, Case{1.1, QString()},
                          Case{1.5, QStringLiteral("1.5")}}) {
        container.read(playbackSpeedProvider).set(c.speed);
        controls->findChild<QToolButton*>(QStringLiteral("video_player_speed_button"))->click();
        // The sheet is fetched again in every round, since controls->speedSheet() goes back to
        // null once it has closed and an old pointer must not be used.
        QWidget* sheet = controls->speedSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        QStringList chips;
        QStringList chosen;
        for (QPushButton* chip : sheet->findChildren<QPushButton*>()) {
            chips << chip->text();
            // The speed is read from the part of the object name after the last underscore, so
            // "video_player_speed_chip_1.5" gives "1.5". This does not depend on how the chip's
            // text is written.
            if (chip->isChecked())
                chosen << chip->objectName().section(QLatin1Char('_'), -1);
        }
        EXPECT_EQ(chips.size(), 5) << chips.join(QLatin1Char(' ')).toStdString();
        // No chosen chip must compare with an empty list; a list holding one empty string would
        // not be equal to it.
        EXPECT_EQ(chosen, c.chosen.isEmpty() ? QStringList{} : QStringList{c.chosen}) << c.speed;
        // The backdrop above the panel closes it and leaves the speed.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 4));
        EXPECT_TRUE(QTest::qWaitFor([&] { return controls->speedSheet() == nullptr; }, 2000));
        // Closing must not round the speed to the chosen chip either: after the second case it is
        // still 1.005 and not 1.
        EXPECT_DOUBLE_EQ(container.read(playbackSpeedProvider).value(), c.speed);
    }
    controls->findChild<QToolButton*>(QStringLiteral("video_player_speed_button"))->click();
    controls->speedSheet()->findChild<QPushButton*>(QStringLiteral("video_player_speed_chip_2"))->click();
    // The provider holds the new speed as soon as the chip is clicked, while the engine takes it
    // over later and is awaited on the next line.
    EXPECT_DOUBLE_EQ(container.read(playbackSpeedProvider).value(), 2.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->player()->rate() == 2.0; }, 5000)) << "the engine plays at it";
    EXPECT_EQ(controls->speedSheet(), nullptr);

    // The sheet over the screen in each look.
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // Two languages by two themes give four pictures. The reading direction is set along with the
    // language, so that the Arabic ones are laid out from the right.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                          std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
            AppTheme::install(*qApp, theme);
            controls->openSpeedSheet();
            // A short run of the event loop lets pending layout and style changes settle before
            // the picture is taken.
            QTest::qWait(50);
            EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/speed-sheet-") + language + QLatin1Char('-') + name +
                                            QStringLiteral(".png")));
            controls->closeSpeedSheet();
        }
    }
    // Theme, reading direction and language belong to the whole application, so they are put back
    // for the tests that run after this one in the same process.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

// The settings menu offers the speeds as they are written ("0.25x" ... "2.0x"), normal speed by its
// name, and ticks the one playing; in each look and in Arabic.
TEST_F(VideoControlsTest, TheSettingsMenuWritesEachSpeedAsItReads)
{
    auto screen = openVideo(videoDownload(71));
    VideoControls* controls = screen->controls();
    container.read(playbackSpeedProvider).set(1.5);
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    struct Look {
        const char* language;
        const char* name;
        AppThemeData theme;
    };
    for (const Look& look : {Look{"en", "light", AppTheme::lightTheme()}, Look{"en", "dark", AppTheme::darkTheme()},
                             Look{"ar", "light", AppTheme::lightTheme()}}) {
        const QString language = QString::fromLatin1(look.language);
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.theme);
        QStringList speeds;
        QStringList ticked;
        // The menu holds up the click until it is closed, so the checks have to be queued before
        // the click. The timer fires inside the menu's own event loop, when the menu is the active
        // popup. The lambda can use the local lists by reference because the click returns only
        // after it has run.
        QTimer::singleShot(0, screen.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failed ASSERT leaves only the lambda, not the test. The lists then stay empty and
            // the comparisons after the click fail as well.
            ASSERT_NE(menu, nullptr);
            const QList<QAction*> actions = menu->actions();
            // The entries between the speed heading and the first separator.
            for (qsizetype i = 1; i < actions.size() && !actions.at(i)->isSeparator(); ++i) {
                speeds << actions.at(i)->text();
                if (actions.at(i)->isChecked())
                    ticked << actions.at(i)->text();
            }
            menu->grab().save(shots + QStringLiteral("/settings-menu-speeds-") + language + QLatin1Char('-') +
                              QLatin1String(look.name) + QStringLiteral(".png"));
            // Closing the menu ends its event loop and lets the click below return; without it the
            // test would hang there.
            menu->close();
        });
        controls->findChild<QToolButton*>(QStringLiteral("video_player_settings_button"))->click();
        // The name for normal speed is looked up after the language was loaded, so the Arabic
        // round expects the Arabic word while the numbers stay the same.
        EXPECT_EQ(speeds, (QStringList{QStringLiteral("0.25x"), QStringLiteral("0.5x"), QStringLiteral("0.75x"),
                                       l10n(QStringLiteral("player.speedNormal")), QStringLiteral("1.25x"),
                                       QStringLiteral("1.5x"), QStringLiteral("2.0x")}))
            << look.language << " " << look.name;
        EXPECT_EQ(ticked, QStringList{QStringLiteral("1.5x")});
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

// A wide bar spreads its buttons with free space before the speed; a narrow one keeps a fixed gap
// and scrolls sideways, and the top bar's actions keep their settings and overflow menus in view in
// both reading directions.
TEST_F(VideoControlsTest, TheButtonRowsSpreadInAWideBarAndScrollInANarrowOne)
{
    auto screen = openVideo(videoDownload(66));
    VideoControls* controls = screen->controls();
    auto* row = controls->findChild<QScrollArea*>(QStringLiteral("video_player_button_row"));
    auto* actions = controls->findChild<QScrollArea*>(QStringLiteral("video_player_top_actions"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(actions, nullptr);
    auto* subtitles = controls->findChild<SubtitleMenuButton*>();
    auto* speed = controls->findChild<QToolButton*>(QStringLiteral("video_player_speed_button"));
    auto* fullscreen = controls->findChild<QToolButton*>(QStringLiteral("video_player_fullscreen_button"));
    auto* more = controls->findChild<QToolButton*>(QStringLiteral("video_player_more_button"));
    ASSERT_TRUE(subtitles && speed && fullscreen && more);
    EXPECT_TRUE(fullscreen->text().isEmpty() && !fullscreen->icon().isNull()) << "a drawn icon, not a glyph";
    // The room between the subtitles button and the speed button, whichever way the row reads.
    const auto gap = [&] {
        // Both rectangles are taken in the coordinates of the row's content, so scrolling the row
        // does not change the gap.
        const QRect a(subtitles->mapTo(row->widget(), QPoint(0, 0)), subtitles->size());
        const QRect b(speed->mapTo(row->widget(), QPoint(0, 0)), speed->size());
        // QRect::right() is the last pixel inside, hence the extra 1: a button from 0 to 39 and
        // another starting at 64 leave 64 - 39 - 1 = 24 free pixels. The second form serves the
        // mirrored row, where the speed button stands on the left.
        return b.left() > a.right() ? b.left() - a.right() - 1 : a.left() - b.right() - 1;
    };
    const auto moreInView = [&] {
        // Mapping to the viewport takes the scroll position into account. The whole button has to
        // be inside, so one that is cut off at the edge does not count.
        const QRect shown = QRect(more->mapTo(actions->viewport(), QPoint(0, 0)), more->size());
        return actions->viewport()->rect().contains(shown);
    };

    screen->resize(1100, 600);
    // Resizing lays the row out later, so the wait asks for both signs of the wide form: the
    // compact flag gone and the free space actually there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controls->buttonRowCompact() && gap() > 200; }, 5000)) << gap();
    EXPECT_LE(row->widget()->width(), row->viewport()->width()) << "a wide row does not scroll";
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // The bars may have been hidden by now, so they are shown again before the picture is taken.
    controls->showControls();
    EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/button-rows-wide.png")));
    // Icon buttons are 40 by 40 with 20 px icons; the row's play/pause always wears the active
    // look (a wash of the accent behind it), its neighbours do not.
    for (const char* name : {"video_player_play_pause", "video_player_next_button", "video_player_rewind_button",
                             "video_player_fullscreen_button", "video_player_settings_button"}) {
        auto* button = controls->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->size(), QSize(40, 40)) << name;
        EXPECT_EQ(button->iconSize(), QSize(20, 20)) << name;
    }
    // The button is drawn on a transparent image, so an alpha of 0 means that nothing was painted
    // at that point. (20, 4) is in the middle near the top of the 40 by 40 button; the 20 px icon,
    // when centred, covers 10 to 29, so the sample shows the background and not the icon.
    const auto washAt = [](QToolButton* button) {
        QImage drawn(button->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        button->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return drawn.pixelColor(20, 4);
    };
    const QColor active = washAt(controls->findChild<QToolButton*>(QStringLiteral("video_player_play_pause")));
    const QColor plain = washAt(controls->findChild<QToolButton*>(QStringLiteral("video_player_next_button")));
    const QColor accent = QColor::fromRgba(AppTheme::installed().scheme.primary);
    EXPECT_GT(active.alpha(), 0);
    // Painting a translucent colour and reading it back rounds each channel, so a difference of up
    // to 3 is allowed.
    EXPECT_NEAR(active.red(), accent.red(), 3);
    EXPECT_NEAR(active.green(), accent.green(), 3);
    EXPECT_NEAR(active.blue(), accent.blue(), 3);
    EXPECT_EQ(plain.alpha(), 0);

    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        screen->resize(380, 300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return controls->buttonRowCompact() && row->widget()->width() > row->viewport()->width(); }, 5000))
            << "the narrow row scrolls sideways";
        // The spacer has the layout's spacing on both sides, so that is added to the 24: with a
        // spacing of 4 the limit would be 32. The free space of the wide row, over 200, is far
        // beyond it.
        EXPECT_LE(std::abs(gap()), 24 + 2 * row->widget()->layout()->spacing()) << "a fixed gap of 24 replaces the free space, direction " << int(direction);
        // The place in view is checked instead of a scroll value, so the same test holds for both
        // directions. The message prints the position and the scroll range to show on a failure
        // which way the row stands.
        EXPECT_TRUE(QTest::qWaitFor(moreInView, 5000)) << "the overflow menu stays in view, direction " << int(direction)
            << " at " << more->mapTo(actions->viewport(), QPoint(0, 0)).x() << " of " << actions->viewport()->width() << " bar "
            << actions->horizontalScrollBar()->value() << "/" << actions->horizontalScrollBar()->maximum() << " content " << actions->widget()->width();
        EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/button-rows-narrow-") +
                                        (direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr")) + QStringLiteral(".png")));
        // Going back to the wide form makes the second direction pass through the change to the
        // narrow one again, instead of starting from a row that is already compact.
        screen->resize(1100, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controls->buttonRowCompact(); }, 5000));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The row reads from the right in Arabic, and so does the seek bar over it: an icon that points
// along the row turns with it, made once in one direction and turned by a live switch. Previous
// and next are mirrored; the ten-second steps trade drawings, which keeps their "10" readable;
// play, volume and fullscreen keep the way they are drawn.
TEST_F(VideoControlsTest, InARightToLeftRowTheStepIconsPointTheWayTheRowReads)
{
    // The direction is set before the screen is built, because the drawings recorded first are the
    // left-to-right ones that all later comparisons rest on.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    auto screen = openVideo(videoDownload(67));
    VideoControls* controls = screen->controls();
    // Renders the button's icon at a fixed size and pixel format, so two drawings can be compared
    // pixel by pixel. A missing button gives a null image.
    const auto drawing = [&](const QString& name) {
        auto* button = controls->findChild<QToolButton*>(name);
        return button ? button->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
    };
    enum class Turn { mirrored, traded, kept };
    struct Case {
        QString button;
        Turn turn;
        QString tradedWith;
    };
    const QList<Case> cases{
        {QStringLiteral("video_player_previous_button"), Turn::mirrored, {}},
        {QStringLiteral("video_player_next_button"), Turn::mirrored, {}},
        {QStringLiteral("video_player_rewind_button"), Turn::traded, QStringLiteral("video_player_forward_button")},
        {QStringLiteral("video_player_forward_button"), Turn::traded, QStringLiteral("video_player_rewind_button")},
        {QStringLiteral("video_player_play_pause"), Turn::kept, {}},
        {QStringLiteral("video_player_volume_button"), Turn::kept, {}},
        {QStringLiteral("video_player_fullscreen_button"), Turn::kept, {}},
    };
    // All drawings are recorded before the direction changes, since a traded icon is compared with
    // the left-to-right drawing of another button.
    QHash<QString, QImage> leftToRight;
    for (const Case& c : cases) {
        leftToRight.insert(c.button, drawing(c.button));
        // Two null images compare as equal, so without this check a missing button would pass as
        // one that keeps its drawing.
        ASSERT_FALSE(leftToRight.value(c.button).isNull()) << c.button.toStdString();
    }
    // The drawings are read again right after the switch, without running the event loop, so the
    // icons have to turn while the change itself is handled.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    for (const Case& c : cases) {
        const QImage before = leftToRight.value(c.button);
        const QImage after = drawing(c.button);
        switch (c.turn) {
        case Turn::mirrored:
            // A symmetric drawing equals its own mirror image and would pass the next check
            // without turning, so the two drawings must differ first.
            EXPECT_TRUE(after != before) << c.button.toStdString() << " points along the row";
            EXPECT_TRUE(after == before.mirrored(true, false).convertToFormat(QImage::Format_ARGB32)) << c.button.toStdString() << " is mirrored";
            break;
        case Turn::traded:
            EXPECT_TRUE(after != before) << c.button.toStdString() << " points along the row";
            // After the switch the rewind button must show what the forward button showed before
            // it, and the other way round.
            EXPECT_TRUE(after == leftToRight.value(c.tradedWith)) << c.button.toStdString() << " wears the other step's drawing";
            break;
        case Turn::kept: EXPECT_TRUE(after == before) << c.button.toStdString() << " keeps its drawing"; break;
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // One mirrored button stands for the way back: it must match its first drawing again, so a
    // second turn undoes the first and does not add to it.
    EXPECT_TRUE(drawing(QStringLiteral("video_player_next_button")) == leftToRight.value(QStringLiteral("video_player_next_button")))
        << "and turns back";
}

} // namespace

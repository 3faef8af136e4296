// The audio screen over a real song: the hand-off of its player to the mini player, the speed
// badge, the queue's buttons, the chapter menu and the buffering bar.
#include "core/l10n/localization.h"
#include "core/navigation/full_page_navigator.h"
#include "core/providers/provider_container.h"
#include "core/services/player_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/elided_label.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/providers/player_state_notifiers.h"
#include "features/player/presentation/screens/audio_player_screen/audio_player_screen.h"
#include "features/player/presentation/screens/player_screens_impl.h"
#include "features/player/data/player_prefs_service.h"
#include "support/await.h"
#include "support/player_screen_fixture.h"
#include "support/test_paths.h"
#include "support/when_shown.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSlider>
#include <QRegularExpression>
#include <QPainter>
#include <QTimer>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

// Exercises the audio screen with a real thirty-second MP3. The tests go both ways through the
// shared container: they set position, speed or queue there and look at the widgets, or press
// widgets and read the values back. open() returns once the song has loaded, so the steps after it
// meet a working player. The player manager holds players under names, which makes a hand-off
// visible: the player leaves "audio_81" and is found under "mini_audio_81". Theme, direction and
// language apply to the whole application, so tests that turn them put them back.
class AudioScreenTest : public PlayerScreenFixture {
protected:
    // The id sets the address and the name sets the file, so two songs can share one file. The
    // content is an MP3 whatever the ending, so "Notes.txt" is told apart by its name alone.
    DownloadEntity song(qint64 id, const QString& name = QStringLiteral("Song.mp3"))
    {
        const QString folder = env.path(QStringLiteral("songs"));
        QDir().mkpath(folder);
        const QString target = QDir(folder).filePath(name);
        // QFile::copy refuses to overwrite, and a second song of the same name can use the file
        // that is already there.
        if (!QFileInfo::exists(target))
            QFile::copy(TestMedia::mp3(30), target);
        return DownloadEntity::create(id, QStringLiteral("https://example.test/s/%1").arg(id), name, folder, DownloadStatus::completed,
                                      QStringLiteral("generic"), QDateTime(), QDateTime());
    }

    // Playback starts by itself, so a test may find the position moving. The screen belongs to the
    // caller, and destroying it is a step that several tests check.
    std::unique_ptr<AudioPlayerScreen> open(const DownloadEntity& d, int width = 800)
    {
        PlayerScreenLaunch launch;
        launch.download = d;
        launch.autoPlay = true;
        auto screen = std::make_unique<AudioPlayerScreen>(container, launch, PlayerScreenHooks{});
        screen->resize(width, 700);
        screen->show();
        // An EXPECT, because ASSERT cannot be used in a function that returns a value: a song that
        // fails to load is reported and the screen is returned regardless.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->isLoaded(); }, 20000));
        return screen;
    }

    // Gives null for an unknown name or a widget of another type, so callers test the pointer
    // before they use it.
    template <class W> W* child(QWidget& screen, const char* name) { return screen.findChild<W*>(QString::fromLatin1(name)); }

    // Sends the click to the window at the widget's centre, the way a real one arrives; a widget
    // covered by another would not receive it. A failed assertion leaves only this helper, and the
    // test goes on.
    void click(QWidget* target)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        QTest::mouseClick(target->window()->windowHandle(), Qt::LeftButton, {}, target->mapTo(target->window(), target->rect().center()));
    }
};

TEST_F(AudioScreenTest, TheMiniPlayerButtonHandsThePlayingPlayerToTheMiniPlayer)
{
    const DownloadEntity d = song(81);
    auto screen = open(d);
    // The hand-off is to be seen with sound running, so playback has to have begun before the
    // button is pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->player()->playing(); }, 5000));
    // This share keeps the object alive after the screen is gone, so it can still be asked whether
    // it was disposed.
    const std::shared_ptr<ShellMediaPlayer> player = screen->player();
    // Connected before the click, so the signal cannot be missed.
    QSignalSpy finished(screen.get(), &FullPlayerScreen::finished);

    click(child<QToolButton>(*screen, "audio_open_mini_player"));
    // The screen fades before it reports, so the signal arrives some time after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    // The result travels as the signal's first argument. Had it asked to resume, the opener and
    // the card would both lay claim to playback.
    EXPECT_FALSE(qvariant_cast<PlayerHandoffResult>(finished.first().first()).resume) << "the opener leaves playback to the card";
    const std::optional<MiniPlayerState>& card = container.read(miniPlayerStateProvider).value();
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->player, player);
    EXPECT_EQ(card->playerId, QStringLiteral("81"));
    EXPECT_TRUE(container.read(playbackSurfaceSessionProvider).state().owns(PlaybackSurfaceKind::miniPlayer, QStringLiteral("81")));

    // Destroying the screen is the real trial: a screen that still held the player would dispose
    // of it here.
    screen.reset();
    EXPECT_FALSE(player->isDisposed()) << "the card's player lives on";
    // The same object is now found under the mini player's name, and the screen's name is free
    // again.
    EXPECT_EQ(manager->player(QStringLiteral("mini_audio_81")), player);
    EXPECT_EQ(manager->player(QStringLiteral("audio_81")), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->playing(); }, 5000)) << "and keeps playing";
}

// Without animations the page goes at once.
TEST_F(AudioScreenTest, TheMiniPlayerTakesThePlayerAtOnceWhenTheDesktopAsksForNoAnimations)
{
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    // A shared pointer runs its deleter even for a null pointer, so the override is lifted when
    // this leaves scope, including when an assertion ends the test early.
    const std::shared_ptr<void> restore(nullptr, [](void*) { DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt); });
    auto screen = open(song(86));
    const std::shared_ptr<ShellMediaPlayer> player = screen->player();
    QSignalSpy finished(screen.get(), &FullPlayerScreen::finished);
    // Called directly instead of through the button. The coroutine runs at once up to its first
    // wait, so what it does before that is finished when the call returns.
    QCoro::Task<> opening = screen->openMiniPlayer();
    // No fade to wait for: the card has the player as soon as it is asked.
    ASSERT_TRUE(container.read(miniPlayerStateProvider).value().has_value());
    EXPECT_EQ(container.read(miniPlayerStateProvider).value()->player, player);
    // Lets the rest of the coroutine finish, after which the screen must have reported exactly
    // once.
    awaitTask(std::move(opening), 10s);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(qvariant_cast<PlayerHandoffResult>(finished.first().first()).resume);
}

// Closed while it fades for the card, the screen hands its result to its opener alone: the card
// does not take the player as well.
TEST_F(AudioScreenTest, AScreenClosedWhileItFadesKeepsItsPlayerFromTheMiniPlayer)
{
    auto screen = open(song(87));
    const std::shared_ptr<ShellMediaPlayer> player = screen->player();
    QSignalSpy finished(screen.get(), &FullPlayerScreen::finished);
    // Both coroutines are started before the event loop turns again, so the close arrives while
    // the first is still waiting for its fade.
    QCoro::Task<> opening = screen->openMiniPlayer();
    QCoro::Task<> closing = screen->closeScreen();
    Q_UNUSED(closing);
    // The interrupted hand-off must still come to an end; a coroutine left hanging would run into
    // the ten-second limit.
    awaitTask(std::move(opening), 10s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    EXPECT_TRUE(qvariant_cast<PlayerHandoffResult>(finished.first().first()).resume) << "the opener resumes the player";
    EXPECT_FALSE(container.read(miniPlayerStateProvider).value().has_value());
    // The card being empty is not enough: the session must not name the mini player as the owner
    // of playback either.
    EXPECT_FALSE(container.read(playbackSurfaceSessionProvider).state().owns(PlaybackSurfaceKind::miniPlayer, QStringLiteral("87")));
    // With no card to take it, the player goes down with its screen, the opposite of the completed
    // hand-off.
    screen.reset();
    EXPECT_EQ(manager->player(QStringLiteral("mini_audio_87")), nullptr);
    EXPECT_TRUE(player->isDisposed());
}

// The artwork is the song's thumbnail covering its square; a thumbnail that cannot be read, like a
// song without any, shows the program's default artwork covering the square in rounded corners.
TEST_F(AudioScreenTest, TheArtworkIsTheThumbnailOrTheDefaultArtwork)
{
    struct Case {
        const char* name;
        // No value means a song without a thumbnail, which is a different case from a path to a
        // file that is not there.
        std::optional<QString> local;
        bool image;
    };
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // Raised before use, so the three songs have the ids 91, 92 and 93.
    qint64 id = 90;
    for (const Case& c : {Case{"none", std::nullopt, false}, Case{"unreadable", env.path(QStringLiteral("gone.jpg")), false},
                          Case{"picture", TestMedia::png(QSize(320, 320)), true}}) {
        DownloadEntity d = song(++id);
        d.localThumbnailPath = c.local;
        auto screen = open(d);
        QWidget* art = child<QWidget>(*screen, "audio_player_artwork");
        ASSERT_NE(art, nullptr) << c.name;
        // The expected side comes from the screen's own metrics and is rounded to whole pixels, so
        // the test holds at whatever size the body gets.
        const int side = int(std::lround(screen->viewportMetrics().artSize));
        EXPECT_EQ(art->size(), QSize(side, side)) << c.name;
        // Looks the label up afresh on every call, because it may not exist until the thumbnail
        // has failed to load.
        const auto shown = [&] {
            auto* mark = child<QLabel>(*screen, "audio_player_default_wave_artwork");
            return mark && mark->isVisibleTo(screen.get());
        };
        // Waits for the default artwork in the two cases without a picture, and for its absence in
        // the case with one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() != c.image; }, 5000)) << c.name;
        if (!c.image) {
            const QImage asset(QStringLiteral(":/assets/images/audio_default_artwork.png"));
            ASSERT_FALSE(asset.isNull()) << "the default artwork ships with the program";
            auto* mark = child<QLabel>(*screen, "audio_player_default_wave_artwork");
            // The label is visible but has no pixmap of its own, so the artwork compared below is
            // not the equaliser mark.
            EXPECT_TRUE(mark->pixmap().isNull()) << "the equaliser mark stands in only when the artwork cannot be loaded";
            // Both images are brought to the same side, so one pixel position means the same place
            // in each, even where the grab is larger than the widget.
            const QImage drawn = mark->grab().toImage().scaled(side, side);
            const QImage expected = asset.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Adds up the differences of the three channels, so 9 + 9 + 9 = 27 counts as near and
            // 10 + 10 + 10 = 30 does not. The slack covers the two ways of scaling.
            const auto near = [](QColor a, QColor b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
            };
            // Fractions of the side, spread from the centre towards the edges but clear of the
            // corners. With a side of 300, 0.5 becomes pixel 149. Artwork that failed to cover its
            // square would differ near an edge.
            for (const QPointF at : {QPointF(0.5, 0.5), QPointF(0.2, 0.15), QPointF(0.8, 0.9), QPointF(0.1, 0.5)}) {
                const QPoint p(int(at.x() * (side - 1)), int(at.y() * (side - 1)));
                EXPECT_TRUE(near(drawn.pixelColor(p), expected.pixelColor(p))) << c.name << " at " << p.x() << "," << p.y();
            }
            // The outermost pixel has to differ from the artwork, as rounding leaves something
            // else there.
            EXPECT_FALSE(near(drawn.pixelColor(0, 0), expected.pixelColor(0, 0))) << "the corners are rounded off";
        }
        if (c.image) {
            // The picture is loaded in the background, so the missing default artwork does not yet
            // prove that it arrived; the widget's own state does.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    auto* img = qobject_cast<AppCachedImage*>(art);
                    return img && img->state() == AppCachedImage::State::image;
                },
                5000));
        }
        EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/audio-artwork-%1.png").arg(QString::fromLatin1(c.name))));
    }
}

// The body's layout values: the artwork follows the smaller of the width and the height left for it,
// within 160 and 360, and a body from 720 high spaces its parts wider.
TEST(AudioPlayerViewportMetricsTest, ResolveTakesTheViewportsHeightAndWidth)
{
    // The first two values go into resolve; the other four are what has to come out.
    struct Case {
        double height, width, art, padding, section, controls;
    };
    // The sizes can be followed by hand. Below 720 the artwork is the height less 360: 648 gives
    // 288 and 719 gives 359. From 720 it is the height less 420, so 720 gives 300, while 1000
    // would give 580 and stops at 360. A width of 300 holds it to 236, and a height of 400 or an
    // empty body ends at the lower bound of 160. The pair 719 and 720 pins the step between the
    // two spacings.
    for (const Case& c : {Case{648, 736, 288, 8, 16, 12}, Case{719, 1200, 359, 8, 16, 12}, Case{720, 1200, 300, 16, 32, 20},
                          Case{1000, 1200, 360, 16, 32, 20}, Case{900, 300, 236, 16, 32, 20}, Case{400, 900, 160, 8, 16, 12},
                          Case{0, 0, 160, 8, 16, 12}}) {
        const AudioPlayerViewportMetrics m = AudioPlayerViewportMetrics::resolve(c.height, c.width);
        EXPECT_DOUBLE_EQ(m.artSize, c.art) << c.height << "x" << c.width;
        EXPECT_DOUBLE_EQ(m.verticalPadding, c.padding) << c.height;
        EXPECT_DOUBLE_EQ(m.sectionSpacing, c.section) << c.height;
        EXPECT_DOUBLE_EQ(m.controlsSpacing, c.controls) << c.height;
    }
}

// A taller window grows the artwork up to its largest square, and a short one keeps the whole
// screen reachable by scrolling its body.
TEST_F(AudioScreenTest, TheArtworkFollowsTheWindowAndAShortBodyScrolls)
{
    Localization::instance().load(QStringLiteral("en"));
    auto screen = open(song(95), 900);
    QWidget* art = child<QWidget>(*screen, "audio_player_artwork");
    auto* body = child<QScrollArea>(*screen, "audio_player_body");
    ASSERT_TRUE(art && body);
    screen->resize(900, 1100);
    // The layout follows the resize through events, so the width is polled instead of read at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return art->width() == 360; }, 5000)) << art->width();
    screen->resize(900, 420);
    // A scroll range above zero means that the content is taller than the space for it, so the
    // lower controls can be reached by scrolling.
    EXPECT_TRUE(QTest::qWaitFor([&] { return art->width() == 160 && body->verticalScrollBar()->maximum() > 0; }, 5000))
        << art->width() << " " << body->verticalScrollBar()->maximum();
    screen.reset();

    // The same short screen in Arabic, dark.
    Localization::instance().load(QStringLiteral("ar"));
    // Language, direction and theme are set before the second screen is built, which therefore
    // starts in them instead of being switched.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()), AppTheme::darkTheme());
    auto arabic = open(song(96), 900);
    arabic->resize(900, 420);
    QWidget* arabicArt = child<QWidget>(*arabic, "audio_player_artwork");
    EXPECT_TRUE(QTest::qWaitFor([&] { return arabicArt->width() == 160; }, 5000));
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    EXPECT_TRUE(arabic->grab().save(shots + QStringLiteral("/audio-short-ar-dark.png")));
    // The screen goes first, so putting back theme, direction and language does not restyle it
    // once more.
    arabic.reset();
    AppTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()), AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

// The main row's digits seek to tenths of the held duration; a digit key that typed no digit,
// and the keypad's digits, leave the position where it is and pass the key on (to the window's
// shortcuts), as every key the screen does not act on.
TEST_F(AudioScreenTest, DigitKeysOfTheMainRowSeekToTenthsOfTheTrack)
{
    auto screen = open(song(81));
    // A reference to the live value, so each read below sees what the key press has just done.
    auto& position = container.read(playerPositionProvider);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        qint64 expectedMs;
        bool taken;
    };
    // With 180 s held, 5 goes to 180 × 5/10 = 90 s and 9 to 162 s. 7000 ms is the position set
    // before each press, so it stands for "not moved". Shift turns the key into "%", and the
    // keypad and Control cases show that a typed digit is not enough by itself: the modifiers
    // count too.
    for (const Case& c : {Case{Qt::Key_5, Qt::NoModifier, "5", 90000, true}, Case{Qt::Key_0, Qt::NoModifier, "0", 0, true},
                          Case{Qt::Key_5, Qt::ShiftModifier, "%", 7000, false}, Case{Qt::Key_5, Qt::KeypadModifier, "5", 7000, false},
                          Case{Qt::Key_9, Qt::NoModifier, "9", 162000, true}, Case{Qt::Key_3, Qt::ControlModifier, "3", 7000, false},
                          Case{Qt::Key_3, Qt::NoModifier, "", 0, true}}) {
        // Duration and position are set anew for every key, so no case builds on the jump of the
        // one before. The held duration is a made-up one, not the song's thirty seconds.
        container.read(playerDurationProvider).set(180s);
        position.set(7s);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        // sendEvent delivers the key before it returns, so the position can be read on the next
        // line.
        QCoreApplication::sendEvent(screen.get(), &press);
        EXPECT_EQ(position.value().count(), c.expectedMs) << c.text << " " << int(c.modifiers);
        // A key event that is not accepted travels on to the parent, which is how keys the screen
        // leaves alone reach the window.
        EXPECT_EQ(press.isAccepted(), c.taken) << c.text << " " << int(c.modifiers);
    }
}

TEST_F(AudioScreenTest, TheSpeedBadgeShowsOnlyOffNormalSpeed)
{
    auto screen = open(song(82));
    auto* badge = child<QToolButton>(*screen, "audio_player_speed_badge");
    ASSERT_NE(badge, nullptr);
    // Set explicitly, so the check does not rest on the speed the screen opened with.
    container.read(playbackSpeedProvider).set(1.0);
    EXPECT_FALSE(badge->isVisible());
    struct Step {
        double rate;
        const char* badge;
    };
    // The text has at least one decimal and no more than needed: 2 is written 2.0x and 0.75 stays
    // 0.75x. The last step leaves the speed at 3.0, where the click below starts from.
    for (const Step& step : {Step{1.5, "1.5x"}, Step{2.0, "2.0x"}, Step{0.75, "0.75x"}, Step{3.0, "3.0x"}}) {
        container.read(playbackSpeedProvider).set(step.rate);
        EXPECT_TRUE(badge->isVisible()) << step.rate;
        EXPECT_EQ(badge->text(), QString::fromLatin1(step.badge));
    }
    // Tapping the badge cycles like the speed button: after 3.0, off the list, 0.5.
    click(badge);
    EXPECT_DOUBLE_EQ(container.read(playbackSpeedProvider).value(), 0.5);
}

// The speed, volume and subtitle choices kept for a video are not the audio screen's: it starts at
// the player's defaults and keeps nothing when the user changes them.
TEST_F(AudioScreenTest, TheScreenNeitherRestoresNorSavesThePerMediaPreferences)
{
    const DownloadEntity d = song(83);
    PlayerPrefsService& prefsService = container.read(playerPrefsServiceProvider);
    PlayerPrefs stored;
    stored.speed = 1.5;
    stored.volume = 0.4;
    // Stored before the screen opens, so a screen that restored preferences would have found
    // these.
    awaitTask(prefsService.savePrefs(d.url, stored));
    auto screen = open(d);
    // The screen's own read was asked first: once this one is answered, that one has been too.
    const std::optional<PlayerPrefs> read = awaitTask(prefsService.getPrefs(d.url));
    ASSERT_TRUE(read);
    // Runs whatever the answer to the screen's read may have queued, so a late restore would show
    // in the checks below.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(screen->player()->rate(), 1.0);
    EXPECT_DOUBLE_EQ(container.read(playbackSpeedProvider).value(), 1.0);
    // The player counts volume from 0 to 100, while the stored 0.4 is a fraction of 1; restored,
    // it would read 40.
    EXPECT_DOUBLE_EQ(screen->player()->volume(), 100.0);

    // Counted before the change, so the comparison after closing covers both the change and the
    // close.
    const int saves = screen->prefsSaveCount();
    container.read(playbackSpeedProvider).set(1.25);
    EXPECT_FALSE(screen->prefsSavePending());
    // Closing is the last chance for a delayed save to be written, so the count and the stored
    // value are read after it.
    awaitTask(screen->closeScreen());
    EXPECT_EQ(screen->prefsSaveCount(), saves);
    const std::optional<PlayerPrefs> after = awaitTask(prefsService.getPrefs(d.url));
    ASSERT_TRUE(after);
    // The stored speed is still 1.5 and not the 1.25 set on the screen.
    EXPECT_DOUBLE_EQ(after->speed, 1.5);
}

TEST_F(AudioScreenTest, TheQueueButtonsFollowThePlayQueue)
{
    const DownloadEntity first = song(83, QStringLiteral("One.mp3"));
    const DownloadEntity second = song(84, QStringLiteral("Two.mp3"));
    // Opened without a queue, which is the first state looked at.
    auto screen = open(first);
    auto* previous = child<QToolButton>(*screen, "audio_player_previous_button");
    auto* next = child<QToolButton>(*screen, "audio_player_next_button");
    auto* shuffle = child<QToolButton>(*screen, "audio_player_shuffle_button");
    auto* repeat = child<QToolButton>(*screen, "audio_player_repeat_button");
    ASSERT_TRUE(previous && next && shuffle && repeat);
    EXPECT_FALSE(previous->isVisible() || next->isVisible() || shuffle->isVisible() || repeat->isVisible())
        << "an empty queue shows none of them";

    PlaybackQueueNotifier& queue = container.read(playbackQueueProvider);
    // Starting at index 0 separates the two buttons: there is an item after this one but none
    // before it.
    queue.setQueue({first, second}, 0);
    EXPECT_FALSE(previous->isVisible()) << "at the first item with repeat off";
    EXPECT_TRUE(next->isVisible());
    EXPECT_TRUE(shuffle->isVisible() && repeat->isVisible());

    click(shuffle);
    EXPECT_TRUE(queue.state().shuffle);
    // The property is checked next to the queue's state, since a button could change the queue
    // without showing it.
    EXPECT_TRUE(shuffle->property("active").toBool());
    click(repeat);
    // One press has to leave "off"; which repeating mode comes first is not pinned here.
    EXPECT_NE(queue.state().repeatMode, QueueRepeatMode::off);
    EXPECT_TRUE(repeat->property("active").toBool());
    // Repeating joins the ends of the queue, so the first item now has one before it and the
    // button appears without the index having moved.
    EXPECT_TRUE(previous->isVisible()) << "a repeating queue steps back from its first item";
}

// The transport row reads from the right in Arabic, as the timeline over it does: previous and
// next turn with it by a mirror image, the ten-second steps by trading drawings (their "10" stays
// readable), on a live switch of the screen already built.
TEST_F(AudioScreenTest, InARightToLeftRowTheTransportIconsPointTheWayTheRowReads)
{
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    auto screen = open(song(85));
    // Draws the icon at a fixed size and in a fixed format, so == compares pixels alone. A missing
    // button gives a null image, which the loop below reports.
    const auto drawing = [&](const char* name) {
        auto* button = child<QToolButton>(*screen, name);
        return button ? button->icon().pixmap(QSize(28, 28)).toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
    };
    // The order is used by index further down: 0 and 3 are the outer buttons that are mirrored, 1
    // and 2 the steps that trade drawings.
    const char* names[] = {"audio_player_previous_button", "audio_player_rewind_button", "audio_player_forward_button",
                           "audio_player_next_button"};
    QList<QImage> leftToRight;
    for (const char* name : names) {
        leftToRight.append(drawing(name));
        ASSERT_FALSE(leftToRight.constLast().isNull()) << name;
    }
    // The screen is already shown, so its icons have to turn by themselves.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const auto mirrored = [](const QImage& image) { return image.mirrored(true, false).convertToFormat(QImage::Format_ARGB32); };
    // The second half matters: an icon that looks the same in its mirror image would pass the
    // first comparison without having turned.
    EXPECT_TRUE(drawing(names[0]) == mirrored(leftToRight[0]) && drawing(names[0]) != leftToRight[0]) << "previous is mirrored";
    EXPECT_TRUE(drawing(names[3]) == mirrored(leftToRight[3]) && drawing(names[3]) != leftToRight[3]) << "next is mirrored";
    // A mirrored step would show its "10" backwards, so it has to equal the other step's drawing
    // exactly.
    EXPECT_TRUE(drawing(names[1]) == leftToRight[2]) << "the step back wears the step on's drawing";
    EXPECT_TRUE(drawing(names[2]) == leftToRight[1]) << "the step on wears the step back's drawing";
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// A next item that is neither audio nor video stops the song and leaves its screen open; an audio
// item after it replaces the screen with its own.
TEST_F(AudioScreenTest, ANextItemThatIsNotMediaStopsThePlayerAndKeepsTheScreen)
{
    QWidget window;
    window.resize(800, 700);
    FullPageNavigator& pages = container.read(fullPageNavigatorProvider);
    // The navigator only asks for a page to be shown. The test's window acts as the host, and
    // setParent makes it the owner of the page. A widget is hidden when it gets a new parent,
    // hence the show afterwards.
    QObject::connect(&pages, &FullPageNavigator::pushRequested, &window, [&window](QWidget* page) {
        page->setParent(&window);
        page->setGeometry(window.rect());
        page->show();
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const DownloadEntity first = song(96);
    // Stands between two songs, so the queue has to pass through it to reach the third.
    DownloadEntity notes = song(97, QStringLiteral("Notes.txt"));
    const DownloadEntity third = song(98, QStringLiteral("Third.mp3"));
    container.read(playbackQueueProvider).setQueue({first, notes, third}, 0);
    PlayerScreensImpl screens(container);
    // Guarded pointers, since a page may be deleted while the test still holds it; they turn null
    // instead of dangling.
    QList<QPointer<AudioPlayerScreen>> opened;
    QObject::connect(&screens, &PlayerScreensImpl::pageOpened, &window,
                     [&opened](QWidget* page) { opened << qobject_cast<AudioPlayerScreen*>(page); });
    PlayerScreenLaunch launch;
    launch.download = first;
    launch.autoPlay = true;
    // The coroutine runs up to its first wait within this call, so the page has been announced
    // before the next check. It is kept without being awaited, because it lasts as long as the
    // listening does.
    QCoro::Task<std::optional<PlayerHandoffResult>> listening = screens.openAudioPlayerScreen(launch);
    Q_UNUSED(listening);
    ASSERT_EQ(opened.size(), 1);
    // The song has to be heard playing first, or its stopping later would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.first() && opened.first()->isLoaded() && opened.first()->player()->playing(); }, 20000));

    opened.first()->skipNext();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.first() && !opened.first()->player()->playing(); }, 10000)) << "the song stops";
    ASSERT_EQ(opened.size(), 1) << "no screen opens for the notes";
    ASSERT_TRUE(opened.first());
    EXPECT_TRUE(opened.first()->isVisible()) << "the stopped player stays on screen";
    // The queue did move to the notes even though no screen opened for them. That is what lets the
    // second skip reach the third item instead of trying the notes again.
    EXPECT_EQ(container.read(playbackQueueProvider).state().currentIndex, 1);

    opened.first()->skipNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2 && opened.last() && opened.last()->isLoaded(); }, 20000));
    EXPECT_EQ(opened.last()->download().id, third.id);
    // The first screen may be deleted or just hidden; either way it has given up its place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.first() || !opened.first()->isVisible(); }, 20000)) << "and takes the first one's place";
}

TEST_F(AudioScreenTest, TheSecondaryControlsWrapUnder420)
{
    auto screen = open(song(85));
    // Shuffle is hidden while the queue is empty, so one item is queued to give the row its full
    // set of controls.
    container.read(playbackQueueProvider).setQueue({screen->download()}, 0);
    QWidget* secondary = child<QWidget>(*screen, "audio_player_secondary_controls");
    auto* mute = child<QToolButton>(*screen, "audio_player_mute_button");
    auto* shuffle = child<QToolButton>(*screen, "audio_player_shuffle_button");
    // Both heights are measured from the same ancestor. For shuffle its parent is measured,
    // because the button sits inside a group that wraps as a whole.
    auto sameRow = [&] { return mute->mapTo(secondary, QPoint()).y() == shuffle->parentWidget()->mapTo(secondary, QPoint()).y(); };
    struct Case {
        int width;
        bool oneRow;
    };
    // The two widths lie on either side of the limit: 419 has to wrap and 420 has to fit in one
    // row.
    for (const Case& c : {Case{419, false}, Case{420, true}}) {
        secondary->resize(c.width, secondary->height());
        // Fixing the width keeps the screen's own layout from stretching the row back to the width
        // it has there.
        secondary->setFixedWidth(c.width);
        ASSERT_TRUE(QTest::qWaitFor([&] { return secondary->width() == c.width; }, 5000));
        // The wrapping is worked out when the layout request is handled, so it is delivered now
        // and not left for later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(sameRow(), c.oneRow) << c.width;
    }
}

TEST_F(AudioScreenTest, TheChapterMenuNamesTheCurrentChapterAndBufferingShowsABar)
{
    Localization::instance().load(QStringLiteral("en"));
    DownloadEntity d = song(86);
    // Times are in seconds: the first chapter runs from 0 to 10 and the second from 10 to 30. The
    // text is put on the download before the screen opens with it.
    d.chaptersJson = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"title", "Intro"}, {"startTime", 0.0}, {"endTime", 10.0}},
                                                                QJsonObject{{"title", "Verse"}, {"startTime", 10.0}, {"endTime", 30.0}}})
                                           .toJson());
    auto screen = open(d);
    auto* chapters = child<QPushButton>(*screen, "audio_player_chapters_button");
    ASSERT_NE(chapters, nullptr);
    EXPECT_LE(chapters->width(), 320);
    // 12 s lies between 10 and 30, so the second chapter is the current one.
    container.read(playerPositionProvider).set(12s);
    // Compares the full text, as the label may shorten what it draws.
    EXPECT_EQ(static_cast<ElidedLabel*>(child<QLabel>(*screen, "audio_player_current_chapter"))->fullText(), QStringLiteral("Verse"));

    auto* buffering = child<QProgressBar>(*screen, "audio_player_buffering");
    ASSERT_NE(buffering, nullptr);
    // The real player also reports buffering, so the state is set outright before each look.
    container.read(isBufferingProvider).set(false);
    EXPECT_FALSE(buffering->isVisible());
    container.read(isBufferingProvider).set(true);
    EXPECT_TRUE(buffering->isVisible());
    // A progress bar whose range is 0 to 0 shows a running mark instead of a share.
    EXPECT_EQ(buffering->maximum(), 0) << "indeterminate";

    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    // Queue, speed and shuffle are set to bring up the parts that are otherwise hidden, so the
    // picture shows them too.
    container.read(playbackQueueProvider).setQueue({d}, 0);
    container.read(playbackSpeedProvider).set(1.5);
    container.read(playbackQueueProvider).toggleShuffle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/audio-screen.png")));

    // From here on the name hides the fixture's song() helper within this test.
    auto* song = child<QLabel>(*screen, "audio_player_track_title");
    ASSERT_NE(song, nullptr);
    // The title has lost the ".mp3" of its file name.
    EXPECT_EQ(song->text(), QStringLiteral("Song"));
    // A long title keeps to two lines, the second ending in an ellipsis.
    static_cast<ElidedLabel*>(song)->setFullText(QStringLiteral("A song whose title goes on and on ").repeated(8).trimmed());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Two lines of the label's font and 4 pixels to spare; a third line would go beyond that.
    EXPECT_LE(song->height(), 2 * song->fontMetrics().lineSpacing() + 4) << song->text().toStdString();
    EXPECT_TRUE(song->text().endsWith(QStringLiteral("\u2026"))) << song->text().toStdString();
}

// A press on the timeline's track seeks to that point and one on the volume's track sets that
// volume, where the toolkit would only step them by a page; the screen keeps its keys after it.
// Both run from the screen's reading start, as the 10-second steps beside them are laid out: right
// to left, forward is towards the left, the elapsed time at the right and the length at the left.
TEST_F(AudioScreenTest, APressOnATrackGoesToThatPoint)
{
    auto screen = open(song(95));
    // A press is turned into a share of the duration, so the real one, about 30 s, has to be known
    // first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(playerDurationProvider).value() > 20s; }, 10000));
    // The fraction is counted from the slider's left edge whatever the reading direction; turning
    // it round is the slider's part and is what the test checks.
    const auto pressAt = [](QSlider* slider, double fraction) {
        ASSERT_NE(slider, nullptr);
        const QPoint point(int(std::lround(slider->width() * fraction)), slider->height() / 2);
        QTest::mouseClick(slider->window()->windowHandle(), Qt::LeftButton, {}, slider->mapTo(slider->window(), point));
    };
    // Positions are taken relative to the screen, since the two widgets need not share a parent.
    const auto leftOf = [this, &screen](const char* first, const char* second) {
        return child<QWidget>(*screen, first)->mapTo(screen.get(), QPoint()).x() <
               child<QWidget>(*screen, second)->mapTo(screen.get(), QPoint()).x();
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool rightToLeft = direction == Qt::RightToLeft;
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        // Switched while the screen is shown, as a change of language does.
        QGuiApplication::setLayoutDirection(direction);
        // Lays the rows out in the new direction before any position is used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto* timeline = child<QSlider>(*screen, "audio_player_timeline");
        pressAt(timeline, 0.75);
        const double duration = double(container.read(playerDurationProvider).value().count());
        // Three quarters from the left is one quarter from the right. In a 30 s song the press
        // leads to 22.5 s left to right and to 7.5 s right to left.
        const double reached = rightToLeft ? 0.25 : 0.75;
        // The margin of a twentieth, 1.5 s here, allows for the song playing on and for the width
        // of the handle.
        EXPECT_NEAR(double(container.read(playerPositionProvider).value().count()), reached * duration, 0.05 * duration);
        // A slider that took the focus would also take the arrow keys from the screen.
        EXPECT_NE(QApplication::focusWidget(), timeline);
        EXPECT_EQ(leftOf("audio_player_position", "audio_player_duration"), !rightToLeft);
        EXPECT_EQ(leftOf("audio_player_rewind_button", "audio_player_forward_button"), !rightToLeft);

        auto* volume = child<QSlider>(*screen, "audio_player_volume_slider");
        pressAt(volume, 0.25);
        // The same turn for the volume: a quarter from the left means 0.75 when the row is read
        // from the right.
        EXPECT_NEAR(container.read(playerVolumeProvider).value(), rightToLeft ? 0.75 : 0.25, 0.08);
        // The shared value runs from 0 to 1 and the player's from 0 to 100. The player follows a
        // little later, so it is waited for.
        const double wanted = container.read(playerVolumeProvider).value() * 100.0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(screen->player()->volume() - wanted) < 1.0; }, 5000)) << screen->player()->volume();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The chapter menu lists each chapter in a row 48 high, its start in a column 52 wide, a check on
// the current one; a long list scrolls within 420, and a row seeks to its chapter's start.
TEST_F(AudioScreenTest, TheChapterMenuRowsShowStartTitleAndTheCurrentOne)
{
    Localization::instance().load(QStringLiteral("en"));
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    struct Case {
        int count;
        const char* language;
        bool dark;
        // Null means that no picture is taken, as for the long list.
        const char* shot;
    };
    int id = 90;
    // Three chapters are looked at in both languages and both looks. The twenty exist for the
    // height limit: at 48 each they would need 960, far beyond 420.
    for (const Case& c : {Case{3, "en", false, "audio-chapters-en-light"}, Case{3, "en", true, "audio-chapters-en-dark"},
                          Case{3, "ar", false, "audio-chapters-ar-light"}, Case{3, "ar", true, "audio-chapters-ar-dark"},
                          Case{20, "en", false, nullptr}}) {
        const QString language = QString::fromLatin1(c.language);
        Localization::instance().load(language);
        QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, c.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QJsonArray list;
        // Chapter i runs from 10i to 10i + 10 seconds. The second title is long on purpose, so one
        // row has to make room for more text than the others.
        for (int i = 0; i < c.count; ++i)
            list << QJsonObject{{"title", i == 1 ? QStringLiteral("A verse whose title runs long enough to need a second line in the menu")
                                                 : QStringLiteral("Part %1").arg(i + 1)},
                                {"startTime", i * 10.0}, {"endTime", i * 10.0 + 10.0}};
        DownloadEntity d = song(id++);
        d.chaptersJson = QString::fromUtf8(QJsonDocument(list).toJson());
        auto screen = open(d);
        // Set before the menu opens, because that is when the current chapter matters: 12 s falls
        // in chapter 1, counted from 0.
        container.read(playerPositionProvider).set(12s);
        // What the menu showed is noted here and checked after it has closed. The starting values
        // would fail the checks, so a menu that was not looked at cannot pass.
        struct Seen {
            int rows = 0;
            int shortest = 0;
            int startWidth = 0;
            int checked = -1;
            int height = 0;
        } seen;
        // The menu runs its own loop: it is looked at once it shows, however long that takes.
        whenShown<QMenu>([&](QMenu* menu) {
            const QList<QPushButton*> rows = menu->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^audio_player_chapter_row_")));
            seen.rows = int(rows.size());
            // Starts above any expected row height, so the first row already lowers it.
            seen.shortest = 1000;
            for (int i = 0; i < rows.size(); ++i) {
                // Rows are fetched by their number, so the index noted for the check mark is the
                // chapter's own and does not depend on the order of the list.
                QPushButton* row = menu->findChild<QPushButton*>(QStringLiteral("audio_player_chapter_row_%1").arg(i));
                seen.shortest = std::min(seen.shortest, row->height());
                seen.startWidth = row->findChild<QLabel*>(QStringLiteral("audio_player_chapter_start"))->width();
                // The check label is there in every row; what marks the current one is that it has
                // a picture.
                if (!row->findChild<QLabel*>(QStringLiteral("audio_player_chapter_check"))->pixmap().isNull())
                    seen.checked = i;
            }
            seen.height = menu->height();
            if (c.shot) {
                // The menu is painted over a ground in the theme's menu colour, so parts that its
                // grab leaves transparent look as they do on the panel.
                QImage drawn(menu->size(), QImage::Format_ARGB32);
                drawn.fill(QColor::fromRgba(AppTheme::installed().menuBackground));
                QPainter onPanel(&drawn);
                onPanel.drawPixmap(0, 0, menu->grab());
                // The painter has to let go of the image before it is saved.
                onPanel.end();
                drawn.save(shots + QLatin1Char('/') + QString::fromLatin1(c.shot) + QStringLiteral(".png"));
            }
            // Picking a row closes the menu and so ends its loop. Without this the click that
            // opened it would not return.
            menu->findChild<QPushButton*>(QStringLiteral("audio_player_chapter_row_0"))->click();
        });
        // Returns only after the menu has closed, which is why the look inside it had to be
        // arranged beforehand.
        child<QPushButton>(*screen, "audio_player_chapters_button")->click();
        EXPECT_EQ(seen.rows, c.count);
        EXPECT_GE(seen.shortest, 48);
        EXPECT_EQ(seen.startWidth, 52);
        EXPECT_EQ(seen.checked, 1) << "12 s is in the second chapter";
        // 420 for the list and 16 for the frame allow 436 in all; twenty rows stay within it only
        // by scrolling.
        EXPECT_LE(seen.height, 420 + 16) << "the list within 420, the menu's frame around it";
        EXPECT_EQ(container.read(playerPositionProvider).value(), 0ms) << "the first row seeks to its start";
    }
    // The last case ends in English and light, but these lines do not lean on the order of the
    // cases.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

} // namespace

// The desktop picture-in-picture window and its host, in one process as the program runs them:
// the program's secondary windows make the real window, which plays an ffmpeg-made clip on the real
// engine, under an X display of its own; time moves on a fake clock. Ready, the state every 500 ms,
// debounced bounds, the ways out reaching the shell only once the window is gone, a missing file, a
// cancelled start, a quit that pauses, a replacement whose open hangs, and routing a video into it.
#include "core/platform/platform_channels.h"
#include "core/widgets/video_output_controller.h"
#include "features/player/presentation/surfaces/desktop_pip_window_service.h"
#include "features/player/presentation/surfaces/picture_in_picture_view.h"
#include "features/player/presentation/surfaces/picture_in_picture_window.h"
#include "features/player/presentation/surfaces/playback_surface_coordinator.h"
#include "player_surfaces/surface_fixture.h"
#include "startup/desktop_secondary_windows.h"
#include "startup/program_startup_subsystems.h"
#include "support/fake_clock.h"
#include "support/drawn_ink.h"
#include "support/inner_session.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

// What a task ended with: empty text for success, else its failure's text.
using TaskEnd = std::shared_ptr<std::optional<QString>>;

// Runs a task and turns its outcome into text that others can poll. The task is taken by value, so
// it lives in this coroutine's frame while it is awaited. Until the task ends, the shared optional
// has no value, which is how a caller tells "still running" from success.
QCoro::Task<> recordTaskEnd(QCoro::Task<> task, TaskEnd end)
{
    try {
        co_await task;
        *end = QString();
    } catch (const std::exception& e) {
        *end = QString::fromUtf8(e.what());
    }
}

// Fixture for the tests that need a real window. A body first calls runInside() and returns if
// that is true, then calls build(), and from there opens sessions and steers them with pump(). The
// listeners set in build() fill the three lists that the tests read.
class DesktopPipWindows : public SurfaceTest {
protected:
    // SetUp's check and runInside() both use this one description, so what was found available is
    // what the test then runs in.
    static InnerSession session()
    {
        InnerSession s;
        s.ownNetwork = false;
        s.environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}};
        return s;
    }
    void SetUp() override
    {
        SurfaceTest::SetUp();
        // Inside the inner session the display already exists, so only the outer process asks
        // whether one can be started.
        if (insideInnerSession())
            return;
        // An empty text means the session can run. A skip in SetUp keeps the test body from
        // running, but TearDown still runs, with service and windows still null.
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    bool runInside() { return runCurrentTestInside(session()); }

    // Wires the host to the real window code. It needs the inner display, so it comes after
    // runInside() in each test.
    void build()
    {
        ProgramStartupSubsystems::SecondaryWindowEntries entries;
        std::shared_ptr<FakeClock> clock = m_clock;
        // The entry captures the clock by shared pointer and not the fixture. The captures belong
        // to the lambda object, not to the coroutine's frame, so they are read only before the
        // first co_await.
        entries.pictureInPicture = [clock](QJsonObject arguments, SecondaryWindowContext context) -> QCoro::Task<> {
            QCoro::Task<> starting = startPictureInPictureWindow(
                std::move(arguments), context.attachWindow, context.windowId,
                [] { return std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("libmpv"), QStringLiteral("null")}); }, clock);
            co_await starting;
        };
        windows = std::make_shared<DesktopSecondaryWindows>(std::make_shared<ProgramStartupSubsystems>(entries), nullptr);
        // The host gets a fixed rectangle of 1400 by 900 from the callback, not one asked of the
        // display.
        service = std::make_shared<DesktopPipWindowService>(windows, m_clock, [] { return std::optional<QRectF>(QRectF(0, 0, 1400, 900)); });
        // The first listener notes how many windows exist at the very moment the event arrives;
        // asking later could not tell whether the window went before the shell heard or after.
        // Both listeners capture the fixture, so TearDown has to detach them.
        service->setListeners(
            [this](DesktopPipEvent event) -> QCoro::Task<> {
                terminalEvents << event;
                windowsAtTerminal << windows->windows().size();
                co_return;
            },
            [this](const DesktopPipPlaybackState& state) { states << state; });
    }
    void TearDown() override
    {
        // The service is null when the test was skipped, or when its body ran in the inner process
        // and build() was never reached here.
        if (service) {
            // Detached before the disposal, so that a state or exit it reports no longer writes
            // into the fixture's lists.
            service->setListeners({}, {});
            awaitTask(service->disposeForQuit());
        }
        // A turn of the event loop for deletions and messages still queued, while the host and the
        // service exist.
        QTest::qWait(50);
        service.reset();
        windows.reset();
        SurfaceTest::TearDown();
    }

    // Finds the window through the host's list; null when no picture-in-picture window is open.
    // The pointer is not owned and dangles once the window is closed, so the tests ask again for
    // each session.
    PictureInPictureWindow* child() const
    {
        for (const SecondaryWindowInfo& info : windows->windows())
            if (auto* window = qobject_cast<PictureInPictureWindow*>(windows->widget(info.id)))
                return window;
        return nullptr;
    }
    // The event loop runs and the fake clock moves along with it, until the condition holds.
    bool pump(const std::function<bool()>& done, int realLimitMs = 30000)
    {
        // The limit is measured in real time, since the fake clock moves only when this loop moves
        // it.
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > realLimitMs)
                return false;
            // Each round gives the event loop 5 real milliseconds, then moves the fake clock by 5,
            // so a fake delay of 500 ms takes about 100 rounds. The condition is tested first: one
            // that already holds moves no time at all.
            QTest::qWait(5);
            m_clock->advance(5ms);
        }
        return true;
    }
    // Each call draws a new session id from the service, so build() must have run. The tracks are
    // named in mpv's own terms: "auto" lets it choose the sound, "no" turns subtitles off.
    DesktopPipLaunchRequest request(const QString& path, bool playing = true, qint64 positionMs = 0)
    {
        DesktopPipLaunchRequest r;
        r.sessionId = service->createSessionId();
        r.sourcePath = path;
        r.filename = QFileInfo(path).fileName();
        r.positionMs = positionMs;
        r.playing = playing;
        r.hardwareDecodeEnabled = false;
        r.audioTrackId = QStringLiteral("auto");
        r.subtitleTrackId = QStringLiteral("no");
        return r;
    }
    // Starts the open and returns without waiting. A QCoro task starts at once and runs on after
    // its Task object is destroyed, so the outcome is read from the shared end. The caller has to
    // pump for it.
    TaskEnd open(const DesktopPipLaunchRequest& r)
    {
        auto end = std::make_shared<std::optional<QString>>();
        QCoro::Task<> running = recordTaskEnd(service->open(r), end);
        Q_UNUSED(running);
        return end;
    }
    // A session that runs, its window shown and accepted.
    bool openReady(const DesktopPipLaunchRequest& r)
    {
        // Waits for open() to end, then asks the window itself. A failure is recorded here with
        // its text and also returned as false, so the caller's ASSERT_TRUE stops the test before
        // it uses a null child().
        const TaskEnd end = open(r);
        if (!pump([&] { return end->has_value(); })) {
            ADD_FAILURE() << "open never ended";
            return false;
        }
        EXPECT_EQ(**end, QString());
        return end->value().isEmpty() && child() && child()->ready();
    }
    QString clip(const QString& name, int seconds = 20)
    {
        const QString folder = env.path(QStringLiteral("media"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        // QFile::copy does not overwrite: a name asked for twice in one test keeps its first
        // contents, even if the second call wants another length.
        QFile::copy(TestMedia::mp4(seconds, QSize(320, 180)), path);
        return path;
    }

    // One clock for the service, the window and pump(), so a single advance() moves the timers of
    // both sides.
    std::shared_ptr<FakeClock> m_clock = std::make_shared<FakeClock>();
    std::shared_ptr<DesktopSecondaryWindows> windows;
    std::shared_ptr<DesktopPipWindowService> service;
    QList<DesktopPipEvent> terminalEvents;
    // Runs parallel to terminalEvents: entry i is the number of windows open when event i arrived.
    // The two are cleared together.
    QList<qsizetype> windowsAtTerminal;
    QList<DesktopPipPlaybackState> states;
};

// One session is followed from its start to the quit. Up to the controls' checks pump() may move
// the fake clock freely; after that the test moves it by hand, because it counts reports and
// measures delays to the millisecond.
TEST_F(DesktopPipWindows, AReadyWindowReportsItsStateEvery500MsItsBoundsOnceAfterMovesAndPausesForTheQuit)
{
    if (runInside())
        return;
    build();
    // It starts where the main window's player stood.
    const DesktopPipLaunchRequest r = request(clip(QStringLiteral("Clip #1 100%.mp4")), true, 3000);
    // The clip's name holds a space, a # and a %, which would be misread if the path were taken
    // for a URL on its way to the engine.
    ASSERT_TRUE(openReady(r));
    ASSERT_TRUE(service->lastState().has_value());
    // 800 ms below the 3000 asked for, which leaves room for an inexact seek but fails a state
    // still near zero.
    EXPECT_GE(service->lastState()->positionMs, 2200);
    PictureInPictureWindow* window = child();
    EXPECT_EQ(service->phase(), DesktopPipSessionPhase::active);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->view()->isEnabled());
    // 400 wide at 16:9 gives 400 * 9 / 16 = 225.
    EXPECT_EQ(window->size(), QSize(400, 225));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Placed at the bottom right of the screen's work area, and the host knows where.
    ASSERT_TRUE(service->lastBounds().has_value());
    EXPECT_EQ(service->lastBounds()->size(), QSizeF(400, 225));
    ASSERT_TRUE(pump([&] { return window->player()->playing(); }));
    // The window's subtitles keep a look of their own, not the engine's defaults.
    auto* engine = dynamic_cast<MpvPlayer*>(window->player().get());
    ASSERT_NE(engine, nullptr);
    for (const auto& [name, value] : systemPipSubtitleLook()) {
        // The engine may write a value differently from how it was set. What parses as a number is
        // compared as one, so 2 and 2.000000 match; the rest, such as colours, is compared without
        // regard to case.
        bool number = false;
        const double expected = value.toDouble(&number);
        EXPECT_TRUE(QTest::qWaitFor(
            [&, name = name, value = value] {
                const QString read = engine->engineProperty(name);
                return number ? read.toDouble() == expected : read.toUpper() == value.toUpper();
            },
            5000))
            << name.toStdString() << " " << engine->engineProperty(name).toStdString();
    }

    // What the window shows, with the pointer over it and without: the frame is the clip's.
    ASSERT_TRUE(pump([&] { return window->view() && window->findChild<QWidget*>(QStringLiteral("system_pip_video")); }));
    // From here qWaitFor takes the place of pump(): it runs the event loop but leaves the fake
    // clock still. The fades end all the same, as they run on real time, while the hide delay
    // below runs on the fake clock.
    SystemPipView* view = window->view();
    // The view has faded in and left no effect on the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->entering(); }, 3000));
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    // Hidden, the centre button and the progress bar take no input, the title bar is dimmed.
    EXPECT_EQ(view->controlsOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(view->titleBarOpacity(), 0.72);
    EXPECT_TRUE(view->playButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(view->progressStrip()->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QString folder = QStringLiteral("/tmp/player_surfaces_shots");
    QDir().mkpath(folder);
    QTest::qWait(300);
    window->view()->pointerEntered();
    // No event loop runs between the call and this check, so pointerEntered() itself must open the
    // controls to input, not the end of the fade.
    EXPECT_FALSE(view->playButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(view->progressStrip()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The parts fade in rather than appear.
    EXPECT_LT(view->controlsOpacity(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->controlsOpacity() == 1.0 && view->titleBarOpacity() == 1.0 && view->gripOpacity() == 1.0; }, 3000));
    QTest::qWait(50);
    const QImage hovered = window->grab().toImage();
    EXPECT_TRUE(hovered.save(folder + QStringLiteral("/pip-controls.png")));
    // A quarter across and half way down, in a 400 by 225 picture the pixel at 100, 112, keeps
    // clear of the button in the centre. One colour channel above 40 is enough to show that this
    // is not a black surface.
    const QColor inside = hovered.pixelColor(hovered.width() / 4, hovered.height() / 2);
    EXPECT_GT(std::max({inside.red(), inside.green(), inside.blue()}), 40) << inside.name().toStdString();
    window->view()->pointerLeft();
    // Moving the clock by exactly the delay must hide the controls within this call; only their
    // fade is then waited for.
    m_clock->advance(SystemPipView::kHideDelay);
    EXPECT_FALSE(window->view()->controlsVisible());
    EXPECT_TRUE(view->playButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->controlsOpacity() == 0.0 && view->titleBarOpacity() == 0.72 && view->gripOpacity() == 0.0; }, 3000));
    EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/pip-plain.png")));

    // Only the fake clock moves now: one state for each 500 ms, none between.
    QTest::qWait(100);
    // Cleared after a real wait, so that reports already on their way are not counted with those
    // that follow.
    states.clear();
    for (int period = 1; period <= 4; ++period) {
        m_clock->advance(250ms);
        QTest::qWait(60);
        // The timer's phase is unknown here, because pump() moved the clock by varying amounts. If
        // the last report was 300 fake ms ago, the next fall at 200, 700 and 1200, in the first
        // half of each period. So up to "period" reports are allowed at the half, and exactly that
        // many at the end.
        EXPECT_LE(states.size(), period) << period;
        m_clock->advance(250ms);
        // Each report crosses the event loop twice before the listener hears it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return states.size() >= period; }, 5000));
        EXPECT_EQ(states.size(), period);
    }
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().sessionId, r.sessionId);
    EXPECT_TRUE(states.last().playing);
    EXPECT_GT(states.last().durationMs, 19000);
    // The service keeps what it last sent; on a loaded machine a report may still be crossing to the
    // listener when the count above is reached.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->lastState() == states.last(); }, 5000));

    // Two moves 40 ms apart: one report, 80 ms after the second.
    const QPointF before = service->lastBounds()->topLeft();
    window->move(100, 100);
    // The move has to come back from the display server as an event before the clock goes on, or
    // its delay would be counted from too late a moment.
    QTest::qWait(60);
    m_clock->advance(40ms);
    window->move(200, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pos() == QPoint(200, 150); }, 5000));
    QTest::qWait(60);
    // Counted from the first move: the second comes at 40, so the report is due at 120. A timer
    // that was not restarted would fire at 80; at 40 + 79 = 119 the old place must still stand,
    // and the next millisecond brings the new one.
    m_clock->advance(79ms);
    QTest::qWait(60);
    EXPECT_EQ(service->lastBounds()->topLeft(), before);
    m_clock->advance(1ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->lastBounds()->topLeft() == QPointF(200, 150); }, 5000));
    EXPECT_EQ(service->lastBounds()->size(), QSizeF(400, 225));

    // The quit's snapshot is taken playing; the window pauses after it.
    const qint64 id = *service->windowId();
    // Sent straight to the window as the main window's side of the channel, so the reply can be
    // looked at by itself before disposeForQuit() ends the session.
    const QVariant reply =
        awaitTask(MethodChannel(kSecondaryWindowControllerChannel, ChannelSide::mainWindow, id).invokeMethod(QStringLiteral("prepareForQuit")));
    const DesktopPipPlaybackState snapshot = desktopPipPlaybackStateFromJson(QJsonObject::fromVariantMap(reply.toMap()));
    EXPECT_TRUE(snapshot.playing);
    EXPECT_EQ(snapshot.sessionId, r.sessionId);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->player()->playing(); }, 5000));
    // Reports stop once the quit began.
    const qsizetype reported = states.size();
    // Two full report periods, so a timer left running would show.
    m_clock->advance(1000ms);
    QTest::qWait(60);
    EXPECT_EQ(states.size(), reported);

    // This state is later than the snapshot above: the window has paused meanwhile, so it reads as
    // not playing.
    const std::optional<DesktopPipPlaybackState> last = awaitTask(service->disposeForQuit());
    ASSERT_TRUE(last.has_value());
    EXPECT_FALSE(last->playing);
    EXPECT_EQ(service->phase(), DesktopPipSessionPhase::idle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows->windows().isEmpty(); }, 5000));
}

TEST_F(DesktopPipWindows, EachWayOutReachesTheShellOnlyOnceTheWindowIsGone)
{
    if (runInside())
        return;
    build();
    const QString path = clip(QStringLiteral("Clip.mp4"));
    // A way to leave and the action the shell must be told. The closure gets the live window,
    // which may be gone soon after.
    struct Case {
        const char* name;
        std::function<void(PictureInPictureWindow&)> leave;
        DesktopPipExitAction action;
    };
    // The last row closes the widget without any button, as a window manager would, and must
    // arrive as the same action as the Close button.
    const QList<Case> cases{
        {"Back to App", [](PictureInPictureWindow& w) { w.view()->backButton()->click(); }, DesktopPipExitAction::restoreOverlay},
        {"Open Player", [](PictureInPictureWindow& w) { w.view()->openButton()->click(); }, DesktopPipExitAction::openPlayer},
        {"Close", [](PictureInPictureWindow& w) { w.view()->closeButton()->click(); }, DesktopPipExitAction::close},
        {"the system's close", [](PictureInPictureWindow& w) { w.close(); }, DesktopPipExitAction::close},
    };
    // All cases use one service, so each round also shows that a finished session leaves room for
    // a new one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminalEvents.clear();
        windowsAtTerminal.clear();
        const DesktopPipLaunchRequest r = request(path);
        ASSERT_TRUE(openReady(r));
        EXPECT_EQ(child()->view()->backButton()->accessibleName(), QStringLiteral("Back to App"));
        c.leave(*child());
        ASSERT_TRUE(pump([&] { return service->phase() == DesktopPipSessionPhase::idle; }));
        // Checked as soon as the phase is idle, without further waiting: the listener must have
        // been told by then, and only once.
        ASSERT_EQ(terminalEvents.size(), 1);
        EXPECT_EQ(terminalEvents.first().action, c.action);
        EXPECT_EQ(terminalEvents.first().state.sessionId, r.sessionId);
        EXPECT_EQ(windowsAtTerminal.first(), 0);
        // A second way out of the same session is refused.
        const QVariant again = awaitTask(MethodChannel(kDesktopPipChannel, ChannelSide::secondaryWindow)
                                             .invokeMethod(QStringLiteral("pipClose"), desktopPipPlaybackStateToJson(terminalEvents.first().state).toVariantMap()));
        // The message is sent as the window would send it, with the finished session's own state,
        // and the service answers false.
        EXPECT_EQ(again, QVariant(false));
    }
}

// A language chosen while the window is open reaches it as it reaches the main window: its
// buttons are named in that language, the play button's name too, and in Arabic the window reads
// from the right, the file's Latin name starting there; back in English all returns.
TEST_F(DesktopPipWindows, AnOpenWindowFollowsALanguageChosenWhileItShows)
{
    if (runInside())
        return;
    build();
    ASSERT_TRUE(openReady(request(clip(QStringLiteral("Clip.mp4")))));
    SystemPipView* view = child()->view();
    ASSERT_NE(view, nullptr);
    Localization& l10n = Localization::instance();
    // English comes last, which shows the way back and leaves the shared Localization instance in
    // English.
    for (const QString& language : {QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        l10n.setLanguage(language, nullptr);
        // Delivers the change events that were posted to the widgets before their names are read.
        QCoreApplication::processEvents();
        const std::pair<QToolButton*, QString> named[] = {{view->backButton(), l10n.tr(QStringLiteral("player.pipBackToApp"))},
                                                          {view->openButton(), l10n.tr(QStringLiteral("player.pipOpenPlayer"))},
                                                          {view->closeButton(), l10n.tr(QStringLiteral("common.close"))}};
        for (const auto& [button, text] : named) {
            EXPECT_EQ(button->accessibleName(), text);
            EXPECT_EQ(button->toolTip(), text);
        }
        const QString playName = view->playButton()->accessibleName();
        // The clip may be playing or paused at this moment, so either name will do, but it must be
        // in the current language.
        EXPECT_TRUE(playName == l10n.tr(QStringLiteral("player.play")) || playName == l10n.tr(QStringLiteral("player.pause")))
            << playName.toStdString();
        const bool arabic = language == QLatin1String("ar");
        EXPECT_EQ(child()->isRightToLeft(), arabic);
        // The checks above compare with the translation itself and would pass if German or Arabic
        // fell back to the English text. This one holds only if the English name shows in English
        // and nowhere else.
        EXPECT_EQ(view->backButton()->accessibleName() == QStringLiteral("Back to App"), language == QLatin1String("en"));
        QLabel* title = view->findChild<QLabel*>(QStringLiteral("system_pip_title"));
        ASSERT_NE(title, nullptr);
        const auto drawn = drawnColumns(title);
        // No value means nothing was drawn at all. The halves tested below rely on a short title:
        // in a label 200 wide, Arabic must start drawing past column 100, the others must end
        // before it.
        ASSERT_TRUE(drawn.has_value());
        if (arabic)
            EXPECT_GT(drawn->first, title->width() / 2) << "drawn from " << drawn->first << " to " << drawn->second;
        else
            EXPECT_LT(drawn->second, title->width() / 2) << "drawn from " << drawn->first << " to " << drawn->second;
    }
}

// The three cases share one service, so each has to be back at idle with its window gone before
// the next opens.
TEST_F(DesktopPipWindows, AMissingFileACancelledStartAndASecondOpenFailTheirWay)
{
    if (runInside())
        return;
    build();
    // A file that is not there: the window reports the failure and goes.
    const TaskEnd missing = open(request(env.path(QStringLiteral("media/gone.mp4"))));
    ASSERT_TRUE(pump([&] { return missing->has_value(); }));
    // Only some text is required, as the wording of this failure is not fixed here.
    EXPECT_FALSE(missing->value().isEmpty());
    EXPECT_EQ(service->phase(), DesktopPipSessionPhase::idle);
    EXPECT_TRUE(pump([&] { return windows->windows().isEmpty(); }));

    // A restore while the window starts cancels the start.
    const QString path = clip(QStringLiteral("Clip.mp4"));
    const TaskEnd cancelled = open(request(path));
    // open() has already run to its first suspension, so the start is under way when this request
    // comes in.
    QCoro::Task<> restoring = service->requestTerminal();
    Q_UNUSED(restoring);
    ASSERT_TRUE(pump([&] { return cancelled->has_value(); }));
    EXPECT_EQ(**cancelled, QStringLiteral("Desktop PiP startup was cancelled"));
    EXPECT_EQ(service->phase(), DesktopPipSessionPhase::idle);
    EXPECT_TRUE(pump([&] { return windows->windows().isEmpty(); }));

    // One session at a time; the running one goes on.
    const DesktopPipLaunchRequest first = request(path);
    ASSERT_TRUE(openReady(first));
    const TaskEnd second = open(request(path));
    ASSERT_TRUE(pump([&] { return second->has_value(); }));
    EXPECT_EQ(**second, QStringLiteral("A desktop PiP session is already active"));
    // The refused request had an id of its own; the coordinator must still hold the first one.
    EXPECT_EQ(service->coordinator().sessionId(), first.sessionId);
    EXPECT_TRUE(child()->ready());
}

TEST_F(DesktopPipWindows, AReplacementWhoseOpenHangsFailsAfter12SecondsAndTheKeptVideoPlaysOn)
{
    if (runInside())
        return;
    build();
    const QString kept = clip(QStringLiteral("Kept.mp4"));
    const DesktopPipLaunchRequest r = request(kept);
    ASSERT_TRUE(openReady(r));
    // The kept video has to be under way first, so that there is real playback to return to after
    // the failure.
    ASSERT_TRUE(pump([&] { return child()->player()->positionMs() > 300; }));
    // A pipe nobody writes into: opening it never ends.
    const QString hanging = env.path(QStringLiteral("media/hanging.mp4"));
    // Opening a pipe for reading blocks until a writer opens it, and here none does. The media
    // folder exists because clip() made it above.
    ASSERT_EQ(::mkfifo(hanging.toUtf8().constData(), 0600), 0);
    // A copy of the running request, so the session id stays the same and only the file changes.
    DesktopPipLaunchRequest replacement = r;
    replacement.sourcePath = hanging;
    replacement.filename = QStringLiteral("hanging.mp4");
    auto end = std::make_shared<std::optional<QString>>();
    // What the coroutine needs is passed as parameters, which are kept in its frame, rather than
    // captured, which would tie it to the lambda object's life.
    auto replacing = [](std::shared_ptr<DesktopPipWindowService> s, DesktopPipLaunchRequest req, TaskEnd out) -> QCoro::Task<> {
        try {
            QCoro::Task<DesktopPipPlaybackState> task = s->replacePlayback(req);
            co_await task;
            *out = QString();
        } catch (const std::exception& e) {
            *out = QString::fromUtf8(e.what());
        }
    };
    QCoro::Task<> running = replacing(service, replacement, end);
    Q_UNUSED(running);
    // Real time for the request to reach the window and its open to begin; fake time moved before
    // that would not count towards the limit. After it, 11900 + 100 makes the 12000 ms.
    QTest::qWait(1000);
    m_clock->advance(11900ms);
    QTest::qWait(200);
    EXPECT_FALSE(end->has_value());
    m_clock->advance(100ms);
    ASSERT_TRUE(pump([&] { return end->has_value(); }));
    EXPECT_TRUE(end->value().contains(QStringLiteral("did not open in time"))) << end->value().toStdString();
    // The window's request must name the old file again, not the one that failed.
    EXPECT_EQ(child()->request().sourcePath, kept);
    EXPECT_TRUE(pump([&] { return child()->player()->playing() && child()->player()->positionMs() > 300; }));
    EXPECT_EQ(service->phase(), DesktopPipSessionPhase::active);
}

TEST_F(DesktopPipWindows, AVideoRoutedWhileTheWindowHoldsTheOverlayPlaysThereAndTheOverlayFollows)
{
    if (runInside())
        return;
    build();
    // Set before the coordinator is read below, so that it works with the very service this
    // fixture drives.
    container.overrideWithValue(desktopPipWindowServiceProvider, std::shared_ptr<DesktopPipWindow>(service));
    const DownloadEntity first = completed(1, TestMedia::mp4(20, QSize(320, 180)), QStringLiteral("First.mp4"));
    const DownloadEntity second = completed(2, TestMedia::mp4(20, QSize(320, 180)), QStringLiteral("Second #2.mp4"));
    // The overlay's media went into the window.
    auto player = openedPlayer(first);
    // Sets up what a hand-over leaves behind: the player in the registry, the overlay's record,
    // the claim on the surface, and a window whose session id equals the one in the record.
    registry->registerPlayer(videoOverlayRegistryId(QStringLiteral("1")), player);
    const DesktopPipLaunchRequest r = request(QDir(first.savePath).filePath(first.filename));
    MiniVideoPlayerState overlay;
    overlay.player = player;
    overlay.displayName = first.filename;
    overlay.download = first;
    overlay.playerId = QStringLiteral("1");
    overlay.sessionId = r.sessionId;
    container.read(miniVideoPlayerStateProvider).set(overlay);
    container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::pictureInPicture, QStringLiteral("1"));
    ASSERT_TRUE(openReady(r));

    PlaybackSurfaceCoordinator& coordinator = container.read(playbackSurfaceCoordinatorProvider);
    auto outcome = startTask(coordinator.routeToActiveOverlay(second), &coordinator);
    ASSERT_TRUE(pump([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, PlaybackSurfaceRouteOutcome::routed);
    EXPECT_EQ(child()->request().sourcePath, QDir(second.savePath).filePath(second.filename));
    EXPECT_TRUE(pump([&] { return child()->player()->playing(); }));
    const std::optional<MiniVideoPlayerState>& now = container.read(miniVideoPlayerStateProvider).value();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->download.id, 2);
    // The window stays the same one, so the session id is kept while the download and the player
    // change.
    EXPECT_EQ(now->sessionId, r.sessionId);
    EXPECT_NE(now->player, player);
    EXPECT_EQ(registry->player(videoOverlayRegistryId(QStringLiteral("2"))), now->player);
    // The old player leaves the registry some time after the route has ended, hence the wait.
    EXPECT_TRUE(pump([&] { return registry->player(videoOverlayRegistryId(QStringLiteral("1"))) == nullptr; }));
    EXPECT_TRUE(container.read(playbackSurfaceSessionProvider).state().owns(PlaybackSurfaceKind::pictureInPicture, QStringLiteral("2")));
}

} // namespace

namespace {

// Needs no display of its own: the window is built but never shown, with an empty request and a
// player that draws nothing.
TEST(PictureInPictureWindowLook, AThinRingTurnsUntilTheMediaIsLoadedAndNoMessageShows)
{
    tarvo::PictureInPictureWindow window(
        1, tarvo::DesktopPipLaunchRequest{},
        [] { return std::make_shared<tarvo::MpvPlayer>(tarvo::MpvPlayerOptions{QStringLiteral("null"), QStringLiteral("null")}); },
        std::make_shared<tarvo::test::FakeClock>());
    auto* spinner = window.findChild<QWidget*>(QStringLiteral("picture_in_picture_spinner"));
    ASSERT_NE(spinner, nullptr);
    // isVisibleTo asks whether the child would show if the window did; isVisible() would be false
    // here for each child, as the window itself is hidden.
    EXPECT_TRUE(spinner->isVisibleTo(&window));
    ASSERT_NE(spinner->findChild<QWidget*>(QStringLiteral("turning_ring")), nullptr);
    EXPECT_LE(spinner->findChild<QWidget*>(QStringLiteral("turning_ring"))->width(), 32);
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("picture_in_picture_message"))->isVisibleTo(&window));
}

} // namespace

/*
 * Checks the host of the floating popup from both ends of its method channel. Some tests give the
 * host ScriptedWindows, which are mere records with a log, and play the popup through a handler on
 * the secondary side; others run the real popup widget in this process through
 * DesktopSecondaryWindows. The host's calls travel over the channel to the popup side, and calls
 * from there come back as FloatingWindowEvent signals. Deadlines run on a fake clock in the
 * scripted tests: a test advances it, then drains the event loop so that waiting coroutines can go
 * on. Channel handlers are shared by the whole process and are reset around each test.
 */
#include "features/floating_capture/data/desktop_multi_window_floating_window.h"
#include "features/floating_capture/presentation/floating_capture_home_state.h"
#include "features/floating_capture/presentation/floating_capture_popup_window.h"
#include "features/floating_capture/presentation/floating_capture_screen.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "core/l10n/localization.h"
#include "features/player/presentation/providers/desktop_pip_window_provider.h"
#include "core/utils/clock_provider.h"
#include "floating_capture_panel.h"
#include "floating_window_main.h"
#include "startup/desktop_secondary_windows.h"
#include "startup/program_startup_subsystems.h"

#include "popup_test_support.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::ChannelCall;
using test::drainEvents;

// The title is the same for all previews, so tests tell them apart by the URL.
VideoPreview vimeoPreview(const QString& url = QStringLiteral("https://vimeo.com/76979871"))
{
    VideoPreview preview;
    preview.rawUrl = url;
    preview.platform = VideoPlatform::vimeo;
    preview.urlType = UrlType::video;
    preview.title = QStringLiteral("The New Vimeo Player");
    return preview;
}

// A task started now whose end the test looks at later.
struct Running {
    // Set last, after a failure too. A finished task with a null error therefore succeeded.
    bool done = false;
    std::exception_ptr error;
};

// QCoro tasks start at once, so the task has already run to its first suspension when this
// returns. The rest runs while the test drains events or advances the clock.
std::shared_ptr<Running> startTask(QCoro::Task<> task)
{
    auto state = std::make_shared<Running>();
    // The task and the state are parameters, not captures: parameters are moved into the coroutine
    // frame, while captures would die with this temporary lambda at the end of the statement. The
    // shared state stays valid for a coroutine that finishes late.
    [](QCoro::Task<> inner, std::shared_ptr<Running> out) -> QCoro::Task<> {
        try {
            co_await inner;
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), state);
    return state;
}

// The facility as the host sees it, without windows of its own: windows are records, and what
// a created window does is the test's to say.
class ScriptedWindows final : public SecondaryWindows {
public:
    // The window is listed and logged before onCreate runs, and onCreate runs before the host
    // receives the id. A scripted popup can thus report ready while the host is still inside its
    // create call.
    QCoro::Task<qint64> create(QString launchArguments) override
    {
        const qint64 id = m_next++;
        list.append({id, launchArguments});
        log << QStringLiteral("create");
        if (onCreate)
            onCreate(id);
        co_return id;
    }
    QList<SecondaryWindowInfo> windows() const override { return list; }
    // Show, hide and close leave a log entry and do not touch the list, so a window remains there
    // for a later spawn to find.
    void show(qint64 id) override { log << QStringLiteral("show:%1").arg(id); }
    void hide(qint64 id) override { log << QStringLiteral("hide:%1").arg(id); }
    void close(qint64 id) override { log << QStringLiteral("close:%1").arg(id); }

    QList<SecondaryWindowInfo> list;
    QStringList log;
    std::function<void(qint64)> onCreate;

private:
    // Ids count up from 1, which is why the expected logs can name the first created window as
    // "hide:1" or "show:1".
    qint64 m_next = 1;
};

// Holds the clock, the windows and the record of calls that the scripted popup received. Tests
// with the real popup use the fixture for its environment and channel reset.
class FloatingWindowHostTest : public test::TempEnvTest {
protected:
    // A handler left over from another test would answer this test's calls, so the channels are
    // emptied before and after.
    void SetUp() override { MethodChannel::resetAll(); }
    void TearDown() override { MethodChannel::resetAll(); }

    // Stands in for the popup's end of the channel: records the host's calls and answers them.
    void installPopupSide(std::function<QVariant(const QString&)> answer = {})
    {
        // The channel object is a temporary; the handler stays registered under the channel's name
        // and side. Installing again replaces the popup's behaviour, which tests use to change it
        // midway.
        MethodChannel(kFloatingCaptureChannel, ChannelSide::secondaryWindow)
            .setMethodCallHandler([this, answer](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
                // Recorded before it is answered, so popupCalls keeps the order in which the host
                // sent its calls. Without an answer function the reply is a null QVariant.
                popupCalls.append({method, argument});
                co_return answer ? answer(method) : QVariant();
            });
    }
    // Sends a call as the popup would and requires the host to finish handling it within one
    // drain, with no time passing on the fake clock.
    void fromPopup(const QString& method, const QVariant& argument = {})
    {
        auto call = startTask([](QString m, QVariant a) -> QCoro::Task<> {
            QCoro::Task<QVariant> sending = MethodChannel(kFloatingCaptureChannel, ChannelSide::secondaryWindow).invokeMethod(m, a);
            co_await sending;
        }(method, argument));
        drainEvents();
        ASSERT_TRUE(call->done);
    }
    // A host whose first spawn succeeded on scripted windows.
    std::unique_ptr<DesktopMultiWindowFloatingWindow> spawnedHost(DesktopMultiWindowFloatingWindow::AvoidRectSource avoid = {})
    {
        auto host = std::make_unique<DesktopMultiWindowFloatingWindow>(windows, clock, std::move(avoid));
        // The popup reports ready from within create(), the earliest moment possible. The fake
        // clock stands still, so the spawn can finish only if the host notices a ready call that
        // arrives before it knows the window's id.
        windows->onCreate = [this](qint64) {
            installPopupSide();
            fromPopup(QStringLiteral("popupReady"));
        };
        auto spawn = startTask(host->spawn(vimeoPreview()));
        drainEvents();
        EXPECT_TRUE(spawn->done && !spawn->error);
        // Drops what the spawn itself sent and logged, so a test's expected lists begin with its
        // own first action.
        popupCalls.clear();
        windows->log.clear();
        return host;
    }

    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<ScriptedWindows> windows = std::make_shared<ScriptedWindows>();
    QList<ChannelCall> popupCalls;
};

TEST_F(FloatingWindowHostTest, TheHostSpawnsTheRealPopupWhichSaysReadyAndShowsTheFirstPreview)
{
    ProgramStartupSubsystems::SecondaryWindowEntries entries;
    entries.floatingCapture = &runFloatingWindow;
    auto facility = std::make_shared<DesktopSecondaryWindows>(std::make_shared<ProgramStartupSubsystems>(entries),
                                                              &FloatingCapturePanelPlugin::attach);
    QStringList changes;
    QObject::connect(facility.get(), &SecondaryWindows::windowsChanged, [&] { changes << "changed"; });
    // The real popup answers by itself, so nothing has to step the time and the system clock will
    // do.
    DesktopMultiWindowFloatingWindow host(facility, systemClock());
    // Has to come before spawn(): the language travels in the window's launch arguments, where it
    // is read back below.
    host.setLocaleCode(QStringLiteral("de"));

    test::awaitTask(host.spawn(vimeoPreview()));
    ASSERT_EQ(facility->windows().size(), 1);
    const SecondaryWindowInfo info = facility->windows().first();
    EXPECT_EQ(host.windowId(), info.id);
    EXPECT_EQ(QJsonDocument::fromJson(info.launchArguments.toUtf8()).object().value("localeCode").toString(), "de");
    // The facility creates its windows in this process, so the test can reach the popup's widget
    // and state directly.
    auto* popup = dynamic_cast<FloatingCapturePopupWindow*>(facility->widget(info.id));
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->state(), nullptr);
    EXPECT_EQ(popup->state()->selected().url, "https://vimeo.com/76979871");
    EXPECT_EQ(popup->size(), QSize(300, 420));
    // The runner's panel made it a tool window on top that takes no focus; it starts hidden.
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(host.isVisible());

    // A second spawn while the handle is held creates nothing.
    test::awaitTask(host.spawn(vimeoPreview(QStringLiteral("https://vimeo.com/2"))));
    EXPECT_EQ(facility->windows().size(), 1);
    // The preview of the second spawn is dropped, not queued; pushQueue() is the way to add one.
    EXPECT_EQ(popup->state()->queue().size(), 1);

    // Shown, fed, and the user's click comes back as an event.
    test::awaitTask(host.show());
    EXPECT_TRUE(popup->isVisible());
    test::awaitTask(host.pushQueue(vimeoPreview(QStringLiteral("https://vimeo.com/2"))));
    EXPECT_EQ(popup->state()->queue().size(), 2);
    QList<FloatingWindowEvent> events;
    QObject::connect(&host, &FloatingWindow::event, [&](const FloatingWindowEvent& e) { events.append(e); });
    QCoro::Task<> clicking = popup->state()->emitOpenInApp();
    Q_UNUSED(clicking);
    drainEvents();
    ASSERT_EQ(events.size(), 1);
    // The click reports the second URL although the popup opened with the first, so a pushed
    // preview becomes the selected one.
    EXPECT_EQ(events.first(), FloatingWindowEvent(OpenInAppClicked{"https://vimeo.com/2"}));
    EXPECT_FALSE(host.isVisible());
    EXPECT_FALSE(popup->isVisible());

    // Quit: the popup stops and hides itself; the host's stream ends.
    bool closed = false;
    QObject::connect(&host, &FloatingWindow::eventsClosed, [&] { closed = true; });
    test::awaitTask(host.dispose());
    EXPECT_TRUE(closed);
    // After dispose() this call throws, whereas on a host that has not spawned yet it is quietly
    // ignored.
    EXPECT_THROW(test::awaitTask(host.setActionResult(PopupActionResult::authRequired("1", std::nullopt))), StateError);
    facility->close(info.id);
    drainEvents();
    EXPECT_TRUE(facility->windows().isEmpty());
    // One change for the creation and one for the removal. The refused second spawn, showing and
    // hiding add none.
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(FloatingWindowHostTest, ASilentPopupFailsTheSpawnAtThreeSecondsAndIsReusedOnceItAnswers)
{
    DesktopMultiWindowFloatingWindow host(windows, clock);
    auto first = startTask(host.spawn(vimeoPreview()));
    drainEvents();
    // Steps to one millisecond before the limit and then onto it: 2999 ms must leave the spawn
    // waiting, 3000 ms must end it.
    clock->advance(2999ms);
    drainEvents();
    EXPECT_FALSE(first->done);
    clock->advance(1ms);
    drainEvents();
    ASSERT_TRUE(first->done);
    EXPECT_THROW(std::rethrow_exception(first->error), TimeoutException);
    // No handle is kept after the failure. If one were, the next spawn would be taken for a repeat
    // and do nothing.
    EXPECT_FALSE(host.windowId());
    EXPECT_EQ(windows->log, (QStringList{"create", "hide:1"}));
    // The window stays, found again by its launch JSON.
    ASSERT_EQ(windows->list.size(), 1);

    windows->log.clear();
    auto second = startTask(host.spawn(vimeoPreview(QStringLiteral("https://vimeo.com/2"))));
    drainEvents();
    // With a window to reuse, the host polls for readiness. Three rounds of 50 ms pass while no
    // handler is installed, and the spawn must keep waiting instead of failing on the first
    // unanswered question.
    for (int i = 0; i < 3; ++i) {
        clock->advance(50ms);
        drainEvents();
    }
    EXPECT_FALSE(second->done);
    int readyAsked = 0;
    installPopupSide([&](const QString& method) {
        if (method == QLatin1String("isPopupReady"))
            ++readyAsked;
        return method == QLatin1String("isPopupReady") ? QVariant(true) : QVariant();
    });
    // The fourth round, 200 ms after the spawn began, is the first that gets an answer, hence
    // exactly one counted question.
    clock->advance(50ms);
    drainEvents();
    ASSERT_TRUE(second->done);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(readyAsked, 1);
    // There is no "create" in the log: the old window was taken over, and hidden before it
    // received the new preview.
    EXPECT_EQ(windows->log, (QStringList{"hide:1"}));
    ASSERT_EQ(test::methodsOf(popupCalls), (QStringList{"isPopupReady", "showPreview"}));
    EXPECT_EQ(popupCalls.last().argument.toMap().value("rawUrl"), QVariant("https://vimeo.com/2"));
    EXPECT_EQ(host.windowId(), 1);
}

TEST_F(FloatingWindowHostTest, WindowsOfAnotherKindOrWithoutJsonAreNotReused)
{
    // Three entries the lookup must pass over: JSON of another window type, text that does not
    // parse, and no arguments at all.
    windows->list = {{7, QStringLiteral("{\"windowType\":\"picture_in_picture\"}")}, {8, QStringLiteral("not json")}, {9, QString()}};
    auto host = spawnedHost();
    // Id 1 comes from create(), since the entries listed beforehand have 7, 8 and 9. The list
    // grows from three to four.
    EXPECT_EQ(host->windowId(), 1);
    EXPECT_EQ(windows->list.size(), 4);
}

TEST_F(FloatingWindowHostTest, EachPopupCallDeliversItsEventAndHidesAsTheTableSays)
{
    auto host = spawnedHost();
    QList<FloatingWindowEvent> events;
    QObject::connect(host.get(), &FloatingWindow::event, [&](const FloatingWindowEvent& e) { events.append(e); });
    // An empty event means the call is dropped. A download without "directDownload" counts as
    // direct and leaves the popup open, while an explicit false hides it. "untilEndOfDay" arrives
    // as oneDay. An unknown duration, a missing URL, an empty path and a URL that is a number are
    // dropped, and the popup stays.
    const struct {
        const char* method;
        QVariantMap argument;
        std::optional<FloatingWindowEvent> event;
        bool staysVisible;
    } cases[] = {
        {"onDownloadClicked", {{"url", "u"}, {"operationId", "1-1"}}, DownloadClicked{"u", QString("1-1"), std::nullopt, true}, true},
        {"onDownloadClicked", {{"url", "u"}, {"directDownload", false}}, DownloadClicked{"u", std::nullopt, std::nullopt, false}, false},
        {"onDownloadClicked", {{"directDownload", true}}, std::nullopt, true},
        {"onSnoozeSelected", {{"duration", "untilEndOfDay"}}, SnoozeSelected{SnoozeDuration::oneDay}, false},
        {"onSnoozeSelected", {{"duration", "sometime"}}, std::nullopt, true},
        {"onPopupDismissed", {}, PopupDismissed{}, false},
        {"onThumbnailClicked", {{"url", "u"}}, ThumbnailClicked{"u"}, true},
        {"onOpenSavedFolder", {{"path", ""}}, std::nullopt, true},
        {"onMenuOpenSettings", {}, MenuOpenSettingsRequested{}, true},
        {"onThumbnailClicked", {{"url", 42}}, std::nullopt, true},
        {"onPopupAutoHidden", {}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Earlier rows may have hidden the window, so each row starts from a visible one.
        test::awaitTask(host->show());
        ASSERT_TRUE(host->isVisible());
        events.clear();
        // Removes the entry of the show above, so a "hide:1" found later belongs to this row's
        // call.
        windows->log.clear();
        fromPopup(QString::fromLatin1(c.method), c.argument);
        if (c.event) {
            ASSERT_EQ(events.size(), 1);
            EXPECT_EQ(events.first(), *c.event);
        } else {
            EXPECT_TRUE(events.isEmpty());
        }
        EXPECT_EQ(host->isVisible(), c.staysVisible);
        // The host hides the window itself on a terminal event; the popup hid itself before it
        // reported an auto-hide.
        const bool hostHid = windows->log.contains(QStringLiteral("hide:1"));
        // For onPopupDismissed the host becomes invisible and logs "hide:1". For onPopupAutoHidden
        // it becomes invisible as well, but the log stays empty: only the host's own record
        // changes.
        EXPECT_EQ(hostHid, !c.staysVisible && QLatin1String(c.method) != QLatin1String("onPopupAutoHidden"));
    }
}

TEST_F(FloatingWindowHostTest, PlacementIsSentBeforeAShowOnlyWhileAPictureInPictureRectangleIsKnown)
{
    std::optional<QRectF> pip;
    // The source captures the variable by reference and is asked at the time of a show, so a
    // rectangle assigned later is picked up without a new host.
    auto host = spawnedHost([&] { return pip; });
    test::awaitTask(host->show());
    EXPECT_TRUE(popupCalls.isEmpty());

    pip = QRectF(1500, 700, 400, 300);
    test::awaitTask(host->hide());
    test::awaitTask(host->show());
    // Showing a window that is already visible passes the show on again but sends no second
    // placement. That is why the log ends in two shows while popupCalls holds a single
    // applyPlacement.
    test::awaitTask(host->show());
    ASSERT_EQ(test::methodsOf(popupCalls), QStringList{"applyPlacement"});
    // The rectangle travels as a map of left, top, width and height inside the list "avoidRects".
    const QVariantMap rect = popupCalls.first().argument.toMap().value("avoidRects").toList().first().toMap();
    EXPECT_EQ(rect.value("left").toDouble(), 1500);
    EXPECT_EQ(rect.value("height").toDouble(), 300);
    EXPECT_EQ(windows->log, (QStringList{"show:1", "hide:1", "show:1", "show:1"}));
}

TEST_F(FloatingWindowHostTest, StateErrorsBeforeSpawnAndAfterDisposeAndAQuitThePopupDoesNotAnswer)
{
    DesktopMultiWindowFloatingWindow fresh(windows, clock);
    // Before a spawn there is no popup to inform or hide, so these two calls do nothing, while
    // show() and pushQueue() are errors of the caller.
    EXPECT_NO_THROW(test::awaitTask(fresh.setActionResult(PopupActionResult::authRequired("1", std::nullopt))));
    EXPECT_NO_THROW(test::awaitTask(fresh.hide()));
    try {
        test::awaitTask(fresh.show());
        // Reached only when nothing was thrown. The try block is used instead of EXPECT_THROW
        // because the message, which names the method, is checked too.
        ADD_FAILURE() << "show before spawn";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), "DesktopMultiWindowFloatingWindow.show() called before spawn()");
    }
    try {
        test::awaitTask(fresh.pushQueue(vimeoPreview()));
        ADD_FAILURE() << "pushQueue before spawn";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), "DesktopMultiWindowFloatingWindow.pushQueue() called before spawn()");
    }

    auto host = spawnedHost();
    // The popup takes "disposeForQuit" and never answers.
    auto never = std::make_shared<Signal>();
    // Replaces the answering handler that spawnedHost() installed, so the popup goes silent only
    // after a successful spawn.
    MethodChannel(kFloatingCaptureChannel, ChannelSide::secondaryWindow)
        .setMethodCallHandler([never](const QString&, const QVariant&) -> QCoro::Task<QVariant> {
            auto waiting = never->wait();
            co_await waiting;
            co_return QVariant();
        });
    bool closed = false;
    QObject::connect(host.get(), &FloatingWindow::eventsClosed, [&] { closed = true; });
    auto disposing = startTask(host->dispose());
    drainEvents();
    // The wait for the popup ends at 700 ms: 699 ms must leave dispose() pending, and one more
    // must finish it.
    clock->advance(699ms);
    drainEvents();
    EXPECT_FALSE(disposing->done);
    clock->advance(1ms);
    drainEvents();
    ASSERT_TRUE(disposing->done);
    // The missing answer is not passed on as an error. Quitting goes on: the event stream closes,
    // and the host hides the window itself because the popup did not.
    EXPECT_FALSE(disposing->error);
    EXPECT_TRUE(closed);
    EXPECT_EQ(windows->log, QStringList{"hide:1"});
    EXPECT_FALSE(host->isVisible());
    try {
        test::awaitTask(host->spawn(vimeoPreview()));
        ADD_FAILURE() << "spawn after dispose";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), "DesktopMultiWindowFloatingWindow.spawn() called after dispose()");
    }
    // A second dispose does nothing.
    test::awaitTask(host->dispose());
    // Releases the handler that is still waiting, so its coroutine ends inside this test.
    never->complete(true);
    drainEvents();
}

// The program's own host, as its provider builds it: the picture-in-picture window is bound once the
// player mounts, after the host exists, and the popup then keeps clear of where that window stands.
class ReportedPipWindow final : public DesktopPipWindow {
public:
    // Fixed answers that satisfy the interface; the test works with the bounds alone.
    DesktopPipSessionPhase phase() const override { return DesktopPipSessionPhase::active; }
    QString createSessionId() override { return QStringLiteral("pip-1"); }
    QCoro::Task<> open(DesktopPipLaunchRequest) override { co_return; }
    QCoro::Task<> requestTerminal() override { co_return; }
    void completeTerminal(const QString&) override {}
    // Empty until the test assigns bounds, like a window that is open but has not yet reported its
    // place.
    std::optional<QRectF> lastBounds() const override { return bounds; }
    std::optional<QRectF> bounds;
};

TEST_F(FloatingWindowHostTest, TheProgramsHostKeepsThePopupClearOfThePictureInPictureWindowBoundAfterIt)
{
    ProviderContainer container;
    // Windows and clock are overridden before the first read, because that read builds the host
    // from them.
    container.overrideWithValue<SecondaryWindows>(secondaryWindowsProvider, windows);
    container.overrideWithValue<Clock>(clockProvider, clock);
    DesktopMultiWindowFloatingWindow& host = container.read(floatingWindowProvider);
    windows->onCreate = [this](qint64) {
        installPopupSide();
        fromPopup(QStringLiteral("popupReady"));
    };
    test::awaitTask(host.spawn(vimeoPreview()));
    popupCalls.clear();

    auto pip = std::make_shared<ReportedPipWindow>();
    // Bound after the host was built. This works only if the host looks the provider up when it
    // shows, not once at construction.
    container.overrideWithValue<DesktopPipWindow>(desktopPipWindowProvider, pip);
    test::awaitTask(host.show());
    EXPECT_TRUE(popupCalls.isEmpty()) << "no bounds reported yet";

    pip->bounds = QRectF(1480, 660, 420, 236);
    // The host is already visible from the show above, and a repeated show sends no placement, so
    // it has to be hidden first.
    test::awaitTask(host.hide());
    test::awaitTask(host.show());
    ASSERT_EQ(test::methodsOf(popupCalls), QStringList{"applyPlacement"});
    const QVariantMap rect = popupCalls.first().argument.toMap().value("avoidRects").toList().first().toMap();
    EXPECT_EQ(rect.value("left").toDouble(), 1480);
    EXPECT_EQ(rect.value("top").toDouble(), 660);
    EXPECT_EQ(rect.value("width").toDouble(), 420);
    EXPECT_EQ(rect.value("height").toDouble(), 236);
    // The host is a reference to an object the container provides, so nothing uses it after this.
    container.dispose();
    drainEvents();
}

// The program's host on the real popup: the popup opens in the language the program shows (not the
// device's), and a switch of the program's language while it is open turns its texts and its
// direction together, keeping its queue and its result.
TEST_F(FloatingWindowHostTest, ThePopupSpeaksTheProgramsLanguageAndFollowsASwitchWhileOpen)
{
    Localization::setTranslationsFolder(QString());
    Localization& texts = Localization::instance();
    // Chosen before the host is read and spawned. Unlike in the first test, setLocaleCode() is not
    // called here, so the "de" in the launch arguments must come from the program's language.
    ASSERT_TRUE(texts.setLanguage(QStringLiteral("de"), nullptr));
    ProgramStartupSubsystems::SecondaryWindowEntries entries;
    entries.floatingCapture = &runFloatingWindow;
    auto facility = std::make_shared<DesktopSecondaryWindows>(std::make_shared<ProgramStartupSubsystems>(entries),
                                                              &FloatingCapturePanelPlugin::attach);
    ProviderContainer container;
    container.overrideWithValue<SecondaryWindows>(secondaryWindowsProvider, facility);
    container.overrideWithValue<Clock>(clockProvider, systemClock());
    DesktopMultiWindowFloatingWindow& host = container.read(floatingWindowProvider);
    test::awaitTask(host.spawn(vimeoPreview()));
    ASSERT_EQ(facility->windows().size(), 1);
    const SecondaryWindowInfo info = facility->windows().first();
    EXPECT_EQ(QJsonDocument::fromJson(info.launchArguments.toUtf8()).object().value("localeCode").toString(), "de");
    auto* popup = dynamic_cast<FloatingCapturePopupWindow*>(facility->widget(info.id));
    ASSERT_NE(popup, nullptr);
    test::awaitTask(host.show());
    // A second preview makes a lost queue visible: a popup rebuilt from its first preview alone
    // would hold one entry, not two.
    test::awaitTask(host.pushQueue(vimeoPreview(QStringLiteral("https://vimeo.com/2"))));
    ASSERT_EQ(popup->state()->queue().size(), 2);

    struct Step {
        const char* language;
        Qt::LayoutDirection direction;
    };
    // Arabic flips the direction, English flips it back, and Japanese changes the texts while the
    // direction stays.
    for (const Step& step : {Step{"ar", Qt::RightToLeft}, Step{"en", Qt::LeftToRight}, Step{"ja", Qt::LeftToRight}}) {
        const QString code = QString::fromLatin1(step.language);
        ASSERT_TRUE(texts.setLanguage(code, nullptr));
        // The switch reaches the popup asynchronously. The screen is fetched anew on each poll
        // because it may be missing or replaced in the meantime, and for the same reason the
        // pointer used below is taken only after the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->screen() && popup->screen()->strings().localeCode() == code; }, 10000))
            << step.language;
        drainEvents();
        FloatingCaptureScreen* screen = popup->screen();
        EXPECT_EQ(screen->moreOptionsButton()->text(), PopupStrings(code).lookup(QStringLiteral("actionMoreOptions"))) << step.language;
        EXPECT_EQ(screen->layoutDirection(), step.direction) << step.language;
        // The window and the screen inside it must agree; the direction of one alone would leave
        // the popup half turned.
        EXPECT_EQ(popup->layoutDirection(), step.direction) << step.language;
        EXPECT_EQ(popup->state()->queue().size(), 2) << step.language;
        // Only the one screen of the language shown is left in the window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup->findChildren<FloatingCaptureScreen*>().size() == 1; }, 10000))
            << step.language;
    }
    // A popup opened after the switch starts in the language shown.
    EXPECT_EQ(host.localeCode(), QStringLiteral("ja"));
    // Localization is one instance for the whole process, so the language set here would otherwise
    // carry over into later tests.
    texts.unload();
    // The host is disposed while its window and its container still exist: it has to reach the
    // popup over the channel, and it belongs to the container.
    test::awaitTask(host.dispose());
    facility->close(info.id);
    container.dispose();
    drainEvents();
}

} // namespace
} // namespace tarvo

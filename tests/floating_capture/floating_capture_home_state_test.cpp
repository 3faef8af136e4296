/*
 * Drives the popup's state object with a fixture that plays the main window. Calls the popup makes
 * land in a recording handler on the main-window side of the channel, while calls to the popup go
 * through command() straight into handleCommand(). Time comes from a fake clock, so a countdown
 * moves only when a test advances it, and hiding or placing the window is a lambda that counts or
 * stores the request. Channel work is queued, so drainEvents() has to run before the recorded
 * calls are compared.
 */
#include "features/floating_capture/presentation/floating_capture_home_state.h"

#include "popup_test_support.h"
#include "core/errors/general_errors.h"
#include "support/await.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::ChannelCall;
using test::drainEvents;
using test::previewJson;

// The recording handler and the window lambdas capture this fixture, so neither may outlive it;
// TearDown drops both while the members still exist.
class PopupStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registrations are static, not tied to a fixture object, so whatever an earlier test left
        // behind is cleared before the new handler goes in.
        MethodChannel::resetAll();
        MethodChannel(kFloatingCaptureChannel, ChannelSide::mainWindow)
            .setMethodCallHandler([this](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
                calls.append({method, argument});
                co_return QVariant();
            });
    }
    void TearDown() override
    {
        state.reset();
        MethodChannel::resetAll();
    }

    // Replaces any earlier state with one that is connected and counts its hides and placements. A
    // test that wants to see the connection itself has to build its own state.
    FloatingCaptureHomeState& start(const QJsonObject& preview = previewJson("https://vimeo.com/1"))
    {
        FloatingCaptureHomeState::WindowControl control;
        control.hide = [this] { ++hides; };
        control.place = [this](std::vector<QRectF> rects) -> QCoro::Task<> {
            placements.push_back(rects);
            co_return;
        };
        state = std::make_unique<FloatingCaptureHomeState>(preview, clock, control);
        state->connectChannel();
        drainEvents();
        // Drops the popupReady call made on connecting, so later comparisons of the whole list
        // hold just what the test caused.
        calls.clear();
        return *state;
    }
    // A call from the main window, answered by the popup.
    QVariant command(const QString& method, const QVariant& argument = {})
    {
        QVariant reply;
        bool done = false;
        // The lambda has no captures on purpose: parameters are copied into the coroutine frame,
        // while captures would sit in a temporary that is gone at the end of this statement,
        // before a suspended body resumes.
        [](FloatingCaptureHomeState* s, QString m, QVariant a, QVariant* out, bool* flag) -> QCoro::Task<> {
            QCoro::Task<QVariant> handling = s->handleCommand(m, a);
            *out = co_await handling;
            *flag = true;
        }(state.get(), method, argument, &reply, &done);
        drainEvents();
        // An exception from handleCommand() would stay inside the coroutine above and show here as
        // an unfinished call, which is why the test of an undecodable result awaits the task
        // itself.
        EXPECT_TRUE(done) << method.toStdString();
        return reply;
    }
    void push(const QString& url, const QString& method = QStringLiteral("pushQueue"))
    {
        command(method, previewJson(url).toVariantMap());
    }
    void result(const PopupActionResult& r) { command("setActionResult", r.toJson().toVariantMap()); }
    // Presses Download now on the selected link; answers the operation id it sent.
    QString download()
    {
        // Clearing first makes sure the id found below belongs to this press and not to an earlier
        // one.
        calls.clear();
        QCoro::Task<> pressing = state->emitDownload();
        Q_UNUSED(pressing);
        drainEvents();
        for (const auto& c : calls)
            if (c.method == QLatin1String("onDownloadClicked"))
                return c.argument.toMap().value("operationId").toString();
        // Empty when the press sent no onDownloadClicked, which callers check before they build a
        // result from the id.
        return QString();
    }
    // Takes the task by value, so it stays alive until the queued events have been worked off.
    void act(QCoro::Task<> action)
    {
        Q_UNUSED(action);
        drainEvents();
    }

    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::unique_ptr<FloatingCaptureHomeState> state;
    QList<ChannelCall> calls;
    std::vector<std::vector<QRectF>> placements;
    int hides = 0;
};

// Builds the state by hand because start() would clear the popupReady call that is checked here.
TEST_F(PopupStateTest, ConnectingSaysReadyAndTheHandlerAnswersTheMainWindow)
{
    FloatingCaptureHomeState::WindowControl control;
    control.hide = [] {};
    state = std::make_unique<FloatingCaptureHomeState>(previewJson("https://vimeo.com/1"), clock, control);
    state->connectChannel();
    drainEvents();
    EXPECT_EQ(test::methodsOf(calls), QStringList{"popupReady"});
    EXPECT_EQ(command("isPopupReady"), QVariant(true));
    EXPECT_EQ(command("clearQueue"), QVariant());
    // A preview argument that is no map changes nothing.
    command("showPreview", QVariant("https://vimeo.com/2"));
    EXPECT_EQ(state->queue().size(), 1);
}

TEST_F(PopupStateTest, AnIdleLinkClosesAfterThirtySecondsAndACompletedOneAfterEight)
{
    start();
    // Stops 100 ms short of the limit, then covers the rest: 29.9 s must not hide, 30 s must.
    clock->advance(29900ms);
    EXPECT_EQ(hides, 0);
    clock->advance(100ms);
    drainEvents();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(test::methodsOf(calls), QStringList{"onPopupAutoHidden"});
    // Running out of time does not count as dealing with the link; after a completed download the
    // same hiding leaves it handled, as checked at the end.
    EXPECT_FALSE(state->itemState("https://vimeo.com/1").handled);

    // Download now: pending and started keep the popup; completed closes it eight seconds later.
    push("https://vimeo.com/1", "showPreview");
    const QString id = download();
    ASSERT_FALSE(id.isEmpty());
    // The progress is an optional, so this asks whether a countdown exists at all; a countdown at
    // 0.0 would still test as true.
    EXPECT_FALSE(state->countdownProgress());
    result(PopupActionResult::started(id, std::nullopt, "a.mp4"));
    // Twice the idle limit passes without a hide, so a started download holds the popup for longer
    // than an idle link would get.
    clock->advance(60s);
    EXPECT_EQ(hides, 1);
    result(PopupActionResult::completed(id, std::nullopt, "a.mp4", "/d/a.mp4"));
    // Completion begins a fresh countdown at its full value, whatever the idle one had used up.
    EXPECT_EQ(state->countdownProgress(), 1.0);
    clock->advance(7900ms);
    EXPECT_EQ(hides, 1);
    calls.clear();
    clock->advance(100ms);
    drainEvents();
    EXPECT_EQ(hides, 2);
    EXPECT_EQ(test::methodsOf(calls), QStringList{"onPopupAutoHidden"});
    EXPECT_TRUE(state->itemState("https://vimeo.com/1").handled);
}

TEST_F(PopupStateTest, HoveringFreezesTheCountdownAndLeavingResumesItWhereItStopped)
{
    start();
    clock->advance(12s);
    // Progress is the share that remains: 12 of 30 seconds are gone, so 18 / 30 = 0.6.
    EXPECT_DOUBLE_EQ(*state->countdownProgress(), 0.6);
    state->onHoverEnter();
    EXPECT_DOUBLE_EQ(*state->countdownProgress(), 0.6);
    clock->advance(5s);
    EXPECT_DOUBLE_EQ(*state->countdownProgress(), 0.6);
    EXPECT_EQ(hides, 0);
    state->onHoverExit();
    // The 5 s spent hovering cost nothing, so 18 s remain. After 17.9 s there is 0.1 s left, a
    // share of 0.1 / 30, and the next 100 ms end it.
    clock->advance(17900ms);
    EXPECT_EQ(hides, 0);
    EXPECT_NEAR(*state->countdownProgress(), 0.1 / 30, 1e-9);
    clock->advance(100ms);
    EXPECT_EQ(hides, 1);
}

TEST_F(PopupStateTest, AMenuOrASecondUnseenLinkStopsTheCountdown)
{
    start();
    state->onMenuActivity(true);
    EXPECT_FALSE(state->countdownProgress());
    // Well past the 30 s limit, so an open menu stops the countdown and does not merely lengthen
    // it.
    clock->advance(60s);
    EXPECT_EQ(hides, 0);
    // Choosing a snooze closes the menu and hides the popup; a new link then counts down again.
    state->onMenuActivity(false);
    act(state->emitSnooze(SnoozeDuration::oneHour));
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(calls.last().method, "onSnoozeSelected");
    EXPECT_EQ(calls.last().argument.toMap().value("duration"), QVariant("oneHour"));
    push("https://vimeo.com/2", "showPreview");
    EXPECT_TRUE(state->countdownProgress());
    // A third link while the second was never dealt with: the second keeps the popup up.
    push("https://vimeo.com/3");
    EXPECT_FALSE(state->countdownProgress());
    EXPECT_FALSE(state->canAutoHide());
}

TEST_F(PopupStateTest, TheQueueReplacesAKnownLinkInPlaceAndEvictsOnlyDealtWithLinks)
{
    start(previewJson("https://vimeo.com/1"));
    const QString id1 = download();
    result(PopupActionResult::completed(id1, std::nullopt, "1.mp4", "/d/1.mp4"));
    push("https://vimeo.com/2");
    const QString id2 = download();
    result(PopupActionResult::failed(id2, std::nullopt, "no"));
    push("https://vimeo.com/3");

    // The completed link comes back: same place, selected, its result kept.
    command("pushQueue", previewJson("https://vimeo.com/1", "video", "Now with a title").toVariantMap());
    // Still three entries: the link is matched by its address, even though the title differs.
    ASSERT_EQ(state->queue().size(), 3);
    EXPECT_EQ(state->selectedIndex(), 0);
    EXPECT_EQ(state->selected().title, QString("Now with a title"));
    EXPECT_EQ(state->phase(), PopupPhase::resultCompleted);
    // The failed one starts over.
    push("https://vimeo.com/2");
    // The place is kept for a failed link too, but its stored state is dropped, so it can be tried
    // again.
    EXPECT_EQ(state->selectedIndex(), 1);
    EXPECT_EQ(state->phase(), PopupPhase::idle);
    EXPECT_FALSE(state->hasItemState("https://vimeo.com/2"));

    // Links never acted on are all kept past five; a dealt-with one goes first.
    for (int i = 4; i <= 7; ++i)
        push(QStringLiteral("https://vimeo.com/%1").arg(i));
    QStringList urls;
    for (const auto& entry : state->queue())
        urls << entry.url;
    // Pushing 6 makes six entries, and the completed link 1 is the one to go, leaving 2 to 6.
    // Pushing 7 makes six again, but none of them has been dealt with, link 2 having started over,
    // so all six stay.
    EXPECT_EQ(urls, (QStringList{"https://vimeo.com/2", "https://vimeo.com/3", "https://vimeo.com/4",
                                 "https://vimeo.com/5", "https://vimeo.com/6", "https://vimeo.com/7"}));
    EXPECT_EQ(state->selected().url, "https://vimeo.com/7");
}

TEST_F(PopupStateTest, ResultsApplyToTheLinkThatOwnsTheOperationAndFinishedOnesTakeNoMore)
{
    start(previewJson("https://vimeo.com/1"));
    const QString id = download();
    EXPECT_TRUE(id.endsWith("-1")) << id.toStdString();
    // An id is the clock's time in milliseconds times 1000, a dash and a running number, which is
    // 1 for the first operation of a state.
    EXPECT_EQ(id.section('-', 0, 0).toLongLong(), clock->now().toMSecsSinceEpoch() * 1000);
    push("https://vimeo.com/2");
    // The second link is now selected, so a result that brings the first one back shows up as a
    // change of index from 1 to 0.
    ASSERT_EQ(state->selectedIndex(), 1);

    // The steps run in order on one state, and each expects what the earlier ones left. The first
    // three match no operation and must leave both phase and selection alone; the fourth is the
    // first to be accepted.
    const struct {
        const char* name;
        PopupActionResult result;
        PopupPhase phaseOfFirst;
        int selected;
    } steps[] = {
        {"unknown id", PopupActionResult::started("nobody", std::nullopt, "a.mp4"), PopupPhase::pending, 1},
        {"other link", PopupActionResult::started(id, QString("https://vimeo.com/9"), "a.mp4"), PopupPhase::pending, 1},
        {"no id", PopupActionResult::started(std::nullopt, std::nullopt, "a.mp4"), PopupPhase::pending, 1},
        {"started", PopupActionResult::started(id, QString("https://vimeo.com/1"), "a.mp4"), PopupPhase::resultStarted, 0},
        {"started again", PopupActionResult::started(id, std::nullopt, "b.mp4"), PopupPhase::resultStarted, 0},
        {"completed", PopupActionResult::completed(id, std::nullopt, "a.mp4", "/d/a.mp4"), PopupPhase::resultCompleted, 0},
        {"failed after completed", PopupActionResult::failed(id, std::nullopt, "no"), PopupPhase::resultCompleted, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        result(step.result);
        EXPECT_EQ(state->itemState("https://vimeo.com/1").phase, step.phaseOfFirst);
        EXPECT_EQ(state->selectedIndex(), step.selected);
    }
    // A failure carries no filename, so finding one here shows that the late failure did not
    // replace the completed result.
    EXPECT_EQ(state->actionResult()->filename, "a.mp4");
    EXPECT_TRUE(state->showResultBanner());
    // The completed link's countdown waits for the second link, which nobody has dealt with.
    EXPECT_FALSE(state->countdownProgress());
    // An undecodable result is an error of the call and changes nothing.
    EXPECT_THROW(test::awaitTask(state->handleCommand(
                     "setActionResult", QVariantMap{{"type", "failed"}, {"message", "x"}, {"errorCode", 3}})),
                 FormatException);
}

TEST_F(PopupStateTest, EveryActionIsInertWhilePendingAndClosingThenIsNoDismissal)
{
    start();
    const QString id = download();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(state->actionLocked());
    // Forgets the download call itself, so the list stays empty only if the four actions below
    // send nothing.
    calls.clear();
    act(state->emitDownload());
    act(state->emitMoreOptions());
    act(state->emitOpenInApp());
    act(state->emitSnooze(SnoozeDuration::oneDay));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(hides, 0);
    act(state->emitDismiss());
    EXPECT_EQ(hides, 1);
    // Closing still hides the popup while pending, but it is reported as an automatic hide, so the
    // link is not taken for dismissed.
    EXPECT_EQ(test::methodsOf(calls), QStringList{"onPopupAutoHidden"});

    // Idle: closing is a dismissal of the link, and more options hides before it asks.
    push("https://vimeo.com/2", "showPreview");
    calls.clear();
    act(state->emitDismiss());
    ASSERT_EQ(test::methodsOf(calls), QStringList{"onPopupDismissed"});
    EXPECT_EQ(calls.first().argument.toMap().value("url"), QVariant("https://vimeo.com/2"));
    push("https://vimeo.com/3", "showPreview");
    calls.clear();
    const int before = hides;
    act(state->emitMoreOptions());
    EXPECT_EQ(hides, before + 1);
    ASSERT_EQ(test::methodsOf(calls), QStringList{"onDownloadClicked"});
    EXPECT_EQ(calls.first().argument.toMap().value("directDownload"), QVariant(false));
    // More options starts no operation of its own, so there is no id for a later result to name.
    EXPECT_FALSE(calls.first().argument.toMap().contains("operationId"));
}

TEST_F(PopupStateTest, PlacementAndQuitCommandsReachTheWindow)
{
    start();
    command("applyPlacement", QVariantMap{{"avoidRects", QVariantList{QVariantMap{
                                                             {"left", 10.0}, {"top", 20.0}, {"width", 30.0}, {"height", 40.0}}}}});
    // Stops the test here if nothing was placed, as front() on an empty vector is undefined.
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements.front(), (std::vector<QRectF>{QRectF(10, 20, 30, 40)}));
    command("disposeForQuit");
    EXPECT_EQ(hides, 1);
    // The one hide came from the quit command; the idle countdown begun in start() must not add a
    // second after its 30 s.
    clock->advance(60s);
    EXPECT_EQ(hides, 1);
}

} // namespace
} // namespace tarvo

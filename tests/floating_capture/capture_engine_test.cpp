/*
 * Runs the capture engine from a copied link to the popup calls and side effects it causes, with
 * the clipboard, the clock and the popup under the test's control. A copied link passes through
 * the monitor to the engine, which spawns, shows or queues a preview, or holds it back. Popup
 * events travel the other way and come out as side effects, which a router passes to its handlers.
 * The monitor and the engine share one fake clock, so waits and snoozes end only when a test
 * advances it. The remaining tests cover how stored settings are read back and how a link's kind
 * is settled.
 */
#include "core/storage/preferences_store.h"
#include "features/floating_capture/data/capture_stores.h"
#include "features/floating_capture/data/clipboard_monitor_service.h"
#include "features/floating_capture/data/default_capture_service.h"
#include "features/floating_capture/presentation/capture_lifecycle.h"

#include "popup_test_support.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_clipboard_source.h"

#include "core/utils/validators.h"
#include "features/floating_capture/domain/url_pattern_service.h"

#include <QJsonDocument>
#include <QPromise>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::drainEvents;

// The popup as the engine drives it, recorded.
class RecordedPopup final : public FloatingWindow {
public:
    // Spawning does not make the popup visible; that takes a separate `show`. None of these
    // coroutines suspends, so `calls` holds the engine's calls in the order it made them.
    QCoro::Task<> spawn(VideoPreview preview) override
    {
        calls << QStringLiteral("spawn:") + preview.rawUrl;
        m_spawned = true;
        co_return;
    }
    QCoro::Task<> show() override
    {
        calls << QStringLiteral("show");
        m_visible = true;
        co_return;
    }
    QCoro::Task<> hide() override
    {
        calls << QStringLiteral("hide");
        // Only visibility is cleared. The popup stays spawned, which is why a link copied after a
        // hide arrives through `showPreview` and not through a second `spawn`.
        m_visible = false;
        co_return;
    }
    bool isVisible() const override { return m_visible; }
    bool isSpawned() const override { return m_spawned; }
    QCoro::Task<> showPreview(VideoPreview preview) override
    {
        calls << QStringLiteral("showPreview:") + preview.rawUrl;
        // Shows the popup and sets its content in one call, whereas `pushQueue` leaves visibility
        // alone because it is meant for a popup already on screen.
        m_visible = true;
        co_return;
    }
    QCoro::Task<> pushQueue(VideoPreview preview) override
    {
        calls << QStringLiteral("pushQueue:") + preview.rawUrl;
        co_return;
    }
    QCoro::Task<> setActionResult(PopupActionResult) override { co_return; }
    QCoro::Task<> dispose() override
    {
        calls << QStringLiteral("dispose");
        co_return;
    }
    // Raises an event as if the user had acted in the popup, which the engine receives through the
    // signal.
    void deliver(const FloatingWindowEvent& e) { Q_EMIT event(e); }

    QStringList calls;

private:
    bool m_visible = false;
    bool m_spawned = false;
};

// The engine is already started when a test body begins. Its effects are connected before the
// start, so none can be missed.
class CaptureEngineTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        monitor = std::make_shared<ClipboardMonitorService>(clipboard, clock->timeSource());
        snooze = std::make_shared<SharedPreferencesSnoozeStore>(PreferencesStore::instance());
        // An empty resolver, so previews come from the link alone. The focus function reads the
        // fixture's field on each call, so a test can move the main window to the front at any
        // time.
        engine = std::make_shared<DefaultCaptureService>(monitor, popup, DefaultCaptureService::PreviewResolver(), snooze,
                                                         [this] { return mainWindowFocused; }, clock);
        QObject::connect(engine.get(), &DefaultCaptureService::sideEffect,
                         [this](const CaptureSideEffect& e) { effects.append(e); });
        test::awaitTask(engine->start());
    }
    // Draining the events lets the engine finish reacting before the test looks at the popup. It
    // does not move the fake clock, so a debounced link stays waiting.
    void copy(const QString& text)
    {
        clipboard->copy(text);
        drainEvents();
    }

    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::TestClipboardSource> clipboard = std::make_shared<test::TestClipboardSource>();
    std::shared_ptr<ClipboardMonitorService> monitor;
    std::shared_ptr<RecordedPopup> popup = std::make_shared<RecordedPopup>();
    std::shared_ptr<SnoozeStore> snooze;
    std::shared_ptr<DefaultCaptureService> engine;
    QList<CaptureSideEffect> effects;
    bool mainWindowFocused = false;
};

TEST_F(CaptureEngineTest, ACopiedLinkSpawnsThePopupAndLaterOnesWaitOutTheDebounceWhileItShows)
{
    copy("https://vimeo.com/1");
    EXPECT_EQ(popup->calls, (QStringList{"spawn:https://vimeo.com/1", "show"}));
    ASSERT_FALSE(effects.isEmpty());
    EXPECT_TRUE(std::holds_alternative<ClipboardPreviewCaptured>(effects.first()));

    // Visible: the next link waits 1,500 ms, and a newer one within them replaces it.
    popup->calls.clear();
    // Link 2 at 0 ms would be due at 1,500. Link 3 at 1,000 ms replaces it and starts the wait
    // again, so nothing may happen up to 2,499 ms and link 3 alone is queued at 2,500.
    copy("https://vimeo.com/2");
    clock->advance(1000ms);
    copy("https://vimeo.com/3");
    clock->advance(1499ms);
    drainEvents();
    EXPECT_TRUE(popup->calls.isEmpty());
    clock->advance(1ms);
    drainEvents();
    EXPECT_EQ(popup->calls, QStringList{"pushQueue:https://vimeo.com/3"});

    // Hidden again: the next link is shown at once.
    test::awaitTask(popup->hide());
    // Cleared after the hide, because hiding the popup by hand is recorded too.
    popup->calls.clear();
    copy("https://vimeo.com/4");
    EXPECT_EQ(popup->calls, QStringList{"showPreview:https://vimeo.com/4"});
}

TEST_F(CaptureEngineTest, TheMainWindowInFrontASnoozeOrAnActionHoldBackALink)
{
    mainWindowFocused = true;
    copy("https://vimeo.com/1");
    EXPECT_TRUE(popup->calls.isEmpty());
    // A link copied while the main window is in front leaves no side effect either, so nothing
    // downstream learns of it.
    EXPECT_TRUE(effects.isEmpty());
    mainWindowFocused = false;

    // Snoozed for half an hour: dropped, and offered again once it has passed.
    test::awaitTask(engine->snoozeFor(SnoozeDuration::thirtyMinutes));
    EXPECT_TRUE(PreferencesStore::instance()->getString(SharedPreferencesSnoozeStore::kKey).has_value());
    copy("https://vimeo.com/2");
    EXPECT_TRUE(popup->calls.isEmpty());
    // Exactly the snooze's length: at its end time the snooze no longer holds. Link 2, copied
    // during it, is not brought back; only the newly copied link 3 appears.
    clock->advance(30min);
    copy("https://vimeo.com/3");
    EXPECT_EQ(popup->calls.first(), "spawn:https://vimeo.com/3");
    // The chosen duration is still reported after the snooze has run out, so a duration alone does
    // not mean that links are being held back.
    EXPECT_EQ(engine->currentSnooze().duration, SnoozeDuration::thirtyMinutes);

    // Dismissed: the same link copied 90 s later is refused with one notice; 160 s later it is offered.
    popup->deliver(PopupDismissed{QString("https://vimeo.com/3")});
    test::awaitTask(popup->hide());
    popup->calls.clear();
    effects.clear();
    clock->advance(90s);
    copy("https://vimeo.com/3");
    EXPECT_TRUE(popup->calls.isEmpty());
    ASSERT_EQ(effects.size(), 1);
    EXPECT_EQ(effects.first(), CaptureSideEffect(NotifyUrlDeduplicated{"https://vimeo.com/3"}));
    // 90 s + 70 s = 160 s since the dismissal. The refused copy in between does not begin a new
    // wait of the same length, or this copy, only 70 s later, would be refused as well.
    clock->advance(70s);
    copy("https://vimeo.com/3");
    EXPECT_EQ(popup->calls, QStringList{"showPreview:https://vimeo.com/3"});
}

// The download event carries only the link, the operation id and the direct flag. The engine
// supplies the preview, including the link's kind, so the request is complete for whoever starts
// it.
TEST_F(CaptureEngineTest, PopupEventsBecomeSideEffectsAndTheRouterOpensOnlySafeLinks)
{
    copy("https://vimeo.com/1");
    effects.clear();
    popup->deliver(DownloadClicked{"https://vimeo.com/1", QString("1-1"), std::nullopt, true});
    popup->deliver(ThumbnailClicked{"https://vimeo.com/1"});
    popup->deliver(MenuOpenSettingsRequested{});
    ASSERT_EQ(effects.size(), 3);
    const auto& download = std::get<StartDownloadRequested>(effects.at(0)).request;
    EXPECT_EQ(download.operationId, QString("1-1"));
    EXPECT_EQ(download.preview.rawUrl, "https://vimeo.com/1");
    EXPECT_EQ(download.preview.urlType, UrlType::video);
    EXPECT_TRUE(download.directDownload);
    EXPECT_EQ(effects.at(1), CaptureSideEffect(OpenExternalUrl{"https://vimeo.com/1"}));
    EXPECT_EQ(effects.at(2), CaptureSideEffect(OpenCaptureSettings{}));

    QStringList opened;
    CaptureSideEffectRouter::Handlers handlers;
    handlers.onOpenExternalUrl = [&](QString url) -> QCoro::Task<> {
        opened << url;
        co_return;
    };
    CaptureSideEffectRouter router(handlers);
    // A script link and a host that is not known are both dropped by the router without reaching
    // the handler; only the third link gets through.
    for (const QString& url : {QStringLiteral("javascript:alert(1)"), QStringLiteral("https://unknown.example/video"),
                               QStringLiteral("https://vimeo.com/1")})
        test::awaitTask(router.handle(OpenExternalUrl{url}));
    EXPECT_EQ(opened, QStringList{"https://vimeo.com/1"});

    // A lifecycle that is paused stops the engine and hides the popup; after dispose it refuses.
    auto controller = std::make_shared<CaptureLifecycleController>(engine, std::make_shared<CaptureSideEffectRouter>());
    test::awaitTask(controller->start());
    test::awaitTask(controller->pause());
    EXPECT_FALSE(engine->isStarted());
    test::awaitTask(controller->dispose());
    EXPECT_THROW(test::awaitTask(controller->start()), StateError);
    EXPECT_THROW(test::awaitTask(engine->start()), StateError);
    EXPECT_TRUE(popup->calls.contains("dispose"));
}

TEST(CaptureStoresTest, SnoozeAndPreferencesReadBackAndDamagedValuesFallBack)
{
    test::TempEnvironment env;
    auto preferences = PreferencesStore::instance();
    SharedPreferencesSnoozeStore snoozes(preferences);
    // "untilEndOfDay" is read as `oneDay` and keeps its end time. A duration without an end
    // survives, but an end without a usable duration gives the empty state, as do a duration of
    // the wrong type and text that is not JSON.
    const struct {
        const char* stored;
        SnoozeState expected;
    } cases[] = {
        {R"({"duration":"untilEndOfDay","endsAtMs":1768478400000})",
         SnoozeState{QDateTime::fromMSecsSinceEpoch(1768478400000), SnoozeDuration::oneDay}},
        {R"({"duration":"oneHour"})", SnoozeState{std::nullopt, SnoozeDuration::oneHour}},
        {R"({"endsAtMs":1768478400000})", SnoozeState{}},
        {R"({"duration":5})", SnoozeState{}},
        {R"(not json)", SnoozeState{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        preferences->setString(SharedPreferencesSnoozeStore::kKey, QString::fromUtf8(c.stored));
        EXPECT_EQ(snoozes.read(), c.expected);
    }
    // Without an end time a snooze is not active, so a stored value that lost its end cannot hold
    // links back for ever.
    EXPECT_FALSE((SnoozeState{std::nullopt, SnoozeDuration::oneHour}).isActive(QDateTime::currentDateTime()));
    snoozes.write(SnoozeState{});
    // Writing the empty state removes the key instead of storing an empty record.
    EXPECT_FALSE(preferences->containsKey(SharedPreferencesSnoozeStore::kKey));

    SharedPreferencesCapturePreferencesStore capture(preferences);
    // Only a real JSON `false` turns capture off. The string "no", a missing field and broken JSON
    // all leave it on.
    for (const auto& [stored, enabled] : {std::pair{R"({"enabled":"no"})", true}, std::pair{R"({})", true},
                                          std::pair{R"({"enabled":false})", false}, std::pair{R"([)", true}}) {
        preferences->setString(SharedPreferencesCapturePreferencesStore::kKey, QString::fromUtf8(stored));
        EXPECT_EQ(capture.read().enabled, enabled) << stored;
    }
}

// A preview that does not know its link's kind is a video only where the engine took the link as a
// video for its media host; a playlist link's unknown preview stays unknown.
TEST_F(CaptureEngineTest, AnUnknownPreviewIsAVideoOnlyForALinkTakenAsOneForItsHost)
{
    QString mediaHostLink;
    // Searches the domain list for a link that the classifier does not know but the monitor
    // accepts, rather than naming a host, so the test follows changes to the list. If no domain
    // qualifies, the test stops at the assertion below.
    for (const QString& domain : likelyMediaDomains()) {
        const QString link = QStringLiteral("https://") + domain + QStringLiteral("/v/clip-1");
        if (UrlPatternService::classify(link).urlType == UrlType::unknown && monitor->normalizeEligibleMediaUrl(link)) {
            mediaHostLink = link;
            break;
        }
    }
    ASSERT_FALSE(mediaHostLink.isEmpty());
    auto unknownPreview = [](const QString& url) {
        VideoPreview preview;
        preview.rawUrl = url;
        preview.urlType = UrlType::unknown;
        QPromise<VideoPreview> promise;
        // The promise is started, filled and finished before its future is handed out, so the
        // engine gets a result that is already there.
        promise.start();
        promise.addResult(preview);
        promise.finish();
        return promise.future();
    };
    // Separate from the fixture's clipboard, monitor and popup, so that its engine does not react
    // to these copies too. Only the clock and the snooze store are shared.
    auto ownClipboard = std::make_shared<test::TestClipboardSource>();
    auto ownMonitor = std::make_shared<ClipboardMonitorService>(ownClipboard, clock->timeSource());
    auto ownPopup = std::make_shared<RecordedPopup>();
    DefaultCaptureService resolving(ownMonitor, ownPopup, unknownPreview, snooze, [] { return false; }, clock);
    QList<VideoPreview> captured;
    QObject::connect(&resolving, &DefaultCaptureService::sideEffect, [&](const CaptureSideEffect& e) {
        if (const auto* preview = std::get_if<ClipboardPreviewCaptured>(&e))
            captured << preview->preview;
    });
    test::awaitTask(resolving.start());
    const struct {
        QString link;
        UrlType type;
    } cases[] = {{QStringLiteral("https://www.youtube.com/playlist?list=PL0123456789abcdef"), UrlType::unknown},
                 {mediaHostLink, UrlType::video}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        captured.clear();
        // Hidden again, so that the link is taken at once.
        test::awaitTask(ownPopup->hide());
        // Were the popup still visible from the case before, this link would wait out the
        // debounce, and nothing would be captured without advancing the clock.
        ownClipboard->copy(c.link);
        drainEvents();
        ASSERT_EQ(captured.size(), 1);
        EXPECT_EQ(captured.first().urlType, c.type);
    }
    test::awaitTask(resolving.stop());
}

} // namespace
} // namespace tarvo

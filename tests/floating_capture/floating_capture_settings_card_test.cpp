// The settings card of floating capture over a real preferences file: what it shows for each
// snooze, and the order and failures of its actions.
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/settings_row.h"
#include "features/floating_capture/data/capture_stores.h"
#include "features/floating_capture/presentation/capture_preferences_notifier.h"
#include "features/floating_capture/presentation/floating_capture_settings_card.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvo::test {
namespace {

// The store, the file and the notifier are real, while the engine is a set of lambdas that write
// to calls. A test reads the order of actions from calls and the saved choice from store.
class CaptureSettingsCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts are English, so the language is loaded before a card is built.
        Localization::instance().load(QStringLiteral("en"));
        preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json")));
        store = std::make_shared<SharedPreferencesCapturePreferencesStore>(preferences);
        notifier = std::make_shared<CapturePreferencesNotifier>(store);
        QTest::qWait(0);
    }

    // Builds a shown card on the fixture's services. The lambdas capture this, so the card must
    // not outlive the fixture; as a local of the test body it is destroyed first.
    std::unique_ptr<FloatingCaptureSettingsCard> makeCard()
    {
        FloatingCaptureSettingsCard::Services services;
        services.preferences = notifier;
        services.currentSnooze = [this] { return engineSnooze; };
        services.resumeFromSnooze = [this] {
            calls << QStringLiteral("resume");
            // Clears the engine's state without telling the card. A test has to pass the new state
            // on through showSnooze().
            engineSnooze = {};
        };
        services.resetCooldowns = [this] {
            calls << QStringLiteral("reset");
            // The flag is read when the service runs, so a test may flip it after makeCard(). The
            // call is already logged by then, so a failed attempt counts in calls too.
            if (resetFails)
                throw std::runtime_error("store gone");
        };
        services.start = [this]() -> QCoro::Task<> {
            // Reads the store at the moment of the call, so the entry itself proves the order:
            // "start saved=on" can only appear if the choice was stored before the engine was
            // asked.
            calls << QStringLiteral("start saved=") + (store->read().enabled ? "on" : "off");
            co_return;
        };
        services.pause = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("pause saved=") + (store->read().enabled ? "on" : "off");
            // Thrown inside a coroutine, the error is kept in the task and reaches the card when
            // it awaits the task, not at the call.
            if (pauseFails)
                throw std::runtime_error("engine busy");
            co_return;
        };
        services.clock = clock.timeSource();
        auto card = std::make_unique<FloatingCaptureSettingsCard>(std::move(services));
        card->resize(480, 240);
        card->show();
        return card;
    }

    // A missing row gives an empty string, so the comparison fails with a readable message instead
    // of a null access.
    static QString status(FloatingCaptureSettingsCard& card)
    {
        auto* row = card.findChild<SettingsRow*>(QStringLiteral("floating_capture_status"));
        return row ? row->subtitle() : QString();
    }

    TempEnvironment env;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<SharedPreferencesCapturePreferencesStore> store;
    std::shared_ptr<CapturePreferencesNotifier> notifier;
    // Local time 08:00. An end at 09:05 is therefore 65 minutes ahead, and now.addSecs(-60) is
    // 07:59, already past.
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(8, 0))};
    SnoozeState engineSnooze;
    QStringList calls;
    bool resetFails = false;
    bool pauseFails = false;
};

TEST_F(CaptureSettingsCard, TheStatusFollowsTheSnooze)
{
    const QDateTime now = clock.now();
    struct Case {
        const char* name;
        SnoozeState state;
        const char* text;
        bool resume;
    };
    // The last case still carries an end time and a duration, but its end lies before the clock's
    // time, so it must read like no snooze at all.
    const Case cases[] = {
        {"not snoozed", {}, "Watching the clipboard", false},
        {"until resumed", {std::nullopt, SnoozeDuration::untilManuallyResumed}, "Snoozed", true},
        {"timed, ending at 9:05 local time", {QDateTime(now.date(), QTime(9, 5)), SnoozeDuration::oneHour},
         "Snoozed until 09:05", true},
        {"timed, already over", {now.addSecs(-60), SnoozeDuration::oneHour}, "Watching the clipboard", false},
    };
    auto card = makeCard();
    // One card goes through all the states, so the resume button also has to disappear again
    // between the third and the fourth case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card->showSnooze(c.state);
        // Lets posted events and deferred deletes run, so a button that was removed is no longer
        // found as a child.
        QTest::qWait(0);
        EXPECT_EQ(status(*card), QString::fromUtf8(c.text));
        EXPECT_EQ(card->findChild<QPushButton*>(QStringLiteral("floating_capture_resume")) != nullptr, c.resume);
    }

    // Resuming asks the engine; the card shows the stream's next state.
    card->showSnooze({std::nullopt, SnoozeDuration::untilManuallyResumed});
    // No event loop turn comes before this lookup: the button has to exist as soon as showSnooze()
    // returns.
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("floating_capture_resume")), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{QStringLiteral("resume")});
    card->showSnooze({});
    QTest::qWait(0);
    EXPECT_EQ(status(*card), QStringLiteral("Watching the clipboard"));
    EXPECT_EQ(card->findChild<QPushButton*>(QStringLiteral("floating_capture_resume")), nullptr);
}

TEST_F(CaptureSettingsCard, TheSwitchSavesFirstAndAFailingPauseKeepsTheChoice)
{
    auto card = makeCard();
    // Looks the switch up anew for each check, so no pointer is carried across a rebuild of the
    // rows.
    const auto toggle = [&] { return card->findChild<BrandSwitch*>(QStringLiteral("floating_capture_setting_switch")); };
    ASSERT_TRUE(toggle());
    // Nothing has been saved yet, so this is the default: capture is on.
    EXPECT_TRUE(toggle()->value());
    pauseFails = true;
    QTest::mouseClick(toggle(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 2000));
    EXPECT_EQ(calls, QStringList{QStringLiteral("pause saved=off")});
    QTest::qWait(0);
    // The failed pause does not roll the choice back, neither in the file nor in the notifier.
    EXPECT_FALSE(store->read().enabled);
    EXPECT_FALSE(notifier->state().enabled);
    // Off: only the switch row is left.
    EXPECT_EQ(card->findChild<SettingsRow*>(QStringLiteral("floating_capture_reset_row")), nullptr);
    ASSERT_TRUE(toggle());
    EXPECT_FALSE(toggle()->value());

    // A tap on the row turns it on again.
    QTest::mouseClick(card->findChild<SettingsRow*>(QStringLiteral("floating_capture_setting")), Qt::LeftButton,
                      {}, QPoint(20, 20));
    // pauseFails is still set here, but only the pause service reads it, so starting succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() == 2; }, 2000));
    EXPECT_EQ(calls.last(), QStringLiteral("start saved=on"));
    QTest::qWait(0);
    EXPECT_NE(card->findChild<SettingsRow*>(QStringLiteral("floating_capture_reset_row")), nullptr);

    // The stored choice is what a new notifier starts from.
    CapturePreferencesNotifier reread(store);
    QTest::qWait(0);
    EXPECT_TRUE(reread.state().enabled);
}

TEST_F(CaptureSettingsCard, AResetThatFailsShowsNoMessage)
{
    auto card = makeCard();
    resetFails = true;
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("floating_capture_reset_cooldowns")), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{QStringLiteral("reset")});
    EXPECT_EQ(AppSnackBar::currentCard(card.get()), nullptr);
    resetFails = false;
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("floating_capture_reset_cooldowns")), Qt::LeftButton);
    // The second click reaches the service again, so the earlier failure did not leave the button
    // blocked.
    EXPECT_EQ(calls.size(), 2);
}

} // namespace
} // namespace tarvo::test

/*
 * Plays the platform side of two method channels and checks the desktop service at the other end
 * of each. The backdrop service sends calls out, so its test registers a handler that records them
 * and can fail on demand. The power service takes calls in, so its test invokes them and looks at
 * what the callback received and what was logged. The channel handlers are dropped after each
 * test.
 */
#include "core/desktop/window_backdrop_service.h"
#include "core/desktop/power_event_service.h"
#include "core/logging/app_logger.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QString kApp = QStringLiteral("com.tarvo.app");

class PlatformChannels : public TempEnvTest {
protected:
    // Runs after the test body's locals are gone. The backdrop handler captures such locals by
    // reference, so it must not stay registered for a later test to reach.
    void TearDown() override { MethodChannel::resetAll(); }
};

TEST_F(PlatformChannels, BackdropFollowsTheThemeAndSendsOnlyChanges)
{
    bool desktopDark = false;
    int failuresLeft = 0;
    QStringList sent;
    // The channel object is a temporary; the handler stays registered after it is destroyed, until
    // the reset in TearDown.
    MethodChannel(kApp + QStringLiteral("/theme_events"), ChannelSide::platform)
        .setMethodCallHandler([&](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
            // Recorded before the failure is thrown, so a send that fails still counts as an
            // attempt in the expected list.
            sent << method + QLatin1Char(' ') + argument.toString();
            if (failuresLeft > 0) {
                --failuresLeft;
                throw std::runtime_error("window gone");
            }
            co_return QVariant();
        });
    WindowBackdropService backdrop(kApp, [&] { return desktopDark; });

    struct Step {
        const char* name;
        ThemeMode mode;
        bool desktopDark;
        int failures;
        QStringList expectedSent;
    };
    const QString dark = QStringLiteral("setBackdropTheme dark");
    const QString light = QStringLiteral("setBackdropTheme light");
    // One service runs through all the steps, so each expectation depends on the last theme that
    // was sent successfully. After light, the failed dark leaves light remembered; the next dark
    // is therefore sent again, and the one after it is not.
    const Step steps[] = {
        {"dark", ThemeMode::dark, false, 0, {dark}},
        {"dark again sends nothing", ThemeMode::dark, false, 0, {}},
        {"system on a dark desktop is still dark", ThemeMode::system, true, 0, {}},
        {"system on a light desktop", ThemeMode::system, false, 0, {light}},
        {"light after system light sends nothing", ThemeMode::light, false, 0, {}},
        {"a failed send", ThemeMode::dark, false, 1, {dark}},
        {"is tried again", ThemeMode::dark, false, 0, {dark}},
        {"and then remembered", ThemeMode::dark, false, 0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        desktopDark = step.desktopDark;
        failuresLeft = step.failures;
        sent.clear();
        // The handler's exception must end inside the service: if it came out of this await, the
        // failing step would break the test. The log entry checked after the loop is its only
        // trace.
        awaitTask(backdrop.syncThemeMode(step.mode));
        EXPECT_EQ(sent, step.expectedSent);
    }
    EXPECT_TRUE(appLogger().getRecentLogs().contains(QStringLiteral("Failed to sync window backdrop theme: window gone")));
}

TEST_F(PlatformChannels, PowerEventsReachTheCallbackAndOthersAreDropped)
{
    PowerEventService service(kApp);
    QList<PowerEvent> received;
    service.start([&](PowerEvent event) -> QCoro::Task<> {
        received << event;
        co_return;
    });
    const MethodChannel runner(kApp + QStringLiteral("/power_events"), ChannelSide::platform);

    struct Case {
        const char* name;
        QString method;
        QVariant argument;
        QList<PowerEvent> expected;
        QString warning;
    };
    const Case cases[] = {
        {"suspend", QStringLiteral("handlePowerEvent"), QStringLiteral("suspend"), {PowerEvent::suspend}, QString()},
        {"resume", QStringLiteral("handlePowerEvent"), QStringLiteral("resume"), {PowerEvent::resume}, QString()},
        {"unknown text", QStringLiteral("handlePowerEvent"), QStringLiteral("hibernate"), {},
         QStringLiteral("Power event ignored: unknown event \"hibernate\"")},
        {"letter case counts", QStringLiteral("handlePowerEvent"), QStringLiteral("Suspend"), {},
         QStringLiteral("Power event ignored: unknown event \"Suspend\"")},
        {"not text", QStringLiteral("handlePowerEvent"), 7, {}, QStringLiteral("Power event ignored: invalid payload 7")},
        {"another method", QStringLiteral("somethingElse"), QStringLiteral("suspend"), {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        // Every call is answered, with no value.
        EXPECT_FALSE(awaitTask(runner.invokeMethod(c.method, c.argument)).isValid());
        EXPECT_EQ(received, c.expected);
        // An empty warning means that the log is not looked at, not that it must be silent.
        if (!c.warning.isEmpty()) {
            EXPECT_TRUE(appLogger().getRecentLogs().contains(c.warning)) << c.warning.toStdString();
        }
    }

    // Stopped, the application no longer listens.
    service.stop();
    EXPECT_THROW(awaitTask(runner.invokeMethod(QStringLiteral("handlePowerEvent"), QStringLiteral("suspend"))),
                 MissingPluginException);
    // The last case cleared this list and added nothing, so an event that still got through after
    // the stop would show here.
    EXPECT_TRUE(received.isEmpty());
}

} // namespace

#include <gtest/gtest.h>
#include "core/utils/clock_provider.h"
#include "features/settings/data/settings_keys.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/settings/presentation/providers/speed_limit_resolver.h"
#include "settings_test_support.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tarvo::test {
namespace {

QDateTime at(int hour, int minute) { return QDateTime(QDate(2026, 3, 10), QTime(hour, minute)); }

TEST(SpeedLimitResolverTest, QuietHoursAndTheGlobalLimitGiveBytesPerSecond)
{
    struct Case {
        const char* name;
        bool quiet;
        int start, end, globalKbps, quietKbps;
        QDateTime now;
        std::optional<qint64> bytes;
    };
    constexpr int k23 = 23 * 60, k07 = 7 * 60, k09 = 9 * 60, k17 = 17 * 60;
    const std::vector<Case> cases{
        {"no limits", false, k23, k07, 0, 100, at(2, 0), std::nullopt},
        {"global only", false, k23, k07, 500, 100, at(2, 0), 500 * 1024},
        {"negative global is none", false, k23, k07, -5, 100, at(12, 0), std::nullopt},
        // A window that crosses midnight.
        {"02:00 inside", true, k23, k07, 0, 100, at(2, 0), 100 * 1024},
        {"12:00 outside", true, k23, k07, 0, 100, at(12, 0), std::nullopt},
        {"the start minute is inside", true, k23, k07, 0, 100, at(23, 0), 100 * 1024},
        {"the minute before the start is outside", true, k23, k07, 0, 100, at(22, 59), std::nullopt},
        {"the minute before the end is inside", true, k23, k07, 0, 100, at(6, 59), 100 * 1024},
        {"the end minute is outside", true, k23, k07, 0, 100, at(7, 0), std::nullopt},
        {"midnight is inside", true, k23, k07, 0, 100, at(0, 0), 100 * 1024},
        {"inside: the smaller of both", true, k23, k07, 500, 100, at(1, 0), 100 * 1024},
        {"inside: the global one when smaller", true, k23, k07, 50, 100, at(1, 0), 50 * 1024},
        {"inside without a quiet limit: the global one", true, k23, k07, 500, 0, at(1, 0), 500 * 1024},
        {"outside: the global one", true, k23, k07, 500, 100, at(12, 0), 500 * 1024},
        // A window within one day.
        {"day window inside", true, k09, k17, 0, 64, at(12, 0), 64 * 1024},
        {"day window after", true, k09, k17, 0, 64, at(20, 0), std::nullopt},
        {"day window before", true, k09, k17, 0, 64, at(2, 0), std::nullopt},
        {"an empty window is never open", true, k09, k09, 0, 64, at(9, 0), std::nullopt},
    };
    for (const Case& k : cases) {
        SettingsState s;
        s.quietHoursEnabled = k.quiet;
        s.quietHoursStart = k.start;
        s.quietHoursEnd = k.end;
        s.globalBandwidthLimit = k.globalKbps;
        s.quietHoursBandwidthKbps = k.quietKbps;
        EXPECT_EQ(resolveSpeedLimitBytes(s, k.now), k.bytes) << k.name;
    }
}

class SpeedLimitProvidersTest : public SettingsStoreTest {};

TEST_F(SpeedLimitProvidersTest, BothResolversReadTheStoredSettingsAndTheContainersClock)
{
    namespace K = SettingsKeys;
    const QString folder = env.path("downloads");
    QDir().mkpath(folder);
    ASSERT_TRUE(preferences->setString(K::downloadPath, folder)); // settings count as stored only with one of these
    ASSERT_TRUE(preferences->setBool(K::quietHoursEnabled, true));
    ASSERT_TRUE(preferences->setInt(K::quietHoursStartMinutes, 23 * 60));
    ASSERT_TRUE(preferences->setInt(K::quietHoursEndMinutes, 7 * 60));
    ASSERT_TRUE(preferences->setInt(K::quietHoursBandwidthKbps, 128));
    auto clock = std::make_shared<FakeClock>(at(2, 0));
    ProviderContainer container;
    container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock));
    container.overrideWith(settingsProvider, [this, folder](ProviderRef&) {
        return std::make_shared<SettingsNotifier>(repository, [folder] { return folder; });
    });
    const SettingsNotifier& settings = container.read(settingsProvider);
    const QDeadlineTimer deadline(10000);
    while (!settings.isInitialized() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(settings.isInitialized());

    EXPECT_EQ(resolveSpeedLimitBytesFor(container), 128 * 1024);
    const Provider<qint64> resolved{[](ProviderRef& ref) {
        return std::make_shared<qint64>(resolveSpeedLimitBytes(ref).value_or(-1));
    }};
    EXPECT_EQ(container.read(resolved), 128 * 1024);
    clock->setNow(at(12, 0));
    EXPECT_EQ(resolveSpeedLimitBytesFor(container), std::nullopt);
}

} // namespace
} // namespace tarvo::test

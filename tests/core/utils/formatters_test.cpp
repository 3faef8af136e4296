#include <gtest/gtest.h>
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/formatters.h"
#include "core/utils/lru_cache.h"
#include "core/services/recent_searches_service.h"
#include "core/utils/resolution_tiers.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

TEST(FormattersTest, DurationsAndSpeeds)
{
    EXPECT_EQ(Formatters::formatDuration(59s), QStringLiteral("59s"));
    EXPECT_EQ(Formatters::formatDuration(60s), QStringLiteral("1m 0s"));
    EXPECT_EQ(Formatters::formatDuration(3601s), QStringLiteral("1h 0m 1s"));
    EXPECT_EQ(Formatters::formatDuration(3600s + 5s), QStringLiteral("1h 0m 5s"));
    EXPECT_EQ(Formatters::formatDuration(26h + 3min + 999ms), QStringLiteral("26h 3m 0s"));
    EXPECT_EQ(Formatters::formatDuration(0ms), QStringLiteral("0s"));

    const struct {
        qint64 bytes;
        const char* text;
    } speeds[] = {
        {0, "0 B/s"},
        {1023, "1023 B/s"},
        {1024, "1.00 KB/s"},
        {1'048'575, "1024.00 KB/s"},
        {1'048'576, "1.00 MB/s"},
        {1'073'741'823, "1024.00 MB/s"},
        {1'073'741'824, "1.00 GB/s"},
    };
    for (const auto& s : speeds)
        EXPECT_EQ(Formatters::formatSpeed(s.bytes), QString::fromLatin1(s.text)) << s.bytes;
}

TEST(FormattersTest, DatesAndTimesFollowTheLocale)
{
    const QDateTime when(QDate(2026, 3, 7), QTime(21, 5));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(Formatters::formatDate(when, us), QStringLiteral("Mar 7, 2026"));
    EXPECT_EQ(Formatters::formatTime(when, us), QStringLiteral("9:05 PM"));
    EXPECT_EQ(Formatters::formatDateTime(when, us), QStringLiteral("Mar 7, 2026 9:05 PM"));
    EXPECT_EQ(Formatters::formatTime(when, de), QStringLiteral("21:05"));
    EXPECT_TRUE(Formatters::formatDate(when, de).startsWith(QStringLiteral("7. M"))) << Formatters::formatDate(when, de).toStdString();
    EXPECT_TRUE(Formatters::formatDate(when, de).endsWith(QStringLiteral("2026")));
}

TEST(FormattersTest, TimestampTimes)
{
    const QDateTime local(QDate(2026, 5, 1), QTime(9, 5));
    EXPECT_EQ(Formatters::formatTimestampTime(local.toUTC().toString(Qt::ISODate)), QStringLiteral("09:05"));
    EXPECT_EQ(Formatters::formatTimestampTime(local.toUTC().toString(Qt::ISODateWithMs)), QStringLiteral("09:05"));
    EXPECT_EQ(Formatters::formatTimestampTime(QStringLiteral("2026-05-01 09:05:59")), QStringLiteral("09:05"));  // local
    EXPECT_EQ(Formatters::formatTimestampTime(QStringLiteral("not a date")), QStringLiteral("not a date"));
    EXPECT_EQ(Formatters::formatTimestampTime(QString()), QString());
}

TEST(ResolutionTiersTest, LabelsAndTiers)
{
    EXPECT_EQ(resolutionTierLabelForHeight(1440), QStringLiteral("1440p"));
    EXPECT_EQ(resolutionTierLabelForHeight(2160), QStringLiteral("4K"));
    EXPECT_EQ(resolutionTierLabelForHeight(4320), QStringLiteral("8K"));
    EXPECT_EQ(resolutionTierLabelForHeight(0), QString());
    EXPECT_EQ(resolutionTierLabelForHeight(-1), QString());

    const struct {
        std::optional<QString> label;
        std::optional<int> tier;
    } labels[] = {
        {QStringLiteral("1080p60"), 1080}, {QStringLiteral("HD 1080p"), 1080}, {QStringLiteral("720P"), 720},
        {QStringLiteral("2160p 60fps"), 2160}, {QStringLiteral("1000p"), std::nullopt},
        {QStringLiteral("12345p"), std::nullopt}, {QStringLiteral("  "), std::nullopt}, {std::nullopt, std::nullopt},
        {QStringLiteral("1080"), std::nullopt},
    };
    for (const auto& l : labels)
        EXPECT_EQ(sourceResolutionTierHeight(l.label), l.tier) << l.label.value_or(QStringLiteral("(none)")).toStdString();

    EXPECT_EQ(resolutionTierHeight(1920, 800), 720);
    EXPECT_EQ(resolutionTierHeight(3840, 1600), 2160);
    EXPECT_EQ(resolutionTierHeight(0, 720), 720);
    EXPECT_EQ(resolutionTierHeight(0, 0), 0);
    EXPECT_EQ(resolutionTierHeight(1080, 1920), 1080);   // portrait like landscape
    EXPECT_EQ(resolutionTierHeight(256, 144), 144);
    EXPECT_EQ(resolutionTierHeight(320, 200), 200);
    EXPECT_EQ(resolutionTierHeight(7680, 3200), 4320);
    EXPECT_EQ(resolutionTierHeight(640, 360, true, QStringLiteral("1080p")), 1080);
    EXPECT_EQ(resolutionTierHeight(640, 360, false, QStringLiteral("1080p")), 360);
    EXPECT_EQ(resolutionTierHeight(640, 360, true, QStringLiteral("1000p")), 360);
}

TEST(LruCacheTest, ReadingProtectsFromEvictionAndCapacityHolds)
{
    LruCache<QString, int> cache;
    for (int i = 0; i < 32; ++i)
        cache.put(QString::number(i), i);
    EXPECT_EQ(cache.get(QStringLiteral("0")), 0);       // now the newest
    cache.put(QStringLiteral("32"), 32);                 // evicts "1", the least recently used
    EXPECT_EQ(cache.size(), 32);
    EXPECT_EQ(cache.get(QStringLiteral("1")), std::nullopt);
    EXPECT_EQ(cache.get(QStringLiteral("0")), 0);
    cache.put(QStringLiteral("2"), 200);                 // rewriting refreshes, does not grow
    cache.put(QStringLiteral("33"), 33);                 // evicts "3"
    EXPECT_EQ(cache.get(QStringLiteral("2")), 200);
    EXPECT_FALSE(cache.contains(QStringLiteral("3")));
    EXPECT_EQ(cache.size(), 32);
}

class RecentSearchesTest : public tarvo::test::TempEnvTest {};

TEST_F(RecentSearchesTest, NewestFirstAtMostFifteenWithoutDuplicates)
{
    auto store = std::make_shared<PreferencesStore>(env.path(QStringLiteral("support/preferences.json")));
    RecentSearchesService searches(store);
    EXPECT_TRUE(searches.getRecentSearches().isEmpty());
    for (int i = 1; i <= 16; ++i)
        searches.addSearch(QStringLiteral("query %1").arg(i));
    QStringList list = searches.getRecentSearches();
    EXPECT_EQ(list.size(), 15);
    EXPECT_EQ(list.first(), QStringLiteral("query 16"));
    EXPECT_EQ(list.last(), QStringLiteral("query 2"));    // the 16th pushed out the oldest

    searches.addSearch(QStringLiteral("  query 5 "));
    list = searches.getRecentSearches();
    EXPECT_EQ(list.size(), 15);
    EXPECT_EQ(list.first(), QStringLiteral("query 5"));
    EXPECT_EQ(list.count(QStringLiteral("query 5")), 1);

    searches.addSearch(QStringLiteral("   "));
    EXPECT_EQ(searches.getRecentSearches(), list);
    searches.removeSearch(QStringLiteral("query 16"));
    EXPECT_FALSE(searches.getRecentSearches().contains(QStringLiteral("query 16")));

    // Kept in the preferences file under its key.
    PreferencesStore reread(store->filePath());
    EXPECT_EQ(reread.getStringList(QStringLiteral("youtube_recent_searches")), searches.getRecentSearches());
    searches.clearAll();
    EXPECT_FALSE(store->containsKey(QStringLiteral("youtube_recent_searches")));
}

TEST(ClockTest, FakeClockRunsDueCallsInOrderWhenAdvanced)
{
    tarvo::test::FakeClock clock;
    const QDateTime start = clock.now();
    QObject context;
    QStringList fired;
    auto late = clock.callAfter(500ms, &context, [&] { fired << QStringLiteral("late@%1").arg(start.msecsTo(clock.now())); });
    auto early = clock.callAfter(100ms, &context, [&] {
        fired << QStringLiteral("early@%1").arg(start.msecsTo(clock.now()));
        // Re-arming from inside a call, as a periodic service does.
        static std::unique_ptr<ScheduledCall> again;
        again = clock.callAfter(100ms, &context, [&] { fired << QStringLiteral("again@%1").arg(start.msecsTo(clock.now())); });
    });
    auto cancelled = clock.callAfter(200ms, &context, [&] { fired << QStringLiteral("cancelled"); });
    cancelled->cancel();
    EXPECT_FALSE(cancelled->isActive());
    std::unique_ptr<ScheduledCall> orphan;
    {
        QObject gone;
        orphan = clock.callAfter(50ms, &gone, [&] { fired << QStringLiteral("orphan"); });
    } // the handle is alive; the destroyed context alone must stop the call

    clock.advance(99ms);
    EXPECT_TRUE(fired.isEmpty());
    clock.advance(1s);
    EXPECT_EQ(fired, QStringList({"early@100", "again@200", "late@500"}));
    EXPECT_EQ(start.msecsTo(clock.now()), 1099);
    EXPECT_EQ(clock.pendingCalls(), 0);
}

TEST(ClockTest, SystemClockFiresOnTheEventLoop)
{
    auto clock = systemClock();
    EXPECT_LE(qAbs(clock->now().secsTo(QDateTime::currentDateTime())), 1);
    QObject context;
    QEventLoop loop;
    bool fired = false;
    auto call = clock->callAfter(10ms, &context, [&] {
        fired = true;
        loop.quit();
    });
    auto cancelled = clock->callAfter(0ms, &context, [&] { ADD_FAILURE() << "a cancelled call ran"; });
    cancelled.reset();
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(fired);
}

TEST(ClockTest, ServicesReadTheClockFromTheirContainer)
{
    ProviderContainer real;
    EXPECT_EQ(real.readShared(clockProvider), systemClock());
    auto fake = std::make_shared<tarvo::test::FakeClock>();
    ProviderContainer faked;
    faked.overrideWithValue<Clock>(clockProvider, fake);
    EXPECT_EQ(faked.read(clockProvider).now(), fake->now());
}

} // namespace

#include "core/logging/startup_profiler.h"
#include "startup/app_launch_intent.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(StartupProfiler, MarksCarryDeltasAndTotalsFromTheReset)
{
    QStringList lines;
    StartupProfiler profiler([&](const QString& line) { lines << line; });
    EXPECT_EQ(profiler.buildSummary(QStringLiteral("first_frame")),
              QStringLiteral("\u23F1\uFE0F [Startup] startup first_frame: no marks recorded"));
    profiler.logSummary(QStringLiteral("first_frame"));
    EXPECT_TRUE(lines.isEmpty());

    profiler.reset(QStringLiteral("cold_start"));
    profiler.mark(QStringLiteral("a"));
    QThread::msleep(5);
    profiler.mark(QStringLiteral("b"));
    ASSERT_EQ(profiler.marks().size(), 2u);
    const StartupMark& a = profiler.marks()[0];
    const StartupMark& b = profiler.marks()[1];
    EXPECT_EQ(a.delta, a.total);
    EXPECT_EQ(b.delta, b.total - a.total);
    EXPECT_EQ(lines.at(1), QStringLiteral("\u23F1\uFE0F [Startup] cold_start b: +%1ms (%2ms total)").arg(b.delta).arg(b.total));
    profiler.logSummary(QStringLiteral("first_frame"));
    EXPECT_EQ(lines.last(), QStringLiteral("\u23F1\uFE0F [Startup] cold_start first_frame: a %1ms | b %2ms").arg(a.total).arg(b.total));
}

TEST(StartupProfiler, AMarkBeforeAnyResetStartsTheStopwatch)
{
    StartupProfiler profiler([](const QString&) {});
    profiler.mark(QStringLiteral("early"));
    EXPECT_EQ(profiler.runLabel(), QStringLiteral("startup"));
    EXPECT_EQ(profiler.marks().size(), 1u);
}

TEST(AppLaunchIntent, TheBackgroundSwitchInAnyCaseAndWithBlanks)
{
    EXPECT_EQ(AppLaunchIntent::parse({}).mode, AppLaunchMode::interactive);
    EXPECT_EQ(AppLaunchIntent::parse({QStringLiteral("--Background-Live-Watch ")}).mode, AppLaunchMode::backgroundLiveWatch);
    EXPECT_EQ(AppLaunchIntent::parse({QStringLiteral("--background-live-watch=1")}).mode, AppLaunchMode::interactive);
    EXPECT_TRUE(isDesktopMultiWindowEngine(
        {QStringLiteral("multi_window"), QStringLiteral("1"), QStringLiteral("{\"windowType\":\"floating_capture\"}")}));
    EXPECT_FALSE(isDesktopMultiWindowEngine({QStringLiteral("multi_window"), QStringLiteral("1")}));
    EXPECT_FALSE(isDesktopMultiWindowEngine({QStringLiteral("Multi_window"), QStringLiteral("1"), QStringLiteral("{}")}));
}

} // namespace

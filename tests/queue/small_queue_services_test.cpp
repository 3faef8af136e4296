/*
 * Checks three small download decisions on bare values, with no queue or database behind them:
 * whether the connection permits a start, which priority a platform's history earns, and how many
 * segments the current throughput calls for. One helper builds entities that carry just a status,
 * a platform and a speed, and these go straight into the services. The connection check is a
 * coroutine, so awaitTask runs it to its end before the result is compared.
 */
#include "features/downloads/domain/rules/adaptive_segment_service.h"
#include "features/downloads/domain/services/download_dispatch_guard.h"
#include "features/downloads/domain/services/network_throughput_monitor.h"
#include "features/downloads/domain/services/smart_queue_service.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

DownloadEntity download(DownloadStatus status, const QString& platform = {}, qint64 speed = 0)
{
    DownloadEntity d;
    d.status = status;
    d.platform = platform;
    d.speed = speed;
    return d;
}

TEST(DispatchGuardTest, AsksTheConnectionOnlyWhenDownloadsAreLimitedToWifi)
{
    // Both lambdas capture these locals by reference, so changing them later changes the answers
    // of the one guard built here.
    bool wifiOnly = false;
    bool onWifi = false;
    int asked = 0;
    const DownloadDispatchGuard guard([&] { return wifiOnly; }, [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return onWifi;
    });
    EXPECT_TRUE(awaitTask(guard.allowsDispatch()));
    EXPECT_EQ(asked, 0);
    wifiOnly = true;
    EXPECT_FALSE(awaitTask(guard.allowsDispatch()));
    onWifi = true;
    EXPECT_TRUE(awaitTask(guard.allowsDispatch()));
    // Three calls were made, but the first came while wifiOnly was false and must not have asked.
    EXPECT_EQ(asked, 2);
}

TEST(SmartQueueTest, SuggestsPriorityFromCompletedDownloadsOfThePlatform)
{
    QList<DownloadEntity> downloads;
    for (int i = 0; i < 5; ++i)
        downloads << download(DownloadStatus::completed, "youtube");
    downloads << download(DownloadStatus::completed, "vimeo") << download(DownloadStatus::completed, "vimeo");
    downloads << download(DownloadStatus::completed, "tiktok") << download(DownloadStatus::failed, "tiktok");
    downloads << download(DownloadStatus::paused, "vimeo") << download(DownloadStatus::completed, "");
    const SmartQueueService service;
    // The failed tiktok and the paused vimeo add nothing, and the completed download with an empty
    // platform gets no key of its own.
    const QHash<QString, int> frequencies = service.computePlatformFrequency(downloads);
    EXPECT_EQ(frequencies, (QHash<QString, int>{{"youtube", 5}, {"vimeo", 2}, {"tiktok", 1}}));
    EXPECT_EQ(service.suggestPriority("youtube", frequencies), DownloadPriority::high);
    EXPECT_EQ(service.suggestPriority("vimeo", frequencies), DownloadPriority::normal);
    EXPECT_EQ(service.suggestPriority("tiktok", frequencies), DownloadPriority::low);
    EXPECT_EQ(service.suggestPriority("instagram", frequencies), DownloadPriority::low);
}

TEST(AdaptiveSegmentTest, SegmentsFollowTheThroughputOfRunningDownloads)
{
    struct Case {
        qint64 speed;
        int segments;
    };
    // The steps lie at 5, 20 and 50 MiB/s, each tested one byte below and exactly on it: 5'242'880
    // is 5 * 1024 * 1024 and already gives 4. Zero throughput is no measurement, so the configured
    // 6 comes back.
    const QList<Case> cases{{0, 6}, {1, 2}, {5'242'879, 2}, {5'242'880, 4}, {20'971'519, 4},
                            {20'971'520, 8}, {52'428'799, 8}, {52'428'800, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // Only downloading ones count: paused and completed ones report stale speeds.
        const QList<DownloadEntity> downloads{download(DownloadStatus::downloading, {}, c.speed),
                                              download(DownloadStatus::paused, {}, 90'000'000),
                                              download(DownloadStatus::completed, {}, 90'000'000)};
        EXPECT_EQ(NetworkThroughputMonitor::aggregateThroughput(downloads), c.speed);
        EXPECT_EQ(AdaptiveSegmentService::recommendedSegmentCount(true, 6, downloads), c.segments);
    }
    // With adaptation off the configured 6 stands, though this speed would otherwise give 16.
    EXPECT_EQ(AdaptiveSegmentService::recommendedSegmentCount(
                  false, 6, {download(DownloadStatus::downloading, {}, 52'428'800)}),
              6);
    EXPECT_EQ(AdaptiveSegmentService::logMessage(8, 31'457'280), "Adaptive segments: 8 (bandwidth: 30 MiB/s)");
}

} // namespace

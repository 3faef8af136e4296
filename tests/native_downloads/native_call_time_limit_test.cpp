// A time-limited native call that was answered leaves nothing behind: its timer must not fail a
// later call that is in flight when the limit of the first one passes.
#include "native_downloads_support.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(NativeCallTimeLimit, AnAnsweredCallsTimerDoesNotFailALaterCall)
{
    QElapsedTimer sinceInit;
    sinceInit.start();
    ensureNativeLibrary(); // awaits downloadManagerInit, which has the start-up time limit
    EXPECT_EQ(NativeReplyPorts::instance().openCount(), 0);

    // A daemon long poll that is still open when the init's limit passes.
    const qint64 untilLimit = kNativeStartupCallTimeLimit.count() - sinceInit.elapsed();
    ASSERT_GT(untilLimit, 0);
    const auto snapshot = await(downloadDaemonWatchSnapshot(1 << 30, uint32_t(untilLimit + 1500)));
    EXPECT_GE(sinceInit.elapsed(), kNativeStartupCallTimeLimit.count());
    EXPECT_EQ(snapshot.lastSequence, 0);
}

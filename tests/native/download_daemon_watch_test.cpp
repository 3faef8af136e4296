// The daemon's long poll on a clock the test moves: it ends at its deadline and not before, a
// zero wait answers with the clock standing still, and a new event or shutdown answers it early.
#include "daemon/download_daemon.h"
#include "fake_wait_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// A job whose transfer fails at once (nothing listens there); only its events matter here.
void createJob(native::DownloadDaemon& daemon, const QTemporaryDir& folder, const std::string& commandId)
{
    daemon.createJob(commandId, std::nullopt, "http://127.0.0.1:9/unreachable.bin",
                     folder.filePath(QString::fromStdString(commandId)).toStdString());
}

// Follows the events (without moving the clock) until every job has failed; answers the last sequence.
int64_t settle(native::DownloadDaemon& daemon)
{
    int64_t sequence = 0;
    for (;;) {
        // Each round asks for what came after the last seen sequence. The first returns at once on
        // the waiting "created" event; with no job at all it would block for good, as nobody moves
        // the clock, so create one first.
        const native::DaemonSnapshot snapshot = daemon.watch(sequence, native::DownloadDaemon::kMaxWaitMs);
        sequence = snapshot.lastSequence;
        if (std::all_of(snapshot.jobs.begin(), snapshot.jobs.end(), [](const auto& job) { return job.state == "failed"; }))
            return sequence;
    }
}

// A zero wait only looks at the state, so a poll still blocked reads as false without delaying the
// test.
bool answered(std::future<native::DaemonSnapshot>& poll)
{
    return poll.wait_for(0s) == std::future_status::ready;
}

} // namespace

TEST(DownloadDaemonWatchTest, ALongPollEndsAtItsDeadlineAndNotBefore)
{
    struct Case {
        const char* name;
        uint32_t waitMs;
        std::chrono::milliseconds deadline; // the wait, clamped to the longest the daemon allows
    };
    const Case cases[] = {
        {"a wait below the limit", 25000, 25000ms},
        {"a wait above the limit is clamped", 120000, 30000ms},
        {"the longest wait", native::DownloadDaemon::kMaxWaitMs, 30000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<test::FakeWaitClock>();
        native::DownloadDaemon daemon(clock);
        auto poll = std::async(std::launch::async, [&] { return daemon.watch(0, c.waitMs); });
        // The poll must have set its deadline before time moves. Advancing 24999 ms first would
        // put the deadline of a 25000 ms wait at 49999 ms, and the steps below would not reach it.
        ASSERT_TRUE(clock->awaitWaiting(1));

        // The clamped case stops at 29999 ms here. advance() returns after the waiting poll has
        // looked at that time, so still being registered means it chose to go on.
        clock->advance(c.deadline - 1ms);
        EXPECT_EQ(clock->waiting(), 1u);
        EXPECT_FALSE(answered(poll));

        clock->advance(1ms);
        ASSERT_EQ(poll.wait_for(60s), std::future_status::ready);
        const native::DaemonSnapshot snapshot = poll.get();
        EXPECT_TRUE(snapshot.events.empty());
        EXPECT_EQ(snapshot.lastSequence, 0);
    }
}

TEST(DownloadDaemonWatchTest, AZeroWaitOrAPendingEventAnswersWithTheClockStandingStill)
{
    auto clock = std::make_shared<test::FakeWaitClock>();
    native::DownloadDaemon daemon(clock);
    QTemporaryDir folder;

    auto quiet = std::async(std::launch::async, [&] { return daemon.watch(0, 0); });
    ASSERT_EQ(quiet.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(quiet.get().events.empty());

    createJob(daemon, folder, "cmd-before");
    // The "created" event is already newer than sequence 0, so the 25000 ms wait has to be
    // answered without one step of the clock.
    auto pending = std::async(std::launch::async, [&] { return daemon.watch(0, 25000); });
    ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
    const native::DaemonSnapshot snapshot = pending.get();
    ASSERT_FALSE(snapshot.events.empty());
    EXPECT_EQ(snapshot.events.front().kind, "created");
    EXPECT_EQ(clock->moved(), 0ms);
}

TEST(DownloadDaemonWatchTest, ANewEventOrShutdownAnswersAWaitingPollBeforeItsDeadline)
{
    auto clock = std::make_shared<test::FakeWaitClock>();
    native::DownloadDaemon daemon(clock);
    QTemporaryDir folder;
    createJob(daemon, folder, "cmd-first");
    // The first job's own failure events would wake the poll below, so they are followed to the
    // end first.
    const int64_t settled = settle(daemon);

    auto woken = std::async(std::launch::async, [&] { return daemon.watch(settled, 25000); });
    ASSERT_TRUE(clock->awaitWaiting(1));
    // Leaves 1000 ms to the deadline, so the answer that follows can come only from the new job.
    clock->advance(24000ms);
    ASSERT_FALSE(answered(woken));
    createJob(daemon, folder, "cmd-next");
    ASSERT_EQ(woken.wait_for(60s), std::future_status::ready);
    const native::DaemonSnapshot snapshot = woken.get();
    ASSERT_FALSE(snapshot.events.empty());
    EXPECT_GT(snapshot.events.front().sequence, settled);
    EXPECT_EQ(snapshot.events.front().kind, "created");
    EXPECT_EQ(clock->moved(), 24000ms);

    const int64_t latest = settle(daemon);
    // This wait would end at 49000 ms (24000 already moved plus 25000), so with the clock still at
    // 24000 only shutdown can end it.
    auto stopped = std::async(std::launch::async, [&] { return daemon.watch(latest, 25000); });
    ASSERT_TRUE(clock->awaitWaiting(1));
    daemon.shutdown();
    ASSERT_EQ(stopped.wait_for(60s), std::future_status::ready);
    // get() rethrows anything watch threw, so shutdown has to end the poll with a normal answer.
    stopped.get();
    EXPECT_EQ(clock->moved(), 24000ms);
}

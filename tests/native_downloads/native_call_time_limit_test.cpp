// A time-limited native call on a clock the test moves: it fails when its limit passes and not a
// moment before, a late answer is dropped, and an answered call's limit fails nothing after it.
#include "native_downloads_support.h"

#include "bridge/native_call_handler.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// The daemon's longest long poll, in its own time.
constexpr uint32_t kLongestPoll = 30000;

// What became of a call that was started and not awaited.
struct CallOutcome {
    bool done = false;
    QString failure;
    std::optional<DownloadDaemonSnapshotDto> snapshot;
};

QCoro::Task<> observe(QCoro::Task<DownloadDaemonSnapshotDto> call, std::shared_ptr<CallOutcome> outcome)
{
    try {
        outcome->snapshot = co_await std::move(call);
    } catch (const Exception& e) {
        outcome->failure = e.toString();
    }
    outcome->done = true;
}

class NativeCallTimeLimitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureNativeLibrary();
        current = await(downloadDaemonWatchSnapshot(0, 0)).lastSequence;
        openBefore = NativeReplyPorts::instance().openCount();
    }

    // A daemon long poll through a handler on the fake clock: the native side answers it at the
    // next daemon event, or after waitMs of its own time.
    std::shared_ptr<CallOutcome> startWatch(uint32_t waitMs, std::optional<std::chrono::milliseconds> limit)
    {
        auto outcome = std::make_shared<CallOutcome>();
        QCoro::Task<DownloadDaemonSnapshotDto> call = handler.execute(
            NativeCall<DownloadDaemonSnapshotDto>{
                native_abi::Operation::downloadDaemonWatchSnapshot,
                [after = current, waitMs](NativeWireWriter& out) {
                    native_requests::downloadDaemonWatchSnapshot(out, after, waitMs);
                },
                [](NativeWireReader& in) { return DownloadDaemonSnapshotDto::decode(in); }},
            limit);
        observe(std::move(call), outcome);
        return outcome;
    }

    // A daemon event (a job that fails at once) that answers every waiting long poll.
    void addDaemonEvent(const QString& commandId)
    {
        await(downloadDaemonCreateJob(commandId, std::nullopt, QStringLiteral("http://127.0.0.1:9/none.bin"),
                                      folder.filePath(commandId)));
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    NativeCallHandler handler{
        std::make_shared<NativeBinding>(NativeExternalLibrary::open(tarvo::test::nativeLibraryPath())), clock};
    QTemporaryDir folder;
    int64_t current = 0;
    qsizetype openBefore = 0;
};

} // namespace

TEST_F(NativeCallTimeLimitTest, AnUnansweredCallFailsWhenItsLimitPassesAndItsLateAnswerIsDropped)
{
    const auto call = startWatch(kLongestPoll, 10s);
    EXPECT_EQ(clock->pendingCalls(), 1);

    clock->advance(10s - 1ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(call->done);

    clock->advance(1ms);
    ASSERT_TRUE(call->done);
    EXPECT_TRUE(call->failure.contains(QStringLiteral("did not answer downloadDaemonWatchSnapshot within 10000 ms")))
        << call->failure.toStdString();
    EXPECT_EQ(NativeReplyPorts::instance().openCount(), openBefore);

    // The native side answers the poll at the next event, into a port that is closed by now.
    addDaemonEvent(QStringLiteral("time-limit-late"));
    QTest::qWait(50);
    EXPECT_EQ(NativeReplyPorts::instance().openCount(), openBefore);
    EXPECT_FALSE(call->snapshot.has_value());
}

TEST_F(NativeCallTimeLimitTest, AnAnsweredCallsLimitFailsNothingThatComesAfterIt)
{
    const auto answered = startWatch(0, 10s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered->done; }, 60000));
    EXPECT_TRUE(answered->failure.isEmpty()) << answered->failure.toStdString();
    // The answer stopped its limit: nothing is left to fire.
    EXPECT_EQ(clock->pendingCalls(), 0);

    const auto later = startWatch(kLongestPoll, std::nullopt);
    clock->advance(10s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(later->done);

    addDaemonEvent(QStringLiteral("time-limit-wake"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->done; }, 60000));
    EXPECT_TRUE(later->failure.isEmpty()) << later->failure.toStdString();
    ASSERT_TRUE(later->snapshot.has_value());
    EXPECT_GT(later->snapshot->lastSequence, current);
}

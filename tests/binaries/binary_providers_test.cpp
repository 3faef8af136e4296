/*
 * Runs the tool providers in a ProviderContainer against a fake tool host and a fake clock, and
 * checks what they return before and after tools are installed. The fixture puts its own manager
 * and preferences into the container, so an installation made directly on the manager can be
 * compared with what the providers still report. Waiting for yt-dlp is tested by moving the fake
 * clock one poll at a time while the Qt event loop runs. The last two tests use a separate
 * container without the manager override, because they check what the manager's real provider sets
 * up.
 */
#include "fake_tool_host.h"
#include "support/await.h"

#include "core/binaries/binary_providers.h"
#include "core/storage/preferences_providers.h"
#include "core/network/shared_http_client.h"
#include "core/network/telemetry_policy.h"
#include "core/services/analytics_service.h"
#include "core/services/backend_providers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// A provider that waits for yt-dlp the way the repositories that need it do.
struct WaitingForYtDlp {
    std::optional<QString> path;
    bool done = false;
    QCoro::Task<> task;
};

// At namespace scope because waitingProvider is a constant whose function captures nothing. The
// fixture must set it before the provider is first read.
std::shared_ptr<FakeClock> waitClock;

const Provider<WaitingForYtDlp> waitingProvider{[](ProviderRef& ref) {
    auto waiting = std::make_shared<WaitingForYtDlp>();
    // The state owns the task, and the task owns this continuation. A shared pointer captured here
    // would close that circle and keep the state alive, so the continuation holds a weak one and
    // does nothing once the state is gone.
    std::weak_ptr<WaitingForYtDlp> weak = waiting;
    waiting->task = awaitBinaryPath(ref, waitClock).then([weak](std::optional<QString> path) {
        if (auto w = weak.lock()) {
            w->path = path;
            w->done = true;
        }
    });
    return waiting;
}};

class BinaryProvidersTest : public FakeToolHostTest {
protected:
    BinaryProvidersTest()
    {
        waitClock = clock;
        publishAll(QStringLiteral("1.0"));
        // release() hands over the only ownership, so the shared pointer alone deletes the
        // manager. The container and the tests then act on the same object.
        manager = std::shared_ptr<BinaryManager>(makeManager().release());
        container.overrideWithValue(binaryManagerProvider, manager);
        container.overrideWithValue(sharedPreferencesProvider, prefs);
    }
    ~BinaryProvidersTest() override
    {
        container.dispose();
        waitClock.reset();
    }

    template <class T>
    T read(const Provider<AsyncValue<T>>& provider)
    {
        return tarvo::test::awaitTask(container.read(provider).get());
    }

    // Moves the fake clock one poll ahead and lets the waiting provider take its turn.
    void nextPoll(WaitingForYtDlp& waiting)
    {
        // A poll must already be pending here, or the clock moves before the delay it should end
        // is scheduled. The wait below ends when the next poll is scheduled or the result is in,
        // with ten real seconds as the limit.
        clock->advance(2s);
        EXPECT_TRUE(QTest::qWaitFor([&] { return waiting.done || clock->pendingCalls() > 0; }, 10000));
    }

    std::shared_ptr<BinaryManager> manager;
    ProviderContainer container;
};

TEST_F(BinaryProvidersTest, ValuesAreKeptUntilRefreshed)
{
    EXPECT_FALSE(read(allBinariesAvailableProvider));
    EXPECT_EQ(read(binaryPathProvider(BinaryType::ytDlp)), std::nullopt);
    EXPECT_EQ(read(missingBinariesProvider).size(), 4);
    ASSERT_EQ(tarvo::test::awaitTask(manager->downloadAllMissing()).status, BinaryManagerStatus::completed);

    // Still the answers read before the installation.
    EXPECT_EQ(read(binaryPathProvider(BinaryType::ytDlp)), std::nullopt);
    EXPECT_EQ(read(missingBinariesProvider).size(), 4);

    // Drops the kept answers, so the reads below ask the manager again.
    refreshBinaryAvailability(container);
    EXPECT_TRUE(read(allBinariesAvailableProvider));
    EXPECT_TRUE(read(missingBinariesProvider).isEmpty());
    EXPECT_EQ(read(binaryPathProvider(BinaryType::ytDlp)), binPath("yt-dlp"));
    EXPECT_TRUE(read(binaryAvailableProvider(BinaryType::deno)));
    EXPECT_EQ(read(binaryVersionProvider(BinaryType::ffmpeg)), QStringLiteral("1.0"));

    auto& progress = container.read(ytdlpUpdateProgressProvider);
    EXPECT_EQ(progress.value(), std::nullopt);
    tarvo::test::awaitTask(manager->updateBinarySafely([&](const BinaryDownloadProgress& e) { progress.set(e); }));
    EXPECT_EQ(progress.value()->status, BinaryDownloadStatus::completed);
    progress.set(std::nullopt);
    EXPECT_EQ(progress.value(), std::nullopt);

    auto& history = container.read(binaryUpdateHistoryServiceProvider);
    history.addRecord({"a", BinaryType::ytDlp, clock->now(), true, "1.0", "1.0", std::nullopt, std::nullopt});
    // The quotes are part of the search text, so a letter "a" inside another word isn't counted.
    EXPECT_EQ(prefs->getString("binary_update_history")->count("\"a\""), 1);
}

TEST_F(BinaryProvidersTest, AwaitBinaryPathPollsUntilYtDlpIsThere)
{
    auto& waiting = container.read(waitingProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->pendingCalls() > 0; }, 10000));
    ASSERT_FALSE(waiting.done);
    nextPoll(waiting);
    nextPoll(waiting);
    EXPECT_FALSE(waiting.done);
    // Installed without refreshBinaryAvailability, so the next poll has to find the tool by
    // itself.
    ASSERT_EQ(tarvo::test::awaitTask(manager->downloadBinary(BinaryType::ytDlp)).status, BinaryDownloadStatus::completed);
    nextPoll(waiting);
    EXPECT_TRUE(waiting.done);
    EXPECT_EQ(waiting.path, binPath("yt-dlp"));

    // Present from the start: answered by the path provider without a poll.
    refreshBinaryAvailability(container);
    auto& again = container.read(waitingProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.done; }, 10000));
    EXPECT_EQ(again.path, binPath("yt-dlp"));
    EXPECT_EQ(clock->pendingCalls(), 0);
}

TEST_F(BinaryProvidersTest, AwaitBinaryPathStopsWhenItsProviderIsDisposedOrTimeRunsOut)
{
    auto task = [&] {
        container.read(waitingProvider);
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock->pendingCalls() > 0; }, 10000));
    };
    task();
    // Taken before the invalidation, which drops the container's hold on the state. Without this
    // pointer the continuation's lock could fail and the result would be lost.
    auto kept = container.readShared(waitingProvider);
    container.invalidate(waitingProvider);
    nextPoll(*kept);
    EXPECT_TRUE(kept->done);
    EXPECT_EQ(kept->path, std::nullopt);

    auto& waiting = container.read(waitingProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->pendingCalls() > 0; }, 10000));
    int polls = 0;
    // The cap of 400 lies above the expected count, so a wait that never times out fails the test
    // instead of hanging it.
    while (!waiting.done && polls < 400) {
        nextPoll(waiting);
        ++polls;
    }
    EXPECT_TRUE(waiting.done);
    EXPECT_EQ(waiting.path, std::nullopt);
    // 300 polls of 2 s make 600 s, so the wait gives up after ten minutes of fake time.
    EXPECT_EQ(polls, 300);
}

} // namespace

namespace {

// The manager's events reach the analytics queue once the tool manager's provider is read: here a
// deleted FFprobe is noticed, with telemetry on and the flush far off.
TEST_F(BinaryProvidersTest, TheManagersEventsReachAnalyticsThroughItsProvider)
{
    ProviderContainer app;
    // The one-hour flush interval keeps the events in the queue, where the test can read them.
    auto analytics = std::make_shared<AnalyticsService>(nullptr, std::make_shared<TelemetryPolicy>(true), std::chrono::hours(1));
    app.overrideWithValue(analyticsServiceProvider, analytics);
    // Read for its side effect: it installs the static BinaryManager::telemetrySink. That is why
    // events from the fixture's manager, a different object, arrive in this container's analytics.
    app.read(binaryManagerProvider);

    ASSERT_EQ(tarvo::test::awaitTask(manager->downloadBinary(BinaryType::ffmpeg)).status, BinaryDownloadStatus::completed);
    // FFmpeg counts as installed only together with ffprobe, so removing this one file makes the
    // path lookup below return nothing.
    ASSERT_TRUE(QFile::remove(binPath(QStringLiteral("ffprobe"))));
    EXPECT_EQ(tarvo::test::awaitTask(manager->getBinaryPath(BinaryType::ffmpeg)), std::nullopt);
    QStringList types;
    QStringList data;
    // Both lists grow in step, so an index found in types picks the data of the same event.
    for (const QVariantMap& event : analytics->queue()) {
        types << event.value(QStringLiteral("event_type")).toString();
        data << event.value(QStringLiteral("event_data")).toString();
    }
    // Has to stop the test on failure, since indexOf would return -1 and the lookup below would be
    // out of range.
    ASSERT_TRUE(types.contains(QStringLiteral("binary_missing_detected"))) << types.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(data[types.indexOf(QStringLiteral("binary_missing_detected"))].contains(QStringLiteral("\"binary\":\"ffmpeg\"")))
        << data.join(QLatin1Char(' ')).toStdString();

    // A disposed container takes its hook away.
    app.dispose();
    EXPECT_FALSE(BinaryManager::telemetrySink);
}

} // namespace

namespace {

// The tool manager's manifest and tool downloads, and the yt-dlp update's service, go through the
// process's one HTTP client, so its connection limits count them with every other request.
TEST(BinaryHttpClientTest, TheProcessWideManagerAndTheUpdateServiceUseTheSharedClient)
{
    ProviderContainer app;
    // Compares addresses, so a second client with the same settings would fail.
    EXPECT_EQ(app.read(binaryManagerProvider).http(), &SharedHttpClient::instance());
    EXPECT_EQ(app.read(ytdlpVersionServiceProvider).http(), &SharedHttpClient::instance());
}

} // namespace

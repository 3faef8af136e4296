// The library's dispatcher: every request gets exactly one reply; an operation's own failure is an
// error reply, anything else that escapes is a panic reply plus a ".json" report that the next
// start recovers.
#include "bridge/bridge_errors.h"
#include "bridge/native_call_handler.h"
#include "bridge/native_panic_recovery_service.h"
#include "runtime/dispatcher.h"
#include "runtime/telemetry.h"
#include "runtime/worker_pool.h"
#include "bridge/bridge_test_support.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <set>

using namespace tarvo;
using native_abi::Operation;

namespace {

QByteArray bytesOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// One operation for each way a call can end: Poll lets a foreign exception escape, Pause throws
// the library's own OperationError, Cancel succeeds. Operations left out, such as downloadStart,
// serve to test the reply for an absent handler.
native::OperationTable testTable()
{
    native::OperationTable table;
    table.add(Operation::containedProcessPoll, [](native::WireReader&, native::WireWriter&) {
        std::vector<int> empty;
        (void)empty.at(3); // escapes as std::out_of_range
    });
    table.add(Operation::containedProcessPause, [](native::WireReader&, native::WireWriter&) {
        throw native::OperationError("contained_process_not_found: x");
    });
    // A text on the wire is a four-byte length, lowest byte first, then its bytes. The request 2 0
    // 0 0 'a' 'b' reads as "ab" and writes true, which makes the reply 00 01: status 0, then the
    // boolean.
    table.add(Operation::containedProcessCancel, [](native::WireReader& in, native::WireWriter& out) {
        out.boolean(in.text() == "ab");
    });
    return table;
}

// Guards posted, which pool threads fill through recordPost while the test thread reads it. Both
// outlive a single test, so a test that counts replies clears posted first.
std::mutex postedMutex;
std::vector<std::pair<int64_t, QByteArray>> posted;
bool recordPost(int64_t port, const uint8_t* bytes, int64_t length)
{
    std::lock_guard lock(postedMutex);
    posted.emplace_back(port, QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length)));
    return true;
}

class DispatcherTest : public test::TempEnvTest {
protected:
    native::Telemetry telemetry;
    native::WorkerPool pool;
    // Declared last because it is handed telemetry and pool: members are built in this order and
    // destroyed in reverse, so both exist for the dispatcher's whole life.
    native::Dispatcher dispatcher{testTable(), telemetry, pool};
};

} // namespace

TEST_F(DispatcherTest, EscapedExceptionBecomesPanicReplyAndReportRecoveredAtNextStart)
{
    const QString panicDir = test::awaitTask(NativePanicRecoveryService::instance().resolvePanicDirectory());
    ASSERT_TRUE(QDir().mkpath(panicDir));
    telemetry.configure("tarvo@1.0.0", panicDir.toStdString());

    const QByteArray reply = bytesOf(dispatcher.serve(int32_t(Operation::containedProcessPoll), {}));
    // Status byte 3 marks a panic; the other tests here see 1 for an error and 0 for success.
    ASSERT_EQ(uint8_t(reply[0]), 3);
    try {
        NativeCallHandler::openReply(Operation::containedProcessPoll, reply);
        // openReply has to throw. If it returned normally, the checks in the catch block would be
        // skipped unnoticed without this line.
        FAIL() << "a panic reply must fail the call";
    } catch (const NativePanicException& e) {
        EXPECT_TRUE(e.message().startsWith("containedProcessPoll panicked: "));
        EXPECT_TRUE(e.toString().startsWith("NativePanicException(containedProcessPoll panicked"));
    }

    const QStringList reports = QDir(panicDir).entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);

    // The next start hands the report over and deletes its file.
    QList<NativePanicReport> delivered;
    // The callback keeps the report and answers true. The count, the delivered list and the
    // emptied folder are then checked separately, so a report deleted without being delivered
    // would fail.
    const int count = test::awaitTask(NativePanicRecoveryService::instance().recoverPending(
        panicDir, [&](NativePanicReport report) -> QCoro::Task<bool> {
            delivered.append(report);
            co_return true;
        }));
    EXPECT_EQ(count, 1);
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_TRUE(delivered[0].message.startsWith("containedProcessPoll panicked: "));
    const QJsonObject context = QJsonDocument::fromJson(delivered[0].contextJson.toUtf8()).object();
    EXPECT_EQ(context.value("panic").toObject().value("release").toString(), "tarvo@1.0.0");
    EXPECT_TRUE(QDir(panicDir).entryList({"*.json"}, QDir::Files).isEmpty());
}

TEST_F(DispatcherTest, WithoutPanicFolderThePanicStillRepliesOnce)
{
    const QByteArray reply = bytesOf(dispatcher.serve(int32_t(Operation::containedProcessPoll), {}));
    EXPECT_THROW(NativeCallHandler::openReply(Operation::containedProcessPoll, reply), NativePanicException);
}

TEST_F(DispatcherTest, OperationFailuresAndBadRequestsAreErrorReplies)
{
    struct Row {
        int32_t id;
        std::vector<uint8_t> request;
        QString message;
    };
    // The second row claims a text of 5 bytes but sends only 'a', hence "5 bytes needed, 1 left".
    // downloadStart is a known id with no handler in testTable, while 11 is expected to match no
    // operation at all, so the two get different messages.
    const std::vector<Row> rows = {
        {int32_t(Operation::containedProcessPause), {}, "contained_process_not_found: x"},
        {int32_t(Operation::containedProcessCancel), {5, 0, 0, 0, 'a'},
         "containedProcessCancel: invalid request: request ends early: 5 bytes needed, 1 left"},
        {int32_t(Operation::downloadStart), {}, "downloadStart is not available in this build of the native library"},
        {11, {}, "unknown operation id 11"},
    };
    for (const auto& row : rows) {
        const QByteArray reply = bytesOf(dispatcher.serve(row.id, row.request));
        ASSERT_EQ(uint8_t(reply[0]), 1);
        native::WireReader in(reinterpret_cast<const uint8_t*>(reply.constData()) + 1, size_t(reply.size() - 1));
        EXPECT_EQ(QString::fromStdString(in.text()), row.message);
    }
    EXPECT_TRUE(QDir(env.path("support")).entryList({"*.json"}, QDir::Files).isEmpty());
}

TEST_F(DispatcherTest, DispatchServesOnAPoolThreadAndPostsOneReplyPerCall)
{
    {
        std::lock_guard lock(postedMutex);
        posted.clear();
    }
    dispatcher.setPostFunction(&recordPost);
    const std::vector<uint8_t> request = {2, 0, 0, 0, 'a', 'b'};
    for (int port = 1; port <= 20; ++port)
        dispatcher.dispatch(int32_t(Operation::containedProcessCancel), port, request);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            std::lock_guard lock(postedMutex);
            return posted.size() >= 20;
        },
        30000));
    // Shutting the pool down before counting lets a surplus reply arrive and be seen; the wait
    // above stops at 20 and would miss it. postedMutex must be free meanwhile, since recordPost
    // needs it on the pool's threads.
    pool.shutdown();
    std::lock_guard lock(postedMutex);
    ASSERT_EQ(posted.size(), 20u);
    std::set<int64_t> ports;
    for (const auto& [port, bytes] : posted) {
        ports.insert(port);
        EXPECT_EQ(bytes.toHex(), QByteArray("0001"));
    }
    // Twenty replies on twenty distinct ports means one each. Were port 4 answered twice and port
    // 5 never, the size above would still be 20 but this set would hold 19.
    EXPECT_EQ(ports.size(), 20u);
}

TEST(WorkerPoolTest, ThreadsAreBoundedAndEveryJobIsRunOrRefused)
{
    native::WorkerPool pool(3);
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, mostRunning = 0, ran = 0, refused = 0;
    bool release = false;
    for (int i = 0; i < 10; ++i)
        pool.submit(
            [&] {
                std::unique_lock lock(mutex);
                mostRunning = std::max(mostRunning, ++running);
                changed.notify_all();
                // Waiting gives up the mutex, so the other jobs can enter and be counted; each job
                // holds its thread until release is set.
                changed.wait(lock, [&] { return release; });
                --running;
                ++ran;
            },
            [&] {
                std::lock_guard lock(mutex);
                ++refused;
            });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return running == 3; }));
        EXPECT_EQ(mostRunning, 3) << "no thread beyond the bound";
        release = true;
        changed.notify_all();
    }
    std::thread stopper([&] { pool.shutdown(); });
    stopper.join();
    EXPECT_EQ(ran + refused, 10) << "every job is answered one way or the other";
    // Three jobs were already running, so they must finish; how the other seven split between run
    // and refused depends on timing.
    EXPECT_GE(ran, 3);
    EXPECT_EQ(mostRunning, 3);

    // After shutdown a job is refused at once.
    bool lateRefused = false;
    // The refusal has to come before submit returns, as lateRefused is checked without waiting.
    pool.submit([] { FAIL() << "ran after shutdown"; }, [&] { lateRefused = true; });
    EXPECT_TRUE(lateRefused);
}

TEST_F(DispatcherTest, LongPollsDoNotHoldTheQuickOperationsAndShutdownAnswersWhatWaits)
{
    {
        std::lock_guard lock(postedMutex);
        posted.clear();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    native::OperationTable table = testTable();
    table.add(Operation::downloadDaemonWatchSnapshot, [&](native::WireReader&, native::WireWriter& out) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return release; });
        out.boolean(true);
    });
    native::WorkerPool quick(2);
    native::Dispatcher blocking(std::move(table), telemetry, quick);
    blocking.setPostFunction(&recordPost);
    // More long polls than the quick pool has threads, then a quick operation.
    const int polls = int(quick.maxThreads()) + 3;
    // Two quick threads give five polls, enough to block the whole pool if they ran on it.
    for (int port = 1; port <= polls; ++port)
        blocking.dispatch(int32_t(Operation::downloadDaemonWatchSnapshot), port, {});
    blocking.dispatch(int32_t(Operation::containedProcessCancel), 100, {2, 0, 0, 0, 'a', 'b'});
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            std::lock_guard lock(postedMutex);
            // Exactly one reply, since every poll is held until release is set; it can only be the
            // quick call on port 100.
            return posted.size() == 1;
        },
        30000));
    {
        std::lock_guard lock(postedMutex);
        EXPECT_EQ(posted.front().first, 100);
    }
    {
        // The block gives the mutex back before shutdown, because each woken poll has to retake it
        // to finish.
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    blocking.shutdown();
    blocking.dispatch(int32_t(Operation::containedProcessCancel), 200, {2, 0, 0, 0, 'a', 'b'});
    std::lock_guard lock(postedMutex);
    // Five polls, port 100 and port 200 make 7. The count is taken right after dispatch returns,
    // so a stopped dispatcher has to post its refusal before returning.
    ASSERT_EQ(posted.size(), size_t(polls) + 2) << "one reply per call, after shutdown too";
    EXPECT_EQ(posted.back().first, 200);
    EXPECT_EQ(posted.back().second.left(1).toHex(), QByteArray("01")) << "an error reply";
    EXPECT_TRUE(posted.back().second.contains("shutting down"));
}

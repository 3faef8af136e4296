// The runner's event stream, teardown and flags against a scripted gateway: the exact sequences
// of native calls for each way a stream can end.
#include "core/errors/general_errors.h"
#include "bridge_test_support.h"
#include "core/process/contained_process_runner.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Notes the name of each call and answers from prepared values without starting a process, so a
// test can compare the whole sequence of calls.
class ScriptedGateway : public ContainedProcessGateway {
public:
    QList<ContainedProcessPoll> polls; // answered in order; the last one repeats
    QStringList calls;
    bool cancelAccepted = true;

    QCoro::Task<uint32_t> start(QString, QString, QStringList, QList<ContainedProcessEnvironment> env) override
    {
        calls << "start";
        environment = env;
        co_return 7u;
    }
    QCoro::Task<ContainedProcessPoll> poll(QString) override
    {
        calls << "poll";
        // An answer is taken out while more than one is left; the last stays and repeats, so the
        // runner may poll as often as it likes. A test whose runner polls must fill the list
        // first, because first() needs an element.
        const ContainedProcessPoll next = polls.size() > 1 ? polls.takeFirst() : polls.first();
        co_return next;
    }
    QCoro::Task<bool> cancel(QString) override
    {
        calls << "cancel";
        co_return cancelAccepted;
    }
    QCoro::Task<bool> cleanup(QString) override
    {
        calls << "cleanup";
        co_return true;
    }
    QCoro::Task<bool> pause(QString) override
    {
        calls << "pause";
        co_return true;
    }
    QCoro::Task<bool> resume(QString) override
    {
        calls << "resume";
        co_return true;
    }

    // What the latest start was given, in the order it was given.
    QList<ContainedProcessEnvironment> environment;
};

// Lines alternate, starting with stdout: pollOf(3, false) holds l1 on stdout, l2 on stderr and l3
// on stdout. Without an exitCode a finished poll says that the process ended but not how.
ContainedProcessPoll pollOf(int lines, bool finished, std::optional<int> exitCode = std::nullopt, qint64 dropped = 0)
{
    ContainedProcessPoll poll;
    for (int i = 1; i <= lines; ++i)
        poll.lines.append({i % 2 ? "stdout" : "stderr", QStringLiteral("l%1").arg(i)});
    poll.finished = finished;
    poll.exitCode = exitCode;
    poll.droppedLineCount = dropped;
    return poll;
}

struct Collected {
    QList<ContainedProcessOutput> lines;
    QList<ContainedProcessExit> exits;
};

class RunnerTest : public test::TempEnvTest {
protected:
    std::shared_ptr<ScriptedGateway> gateway = std::make_shared<ScriptedGateway>();
    ContainedProcessRunner runner{gateway};

    std::shared_ptr<ContainedProcessHandle> startHandle()
    {
        return test::awaitTask(runner.start({"-x"}, "attempt-1", {{"PYTHONUTF8", "1"}, {"A", "b"}}, "/bin/prog"));
    }

    // Listens and waits for the stream to end; cancelAfter cancels the subscription after that
    // many lines.
    Collected drain(const std::shared_ptr<ContainedProcessEventStream>& stream, int cancelAfter = -1)
    {
        // The slots refer to this local, so drain must not return before the stream has ended.
        Collected out;
        QObject::connect(stream.get(), &ContainedProcessEventStream::output, [&](const ContainedProcessOutput& line) {
            out.lines.append(line);
            // The default of -1 never equals a size, so nothing is cancelled. Otherwise the cancel
            // comes from inside the delivery of a line, while more lines of the same poll may
            // still be waiting.
            if (out.lines.size() == cancelAfter)
                stream->cancel();
        });
        QObject::connect(stream.get(), &ContainedProcessEventStream::exited,
                         [&](const ContainedProcessExit& exit) { out.exits.append(exit); });
        stream->listen();
        EXPECT_TRUE(QTest::qWaitFor([&] { return stream->isDone(); }, 30000));
        return out;
    }
};

} // namespace

TEST_F(RunnerTest, BlankAttemptIdIsRejectedBeforeAnyNativeCall)
{
    try {
        // Spaces instead of an empty string, so a check for emptiness alone would not pass. The
        // error carries the value as it was given, untrimmed.
        test::awaitTask(runner.start({}, "   ", {}, "/bin/prog"));
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.name(), "attemptId");
        EXPECT_EQ(e.invalidValue(), QString("   "));
    }
    EXPECT_TRUE(gateway->calls.isEmpty());
}

TEST_F(RunnerTest, ProcessFinishedByFirstPollYieldsLinesExitAndCleanupWithoutCancel)
{
    // One answer holds the lines, the end and the exit code, so a single poll must be enough to
    // deliver everything.
    gateway->polls = {pollOf(2, true, 0)};
    auto handle = startHandle();
    EXPECT_EQ(gateway->environment,
              (QList<ContainedProcessEnvironment>{{"PYTHONUTF8", "1"}, {"A", "b"}}));
    auto stream = handle->events();
    const Collected got = drain(stream);
    EXPECT_EQ(got.lines, (QList<ContainedProcessOutput>{{"stdout", "l1"}, {"stderr", "l2"}}));
    EXPECT_EQ(got.exits, (QList<ContainedProcessExit>{{0}}));
    EXPECT_EQ(stream->error(), nullptr);
    // No cancel: the process is known to have ended, and cleanup is all that remains.
    EXPECT_EQ(gateway->calls, (QStringList{"start", "poll", "cleanup"}));
}

TEST_F(RunnerTest, ExitWithoutCodeIsDeliveredAsAbsent)
{
    gateway->polls = {pollOf(0, false), pollOf(0, true)};
    auto stream = startHandle()->events();
    const Collected got = drain(stream);
    // An unknown code still gives one exit event, with an empty value; it is not replaced by 0 and
    // the event is not left out.
    EXPECT_EQ(got.exits, (QList<ContainedProcessExit>{{std::nullopt}}));
    EXPECT_EQ(gateway->calls, (QStringList{"start", "poll", "poll", "cleanup"}));
}

TEST_F(RunnerTest, DroppedLinesFailTheStreamWithoutDeliveringThatPollAndStillTearDown)
{
    // The first answer has ten lines, five dropped ones and a normal end with 0. The loss
    // outweighs all of it: neither the ten lines nor the exit is delivered. The second answer
    // serves the teardown.
    gateway->polls = {pollOf(10, true, 0, 5), pollOf(0, true, 0)};
    auto stream = startHandle()->events();
    const Collected got = drain(stream);
    EXPECT_TRUE(got.lines.isEmpty());
    EXPECT_TRUE(got.exits.isEmpty());
    ASSERT_NE(stream->error(), nullptr);
    EXPECT_EQ(stream->error()->toString(), "ContainedProcessOutputOverflow(droppedLineCount: 5)");
    // A cancel is sent although the failing poll already said finished; another poll then confirms
    // the end before the cleanup.
    EXPECT_EQ(gateway->calls, (QStringList{"start", "poll", "cancel", "poll", "cleanup"}));
}

TEST_F(RunnerTest, ListenerCancellingAfterFirstLineCancelsWaitsForEndAndCleansUp)
{
    // l1 arrives and the listener cancels, so l2 and l3 of the same answer are held back. The
    // second answer says still running, the third finished, and cleanup follows.
    gateway->polls = {pollOf(3, false), pollOf(0, false), pollOf(0, true, -9)};
    auto stream = startHandle()->events();
    const Collected got = drain(stream, 1);
    EXPECT_EQ(got.lines.size(), 1);
    // The exit with -9 was seen during the teardown, but a listener that has cancelled is not
    // told.
    EXPECT_TRUE(got.exits.isEmpty());
    EXPECT_EQ(stream->error(), nullptr);
    EXPECT_EQ(gateway->calls, (QStringList{"start", "poll", "cancel", "poll", "poll", "cleanup"}));
}

TEST_F(RunnerTest, EndThatNeverComesFailsTheStreamAfterTheTeardownWaitWithoutCleanup)
{
    // A runner with short times, so that waiting for an end that never comes runs out quickly.
    ContainedProcessRunner quick(gateway, 10ms, 300ms);
    // The single answer repeats for ever and never says finished.
    gateway->polls = {pollOf(1, false)};
    auto handle = test::awaitTask(quick.start({}, "attempt-2", {}, "/bin/prog"));
    auto stream = handle->events();
    drain(stream, 1);
    ASSERT_NE(stream->error(), nullptr);
    EXPECT_NE(dynamic_cast<const TimeoutException*>(stream->error().get()), nullptr)
        << stream->error()->toString().toStdString();
    EXPECT_TRUE(gateway->calls.contains("cancel"));
    // The end was never confirmed, so the attempt is not cleaned up, and the timeout is the error
    // the stream keeps.
    EXPECT_FALSE(gateway->calls.contains("cleanup"));
}

TEST_F(RunnerTest, EventsCanBeTakenOnce)
{
    auto handle = startHandle();
    // The result is dropped at once, yet the events count as taken: letting go of the stream does
    // not give them back.
    handle->events();
    try {
        handle->events();
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), "contained_process_events_already_claimed");
    }
}

TEST_F(RunnerTest, PauseAndResumeAreSentOnlyWhenTheyChangeTheState)
{
    gateway->polls = {pollOf(0, false)};
    auto handle = startHandle();
    // Until the events are claimed, pause and resume answer false without a native call, as the
    // list of calls below shows.
    EXPECT_FALSE(test::awaitTask(handle->pause())) << "events not claimed yet";
    EXPECT_FALSE(test::awaitTask(handle->resume()));
    EXPECT_EQ(gateway->calls, (QStringList{"start"}));

    // Claiming the stream is enough. listen() is not called, which is why no poll appears among
    // the calls.
    auto stream = handle->events();
    // The four calls give true, false, true, false: the repeated ones change nothing and stay out
    // of the gateway's list.
    EXPECT_TRUE(test::awaitTask(handle->pause()));
    EXPECT_FALSE(test::awaitTask(handle->pause()));
    EXPECT_TRUE(test::awaitTask(handle->resume()));
    EXPECT_FALSE(test::awaitTask(handle->resume()));
    EXPECT_EQ(gateway->calls, (QStringList{"start", "pause", "resume"}));
}

TEST_F(RunnerTest, CancelAndWaitWithoutClaimedEventsAnswersAtOnce)
{
    auto handle = startHandle();
    bool accepted = false;
    // With no claimed stream there is no teardown to wait for, so neither poll nor cleanup follows
    // the cancel. The gateway has no answers prepared, so a poll would have nothing to return.
    EXPECT_TRUE(test::awaitTask(handle->cancelAndWait([&] { accepted = true; })));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(gateway->calls, (QStringList{"start", "cancel"}));
}

TEST_F(RunnerTest, RefusedCancellationRunsNoCallback)
{
    // With the refusal the answer is false and the wait does not begin; the callback is tied to
    // acceptance, not to the attempt.
    gateway->cancelAccepted = false;
    auto handle = startHandle();
    bool accepted = false;
    EXPECT_FALSE(test::awaitTask(handle->cancelAndWait([&] { accepted = true; })));
    EXPECT_FALSE(accepted);
}

TEST_F(RunnerTest, CancelAndWaitWaitsForTheTeardownOfAListenedStream)
{
    // The cancel comes through the handle while the listener stays, so the exit of the last answer
    // is still delivered, unlike after stream->cancel().
    gateway->polls = {pollOf(1, false), pollOf(0, false), pollOf(0, true, 143)};
    auto handle = startHandle();
    auto stream = handle->events();
    Collected got;
    QObject::connect(stream.get(), &ContainedProcessEventStream::exited,
                     [&](const ContainedProcessExit& exit) { got.exits.append(exit); });
    stream->listen();
    const bool accepted = test::awaitTask(handle->cancelAndWait());
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(stream->isDone()) << "cancelAndWait returns after the teardown";
    EXPECT_EQ(got.exits, (QList<ContainedProcessExit>{{143}}));
    // Counted instead of comparing the whole sequence, because how many polls happen before the
    // cancel depends on timing.
    EXPECT_EQ(gateway->calls.count("cleanup"), 1);
}

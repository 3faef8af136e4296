// Contained processes through the real library: a child that prints, sleeps, spawns a grandchild,
// ignores SIGTERM and writes malformed UTF-8 is started, polled, paused, resumed and cancelled.
#include "bridge/native_contained_process_gateway.h"
#include "bridge/bridge_errors.h"
#include "bridge/native_operations.h"
#include "bridge_test_support.h"
#include "core/process/contained_process_runner.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The native gateway, counting what reaches the library.
class CountingGateway : public NativeContainedProcessGateway {
public:
    // Names are added before the call is passed on, so a call that then fails is counted too.
    QStringList calls;
    // Set by the last start that succeeded; 0 until then.
    uint32_t pid = 0;

    // A coroutine of its own because it has to see the pid before the runner does: by the time a
    // handle is returned, pid is already set. If the native start throws, pid keeps its former
    // value.
    QCoro::Task<uint32_t> start(QString id, QString exe, QStringList args, QList<ContainedProcessEnvironment> env) override
    {
        calls << "start";
        pid = co_await NativeContainedProcessGateway::start(id, exe, args, env);
        co_return pid;
    }
    // Not a coroutine: the name is noted at the moment of the call and the task of the base class
    // is handed on untouched. The four methods below work the same way.
    QCoro::Task<ContainedProcessPoll> poll(QString id) override
    {
        calls << "poll";
        return NativeContainedProcessGateway::poll(id);
    }
    QCoro::Task<bool> cancel(QString id) override
    {
        calls << "cancel";
        return NativeContainedProcessGateway::cancel(id);
    }
    QCoro::Task<bool> cleanup(QString id) override
    {
        calls << "cleanup";
        return NativeContainedProcessGateway::cleanup(id);
    }
    QCoro::Task<bool> pause(QString id) override
    {
        calls << "pause";
        return NativeContainedProcessGateway::pause(id);
    }
    QCoro::Task<bool> resume(QString id) override
    {
        calls << "resume";
        return NativeContainedProcessGateway::resume(id);
    }
};

class ContainedProcessNativeTest : public test::TempEnvTest {
protected:
    // Binds the library before a test body can call it; for later tests it is already bound and
    // nothing happens.
    void SetUp() override { test::ensureNativeBridge(); }

    std::shared_ptr<CountingGateway> gateway = std::make_shared<CountingGateway>();
    // Shares the gateway with the fixture, so a test can read the calls the runner made. It is
    // initialised from gateway and must stay declared after it.
    ContainedProcessRunner runner{gateway};
    QList<ContainedProcessOutput> lines;
    QList<ContainedProcessExit> exits;

    // Connects both signals before listen(), so that no event can be missed. What arrives is
    // appended to the fixture's lists, which a test with more than one stream has to clear in
    // between.
    std::shared_ptr<ContainedProcessEventStream> listen(const std::shared_ptr<ContainedProcessHandle>& handle)
    {
        auto stream = handle->events();
        QObject::connect(stream.get(), &ContainedProcessEventStream::output,
                         [this](const ContainedProcessOutput& line) { lines.append(line); });
        QObject::connect(stream.get(), &ContainedProcessEventStream::exited,
                         [this](const ContainedProcessExit& exit) { exits.append(exit); });
        stream->listen();
        return stream;
    }

    // Looks at /proc until all the processes have the state in the same pass, for up to 20
    // seconds, because a signal may take effect a little after the call that sent it. A process
    // that no longer exists has an empty state and so never matches.
    bool allInState(const QList<qint64>& pids, const QString& state)
    {
        return QTest::qWaitFor(
            [&] {
                for (qint64 pid : pids)
                    if (test::processState(pid) != state)
                        return false;
                return true;
            },
            20000);
    }
};

} // namespace

TEST_F(ContainedProcessNativeTest, ChildAndGrandchildArePausedResumedAndEndedTogether)
{
    const QString pidFile = env.path("grandchild.pid");
    // The words are a script for the child. The sleep at the end keeps it alive until the test
    // cancels it.
    const QStringList arguments = {"ignore-term", "malformed", "lines", "3", "err", "warning text",
                                   "grandchild", pidFile, "sleep", "120000"};
    auto handle = test::awaitTask(
        runner.start(arguments, "ytdlp-adhoc-1-1", {{"PYTHONUTF8", "1"}}, test::testProgram("scripted_child")));
    auto stream = listen(handle);

    // Five lines are one malformed, three numbered and one on stderr. The pid file is awaited as
    // well, since its appearance is not tied to the arrival of the output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.size() >= 5 && QFileInfo::exists(pidFile); }, 30000));
    // The bytes ef bf bd are U+FFFD in UTF-8: the malformed bytes must arrive as two replacement
    // characters, with the rest of the line kept.
    const QList<ContainedProcessOutput> expected = {{"stdout", QString::fromUtf8("bad \xef\xbf\xbd\xef\xbf\xbd end")},
                                                    {"stdout", "line 1"},
                                                    {"stdout", "line 2"},
                                                    {"stdout", "line 3"}};
    // Order is certain within one pipe but not between two, so stdout is compared as a sequence
    // and the stderr line is merely looked for.
    QList<ContainedProcessOutput> stdoutLines;
    for (const auto& line : lines)
        if (line.stream != "stderr")
            stdoutLines.append(line);
    EXPECT_EQ(stdoutLines, expected);
    EXPECT_TRUE(lines.contains(ContainedProcessOutput{"stderr", "warning text"}));

    const qint64 child = gateway->pid;
    // A missing or unreadable pid file becomes -1, which the next check stops before the number is
    // used as a process.
    const qint64 grandchild = test::readPidFile(pidFile).value_or(-1);
    ASSERT_GT(grandchild, 0);

    EXPECT_TRUE(test::awaitTask(handle->pause()));
    EXPECT_TRUE(allInState({child, grandchild}, "T")) << "the whole group is stopped";
    // Already paused, so the answer is false and the call does not reach the library; the count of
    // one pause further down depends on this.
    EXPECT_FALSE(test::awaitTask(handle->pause()));
    EXPECT_TRUE(test::awaitTask(handle->resume()));
    // Both processes spend their time waiting, so running again shows as S (sleeping) and not as
    // R.
    EXPECT_TRUE(allInState({child, grandchild}, "S")) << "the whole group runs again";

    bool accepted = false;
    // The callback tells that the cancellation was accepted. The exit that follows is reported as
    // -9, the negated number of SIGKILL.
    EXPECT_TRUE(test::awaitTask(handle->cancelAndWait([&] { accepted = true; })));
    EXPECT_TRUE(accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->isDone(); }, 30000));
    EXPECT_EQ(stream->error(), nullptr);
    // SIGTERM is ignored, so the group was killed after the grace period.
    EXPECT_EQ(exits, (QList<ContainedProcessExit>{{-9}}));
    // A zombie counts as gone here: the killed grandchild is collected by whichever process
    // adopted it, at a time the test does not control.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processGone(child) && test::processGone(grandchild); }, 20000));

    EXPECT_EQ(gateway->calls.count("cleanup"), 1);
    EXPECT_EQ(gateway->calls.count("pause"), 1);
    EXPECT_EQ(gateway->calls.count("resume"), 1);
    // The library has forgotten the attempt: a second cleanup finds nothing.
    EXPECT_FALSE(test::awaitTask(containedProcessCleanup("ytdlp-adhoc-1-1")));
}

TEST_F(ContainedProcessNativeTest, OutputBeyondTheLineBoundFailsTheStreamWithTheDroppedCount)
{
    // The sleep after the flood keeps the child from ending by itself, so the cancel counted below
    // is what ends it.
    auto handle = test::awaitTask(
        runner.start({"flood", "40000", "sleep", "120000"}, "flood-1", {}, test::testProgram("scripted_child")));
    auto stream = listen(handle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->isDone(); }, 60000));
    // The cast gives null both for another error and for none; the message tells the two cases
    // apart.
    auto* overflow = dynamic_cast<const ContainedProcessOutputOverflow*>(stream->error().get());
    ASSERT_NE(overflow, nullptr) << (stream->error() ? stream->error()->toString().toStdString() : "no error");
    EXPECT_GT(overflow->droppedLineCount(), 0);
    // The process does end, but a stream that failed reports no exit.
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_EQ(gateway->calls.count("cancel"), 1);
    EXPECT_EQ(gateway->calls.count("cleanup"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processGone(gateway->pid); }, 20000));
}

TEST_F(ContainedProcessNativeTest, FinishedChildDeliversEnvironmentLinesAndExitCodeWithoutCancel)
{
    // The value holds a space, an ampersand and a dollar sign, which a shell on the way would
    // split or expand; it has to arrive unchanged.
    auto handle = test::awaitTask(runner.start({"env", "TARVO_PROBE", "lines", "1", "exit", "3"}, "exit-1",
                                               {{"TARVO_PROBE", "with space & $x"}}, test::testProgram("scripted_child")));
    auto stream = listen(handle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->isDone(); }, 30000));
    EXPECT_EQ(stream->error(), nullptr);
    EXPECT_EQ(lines, (QList<ContainedProcessOutput>{{"stdout", "TARVO_PROBE=with space & $x"}, {"stdout", "line 1"}}));
    EXPECT_EQ(exits, (QList<ContainedProcessExit>{{3}}));
    // A process that ended by itself needs no cancel, but its attempt still has to be cleaned up.
    EXPECT_FALSE(gateway->calls.contains("cancel"));
    EXPECT_EQ(gateway->calls.count("cleanup"), 1);
}

TEST_F(ContainedProcessNativeTest, ChildHasOnlyItsThreeStandardDescriptorsAndAnEmptyInputInItsFolder)
{
    // A descriptor this test program opens without close-on-exec must not reach the child; the
    // shell names its own open descriptors, reads its input to the end and names its folder.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // A number below 3 would be one of the standard descriptors, which the child has anyway, and
    // the test would prove nothing.
    ASSERT_GE(leaked, 3);
    const QString folder = env.path("work");
    QDir().mkpath(folder);
    // $$ is the shell's own pid, so ls lists the shell's descriptors and not the one ls opens to
    // read the folder. If the input were left open, wc would wait for its end and the attempt
    // would not finish.
    test::awaitTask(containedProcessStart("fds-1", "/bin/sh", {"-c", "ls /proc/$$/fd; wc -c; pwd"}, folder, {}));
    ::close(leaked);
    QStringList seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ContainedProcessPollDto poll = test::awaitTask(containedProcessPoll("fds-1", 256));
            // Trimmed because some versions of wc put spaces before the number.
            for (const auto& line : *poll.lines)
                seen << line.text.trimmed();
            return poll.finished;
        },
        30000));
    // Three descriptors, then 0 bytes of input, then the folder with symbolic links resolved. A
    // leaked descriptor would add an entry after the 2.
    EXPECT_EQ(seen, (QStringList{"0", "1", "2", "0", QFileInfo(folder).canonicalFilePath()}));
    EXPECT_TRUE(test::awaitTask(containedProcessCleanup("fds-1")));
}

TEST_F(ContainedProcessNativeTest, PollAfterEverythingWasTakenAnswersFinishedWithNoLines)
{
    const QString id = "raw-1";
    test::awaitTask(containedProcessStart(id, test::testProgram("scripted_child"), {"lines", "2"}, std::nullopt, {}));
    int taken = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ContainedProcessPollDto poll = test::awaitTask(containedProcessPoll(id, 256));
            // Added up over the polls, as the two lines may come in one answer or in two.
            taken += int(poll.lines->size());
            return poll.finished;
        },
        30000));
    EXPECT_EQ(taken, 2);
    // A finished attempt can still be polled until it is cleaned up: the lines are handed out
    // once, the exit code stays.
    const ContainedProcessPollDto again = test::awaitTask(containedProcessPoll(id, 256));
    EXPECT_TRUE(again.finished);
    EXPECT_TRUE(again.lines->isEmpty());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_FALSE(test::awaitTask(containedProcessPause(id))) << "nothing to pause after the end";
    EXPECT_TRUE(test::awaitTask(containedProcessCleanup(id)));
}

TEST_F(ContainedProcessNativeTest, ProcessesThatLeftTheGroupAreFoundAndEndedWithTheAttempt)
{
    // One keeps the output open, one lets go of it: both left the group, neither outlives the attempt.
    for (const char* command : {"escapee", "detached"}) {
        SCOPED_TRACE(command);
        // listen() appends to the fixture's lists, so the second round would otherwise start with
        // the line and exit of the first.
        lines.clear();
        exits.clear();
        const QString pidFile = env.path(QStringLiteral("%1.pid").arg(QLatin1String(command)));
        auto handle = test::awaitTask(runner.start({command, pidFile, "lines", "1"},
                                                   QStringLiteral("escape-%1").arg(QLatin1String(command)), {},
                                                   test::testProgram("scripted_child")));
        auto stream = listen(handle);
        // Has to come true even for the command that keeps the output open, where waiting for the
        // end of the pipe alone would not end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stream->isDone(); }, 60000));
        const auto escapee = test::readPidFile(pidFile);
        ASSERT_TRUE(escapee.has_value());
        // The outcome is kept before it is checked, so that a survivor is killed here and does not
        // outlive a failed test.
        const bool ended = QTest::qWaitFor([&] { return test::processGone(*escapee); }, 10000);
        if (!ended)
            ::kill(pid_t(*escapee), SIGKILL);
        EXPECT_TRUE(ended) << "the process that left the group is still running";
        EXPECT_EQ(stream->error(), nullptr);
        EXPECT_EQ(lines, (QList<ContainedProcessOutput>{{"stdout", "line 1"}})) << "nothing survived to report";
        EXPECT_EQ(exits, (QList<ContainedProcessExit>{{0}}));
    }
}

TEST_F(ContainedProcessNativeTest, OutputHeldWhileNobodyPollsIsBoundedInBytesToo)
{
    const QString id = "wide-1";
    // Forty lines of 1 MiB each: far below the line bound, far above what may wait in memory.
    const uint32_t pid = test::awaitTask(containedProcessStart(id, test::testProgram("scripted_child"),
                                                               {"out-bytes", "41943040"}, std::nullopt, {}))
                             .id;
    // Nothing is polled until the child is gone. It can get that far only if its output is read
    // all the while, since a full pipe would block its writing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::processGone(pid); }, 60000));
    // Summed in UTF-8 bytes, because the bound is one of bytes and a QString counts UTF-16 units.
    qint64 held = 0;
    uint64_t dropped = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Asks for far more than forty lines, so the limit of a single poll plays no part in
            // what is missing.
            const ContainedProcessPollDto poll = test::awaitTask(containedProcessPoll(id, 100000));
            for (const auto& line : *poll.lines)
                held += line.text.toUtf8().size();
            dropped += poll.droppedLineCount;
            return poll.finished;
        },
        30000));
    EXPECT_GT(dropped, 0u);
    // 17 << 20 is 17,825,792 bytes, less than half of the 41,943,040 the child was told to write.
    EXPECT_LE(held, qint64(17) << 20);
    EXPECT_TRUE(test::awaitTask(containedProcessCleanup(id)));
}

TEST_F(ContainedProcessNativeTest, ProgramThatCannotBeSpawnedFailsTheStart)
{
    try {
        // The failure comes out of the start itself, so there is no handle or stream to report it
        // later.
        test::awaitTask(runner.start({}, "missing-1", {}, env.path("no-such-program")));
        FAIL();
    } catch (const NativeCallException& e) {
        EXPECT_TRUE(e.toString().contains("contained_process_spawn_failed")) << e.toString().toStdString();
    }
    try {
        // Polling an unknown id is an error that names the id, whereas a cleanup of an unknown
        // attempt answers false.
        test::awaitTask(containedProcessPoll("never-started", 256));
        FAIL();
    } catch (const NativeCallException& e) {
        EXPECT_TRUE(e.message().contains("never-started"));
    }
}

TEST_F(ContainedProcessNativeTest, AnAttemptIdInUseIsRefused)
{
    // The long sleep keeps the first attempt running while the second start is tried.
    test::awaitTask(containedProcessStart("dup-1", test::testProgram("scripted_child"), {"sleep", "60000"}, std::nullopt, {}));
    EXPECT_THROW(test::awaitTask(containedProcessStart("dup-1", test::testProgram("scripted_child"), {}, std::nullopt, {})),
                 NativeCallException);
    // Both calls succeed, which shows that the refused start left the first attempt in place under
    // its id.
    EXPECT_TRUE(test::awaitTask(containedProcessCancel("dup-1")));
    EXPECT_TRUE(test::awaitTask(containedProcessCleanup("dup-1")));
}

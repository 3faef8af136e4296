// The process helper: output budget edges, time-out, cancellation, tree termination, decoding and
// the desktop openers.
#include "core/errors/general_errors.h"
#include "bridge_test_support.h"
#include "core/process/process_helper.h"
#include "support/temp_environment.h"

#include <QFileInfo>
#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {
// Runs ProcessHelper on small helper programs and checks the result or the exception of each call.
// scripted_child takes its script as arguments, such as out-bytes, grandchild, sleep or exit, and
// awaitTask blocks the test until the returned task ends. Where a process must be ended early, a
// grandchild's pid is written to a file and polled until that process is gone, which shows that
// the whole tree ended and not just the direct child. The opener test starts no program: it
// installs its own desktop opener and removes it at the end.
QString child()
{
    return test::testProgram("scripted_child");
}

} // namespace

TEST(ProcessHelperBudget, BothStreamsShareTheBudgetAndTheExactBudgetPasses)
{
    // The budget covers the sum of both streams and is inclusive: 6+4=10 passes with a budget of
    // 10, 6+5=11 fails although each stream alone would fit, and 11+0 fails on one stream.
    struct Row { qint64 out; qint64 err; qint64 budget; bool passes; };
    for (const Row& row : {Row{6, 4, 10, true}, Row{6, 5, 10, false}, Row{11, 0, 10, false}, Row{0, 10, 10, true},
                           Row{0, 0, 1, true}}) {
        SCOPED_TRACE(QString("%1+%2 of %3").arg(row.out).arg(row.err).arg(row.budget).toStdString());
        // Kept as a lambda because the failing rows need failureText to make the call and catch
        // its exception.
        auto run = [&] {
            return test::awaitTask(ProcessHelper::runDirect(
                child(), {"out-bytes", QString::number(row.out), "err-bytes", QString::number(row.err)},
                {.maxCapturedOutputBytes = row.budget}));
        };
        if (row.passes) {
            const ProcessResult result = run();
            EXPECT_EQ(result.stdoutText, QString(row.out, 'o'));
            EXPECT_EQ(result.stderrText, QString(row.err, 'e'));
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_GT(result.pid, 0);
        } else {
            EXPECT_EQ(test::failureText<ProcessOutputLimitException>(run),
                      QString("Process output exceeded the %1-byte capture limit").arg(row.budget));
        }
    }
}

TEST(ProcessHelperBudget, OverBudgetProcessThatKeepsRunningIsEndedAtOnce)
{
    test::TempEnvironment env;
    const QString pidFile = env.path("grandchild.pid");
    const QString text = test::failureText<ProcessOutputLimitException>([&] {
        // The grandchild comes first in the script, so its pid is on disk before 5000 bytes break
        // the budget of 1000. The long sleep means a helper that waited for the child's own exit
        // would hold the test for two minutes.
        test::awaitTask(ProcessHelper::runDirect(child(), {"grandchild", pidFile, "out-bytes", "5000", "sleep", "120000"},
                                                 {.maxCapturedOutputBytes = 1000}));
    });
    EXPECT_EQ(text, "Process output exceeded the 1000-byte capture limit");
    const auto grandchild = test::readPidFile(pidFile);
    ASSERT_TRUE(grandchild.has_value());
    // The end of the grandchild may lag behind the exception, so it is polled for up to 20 seconds
    // instead of being checked once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processGone(*grandchild); }, 20000)) << "the tree was ended";
}

TEST(ProcessHelperBudget, NonPositiveBudgetIsRefusedBeforeStarting)
{
    for (qint64 budget : {qint64(0), qint64(-5)}) {
        try {
            // The program exists and would run, so the refusal comes from the budget value alone;
            // the error has to name the option at fault.
            test::awaitTask(ProcessHelper::runDirect(child(), {}, {.maxCapturedOutputBytes = budget}));
            ADD_FAILURE();
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.name(), "maxCapturedOutputBytes");
            EXPECT_EQ(e.message(), "must be positive");
        }
    }
}

TEST(ProcessHelperTimeout, TimeOutEndsTheTreeAndGivesTheExactMessage)
{
    test::TempEnvironment env;
    const QString pidFile = env.path("grandchild.pid");
    try {
        // The script tells the child to ignore a termination request, so ending the tree must not
        // depend on the child cooperating.
        test::awaitTask(ProcessHelper::runDirectWithTimeout(child(), {"ignore-term", "grandchild", pidFile, "sleep", "120000"},
                                                            1500ms));
        FAIL();
    } catch (const TimeoutException& e) {
        EXPECT_EQ(e.message(), "Process timed out after 1500ms");
        EXPECT_EQ(e.limit(), 1500ms);
    }
    const auto grandchild = test::readPidFile(pidFile);
    ASSERT_TRUE(grandchild.has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processGone(*grandchild); }, 20000));
}

TEST(ProcessHelperTimeout, RunThatEndsInTimeReturnsItsResult)
{
    const ProcessResult result =
        test::awaitTask(ProcessHelper::runDirectWithTimeout(child(), {"lines", "2", "exit", "4"}, 60000ms));
    EXPECT_EQ(result.stdoutText, "line 1\nline 2\n");
    // A non-zero exit code is part of the result and raises no exception.
    EXPECT_EQ(result.exitCode, 4);
}

TEST(ProcessHelperCancellation, CompletedSignalCancelsAndOneThatNeverCompletesChangesNothing)
{
    QPromise<void> cancel;
    cancel.start();
    // Fires while awaitTask is waiting. The child sleeps 120 s and the time-out is 60 s, so after
    // 300 ms only the cancellation can end the run, and the exception type confirms it.
    QTimer::singleShot(300ms, [&] { cancel.finish(); });
    EXPECT_EQ(test::failureText<ProcessCancelledException>([&] {
                  test::awaitTask(ProcessHelper::runDirectWithTimeout(child(), {"sleep", "120000"}, 60000ms,
                                                                      {.cancellation = cancel.future()}));
              }),
              "ProcessCancelledException: The process was cancelled");

    QPromise<void> never;
    never.start();
    const ProcessResult result = test::awaitTask(
        ProcessHelper::runDirectWithTimeout(child(), {"lines", "1"}, 60000ms, {.cancellation = never.future()}));
    EXPECT_EQ(result.stdoutText, "line 1\n");
    // A QPromise destroyed unfinished cancels its future, so it is finished properly once the run
    // no longer needs it.
    never.finish();
}

TEST(ProcessHelperRun, ArgumentsEnvironmentAndFolderReachTheChildAsGiven)
{
    test::TempEnvironment env;
    // Each non-empty argument holds something a shell would change: an operator, a percent sign, a
    // space, a substitution, quotes. The empty one at the end must arrive too and shows as a blank
    // last line.
    const QStringList arguments = {"a&b", "50%", "x y", "$(echo hi)", "'q'", ""};
    const ProcessResult printed = test::awaitTask(ProcessHelper::run(test::testProgram("print_args"), arguments));
    EXPECT_EQ(printed.stdoutText, arguments.join('\n') + '\n');

    const ProcessResult result = test::awaitTask(ProcessHelper::runDirect(
        child(), {"env", "TARVO_OPEN_FILE", "pwd"},
        {.workingDirectory = env.path("downloads"), .environment = {{"TARVO_OPEN_FILE", "/tmp/a b;c"}}}));
    // The canonical path is expected because the child may report its folder with symbolic links
    // resolved.
    EXPECT_EQ(result.stdoutText, "TARVO_OPEN_FILE=/tmp/a b;c\n" + QFileInfo(env.path("downloads")).canonicalFilePath() + "\n");
}

TEST(ProcessHelperRun, MalformedUtf8BecomesReplacementCharacters)
{
    const ProcessResult result = test::awaitTask(ProcessHelper::runDirect(child(), {"malformed"}));
    // Each ef bf bd is one U+FFFD, so the bad input yields two replacement characters and the text
    // around it is kept.
    EXPECT_EQ(result.stdoutText, QString::fromUtf8("bad \xef\xbf\xbd\xef\xbf\xbd end\n"));
    // Byte e9 is é in Latin-1, written c3 a9 in UTF-8. It lies outside ASCII, so the next check
    // expects a replacement character for the same byte.
    EXPECT_EQ(ProcessHelper::decode("caf\xe9", ProcessTextEncoding::latin1), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(ProcessHelper::decode("caf\xe9", ProcessTextEncoding::ascii), QString::fromUtf8("caf\xef\xbf\xbd"));
}

TEST(ProcessHelperRun, ProgramThatCannotStartFailsWithTheStartError)
{
    EXPECT_THROW(test::awaitTask(ProcessHelper::runDirect("/nonexistent/program", {})), ProcessException);
    EXPECT_THROW(test::awaitTask(ProcessHelper::start("/nonexistent/program", {})), ProcessException);
}

TEST(ProcessHelperRun, StartedProcessBelongsToTheCaller)
{
    auto process = test::awaitTask(ProcessHelper::start(child(), {"lines", "1"}));
    // waitForFinished returns false for a process that has already ended, so the state is tested
    // first.
    ASSERT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(30000));
    EXPECT_EQ(process->readAllStandardOutput(), "line 1\n");
    EXPECT_EQ(process->exitCode(), 0);
}

TEST(ProcessHelperOpeners, PathsGoToTheDesktopUnchangedAndRevealFallsBackToTheFolder)
{
    QStringList opened;
    QStringList revealed;
    bool revealAnswers = true;
    // The first callable opens a path and answers whether that worked; the second reveals one,
    // with nullopt for success and a text for the reason of a failure. Both refer to locals of
    // this test, so the opener must be removed before they go out of scope, and changing
    // revealAnswers later affects the installed one.
    ProcessHelper::setDesktopOpener(DesktopOpener{
        [&](const QString& path) {
            opened << path;
            return true;
        },
        [&](QString path, std::chrono::milliseconds limit) -> QCoro::Task<std::optional<QString>> {
            revealed << path;
            EXPECT_EQ(limit, 5000ms);
            co_return revealAnswers ? std::nullopt : std::optional<QString>("no file manager");
        }});
    const QString odd = "/tmp/dir $(x)/a \"b\" & c.mp4";
    EXPECT_EQ(test::awaitTask(ProcessHelper::openFileWithSystem(odd)).exitCode, 0);
    EXPECT_EQ(test::awaitTask(ProcessHelper::openDirectoryInFileManager("/tmp/dir $(x)")).exitCode, 0);
    EXPECT_EQ(test::awaitTask(ProcessHelper::revealInFileManager(odd, "ignored")).exitCode, 0);
    revealAnswers = false;
    EXPECT_EQ(test::awaitTask(ProcessHelper::revealInFileManager(odd)).exitCode, 0);
    // The file and the folder are opened once each. The first reveal succeeds and opens nothing;
    // the second fails and opens the parent folder of odd, which gives the third entry. Both
    // reveals were tried with the full path.
    EXPECT_EQ(opened, (QStringList{odd, "/tmp/dir $(x)", "/tmp/dir $(x)"}));
    EXPECT_EQ(revealed, (QStringList{odd, odd}));
    EXPECT_THROW(test::awaitTask(ProcessHelper::openNotificationSettings()), ProcessException);
    ProcessHelper::setDesktopOpener(std::nullopt);
}

TEST(ProcessHelperRun, SeveralRunsInARowFromOneCoroutineEachFinishCleanly)
{
    // The finish of one run wakes its caller from inside the process's own signal; the next run
    // must not start on top of a process object that is still being torn down.
    auto sequence = []() -> QCoro::Task<QStringList> {
        QStringList outputs;
        // Each pass goes on straight from the wake-up of the previous co_await. Separate awaitTask
        // calls from the test body would return to the test between runs and not exercise this.
        for (int i = 0; i < 6; ++i) {
            const QStringList args{QStringLiteral("-c"), QStringLiteral("echo run%1").arg(i)};
            const ProcessResult result =
                co_await ProcessHelper::runDirectWithTimeout(QStringLiteral("/bin/sh"), args, 10s);
            outputs << result.stdoutText.trimmed();
        }
        co_return outputs;
    };
    const QStringList outputs = test::awaitTask(sequence());
    EXPECT_EQ(outputs, (QStringList{"run0", "run1", "run2", "run3", "run4", "run5"}));
}

// The native download daemon: jobs by revision, commands refused at a stale revision, and the
// long-polled snapshot, against servers on 127.0.0.1.
#include "native_downloads_support.h"
#include "support/temp_environment.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// The daemon calls take no handle or session, so a job is known only by its id, and the helpers
// look it up in whatever the snapshot holds. Each test has its own server object, so routes and
// request counts start fresh.
class DownloadDaemonTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // Comes before anything else, since every test goes on to call into the native library.
        ensureNativeLibrary();
        // A fatal failure in SetUp keeps the test body from running, so no test creates jobs
        // against a server that did not start.
        ASSERT_TRUE(server.start());
    }

    // Makes a job for a path on the plain server and a file in the test's own folder. The random
    // part gives each call its own command id; with a repeated id the daemon would answer the
    // earlier job and created would be false.
    DownloadDaemonJobDto create(const QString& path, const QString& file,
                                std::optional<QString> browserIntentId = std::nullopt)
    {
        const auto created = await(
            downloadDaemonCreateJob("tdm-create-" + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                    browserIntentId, server.url(path).toString(), env.path(file)));
        EXPECT_TRUE(created.created);
        return created.job;
    }

    // Answers a copy, so the job stays usable after the snapshot is gone, and nullopt when the id
    // is not in it.
    static std::optional<DownloadDaemonJobDto> jobIn(const DownloadDaemonSnapshotDto& snapshot, const QString& jobId)
    {
        for (const auto& job : *snapshot.jobs)
            if (job.jobId == jobId)
                return job;
        return std::nullopt;
    }

    // Watches until the job reaches the state; answers the job as last seen.
    DownloadDaemonJobDto waitForState(const QString& jobId, const QString& state)
    {
        // Keeps its last value when a snapshot lacks the job, so after a timeout the message below
        // still tells the last known state.
        DownloadDaemonJobDto seen;
        // The first watch asks from 0, and each later one from the last sequence it was given, so
        // it can wait for something new instead of answering the same events again.
        int64_t sequence = 0;
        const bool reached = pollUntil([&] {
            const auto snapshot = await(downloadDaemonWatchSnapshot(sequence, 2000));
            sequence = snapshot.lastSequence;
            if (auto job = jobIn(snapshot, jobId))
                seen = *job;
            // Only the state at the moment of each snapshot is compared, so one that passes
            // between two polls can be missed. Wait for states a job rests in, such as completed
            // or failed.
            return seen.state == state;
        });
        // A function that returns a value cannot use ASSERT, so a timeout is recorded and the
        // caller still gets the job as last seen.
        EXPECT_TRUE(reached) << "job " << jobId.toStdString() << " is " << seen.state.toStdString() << ", not "
                             << state.toStdString();
        return seen;
    }

    TestHttpServer server;
};

// For the command pause, job j1 and revision 3 this gives tdm-pause-j1-r3. The same command at the
// same revision has the same id, and at a later revision a new one. The first arg call fills %1
// and %2 together and leaves %3 for the revision.
QString commandId(const QString& command, const DownloadDaemonJobDto& job)
{
    return QStringLiteral("tdm-%1-%2-r%3").arg(command, job.jobId).arg(job.revision);
}

} // namespace

TEST_F(DownloadDaemonTest, ACreatedJobCompletesByteExactAndTheSnapshotCarriesIt)
{
    const QByteArray content = randomBytes(700000, 11);
    server.routeBytes("/daemon.bin", content);

    const DownloadDaemonJobDto created = create("/daemon.bin", "daemon.bin", QStringLiteral("intent-7"));
    EXPECT_FALSE(created.jobId.isEmpty());
    EXPECT_EQ(created.browserIntentId, QStringLiteral("intent-7"));
    // Shows that the time was set when the job was made, before any waiting.
    EXPECT_GT(created.updatedAtMs, 0);

    const DownloadDaemonJobDto done = waitForState(created.jobId, "completed");
    EXPECT_EQ(done.downloadedBytes, uint64_t(content.size()));
    EXPECT_EQ(done.totalBytes, uint64_t(content.size()));
    // Revisions grow as the job changes state, so the one from the create answer is out of date by
    // now.
    EXPECT_GT(done.revision, created.revision);
    EXPECT_FALSE(done.errorCode.has_value());
    EXPECT_EQ(readFile(env.path("daemon.bin")), content);

    // The same create command again answers the job it made instead of a second one.
    const auto again = await(downloadDaemonCreateJob(created.commandId, std::nullopt,
                                                              server.url("/daemon.bin").toString(),
                                                              env.path("daemon.bin")));
    // The repeat leaves out the browser intent and is matched all the same, so the command id is
    // what ties it to the first job.
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.job.jobId, created.jobId);
    // One request in all shows that the repeat did not start a second transfer either.
    EXPECT_EQ(server.requestCount("/daemon.bin"), 1);
}

TEST_F(DownloadDaemonTest, CommandsAtAStaleRevisionAreRefusedAndPauseResumeContinuesWithRange)
{
    const QByteArray content = randomBytes(2 * 1024 * 1024, 12);
    BytesRouteOptions trickle;
    // 2 MiB in pieces of 32 KiB is 64 pieces, and at 30 ms each the transfer lasts about two
    // seconds. That leaves time to pause it midway; a full-speed answer could be complete before
    // the pause arrives.
    trickle.trickleBytes = 32 * 1024;
    trickle.trickleInterval = 30ms;
    server.routeBytes("/slow.bin", content, "application/octet-stream", trickle);

    const DownloadDaemonJobDto job = create("/slow.bin", "slow.bin");
    DownloadDaemonJobDto current;
    // Waits for the first bytes as well as the state: a job paused at zero bytes would have
    // nothing to continue from, and the Range check at the end would not hold.
    ASSERT_TRUE(pollUntil([&] {
        const auto snapshot = await(downloadDaemonWatchSnapshot(0, 0));
        current = *jobIn(snapshot, job.jobId);
        return current.state == "transferring" && current.downloadedBytes > 0;
    }));

    // The revision was read while bytes were still arriving, so this pause is accepted only if
    // progress alone does not raise the revision.
    const auto paused = await(downloadDaemonPauseJob(commandId("pause", current), job.jobId, current.revision));
    EXPECT_EQ(paused.state, "paused");
    EXPECT_EQ(paused.revision, current.revision + 1);

    // Every command sent with the revision from before the pause is refused.
    const QString stale[] = {
        failureOf(downloadDaemonResumeJob(commandId("resume", current), job.jobId, current.revision)),
        failureOf(downloadDaemonCancelJob(commandId("cancel", current), job.jobId, current.revision)),
        failureOf(downloadDaemonRemoveJob(commandId("remove", current), job.jobId, current.revision)),
        failureOf(downloadDaemonSetPriority(commandId("priority-5", current), job.jobId, current.revision, 5)),
    };
    // The prefix shows that the refusal arrives as a native exception, and the text inside it
    // gives the reason.
    for (const auto& failure : stale) {
        EXPECT_TRUE(failure.startsWith("NativeCallException(")) << failure.toStdString();
        EXPECT_TRUE(failure.contains("revisionConflict")) << failure.toStdString();
    }
    // A command the state does not allow is refused for that reason, not as a conflict.
    const QString invalid = failureOf(downloadDaemonRetryJob("tdm-retry", job.jobId, paused.revision));
    EXPECT_TRUE(invalid.contains("invalidTransition")) << invalid.toStdString();
    // An unknown job has its own reason, so a caller can tell it from a stale revision.
    EXPECT_TRUE(failureOf(downloadDaemonPauseJob("tdm-x", "job-unknown", 1)).contains("jobNotFound"));

    // Each accepted command raises the revision, so the next one must carry the number from the
    // last answer. If the job was at 3, the pause answers 4, this is sent with 4 and answers 5,
    // and the resume is sent with 5.
    const auto priority =
        await(downloadDaemonSetPriority("tdm-priority-5", job.jobId, paused.revision, 5));
    EXPECT_EQ(priority.revision, paused.revision + 1);
    const auto resumed = await(downloadDaemonResumeJob("tdm-resume", job.jobId, priority.revision));
    // Queued and, as a slot is free, at once transferring again: the answer has the newest revision.
    EXPECT_GT(resumed.revision, priority.revision);

    const DownloadDaemonJobDto done = waitForState(job.jobId, "completed");
    // The priority was set while the job was paused and has to outlast both the resume and the
    // completion.
    EXPECT_EQ(done.priority, 5);
    EXPECT_EQ(readFile(env.path("slow.bin")), content);
    QList<QByteArray> ranges;
    for (const auto& request : server.requests())
        ranges.append(request.header("Range"));
    // Exactly two requests: the first start and the resume. The first asks for the whole file and
    // the second for a range, so together with the equal content this shows that the two parts
    // were joined correctly.
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_TRUE(ranges[0].isEmpty());
    EXPECT_TRUE(ranges[1].startsWith("bytes=")) << ranges[1].toStdString();
}

TEST_F(DownloadDaemonTest, ALongPollWakesOnANewEventAndAZeroWaitAnswersAtOnce)
{
    server.routeBytes("/a.bin", randomBytes(1000, 13));
    // The sequence before the job is kept as a baseline, because the daemon need not start this
    // test at 0.
    const auto first = await(downloadDaemonWatchSnapshot(0, 0));
    const DownloadDaemonJobDto job = create("/a.bin", "a.bin");
    waitForState(job.jobId, "completed");
    // Taken only once the job has completed, so that no late event of that job spoils the quiet
    // poll or comes first in the long one.
    const auto settled = await(downloadDaemonWatchSnapshot(0, 0));
    EXPECT_GT(settled.lastSequence, first.lastSequence);
    EXPECT_TRUE(jobIn(settled, job.jobId).has_value());

    // Nothing new and no wait: answered with every job and no events (that it answers without
    // waiting is shown on the daemon's own clock, in the native tests).
    const auto quiet = await(downloadDaemonWatchSnapshot(settled.lastSequence, 0));
    EXPECT_TRUE(quiet.events->isEmpty());
    EXPECT_EQ(quiet.lastSequence, settled.lastSequence);
    // Events are only what is new since the given sequence, but the job list is complete in each
    // answer, even when nothing happened.
    EXPECT_EQ(quiet.jobs->size(), settled.jobs->size());

    // A long poll started before the next create is answered with that create's events.
    server.routeBytes("/b.bin", randomBytes(1000, 14));
    // Not awaited yet: the call has to be under way when the job is created. Its wait of 25000 is
    // long, so the answer should come from the new event and not from the wait running out.
    auto poll = downloadDaemonWatchSnapshot(settled.lastSequence, 25000);
    const DownloadDaemonJobDto next = create("/b.bin", "b.bin");
    const auto woken = await(std::move(poll));
    // Guards the calls to first() below, which need a list that is not empty.
    ASSERT_FALSE(woken.events->isEmpty());
    EXPECT_GT(woken.events->first().sequence, settled.lastSequence);
    // The first event must already be the new job's creation, so nothing from before the given
    // sequence is sent again.
    EXPECT_EQ(woken.events->first().jobId, next.jobId);
    EXPECT_EQ(woken.events->first().kind, "created");
    EXPECT_TRUE(jobIn(woken, next.jobId).has_value());
    // The earlier job had no new event and is listed still, so a client can replace its whole list
    // with each answer.
    EXPECT_TRUE(jobIn(woken, job.jobId).has_value());
}

TEST_F(DownloadDaemonTest, FailedTransfersCarryTheirReasonAndCanBeRetriedOrRemoved)
{
    server.route("GET", "/gone", [](const HttpRequest&) { return HttpResponse::text(404, "no"); });
    server.route("GET", "/busy", [](const HttpRequest&) { return HttpResponse::text(429, "later"); });
    TestHttpServer tls(TestHttpServer::Scheme::https);
    ASSERT_TRUE(tls.start());
    tls.routeBytes("/secure.bin", randomBytes(100, 15));

    const DownloadDaemonJobDto gone = create("/gone", "gone.bin");
    const DownloadDaemonJobDto busy = create("/busy", "busy.bin");
    // The create helper builds addresses on the plain server only, so the job for the TLS server
    // is made directly, with its own command id.
    const auto untrusted = await(downloadDaemonCreateJob(
        "tdm-create-tls", std::nullopt, tls.url("/secure.bin").toString(), env.path("secure.bin")));

    // The error code is optional, and an empty one equals no string, so a failure without a reason
    // does not pass here.
    EXPECT_EQ(waitForState(gone.jobId, "failed").errorCode, QStringLiteral("sourceNotFound"));
    EXPECT_EQ(waitForState(busy.jobId, "failed").errorCode, QStringLiteral("rateLimited"));
    // The test certificate is not trusted by the native library.
    EXPECT_EQ(waitForState(untrusted.job.jobId, "failed").errorCode, QStringLiteral("sslError"));

    // The same path now serves a file. The route has to change before the retry, which asks for
    // the same address again.
    server.routeBytes("/gone", randomBytes(5000, 16));
    // Read again because the check above kept only the error code, and the retry needs the
    // revision of the failed job.
    const DownloadDaemonJobDto failed = waitForState(gone.jobId, "failed");
    const auto retried = await(downloadDaemonRetryJob(commandId("retry", failed), gone.jobId, failed.revision));
    EXPECT_GT(retried.revision, failed.revision);
    const DownloadDaemonJobDto done = waitForState(gone.jobId, "completed");
    // The reason of the first failure must be gone once the retry succeeds, or the finished job
    // would still carry an error.
    EXPECT_FALSE(done.errorCode.has_value());

    // Removal is asked for at the completed job's revision, as the one from the retry answer may
    // be out of date.
    const auto removed = await(downloadDaemonRemoveJob(commandId("remove", done), gone.jobId, done.revision));
    EXPECT_EQ(removed.state, "removed");
    // Taken afresh so that the cancel carries the current revision; with a stale one the refusal
    // could be a conflict instead.
    const DownloadDaemonJobDto busyFailed = waitForState(busy.jobId, "failed");
    // A failed job has nothing left to cancel.
    EXPECT_TRUE(failureOf(downloadDaemonCancelJob(commandId("cancel", busyFailed), busy.jobId, busyFailed.revision))
                    .contains("invalidTransition"));
}

// The refusal comes from the create call itself and not from a job that fails later, so there is
// no state to wait for.
TEST_F(DownloadDaemonTest, CreateRefusesAddressesThatAreNotHttp)
{
    // The last address has an accepted scheme but a line break in its host, and is refused with
    // the same message as the others.
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://127.0.0.1/", "http://a\r\nb"}) {
        SCOPED_TRACE(url);
        const QString failure =
            failureOf(downloadDaemonCreateJob("tdm-create-bad", std::nullopt, QString::fromLatin1(url), env.path("x")));
        EXPECT_TRUE(failure.contains("only http and https")) << failure.toStdString();
    }
}

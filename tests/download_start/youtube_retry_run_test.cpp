// What a retry run of a YouTube download makes of a failed attempt: which chain it continues, the
// follow-up run that replaces the failure (a locator refresh on the same workspace, one isolated
// HLS fallback, or the other authentication mode from scratch), and the outcome it reports.
#include "download_start/scripted_engine.h"
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"

#include "core/logging/app_logger.h"
#include "core/utils/file_system_exception.h"

#include <QFile>

#include <cerrno>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// One reported outcome, copied so that a test can look at it after the run has gone on.
struct Report {
    YouTubeAttempt attempt;
    bool success = false;
    YouTubeAttemptOutcome outcome;
};

// A scripted engine that also keeps the outcomes the repository reports and can be told to fail
// the removal of a workspace. Tests drive its current run by hand and then read its requests,
// commands and reports.
class ReportingEngine : public test::ScriptedEngine {
public:
    void emitYouTubeAttemptOutcome(const YouTubeAttempt& attempt, bool success, const YouTubeAttemptOutcome& outcome) override
    {
        reports << Report{attempt, success, outcome};
    }
    QCoro::Task<bool> discardTempDownload(qint64 id, QString folder) override
    {
        // This is a coroutine, so the exception is kept in the task and reaches the caller where
        // it awaits the result. The base engine's discard is skipped in that case.
        if (discardRefusal)
            throw FileSystemException(QStringLiteral("Cannot delete ") + folder, folder, QStringLiteral("Permission denied"),
                                      *discardRefusal);
        co_return co_await test::ScriptedEngine::discardTempDownload(id, folder);
    }
    QList<Report> reports;
    // The system's error number the workspace's removal fails with, when it fails.
    std::optional<int> discardRefusal;
};

constexpr auto kForbidden = "ERROR: unable to download video data: HTTP Error 403: Forbidden";

class YouTubeRetryRunTest : public test::ScriptedRepositoryTest {
protected:
    YouTubeRetryRunTest()
    {
        // The member initialisers have already made the reporting engine. It is put in place
        // before the dependencies are gathered, so that the repository is built around it.
        engine = reporting;
        DownloadRepositoryDependencies deps = repositoryDependencies();
        deps.clock = clock;
        repository = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
        // The folder has to exist before a test starts, since the records point at it and
        // leaveReceipt writes into it.
        QDir().mkpath(workspace);
    }

    // Makes a queued record that already has a workspace, as if an earlier run had left one.
    // Without a plan the execution plan stays unset, and startRetry then has none to pass on.
    // Another save folder is what turns the record into a vault download.
    qint64 create(bool withPlan = true, std::optional<QString> saveFolder = std::nullopt)
    {
        CreateDownloadRequest r;
        r.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
        r.title = QStringLiteral("Talk");
        r.filename = QStringLiteral("Talk.mp4");
        r.savePath = saveFolder.value_or(save);
        r.platform = QStringLiteral("youtube");
        r.downloadMethod = download_method::ytdlp;
        if (withPlan) {
            RetryDownloadPlan plan;
            plan.videoFormat = QStringLiteral("mp4");
            // An empty object is still a value, so a follow-up that drops the resolved media info
            // can be told from one that carries it on.
            plan.resolvedMediaInfoJson = QStringLiteral("{}");
            r.executionPlanJson = plan.toJsonString();
        }
        const qint64 created = test::awaitTask(repository->createDownload(r)).dataOrNull()->id;
        test::awaitFuture(database->run<qint64>([created, this](db::SqliteConnection& c) {
            // All records of one test get the same workspace path, which lets a second download
            // come upon what the first one left there.
            return c.execute(QStringLiteral("UPDATE downloads SET status = 'queued', temp_dir_path = ? WHERE id = ?"),
                             {workspace, created});
        }));
        return created;
    }
    void startRetry(qint64 id)
    {
        // As the queue starts a yt-dlp record: with the plan it was saved with.
        const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(read(id).executionPlanJson);
        ASSERT_TRUE(test::awaitTask(repository->retryDownload(id, false, false, plan)).isSuccess());
        // An accepted retry has not necessarily reached the engine yet, so the helper waits for
        // the request before a test touches the run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reporting->requests.isEmpty(); }, 10000));
        // Exactly one request is expected, so a test that starts several downloads has to clear
        // the list before each start.
        ASSERT_EQ(reporting->requests.size(), 1);
    }
    // Fails the running attempt after it moved `bytes` and waits for the follow-up run or the end.
    void failAttempt(qint64 id, const QString& message, YtDlpException::Details details, qint64 bytes = 0,
                     YtDlpErrorType type = YtDlpErrorType::unknown)
    {
        // Counted before the run is ended, because the follow-up request may arrive at any time
        // after that.
        const qsizetype before = reporting->requests.size();
        // The progress comes before the failure, so the repository has seen bytes move. With
        // 5000000 bytes it reports 10 percent of 50000000. With 0 no progress is sent, and the
        // attempt fails before any byte.
        if (bytes > 0)
            reporting->run->progress(test::progressAt(10, bytes, bytes * 10));
        reporting->run->end(YtDlpDownloadError{YtDlpException(type, message, details)});
        // Either a new request has come or the retry is over. The helper does not tell which, so
        // the caller checks the number of requests.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return reporting->requests.size() > before || !repository->isRetryRunning(id); }, 10000));
    }
    void waitForEnd(qint64 id) { ASSERT_TRUE(QTest::qWaitFor([&] { return !repository->isRetryRunning(id); }, 10000)); }
    // A workspace that an earlier process attempt of `operationId` left: a checkpoint copy and
    // the chain's receipt.
    void leaveReceipt(qint64 operationId, YouTubeAuthMode mode, int lastIndex)
    {
        QFile part(QDir(workspace).filePath(QStringLiteral("Talk.f137.mp4.part")));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(4096, 'v'));
        // Closed first, so that all 4096 bytes are on disk and not in a buffer when the checkpoint
        // is made from the file.
        part.close();
        const std::optional<YouTubeRecoveryCheckpointEntry> checkpoint =
            YouTubeRecoveryCheckpoint::create(workspace, QStringLiteral("Talk.f137.mp4.part"));
        ASSERT_TRUE(checkpoint);
        YouTubeRecoveryReceipt receipt;
        receipt.operationId = operationId;
        receipt.recoveryChainId = kEarlierChain;
        receipt.tempDir = workspace;
        YouTubeRecoveryAttemptReceipt attempt;
        attempt.processAttemptIndex = lastIndex;
        attempt.authMode = mode;
        attempt.outcome = YouTubeRecoveryAttemptOutcome::failed;
        // Matches the size of the part file written above.
        attempt.partialBytes = 4096;
        attempt.checkpoints = {*checkpoint};
        receipt.append(attempt);
        ASSERT_TRUE(receipt.write(workspace));
    }
    DownloadEntity read(qint64 id) { return *test::awaitTask(repository->getDownloadById(id)).dataOrNull(); }
    // A reference to the live list. A follow-up run appends to it and may move its entries, so a
    // request that is needed after the next failure has to be copied, as the tests do with the
    // first one.
    const QList<YtDlpDownloadRequest>& requests() const { return reporting->requests; }

    static inline const QString kEarlierChain = QStringLiteral("chain_earlier_0001");
    std::shared_ptr<ReportingEngine> reporting = std::make_shared<ReportingEngine>();
    QString workspace = env.path(QStringLiteral("cache/tarvo_downloads/1_00001"));
};

TEST_F(YouTubeRetryRunTest, AMidTransfer403RefreshesTheLocatorOnTheSameWorkspaceUntilThreeAreUsed)
{
    const qint64 id = create();
    startRetry(id);
    const YtDlpDownloadRequest first = requests().first();
    ASSERT_TRUE(first.youtubeAttempt);
    EXPECT_EQ(first.youtubeAttempt->authMode, YouTubeAuthMode::anonymous);
    ASSERT_TRUE(first.youtubeRecoveryChainId);
    EXPECT_TRUE(YouTubeRecoveryReceipt::isValidChainId(*first.youtubeRecoveryChainId));

    // The error type stays unknown here; the message and the details alone mark this as a 403 in
    // mid transfer. With a count of 1 in the details the failure still earns a refresh.
    failAttempt(id, kForbidden, test::midTransfer403(1, 5000000), 5000000);
    ASSERT_EQ(requests().size(), 2);
    const YtDlpDownloadRequest& refresh = requests().last();
    EXPECT_EQ(refresh.existingTempDir, workspace) << "the partial file is resumed";
    // The process index goes up by one while the chain id and the attempt stay the same: a refresh
    // is a new process in the same chain, not a new mode.
    EXPECT_EQ(refresh.youtubeProcessAttemptIndex, first.youtubeProcessAttemptIndex + 1);
    EXPECT_EQ(refresh.youtubeRecoveryChainId, first.youtubeRecoveryChainId);
    EXPECT_EQ(refresh.youtubeAttempt, first.youtubeAttempt);
    EXPECT_FALSE(refresh.resolvedMediaInfoJson) << "yt-dlp re-extracts the address";
    // The first failure is not written to the record as long as a follow-up replaces it.
    EXPECT_EQ(read(id).status, DownloadStatus::downloading);
    // The report of the failed attempt is already there when the follow-up request is, so a chain
    // gives one report for each run and not just one at its end.
    ASSERT_EQ(reporting->reports.size(), 1);
    EXPECT_FALSE(reporting->reports[0].success);
    EXPECT_EQ(reporting->reports[0].outcome.partialBytes, 5000000);
    EXPECT_EQ(reporting->reports[0].outcome.errorCode, DownloadErrorCode::accessDenied);
    EXPECT_EQ(reporting->reports[0].outcome.recoveryReason, QStringLiteral("initial"));

    // With three refreshes spent and no byte count that the HLS fallback accepts as a guard
    // failure, the failure is recorded.
    YtDlpException::Details spent = test::midTransfer403(3, 5000000);
    spent.remove(QStringLiteral("youtube_recovery_receipt_valid"));
    failAttempt(id, kForbidden, spent, 5000000);
    waitForEnd(id);
    EXPECT_EQ(requests().size(), 2);
    EXPECT_EQ(read(id).status, DownloadStatus::failed);
    ASSERT_EQ(reporting->reports.size(), 2);
    EXPECT_EQ(reporting->reports[1].outcome.recoveryReason, QStringLiteral("locator_refresh"));
    EXPECT_TRUE(reporting->commands.filter(QStringLiteral("discard")).isEmpty()) << "no refresh discards the workspace";
}

TEST_F(YouTubeRetryRunTest, AFailedRefreshAdvancesOnceToHlsKeepingTheWorkspace)
{
    const qint64 id = create();
    startRetry(id);
    YtDlpException::Details guard = test::midTransfer403(1, 5000000);
    // Without the 403 mark and with the progress guard as its source, the failure says that the
    // resumed bytes were no good. Another refresh of the same address would not help, so the next
    // run changes the transport.
    guard.remove(QStringLiteral("looks_like_http_403"));
    guard.insert(QStringLiteral("source"), QStringLiteral("youtube_recovery_progress_guard"));
    failAttempt(id, QStringLiteral("ERROR: the resumed bytes did not match"), guard, 5000000);
    ASSERT_EQ(requests().size(), 2);
    const YtDlpDownloadRequest& hls = requests().last();
    EXPECT_TRUE(hls.youtubeHlsFallback);
    ASSERT_TRUE(hls.youtubeAttempt);
    EXPECT_EQ(hls.youtubeAttempt->transport, YouTubeTransport::hls);
    EXPECT_EQ(hls.youtubeAttempt->authMode, YouTubeAuthMode::anonymous);
    EXPECT_EQ(hls.existingTempDir, workspace) << "the DASH checkpoint stays";

    // The HLS run neither refreshes nor falls back again.
    failAttempt(id, kForbidden, test::midTransfer403(1, 5000000), 5000000);
    waitForEnd(id);
    EXPECT_EQ(requests().size(), 2);
    EXPECT_EQ(read(id).status, DownloadStatus::failed);
    EXPECT_EQ(reporting->reports.last().outcome.recoveryReason, QStringLiteral("hls_fallback"));
}

TEST_F(YouTubeRetryRunTest, A403BeforeAnyByteSwitchesModeFromScratchAndKeepsTheFirstFailure)
{
    const qint64 id = create();
    startRetry(id);
    YtDlpException::Details details{{QStringLiteral("looks_like_http_403"), QStringLiteral("true")}};
    // No progress is sent and the type is accessDenied, so there is nothing to resume, and the
    // chain changes the sign-in mode instead of the address.
    failAttempt(id, kForbidden, details, 0, YtDlpErrorType::accessDenied);
    ASSERT_EQ(requests().size(), 2);
    const YtDlpDownloadRequest& switched = requests().last();
    ASSERT_TRUE(switched.youtubeAttempt);
    EXPECT_EQ(switched.youtubeAttempt->authMode, YouTubeAuthMode::authenticated);
    // This index belongs to the attempt and counts modes. It is not the process index, which a
    // refresh raises as well.
    EXPECT_EQ(switched.youtubeAttempt->index, 1);
    EXPECT_FALSE(switched.existingTempDir) << "the other mode starts from scratch";
    EXPECT_TRUE(switched.allowCookieSnapshot);
    // The whole command list is compared, so it shows one discard and no other recorded command up
    // to this point.
    EXPECT_EQ(reporting->commands, QStringList{QStringLiteral("discard %1").arg(id)})
        << "the workspace goes only through the engine's guarded discard";
    // The path is cleared in the record too, so the switched run does not pick up the old
    // workspace.
    EXPECT_FALSE(read(id).tempDirPath);

    // The switched run fails too: the record tells why the first attempt failed, and the switch
    // run does not switch again.
    failAttempt(id, QStringLiteral("ERROR: HTTP Error 500: Internal Server Error"), {}, 0, YtDlpErrorType::accessDenied);
    waitForEnd(id);
    EXPECT_EQ(requests().size(), 2);
    const DownloadEntity failed = read(id);
    EXPECT_EQ(failed.status, DownloadStatus::failed);
    EXPECT_TRUE(failed.errorMessage.value_or(QString()).contains(QStringLiteral("HTTP Error 403")))
        << failed.errorMessage.value_or(QString()).toStdString();
    ASSERT_EQ(reporting->reports.size(), 2);
    EXPECT_EQ(reporting->reports[1].outcome.recoveryReason, QStringLiteral("auth_switch"));
    EXPECT_EQ(reporting->reports[1].outcome.recoveryChainId, reporting->reports[0].outcome.recoveryChainId);
}

// A workspace that cannot be cleared before the switch is said in the log, and the switch goes
// on. A vault download's line names the kind of failure only, never the folder.
TEST_F(YouTubeRetryRunTest, AWorkspaceThatCannotBeClearedBeforeTheSwitchIsLoggedAndTheSwitchGoesOn)
{
    reporting->discardRefusal = EACCES;
    // The two cases differ in their save folder and in the line expected for it. Only the vault
    // line has placeholders, since the download's id is not known until the record is made.
    const struct {
        const char* name;
        QString saveFolder;
        QString line;
    } cases[] = {
        {"ordinary", save, QStringLiteral("before public fallback: Cannot delete ") + workspace},
        {"vault", env.path(QStringLiteral("vault/inbox/item")),
         QStringLiteral("Vault partial cleanup failed for #%1: io_error_%2")},
    };
    for (const auto& c : cases) {
        // startRetry accepts exactly one request, so those of the previous case have to go.
        reporting->requests.clear();
        // The ordinary case writes the workspace path into the log. The file is removed and the
        // logger reset, in this order because the logger knows the path, so that the vault case
        // does not find that line and fail on it.
        QFile::remove(appLogger().currentFilePath());
        AppLogger::reset();
        const qint64 id = create(true, c.saveFolder);
        startRetry(id);
        failAttempt(id, kForbidden, {{QStringLiteral("looks_like_http_403"), QStringLiteral("true")}}, 0,
                    YtDlpErrorType::accessDenied);
        ASSERT_EQ(requests().size(), 2) << c.name << ": the switch goes on";
        EXPECT_EQ(requests().last().youtubeAttempt->authMode, YouTubeAuthMode::authenticated) << c.name;
        const QString log = appLogger().getRecentLogs();
        // For download 2 and EACCES, which is 13 on Linux, the vault line becomes "Vault partial
        // cleanup failed for #2: io_error_13". The ordinary line has no placeholders and is used
        // as it is.
        const QString line = QString(c.line).contains(QStringLiteral("%1")) ? QString(c.line).arg(id).arg(EACCES) : c.line;
        EXPECT_TRUE(log.contains(line)) << c.name << ": " << log.toStdString();
        if (QLatin1String(c.name) == QLatin1String("vault")) {
            EXPECT_FALSE(log.contains(workspace)) << "a vault line never names the folder";
        }
        // The switched run is still open, so it is cancelled and waited for before the next case
        // starts another.
        reporting->run->end(YtDlpDownloadCancelled{});
        waitForEnd(id);
    }
}

TEST_F(YouTubeRetryRunTest, FailuresThatAreRecordedAtOnce)
{
    struct Case {
        const char* name;
        bool withPlan;
        YtDlpErrorType type;
        YtDlpException::Details details;
        qint64 bytes;
    };
    const QList<Case> cases{
        // The engine already ran its own HTTP recovery for this failure.
        {"handled by the engine", true, YtDlpErrorType::unknown,
         [] {
             // The count is 0, so used up refreshes cannot be the reason that no follow-up comes.
             YtDlpException::Details d = test::midTransfer403(0, 5000000);
             d.insert(QStringLiteral("youtube_http_recovery_handled"), QStringLiteral("true"));
             return d;
         }(),
         5000000},
        // Without a plan there is nothing to run the other mode with.
        {"no plan for the switch", false, YtDlpErrorType::loginRequired, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reporting->requests.clear();
        const qint64 id = create(c.withPlan);
        startRetry(id);
        failAttempt(id, QStringLiteral("ERROR: Sign in to confirm you're not a bot"), c.details, c.bytes, c.type);
        waitForEnd(id);
        // Only the first request is there: neither a refresh nor a switch was started, and the
        // record below keeps the engine's own message.
        EXPECT_EQ(requests().size(), 1);
        const DownloadEntity failed = read(id);
        EXPECT_EQ(failed.status, DownloadStatus::failed);
        EXPECT_TRUE(failed.errorMessage.value_or(QString()).contains(QStringLiteral("Sign in to confirm")));
    }
}

TEST_F(YouTubeRetryRunTest, AWorkspaceReceiptContinuesItsChainOnlyForItsOwnDownload)
{
    // The receipt of this download: the chain goes on after its last attempt, in its mode.
    const qint64 own = create();
    // Written after the record is made, because the receipt needs its id, and before the retry
    // starts, because the run takes its chain from it.
    leaveReceipt(own, YouTubeAuthMode::authenticated, 2);
    startRetry(own);
    const YtDlpDownloadRequest continued = requests().first();
    EXPECT_EQ(continued.youtubeRecoveryChainId, kEarlierChain);
    // The receipt's last attempt had index 2, so the chain goes on with 3.
    EXPECT_EQ(continued.youtubeProcessAttemptIndex, 3);
    ASSERT_TRUE(continued.youtubeAttempt);
    // A run without a receipt begins anonymous, so this mode can only come from the receipt.
    EXPECT_EQ(continued.youtubeAttempt->authMode, YouTubeAuthMode::authenticated);
    EXPECT_EQ(continued.existingTempDir, workspace);
    reporting->run->end(YtDlpDownloadCancelled{});
    waitForEnd(own);

    // A receipt another download left: a new chain from the start.
    reporting->requests.clear();
    // The new record points at the same workspace, but the receipt was written for the first
    // download's id. Sharing the folder is not enough to take over the chain.
    const qint64 other = create();
    startRetry(other);
    const YtDlpDownloadRequest fresh = requests().first();
    ASSERT_TRUE(fresh.youtubeRecoveryChainId);
    EXPECT_NE(fresh.youtubeRecoveryChainId, kEarlierChain);
    EXPECT_EQ(fresh.youtubeProcessAttemptIndex, 0);
    EXPECT_EQ(fresh.youtubeAttempt->authMode, YouTubeAuthMode::anonymous);
    // The test puts the finished file in place before it ends the run as complete, so the path it
    // hands over leads to a real file of 10 bytes.
    QFile output(QDir(save).filePath(QStringLiteral("Talk.mp4")));
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    output.write("0123456789");
    output.close();
    reporting->run->end(YtDlpDownloadComplete{.outputPath = output.fileName(),
                                              .selectedFormatIdentity = {QStringLiteral("137"), QStringLiteral("140")}});
    waitForEnd(other);
    EXPECT_EQ(read(other).status, DownloadStatus::completed);
    ASSERT_FALSE(reporting->reports.isEmpty());
    const Report& done = reporting->reports.last();
    EXPECT_TRUE(done.success);
    // The first run of a new chain is reported as initial, although the workspace had been used by
    // another download's chain.
    EXPECT_EQ(done.outcome.recoveryReason, QStringLiteral("initial"));
    // The extra parentheses keep the macro from reading the comma between the two formats as one
    // between its own arguments.
    EXPECT_EQ(done.outcome.selectedFormatIdentity, (QStringList{QStringLiteral("137"), QStringLiteral("140")}));
}

} // namespace

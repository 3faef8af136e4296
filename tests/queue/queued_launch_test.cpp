// What the program's queue hands the repository when a waiting record starts: by the record's
// method, the plan made from the settings with a fresh cookie file, the next proxy, and a share
// of the bandwidth limit.
#include "downloads_repository/repository_fixture.h"
#include "features/downloads/data/services/cookie_lease_files.h"
#include "features/downloads/domain/services/planned_queued_download_launcher.h"
#include "features/downloads/presentation/services/settings_retry_plan_builder.h"
#include "support/await.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The real repository, which here only writes down how it was asked to start a record.
class StartRecordingRepository : public DownloadRepositoryImpl {
public:
    using DownloadRepositoryImpl::DownloadRepositoryImpl;
    // The flag tells which of the two entries was called; a start fills the options and a retry
    // fills the plan.
    struct Call {
        bool retry = false;
        DownloadStartOptions start;
        std::optional<RetryDownloadPlan> plan;
    };
    // Stands for the run itself: while the call is kept, so is any cookie lease inside its plan or
    // options. Resetting it is how the test ends a run.
    std::optional<Call> last;

    QCoro::Task<Result<void>> startDownload(qint64, DownloadStartOptions options) override
    {
        last = Call{.retry = false, .start = std::move(options)};
        co_return Result<void>::success();
    }
    QCoro::Task<Result<void>> retryDownload(qint64, bool applyRetryBackoff, bool consumeRetryAttempt,
                                            std::optional<RetryDownloadPlan> plan, RetryDownloadOptions) override
    {
        // A record leaving the queue must start at once, without the waiting time that a repeated
        // attempt would get.
        EXPECT_FALSE(applyRetryBackoff);
        EXPECT_FALSE(consumeRetryAttempt) << "a first start uses no retry attempt";
        last = Call{.retry = true, .plan = std::move(plan)};
        co_return Result<void>::success();
    }
};

class QueuedLaunchTest : public RepositoryTest {
protected:
    QueuedLaunchTest()
    {
        // The local data source is enough, because both start methods are overridden and reach no
        // engine.
        recording = std::make_shared<StartRecordingRepository>(DownloadRepositoryDependencies{.localDataSource = local});
        SettingsRetryPlanBuilder::Dependencies deps;
        deps.settings = [] { return SettingsState{}; };
        // Each request leases a new file and notes the page it was for. The file's life hangs on
        // the returned lease, which is what the folder checks below observe.
        deps.cookiesFileForUrl = [this](QString url) -> QCoro::Task<std::shared_ptr<const CookieFileLease>> {
            pagesAsked << url;
            co_return leases.lease(QStringLiteral("# Netscape HTTP Cookie File\n"));
        };
        // The plan builder and the launcher get different proxies, so a start shows which of them
        // supplied its address. An engine start without a stored plan must show port 2.
        deps.nextProxy = [] { return std::optional<QString>(QStringLiteral("http://plan-proxy:1")); };
        launcher = std::make_unique<PlannedQueuedDownloadLauncher>(
            recording, std::make_shared<SettingsRetryPlanBuilder>(deps),
            [] { return std::optional<QString>(QStringLiteral("http://next-proxy:2")); });
    }
    QStringList leaseFiles() const { return QDir(leases.path()).entryList(QDir::Files); }

    // Declared before the repository and the launcher, so it is destroyed after them and the
    // folder outlasts whatever leases they still hold.
    CookieLeaseFolder leases{env.path(QStringLiteral("runtime/leases"))};
    std::shared_ptr<StartRecordingRepository> recording;
    std::unique_ptr<PlannedQueuedDownloadLauncher> launcher;
    QStringList pagesAsked;
};

TEST_F(QueuedLaunchTest, EachMethodStartsItsOwnWay)
{
    // The stored plan has its own cap of 500000 bytes, which the rows below set against different
    // shares.
    RetryDownloadPlan stored;
    stored.videoFormat = QStringLiteral("mkv");
    stored.speedLimitBytes = 500000;
    // This saved gallery plan names its own proxy, which has to win over both of the configured
    // ones.
    const QString gallery = R"({"kind":"gallerydl","version":2,"outputFilename":"x","expectedItemCount":1,"proxyUrl":"http://gallery:3"})";
    struct Case {
        QString method;
        std::optional<QString> plan;
        std::optional<qint64> share;
        bool retry;
        QString container;
        std::optional<qint64> planSpeed;      // the run's cap in the plan, for a retry with a plan
        std::optional<qint64> startSpeed;     // the cap handed to the engine's own start
        std::optional<QString> startProxy;
        bool cookies;
    };
    // For a retry with a plan the lower cap wins: a share of 300000 gives 300000, a share of
    // 900000 leaves the plan's 500000, and no share leaves 500000 as well. The gallery and native
    // rows with a share go to the engine's own start with that share as the cap. A native record
    // without a share goes through the retry entry with no plan at all.
    const Case cases[] = {
        {download_method::ytdlp, stored.toJsonString(), 300000, true, "mkv", 300000, {}, {}, true},
        {download_method::ytdlp, stored.toJsonString(), 900000, true, "mkv", 500000, {}, {}, true},
        {download_method::ytdlp, stored.toJsonString(), {}, true, "mkv", 500000, {}, {}, true},
        {download_method::gallerydl, gallery, 200000, false, "default", {}, 200000, "http://gallery:3", true},
        {download_method::nativePostOnce, {}, 100000, false, "default", {}, 100000, "http://next-proxy:2", false},
        {download_method::native, {}, 50000, false, "default", {}, 50000, "http://next-proxy:2", false},
        {download_method::native, {}, {}, true, "default", {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + (c.share ? " with a share" : ""));
        DownloadEntity d = create(c.method, QStringLiteral("x.mkv"));
        // Set on the entity alone, since that is the object handed to the launcher.
        d.executionPlanJson = c.plan;
        pagesAsked.clear();
        recording->last.reset();
        QueuedLaunchOptions options;
        options.maxSpeedBytes = c.share;
        {
            // The inner scope destroys the prepared launch before the checks. After it, only the
            // recorded call can still be holding the cookie file.
            const QueuedDownloadLaunch launch = awaitTask(launcher->prepare(d, options));
            EXPECT_EQ(launch.container, c.container);
            ASSERT_TRUE(awaitTask(launch.start()).isSuccess());
        }
        ASSERT_TRUE(recording->last);
        const StartRecordingRepository::Call& call = *recording->last;
        EXPECT_EQ(call.retry, c.retry);
        EXPECT_EQ(pagesAsked.size(), c.cookies ? 1 : 0) << "a plan is built with a fresh cookie file";
        if (call.retry) {
            // Among the retries, having a plan and having cookies go together: the native one has
            // neither.
            EXPECT_EQ(call.plan.has_value(), c.cookies);
            if (call.plan) {
                EXPECT_EQ(call.plan->speedLimitBytes, c.planSpeed);
                ASSERT_TRUE(call.plan->cookiesFile);
                // Comparing the whole folder listing also shows that no file from an earlier row
                // is left over.
                EXPECT_EQ(leaseFiles(), QStringList{QFileInfo(*call.plan->cookiesFile).fileName()})
                    << "the cookie file stays while the run holds the plan";
            }
        } else {
            EXPECT_EQ(call.start.maxSpeedBytes, c.startSpeed);
            EXPECT_EQ(call.start.proxyUrl, c.startProxy);
            EXPECT_EQ(call.start.galleryCookiesFile.has_value(), c.cookies);
            // The path and its lease must arrive together; a path alone would name a file that
            // nothing keeps in place.
            EXPECT_EQ(bool(call.start.galleryCookiesFileLease), c.cookies);
        }
        // Ends the run by dropping the last hold on the lease. The reference taken above points
        // into this value and must not be used from here on.
        recording->last.reset();
        EXPECT_TRUE(leaseFiles().isEmpty()) << "the run let go: its cookie file is gone";
    }
}

} // namespace

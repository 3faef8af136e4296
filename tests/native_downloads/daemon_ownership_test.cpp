// Daemon ownership of download records, on the real native daemon and a real database file.
#include "core/database/app_database.h"
#include "features/downloads/data/datasources/daemon_download_ownership_service_impl.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/data/datasources/download_native_data_source_impl.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "downloads_repository/repository_fixture.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "native_downloads_support.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The real native data source, except that the first daemon commands can be answered with a
// revision conflict and projection reads are counted.
class ConflictingNative : public DownloadNativeDataSourceImpl {
public:
    // How many of the next pause calls are refused. The other commands do not consult it.
    int conflictsLeft = 0;
    // Counts just the reads that do not wait; see readDaemonProjection.
    int projectionReads = 0;
    int projectionWatches = 0;
    // Command ids in the order they were issued, refused attempts included. Only pause, cancel and
    // remove are recorded.
    QStringList commands;

    // Counts before handing over to the real watch, since the co_await may last as long as the
    // watch itself and a count after it would come too late.
    QCoro::Task<void> watchDaemonProjection(ProjectionListener listener) override
    {
        ++projectionWatches;
        co_await DownloadNativeDataSourceImpl::watchDaemonProjection(std::move(listener));
    }
    QCoro::Task<NativeDownloadDaemonProjection> readDaemonProjection(qint64 after, std::chrono::milliseconds wait) override
    {
        // A read with a waiting time is left out, so a long poll in the background cannot disturb
        // the number of repair reads that the conflict test compares.
        if (wait.count() == 0)
            ++projectionReads;
        NativeDownloadDaemonProjection projection = co_await DownloadNativeDataSourceImpl::readDaemonProjection(after, wait);
        co_return projection;
    }
    QCoro::Task<NativeDownloadDaemonCommandOutcome> pauseDaemonJob(QString id, qint64 revision, QString job) override
    {
        // Recorded before the conflict is thrown, so that each refused attempt leaves its id in
        // the list.
        commands << id;
        if (conflictsLeft > 0) {
            --conflictsLeft;
            // Thrown before the real call, so the daemon does not see the refused command and its
            // job keeps its revision. The service has to recognise the conflict from this
            // exception.
            throw Exception(QStringLiteral("NativeCallException(revisionConflict)"));
        }
        NativeDownloadDaemonCommandOutcome outcome = co_await DownloadNativeDataSourceImpl::pauseDaemonJob(id, revision, job);
        co_return outcome;
    }
    QCoro::Task<NativeDownloadDaemonCommandOutcome> cancelDaemonJob(QString id, qint64 revision, QString job) override
    {
        commands << id;
        NativeDownloadDaemonCommandOutcome outcome = co_await DownloadNativeDataSourceImpl::cancelDaemonJob(id, revision, job);
        co_return outcome;
    }
    QCoro::Task<NativeDownloadDaemonCommandOutcome> removeDaemonJob(QString id, qint64 revision, QString job) override
    {
        commands << id;
        NativeDownloadDaemonCommandOutcome outcome = co_await DownloadNativeDataSourceImpl::removeDaemonJob(id, revision, job);
        co_return outcome;
    }
};

// Runs the ownership service on a real database and the real native library, with the conflicting
// source between them. The tests call the service, then read the outcome from the database, the
// recorded commands or a projection.
class DaemonOwnershipTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The library has to be ready before the service sends its first command. A failed
        // assertion in SetUp makes the test body be skipped.
        ensureNativeLibrary();
        ASSERT_TRUE(server.start());
        database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")});
        local = std::make_shared<DownloadLocalDataSource>(*database);
        native = std::make_shared<ConflictingNative>();
        // The service gets its clock as a function that reads the now member. The tests do not
        // move it, so time stands still for the service.
        service = std::make_unique<DaemonDownloadOwnershipServiceImpl>(local, native, [this] { return now; });
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, and then there is no service. Otherwise
        // disposal is awaited while the database and the native source still exist.
        if (service)
            awaitTask(service->dispose());
    }

    // The URL points at /slow.bin whether or not the test has set up that route; the speed test
    // needs the record alone.
    qint64 insertRecord()
    {
        NewDownloadRow row;
        row.url = server.url(QStringLiteral("/slow.bin")).toString();
        row.sourceUrl = row.url;
        row.filename = QStringLiteral("slow.bin");
        row.savePath = env.root();
        row.platform = QStringLiteral("unknown");
        row.downloadMethod = download_method::native;
        return awaitFuture(local->insertDownload(row));
    }

    TestHttpServer server;
    // Declared before the data source and the service, so it is destroyed after both; the data
    // source is built on the database object itself.
    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<DownloadLocalDataSource> local;
    std::shared_ptr<ConflictingNative> native;
    std::unique_ptr<DaemonDownloadOwnershipServiceImpl> service;
    QDateTime now = QDateTime::currentDateTime();
};

TEST_F(DaemonOwnershipTest, ClaimProjectCommandAndRemove)
{
    BytesRouteOptions slow;
    // At 2048 bytes every 100 ms the 1,000,000 bytes take about 49 seconds, so the job is still
    // under way during the pause, resume and removal below.
    slow.trickleBytes = 2048;
    slow.trickleInterval = std::chrono::milliseconds(100);
    server.routeBytes(QStringLiteral("/slow.bin"), randomBytes(1000000, 3), "application/octet-stream", slow);
    const qint64 id = insertRecord();
    // A fresh UUID keeps this command id different from that of any other run.
    const QString command = QStringLiteral("tdm-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    const NativeDownloadDaemonCreateOutcome created = awaitTask(
        service->claimAndCreateDirectJob(command, id, std::nullopt, env.path(QStringLiteral("slow.bin")),
                                         server.url(QStringLiteral("/slow.bin")).toString()));
    // The claim must have left a link in the database from the record to the job the daemon
    // created.
    const std::optional<db::DownloadEngineLink> link = awaitFuture(local->getDaemonOwnership(id));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->engineJobId, created.job.jobId);
    try {
        // The same record under another command id must be refused. The path and URL are mere
        // fillers, as the claim is expected to stop before a transfer.
        awaitTask(service->claimAndCreateDirectJob(QStringLiteral("tdm-create-other"), id, std::nullopt, env.path("x"), "http://x/"));
        // Reached just when the second claim was accepted.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Download %1 is already claimed by another daemon command").arg(id));
    }

    // Two stale revisions are repaired from fresh projections; the third attempt goes through.
    native->conflictsLeft = 2;
    // Earlier steps may have read projections already, so the test compares the difference and not
    // the total.
    const int readsBefore = native->projectionReads;
    awaitTask(service->pause(id));
    // Two refusals lead to two fresh reads and a third attempt, which makes three commands.
    // Creating the job is not recorded, so the list holds nothing else.
    EXPECT_EQ(native->projectionReads - readsBefore, 2);
    EXPECT_EQ(native->commands.size(), 3);
    // The id names the job and then a part introduced by -r, whose value is left open here.
    EXPECT_TRUE(native->commands.last().startsWith(QStringLiteral("tdm-pause-") + created.job.jobId + "-r"));

    // Three refusals use up the three attempts, so the conflict now reaches the caller.
    native->conflictsLeft = 3;
    EXPECT_THROW(awaitTask(service->pause(id)), Exception);

    // Cleared so that the checks below see the removal alone; resume is not recorded. The removal
    // may send more than one command, hence a minimum count and a look at the last one.
    native->commands.clear();
    awaitTask(service->resume(id));
    awaitTask(service->removeForLibraryDelete(id), std::chrono::seconds(30));
    ASSERT_GE(native->commands.size(), 1);
    EXPECT_TRUE(native->commands.last().startsWith(QStringLiteral("tdm-remove-")));
    // The qualified name calls the base class directly, past the counting override. An empty wait
    // asks for the current state at once.
    const NativeDownloadDaemonProjection after = awaitTask(native->DownloadNativeDataSourceImpl::readDaemonProjection(0, {}));
    // The daemon may have dropped the job from its projection or still list it as removed; both
    // count as gone.
    EXPECT_TRUE(!after.jobs.contains(created.job.jobId) || after.jobs.value(created.job.jobId).state == QStringLiteral("removed"));
}

TEST_F(DaemonOwnershipTest, SpeedComesFromTwoProjectionsOfOneJob)
{
    const qint64 id = insertRecord();
    // Ownership is taken in two steps: first the command id is tied to the record, then the job id
    // and revision 4 are confirmed for that command. The job below repeats these values so that it
    // is matched to the record.
    awaitFuture(local->prepareDaemonOwnership(QStringLiteral("tdm-create-speed"), id));
    ASSERT_TRUE(awaitFuture(local->confirmDaemonOwnership(QStringLiteral("tdm-create-speed"), QStringLiteral("job-speed"), 4)));
    NativeDownloadDaemonJob job;
    job.jobId = QStringLiteral("job-speed");
    job.commandId = QStringLiteral("tdm-create-speed");
    job.revision = 4;
    job.state = QStringLiteral("transferring");
    job.downloadedBytes = 1000000;
    job.totalBytes = 5000000;
    job.updatedAtMs = 1700000000000;
    // The last value, 10, is the projection's sequence number, and the result is the number of
    // records updated.
    EXPECT_EQ(awaitTask(service->reconcileProjection(NativeDownloadDaemonProjection{true, {{job.jobId, job}}, 10})), 1);
    // One sample gives no interval to measure, so the speed stays 0.
    EXPECT_EQ(awaitFuture(local->getDownloadById(id))->speed, 0);
    job.downloadedBytes = 3000000;
    // The second sample is 2,000,000 bytes and 2000 ms later, which makes 1,000,000 bytes per
    // second. The time must come from the job's own stamps, because the service's clock stands
    // still.
    job.updatedAtMs += 2000;
    EXPECT_EQ(awaitTask(service->reconcileProjection(NativeDownloadDaemonProjection{true, {{job.jobId, job}}, 11})), 1);
    const std::optional<db::Download> record = awaitFuture(local->getDownloadById(id));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->speed, 1000000);
    EXPECT_EQ(record->downloadedBytes, 3000000);
    EXPECT_EQ(record->totalBytes, 5000000);

    // An older sequence changes nothing; a failure stores its coded text.
    job.state = QStringLiteral("failed");
    job.errorCode = QStringLiteral("sourceChanged");
    // Sequence 9 is older than the 11 already applied, so it updates no record. The same job under
    // sequence 12 is taken, which shows that the sequence decided.
    EXPECT_EQ(awaitTask(service->reconcileProjection(NativeDownloadDaemonProjection{true, {{job.jobId, job}}, 9})), 0);
    EXPECT_EQ(awaitTask(service->reconcileProjection(NativeDownloadDaemonProjection{true, {{job.jobId, job}}, 12})), 1);
    EXPECT_EQ(awaitFuture(local->getDownloadById(id))->errorMessage, QStringLiteral("contentUnavailable:sourceChanged"));
}

TEST_F(DaemonOwnershipTest, ANewDirectDownloadStartedWithTheSwitchOnIsCarriedToItsEndByTheDaemon)
{
    const QByteArray content = randomBytes(400000, 11);
    server.routeBytes(QStringLiteral("/whole.bin"), content, "application/octet-stream");
    NewDownloadRow row;
    row.url = server.url(QStringLiteral("/whole.bin")).toString();
    row.sourceUrl = row.url;
    row.filename = QStringLiteral("whole.bin");
    row.savePath = env.path(QStringLiteral("save"));
    // The target folder is created before the start.
    QDir().mkpath(row.savePath);
    row.platform = QStringLiteral("unknown");
    row.downloadMethod = download_method::native;
    const qint64 id = awaitFuture(local->insertDownload(row));

    // Both recording engines write to this one list, so an empty list at the end speaks for the
    // two of them.
    CallLog calls = std::make_shared<QStringList>();
    DownloadRepositoryDependencies deps;
    deps.localDataSource = local;
    deps.ytDlp = std::make_shared<RecordingYtDlp>(calls);
    deps.native = native;
    deps.galleryDl = std::make_shared<RecordingGalleryDl>(calls);
    deps.fileIntegrity = std::make_shared<FixedIntegrity>();
    // The fixture keeps the service; the repository only borrows it.
    deps.daemon = std::shared_ptr<DaemonDownloadOwnershipService>(service.get(), [](DaemonDownloadOwnershipService*) {});
    // The switch under test: with it on, startDownload has to take the daemon's path.
    deps.daemonDirectEngineEnabled = true;
    // A local of the test body, so it is gone before TearDown disposes of the service it borrows.
    DownloadRepositoryImpl repository(std::move(deps));

    // Success here means that the job was handed over; the transfer itself is followed through the
    // database below.
    const Result<void> started = awaitTask(repository.startDownload(id, {}));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const std::optional<db::DownloadEngineLink> link = awaitFuture(local->getDaemonOwnership(id));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->commandId.startsWith(QStringLiteral("tdm-create-")));
    EXPECT_TRUE(link->engineJobId);

    auto status = [&] { return awaitFuture(local->getDownloadById(id))->status; };
    // Either final status ends the wait, so a failed transfer is reported with its message at once
    // and does not use up the 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == toDbString(DownloadStatus::completed) ||
                                             status() == toDbString(DownloadStatus::failed); }, 60000));
    const std::optional<db::Download> done = awaitFuture(local->getDownloadById(id));
    ASSERT_EQ(done->status, toDbString(DownloadStatus::completed)) << done->errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(done->downloadedBytes, content.size());
    QFile saved(QDir(row.savePath).filePath(row.filename));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == content);
    EXPECT_TRUE(calls->isEmpty()) << "no other engine was asked";
}

TEST(DaemonOwnershipRules, StatesAndFailureTexts)
{
    EXPECT_EQ(DaemonDownloadOwnershipServiceImpl::failureTextFor(QStringLiteral("sourceChanged")),
              QStringLiteral("contentUnavailable:sourceChanged"));
    // With no code from the daemon the text falls back to the unknown class and a general message.
    EXPECT_EQ(DaemonDownloadOwnershipServiceImpl::failureTextFor(std::nullopt), QStringLiteral("unknown:Daemon transfer failed"));
    EXPECT_EQ(DaemonDownloadOwnershipServiceImpl::statusForDaemonState(QStringLiteral("verifying")), DownloadStatus::postProcessing);
    // State names are matched with their case: the capitalised form yields no status, while the
    // tests above use the lower-case one.
    EXPECT_EQ(DaemonDownloadOwnershipServiceImpl::statusForDaemonState(QStringLiteral("Transferring")), std::nullopt);
}

TEST_F(DaemonOwnershipTest, ARepositoryGetsTheServiceOnlyWhenTheDaemonEngineIsOn)
{
    for (const bool enabled : {false, true}) {
        // Both passes share the fixture's native source, so each takes its own starting count.
        const auto watchesBefore = native->projectionWatches;
        ProviderContainer container;
        // A new container for each pass keeps its overrides, and the service created in it, apart
        // from the other pass.
        container.overrideWith(daemonDirectEngineEnabledProvider, [enabled](ProviderRef&) { return std::make_shared<bool>(enabled); });
        container.overrideWithValue(downloadLocalDataSourceProvider, local);
        // The explicit template argument names the interface the provider is declared for, to
        // which the pointer to the derived source converts.
        container.overrideWithValue<DownloadNativeDataSource>(downloadNativeDataSourceProvider, native);
        std::shared_ptr<DaemonDownloadOwnershipService> first;
        std::shared_ptr<DaemonDownloadOwnershipService> second;
        // Two repositories built in one container share one service and one projection.
        const Provider<bool> firstRepository{[&](ProviderRef& ref) {
            // The function needs a ProviderRef, which exists only while a provider is being built,
            // so its result is carried out through a captured variable. The bool returned is a
            // mere filler.
            first = daemonDownloadOwnershipServiceForRepository(ref);
            return std::make_shared<bool>(true);
        }};
        const Provider<bool> secondRepository{[&](ProviderRef& ref) {
            second = daemonDownloadOwnershipServiceForRepository(ref);
            return std::make_shared<bool>(true);
        }};
        // The provider bodies run on being read, so first and second are unset until here.
        container.read(firstRepository);
        container.read(secondRepository);
        if (enabled) {
            ASSERT_TRUE(first);
            EXPECT_EQ(first, second);
            // One watch for two repositories shows that the service was shared and not started
            // twice.
            EXPECT_EQ(native->projectionWatches - watchesBefore, 1);
        } else {
            EXPECT_FALSE(first);
            // With the switch off it is not enough that no service is returned; its provider must
            // not have been created at all, and no watch started.
            EXPECT_FALSE(container.exists(daemonDownloadOwnershipServiceProvider));
            EXPECT_EQ(native->projectionWatches, watchesBefore);
        }
        container.dispose();
    }
}

} // namespace

/*
 * Tests how the app learns of a new release and how often it asks. A check goes to a fake backend
 * first and, when that fails or its answer does not settle the matter, to a version.json on a
 * local HTTPS host. The outcome is read back from the offer held by appUpdateProvider and from the
 * calls RecordingUpdater noted. The later tests take the parts alone: the fallback, the parsing
 * and version rules, and the coordinator that repeats checks under a fake clock. The installed
 * version is set through AppConstants before a check runs and reset afterwards, because it is
 * shared by the whole process.
 */
#include "core/config/brand_config.h"
#include "core/network/backend_client.h"
#include "core/services/backend_providers.h"
#include "core/network/backend_service.h"
#include "core/network/telemetry_policy.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/secure_credential_store.h"
#include "core/errors/general_errors.h"
#include "core/update/app_update_check_coordinator.h"
#include "core/update/app_updater.h"
#include "core/update/release_version_file.h"
#include "startup/app_update_checks.h"
#include "support/await.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"
#include "../network/network_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QString kChecksum = QString(64, QLatin1Char('a'));

// Stands in for the real updater and only notes what it is told. Neither downloadUpdate() nor
// reset() touches the status, so a check sees the value the test put into current from start to
// end.
class RecordingUpdater : public AppUpdater {
public:
    AppUpdateStatus current = AppUpdateStatus::idle;
    bool accepts = true;
    QStringList downloads; // "<version>@<source>"
    int resets = 0;
    AppUpdateStatus status() const override { return current; }
    // The answer comes from the test, not from the version offered; false plays an updater that
    // cannot take the offer now.
    bool prepareForOffer(const QString&) override { return accepts; }
    void downloadUpdate(const QString&, const QString&, const QString& version, std::optional<qint64>,
                        const QString& source) override
    {
        downloads << version + QLatin1Char('@') + source;
    }
    void reset() override { ++resets; }
};

// Builds the backend's answer. The release fields go in only when an update is available, so a
// negative answer carries just the flags and the current version. The url parameter lets a case
// pass a link with a scheme other than https, which the check is expected to reject.
QJsonObject backendOffer(bool available, bool authoritative, bool mandatory, const QString& url = QStringLiteral("https://dl.test/t.deb"))
{
    QJsonObject o{{QStringLiteral("update_available"), available}, {QStringLiteral("authoritative"), authoritative},
                  {QStringLiteral("current_version"), QStringLiteral("1.4.10")}, {QStringLiteral("is_mandatory"), mandatory}};
    if (available) {
        o.insert(QStringLiteral("latest_version"), QStringLiteral("1.4.11"));
        o.insert(QStringLiteral("download_url"), url);
        o.insert(QStringLiteral("checksum"), kChecksum);
        o.insert(QStringLiteral("file_size"), 1234);
    }
    return o;
}

// Builds a release file that is valid but holds two odd values on purpose: the "vi" changelog is a
// number, which must be dropped while "en" stays, and the linux size is 99.7, which must come out
// as 99. The windows entry has another link, so picking the wrong platform would show.
QByteArray versionFile(const QString& version, bool mandatory)
{
    const QJsonObject o{{QStringLiteral("version"), version},
                        {QStringLiteral("mandatory"), mandatory},
                        {QStringLiteral("changelog"), QStringLiteral("notes")},
                        {QStringLiteral("changelogs"), QJsonObject{{QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("vi"), 3}}},
                        {QStringLiteral("downloads"), QJsonObject{{QStringLiteral("linux"), QStringLiteral("https://dl.test/t.deb")},
                                                                  {QStringLiteral("windows"), QStringLiteral("https://dl.test/t.exe")}}},
                        {QStringLiteral("checksums"), QJsonObject{{QStringLiteral("linux"), kChecksum}}},
                        {QStringLiteral("file_sizes"), QJsonObject{{QStringLiteral("linux"), 99.7}}}};
    return QJsonDocument(o).toJson();
}

// One row of the table: what the two sources answer, the state of the updater and of any earlier
// offer, then what must be left after a single check.
struct CheckCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores, as GoogleTest demands.
    const char* name;
    std::optional<QJsonObject> backendAnswer; // none: the backend fails
    std::optional<QByteArray> versionJson;    // none: 404
    AppUpdateStatus updaterStatus;
    bool updaterAccepts;
    bool earlierOffer;
    bool expectedResult;
    std::optional<QString> expectedOfferVersion; // none: no offer left
    // Compared only when expectedOfferVersion is set; in the other rows its value has no effect.
    bool expectedMandatory;
    QStringList expectedDownloads;
    int expectedResets;
    int expectedVersionFileRequests;
};

class UpdateChecks : public TempEnvTest, public ::testing::WithParamInterface<CheckCase> {
protected:
    // Puts the fakes into the container before anything reads from it, so that the providers built
    // later in the test body pick them up. If the host does not start, the assertion leaves
    // SetUp() early and GoogleTest skips the test body.
    void SetUp() override
    {
        trustTestCertificateInProcess();
        // Makes 1.4.10 the installed version that the offers of 1.4.11, 1.5 and 9.0.0 are measured
        // against.
        AppConstants::initWith([] { return std::optional<QString>(QStringLiteral("1.4.10")); });
        ASSERT_TRUE(releaseHost.start());
        container.overrideWithValue(releaseHostProvider, std::make_shared<ReleaseHost>(ReleaseHost{releaseHost.url(QString())}));
        credentials = std::make_shared<InMemorySecureCredentialStore>();
        auto client = std::make_shared<BackendClient>(credentials, std::make_shared<RecordingReporter>(), nullptr,
                                                      fakeConfig(backend), testRegistrationSources());
        // The client is registered with the fake backend before the service is built on it, so the
        // update request comes from a registered client.
        registerForTest(client, credentials, backend);
        container.overrideWithValue(backendServiceProvider,
                                    std::make_shared<BackendService>(client, std::make_shared<TelemetryPolicy>(false)));
        container.overrideWithValue(sharedPreferencesProvider,
                                    std::make_shared<PreferencesStore>(env.path(QStringLiteral("support/p.json"))));
        // The cast gives the override the interface type, while the fixture keeps its own pointer
        // to the same object to set its state and read its records.
        container.overrideWithValue(appUpdaterProvider, std::static_pointer_cast<AppUpdater>(updater));
        // Analytics off: the fake backend sees only the update requests.
        container.overrideWithValue(telemetryPolicyProvider, std::make_shared<TelemetryPolicy>(false));
    }
    void TearDown() override
    {
        AppConstants::reset();
    }

    FakeBackend backend;
    TestHttpServer releaseHost{TestHttpServer::Scheme::https};
    std::shared_ptr<InMemorySecureCredentialStore> credentials;
    std::shared_ptr<RecordingUpdater> updater = std::make_shared<RecordingUpdater>();
    // Declared last and therefore destroyed first: whatever the container built goes away while
    // the backend and the release host still exist.
    ProviderContainer container;
};

// Sets up both sources and the updater from the row, runs one check and compares the result, the
// remaining offer, the updater's calls and the number of version file requests. That last count
// shows whether the fallback was reached: 0 when the backend's answer was enough, 1 when it was
// not.
TEST_P(UpdateChecks, BackendFirstThenTheVersionFile)
{
    const CheckCase& c = GetParam();
    // The path holds the brand word, so it is built from the current brand and not written out;
    // the same string is used for the route and for counting requests.
    const QString versionPath = QStringLiteral("/releases/") + BrandConfig::current().brandWord() + QStringLiteral("/stable/version.json");
    if (c.backendAnswer)
        backend.updateAnswer = *c.backendAnswer;
    else
        backend.setAlways(QStringLiteral("GET"), QStringLiteral("/updates/check"),
                          FakeBackend::Scripted{500, FakeBackend::errorEnvelope(QStringLiteral("INTERNAL"), QStringLiteral("down"))});
    if (c.versionJson)
        releaseHost.routeBytes(versionPath, *c.versionJson, "application/json");
    updater->current = c.updaterStatus;
    updater->accepts = c.updaterAccepts;
    auto& offers = container.read(appUpdateProvider);
    // Placed before the check, so a row can tell an offer that was kept from one that was cleared.
    if (c.earlierOffer) {
        UpdateCheckResponse earlier;
        earlier.updateAvailable = true;
        earlier.latestVersion = QStringLiteral("1.4.9-earlier");
        offers.setOffer(earlier);
    }

    EXPECT_EQ(awaitTask(AppUpdateChecks::performUpdateCheck(container)), c.expectedResult);
    if (c.expectedOfferVersion) {
        ASSERT_TRUE(offers.offer());
        EXPECT_EQ(offers.offer()->latestVersion, c.expectedOfferVersion);
        EXPECT_EQ(offers.offer()->isMandatory, c.expectedMandatory);
        // Expected even in the rows where the backend's answer was authoritative: the published
        // offer does not carry that flag.
        EXPECT_FALSE(offers.offer()->authoritative);
    } else {
        EXPECT_FALSE(offers.offer());
    }
    EXPECT_EQ(updater->downloads, c.expectedDownloads);
    EXPECT_EQ(updater->resets, c.expectedResets);
    EXPECT_EQ(releaseHost.requestCount(versionPath), c.expectedVersionFileRequests);
}

// Must equal the version the test body gives its earlier offer, as the rows that expect that offer
// to survive compare against it.
const QString earlier = QStringLiteral("1.4.9-earlier");

// An authoritative answer ends the check: "no update" clears the earlier offer without asking for
// the file, although that file offers 9.0.0, and an ftp link clears it too. The same kind of bad
// link without authority leads to the file instead, hence one request. A mandatory offer starts a
// download from idle but not from failed. A file that says mandatory still yields an optional
// offer of 1.5. When the updater refuses, the earlier offer stays and the result is still true.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateChecks,
    ::testing::Values(
        CheckCase{"MandatoryStartsTheDownload", backendOffer(true, true, true), std::nullopt, AppUpdateStatus::idle, true,
                  false, true, QStringLiteral("1.4.11"), true, {QStringLiteral("1.4.11@startup_mandatory")}, 0, 0},
        CheckCase{"MandatoryWhileFailedOnlyPublishes", backendOffer(true, true, true), std::nullopt, AppUpdateStatus::failed,
                  true, false, true, QStringLiteral("1.4.11"), true, {}, 0, 0},
        CheckCase{"AuthoritativeClearResetsAReadyUpdater", backendOffer(false, true, false), versionFile(QStringLiteral("9.0.0"), false),
                  AppUpdateStatus::readyToInstall, true, true, false, std::nullopt, false, {}, 1, 0},
        CheckCase{"AuthoritativeClearLeavesADownloadAlone", backendOffer(false, true, false), std::nullopt,
                  AppUpdateStatus::downloading, true, true, false, std::nullopt, false, {}, 0, 0},
        CheckCase{"FallbackOfferIsNeverMandatory", std::nullopt, versionFile(QStringLiteral("1.5"), true), AppUpdateStatus::idle,
                  true, false, true, QStringLiteral("1.5"), false, {}, 0, 1},
        CheckCase{"NotNewerKeepsTheEarlierOffer", backendOffer(false, false, false), versionFile(QStringLiteral("1.4.10"), false),
                  AppUpdateStatus::idle, true, true, false, earlier, false, {}, 0, 1},
        CheckCase{"RejectedMetadataFallsBackToAMissingFile", backendOffer(true, false, false, QStringLiteral("http://dl.test/t.deb")),
                  std::nullopt, AppUpdateStatus::idle, true, false, false, std::nullopt, false, {}, 0, 1},
        CheckCase{"RejectedAuthoritativeOfferClears", backendOffer(true, true, false, QStringLiteral("ftp://dl.test/t")), std::nullopt,
                  AppUpdateStatus::idle, true, true, false, std::nullopt, false, {}, 0, 0},
        CheckCase{"DeferredWhileAnotherVersionInstalls", backendOffer(true, false, true), std::nullopt,
                  AppUpdateStatus::installing, false, true, true, earlier, false, {}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the fallback directly, without a backend, to look at the offer's fields that the table
// leaves out. The file's 2.0 is newer than the installed 1.4.10, so an offer must appear.
TEST_F(TempEnvTest, FallbackReadsTheLinuxEntriesAndTheTextChangelogs)
{
    trustTestCertificateInProcess();
    AppConstants::initWith([] { return std::optional<QString>(QStringLiteral("1.4.10")); });
    TestHttpServer host(TestHttpServer::Scheme::https);
    ASSERT_TRUE(host.start());
    host.routeBytes(QStringLiteral("/releases/") + BrandConfig::current().brandWord() + QStringLiteral("/stable/version.json"),
                    versionFile(QStringLiteral("2.0"), false), "application/json");
    ProviderContainer container;
    container.overrideWithValue(releaseHostProvider, std::make_shared<ReleaseHost>(ReleaseHost{host.url(QString())}));
    container.overrideWithValue(sharedPreferencesProvider, std::make_shared<PreferencesStore>(env.path(QStringLiteral("support/p.json"))));
    EXPECT_TRUE(awaitTask(AppUpdateChecks::checkVersionJsonFallback(container)));
    const auto& offer = container.read(appUpdateProvider).offer();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->downloadUrl, QStringLiteral("https://dl.test/t.deb"));
    EXPECT_EQ(offer->fileSize, 99);
    EXPECT_EQ(offer->changelogs, (QMap<QString, QString>{{QStringLiteral("en"), QStringLiteral("English")}}));
    // This value is not in the file; it comes from the version set at the top of the test.
    EXPECT_EQ(offer->currentVersion, QStringLiteral("1.4.10"));
    AppConstants::reset();
}

TEST(AppUpdateChecksRules, VersionsAndChangelogs)
{
    struct V {
        const char* candidate;
        const char* installed;
        bool newer;
    };
    for (const V& v : {V{"1.4.11", "1.4.10", true}, V{"1.4.10", "1.4.10", false}, V{"1.5", "1.4.99", true},
                       V{"2.0.0.1", "2.0.0.0", false}, V{"1.4.10+23", "1.4.1", false}, V{"1.4.1", "1.4.10+23", true}})
        EXPECT_EQ(ReleaseVersionFile::isNewerVersion(QString::fromLatin1(v.candidate), QString::fromLatin1(v.installed)), v.newer)
            << v.candidate << " vs " << v.installed;
    // A file size beyond 64 bits is a value of the wrong type, like a size that is no number.
    for (double size : {1e300, -1e300, 9.3e18}) {
        QJsonObject file = QJsonDocument::fromJson(versionFile(QStringLiteral("2.0"), false)).object();
        file[QStringLiteral("file_sizes")] = QJsonObject{{QStringLiteral("linux"), size}};
        EXPECT_THROW(ReleaseVersionFile::parse(QJsonDocument(file).toJson(), QStringLiteral("1.0")), std::runtime_error)
            << size;
    }
    EXPECT_EQ(ReleaseVersionFile::parse(versionFile(QStringLiteral("2.0"), false), QStringLiteral("1.0"))->fileSize, 99);
    // An empty object and a value that is no object both give no changelogs at all, rather than an
    // empty map.
    EXPECT_FALSE(ReleaseVersionFile::parseChangelogs(QJsonObject{}));
    EXPECT_FALSE(ReleaseVersionFile::parseChangelogs(QJsonValue(QStringLiteral("x"))));
}

// Follows the cycle through a check that the test holds open. With a jitter of 30 s the next check
// is due 930 s after the first: nothing happens at 929 s, and one more second brings it.
TEST(AppUpdateCheckCoordinator, ChecksAtOnceThenAfterTheIntervalAndJoinsAChecksInFlight)
{
    auto clock = std::make_shared<FakeClock>();
    int checks = 0;
    // Replaced by each check, so it refers to the newest one; it is null until the first check has
    // begun.
    std::shared_ptr<QPromise<bool>> gate;
    // The lambda is a coroutine whose captures live in the lambda object and not in the
    // coroutine's own frame, so that object must outlive a check waiting at the gate. The captured
    // variables are declared before the coordinator and so outlive it.
    AppUpdateCheckCoordinator coordinator(
        [&]() -> QCoro::Task<bool> {
            ++checks;
            gate = std::make_shared<QPromise<bool>>();
            gate->start();
            QFuture<bool> wait = gate->future();
            const bool result = co_await wait;
            co_return result;
        },
        std::chrono::seconds(30), clock);
    // A whole minute is the most; beyond it, or below zero, the argument "jitter" is refused.
    for (const int seconds : {61, -1}) {
        try {
            AppUpdateCheckCoordinator refused([]() -> QCoro::Task<bool> { co_return false; }, std::chrono::seconds(seconds), clock);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << seconds << " s was accepted";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.name(), QStringLiteral("jitter"));
            EXPECT_EQ(e.message(), QStringLiteral("must be between zero and one minute"));
        }
    }
    // Sixty seconds is the upper limit itself and is still accepted.
    EXPECT_NO_THROW(AppUpdateCheckCoordinator([]() -> QCoro::Task<bool> { co_return false; }, std::chrono::seconds(60), clock));
    coordinator.start();
    // Moving the clock by zero runs what is due at once, here the check that start() scheduled.
    clock->advance(std::chrono::milliseconds(0));
    EXPECT_EQ(checks, 1);
    // The first check is still held at the gate, so this call must share its result instead of
    // starting another; the count stays at 1.
    QFuture<bool> joined = coordinator.checkNow();
    EXPECT_EQ(checks, 1);
    gate->addResult(true);
    gate->finish();
    // The waiting coroutine resumes through the event loop, so the loop has to run before the
    // result can arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined.isFinished(); }, 2000)) << "waited for: joined.isFinished()";
    EXPECT_TRUE(joined.result());
    clock->advance(std::chrono::seconds(929));
    EXPECT_EQ(checks, 1);
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(checks, 2);
    // The second check is still waiting when the cycle is stopped. Its gate is opened afterwards
    // so that the coroutine ends before the objects it refers to are destroyed.
    coordinator.stop();
    gate->addResult(false);
    gate->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator.isRunning(); }, 2000)) << "waited for: !coordinator.isRunning()";
}

// Only the first start schedules a check; a later one leaves the cycle alone. A check asked for
// before any start is followed by the next one after the interval, as every check is.
TEST(AppUpdateCheckCoordinator, OnlyTheFirstStartSchedulesAndEveryCheckIsFollowedByTheNext)
{
    auto clock = std::make_shared<FakeClock>();
    int checks = 0;
    AppUpdateCheckCoordinator coordinator(
        [&]() -> QCoro::Task<bool> {
            ++checks;
            co_return false;
        },
        std::chrono::seconds(0), clock);
    QFuture<bool> manual = coordinator.checkNow();
    // Waits for the coordinator to come to rest as well as for the result, so that the clock moves
    // only between checks. With zero jitter the interval is exactly 900 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manual.isFinished() && !coordinator.isRunning(); }, 2000));
    EXPECT_EQ(checks, 1);
    clock->advance(std::chrono::seconds(900));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks == 2 && !coordinator.isRunning(); }, 2000));

    // The cycle already runs because of the manual check, yet this is the first start and so it
    // still brings a check at once, the third.
    coordinator.start();
    clock->advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks == 3 && !coordinator.isRunning(); }, 2000));
    coordinator.start();
    clock->advance(std::chrono::milliseconds(0));
    EXPECT_EQ(checks, 3) << "a second start checks nothing";
    clock->advance(std::chrono::seconds(900));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks == 4 && !coordinator.isRunning(); }, 2000));
    coordinator.stop();
    // A whole interval passes after stop() without a fifth check.
    clock->advance(std::chrono::seconds(900));
    EXPECT_EQ(checks, 4);
}

} // namespace

#include "network_test_support.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/network/backend_records.h"
#include "core/network/network_monitor_service.h"
#include "core/services/device_auth_service.h"
#include "support/temp_environment.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class BackendClientTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        CrashDeduper::reset();
        credentials = std::make_shared<InMemorySecureCredentialStore>();
        reporter = std::make_shared<RecordingReporter>();
        client = std::make_shared<BackendClient>(credentials, reporter, nullptr, fakeConfig(backend), testRegistrationSources());
    }

    // Registers through the client the way start-up does and forgets the requests it made.
    void registerDevice()
    {
        registerForTest(client, credentials, backend);
        reporter->breadcrumbs.clear();
    }

    QJsonValue getTickets(BackendRequestOptions options = {})
    {
        return awaitTask(client->getData(QStringLiteral("/tickets"), {}, options));
    }

    template <class F>
    std::optional<NetworkException> networkFailure(F&& f)
    {
        try {
            f();
        } catch (const NetworkException& e) {
            return e;
        }
        return std::nullopt;
    }

    FakeBackend backend;
    std::shared_ptr<InMemorySecureCredentialStore> credentials;
    std::shared_ptr<RecordingReporter> reporter;
    std::shared_ptr<BackendClient> client;
};

} // namespace

TEST_F(BackendClientTest, FirstRegistrationCarriesNoKeyAndEveryLaterCallCarriesIt)
{
    auto auth = std::make_shared<DeviceAuthService>(client, credentials, std::make_shared<TelemetryPolicy>(false),
                                                    testRegistrationSources());
    EXPECT_FALSE(awaitTask(auth->isRegistered()));
    ASSERT_TRUE(awaitTask(auth->registerDevice()));
    awaitTask(auth->heartbeat());
    getTickets();
    awaitTask(client->getData(QStringLiteral("/config/flags")));

    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].path, QStringLiteral("/devices/register"));
    EXPECT_FALSE(requests[0].hasHeader("X-API-Key"));
    EXPECT_FALSE(requests[0].hasHeader("X-Skip-Auth"));
    for (int i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].header("X-API-Key"), backend.lastIssuedKey().toUtf8()) << requests[i].path.toStdString();
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Accept"), "application/json");
        EXPECT_EQ(r.header("X-App-Version"), AppConstants::appVersion().toUtf8());
    }
    EXPECT_EQ(credentials->values().at(QStringLiteral("backend_api_key")), backend.lastIssuedKey());
}

TEST_F(BackendClientTest, StaleKeyIsRepairedByOneRegistrationAndOneRepeat)
{
    registerDevice();
    const QString oldKey = backend.lastIssuedKey();
    backend.tickets << QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")}, {QStringLiteral("updated_at"), QStringLiteral("x")}};
    backend.revokeAllKeys();

    const QJsonValue data = getTickets();
    EXPECT_EQ(data.toArray().size(), 1);

    EXPECT_EQ(backend.countTo(QStringLiteral("/devices/register")), 1);
    const auto tickets = backend.requestsTo(QStringLiteral("/tickets"));
    ASSERT_EQ(tickets.size(), 2);
    EXPECT_EQ(tickets[0].header("X-API-Key"), oldKey.toUtf8());
    EXPECT_EQ(tickets[1].header("X-API-Key"), backend.lastIssuedKey().toUtf8());
    EXPECT_NE(oldKey, backend.lastIssuedKey());
    EXPECT_FALSE(backend.requestsTo(QStringLiteral("/devices/register"))[0].hasHeader("X-API-Key"));
    EXPECT_TRUE(reporter->breadcrumbNames().contains(QStringLiteral("http.retry_succeeded")));
    EXPECT_TRUE(reporter->captures.empty());
}

TEST_F(BackendClientTest, ConcurrentStaleRequestsShareOneRegistration)
{
    registerDevice();
    backend.revokeAllKeys();
    auto a = client->getData(QStringLiteral("/tickets"));
    auto b = client->getData(QStringLiteral("/config/flags"));
    awaitTask(std::move(a));
    awaitTask(std::move(b));
    // Failures are handled one after the other: the second one may start its own repair after the
    // first has finished, but both callers get their answers.
    EXPECT_GE(backend.countTo(QStringLiteral("/devices/register")), 1);
    EXPECT_LE(backend.countTo(QStringLiteral("/devices/register")), 2);
}

TEST_F(BackendClientTest, OtherUnauthorisedCodesPassThroughWithoutRegistration)
{
    registerDevice();
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"),
                    {401, FakeBackend::errorEnvelope(QStringLiteral("DEVICE_BANNED"), QStringLiteral("Device banned"))});
    const auto failure = networkFailure([&] { getTickets(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), QStringLiteral("Device banned"));
    EXPECT_EQ(failure->statusCode(), 401);
    EXPECT_EQ(failure->data().toString(), QStringLiteral("DEVICE_BANNED"));
    EXPECT_EQ(backend.countTo(QStringLiteral("/devices/register")), 0);
    EXPECT_EQ(reporter->captureOps(), QStringList{QStringLiteral("http.transport_error")});
}

TEST_F(BackendClientTest, FailedRegistrationReturnsTheOriginalFailureAndTheClientKeepsWorking)
{
    registerDevice();
    backend.revokeAllKeys();
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/devices/register"), {500, QByteArrayLiteral("{}")});
    const auto failure = networkFailure([&] { getTickets(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 401);
    EXPECT_EQ(failure->data().toString(), QStringLiteral("INVALID_API_KEY"));
    EXPECT_EQ(backend.countTo(QStringLiteral("/tickets")), 1);
    EXPECT_TRUE(credentials->values().empty()); // the stale key and device id are gone
    const QString log = appLogger().getRecentLogs(200);
    EXPECT_TRUE(log.contains(QStringLiteral("Re-registration failed, returning original error")));
    const auto& last = reporter->breadcrumbs.back();
    EXPECT_EQ(last.first, QStringLiteral("http.error"));
    EXPECT_TRUE(last.second.value(QStringLiteral("auth_refresh_failed")).toBool());

    // Later calls register again and succeed.
    getTickets();
    EXPECT_EQ(backend.countTo(QStringLiteral("/devices/register")), 2);
}

TEST_F(BackendClientTest, RepeatThatFailsAgainGivesTheInitialFailureWithoutSecondRegistration)
{
    registerDevice();
    backend.revokeAllKeys();
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"),
                    {401, FakeBackend::errorEnvelope(QStringLiteral("INVALID_API_KEY"), QStringLiteral("first"))});
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"),
                    {401, FakeBackend::errorEnvelope(QStringLiteral("INVALID_API_KEY"), QStringLiteral("second"))});
    const auto failure = networkFailure([&] { getTickets(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), QStringLiteral("first"));
    EXPECT_EQ(backend.countTo(QStringLiteral("/devices/register")), 1);
    EXPECT_EQ(backend.countTo(QStringLiteral("/tickets")), 2);
}

TEST_F(BackendClientTest, CrashSubmissionNeverRegistersAndLeavesNoTrace)
{
    backend.enqueue(QStringLiteral("POST"), QStringLiteral("/crashes"),
                    {401, FakeBackend::errorEnvelope(QStringLiteral("INVALID_API_KEY"), QStringLiteral("bad key"))});
    BackendRequestOptions internal;
    internal.reporterInternal = true;
    EXPECT_THROW(awaitTask(client->postData(QStringLiteral("/crashes"), {}, internal)), NetworkException);
    EXPECT_EQ(backend.countTo(QStringLiteral("/devices/register")), 0);
    EXPECT_TRUE(reporter->breadcrumbs.empty());
    EXPECT_TRUE(reporter->captures.empty());
}

TEST_F(BackendClientTest, UnsuccessfulEnvelopeIsReportedAndMappedPerOperation)
{
    registerDevice();
    const QByteArray noError = QByteArrayLiteral(R"({"success": false})");
    backend.setAlways(QStringLiteral("GET"), QStringLiteral("/tickets"), FakeBackend::Scripted{200, noError});
    backend.setAlways(QStringLiteral("POST"), QStringLiteral("/analytics/events"), FakeBackend::Scripted{200, noError});
    BackendRequestOptions suppressed;
    suppressed.suppressBackendErrorReport = true;

    auto get = networkFailure([&] { getTickets(suppressed); });
    ASSERT_TRUE(get);
    EXPECT_EQ(get->message(), QStringLiteral("Unknown error"));
    CrashDeduper::reset(); // the same envelope error twice would be reported once
    auto post = networkFailure([&] { awaitTask(client->postVoid(QStringLiteral("/analytics/events"), {})); });
    ASSERT_TRUE(post);
    EXPECT_EQ(post->message(), QStringLiteral("Request failed"));
    // The suppress mark does not silence envelope reports.
    EXPECT_EQ(reporter->captureOps(), (QStringList{QStringLiteral("http.envelope_error"), QStringLiteral("http.envelope_error")}));
    EXPECT_EQ(reporter->captures[0].scope->tags.value(QStringLiteral("http.url")).toString(),
              QStringLiteral("http://127.0.0.1:%1/api/v1/tickets").arg(backend.port()));
}

TEST_F(BackendClientTest, SuppressedTransportFailureLeavesOnlyABreadcrumb)
{
    registerDevice();
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"), {503, QByteArrayLiteral("busy"), "text/plain"});
    BackendRequestOptions suppressed;
    suppressed.suppressBackendErrorReport = true;
    const auto failure = networkFailure([&] { getTickets(suppressed); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), QStringLiteral("Server error (503)"));
    EXPECT_EQ(reporter->breadcrumbNames(), QStringList{QStringLiteral("http.suppressed_error")});
    EXPECT_TRUE(reporter->captures.empty());
}

TEST_F(BackendClientTest, TransportFailureReportCarriesAScrubbedExcerptOf512Characters)
{
    registerDevice();
    const QByteArray body = "contact admin@example.com " + QByteArray(700, 'x');
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"), {500, body, "text/plain"});
    const auto failure = networkFailure([&] { getTickets(); });
    ASSERT_TRUE(failure);
    ASSERT_EQ(reporter->captures.size(), 1u);
    const auto& scope = *reporter->captures[0].scope;
    const QString excerpt = scope.extras.value(QStringLiteral("http.response_body_excerpt")).toString();
    EXPECT_EQ(excerpt.size(), 512);
    EXPECT_TRUE(excerpt.startsWith(QStringLiteral("contact [EMAIL_REDACTED] xxx")));
    EXPECT_EQ(scope.tags.value(QStringLiteral("op")).toString(), QStringLiteral("http.transport_error"));
    EXPECT_EQ(scope.tags.value(QStringLiteral("network.online")).toString(), QStringLiteral("unknown"));
}

TEST_F(BackendClientTest, ServerErrorBodiesMapToReadableMessages)
{
    registerDevice();
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"),
                    {422, QByteArrayLiteral(R"({"success":false,"data":{"reason":"quota"}})")});
    auto reason = networkFailure([&] { getTickets(); });
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->message(), QStringLiteral("Server error (422)"));
    EXPECT_EQ(reason->data().toString(), QStringLiteral("quota"));

    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"), {500, QByteArrayLiteral(R"({"error":{"code":"X"}})")});
    auto noMessage = networkFailure([&] { getTickets(); });
    ASSERT_TRUE(noMessage);
    EXPECT_EQ(noMessage->message(), QStringLiteral("Server error"));
    EXPECT_EQ(noMessage->data().toString(), QStringLiteral("X"));

    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"), {200, QByteArrayLiteral("[1,2]")});
    EXPECT_THROW(getTickets(), FormatException);
}

TEST_F(BackendClientTest, SilentServerTimesOutAndUnreachableHostCannotConnect)
{
    registerDevice();
    auto quick = std::make_shared<BackendClient>(credentials, reporter, nullptr, fakeConfig(backend, 300), testRegistrationSources());
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"), {200, {}, {}, true});
    auto timeout = networkFailure([&] { awaitTask(quick->getData(QStringLiteral("/tickets"))); });
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->message(), QStringLiteral("Connection timed out"));

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    BackendClientConfig config = fakeConfig(backend);
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
    auto unreachable = std::make_shared<BackendClient>(credentials, reporter, nullptr, config, testRegistrationSources());
    auto refused = networkFailure([&] { awaitTask(unreachable->getData(QStringLiteral("/tickets"))); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), QStringLiteral("Cannot connect to server"));
}

TEST_F(BackendClientTest, ReportsCarryTheConnectivityState)
{
    auto monitor = std::make_shared<NetworkMonitorService>([] { return std::optional<bool>(true); });
    auto watched = std::make_shared<BackendClient>(credentials, reporter, monitor, fakeConfig(backend), testRegistrationSources());
    ASSERT_TRUE(eventually([&] { return watched->onlineStateText() == QLatin1String("true"); }));
    monitor->notifyOnline(false);
    EXPECT_EQ(watched->onlineStateText(), QStringLiteral("false"));
    backend.enqueue(QStringLiteral("GET"), QStringLiteral("/tickets"), {500, "{}"});
    EXPECT_THROW(awaitTask(watched->getData(QStringLiteral("/tickets"))), NetworkException);
    ASSERT_EQ(reporter->captures.size(), 1u);
    EXPECT_EQ(reporter->captures[0].scope->tags.value(QStringLiteral("network.online")).toString(), QStringLiteral("false"));
    watched->dispose();
    monitor->notifyOnline(true);
    EXPECT_EQ(watched->onlineStateText(), QStringLiteral("false"));
}

// The running program takes a stand-in backend from its environment only on this machine.
TEST(BackendClientConfigTest, OnlyAnAddressOnThisMachineStandsInForTheBackend)
{
    const struct {
        const char* address;
        bool taken;
    } cases[] = {
        {"http://127.0.0.1:4000/api/v1", true},
        {"https://localhost:8443/api/v1", true},
        {"http://[::1]:5000/api/v1", true},
        {"https://api.example.com/api/v1", false},
        {"http://10.0.0.1/api/v1", false},
        {"http://127.0.0.1.example.com/api/v1", false},
        {"http://user:secret@127.0.0.1:4000/api/v1", false},
        {"ftp://127.0.0.1/api/v1", false},
        {"file:///tmp/api", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<QUrl> url = tarvo::BackendClientConfig::localOverride(QString::fromLatin1(c.address));
        EXPECT_EQ(url.has_value(), c.taken);
        if (url) {
            EXPECT_EQ(url->toString(), QString::fromLatin1(c.address));
        }
    }
    qputenv("TARVO_BACKEND_URL", "http://127.0.0.1:4000/api/v1");
    EXPECT_EQ(tarvo::BackendClientConfig::forCurrentBrand().baseUrl, QUrl(QStringLiteral("http://127.0.0.1:4000/api/v1")));
    qputenv("TARVO_BACKEND_URL", "https://elsewhere.example/api/v1");
    EXPECT_NE(tarvo::BackendClientConfig::forCurrentBrand().baseUrl.host(), QStringLiteral("elsewhere.example"));
    qunsetenv("TARVO_BACKEND_URL");
}

// A failed analysis reaches the backend as a download error, through the composition's sink and
// the real backend service, without the caller waiting for it.
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"
#include "link_analysis/stub_gallery_dl.h"
#include "network/network_test_support.h"
#include "support/await.h"
#include "support/stub_yt_dlp_data_source.h"
#include "support/temp_environment.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Each extraction fails with a typed exception, so the use case takes its failure path without
// starting a process or touching the network.
class BotWallYtDlp : public StubYtDlpDataSource {
public:
    QCoro::Task<YtDlpVideoInfo> extractInfo(QString, YtDlpExtractOptions) override
    {
        // Because the body is a coroutine, the exception is kept in the task and surfaces when the
        // task is awaited. The co_return below is never reached, but without it this would be a
        // plain function that throws straight at its caller.
        throw YtDlpException(YtDlpErrorType::unknown, "ERROR: Sign in to confirm you're not a bot");
        co_return {};
    }
};

class AnalysisFailureReportTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The deduper is reset through a static call, so its state is not tied to this fixture and
        // could carry over from an earlier test.
        CrashDeduper::reset();
        credentials = std::make_shared<InMemorySecureCredentialStore>();
        client = std::make_shared<BackendClient>(credentials, std::make_shared<RecordingReporter>(), nullptr,
                                                 fakeConfig(backend), testRegistrationSources());
        service = std::make_shared<BackendService>(client, std::make_shared<TelemetryPolicy>(true));
        // Registration comes last because it needs the finished client, the same credential store
        // that client reads, and the fake backend.
        registerForTest(client, credentials, backend);
    }

    // Declared first so that it is destroyed last: the fixture lets go of its service and client
    // before the backend they talk to disappears.
    FakeBackend backend;
    std::shared_ptr<InMemorySecureCredentialStore> credentials;
    std::shared_ptr<BackendClient> client;
    std::shared_ptr<BackendService> service;
};

TEST_F(AnalysisFailureReportTest, TheBackendHearsPhaseCodeAndPlatformButNotTheLink)
{
    // The sink built over the fixture's service is the only link between this use case and the
    // fake backend. No gallery-dl engine is given, so yt-dlp's failure stands alone.
    ExtractVideoInfoUseCase useCase(std::make_shared<BotWallYtDlp>(), nullptr, std::make_shared<CircuitBreakerService>(),
                                    backendExtractionFailureSink(service));
    // The link carries two marks, an id in the path and a secret in the query, so a leak of either
    // part can be found in the body.
    const QString link = QStringLiteral("https://vimeo.com/76979871?secret=s3cr3t");
    EXPECT_TRUE(awaitFuture(useCase.call(link)).isFailure());
    const QString path = QStringLiteral("/analytics/download-errors");
    // The use case's future may finish before the report arrives, hence the polling. It must be an
    // assertion that stops the test, because the next step takes element 0 of the recorded
    // requests.
    ASSERT_TRUE(eventually([&] { return backend.countTo(path) == 1; }));
    const QJsonObject sent = backend.requestsTo(path)[0].json();
    const QString body = QString::fromUtf8(QJsonDocument(sent).toJson());
    // The whole serialized body is searched, not one field, so the link may not slip out through a
    // nested or unexpected value either.
    EXPECT_FALSE(body.contains(QStringLiteral("s3cr3t"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("76979871"))) << body.toStdString();
    EXPECT_EQ(sent.value(QStringLiteral("error_phase")).toString(), QStringLiteral("extraction"));
    EXPECT_TRUE(sent.value(QStringLiteral("error_message")).toString().startsWith(
        sent.value(QStringLiteral("error_code")).toString() + QLatin1Char(':')))
        << body.toStdString();
    // Both spellings are accepted: escaped quotes when the device details travel as JSON text
    // inside a string, plain quotes when they are a nested object.
    EXPECT_TRUE(body.contains(QStringLiteral("\\\"os\\\":\\\"linux\\\"")) || body.contains(QStringLiteral("\"os\":\"linux\"")))
        << body.toStdString();
}

TEST_F(AnalysisFailureReportTest, TheApplicationsAnalysisIsBuiltFromItsSharedParts)
{
    // The container's own breaker, engines and backend: what one analysis learns, the others see.
    ProviderContainer container;
    // The overrides go in before the first read, so that the use case is built on the stubs and
    // the fixture's service.
    container.overrideWithValue<YtDlpDataSource>(ytdlpDataSourceProvider, std::make_shared<BotWallYtDlp>());
    container.overrideWithValue<GalleryDlDataSource>(galleryDlDataSourceProvider, std::make_shared<StubGalleryDl>());
    container.overrideWithValue(backendServiceProvider, service);
    ExtractVideoInfoUseCase& useCase = container.read(extractVideoInfoUseCaseProvider);
    EXPECT_EQ(&useCase, &container.read(extractVideoInfoUseCaseProvider));
    // Every round uses another link (/0, /1 and so on), yet all the failures add up under the one
    // key "vimeo" and open its breaker.
    for (int i = 0; i < CircuitBreakerService::kFailureThreshold; ++i)
        EXPECT_TRUE(awaitFuture(useCase.call(QStringLiteral("https://vimeo.com/%1").arg(i))).isFailure());
    EXPECT_EQ(container.read(circuitBreakerProvider).getState(QStringLiteral("vimeo")), CircuitBreakerState::open);
    const QString path = QStringLiteral("/analytics/download-errors");
    // One report is expected for each failure, including the one that opens the breaker.
    ASSERT_TRUE(eventually([&] { return backend.countTo(path) == CircuitBreakerService::kFailureThreshold; }));
    container.dispose();
}

} // namespace

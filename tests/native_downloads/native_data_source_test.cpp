// The download data source's direct jobs over the real native library.
#include "features/downloads/data/datasources/download_native_data_source_impl.h"
#include "native_downloads_support.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(NativeDownloadProgressStatus, RawStatusTexts)
{
    struct Case {
        QString raw;
        QString status;
        std::optional<QString> message;
    };
    const QList<Case> cases{
        {"FAILED(\"disk \\\"full\\\"\")", "failed", QStringLiteral("disk \"full\"")},
        {"failed( no route )", "failed", QStringLiteral("no route")},
        {"failed()", "failed", std::nullopt},
        {"failed(\"\")", "failed", std::nullopt},
        {"failed(\"  \")", "failed", std::nullopt},
        {"Downloading", "downloading", std::nullopt},
        {"completed", "completed", std::nullopt},
    };
    for (const Case& c : cases) {
        const NativeDownloadProgress progress = NativeDownloadProgress::fromRawStatus(1, 2, c.raw);
        EXPECT_EQ(progress.status, c.status) << c.raw.toStdString();
        EXPECT_EQ(progress.errorMessage, c.message) << c.raw.toStdString();
    }
}

TEST(NativeDownloadStart, LogLine)
{
    NativeDirectDownloadRequest request;
    request.nativeId = QStringLiteral("id1");
    request.maxSpeedBytes = 0;
    request.segments = 1;
    EXPECT_EQ(DownloadNativeDataSourceImpl::startLogLine(request), QStringLiteral("Starting download: id1"));
    request.maxSpeedBytes = 500;
    request.segments = 4;
    request.proxyUrl = QStringLiteral("socks5://127.0.0.1:1");
    request.cookieHeader = QStringLiteral("a=b");
    EXPECT_EQ(DownloadNativeDataSourceImpl::startLogLine(request),
              QStringLiteral("Starting download: id1 (limit: 500B/s) (segments: 4) (proxy configured) (browser context)"));
}

class NativeDataSourceTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ensureNativeLibrary();
        ASSERT_TRUE(server.start());
    }
    TestHttpServer server;
};

TEST_F(NativeDataSourceTest, AJobCompletesByteExactThroughTheWatchedStream)
{
    const QByteArray content = randomBytes(2 * 1024 * 1024 + 5, 7);
    server.routeBytes(QStringLiteral("/media.bin"), content);
    DownloadNativeDataSourceImpl::Timing timing;
    timing.pollInterval = std::chrono::milliseconds(50);
    DownloadNativeDataSourceImpl source(timing);
    const QString output = env.path(QStringLiteral("media.bin"));
    const QString id = DownloadNativeDataSource::generateNativeId(server.url(QStringLiteral("/media.bin")).toString(), output);
    EXPECT_EQ(id, DownloadNativeDataSource::generateNativeId(server.url(QStringLiteral("/media.bin")).toString(), output));
    EXPECT_NE(id, DownloadNativeDataSource::generateNativeId(server.url(QStringLiteral("/media.bin")).toString(), output + "x"));

    NativeDirectDownloadRequest request;
    request.nativeId = id;
    request.url = server.url(QStringLiteral("/media.bin")).toString();
    request.outputPath = output;
    request.segments = 1;
    request.headersJson = QStringLiteral("{\"x-test\":\"1\"}");
    request.cookieHeader = QStringLiteral("k=v");
    awaitTask(source.startDownload(request));
    QList<NativeDownloadProgress> seen;
    awaitTask(source.watchProgress(id, [&](const NativeDownloadProgress& p) {
        seen.append(p);
        return true;
    }));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().status, QStringLiteral("completed"));
    EXPECT_EQ(seen.last().totalBytes, content.size());
    EXPECT_EQ(readFile(output), content);
    EXPECT_EQ(server.requests().first().header("x-test"), QByteArray("1"));
    EXPECT_EQ(server.requests().first().header("cookie"), QByteArray("k=v"));
    awaitTask(source.cleanupDownload(id));
    awaitTask(source.cleanupDownload(QStringLiteral("never-started"))); // never fails
}

} // namespace

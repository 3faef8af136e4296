// A remembered gallery item fetched through a socks5 proxy takes the native road.
#include "features/downloads/data/datasources/download_native_data_source_impl.h"
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"
#include "native_downloads_support.h"
#include "support/await.h"
#include "support/socks5_relay.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(GalleryNativeRoad, ASocks5ProxiedItemCompletesThroughANativeJob)
{
    TempEnvironment env;
    ensureNativeLibrary();
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray content = randomBytes(400000, 5);
    server.routeBytes(QStringLiteral("/item.jpg"), content, "image/jpeg");
    Socks5Relay relay;
    ASSERT_TRUE(relay.start());

    GalleryDlDataSourceDependencies deps;
    deps.native = std::make_shared<DownloadNativeDataSourceImpl>();
    GalleryDlDataSourceImpl source(std::move(deps));
    const QString page = QStringLiteral("https://gallery.example/p/1");
    GalleryDlInfo info;
    info.url = page;
    GalleryDlItem item;
    item.index = 1;
    item.url = server.url(QStringLiteral("/item.jpg")).toString();
    item.extension = QStringLiteral("jpg");
    item.httpHeaders = {{QStringLiteral("X-Item"), QStringLiteral("yes")}, {QStringLiteral("Range"), QStringLiteral("bytes=5-")}};
    info.items = {item};
    source.rememberResolvedInfo(page, info, relay.url());

    GalleryDlDownloadRequest request;
    request.url = page;
    request.outputDir = env.path(QStringLiteral("downloads/native"));
    request.outputFilename = QStringLiteral("d3_item");
    request.range = QStringLiteral("1");
    request.proxyUrl = relay.url();
    const GalleryDlFinalEvent event = awaitTask(source.downloadWithProgress(request));
    const auto* complete = std::get_if<GalleryDlDownloadComplete>(&event);
    ASSERT_TRUE(complete) << (std::holds_alternative<GalleryDlDownloadError>(event)
                                  ? std::get<GalleryDlDownloadError>(event).message.toStdString()
                                  : std::string("cancelled"));
    EXPECT_EQ(QFileInfo(complete->files.first()).fileName(), QStringLiteral("d3_item.jpg"));
    EXPECT_EQ(readFile(complete->files.first()), content);
    EXPECT_GE(relay.connectionsRelayed(), 1);
    const HttpRequest sent = server.requests().last();
    EXPECT_EQ(sent.header("x-item"), QByteArray("yes"));
    EXPECT_TRUE(sent.header("range").isEmpty()) << "an item's Range header is not forwarded";
    EXPECT_TRUE(QDir(request.outputDir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")).isEmpty());
}

} // namespace

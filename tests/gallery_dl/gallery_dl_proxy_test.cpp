// The user's proxy reaches the gallery-dl that this machine has (Debian's, older than the managed
// one): the analysis and the download of a file run through a proxy on 127.0.0.1, and the option
// that hands over the configuration is the one the installed program lists in its --help.
#include <gtest/gtest.h>
#include "gallery_dl/gallery_dl_test_support.h"

#include "core/storage/app_paths.h"
#include "support/http_connect_proxy.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QFileInfo>

namespace tarvo::test {
namespace {

TEST_F(GalleryDlTest, TheSystemsGalleryDlFetchesThroughTheUsersProxy)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/gallery-dl")).isExecutable())
        GTEST_SKIP() << "no gallery-dl on this machine";
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QString jpeg = TestMedia::jpeg();
    ASSERT_FALSE(jpeg.isEmpty());
    server.routeFile(QStringLiteral("/media/photo.jpg"), jpeg, "image/jpeg");
    const QString url = server.url(QStringLiteral("/media/photo.jpg")).toString();
    HttpConnectProxy proxy;
    ASSERT_TRUE(proxy.start());

    auto source = makeSource(QStringLiteral("/usr/bin/gallery-dl"));
    const GalleryDlInfo info = awaitTask(source->extractInfo(url, std::nullopt, std::nullopt, proxy.url()));
    ASSERT_EQ(info.items.size(), 1);

    GalleryDlDownloadRequest r = request(url);
    r.proxyUrl = proxy.url();
    const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(r));
    const auto* complete = std::get_if<GalleryDlDownloadComplete>(&event);
    ASSERT_TRUE(complete) << (std::holds_alternative<GalleryDlDownloadError>(event)
                                  ? std::get<GalleryDlDownloadError>(event).message.toStdString()
                                  : std::string());
    ASSERT_EQ(complete->files.size(), 1);
    QFile got(complete->files.first());
    QFile want(jpeg);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), want.readAll());
    // The file came through the proxy, not straight from the server.
    EXPECT_TRUE(proxy.requests().contains(QStringLiteral("GET ") + url)) << proxy.requests().join(u' ').toStdString();
    // The private folder of the configuration went with each run.
    EXPECT_TRUE(QDir(AppPaths::temporaryDir()).entryList({QStringLiteral(".pelkin-gallery-proxy-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(GalleryDlConfigOption, IsTheOneTheProgramsHelpLists)
{
    const struct {
        const char* help;
        const char* flag;
    } cases[] = {
        // Debian 12's 1.25: no format-named options for JSON.
        {"  -c, --config FILE           Additional configuration files\n  --config-yaml FILE\n", "-c"},
        // A current release lists both; the short one reads JSON too.
        {"  -c, --config FILE           Additional configuration files\n  --config-json FILE\n", "-c"},
        // A program that kept only the format-named one.
        {"  --config FILE\n  --config-json FILE          Additional configuration files in JSON format\n", "--config-json"},
        // No answer: the option every known release reads.
        {"", "-c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(galleryDlConfigFlagFromHelp(QString::fromUtf8(c.help)), QString::fromUtf8(c.flag)) << c.help;
}

} // namespace
} // namespace tarvo::test

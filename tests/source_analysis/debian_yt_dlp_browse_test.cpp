// The browse adapters over the program's own services, with Debian's yt-dlp listing and
// extracting pages served from 127.0.0.1.
#include "bridge/bridge_test_support.h"
#include "core/services/circuit_breaker_service.h"
#include "features/downloads/data/datasources/article_reader.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/source_analysis/data/source_browse_adapter_set.h"
#include "features/youtube_playlist/data/youtube_playlist_repository.h"
#include "support/await.h"
#include "support/debian_yt_dlp_engine.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// A test builds its whole stack in SetUp: a local HTTP server, the services and a coordinator
// factory over them. Routes may be added at any time before the probe that needs them.
class DebianYtDlpBrowseTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        const QString ytDlp = test::debianYtDlp();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so probe() is not
        // reached with a null factory.
        if (ytDlp.isEmpty())
            GTEST_SKIP() << "yt-dlp is not installed";
        test::ensureNativeBridge();
        ASSERT_TRUE(server.start());
        auto engine = test::debianYtDlpEngine(ytDlp, env.path(QStringLiteral("tmp")), nullptr);
        auto playlists = std::make_shared<YouTubePlaylistRepository>(ytDlp, std::nullopt, std::nullopt);

        SourceBrowseServiceSet services;
        services.fetchPlaylist = playlists->fetcher();
        // The lambda captures engine by value, so the engine outlives this function for as long as
        // the services hold the lambda.
        services.extractSingle = [engine](QString url) { return engine->extractInfo(std::move(url)); };
        services.loadArticle = [](QString url, std::optional<QString> proxy) {
            return loadArticleVisualMetadata(std::move(url), std::move(proxy));
        };
        factory = makeSourceProbeCoordinatorFactory(services);
        server.routeFile(QStringLiteral("/media/clip.mp4"), test::TestMedia::mp4(), "video/mp4");
    }

    // Turns a server path into a full address and waits for the outcome. Each call creates its own
    // coordinator, so a test must not count on a coordinator remembering an earlier probe. Without
    // a page, pageNumber stays empty and the choice is left to the adapters.
    SourceProbeOutcome probe(const QString& path, std::optional<int> page = std::nullopt)
    {
        SourceProbeOptions options;
        options.pageNumber = page;
        return test::awaitTask(factory->create()->probe(server.url(path).toString(), options));
    }

    test::TestHttpServer server;
    std::shared_ptr<SourceProbeCoordinatorFactory> factory;
};

} // namespace

TEST_F(DebianYtDlpBrowseTest, APageOfThreeVideosIsAFixedCollection)
{
    const QString clip = server.url(QStringLiteral("/media/clip.mp4")).toString();
    QByteArray html = "<html><head><title>Three clips</title></head><body>";
    // The differing queries (?n=0 to ?n=2) make three distinct addresses out of one file path.
    // Identical addresses could be taken for a single video repeated.
    for (int i = 0; i < 3; ++i)
        html += "<video src=\"" + clip.toUtf8() + "?n=" + QByteArray::number(i) + "\"></video>";
    html += "</body></html>";
    server.routeBytes(QStringLiteral("/page"), html, "text/html");

    const SourceProbeOutcome outcome = probe(QStringLiteral("/page"));
    // This must stay an ASSERT: the next line dereferences result(), which is only meaningful for
    // a resolved outcome.
    ASSERT_EQ(outcome.state(), SourceProbeState::resolved) << (outcome.error() ? outcome.error()->toString().toStdString() : "");
    const SourceBrowseResult& result = *outcome.result();
    EXPECT_EQ(result.kind, SourceKind::fixedCollection);
    EXPECT_EQ(result.platform, VideoPlatform::unknown);
    ASSERT_EQ(result.page.entries.size(), 3);
    QStringList ids;
    for (const SourceBrowseEntry& entry : result.page.entries)
        ids << entry.id;
    // Ids and positions both count from 1, so list index 2 holds "page-3" at position 3.
    EXPECT_EQ(ids, (QStringList{"page-1", "page-2", "page-3"}));
    EXPECT_EQ(result.page.entries.at(2).position, 3);
    EXPECT_TRUE(result.can(SourceCapability::select));

    // The same file asked for by its own address, with no page around it, must come out as one
    // downloadable item and not as a collection of one.
    const SourceProbeOutcome single = probe(QStringLiteral("/media/clip.mp4"));
    ASSERT_EQ(single.state(), SourceProbeState::resolved) << (single.error() ? single.error()->toString().toStdString() : "");
    EXPECT_EQ(single.result()->kind, SourceKind::singleMedia);
    EXPECT_EQ(single.result()->page.entries.size(), 1);
    EXPECT_TRUE(single.result()->can(SourceCapability::directDownload));
}

// The article reader keeps the first 32 structured videos of a page; the adapter pages those.
TEST_F(DebianYtDlpBrowseTest, AnArticlesStructuredVideosComeInPagesOfTwenty)
{
    QJsonArray videos;
    // 45 is above the reader's limit of 32 and would fill three pages uncut, so a lost limit shows
    // up in both the total and the page sizes. Only the addresses are listed; no route is set up
    // for these files.
    for (int i = 1; i <= 45; ++i)
        videos.append(QJsonObject{{"@type", "VideoObject"},
                                  {"name", QStringLiteral("Clip %1").arg(i)},
                                  {"contentUrl", server.url(QStringLiteral("/media/v%1.mp4?s=1").arg(i)).toString()}});
    const QByteArray ld = QJsonDocument(QJsonObject{{"@context", "https://schema.org"}, {"@graph", videos}}).toJson();
    server.routeBytes(QStringLiteral("/story"),
                      "<html><head><title>Story</title><script type=\"application/ld+json\">" + ld +
                          "</script></head><body>text</body></html>",
                      "text/html");
    QList<int> sizes;
    for (int page = 1; page <= 2; ++page) {
        const SourceProbeOutcome outcome = probe(QStringLiteral("/story"), page);
        ASSERT_EQ(outcome.state(), SourceProbeState::resolved) << page;
        sizes << int(outcome.result()->page.entries.size());
        // The total counts the videos kept, not the 45 on the page. Page 1 ends at 20 of 32, so
        // more follow; page 2 would reach 40, past the end, so none do.
        EXPECT_EQ(outcome.result()->totalCount, 32);
        EXPECT_EQ(outcome.result()->page.hasMore, page == 1);
    }
    // Page 2 holds positions 21 to 32, which makes 12.
    EXPECT_EQ(sizes, (QList<int>{20, 12}));
}

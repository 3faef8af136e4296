// Debian's yt-dlp analyses ffmpeg-made media served from 127.0.0.1, through the real engine and
// the analysis use case.
#include "bridge/bridge_test_support.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "link_analysis/stub_gallery_dl.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"
#include "support/await.h"
#include "support/debian_yt_dlp_engine.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Runs the real yt-dlp engine against a local server, with gallery-dl stubbed and failure reports
// gathered in a list instead of being sent.
class DebianYtDlpAnalysisTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        const QString ytDlp = test::debianYtDlp();
        // Skipping here also skips the test body, so the tests never touch the engine and use case
        // pointers that are still null at this point.
        if (ytDlp.isEmpty())
            GTEST_SKIP() << "yt-dlp is not installed";
        test::ensureNativeBridge();
        ASSERT_TRUE(server.start());
        // The engine and the use case are handed the same breaker, so what one records about a
        // platform the other sees.
        engine = test::debianYtDlpEngine(ytDlp, env.path(QStringLiteral("tmp")), breaker);
        useCase = std::make_unique<ExtractVideoInfoUseCase>(engine, std::make_shared<test::StubGalleryDl>(), breaker,
                                                            [this](const ExtractionFailureReport& r) { reports << r; });
    }

    // Returns the selectors in the order they are offered, because the tests check positions as
    // well as contents. Without a type, video and audio entries come back together.
    static QStringList ids(const VideoInfo& info, std::optional<MediaType> type = std::nullopt)
    {
        QStringList out;
        for (const Quality& q : info.availableQualities)
            if (!type || q.mediaType == *type)
                out << q.encryptedUrl;
        return out;
    }

    test::TestHttpServer server;
    std::shared_ptr<CircuitBreakerService> breaker = std::make_shared<CircuitBreakerService>();
    std::shared_ptr<YtDlpDataSourceImpl> engine;
    std::unique_ptr<ExtractVideoInfoUseCase> useCase;
    QList<ExtractionFailureReport> reports;
};

TEST_F(DebianYtDlpAnalysisTest, AnMp4FileAndAnHlsPlaylist)
{
    server.routeFile(QStringLiteral("/media/clip.mp4"), test::TestMedia::mp4(), "video/mp4");
    const Result<VideoInfo> mp4 = test::awaitFuture(useCase->call(server.url(QStringLiteral("/media/clip.mp4")).toString()));
    ASSERT_TRUE(mp4.isSuccess()) << mp4.toString().toStdString();
    const QStringList mp4Ids = ids(*mp4.dataOrNull());
    // Seven is the smallest list the checks below can work on: one best entry, at least one raw
    // format and five audio conversions. It also keeps the fixed indexes 0 and 1 in range.
    ASSERT_GE(mp4Ids.size(), 7) << mp4Ids.join(' ').toStdString();
    EXPECT_EQ(mp4Ids[0], QStringLiteral("ytdlp:best:mp4"));
    EXPECT_EQ(mp4.dataOrNull()->availableQualities[0].qualityText, QStringLiteral("Best Available"));
    // Only the prefix is compared, since the rest depends on the format yt-dlp finds in the file.
    EXPECT_TRUE(mp4Ids[1].startsWith(QStringLiteral("ytdlp:raw:")));
    // The audio choices close the list in a fixed order. With exactly seven entries, mid(2) would
    // return them.
    EXPECT_EQ(mp4Ids.mid(mp4Ids.size() - 5),
              QStringList({"ytdlp:audio:mp3", "ytdlp:audio:m4a", "ytdlp:audio:opus", "ytdlp:audio:wav", "ytdlp:audio:flac"}));
    EXPECT_EQ(mp4.dataOrNull()->downloadMethod, QStringLiteral("ytdlp"));

    const QString playlist = test::TestMedia::hlsPlaylist();
    // The segments are served next to the playlist under the same /live/ prefix, so names relative
    // to the playlist resolve. The suffix decides the content type: m3u8 for the playlist, MPEG-TS
    // for everything else.
    for (const QFileInfo& f : QDir(QFileInfo(playlist).absolutePath()).entryInfoList(QDir::Files))
        server.routeFile(QStringLiteral("/live/") + f.fileName(), f.absoluteFilePath(),
                         f.suffix() == QStringLiteral("m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
    const Result<VideoInfo> hls =
        test::awaitFuture(useCase->call(server.url(QStringLiteral("/live/") + QFileInfo(playlist).fileName()).toString()));
    ASSERT_TRUE(hls.isSuccess()) << hls.toString().toStdString();
    // Unlike the MP4 file, the playlist gives a single video choice and no raw entry, while the
    // five audio conversions remain.
    EXPECT_EQ(ids(*hls.dataOrNull(), MediaType::video), QStringList({"ytdlp:best:mp4"}));
    EXPECT_EQ(ids(*hls.dataOrNull(), MediaType::audio).size(), 5);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(DebianYtDlpAnalysisTest, LinksTheEnginesRefuseAreFailures)
{
    // The three cases are a local file, text shaped like a command-line option, and a scheme other
    // than HTTP.
    for (const QString& link : {QStringLiteral("file:///etc/passwd"), QStringLiteral("--exec=touch x"),
                                QStringLiteral("ftp://127.0.0.1/a.mp4")}) {
        const Result<VideoInfo> refused = test::awaitFuture(useCase->call(link));
        EXPECT_TRUE(refused.isFailure()) << link.toStdString();
    }
    // The count is read without polling, so each report must have reached the sink by the time its
    // future finishes. Each refused link yields exactly one.
    EXPECT_EQ(reports.size(), 3);
    for (const ExtractionFailureReport& r : reports)
        EXPECT_EQ(r.errorPhase, QStringLiteral("extraction"));
}

// The interactive request over the real engine: cancelled while yt-dlp still waits for the link,
// it stays idle when yt-dlp's answer comes late, and the next request gets its result.
TEST_F(DebianYtDlpAnalysisTest, ACancelledRequestDropsTheLateAnswer)
{
    // The clip is read once and the handler keeps its own copy of the bytes, so answering a
    // request needs no file access.
    QFile clip(test::TestMedia::mp4());
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    // Both methods are delayed alike. If yt-dlp probed with one that answered at once, the
    // analysis could move on before the cancel.
    for (const QByteArray& method : {QByteArray("GET"), QByteArray("HEAD")})
        server.route(method, QStringLiteral("/media/slow.mp4"), [bytes](const test::HttpRequest&) {
            test::HttpResponse r;
            r.body = bytes;
            r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("video/mp4"));
            // Holding the headers back for 1.5 seconds leaves a window between the request's
            // arrival and its answer in which to cancel.
            r.headerDelay = std::chrono::milliseconds(1500);
            return r;
        });
    server.routeFile(QStringLiteral("/media/clip.mp4"), test::TestMedia::mp4(), "video/mp4");
    ExtractionNotifier notifier([this](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
        return useCase->call(std::move(url), std::move(cookiesFile), std::move(options));
    });

    const QString slow = server.url(QStringLiteral("/media/slow.mp4")).toString();
    // The task is kept rather than awaited: it starts running at once, and the test needs to act
    // while it is in progress.
    QCoro::Task<bool> running = notifier.startExtraction(ExtractionStartRequest{.url = slow});
    // Waiting for the server to see a request ensures the cancel lands while yt-dlp is working,
    // not before it has begun.
    ASSERT_TRUE(server.waitForRequests(1)) << "yt-dlp asks the host";
    notifier.cancelExtraction();
    // Cancelling puts the notifier back to idle immediately, without waiting for the engine to
    // finish.
    EXPECT_EQ(notifier.state(), ExtractionState::idle());
    EXPECT_FALSE(test::awaitTask(std::move(running)));
    // An identical request joins the one in flight: its answer is the late one.
    const Result<VideoInfo> late = test::awaitFuture(useCase->call(slow));
    EXPECT_TRUE(late.isSuccess()) << late.toString().toStdString();
    // The earlier idle check ran before yt-dlp had answered. Repeating it after the answer has
    // been delivered is what shows that the answer did not overwrite the state.
    EXPECT_EQ(notifier.state(), ExtractionState::idle()) << "the late answer is dropped";

    const QString next = server.url(QStringLiteral("/media/clip.mp4")).toString();
    // The same notifier is used again, so an earlier cancel must not linger and discard the result
    // of a later request.
    EXPECT_TRUE(test::awaitTask(notifier.startExtraction(ExtractionStartRequest{.url = next})));
    ASSERT_TRUE(notifier.state().pendingVideoInfo);
    EXPECT_EQ(notifier.state().url.value_or(QString()), next);
}

} // namespace

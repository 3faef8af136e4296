// A YouTube download whose video was just played in the built-in browser hands yt-dlp the page the
// browser read instead of letting it fetch the watch page again. Debian's yt-dlp runs through a
// proxy on 127.0.0.1 that refuses every host but this machine, so the run can only succeed with
// the saved page; the media it names is served from 127.0.0.1.
#include "bridge/bridge_test_support.h"
#include "bridge/native_contained_process_gateway.h"
#include "core/services/youtube_web_view_snapshot_service.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "support/http_connect_proxy.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// A file that cannot be opened gives an empty array instead of a test failure, so a comparison
// built on this also needs a check that the file exists under its expected name.
QByteArray snapshotTestBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the browser's capture script returns on the watch page of a video whose one format is the
// given address.
QString captureOf(const QString& videoId, const QString& mediaUrl, qint64 mediaSize)
{
    // The itag 18 is what the test's request later names as its format, so the one entry here is
    // the one yt-dlp has to pick. The content length is written as a string, while width, height
    // and bitrate stay numbers.
    const QJsonObject format{{"itag", 18},
                             {"url", mediaUrl},
                             {"mimeType", "video/mp4; codecs=\"avc1.42001E, mp4a.40.2\""},
                             {"width", 320},
                             {"height", 240},
                             {"bitrate", 100000},
                             {"contentLength", QString::number(mediaSize)},
                             {"quality", "medium"},
                             {"qualityLabel", "240p"},
                             {"audioSampleRate", "44100"}};
    // The title comes back as the name of the downloaded file, because the request's output
    // template is built from it. Changing it here means changing the file name the test expects.
    const QJsonObject playerResponse{
        {"playabilityStatus", QJsonObject{{"status", "OK"}}},
        {"videoDetails", QJsonObject{{"videoId", videoId},
                                     {"title", "Harbour at dawn"},
                                     {"lengthSeconds", "2"},
                                     {"author", "Quay films"},
                                     {"channelId", "UCaaaaaaaaaaaaaaaaaaaaaa"}}},
        {"streamingData", QJsonObject{{"formats", QJsonArray{format}}}}};
    const QJsonObject ytcfg{{"INNERTUBE_API_KEY", "key"},
                            {"PLAYER_JS_URL", "/s/player/0a1b2c3d/player_ias.vflset/en_US/base.js"},
                            {"INNERTUBE_CONTEXT", QJsonObject{{"client", QJsonObject{{"clientName", "WEB"},
                                                                                      {"clientVersion", "2.20230301.00.00"}}}}}};
    // The same video id goes into the capture itself, the page address and the video details, so
    // the whole capture speaks of one video and the id alone decides which download it fits.
    const QJsonObject capture{{"version", 1},
                              {"videoId", videoId},
                              {"pageUrl", QStringLiteral("https://www.youtube.com/watch?v=") + videoId},
                              {"playerResponse", playerResponse},
                              {"ytcfg", ytcfg},
                              {"initialData", QJsonObject{{"contents", QJsonObject{{"twoColumnWatchNextResults", QJsonObject{}}}}}}};
    return QString::fromUtf8(QJsonDocument(capture).toJson(QJsonDocument::Compact));
}

class YtDlpWebViewPageTest : public test::TempEnvTest {
protected:
    // A failed ASSERT in here keeps the test body from running, so the body can rely on both local
    // servers listening.
    void SetUp() override
    {
        test::ensureNativeBridge();
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(proxy.start());
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
    }

    // The run's end: its output file, or the error's message beginning with "error: ".
    QString download(const std::shared_ptr<YtDlpDataSourceImpl>& ytdlp, YtDlpDownloadRequest r)
    {
        // The handler is connected before start, so a run that ends at once is still noticed. It
        // takes the plain pointer, and the local variable keeps the run in being until this method
        // returns.
        auto run = ytdlp->downloadWithProgress(std::move(r));
        std::optional<YtDlpTerminalEvent> terminal;
        QObject::connect(run.get(), &YtDlpDownloadRun::finished, [&terminal, raw = run.get()] { terminal = raw->terminal(); });
        run->start();
        // qWaitFor keeps the event loop turning while it waits, which queued signals and process
        // output depend on. The limit is 180000 ms, three minutes.
        if (!QTest::qWaitFor([&] { return terminal.has_value(); }, 180000))
            return QStringLiteral("error: the run never ended");
        if (const auto* done = std::get_if<YtDlpDownloadComplete>(&*terminal))
            return done->outputPath;
        if (const auto* failed = std::get_if<YtDlpDownloadError>(&*terminal))
            return QStringLiteral("error: ") + failed->error.message();
        // An end that is neither complete nor failed also gets the "error: " prefix, so callers
        // need just one test to tell a path from a failure.
        return QStringLiteral("error: the run ended without its file");
    }

    test::TestHttpServer server;
    test::HttpConnectProxy proxy;
    QString save;
};

} // namespace

TEST_F(YtDlpWebViewPageTest, ADownloadReadsThePageTheBrowserLoadedForThatVideoOnly)
{
    // The test drives the installed tools, so a machine without either of them skips it rather
    // than failing.
    const QString ytDlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (ytDlp.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
    const QString media = test::TestMedia::mp4(2);
    server.routeFile(QStringLiteral("/videoplayback.mp4"), media, "video/mp4");
    const QString mediaUrl = server.url(QStringLiteral("/videoplayback.mp4")).toString();

    // Both cases ask for the same watch address and the same media. What differs is the video the
    // saved page belongs to, so a different outcome can be laid to that alone.
    const struct {
        const char* what;
        const char* browsedVideo;
        bool downloads;
    } cases[] = {
        {"the video the browser played", "dQw4w9WgXcQ", true},
        // The saved page of another video is not this one's: yt-dlp must fetch the page and cannot.
        {"another video than the browser played", "aaaaaaaaaaa", false},
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++serial;
        // Each case gets its own snapshot service. With a shared one, the page recorded by the
        // first case could still answer in the second, which has to find none.
        auto snapshots = std::make_shared<YouTubeWebViewSnapshotService>();
        ASSERT_TRUE(snapshots->recordJavaScriptResult(
            QVariant(captureOf(QString::fromLatin1(c.browsedVideo), mediaUrl, QFileInfo(media).size()))));
        YtDlpDataSourceDependencies deps;
        deps.tools = YtDlpTools::fixed(ytDlp, QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                                       QStringLiteral("2023.03.04"));
        deps.processGateway = std::make_shared<NativeContainedProcessGateway>();
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        // The lambda holds the shared pointer itself, so the snapshots live as long as the data
        // source that asks for them.
        deps.webViewSnapshot = [snapshots](QString url) { return snapshots->forUrl(url); };
        auto ytdlp = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));

        YtDlpDownloadRequest r;
        // The serial gives the two runs different ids, 1 and 2.
        r.downloadId = serial;
        r.url = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
        r.outputDir = save;
        r.outputTemplate = QStringLiteral("%(title)s.%(ext)s");
        r.format = QStringLiteral("18");
        r.route.proxyUrl = proxy.url();
        const QString output = download(ytdlp, r);
        if (c.downloads) {
            // This one is an ASSERT because the checks below treat the string as a path, which an
            // error message is not.
            ASSERT_FALSE(output.startsWith(QLatin1String("error: "))) << output.toStdString();
            EXPECT_EQ(snapshotTestBytes(output), snapshotTestBytes(media));
            EXPECT_EQ(QFileInfo(output).fileName(), QStringLiteral("Harbour at dawn.mp4"));
            // The served file's own request count shows that the bytes were fetched from the local
            // server during the run.
            EXPECT_GT(server.requestCount(QStringLiteral("/videoplayback.mp4")), 0);
            // Both cases save to the same folder under the same title, so the first result is
            // removed before the next run starts.
            QFile::remove(output);
        } else {
            EXPECT_TRUE(output.startsWith(QLatin1String("error: "))) << output.toStdString();
        }
    }
}

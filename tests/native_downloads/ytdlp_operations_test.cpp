// yt-dlp operations of the native library: the Debian yt-dlp on ffmpeg-made media served from
// 127.0.0.1, its real progress lines through the progress parser, and the YouTube listings on
// recorded JSON replayed by a fake yt-dlp.
#include "native_downloads_support.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

const QString kSystemYtDlp = QStringLiteral("/usr/bin/yt-dlp");
const QString kFakeYtDlp = (tarvo::test::fixturesDir() + QStringLiteral("/native_downloads/fake-yt-dlp"));

class YtDlpOperationsTest : public TempEnvTest {
protected:
    void SetUp() override { ensureNativeLibrary(); }
};

// Serves an ffmpeg-made MP4 and an HLS rendition of the same kind of clip.
class YtDlpMediaTest : public YtDlpOperationsTest {
protected:
    void SetUp() override
    {
        YtDlpOperationsTest::SetUp();
        ASSERT_TRUE(server.start());
        const QString mp4 = TestMedia::mp4(3);
        ASSERT_FALSE(mp4.isEmpty());
        BytesRouteOptions trickle;
        trickle.trickleBytes = 16 * 1024;
        trickle.trickleInterval = 20ms;
        server.routeFile("/media/clip.mp4", mp4, "video/mp4", trickle);
        mp4Size = QFileInfo(mp4).size();

        const QString playlist = TestMedia::hlsPlaylist(3, 1);
        ASSERT_FALSE(playlist.isEmpty());
        const QDir hls = QFileInfo(playlist).dir();
        for (const QString& name : hls.entryList({"*.m3u8", "*.ts"}, QDir::Files))
            server.routeFile("/hls/" + name, hls.filePath(name),
                             name.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
    }

    // Runs yt-dlp as a contained process and sends every stdout line through the native parser,
    // one after the other as the download engine does.
    QList<YtDlpProgressDto> downloadWithProgress(const QString& attemptId, const QString& url, const QString& output)
    {
        const QStringList arguments{"--newline", "--progress", "--no-playlist", "-o", output, "--", url};
        await(containedProcessStart(attemptId, kSystemYtDlp, arguments, std::nullopt, {}));
        QList<YtDlpProgressDto> progress;
        QStringList errors;
        bool finished = false;
        EXPECT_TRUE(pollUntil(
            [&] {
                const auto poll = await(containedProcessPoll(attemptId, 1000));
                for (const auto& line : *poll.lines) {
                    if (line.stream == "stderr") {
                        errors.append(line.text);
                        continue;
                    }
                    if (auto parsed = await(ytdlpParseProgress(line.text)))
                        progress.append(*parsed);
                }
                finished = poll.finished;
                if (finished) {
                    EXPECT_EQ(poll.exitCode, 0) << errors.join('\n').toStdString();
                }
                return finished;
            },
            120s));
        await(containedProcessCleanup(attemptId));
        return progress;
    }

    TestHttpServer server;
    qint64 mp4Size = 0;
};

std::optional<YtDlpProgressDto> parse(const QString& line)
{
    return await(ytdlpParseProgress(line));
}

// The arguments and configuration the fake yt-dlp saw, one object per run.
QList<QJsonObject> fakeRuns(const QString& log)
{
    QList<QJsonObject> runs;
    for (const QByteArray& line : readFile(log).split('\n'))
        if (!line.isEmpty())
            runs.append(QJsonDocument::fromJson(line).object());
    return runs;
}

QStringList argsOf(const QJsonObject& run)
{
    QStringList args;
    for (const auto& value : run["args"].toArray())
        args.append(value.toString());
    return args;
}

} // namespace

TEST_F(YtDlpMediaTest, DebianYtDlpAnalysesAnMp4AndAnHlsStreamFromLoopback)
{
    const QString mp4Url = server.url("/media/clip.mp4").toString();
    const YtDlpVideoInfoDto mp4 = await(ytdlpExtractInfo(kSystemYtDlp, mp4Url, std::nullopt, std::nullopt,
                                                                  std::nullopt, std::nullopt, 60, std::nullopt));
    EXPECT_EQ(mp4.id, "clip");
    EXPECT_FALSE(mp4.title.isEmpty());
    EXPECT_EQ(mp4.extractor, QStringLiteral("generic"));
    EXPECT_EQ(mp4.webpageUrl, mp4Url);
    ASSERT_FALSE(mp4.formats.isEmpty());
    EXPECT_EQ(mp4.formats.first().ext, "mp4");
    EXPECT_TRUE(mp4.subtitles.isEmpty());
    EXPECT_TRUE(mp4.automaticCaptions.isEmpty());
    EXPECT_TRUE(mp4.chapters.isEmpty());
    EXPECT_FALSE(mp4.isLive);

    const YtDlpVideoInfoDto hls =
        await(ytdlpExtractInfo(kSystemYtDlp, server.url("/hls/index.m3u8").toString(), std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_FALSE(hls.formats.isEmpty());
    EXPECT_EQ(hls.id, "index");
    EXPECT_EQ(hls.formats.last().ext, "mp4");

    // A missing file is yt-dlp's failure, passed on with its ERROR line.
    const QString missing =
        failureOf(ytdlpExtractInfo(kSystemYtDlp, server.url("/media/none.mp4").toString(), std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, 60, std::nullopt));
    EXPECT_TRUE(missing.startsWith("NativeCallException(yt-dlp failed")) << missing.toStdString();
    EXPECT_TRUE(missing.contains("ERROR:")) << missing.toStdString();
}

TEST_F(YtDlpMediaTest, RealProgressLinesOfMp4AndHlsDownloadsGoThroughTheParser)
{
    const QList<YtDlpProgressDto> mp4 =
        downloadWithProgress("mp4-attempt", server.url("/media/clip.mp4").toString(), env.path("clip.%(ext)s"));
    ASSERT_GE(mp4.size(), 2);
    for (const auto& p : mp4) {
        EXPECT_GE(p.percent, 0.0);
        EXPECT_LE(p.percent, 100.0);
    }
    EXPECT_EQ(mp4.first().status, "downloading");
    ASSERT_TRUE(mp4.first().totalBytes.has_value());
    EXPECT_NEAR(double(*mp4.first().totalBytes), double(mp4Size), 16.0) << "as yt-dlp rounds it";
    EXPECT_EQ(mp4.last().percent, 100.0);
    EXPECT_EQ(mp4.last().status, "finished");
    EXPECT_EQ(QFileInfo(env.path("clip.mp4")).size(), mp4Size);

    const QList<YtDlpProgressDto> hls =
        downloadWithProgress("hls-attempt", server.url("/hls/index.m3u8").toString(), env.path("hls.%(ext)s"));
    ASSERT_FALSE(hls.isEmpty());
    EXPECT_EQ(hls.last().percent, 100.0);
    EXPECT_TRUE(QFileInfo(env.path("hls.mp4")).size() > 0);
    const QJsonObject probe = TestMedia::probe(env.path("hls.mp4"));
    EXPECT_FALSE(probe["streams"].toArray().isEmpty());
}

TEST_F(YtDlpMediaTest, CommandsReachARunningAttemptAndAnUnknownAttemptAnswersFalse)
{
    EXPECT_FALSE(await(nativeYoutubeCommandAttempt("no-such-attempt", "pause")));
    BytesRouteOptions slow;
    slow.trickleBytes = 4 * 1024;
    slow.trickleInterval = 100ms;
    server.routeFile("/media/slow.mp4", TestMedia::mp4(3), "video/mp4", slow);
    const QStringList arguments{"--newline", "-o", env.path("slow.mp4"), "--", server.url("/media/slow.mp4").toString()};
    await(containedProcessStart("yt-attempt", kSystemYtDlp, arguments, std::nullopt, {}));

    EXPECT_TRUE(await(nativeYoutubeCommandAttempt("yt-attempt", "pause")));
    EXPECT_TRUE(await(containedProcessPoll("yt-attempt", 0)).auxiliaryFlag);
    EXPECT_FALSE(await(nativeYoutubeCommandAttempt("yt-attempt", "jump")));
    EXPECT_TRUE(await(nativeYoutubeCommandAttempt("yt-attempt", "resume")));
    EXPECT_TRUE(await(nativeYoutubeCommandAttempt("yt-attempt", "cancel")));
    EXPECT_TRUE(pollUntil([] { return await(containedProcessPoll("yt-attempt", 1000)).finished; }));
    await(containedProcessCleanup("yt-attempt"));
}

TEST_F(YtDlpOperationsTest, ProgressParserReadsYtDlpLines)
{
    struct Case {
        const char* line;
        double percent;
        std::optional<uint64_t> downloaded;
        std::optional<uint64_t> total;
        std::optional<double> speed;
        std::optional<uint64_t> eta;
        const char* status;
    };
    const Case cases[] = {
        {"[download]  45.0% of   10.00MiB at    2.00MiB/s ETA 00:05", 45.0, 4718592, 10485760, 2097152, 5,
         "downloading"},
        {"[download]  12.5% of ~  8.00KiB at  Unknown B/s ETA Unknown (frag 1/8)", 12.5, 1024, 8192, std::nullopt,
         std::nullopt, "downloading"},
        {"[download]   0.0% of Unknown total size at Unknown B/s ETA Unknown", 0, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, "downloading"},
        {"  [download] 100% of    1.50MiB in 00:00:02 at 750.00KiB/s", 100, 1572864, 1572864, 768000, std::nullopt,
         "finished"},
        {"[download] 100.0% of 512.00B at 1.00KiB/s ETA 1:02:03", 100, 512, 512, 1024, 3723, "downloading"},
        {"[download]    3.00MiB at    1.00MiB/s (00:00:03)", 0, 3145728, std::nullopt, 1048576, std::nullopt,
         "downloading"},
        {"[download] /tmp/clip.mp4 has already been downloaded", 100, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, "finished"},
        {"[Merger] Merging formats into \"clip.mkv\"", 100, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         "postprocessing"},
        {"[ExtractAudio] Destination: clip.mp3", 100, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         "postprocessing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto progress = parse(QString::fromUtf8(c.line));
        ASSERT_TRUE(progress.has_value());
        EXPECT_DOUBLE_EQ(progress->percent, c.percent);
        EXPECT_EQ(progress->downloadedBytes, c.downloaded);
        EXPECT_EQ(progress->totalBytes, c.total);
        EXPECT_EQ(progress->speed, c.speed);
        EXPECT_EQ(progress->eta, c.eta);
        EXPECT_EQ(progress->status, c.status);
    }
    for (const char* line : {"[download] Destination: clip.mp4", "[generic] clip: Downloading webpage",
                             "[info] clip: Downloading 1 format(s): mp4", "Deleting original file clip.f1.mp4", "",
                             "[download] 1x2% of 3MiB", "[download] Resuming download at byte 1024"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parse(QString::fromUtf8(line)).has_value());
    }
}

TEST_F(YtDlpOperationsTest, PlaylistAndChannelListingsFollowTheirWindow)
{
    const QString playlistUrl = QStringLiteral("https://www.youtube.com/playlist?list=PLfixture0000000001");
    const auto whole = await(ytdlpGetPlaylistInfo(kFakeYtDlp, playlistUrl, 0, 0, std::nullopt, std::nullopt,
                                                           std::nullopt, std::nullopt));
    EXPECT_EQ(whole.first.id, "PLfixture0000000001");
    EXPECT_EQ(whole.first.title, "Fixture playlist");
    EXPECT_EQ(whole.first.uploader, QStringLiteral("Fixture Channel"));
    EXPECT_EQ(whole.first.uploaderId, QStringLiteral("@fixturechannel"));
    EXPECT_EQ(whole.first.thumbnail, QStringLiteral("https://i.ytimg.com/pl/large.jpg"));
    EXPECT_EQ(whole.first.videoCount, 150u);
    EXPECT_EQ(whole.second.size(), 150);

    const auto window = await(ytdlpGetPlaylistInfo(kFakeYtDlp, playlistUrl, 101, 200, std::nullopt,
                                                            std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(window.first.videoCount, 150u);
    ASSERT_EQ(window.second.size(), 50);
    const PlaylistVideoDto first = window.second.first();
    EXPECT_EQ(first.id, "vid00101");
    EXPECT_EQ(first.url, "https://www.youtube.com/watch?v=vid00101");
    EXPECT_EQ(first.durationSeconds, 161u);
    EXPECT_EQ(first.channel, QStringLiteral("Fixture Channel"));
    EXPECT_EQ(first.channelId, QStringLiteral("UCfixturechannel000000001"));
    EXPECT_EQ(first.viewCount, 101000u);
    EXPECT_EQ(first.thumbnail, QStringLiteral("https://i.ytimg.com/vi/vid00101/hqdefault.jpg"));
    EXPECT_FALSE(window.second[9].durationSeconds.has_value());
    EXPECT_EQ(window.second.last().id, "vid00150");

    const QString channelUrl = QStringLiteral("https://www.youtube.com/@fixturechannel/videos");
    const auto channel = await(ytdlpGetChannelInfo(kFakeYtDlp, channelUrl, 1, 20, std::nullopt,
                                                            std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(channel.first.id, "UCfixturechannel000000001");
    EXPECT_EQ(channel.first.title, "Fixture Channel");
    EXPECT_EQ(channel.first.uploaderId, QStringLiteral("@fixturechannel"));
    EXPECT_EQ(channel.first.thumbnail, QStringLiteral("https://yt3.googleusercontent.com/avatar=s900"));
    EXPECT_EQ(channel.first.subscriberCount, 48200u);
    EXPECT_EQ(channel.first.videoCount, 3u);
    EXPECT_EQ(channel.first.webpageUrl, "https://www.youtube.com/channel/UCfixturechannel000000001");
    EXPECT_EQ(channel.second.size(), 3);

    const ChannelInfoDto metadata = await(ytdlpGetChannelMetadata(
        kFakeYtDlp, "https://www.youtube.com/@fixturechannel/about", std::nullopt, std::nullopt, std::nullopt,
        std::nullopt));
    EXPECT_EQ(metadata, channel.first);

    const QString failure = failureOf(ytdlpGetPlaylistInfo(kFakeYtDlp, "https://www.youtube.com/playlist?list=unavailable",
                                                           0, 100, std::nullopt, std::nullopt, std::nullopt,
                                                           std::nullopt));
    EXPECT_TRUE(failure.contains("ERROR: [youtube] abc: Video unavailable")) << failure.toStdString();
    EXPECT_FALSE(failure.contains("WARNING")) << "only the error lines are passed on";
}

TEST_F(YtDlpOperationsTest, SearchAndSearchPagesAnswerTheirResults)
{
    const auto one = await(
        ytdlpSearchYoutube(kFakeYtDlp, "cats", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first().id, "srch0001");
    EXPECT_EQ(one.first().title, "Result 1 for cats");
    EXPECT_EQ(one.first().channel, QStringLiteral("Result Channel 1"));
    EXPECT_EQ(one.first().durationSeconds, 126u);
    EXPECT_EQ(one.first().url, "https://www.youtube.com/watch?v=srch0001");
    EXPECT_EQ(one.first().description, QStringLiteral("A short snippet 1"));

    const auto twenty = await(
        ytdlpSearchYoutube(kFakeYtDlp, "cats", 20, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_EQ(twenty.size(), 20);
    EXPECT_EQ(twenty[2].liveStatus, QStringLiteral("is_live"));
    EXPECT_EQ(twenty[2].releaseTimestamp, 1700000000);

    const auto all = await(
        ytdlpSearchYoutube(kFakeYtDlp, "cats", 50, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_EQ(all.size(), 26);
    EXPECT_FALSE(all.last().durationSeconds.has_value()) << "a channel result";
    EXPECT_EQ(all.last().url, "https://www.youtube.com/channel/UCcatschannel0000000001");
    EXPECT_EQ(all.last().thumbnail, QStringLiteral("//yt3.ggpht.com/cats=s88"));

    const QString playlists = QStringLiteral("https://www.youtube.com/@fixturechannel/playlists");
    const auto page = await(ytdlpSearchYoutubePage(kFakeYtDlp, playlists, 21, 40, std::nullopt, std::nullopt,
                                                            std::nullopt, std::nullopt));
    ASSERT_EQ(page.size(), 10);
    EXPECT_EQ(page.first().id, "PLfix021");
    EXPECT_EQ(page.first().url, "https://www.youtube.com/playlist?list=PLfix021");

    for (auto [start, end] : {std::pair<uint32_t, uint32_t>{0, 10}, {10, 9}, {1, 52}}) {
        SCOPED_TRACE(start);
        EXPECT_TRUE(failureOf(ytdlpSearchYoutubePage(kFakeYtDlp, playlists, start, end, std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt))
                        .contains("Invalid YouTube search page range"));
    }
}

TEST_F(YtDlpOperationsTest, TargetsFollowDoubleDashAndProxyCredentialsStayOffTheCommandLine)
{
    const QString log = env.path("fake-runs.jsonl");
    qputenv("FAKE_YTDLP_LOG", log.toUtf8());
    const QString proxy = QStringLiteral("http://user:s3cr'et@127.0.0.1:3128");

    await(ytdlpSearchYoutube(kFakeYtDlp, "--exec rm -rf ~", 2, std::nullopt, std::nullopt, proxy,
                                      std::nullopt));
    await(ytdlpGetPlaylistInfo(kFakeYtDlp, "https://www.youtube.com/playlist?list=PLfixture0000000001", 1, 5,
                                        QStringLiteral("/tmp/cookies.txt"), QStringLiteral("firefox"),
                                        QStringLiteral("http://127.0.0.1:3128"), std::nullopt));
    qunsetenv("FAKE_YTDLP_LOG");

    const QList<QJsonObject> runs = fakeRuns(log);
    ASSERT_EQ(runs.size(), 2);

    const QStringList search = argsOf(runs[0]);
    ASSERT_GE(search.size(), 2);
    EXPECT_EQ(search[search.size() - 2], "--");
    EXPECT_EQ(search.last(), "ytsearch2:--exec rm -rf ~");
    EXPECT_FALSE(search.join(' ').contains("s3cr")) << search.join(' ').toStdString();
    EXPECT_FALSE(search.contains("--proxy"));
    const qsizetype config = search.indexOf("--config-locations");
    ASSERT_GE(config, 0);
    EXPECT_EQ(runs[0]["configMode"].toInt(), 0600);
    EXPECT_EQ(runs[0]["configText"].toString(), "--proxy 'http://user:s3cr'\\''et@127.0.0.1:3128'\n");
    EXPECT_FALSE(QFile::exists(search[config + 1])) << "removed after the run";

    const QStringList listing = argsOf(runs[1]);
    EXPECT_EQ(listing.mid(listing.size() - 2),
              QStringList({"--", "https://www.youtube.com/playlist?list=PLfixture0000000001"}));
    EXPECT_EQ(listing[listing.indexOf("--playlist-items") + 1], "1:5");
    EXPECT_EQ(listing[listing.indexOf("--cookies") + 1], "/tmp/cookies.txt");
    EXPECT_EQ(listing[listing.indexOf("--cookies-from-browser") + 1], "firefox");
    EXPECT_EQ(listing[listing.indexOf("--proxy") + 1], "http://127.0.0.1:3128");

    // Only web addresses are handed to yt-dlp as targets.
    for (const char* url : {"file:///etc/passwd", "--exec=touch /tmp/x", "ftp://127.0.0.1/list"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(failureOf(ytdlpGetPlaylistInfo(kFakeYtDlp, QString::fromLatin1(url), 0, 0, std::nullopt,
                                                   std::nullopt, std::nullopt, std::nullopt))
                        .contains("must be an http or https URL"));
    }
}

TEST_F(YtDlpOperationsTest, TheAnalysisRunsYtDlpForOneItemWithTheEnginesSocketLimit)
{
    const QString log = env.path("fake-runs.jsonl");
    qputenv("FAKE_YTDLP_LOG", log.toUtf8());
    const QString url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk&list=PLfixture0000000001");
    const YtDlpVideoInfoDto info = await(ytdlpExtractInfo(kFakeYtDlp, url, QStringLiteral("/tmp/cookies.txt"),
                                                          std::nullopt, std::nullopt, QStringLiteral("mweb,web"),
                                                          std::nullopt, std::nullopt));
    await(ytdlpExtractInfo(kFakeYtDlp, url, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 20, std::nullopt));
    qunsetenv("FAKE_YTDLP_LOG");
    EXPECT_EQ(info.id, "PLfixture0000000001");

    const QList<QJsonObject> runs = fakeRuns(log);
    ASSERT_EQ(runs.size(), 2);
    const QStringList single{"-J", "--no-playlist", "--playlist-items", "1", "--socket-timeout", "15"};
    const QStringList chosen{"--cookies", "/tmp/cookies.txt", "--extractor-args", "youtube:player_client=mweb,web"};
    EXPECT_EQ(argsOf(runs[0]), (single + chosen + QStringList{"--", url}));
    EXPECT_EQ(argsOf(runs[1]), (single + QStringList{"--", url}));
}

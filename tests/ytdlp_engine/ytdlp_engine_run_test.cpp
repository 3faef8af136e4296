// The yt-dlp engine end to end: Debian's yt-dlp downloading ffmpeg-made media from a server on
// 127.0.0.1, and small fake yt-dlp programs for what a real site would do (403s, hangs, programs
// that ignore SIGTERM).
#include "bridge/native_contained_process_gateway.h"
#include "bridge/bridge_test_support.h"
#include "core/services/circuit_breaker_service.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"
#include "features/downloads/domain/usecases/yt_dlp_run_follower.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>

#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// The native gateway, remembering the process id of each start.
class PidGateway : public NativeContainedProcessGateway {
public:
    QList<qint64> pids;
    QCoro::Task<uint32_t> start(QString id, QString exe, QStringList args, QList<ContainedProcessEnvironment> env) override
    {
        const uint32_t pid = co_await NativeContainedProcessGateway::start(id, exe, args, env);
        pids.append(pid);
        co_return pid;
    }
};

// What one run reported.
struct RunRecord {
    QList<YtDlpProgress> progress;
    std::optional<YtDlpTerminalEvent> terminal;
    QStringList tempDirs;

    bool sawStatus(YtDlpDownloadStatus status) const
    {
        return std::any_of(progress.begin(), progress.end(), [&](const YtDlpProgress& p) { return p.status == status; });
    }
    template <class E>
    const E* as() const
    {
        return terminal ? std::get_if<E>(&*terminal) : nullptr;
    }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class YtDlpEngineTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        test::ensureNativeBridge();
        ASSERT_TRUE(server.start());
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
    }

    std::shared_ptr<YtDlpDataSourceImpl> engine(const QString& ytDlp)
    {
        YtDlpDataSourceDependencies deps;
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        deps.tools = YtDlpTools::fixed(ytDlp, ffmpeg.isEmpty() ? std::nullopt : std::optional(ffmpeg),
                                       QStringLiteral("2023.03.04"));
        deps.processGateway = gateway;
        deps.circuitBreaker = breaker;
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        return std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    }

    static QString systemYtDlp() { return QStandardPaths::findExecutable(QStringLiteral("yt-dlp")); }

    YtDlpDownloadRequest request(qint64 id, const QString& url)
    {
        YtDlpDownloadRequest r;
        r.downloadId = id;
        r.url = url;
        r.outputDir = save;
        r.onTempDir = [this](QString workspace) -> QCoro::Task<void> {
            workspaces << workspace;
            co_return;
        };
        return r;
    }

    // Starts the run and records it; `whileRunning` may act on it before the end.
    std::shared_ptr<RunRecord> launch(const std::shared_ptr<YtDlpDownloadRun>& run)
    {
        auto record = std::make_shared<RunRecord>();
        QObject::connect(run.get(), &YtDlpDownloadRun::progress, [record](const YtDlpProgress& p) { record->progress << p; });
        QObject::connect(run.get(), &YtDlpDownloadRun::finished,
                         [record, raw = run.get()] { record->terminal = raw->terminal(); });
        run->start();
        return record;
    }

    bool waitEnd(const std::shared_ptr<RunRecord>& record, int ms = 120000)
    {
        return QTest::qWaitFor([&] { return record->terminal.has_value(); }, ms);
    }

    QString writeScript(const QString& name, const QString& body)
    {
        const QString path = env.writeFile(QStringLiteral("bin/") + name, ("#!/bin/bash\n" + body).toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    void serveHlsFolder(const QString& prefix, const QString& anyFile)
    {
        const QDir dir = QFileInfo(anyFile).dir();
        for (const QString& name : dir.entryList({QStringLiteral("*.m3u8"), QStringLiteral("*.ts")}, QDir::Files))
            server.routeFile(prefix + name, dir.filePath(name),
                             name.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t");
    }

    // A 3 s picture and its sound as two HLS streams under prefix + "video/" and "audio/", which
    // kSeparateStreamsMaster names relative to prefix.
    bool serveSeparateHlsStreams(const QString& prefix)
    {
        const QString video = test::TestMedia::make(
            QStringLiteral("video.m3u8"),
            {"-f", "lavfi", "-i", "testsrc=duration=3:size=320x240:rate=25", "-c:v", "libx264", "-preset", "ultrafast",
             "-pix_fmt", "yuv420p", "-g", "25", "-an", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
             "-hls_segment_filename", "{dir}/v%03d.ts"});
        const QString audio = test::TestMedia::make(
            QStringLiteral("audio.m3u8"), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-c:a",
                                           "aac", "-b:a", "64k", "-vn", "-f", "hls", "-hls_time", "1",
                                           "-hls_playlist_type", "vod", "-hls_segment_filename", "{dir}/a%03d.ts"});
        if (video.isEmpty() || audio.isEmpty())
            return false;
        serveHlsFolder(prefix + QStringLiteral("video/"), video);
        serveHlsFolder(prefix + QStringLiteral("audio/"), audio);
        return true;
    }

    static constexpr const char* kSeparateStreamsMaster =
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",DEFAULT=YES,AUTOSELECT=YES,LANGUAGE=\"en\","
        "URI=\"audio/audio.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x240,CODECS=\"avc1.42c00d,mp4a.40.2\",AUDIO=\"aud\"\n"
        "video/video.m3u8\n";

    static QStringList streamKinds(const QString& path)
    {
        QStringList kinds;
        for (const QJsonValue& s : test::TestMedia::probe(path)[QStringLiteral("streams")].toArray())
            kinds << s.toObject()[QStringLiteral("codec_type")].toString();
        kinds.sort();
        return kinds;
    }

    test::TestHttpServer server;
    std::shared_ptr<PidGateway> gateway = std::make_shared<PidGateway>();
    std::shared_ptr<CircuitBreakerService> breaker = std::make_shared<CircuitBreakerService>();
    QString save;
    QStringList workspaces;
};

} // namespace

TEST_F(YtDlpEngineTest, DownloadsAnMp4BesideASameNamedFile)
{
    if (systemYtDlp().isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed";
    const QString mp4 = test::TestMedia::mp4(2);
    server.routeFile(QStringLiteral("/media/clip.mp4"), mp4, "video/mp4");
    const QString taken = env.writeFile(QStringLiteral("save/clip.mp4"), "the user's own file");

    auto ytdlp = engine(systemYtDlp());
    auto record = launch(ytdlp->downloadWithProgress(request(1, server.url(QStringLiteral("/media/clip.mp4")).toString())));
    ASSERT_TRUE(waitEnd(record));
    const auto* done = record->as<YtDlpDownloadComplete>();
    ASSERT_TRUE(done) << (record->as<YtDlpDownloadError>() ? record->as<YtDlpDownloadError>()->error.message().toStdString() : "");
    EXPECT_EQ(done->outputPath, QDir(save).filePath(QStringLiteral("clip (1).mp4")));
    EXPECT_EQ(readAll(done->outputPath), readAll(mp4));
    EXPECT_EQ(readAll(taken), "the user's own file");
    EXPECT_EQ(done->engineRevision, QStringLiteral("2023.03.04"));
    EXPECT_FALSE(done->selectedFormatIdentity.isEmpty());
    ASSERT_FALSE(record->progress.isEmpty());
    EXPECT_DOUBLE_EQ(record->progress.last().percentage, 100.0);
    ASSERT_EQ(workspaces.size(), 1);
    EXPECT_TRUE(QFileInfo(workspaces[0]).fileName().startsWith(QStringLiteral("1_")));
    // What a start after a crash before the record's completion would find.
    const auto reconciled = YouTubePromotionReceipt::reconcile(workspaces[0], 1, save);
    ASSERT_TRUE(reconciled);
    EXPECT_EQ(reconciled->path, done->outputPath);
    EXPECT_EQ(reconciled->bytes, QFileInfo(mp4).size());
    EXPECT_TRUE(ytdlp->prepareRetryAfterCancellation(1));
}

TEST_F(YtDlpEngineTest, DownloadsHlsAndMergesAMasterWithSeparateAudio)
{
    if (systemYtDlp().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
    serveHlsFolder(QStringLiteral("/hls/"), test::TestMedia::hlsPlaylist(3, 1));
    ASSERT_TRUE(serveSeparateHlsStreams(QStringLiteral("/master/")));
    server.route("GET", QStringLiteral("/master/master.m3u8"), [](const test::HttpRequest&) {
        return test::HttpResponse::text(200, kSeparateStreamsMaster, "application/vnd.apple.mpegurl");
    });

    auto ytdlp = engine(systemYtDlp());
    for (const auto& [id, path] : {std::pair<qint64, const char*>{2, "/hls/index.m3u8"}, {3, "/master/master.m3u8"}}) {
        YtDlpDownloadRequest r = request(id, server.url(QString::fromUtf8(path)).toString());
        r.outputTemplate = QStringLiteral("stream%1.%(ext)s").arg(id);
        r.mergeFormatPriority = QStringLiteral("mp4");
        auto record = launch(ytdlp->downloadWithProgress(r));
        ASSERT_TRUE(waitEnd(record)) << path;
        const auto* done = record->as<YtDlpDownloadComplete>();
        ASSERT_TRUE(done) << path << ": "
                          << (record->as<YtDlpDownloadError>() ? record->as<YtDlpDownloadError>()->error.message().toStdString() : "");
        const QJsonObject probe = test::TestMedia::probe(done->outputPath);
        QStringList kinds;
        for (const QJsonValue& s : probe[QStringLiteral("streams")].toArray())
            kinds << s.toObject()[QStringLiteral("codec_type")].toString();
        kinds.sort();
        EXPECT_EQ(kinds, (QStringList{QStringLiteral("audio"), QStringLiteral("video")})) << path;
        EXPECT_GT(probe[QStringLiteral("format")].toObject()[QStringLiteral("duration")].toString().toDouble(), 2.0);
        EXPECT_FALSE(record->progress.isEmpty()) << path;
        if (id == 3) {
            EXPECT_TRUE(record->sawStatus(YtDlpDownloadStatus::merging));
            EXPECT_EQ(done->selectedFormatIdentity.size(), 2);
        }
    }
}

TEST_F(YtDlpEngineTest, PauseStopsTheGroupAndResumeFinishesByteExact)
{
    if (systemYtDlp().isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed";
    QByteArray content(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131) % 251);
    test::BytesRouteOptions slow;
    slow.trickleBytes = 64 * 1024;
    slow.trickleInterval = 40ms;
    server.routeBytes(QStringLiteral("/media/slow.mp4"), content, "video/mp4", slow);

    auto ytdlp = engine(systemYtDlp());
    YtDlpDownloadRequest r = request(4, server.url(QStringLiteral("/media/slow.mp4")).toString());
    r.outputTemplate = QStringLiteral("slow.%(ext)s");
    auto record = launch(ytdlp->downloadWithProgress(r));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !record->progress.isEmpty() && record->progress.last().downloadedBytes.value_or(0) > 0;
    }, 60000));
    ASSERT_TRUE(test::awaitTask(ytdlp->pauseByDownloadId(4)));
    ASSERT_EQ(gateway->pids.size(), 1);
    const qint64 pid = gateway->pids.first();
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processState(pid) == QLatin1String("T"); }, 5000));

    auto partBytes = [&] { return YtDlpWorkspace::partialBytesInDirectory(workspaces.value(0)); };
    QTest::qWait(300);
    const qint64 before = partBytes();
    QTest::qWait(700);
    EXPECT_EQ(partBytes(), before) << "the .part file grew while paused";
    EXPECT_FALSE(record->terminal);

    ASSERT_TRUE(test::awaitTask(ytdlp->resumeByDownloadId(4)));
    EXPECT_FALSE(test::awaitTask(ytdlp->resumeByDownloadId(4))) << "nothing is suspended any more";
    ASSERT_TRUE(waitEnd(record));
    const auto* done = record->as<YtDlpDownloadComplete>();
    ASSERT_TRUE(done);
    EXPECT_EQ(readAll(done->outputPath), content);
}

TEST_F(YtDlpEngineTest, AProgramIgnoringSigtermIsKilledAndTheRunEndsCancelled)
{
    const QString pidFile = env.path(QStringLiteral("fake.pid"));
    const QString fake = test::writeSigtermIgnoringDownloader(env.path(QStringLiteral("bin/stubborn")), pidFile);
    auto ytdlp = engine(fake);
    auto record = launch(ytdlp->downloadWithProgress(request(5, QStringLiteral("https://example.invalid/v"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !record->progress.isEmpty(); }, 30000));
    EXPECT_FALSE(ytdlp->prepareRetryAfterCancellation(5)) << "the run is still registered";
    QElapsedTimer timer;
    timer.start();
    test::awaitTask(ytdlp->cancelByDownloadId(5));
    ASSERT_TRUE(waitEnd(record, 15000));
    EXPECT_TRUE(record->as<YtDlpDownloadCancelled>());
    EXPECT_GE(timer.elapsed(), 1500) << "SIGKILL comes only after the grace";
    const auto pid = test::readPidFile(pidFile);
    ASSERT_TRUE(pid);
    EXPECT_TRUE(test::processGone(*pid));
    EXPECT_TRUE(ytdlp->prepareRetryAfterCancellation(5));
    EXPECT_TRUE(QFileInfo(workspaces.value(0)).isDir()) << "a cancel keeps the workspace";
}

// A follow whose record write fails stops the run and hands the failure on (to be stored, which
// gives the download's slot away) only once the process is gone, also one that ignores SIGTERM.
TEST_F(YtDlpEngineTest, AFollowWhoseRecordWriteFailsEndsOnlyAfterTheProcessIsGone)
{
    const QString pidFile = env.path(QStringLiteral("fake.pid"));
    const QString fake = test::writeSigtermIgnoringDownloader(env.path(QStringLiteral("bin/stubborn")), pidFile);
    auto ytdlp = engine(fake);
    YtDlpRunFollower::Options options;
    options.downloadId = 6;
    options.clock = systemClock();
    options.writes.progress = [](qint64, qint64, qint64) -> QCoro::Task<void> {
        throw Exception(QStringLiteral("database is locked"));
        co_return;
    };
    options.writes.status = [](DownloadStatus) -> QCoro::Task<void> { co_return; };
    YtDlpRunFollower follower(std::move(options));
    std::optional<bool> goneWhenFailed;
    const auto follow = [&]() -> QCoro::Task<void> {
        try {
            co_await follower.follow(ytdlp->downloadWithProgress(request(6, QStringLiteral("https://example.invalid/v"))));
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("database is locked"));
            const auto pid = test::readPidFile(pidFile);
            goneWhenFailed = pid && test::processGone(*pid);
        }
    };
    test::awaitTask(follow(), 30s);
    ASSERT_TRUE(goneWhenFailed.has_value()) << "the failing write ended the follow";
    EXPECT_TRUE(*goneWhenFailed) << "the failure was handed on while the process lived";
    EXPECT_TRUE(ytdlp->liveRuns().isEmpty());
}

TEST_F(YtDlpEngineTest, SecretsGoToPrivateFilesAndA403CarriesItsPartialBytes)
{
    const QString log = env.path(QStringLiteral("log"));
    QDir().mkpath(log);
    const QString fake = writeScript(QStringLiteral("fake-ytdlp"), QStringLiteral(
        "printf '%s\\n' \"$@\" > '%1/argv'\n"
        "printf '%s\\n' \"$PYTHONUTF8\" \"$PYTHONIOENCODING\" > '%1/python-env'\n"
        "ws=''; cfg=''; cookies=''\n"
        "while [ $# -gt 0 ]; do case \"$1\" in -P) ws=\"$2\"; shift;; --config-locations) cfg=\"$2\"; shift;;"
        " --cookies) cookies=\"$2\"; shift;; esac; shift; done\n"
        "stat -c '%a' \"$cfg\" > '%1/config-mode'; cp \"$cfg\" '%1/config'\n"
        "stat -c '%a' \"$cookies\" > '%1/cookies-mode'; cp \"$cookies\" '%1/cookies'\n"
        "echo \"$cfg\" > '%1/config-path'\n"
        "head -c 4096 /dev/zero > \"$ws/video.mp4.part\"\n"
        "echo '[download]  40.0% of 10.00KiB at 1.00KiB/s ETA 00:06'\n"
        "echo 'ERROR: unable to download video data: HTTP Error 403: Forbidden' >&2\n"
        "exit 1\n").arg(log));
    auto ytdlp = engine(fake);
    YtDlpDownloadRequest r = request(6, QStringLiteral("https://cdn.example/v.mp4"));
    r.route.proxyUrl = QStringLiteral("http://user:secretpw@127.0.0.1:3128");
    r.cookiesNetscapeContent = QStringLiteral("# Netscape HTTP Cookie File\n.example\tTRUE\t/\tTRUE\t0\tsid\tsecretcookie\n");
    SniffContext sniff;
    sniff.referer = QStringLiteral("https://page.example/");
    sniff.headers = QMap<QString, QString>{{QStringLiteral("Authorization"), QStringLiteral("Bearer secrettoken")},
                                           {QStringLiteral("Origin"), QStringLiteral("https://page.example")}};
    r.callContext.sniff = ScopedSniffContext{r.url, sniff};
    auto record = launch(ytdlp->downloadWithProgress(r));
    ASSERT_TRUE(waitEnd(record, 30000));

    const QString argv = QString::fromUtf8(readAll(QDir(log).filePath(QStringLiteral("argv"))));
    for (const char* secret : {"secretpw", "secretcookie", "secrettoken"})
        EXPECT_FALSE(argv.contains(QLatin1String(secret))) << secret;
    const QStringList args = argv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args.mid(args.size() - 2), (QStringList{QStringLiteral("--"), r.url}));
    // File names and output lines reach the engine as UTF-8 whatever the user's locale.
    EXPECT_EQ(readAll(QDir(log).filePath(QStringLiteral("python-env"))), QByteArray("1\nutf-8\n"));
    EXPECT_EQ(readAll(QDir(log).filePath(QStringLiteral("config-mode"))).trimmed(), "600");
    EXPECT_EQ(readAll(QDir(log).filePath(QStringLiteral("cookies-mode"))).trimmed(), "600");
    const QString config = QString::fromUtf8(readAll(QDir(log).filePath(QStringLiteral("config"))));
    EXPECT_TRUE(config.contains(QLatin1String("--proxy 'http://user:secretpw@127.0.0.1:3128'")));
    EXPECT_TRUE(config.contains(QLatin1String("Referer: https://page.example/")));
    EXPECT_FALSE(config.contains(QLatin1String("secrettoken")));
    EXPECT_TRUE(readAll(QDir(log).filePath(QStringLiteral("cookies"))).contains("secretcookie"));
    const QString configPath = QString::fromUtf8(readAll(QDir(log).filePath(QStringLiteral("config-path")))).trimmed();
    EXPECT_TRUE(QFileInfo(configPath).fileName() == QLatin1String("headers.conf"));
    EXPECT_TRUE(QFileInfo(configPath).path().contains(QLatin1String(".tarvo-ytdlp-auth-")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(configPath).path())) << "the private folder is gone after the run";

    const auto* failed = record->as<YtDlpDownloadError>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.type(), YtDlpErrorType::unknown);
    EXPECT_EQ(failed->error.details().value(QStringLiteral("looks_like_http_403")), QStringLiteral("true"));
    EXPECT_EQ(failed->error.details().value(QStringLiteral("partial_bytes")), QStringLiteral("4096"));
    EXPECT_TRUE(failed->error.message().contains(QLatin1String("HTTP Error 403")));
}

TEST_F(YtDlpEngineTest, AnAnalysisThatHangsTimesOutWithoutSurvivors)
{
    const QString pidFile = env.path(QStringLiteral("sleeper.pid"));
    const QString fake = writeScript(QStringLiteral("sleeper"),
                                     QStringLiteral("sleep 60 &\necho $! > '%1'\nwait\n").arg(pidFile));
    auto ytdlp = engine(fake);
    YtDlpExtractOptions options;
    options.timeoutSecs = 1;
    try {
        test::awaitTask(ytdlp->extractInfo(QStringLiteral("https://example.com/v"), options));
        FAIL() << "no time-out";
    } catch (const YtDlpException& e) {
        EXPECT_EQ(e.type(), YtDlpErrorType::timeout);
        EXPECT_EQ(e.message(), QStringLiteral("yt-dlp extraction timeout (1s)"));
    }
    const auto pid = test::readPidFile(pidFile);
    ASSERT_TRUE(pid);
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::processGone(*pid); }, 5000));
}

TEST_F(YtDlpEngineTest, AnalysesTheServedMediaAndRefusesWhatItMustNotRun)
{
    if (systemYtDlp().isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed";
    server.routeFile(QStringLiteral("/media/clip.mp4"), test::TestMedia::mp4(2), "video/mp4");
    auto ytdlp = engine(systemYtDlp());
    const YtDlpVideoInfo info =
        test::awaitTask(ytdlp->extractInfo(server.url(QStringLiteral("/media/clip.mp4")).toString()));
    EXPECT_EQ(info.title, QStringLiteral("clip"));
    EXPECT_EQ(info.platform, QStringLiteral("generic"));
    EXPECT_FALSE(info.formats.isEmpty());
    EXPECT_EQ(ytdlp->ytDlpVersion(), QStringLiteral("2023.03.04"));

    const struct {
        const char* what;
        QString url;
        YtDlpExtractOptions options;
        YtDlpErrorType type;
    } refused[] = {
        {"a file URL", QStringLiteral("file:///etc/passwd"), {}, YtDlpErrorType::unknown},
        {"an option-looking URL", QStringLiteral("--exec=id"), {}, YtDlpErrorType::unknown},
        {"a client with arguments", QStringLiteral("https://www.youtube.com/watch?v=x"),
         [] {
             YtDlpExtractOptions o;
             o.extractorClient = QStringLiteral("web;generic:impersonate");
             return o;
         }(),
         YtDlpErrorType::unknown},
    };
    for (const auto& c : refused) {
        try {
            test::awaitTask(ytdlp->extractInfo(c.url, c.options));
            ADD_FAILURE() << c.what << " was run";
        } catch (const YtDlpException& e) {
            EXPECT_EQ(e.type(), c.type) << c.what;
        }
    }
    for (int i = 0; i < CircuitBreakerService::kFailureThreshold; ++i)
        breaker->recordFailure(QStringLiteral("youtube"));
    try {
        test::awaitTask(ytdlp->extractInfo(QStringLiteral("https://www.youtube.com/watch?v=abc")));
        ADD_FAILURE() << "the open breaker let the analysis through";
    } catch (const YtDlpException& e) {
        EXPECT_EQ(e.type(), YtDlpErrorType::circuitBreakerOpen);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Circuit breaker open for youtube — cooldown ")));
    }
}

TEST_F(YtDlpEngineTest, RunsThatCannotStartEndWithTypedErrors)
{
    auto missing = engine(env.path(QStringLiteral("bin/none")));
    YtDlpDataSourceDependencies deps;
    deps.tools = YtDlpTools::fixed(QString(), std::nullopt);
    deps.tools.path = [](BinaryType) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    auto absent = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));

    const struct {
        const char* what;
        std::shared_ptr<YtDlpDataSourceImpl> engine;
        std::function<void(YtDlpDownloadRequest&)> change;
        YtDlpErrorType type;
    } cases[] = {
        {"no yt-dlp", absent, [](YtDlpDownloadRequest&) {}, YtDlpErrorType::binaryNotFound},
        {"a yt-dlp that cannot run", missing, [](YtDlpDownloadRequest&) {}, YtDlpErrorType::binaryUnavailable},
        {"a one-shot browser request already sent", missing,
         [](YtDlpDownloadRequest& r) {
             r.adaptiveOneShotRequest = AdaptiveOneShotRequest::create(QStringLiteral("Ym9keQ=="), AdaptiveManifestHint::hls, r.url);
             r.adaptiveOneShotRequest->discard();
         },
         YtDlpErrorType::browserContextRequired},
        {"an absolute template", missing, [](YtDlpDownloadRequest& r) { r.outputTemplate = QStringLiteral("/etc/x"); },
         YtDlpErrorType::unknown},
    };
    qint64 id = 100;
    for (const auto& c : cases) {
        YtDlpDownloadRequest r = request(++id, QStringLiteral("https://example.com/v.mp4"));
        c.change(r);
        auto record = launch(c.engine->downloadWithProgress(r));
        ASSERT_TRUE(waitEnd(record, 30000)) << c.what;
        const auto* failed = record->as<YtDlpDownloadError>();
        ASSERT_TRUE(failed) << c.what;
        EXPECT_EQ(failed->error.type(), c.type) << c.what << ": " << failed->error.message().toStdString();
        EXPECT_TRUE(c.engine->prepareRetryAfterCancellation(id)) << c.what;
    }
}

TEST_F(YtDlpEngineTest, AOneTimePostManifestIsSentOnceAndItsSeparateStreamsEndAsOneFile)
{
    if (systemYtDlp().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
    ASSERT_TRUE(serveSeparateHlsStreams(QStringLiteral("/post/")));
    // The origin answers its POST once, as a signed one-time manifest would.
    int posts = 0;
    server.route("POST", QStringLiteral("/post/master.m3u8"), [&posts](const test::HttpRequest&) {
        return ++posts == 1 ? test::HttpResponse::text(200, kSeparateStreamsMaster, "application/vnd.apple.mpegurl")
                            : test::HttpResponse::text(403, "spent");
    });
    server.route("POST", QStringLiteral("/post/refused.m3u8"),
                 [](const test::HttpRequest&) { return test::HttpResponse::text(403, "no"); });
    server.route("POST", QStringLiteral("/post/page.m3u8"), [](const test::HttpRequest&) {
        return test::HttpResponse::text(200, "<html>sign in</html>", "text/html");
    });

    auto ytdlp = engine(systemYtDlp());
    const QString master = server.url(QStringLiteral("/post/master.m3u8")).toString();
    YtDlpDownloadRequest r = request(40, master);
    r.outputTemplate = QStringLiteral("relayed.%(ext)s");
    r.mergeFormatPriority = QStringLiteral("mp4");
    r.adaptiveOneShotRequest = AdaptiveOneShotRequest::create(QStringLiteral("dG9rZW49b25jZQ=="), AdaptiveManifestHint::hls, master);
    ASSERT_TRUE(r.adaptiveOneShotRequest);
    SniffContext sniff;
    sniff.referer = server.url(QStringLiteral("/watch")).toString();
    sniff.headers = HeaderMap{{QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")},
                              {QStringLiteral("Content-Length"), QStringLiteral("999")}};
    r.callContext = r.callContext.withSniffContext(master, sniff);
    r.cookiesNetscapeContent = QStringLiteral("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/post\tFALSE\t0\tsid\tabc\n");
    auto record = launch(ytdlp->downloadWithProgress(r));
    ASSERT_TRUE(waitEnd(record));
    const auto* done = record->as<YtDlpDownloadComplete>();
    ASSERT_TRUE(done) << (record->as<YtDlpDownloadError>() ? record->as<YtDlpDownloadError>()->error.message().toStdString() : "");
    EXPECT_EQ(streamKinds(done->outputPath), (QStringList{QStringLiteral("audio"), QStringLiteral("video")}));
    EXPECT_TRUE(record->sawStatus(YtDlpDownloadStatus::merging));
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(r.adaptiveOneShotRequest->isDiscarded());
    for (const test::HttpRequest& sent : server.requests()) {
        if (sent.method != "POST")
            continue;
        EXPECT_EQ(sent.body, QByteArray("token=once"));
        EXPECT_EQ(sent.header("Cookie"), QByteArray("sid=abc"));
        EXPECT_EQ(sent.header("Referer"), sniff.referer.toUtf8());
        EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        EXPECT_EQ(sent.header("Content-Length"), QByteArray("10"));
    }

    // The same request again (a retry) is not sent a second time; refused or foreign answers end
    // the run as one that needs the browser, with nothing left behind.
    const struct {
        const char* what;
        QString url;
        bool spent;
    } failures[] = {
        {"the spent request again", master, true},
        {"a refused POST", server.url(QStringLiteral("/post/refused.m3u8")).toString(), false},
        {"a page instead of a manifest", server.url(QStringLiteral("/post/page.m3u8")).toString(), false},
    };
    qint64 id = 41;
    for (const auto& f : failures) {
        YtDlpDownloadRequest again = request(++id, f.url);
        again.adaptiveOneShotRequest = f.spent ? r.adaptiveOneShotRequest
                                               : AdaptiveOneShotRequest::create(QStringLiteral("eA=="), AdaptiveManifestHint::hls, f.url);
        auto failed = launch(ytdlp->downloadWithProgress(again));
        ASSERT_TRUE(waitEnd(failed, 60000)) << f.what;
        const auto* error = failed->as<YtDlpDownloadError>();
        ASSERT_TRUE(error) << f.what;
        EXPECT_EQ(error->error.type(), YtDlpErrorType::browserContextRequired) << f.what;
        EXPECT_TRUE(again.adaptiveOneShotRequest->isDiscarded()) << f.what;
    }
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(QDir(save).entryList(QDir::Files), QStringList{QFileInfo(done->outputPath).fileName()});
}

// A live stream recorded through ffmpeg reports no received bytes, only ffmpeg's own statistics:
// they count as growth, so a healthy recording that lasts longer than the stall limit is not
// stopped as stalled. The playlist grows by one segment at each of its reloads and ends after the
// last; yt-dlp is Debian's, told to record HLS with ffmpeg as it does for a live stream.
TEST_F(YtDlpEngineTest, ALiveRecordingThroughFfmpegIsNotTakenForAStall)
{
    if (systemYtDlp().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
    const QString whole = test::TestMedia::make(
        QStringLiteral("whole.m3u8"),
        {"-f", "lavfi", "-i", "testsrc=duration=12:size=160x120:rate=10", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=12", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
         "yuv420p", "-g", "10", "-c:a", "aac", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
         "-hls_segment_filename", "{dir}/live%03d.ts"});
    ASSERT_FALSE(whole.isEmpty());
    serveHlsFolder(QStringLiteral("/live/"), whole);
    QStringList segments;
    for (const QString& line : QString::fromUtf8(readAll(whole)).split(QLatin1Char('\n')))
        if (line.endsWith(QLatin1String(".ts")))
            segments << line;
    ASSERT_GE(segments.size(), 10);
    auto reloads = std::make_shared<std::atomic<int>>(0);
    server.route("GET", QStringLiteral("/live/stream.m3u8"), [segments, reloads](const test::HttpRequest&) {
        const int shown = std::min<int>(int(segments.size()), 2 + reloads->fetch_add(1));
        const int first = std::max(0, shown - 4);
        QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" +
                              QByteArray::number(first) + "\n";
        for (int i = first; i < shown; ++i)
            playlist += "#EXTINF:1.000000,\n" + segments[i].toUtf8() + "\n";
        if (shown == segments.size())
            playlist += "#EXT-X-ENDLIST\n";
        return test::HttpResponse::text(200, playlist, "application/vnd.apple.mpegurl");
    });
    const QString recorder =
        writeScript(QStringLiteral("live-yt-dlp"), QStringLiteral("exec '%1' --hls-prefer-ffmpeg \"$@\"\n").arg(systemYtDlp()));

    auto ytdlp = engine(recorder);
    std::shared_ptr<YtDlpDownloadRun> run;
    bool stalled = false;
    YtDlpRunFollower::Options options;
    options.downloadId = 9;
    options.clock = systemClock();
    options.writes.progress = [](qint64, qint64, qint64) -> QCoro::Task<void> { co_return; };
    options.writes.status = [](DownloadStatus) -> QCoro::Task<void> { co_return; };
    // Far shorter than the recording, which waits a segment's length for each reload.
    options.stallLimit = 4s;
    options.onStalled = [&] {
        stalled = true;
        if (run)
            run->cancel();
    };
    YtDlpRunFollower follower(std::move(options));
    YtDlpDownloadRequest r = request(9, server.url(QStringLiteral("/live/stream.m3u8")).toString());
    r.outputTemplate = QStringLiteral("live.%(ext)s");
    run = ytdlp->downloadWithProgress(r);
    QList<YtDlpProgress> reported;
    QObject::connect(run.get(), &YtDlpDownloadRun::progress, [&reported](const YtDlpProgress& p) { reported << p; });
    const std::optional<YtDlpTerminalEvent> terminal = test::awaitTask(follower.follow(run), 120s);
    EXPECT_FALSE(stalled);
    EXPECT_FALSE(follower.stalled());
    ASSERT_TRUE(terminal.has_value());
    const auto* done = std::get_if<YtDlpDownloadComplete>(&*terminal);
    ASSERT_TRUE(done) << (std::get_if<YtDlpDownloadError>(&*terminal)
                              ? std::get_if<YtDlpDownloadError>(&*terminal)->error.message().toStdString()
                              : "");
    // The recording went through ffmpeg: its statistics, not received bytes, told how far it got.
    EXPECT_TRUE(std::any_of(reported.begin(), reported.end(), [](const YtDlpProgress& p) { return p.recordedMs > 4000; }));
    EXPECT_GT(test::TestMedia::probe(done->outputPath)[QStringLiteral("format")].toObject()[QStringLiteral("duration")]
                  .toString()
                  .toDouble(),
              4.0);
}

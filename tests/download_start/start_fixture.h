/*
 * Builds the whole download stack anew for each test and gives helpers that walk a clip through
 * it. SetUp makes the parts in dependency order: server and database, then the engine, then the
 * repository, and last the two use cases that share them. A test serves a file, passes its path to
 * analyse, turns the result into a start request, and polls the stored record until it reaches the
 * state it waits for. Helpers that return a value report trouble as a non-fatal failure and hand
 * back a default object, so the test goes on after them.
 */
#pragma once

// A start use case over a real database file, Debian's yt-dlp and ffprobe, the real progress
// registry, and the download repository whose other engines only record what they are sent.
#include "bridge/native_contained_process_gateway.h"
#include "bridge/bridge_test_support.h"
#include "core/services/circuit_breaker_service.h"
#include "downloads_repository/repository_fixture.h"
#include "features/downloads/data/datasources/file_integrity_service_impl.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "link_analysis/stub_gallery_dl.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QStandardPaths>

namespace tarvo::test {

// The native gateway, remembering the process id of each start.
class PidRecordingGateway : public NativeContainedProcessGateway {
public:
    // Holds ids in the order the starts finished; a start that throws adds none. Tests use it to
    // check that each process is gone.
    QList<qint64> pids;
    QCoro::Task<uint32_t> start(QString id, QString exe, QStringList args, QList<ContainedProcessEnvironment> env) override
    {
        // The qualified name calls the base version directly; a plain start would call this
        // override again without end.
        const uint32_t pid = co_await NativeContainedProcessGateway::start(id, exe, args, env);
        pids.append(pid);
        co_return pid;
    }
};

// A derived test that wants another stall limit must set it in its constructor, as SetUp copies
// the value into both the repository and the start use case.
class StartTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ytDlpPath = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
        ffmpegPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // Skipping returns from SetUp at once and the test body does not run, so the pointers
        // filled below stay null.
        if (ytDlpPath.isEmpty() || ffmpegPath.isEmpty())
            GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
        ensureNativeBridge();
        ASSERT_TRUE(server.start());
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
        database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")});
        local = std::make_shared<DownloadLocalDataSource>(*database);

        YtDlpDataSourceDependencies deps;
        deps.tools = YtDlpTools::fixed(ytDlpPath, ffmpegPath, QStringLiteral("2023.03.04"));
        deps.processGateway = gateway;
        deps.circuitBreaker = breaker;
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        deps.analytics = [this](QString event, QVariantMap properties) { analyticsEvents << qMakePair(event, properties); };
        engine = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
        const QString ffmpeg = ffmpegPath;
        // The lambda ignores which binary is asked for and answers with the ffmpeg path, held as
        // its own copy.
        integrity = std::make_shared<FileIntegrityServiceImpl>(
            [ffmpeg](BinaryType) -> QCoro::Task<std::optional<QString>> { co_return ffmpeg; });

        // Retries run through the repository and first attempts through the use case, so each is
        // given the same limit.
        repository = std::make_shared<DownloadRepositoryImpl>(DownloadRepositoryDependencies{
            .localDataSource = local,
            .ytDlp = engine,
            .native = std::make_shared<RecordingNative>(calls),
            .galleryDl = gallery,
            .fileIntegrity = integrity,
            .daemon = nullptr,
            .workAdmission = nullptr,
            .sleep = {},
            .stallLimit = stallLimit,
            .playlistContext = playlistContext});

        StartDownloadDependencies start;
        start.repository = repository;
        start.ytDlp = engine;
        start.fileIntegrity = integrity;
        // A plain pointer to a member: the registry is declared before useCase, so it is destroyed
        // after it.
        start.progressRegistry = &registry;
        start.onDownloadFailure = [this](DownloadFailureReport r) { failureReports << r; };
        start.stallLimit = stallLimit;
        useCase = std::make_unique<StartDownloadUseCase>(std::move(start));
        // Analysis gets its own gallery stub, which leaves no entries in calls, and its failure
        // reports are dropped, so failureReports holds download failures only.
        analysis = std::make_unique<ExtractVideoInfoUseCase>(engine, std::make_shared<StubGalleryDl>(), breaker,
                                                             [](const ExtractionFailureReport&) {});
    }

    VideoInfo analyse(const QString& path)
    {
        const Result<VideoInfo> info = awaitFuture(analysis->call(server.url(path).toString()));
        EXPECT_TRUE(info.isSuccess()) << info.toString().toStdString();
        return info.isSuccess() ? *info.dataOrNull() : VideoInfo{};
    }
    static Quality qualityOf(const VideoInfo& info, const QString& id)
    {
        // The id is compared with encryptedUrl, for example "ytdlp:best:mp4", and the first exact
        // match wins.
        for (const Quality& q : info.availableQualities)
            if (q.encryptedUrl == id)
                return q;
        ADD_FAILURE() << "no quality " << id.toStdString();
        return {};
    }
    StartDownloadRequest request(const VideoInfo& info, const QString& qualityId)
    {
        StartDownloadRequest r;
        r.videoInfo = info;
        r.quality = qualityOf(info, qualityId);
        r.savePath = save;
        return r;
    }
    DownloadEntity read(qint64 id)
    {
        const Result<DownloadEntity> r = awaitTask(repository->getDownloadById(id));
        EXPECT_TRUE(r.isSuccess()) << r.toString().toStdString();
        return r.isSuccess() ? *r.dataOrNull() : DownloadEntity{};
    }
    // Runs the event loop until the record satisfies the condition (at most two minutes).
    bool waitForRecord(qint64 id, const std::function<bool(const DownloadEntity&)>& condition, int ms = 120000)
    {
        // Each poll reads the record afresh, so a failed read also fails the test. A timeout only
        // returns false, which the caller must assert.
        return QTest::qWaitFor([&] { return condition(read(id)); }, ms);
    }
    // Hidden files count, so a leftover dot file shows up, but subfolders are not listed.
    QStringList saveFolderEntries() const { return QDir(save).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }

    // The transfer stall limit of the start and the repository; theirs when none.
    std::optional<std::chrono::milliseconds> stallLimit;
    QString ytDlpPath;
    QString ffmpegPath;
    TestHttpServer server;
    QString save;
    // Must stay declared above gallery, whose initialiser copies this pointer. The native and
    // gallery recorders write to this one list.
    CallLog calls = std::make_shared<QStringList>();
    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<DownloadLocalDataSource> local;
    std::shared_ptr<PidRecordingGateway> gateway = std::make_shared<PidRecordingGateway>();
    std::shared_ptr<CircuitBreakerService> breaker = std::make_shared<CircuitBreakerService>();
    std::shared_ptr<YtDlpDataSourceImpl> engine;
    std::shared_ptr<FileIntegrityServiceImpl> integrity;
    std::shared_ptr<RecordingGalleryDl> gallery = std::make_shared<RecordingGalleryDl>(calls);
    std::shared_ptr<PlaylistContextHolder> playlistContext = std::make_shared<PlaylistContextHolder>();
    std::shared_ptr<DownloadRepositoryImpl> repository;
    DownloadProgressRegistry registry;
    QList<DownloadFailureReport> failureReports;
    QList<QPair<QString, QVariantMap>> analyticsEvents;
    std::unique_ptr<StartDownloadUseCase> useCase;
    std::unique_ptr<ExtractVideoInfoUseCase> analysis;
};

} // namespace tarvo::test

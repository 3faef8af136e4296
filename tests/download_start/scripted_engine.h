#pragma once

// A yt-dlp engine whose runs the test drives event by event, over a real database file.
#include "downloads_repository/repository_fixture.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QSet>
#include <QTest>

#include <functional>

namespace tarvo::test {

class ScriptedRun : public YtDlpDownloadRun {
public:
    void start() override { started = true; }
    void cancel() override
    {
        ended = true;
        finish(YtDlpDownloadCancelled{});
    }
    void progress(YtDlpProgress p) { Q_EMIT YtDlpDownloadRun::progress(p); }
    void end(YtDlpTerminalEvent event)
    {
        ended = true;
        finish(std::move(event));
    }
    void endWithoutTerminal()
    {
        ended = true;
        Q_EMIT finished();
    }
    bool started = false;
    bool ended = false;
};

class ScriptedEngine : public StubYtDlpDataSource {
public:
    std::shared_ptr<ScriptedRun> run;
    QList<YtDlpDownloadRequest> requests;
    // A retry answers once it has claimed the record; its run reaches the engine a moment later.
    bool awaitLiveRun(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return QTest::qWaitFor([this] { return run && !run->ended; }, int(limit.count()));
    }
    QStringList commands;
    QList<QSet<QString>> sweeps;
    // Runs before each run is made; a test that needs the engine to break throws from it.
    std::function<void()> beforeRun;
    std::shared_ptr<YtDlpDownloadRun> downloadWithProgress(YtDlpDownloadRequest request) override
    {
        if (beforeRun)
            beforeRun();
        requests << request;
        run = std::make_shared<ScriptedRun>();
        return run;
    }
    QCoro::Task<void> cancelByDownloadId(qint64 id, bool preserve) override
    {
        commands << QStringLiteral("cancel %1 %2").arg(id).arg(preserve);
        co_return;
    }
    QCoro::Task<bool> discardTempDownload(qint64 id, QString) override
    {
        commands << QStringLiteral("discard %1").arg(id);
        co_return true;
    }
    QCoro::Task<void> cleanupTempDownloads(QSet<QString> protectedPaths) override
    {
        sweeps << protectedPaths;
        co_return;
    }
    QCoro::Task<bool> ensureFFmpegOrRepair() override { co_return true; }
    std::optional<QString> ffmpegPath() const override { return QStringLiteral("/usr/bin/ffmpeg"); }
};

inline YtDlpProgress progressAt(double percent, std::optional<qint64> bytes, std::optional<qint64> total,
                                YtDlpDownloadStatus status = YtDlpDownloadStatus::downloading)
{
    YtDlpProgress p;
    p.percentage = percent;
    p.downloadedBytes = bytes;
    p.totalBytes = total;
    p.speed = 1000;
    p.status = status;
    return p;
}

// What the engine reports of a YouTube transfer that met HTTP 403 after partial bytes, with a
// workspace that a locator refresh can resume.
inline YtDlpException::Details midTransfer403(int refreshesUsed, qint64 partialBytes)
{
    return {{QStringLiteral("looks_like_http_403"), QStringLiteral("true")},
            {QStringLiteral("partial_bytes"), QString::number(partialBytes)},
            {QStringLiteral("youtube_locator_refresh_eligible"), QStringLiteral("true")},
            {QStringLiteral("youtube_locator_refreshes_used"), QString::number(refreshesUsed)},
            {QStringLiteral("youtube_identity_sidecar_valid"), QStringLiteral("true")},
            {QStringLiteral("youtube_recovery_checkpoint_valid"), QStringLiteral("true")},
            {QStringLiteral("youtube_recovery_receipt_valid"), QStringLiteral("true")}};
}

// A real database file, a save folder and the recording collaborators a repository over the
// scripted engine needs; each test adds what it drives (a clock, a sleep, a start use case).
class ScriptedRepositoryTest : public TempEnvTest {
protected:
    ScriptedRepositoryTest()
    {
        database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")});
        local = std::make_shared<DownloadLocalDataSource>(*database);
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
    }
    DownloadRepositoryDependencies repositoryDependencies()
    {
        DownloadRepositoryDependencies deps;
        deps.localDataSource = local;
        deps.ytDlp = engine;
        deps.native = std::make_shared<RecordingNative>(calls);
        deps.galleryDl = gallery;
        deps.fileIntegrity = integrity;
        return deps;
    }
    // Makes the repository, and gives the start use case's dependencies over it and this
    // fixture's engine, integrity check and clock, with no disk-space limit; a test adds what it
    // watches.
    StartDownloadDependencies startDependencies()
    {
        repository = std::make_shared<DownloadRepositoryImpl>(repositoryDependencies());
        StartDownloadDependencies deps;
        deps.repository = repository;
        deps.ytDlp = engine;
        deps.fileIntegrity = integrity;
        deps.clock = clock;
        deps.freeBytesAt = [](QString) { return std::nullopt; };
        return deps;
    }

    CallLog calls = std::make_shared<QStringList>();
    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<DownloadLocalDataSource> local;
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::shared_ptr<RecordingGalleryDl> gallery = std::make_shared<RecordingGalleryDl>(calls);
    std::shared_ptr<FixedIntegrity> integrity = std::make_shared<FixedIntegrity>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<DownloadRepositoryImpl> repository;
    QString save;
};

} // namespace tarvo::test

#pragma once
// A start use case over the scripted engine and a real database, with the two ways a download's
// choices reach a yt-dlp run: a start from a request, and a retry from the plan a record was
// stored with.
#include "download_start/scripted_engine.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarvo::test {

class StartRoadTest : public ScriptedRepositoryTest {
protected:
    StartRoadTest()
    {
        StartDownloadDependencies deps = startDependencies();
        deps.progressRegistry = &registry;
        useCase = std::make_unique<StartDownloadUseCase>(std::move(deps));
    }

    // A request for the clip numbered n, which the caller fills with its choices.
    StartDownloadRequest clipRequest(int n) const
    {
        StartDownloadRequest r;
        r.videoInfo.url = QStringLiteral("https://media.test/clip");
        r.videoInfo.title = QStringLiteral("Clip %1").arg(n);
        r.quality = Quality{.qualityText = QStringLiteral("Best"), .encryptedUrl = QStringLiteral("ytdlp:best:mp4"),
                            .mediaType = MediaType::video};
        r.savePath = save;
        return r;
    }

    struct StartedRun {
        YtDlpDownloadRequest run;
        RetryDownloadPlan plan;
    };

    // Starts the request and gives the run the engine was handed and the plan the record keeps;
    // the run is cancelled before this returns. None, with the failure recorded, when it did not start.
    std::optional<StartedRun> startAndStop(const StartDownloadRequest& request)
    {
        const qsizetype before = engine->requests.size();
        const Result<DownloadEntity> started = awaitTask(useCase->call(request));
        if (!started.isSuccess()) {
            ADD_FAILURE() << started.toString().toStdString();
            return std::nullopt;
        }
        const qint64 id = started.dataOrNull()->id;
        if (engine->requests.size() != before + 1) {
            ADD_FAILURE() << "the start handed the engine " << engine->requests.size() - before << " runs";
            return std::nullopt;
        }
        const YtDlpDownloadRequest run = engine->requests.last();
        const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(read(id).executionPlanJson);
        engine->run->cancel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 10000));
        if (!plan) {
            ADD_FAILURE() << "the record keeps no readable plan";
            return std::nullopt;
        }
        return StartedRun{run, *plan};
    }

    // Stores a queued yt-dlp record of clip n with the plan, retries it as the queue does and
    // gives the run the engine was handed; the run is cancelled before this returns.
    std::optional<YtDlpDownloadRequest> retryAndStop(const RetryDownloadPlan& stored, int n)
    {
        CreateDownloadRequest create;
        create.url = QStringLiteral("https://media.test/clip");
        create.title = QStringLiteral("Clip %1").arg(n);
        create.filename = QStringLiteral("Clip %1.mp4").arg(n);
        create.savePath = save;
        create.platform = QStringLiteral("other");
        create.downloadMethod = download_method::ytdlp;
        create.executionPlanJson = stored.toJsonString();
        const qint64 id = awaitTask(repository->createDownload(create)).dataOrNull()->id;
        awaitFuture(database->run<qint64>([id](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE downloads SET status = 'queued' WHERE id = ?"), {id});
        }));

        const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(read(id).executionPlanJson);
        if (!plan) {
            ADD_FAILURE() << "the stored plan does not read back";
            return std::nullopt;
        }
        const qsizetype before = engine->requests.size();
        if (!awaitTask(repository->retryDownload(id, false, false, plan)).isSuccess()) {
            ADD_FAILURE() << "the retry did not start";
            return std::nullopt;
        }
        if (!QTest::qWaitFor([&] { return engine->requests.size() > before; }, 10000)) {
            ADD_FAILURE() << "the retry handed the engine no run";
            return std::nullopt;
        }
        const YtDlpDownloadRequest run = engine->requests.last();
        engine->run->cancel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !repository->isRetryRunning(id); }, 10000));
        return run;
    }

    DownloadEntity read(qint64 id) { return *awaitTask(repository->getDownloadById(id)).dataOrNull(); }

    DownloadProgressRegistry registry;
    std::unique_ptr<StartDownloadUseCase> useCase;
};

} // namespace tarvo::test

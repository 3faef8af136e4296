// A download's post-processing choices on their way to yt-dlp: from the start request into the
// engine's run and the stored plan, and from a stored plan into a retry's run.
#include "download_start/scripted_engine.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class PostProcessingRoadTest : public test::ScriptedRepositoryTest {
protected:
    PostProcessingRoadTest()
    {
        StartDownloadDependencies deps = startDependencies();
        deps.progressRegistry = &registry;
        useCase = std::make_unique<StartDownloadUseCase>(std::move(deps));
    }

    DownloadEntity read(qint64 id) { return *test::awaitTask(repository->getDownloadById(id)).dataOrNull(); }

    // Each choice away from a plain download's, so that a dropped or crossed field shows.
    static QList<PostProcessingOptions> choices()
    {
        PostProcessingOptions everything{.embedSubtitles = true,
                                         .writeThumbnail = true,
                                         .embedThumbnail = true,
                                         .embedMetadata = true,
                                         .embedChapters = true,
                                         .sponsorBlockEnabled = true,
                                         .sponsorBlockAction = QStringLiteral("mark"),
                                         .sponsorBlockCategories = {QStringLiteral("intro"), QStringLiteral("outro")},
                                         .forceRemux = true};
        PostProcessingOptions some;
        some.writeThumbnail = true;
        some.embedChapters = true;
        some.sponsorBlockCategories.clear();
        return {everything, some, PostProcessingOptions{}};
    }

    DownloadProgressRegistry registry;
    std::unique_ptr<StartDownloadUseCase> useCase;
};

TEST_F(PostProcessingRoadTest, AStartHandsItsChoicesToTheRunAndKeepsThemInThePlan)
{
    int n = 0;
    for (const PostProcessingOptions& chosen : choices()) {
        SCOPED_TRACE(++n);
        StartDownloadRequest r;
        r.videoInfo.url = QStringLiteral("https://media.test/clip");
        r.videoInfo.title = QStringLiteral("Clip %1").arg(n);
        r.quality = Quality{.qualityText = QStringLiteral("Best"), .encryptedUrl = QStringLiteral("ytdlp:best:mp4"),
                            .mediaType = MediaType::video};
        r.savePath = save;
        r.postProcessing = chosen;
        const qsizetype before = engine->requests.size();
        const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
        ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
        const qint64 id = started.dataOrNull()->id;
        ASSERT_EQ(engine->requests.size(), before + 1);
        EXPECT_EQ(engine->requests.last().postProcessing, chosen);

        const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(read(id).executionPlanJson);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->postProcessing, chosen);

        engine->run->cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 10000));
    }
}

TEST_F(PostProcessingRoadTest, ARetryRunsWithTheChoicesOfItsStoredPlan)
{
    int n = 0;
    for (const PostProcessingOptions& chosen : choices()) {
        SCOPED_TRACE(++n);
        RetryDownloadPlan stored;
        stored.videoFormat = QStringLiteral("mp4");
        stored.postProcessing = chosen;
        CreateDownloadRequest create;
        create.url = QStringLiteral("https://media.test/clip");
        create.title = QStringLiteral("Clip %1").arg(n);
        create.filename = QStringLiteral("Clip %1.mp4").arg(n);
        create.savePath = save;
        create.platform = QStringLiteral("other");
        create.downloadMethod = download_method::ytdlp;
        create.executionPlanJson = stored.toJsonString();
        const qint64 id = test::awaitTask(repository->createDownload(create)).dataOrNull()->id;
        test::awaitFuture(database->run<qint64>([id](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE downloads SET status = 'queued' WHERE id = ?"), {id});
        }));

        // As the queue starts a yt-dlp record: with the plan it was saved with.
        const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(read(id).executionPlanJson);
        ASSERT_TRUE(plan.has_value());
        const qsizetype before = engine->requests.size();
        ASSERT_TRUE(test::awaitTask(repository->retryDownload(id, false, false, plan)).isSuccess());
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->requests.size() > before; }, 10000));
        EXPECT_EQ(engine->requests.last().postProcessing, chosen);

        engine->run->cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !repository->isRetryRunning(id); }, 10000));
    }
}

} // namespace

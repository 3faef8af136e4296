// A download's route, archive, link filters and transfer tuning on their way to yt-dlp: from the
// start request into the engine's run and the stored plan, and from a stored plan into a retry's
// run.
#include "download_start/scripted_engine.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace tarvo {

// Readable failures for the records compared below.
static void PrintTo(const NetworkRoute& r, std::ostream* os)
{
    *os << "{proxy " << r.proxyUrl.value_or(QStringLiteral("none")).toStdString() << ", geo " << r.geoBypass << " "
        << r.geoBypassCountry.value_or(QStringLiteral("none")).toStdString() << "}";
}

static void PrintTo(const LinkFilters& f, std::ostream* os)
{
    const auto text = [](const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<QString>>)
            return value ? value->toStdString() : std::string("none");
        else
            return value ? std::to_string(*value) : std::string("none");
    };
    *os << "{after " << text(f.dateAfter) << ", before " << text(f.dateBefore) << ", min " << text(f.minDuration)
        << ", max " << text(f.maxDuration) << "}";
}

static void PrintTo(const TransferTuning& t, std::ostream* os)
{
    *os << "{timeout " << t.socketTimeout << ", retries " << t.maxRetries << ", chunk " << t.httpChunkSizeMb << "}";
}

} // namespace tarvo

namespace {

// What a start or a plan chooses of these, each away from the defaults so that a dropped or
// crossed field shows.
struct NetworkChoice {
    NetworkRoute route;
    bool archiveEnabled = false;
    std::optional<QString> archiveFile;
    LinkFilters linkFilters;
    TransferTuning transfer;
    int numSegments = 1;
};

QList<NetworkChoice> choices()
{
    NetworkChoice everything;
    everything.route = {QStringLiteral("http://127.0.0.1:9"), true, QStringLiteral("DE")};
    everything.archiveEnabled = true;
    everything.archiveFile = QStringLiteral("/s/.archive.txt");
    everything.linkFilters = {QStringLiteral("20240101"), QStringLiteral("20241231"), 10, 3600};
    everything.transfer = {.socketTimeout = 45, .maxRetries = 0, .httpChunkSizeMb = 20};
    everything.numSegments = 8;
    NetworkChoice some;
    some.route.geoBypass = true;
    some.linkFilters.maxDuration = 60;
    some.transfer.maxRetries = 9;
    return {everything, some, NetworkChoice{}};
}

void expectRunChose(const YtDlpDownloadRequest& run, const NetworkChoice& chosen)
{
    EXPECT_EQ(run.route, chosen.route);
    EXPECT_EQ(run.archiveEnabled, chosen.archiveEnabled);
    EXPECT_EQ(run.archiveFile, chosen.archiveFile);
    EXPECT_EQ(run.linkFilters, chosen.linkFilters);
    EXPECT_EQ(run.transfer, chosen.transfer);
    EXPECT_EQ(run.numSegments, chosen.numSegments);
}

void expectPlanChose(const RetryDownloadPlan& plan, const NetworkChoice& chosen)
{
    EXPECT_EQ(plan.route, chosen.route);
    EXPECT_EQ(plan.archiveEnabled, chosen.archiveEnabled);
    EXPECT_EQ(plan.archiveFile, chosen.archiveFile);
    EXPECT_EQ(plan.linkFilters, chosen.linkFilters);
    EXPECT_EQ(plan.transfer, chosen.transfer);
    EXPECT_EQ(plan.numSegments, chosen.numSegments);
}

class NetworkRoadTest : public test::ScriptedRepositoryTest {
protected:
    NetworkRoadTest()
    {
        StartDownloadDependencies deps = startDependencies();
        deps.progressRegistry = &registry;
        useCase = std::make_unique<StartDownloadUseCase>(std::move(deps));
    }

    DownloadEntity read(qint64 id) { return *test::awaitTask(repository->getDownloadById(id)).dataOrNull(); }

    DownloadProgressRegistry registry;
    std::unique_ptr<StartDownloadUseCase> useCase;
};

TEST_F(NetworkRoadTest, AStartHandsItsChoicesToTheRunAndKeepsThemInThePlan)
{
    int n = 0;
    for (const NetworkChoice& chosen : choices()) {
        SCOPED_TRACE(++n);
        StartDownloadRequest r;
        r.videoInfo.url = QStringLiteral("https://media.test/clip");
        r.videoInfo.title = QStringLiteral("Clip %1").arg(n);
        r.quality = Quality{.qualityText = QStringLiteral("Best"), .encryptedUrl = QStringLiteral("ytdlp:best:mp4"),
                            .mediaType = MediaType::video};
        r.savePath = save;
        r.route = chosen.route;
        r.archiveEnabled = chosen.archiveEnabled;
        r.archiveFile = chosen.archiveFile;
        r.linkFilters = chosen.linkFilters;
        r.transfer = chosen.transfer;
        r.numSegments = chosen.numSegments;
        const qsizetype before = engine->requests.size();
        const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
        ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
        const qint64 id = started.dataOrNull()->id;
        ASSERT_EQ(engine->requests.size(), before + 1);
        expectRunChose(engine->requests.last(), chosen);

        const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(read(id).executionPlanJson);
        ASSERT_TRUE(plan.has_value());
        expectPlanChose(*plan, chosen);

        engine->run->cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 10000));
    }
}

TEST_F(NetworkRoadTest, ARetryRunsWithTheChoicesOfItsStoredPlan)
{
    int n = 0;
    for (const NetworkChoice& chosen : choices()) {
        SCOPED_TRACE(++n);
        RetryDownloadPlan stored;
        stored.videoFormat = QStringLiteral("mp4");
        stored.route = chosen.route;
        stored.archiveEnabled = chosen.archiveEnabled;
        stored.archiveFile = chosen.archiveFile;
        stored.linkFilters = chosen.linkFilters;
        stored.transfer = chosen.transfer;
        stored.numSegments = chosen.numSegments;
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
        expectRunChose(engine->requests.last(), chosen);

        engine->run->cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !repository->isRetryRunning(id); }, 10000));
    }
}

} // namespace

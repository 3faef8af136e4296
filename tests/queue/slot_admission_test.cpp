/*
 * Tests how download slots are granted. DownloadSlotAdmissionService either prepares a new
 * download, storing it as downloading or queued, or runs a start action if fewer downloads than
 * the limit are running; requests are decided one after another, in call order. The first fixture
 * uses stored records and start actions that at most change a status. The second runs real engines
 * on a program that ignores SIGTERM, to check that a stopped record's slot stays taken while its
 * process lives, and there the record, the engine's live runs and the process itself are checked
 * against each other.
 */
#include <gtest/gtest.h>
#include "queue/queue_repository_fixture.h"

#include "bridge/bridge_test_support.h"
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "support/await.h"

#include <QFile>
#include <QStringList>
#include <QTest>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class SlotAdmissionTest : public QueueRepositoryTest {
protected:
    DownloadSlotAdmissionService service{sharedRepository()};

    // Checks that the status returned by prepare is also the one stored. A failed prepare is
    // reported as pending, a value that no caller expects, so it cannot pass for a decision.
    DownloadStatus prepared(const DownloadEntity& download, int limit)
    {
        const Result<DownloadEntity> r = awaitTask(service.prepare(download, limit));
        EXPECT_TRUE(r.isSuccess()) << r.toString().toStdString();
        EXPECT_EQ(read(download.id).status, r.isSuccess() ? r.dataOrNull()->status : DownloadStatus::pending);
        return r.isSuccess() ? r.dataOrNull()->status : DownloadStatus::pending;
    }

    // A start as the engines do it: the record is running once it returns.
    DownloadSlotAdmissionService::StartAction startMovingToDownloading(qint64 id, QStringList* started)
    {
        // The id is noted when the action runs, so the list shows the order of the starts, not of
        // the requests. Storing the running status matters too: the next decision counts stored
        // records, and without it the slot would still look free. The list is held by pointer and
        // has to outlive the action.
        return [this, id, started]() -> QCoro::Task<Result<void>> {
            *started << QString::number(id);
            QCoro::Task<Result<void>> store = repository->updateDownloadStatus(id, DownloadStatus::downloading);
            co_return co_await store;
        };
    }
};

TEST_F(SlotAdmissionTest, PrepareStoresDownloadingOnlyWhileASlotIsFree)
{
    struct Case {
        const char* name;
        QList<DownloadStatus> others;
        int limit;
        DownloadStatus expected;
        // A column set on the others: they leave the visible list.
        const char* hiddenBy = nullptr;
    };
    // The statuses that hold a slot here are downloading, merging, postProcessing, remuxing and
    // converting; queued, pending and paused hold none. Three running against a limit of 3 leave
    // nothing free, so the new download is queued. A limit of 0 still lets one download run, so
    // the queue cannot be blocked by that setting.
    const QList<Case> cases{
        {"nothing running", {}, 1, DownloadStatus::downloading},
        {"one running, limit 1", {DownloadStatus::downloading}, 1, DownloadStatus::queued},
        {"limit 0 acts as 1", {}, 0, DownloadStatus::downloading},
        {"limit 0 with one running", {DownloadStatus::merging}, 0, DownloadStatus::queued},
        {"waiting ones hold no slot", {DownloadStatus::queued, DownloadStatus::pending, DownloadStatus::paused}, 1,
         DownloadStatus::downloading},
        {"every running status holds one",
         {DownloadStatus::postProcessing, DownloadStatus::remuxing, DownloadStatus::converting}, 3,
         DownloadStatus::queued},
        {"a running one hidden from the history holds none", {DownloadStatus::downloading}, 1,
         DownloadStatus::downloading, "history_visible"},
        {"a running one moved to the vault holds none", {DownloadStatus::downloading}, 1, DownloadStatus::downloading,
         "is_vaulted"},
    };
    // Counts on across the cases, so that each record gets a filename of its own.
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<qint64> made;
        for (DownloadStatus s : c.others) {
            made << createWithStatus(s, QStringLiteral("other%1.mp4").arg(++file)).id;
            // The two columns hide a record with opposite values: history_visible does it at 0,
            // is_vaulted at 1.
            if (c.hiddenBy)
                setColumn(made.last(), QString::fromLatin1(c.hiddenBy),
                          qint64(QByteArray(c.hiddenBy) == "is_vaulted" ? 1 : 0));
        }
        const DownloadEntity fresh = create(download_method::ytdlp, QStringLiteral("new%1.mp4").arg(++file));
        EXPECT_EQ(prepared(fresh, c.limit), c.expected);
        made << fresh.id;
        // The cases share one database, so a running record left behind would take a slot in the
        // next case.
        for (qint64 id : made)
            ok(repository->deleteDownload(id));
    }
}

TEST_F(SlotAdmissionTest, ADownloadBeingReadmittedDoesNotHoldItsOwnSlot)
{
    const DownloadEntity self = createWithStatus(DownloadStatus::downloading, "self.mp4");
    // With a limit of 1, counting the download itself would make one running and queue it. Its own
    // id is left out of the count, which gives 0 and admits it again.
    EXPECT_EQ(prepared(self, 1), DownloadStatus::downloading);
    EXPECT_EQ(DownloadSlotAdmissionService::activeCount({self}, self.id), 0);
}

TEST_F(SlotAdmissionTest, AnUnreadableRepositoryQueuesTheNewDownload)
{
    const DownloadEntity fresh = create(download_method::ytdlp, "fresh.mp4");
    // Nothing is running and the limit is 3, so a readable repository would admit the download.
    // When the running ones cannot be counted the answer is to wait, whether the read returns a
    // failure or throws.
    for (auto reads : {ReadFailingRepository::Reads::fail, ReadFailingRepository::Reads::throwError}) {
        readControl->reads = reads;
        EXPECT_EQ(prepared(fresh, 3), DownloadStatus::queued);
    }
}

TEST_F(SlotAdmissionTest, TwoStartsRacingForTheLastSlotAdmitOne)
{
    // One running against a limit of 2 leaves a single free slot for the two requests.
    createWithStatus(DownloadStatus::downloading, "running.mp4");
    const DownloadEntity a = createWithStatus(DownloadStatus::queued, "a.mp4");
    const DownloadEntity b = createWithStatus(DownloadStatus::queued, "b.mp4");
    QStringList started;
    // Both are asked for before either is decided.
    QCoro::Task<Result<bool>> first =
        service.runIfSlotAvailable(a, [] { return 2; }, std::nullopt, startMovingToDownloading(a.id, &started));
    QCoro::Task<Result<bool>> second =
        service.runIfSlotAvailable(b, [] { return 2; }, std::nullopt, startMovingToDownloading(b.id, &started));
    // The second request is awaited first on purpose: the order of the calls decides who gets the
    // slot, not the order in which the answers are collected. The first start brings the count to
    // 2, so the second is answered with false, which is a successful result and not an error.
    const Result<bool> secondResult = awaitTask(std::move(second));
    const Result<bool> firstResult = awaitTask(std::move(first));
    EXPECT_EQ(firstResult, Result<bool>::success(true));
    EXPECT_EQ(secondResult, Result<bool>::success(false));
    EXPECT_EQ(started, QStringList{QString::number(a.id)});
    EXPECT_EQ(read(b.id).status, DownloadStatus::queued);
}

TEST_F(SlotAdmissionTest, TheLimitIsReadWhenTheTurnComesAndDecisionsKeepCallOrder)
{
    const DownloadEntity a = createWithStatus(DownloadStatus::queued, "a.mp4");
    const DownloadEntity b = createWithStatus(DownloadStatus::queued, "b.mp4");
    const DownloadEntity c = createWithStatus(DownloadStatus::queued, "c.mp4");
    // The limit is passed as a function so that it is read at the moment of the decision. Had the
    // value 1 been fixed at the call, the second and third requests would be refused. Read in
    // turn, the decisions see 0 running of 1, then 1 of 3, then 2 of 3, and all three start.
    int limit = 1;
    QStringList started;
    // The first start raises the limit while the others wait in line behind it.
    auto raising = [&, inner = startMovingToDownloading(a.id, &started)]() -> QCoro::Task<Result<void>> {
        limit = 3;
        return inner();
    };
    QCoro::Task<Result<bool>> first = service.runIfSlotAvailable(a, [&] { return limit; }, std::nullopt, raising);
    QCoro::Task<Result<bool>> second =
        service.runIfSlotAvailable(b, [&] { return limit; }, std::nullopt, startMovingToDownloading(b.id, &started));
    QCoro::Task<Result<bool>> third =
        service.runIfSlotAvailable(c, [&] { return limit; }, std::nullopt, startMovingToDownloading(c.id, &started));
    EXPECT_EQ(awaitTask(std::move(third)), Result<bool>::success(true));
    EXPECT_EQ(awaitTask(std::move(first)), Result<bool>::success(true));
    EXPECT_EQ(awaitTask(std::move(second)), Result<bool>::success(true));
    EXPECT_EQ(started, (QStringList{QString::number(a.id), QString::number(b.id), QString::number(c.id)}));
}

TEST_F(SlotAdmissionTest, AFailingOrThrowingStartReachesItsCallerAndLeavesTheChainOpen)
{
    const DownloadEntity a = createWithStatus(DownloadStatus::queued, "a.mp4");
    const DownloadEntity b = createWithStatus(DownloadStatus::queued, "b.mp4");
    // Two ways for a start to go wrong: a failure returned as a result, and an exception. The
    // caller gets both as a failed result with the original message.
    auto failing = []() -> QCoro::Task<Result<void>> {
        co_return Result<void>::failure(Exception(QStringLiteral("engine refused")));
    };
    auto throwing = []() -> QCoro::Task<Result<void>> {
        throw Exception(QStringLiteral("engine crashed"));
        // Not reached, but a co_return is what makes this lambda a coroutine. Without it the
        // exception would leave the call itself instead of being carried by the task.
        co_return Result<void>::success();
    };
    QStringList started;
    QCoro::Task<Result<bool>> first = service.runIfSlotAvailable(a, [] { return 1; }, std::nullopt, failing);
    QCoro::Task<Result<bool>> second = service.runIfSlotAvailable(a, [] { return 1; }, std::nullopt, throwing);
    // The third request shows that neither error blocks the line or keeps the slot: the first
    // download is still stored as queued, so 0 are running against a limit of 1.
    QCoro::Task<Result<bool>> third =
        service.runIfSlotAvailable(b, [] { return 1; }, std::nullopt, startMovingToDownloading(b.id, &started));
    const Result<bool> r1 = awaitTask(std::move(first));
    const Result<bool> r2 = awaitTask(std::move(second));
    ASSERT_TRUE(r1.isFailure());
    EXPECT_EQ(r1.exceptionOrNull()->message(), "engine refused");
    ASSERT_TRUE(r2.isFailure());
    EXPECT_EQ(r2.exceptionOrNull()->message(), "engine crashed");
    EXPECT_EQ(awaitTask(std::move(third)), Result<bool>::success(true));
}

TEST_F(SlotAdmissionTest, AnUnreadableRepositoryDecidesOnTheCallersList)
{
    const DownloadEntity a = createWithStatus(DownloadStatus::queued, "a.mp4");
    DownloadEntity running = createWithStatus(DownloadStatus::queued, "b.mp4");
    // Changed in this copy only; the stored record remains queued. A refusal based on it can
    // therefore come only from the list that the caller hands in.
    running.status = DownloadStatus::downloading;
    readControl->reads = ReadFailingRepository::Reads::throwError;
    QStringList started;
    const auto run = [&](std::optional<QList<DownloadEntity>> fallback) {
        return awaitTask(service.runIfSlotAvailable(a, [] { return 1; }, std::move(fallback),
                                                    startMovingToDownloading(a.id, &started)));
    };
    // Having no list and having an empty list are different answers. Without one nothing is known
    // and the start is refused; a list with one running download fills the limit of 1; an empty
    // list says that nothing runs, so the start goes ahead.
    EXPECT_EQ(run(std::nullopt), Result<bool>::success(false));
    EXPECT_EQ(run(QList<DownloadEntity>{running}), Result<bool>::success(false));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(run(QList<DownloadEntity>{}), Result<bool>::success(true));
    EXPECT_EQ(started, QStringList{QString::number(a.id)});
}

// The slot of a download whose record has stopped is handed on only once its engine process is
// gone: the repository over the test's database runs the real yt-dlp engine, here with a program
// that ignores SIGTERM (so a cancelled one lives on through the engine's grace) in yt-dlp's place.
class EndingRunAdmissionTest : public QueueRepositoryTest {
protected:
    void SetUp() override
    {
        ensureNativeBridge();
        pidFile = env.path(QStringLiteral("stubborn.pid"));
        program = writeSigtermIgnoringDownloader(env.path(QStringLiteral("bin/stubborn")), pidFile);
        YtDlpDataSourceDependencies deps;
        deps.tools = YtDlpTools::fixed(program, std::nullopt, QStringLiteral("2023.03.04"));
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        engine = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
        // Built on the fixture's own local data source, so the records made and read by the
        // fixture's helpers are the ones this repository works on. Only the yt-dlp engine is
        // replaced.
        engineRepository = std::make_shared<DownloadRepositoryImpl>(DownloadRepositoryDependencies{
            .localDataSource = local, .ytDlp = engine, .native = native, .galleryDl = gallery,
            .fileIntegrity = integrity, .daemon = daemon, .workAdmission = nullptr, .sleep = {}});
    }
    // The program ignores SIGTERM, so a run left alive by a test that stopped early has to be
    // cancelled through the engine. The wait then makes sure that the engine has let go of each
    // run before the fixture is taken down.
    void TearDown() override
    {
        for (const LiveEngineRun& run : engine->liveRuns())
            awaitTask(engine->cancelByDownloadId(run.downloadId));
        EXPECT_TRUE(waitUntil([&] { return engine->liveRuns().isEmpty(); }));
    }

    // A running download whose engine has heard from its process: its pid. The pid file alone says
    // the process runs, not that the engine holds it yet; a pause before that ends the run instead
    // of holding the process.
    qint64 runStubborn(const DownloadEntity& download)
    {
        // A pid file left by an earlier run would otherwise be taken for this one's.
        QFile::remove(pidFile);
        YtDlpDownloadRequest request;
        request.downloadId = download.id;
        request.url = QStringLiteral("https://media.test/stubborn");
        request.outputDir = env.path(QStringLiteral("videos"));
        runs << engine->downloadWithProgress(std::move(request));
        // Shared with the slot, because progress can still be reported after this function has
        // returned and a plain local would be gone by then. The connection is made before the
        // start, so the first report is not missed.
        auto heard = std::make_shared<bool>(false);
        QObject::connect(runs.last().get(), &YtDlpDownloadRun::progress, runs.last().get(), [heard] { *heard = true; });
        runs.last()->start();
        EXPECT_TRUE(waitUntil([&] { return *heard && readPidFile(pidFile).has_value(); }));
        // 0 means that no pid was found; callers check for a value above 0 before they go on.
        return readPidFile(pidFile).value_or(0);
    }

    // Asks for a slot for the download until one is given (each answer of "no slot" comes from a
    // decision that saw the other still running); true when its start found the process gone.
    bool admittedOnceGone(DownloadSlotAdmissionService& service, const DownloadEntity& download, qint64 pid)
    {
        // Empty until the start runs, then whether the process was gone at that moment. The
        // process is checked inside the start because a check after the decision could find it
        // gone although it was alive when the slot was given.
        std::optional<bool> goneAtStart;
        const auto start = [&]() -> QCoro::Task<Result<void>> {
            goneAtStart = processGone(pid);
            co_return Result<void>::success();
        };
        // At most 200 attempts with 20 ms between them, which is about 4 s of pauses plus the time
        // the decisions take. The pause also keeps the event loop turning, so a cancel under way
        // can make progress.
        for (int attempt = 0; attempt < 200 && !goneAtStart; ++attempt) {
            const Result<bool> decided = awaitTask(service.runIfSlotAvailable(download, [] { return 1; }, std::nullopt, start));
            EXPECT_TRUE(decided.isSuccess()) << decided.toString().toStdString();
            if (!goneAtStart)
                QTest::qWait(20);
        }
        EXPECT_TRUE(goneAtStart.has_value()) << "never admitted";
        return goneAtStart.value_or(false);
    }

    QString pidFile;
    QString program;
    std::shared_ptr<YtDlpDataSourceImpl> engine;
    std::shared_ptr<DownloadRepositoryImpl> engineRepository;
    // Keeps a reference to each run for as long as the test lasts.
    QList<std::shared_ptr<YtDlpDownloadRun>> runs;
};

// The repository's cancel stores "cancelled" first and then stops the engine, which waits out its
// grace before it kills a process that ignores SIGTERM: the next download starts after that.
TEST_F(EndingRunAdmissionTest, ACancelledDownloadKeepsItsSlotUntilItsProcessIsGone)
{
    DownloadSlotAdmissionService service(engineRepository);
    const DownloadEntity cancelled = createWithStatus(DownloadStatus::downloading, "cancelled.mp4");
    const DownloadEntity next = createWithStatus(DownloadStatus::queued, "next.mp4");
    const qint64 pid = runStubborn(cancelled);
    ASSERT_GT(pid, 0);
    // Not awaited yet: the requests for a slot have to arrive while the cancel is still waiting
    // for the process to end. Awaiting it here would leave nothing to observe.
    QCoro::Task<Result<void>> cancel = engineRepository->cancelDownload(cancelled.id);
    EXPECT_TRUE(admittedOnceGone(service, next, pid)) << "the slot was handed on while the cancelled process lived";
    EXPECT_TRUE(awaitTask(std::move(cancel)).isSuccess());
    EXPECT_EQ(read(cancelled.id).status, DownloadStatus::cancelled);
}

// A pause holds the process stopped and gives the slot up at once; a process that outlives the
// bounded wait keeps its slot, and the decision does not hang on it.
TEST_F(EndingRunAdmissionTest, APausedProcessGivesItsSlotUpAndOneThatWillNotEndKeepsIt)
{
    // The wait for an ending process is cut to 300 ms, so that the refusals below come quickly.
    DownloadSlotAdmissionService service(engineRepository, std::chrono::milliseconds(300));
    const DownloadEntity paused = createWithStatus(DownloadStatus::downloading, "paused.mp4");
    const DownloadEntity next = createWithStatus(DownloadStatus::queued, "next.mp4");
    const qint64 pid = runStubborn(paused);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(awaitTask(engineRepository->pauseDownload(paused.id)).isSuccess());
    ASSERT_EQ(read(paused.id).status, DownloadStatus::paused);
    QStringList started;
    // Notes the start but leaves the record queued, so the same download can ask again in each
    // step below.
    const auto start = [&]() -> QCoro::Task<Result<void>> {
        started << QStringLiteral("next");
        co_return Result<void>::success();
    };
    EXPECT_EQ(awaitTask(service.runIfSlotAvailable(next, [] { return 1; }, std::nullopt, start)), Result<bool>::success(true));
    EXPECT_FALSE(processGone(pid)) << "the paused process is held, not ended";

    // The record fails while nobody stops its process (a run that lost its follower).
    ASSERT_TRUE(awaitTask(engineRepository->resumeDownload(paused.id)).isSuccess());
    // Only the record changes; the process goes on running. Going by the status alone, the slot
    // would look free.
    setStatus(paused.id, DownloadStatus::failed);
    // Asked twice, because a wait that ran out must not count as the end of the process: the
    // second decision has to refuse as well.
    for (int decision = 0; decision < 2; ++decision)
        EXPECT_EQ(awaitTask(service.runIfSlotAvailable(next, [] { return 1; }, std::nullopt, start)), Result<bool>::success(false))
            << "decision " << decision;
    EXPECT_FALSE(processGone(pid));
    // The engine's cancel ends the process, and the next request is admitted at once.
    awaitTask(engine->cancelByDownloadId(paused.id));
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(awaitTask(service.runIfSlotAvailable(next, [] { return 1; }, std::nullopt, start)), Result<bool>::success(true));
    // Two entries, one for the admission during the pause and one after the process ended; the two
    // refused decisions did not call the start.
    EXPECT_EQ(started, (QStringList{QStringLiteral("next"), QStringLiteral("next")}));
}

// The same for a gallery download: its monitor lives as long as its gallery-dl process.
TEST_F(EndingRunAdmissionTest, ACancelledGalleryDownloadKeepsItsSlotUntilItsProcessIsGone)
{
    GalleryDlDataSourceDependencies deps;
    // Only the gallery-dl lookup finds a program, and it is the same one that ignores SIGTERM. The
    // repair hook reports no success, so nothing else can be put in its place.
    deps.binaryPath = [this](BinaryType type) -> QCoro::Task<std::optional<QString>> {
        co_return type == BinaryType::galleryDl ? std::optional<QString>(program) : std::nullopt;
    };
    deps.triggerRepair = [](BinaryType) -> QCoro::Task<bool> { co_return false; };
    auto galleryEngine = std::make_shared<GalleryDlDataSourceImpl>(std::move(deps));
    auto galleryRepository = std::make_shared<DownloadRepositoryImpl>(DownloadRepositoryDependencies{
        .localDataSource = local, .ytDlp = engine, .native = native, .galleryDl = galleryEngine,
        .fileIntegrity = integrity, .daemon = daemon, .workAdmission = nullptr, .sleep = {}});
    DownloadSlotAdmissionService service(galleryRepository);
    const DownloadEntity album = create(download_method::gallerydl, "album");
    // The plan is stored before the start, since the album is launched from its record by
    // startDownload and not from a request built here.
    setColumn(album.id, "execution_plan_json", GalleryDownloadPlan{.outputFilename = "album"}.toJsonString());
    setStatus(album.id, DownloadStatus::queued);
    const DownloadEntity next = createWithStatus(DownloadStatus::queued, "next.mp4");
    QFile::remove(pidFile);
    ASSERT_TRUE(awaitTask(galleryRepository->startDownload(album.id)).isSuccess());
    // A successful start does not show that the program is already running; its pid file does.
    ASSERT_TRUE(waitUntil([&] { return readPidFile(pidFile).has_value(); }));
    const qint64 pid = readPidFile(pidFile).value_or(0);
    ASSERT_EQ(read(album.id).status, DownloadStatus::downloading);

    QCoro::Task<Result<void>> cancel = galleryRepository->cancelDownload(album.id);
    EXPECT_TRUE(admittedOnceGone(service, next, pid)) << "the slot was handed on while the cancelled process lived";
    EXPECT_TRUE(awaitTask(std::move(cancel)).isSuccess());
    // TearDown looks after the yt-dlp engine alone, so this test itself waits until its gallery
    // run has ended.
    EXPECT_TRUE(waitUntil([&] { return galleryRepository->liveEngineRuns().isEmpty(); }));
    EXPECT_EQ(read(album.id).status, DownloadStatus::cancelled);
}

} // namespace

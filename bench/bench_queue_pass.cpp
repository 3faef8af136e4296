// The queue holder's work over a queue of 1,000, 10,000 and 100,000 queued downloads in a real
// database file: one queue pass (limit 10, a start that only records), a download list that
// differs from the published one only in progress (it must publish nothing), and, as the baseline
// on the same list, the bare selection of the ten to start; and one status change travelling from
// the database to the published state, beside the full read of the list.
#include "core/platform/heap_at_rest.h"
#include "core/database/app_database.h"
#include "core/services/circuit_breaker_service.h"
#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "core/utils/clock.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/domain/rules/queue_dispatch_rules.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include "queue_bench_support.h"
#include "wall_time_fits.h"

#include <malloc.h>

#include <map>
#include <memory>

using namespace tarvo;
using tarvo::bench::FedRepository;
using tarvo::bench::FedWatch;
using tarvo::bench::holderDependencies;

namespace {

// One seeded file per size for the whole run: every download queued, priorities and positions
// mixed.
QString seededFile(int count)
{
    static QTemporaryDir dir;
    static std::map<int, QString> files;
    if (auto it = files.find(count); it != files.end())
        return it->second;
    const QString file = dir.filePath(QStringLiteral("queue%1.db").arg(count));
    db::SqliteConnection c;
    c.open(file);
    db::SchemaMigrator(c).migrate();
    db::Transaction::run(c, [&] {
        c.execute(QStringLiteral(
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "INSERT INTO downloads (url, filename, save_path, status, total_bytes, created_at, updated_at, "
                      "priority, queue_position, title, download_method) "
                      "SELECT 'https://v.test/watch?v=' || i, 'clip' || i || '.mp4', '/media/clips', 'queued', "
                      "i * 1000, 1700000000 + i, 1700000000 + i, (i % 3) - 1, CASE WHEN i % 2 = 0 THEN i END, "
                      "'Title ' || i, 'ytdlp' FROM n"),
                  {qint64(count)});
    });
    files.emplace(count, file);
    return file;
}

// A start that only counts: the records stay queued, so every pass finds the same ten.
class CountingLauncher : public QueuedDownloadLauncher {
public:
    int starts = 0;
    QCoro::Task<QueuedDownloadLaunch> prepare(DownloadEntity, QueuedLaunchOptions) override
    {
        QueuedDownloadLaunch launch;
        launch.start = [this]() -> QCoro::Task<Result<void>> {
            ++starts;
            co_return Result<void>::success();
        };
        co_return launch;
    }
};

// Runs the task to its end in an event loop that sleeps while the database works.
template <class T> T wait(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> value;
    auto run = [](QCoro::Task<T> inner, bool* finished, std::optional<T>* out, QEventLoop* l) -> QCoro::Task<> {
        *out = co_await inner;
        *finished = true;
        l->quit();
    };
    run(std::move(task), &done, &value, &loop);
    if (!done)
        loop.exec();
    return std::move(*value);
}

void waitVoid(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto run = [](QCoro::Task<> inner, bool* finished, QEventLoop* l) -> QCoro::Task<> {
        co_await inner;
        *finished = true;
        l->quit();
    };
    run(std::move(task), &done, &loop);
    if (!done)
        loop.exec();
}

// The holder's own start-up work on its first list (recovery, the first file check) is not what is
// measured: it ends before the timed work.
void settle(DownloadsNotifier& holder)
{
    while (!holder.pending().startupRecoveryDone || holder.pending().operationsRunning > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Bench {
    explicit Bench(int count)
    {
        database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = seededFile(count)});
        local = std::make_shared<DownloadLocalDataSource>(*database);
        auto fed = std::make_shared<FedRepository>(DownloadRepositoryDependencies{.localDataSource = local});
        repository = fed;
        SettingsState s;
        s.maxConcurrentDownloads = 10;
        launcher = std::make_shared<CountingLauncher>();
        DownloadsNotifierDependencies deps = holderDependencies(repository, s, launcher);
        // As in the program: a breaker whose circuits are all closed.
        deps.circuitBreaker = std::make_shared<CircuitBreakerService>();
        holder = std::make_shared<DownloadsNotifier>(std::move(deps));
        list = DownloadList(wait(repository->getAllDownloads()).dataOrThrow());
        fed->watch->feed(list);
        watch = fed->watch;
        settle(*holder);
    }
    ~Bench() { holder->dispose(); }

    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<DownloadLocalDataSource> local;
    std::shared_ptr<DownloadRepository> repository;
    std::shared_ptr<CountingLauncher> launcher;
    std::shared_ptr<DownloadsNotifier> holder;
    DownloadList list;
    FedWatch* watch = nullptr;
};

void BM_QueuePass(benchmark::State& state)
{
    Bench bench(int(state.range(0)));
    for (auto _ : state)
        waitVoid(bench.holder->dispatch().processQueue());
    state.SetComplexityN(state.range(0));
    state.counters["starts_per_pass"] = double(bench.launcher->starts) / double(state.iterations() + 1);
}

void BM_ProgressOnlyPublish(benchmark::State& state)
{
    Bench bench(int(state.range(0)));
    // Two lists in which the bytes of ten records moved on, as a progress tick of the ten that a
    // limit of ten lets run would; fed in turn, each differs from the one before, and the watch
    // names the records it re-read and where they stand, as the database's watch does after its
    // first list when nothing moved. They are made before the timing.
    DownloadList moved[2] = {bench.list, bench.list};
    QSet<qint64> movedIds;
    QList<qsizetype> movedPlaces;
    const qsizetype stride = moved[0].size() / 10;
    for (qsizetype i = 0; i < bench.list.size(); i += stride) {
        for (DownloadList& list : moved) {
            DownloadEntity d = list[i];
            d.downloadedBytes = &list == &moved[0] ? 1 : 2;
            list.replace(i, std::move(d));
        }
        movedIds.insert(bench.list[i].id);
        movedPlaces << i;
    }
    int published = 0;
    QObject::connect(bench.holder.get(), &DownloadsNotifier::stateChanged, [&](const DownloadsState&) { ++published; });
    int turn = 0;
    for (auto _ : state) {
        bench.watch->feed(moved[turn], movedIds, movedPlaces);
        turn ^= 1;
    }
    if (published != 0)
        state.SkipWithError("a progress-only list was published");
    state.SetComplexityN(state.range(0));
}

// One status change among the list, from the write to the holder's published state, over the
// real watch of the database; beside it the full read and mapping of the list that every change
// cost before the watch read only the rows that changed.
void BM_StatusChangeReachesState(benchmark::State& state)
{
    auto database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = seededFile(int(state.range(0)))});
    auto local = std::make_shared<DownloadLocalDataSource>(*database);
    auto repository = std::make_shared<DownloadRepositoryImpl>(DownloadRepositoryDependencies{.localDataSource = local});
    SettingsState s;
    s.autoStartDownloads = false;
    auto holder = std::make_shared<DownloadsNotifier>(
        holderDependencies(repository, s, std::make_shared<CountingLauncher>()));
    QEventLoop loop;
    std::function<bool()> reached;
    QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, &loop, [&] {
        if (reached && reached())
            loop.quit();
    });
    reached = [&] { return holder->state().downloads.size() == state.range(0); };
    if (!reached())
        loop.exec();
    // A download in the middle of the list, moved between queued and paused.
    const DownloadEntity picked = holder->state().downloads[holder->state().downloads.size() / 2];
    bool paused = false;
    const auto change = [&] {
        paused = !paused;
        const DownloadStatus next = paused ? DownloadStatus::paused : DownloadStatus::queued;
        reached = [&] {
            for (const DownloadEntity& d : holder->state().downloads)
                if (d.id == picked.id)
                    return d.status == next;
            return false;
        };
        const Result<void> written = wait(repository->updateDownloadStatus(picked.id, next));
        if (written.isFailure())
            state.SkipWithError("the status could not be written");
        if (!reached())
            loop.exec();
    };
    settle(*holder);
    change();
    change();
    for (auto _ : state)
        change();
    holder->dispose();
    state.SetComplexityN(state.range(0));
}

void BM_FullListRead(benchmark::State& state)
{
    auto database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = seededFile(int(state.range(0)))});
    auto local = std::make_shared<DownloadLocalDataSource>(*database);
    DownloadRepositoryImpl repository(DownloadRepositoryDependencies{.localDataSource = local});
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(repository.getAllDownloads()).dataOrThrow().size());
    state.SetComplexityN(state.range(0));
}

// Heap bytes in use once the lists released in the background are gone.
std::size_t heapInUse()
{
    QThreadPool::globalInstance()->waitForDone();
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    // Large blocks (a long list's buffer) are mapped on their own and counted apart.
    return heap.uordblks + heap.hblkhd;
}

// What the holder keeps over the list, with its watch down to the database, beside the records'
// own size: the same list read once as plain records.
void BM_HolderMemory(benchmark::State& state)
{
    const int count = int(state.range(0));
    auto database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = seededFile(count)});
    auto local = std::make_shared<DownloadLocalDataSource>(*database);
    auto repository = std::make_shared<DownloadRepositoryImpl>(DownloadRepositoryDependencies{.localDataSource = local});
    double recordsBytes = 0;
    double holderBytes = 0;
    // A first read fills the database's page cache, which neither figure counts.
    benchmark::DoNotOptimize(wait(repository->getAllDownloads()).dataOrThrow().size());
    for (auto _ : state) {
        {
            const std::size_t before = heapInUse();
            const QList<DownloadEntity> records = wait(repository->getAllDownloads()).dataOrThrow();
            recordsBytes = double(heapInUse() - before);
            benchmark::DoNotOptimize(records.size());
        }
        const std::size_t before = heapInUse();
        SettingsState s;
        s.autoStartDownloads = false;
        auto holder = std::make_shared<DownloadsNotifier>(
            holderDependencies(repository, s, std::make_shared<CountingLauncher>()));
        while (holder->state().downloads.size() != count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle(*holder);
        holderBytes = double(heapInUse() - before);
        holder->dispose();
    }
    state.counters["records_MiB"] = recordsBytes / (1024.0 * 1024.0);
    state.counters["holder_MiB"] = holderBytes / (1024.0 * 1024.0);
    state.counters["holder_per_records"] = holderBytes / recordsBytes;
}

void BM_BareSelection(benchmark::State& state)
{
    Bench bench(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(selectQueuedDownloadsForDispatch({}, bench.list, {}, 10).size());
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_QueuePass)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();
BENCHMARK(BM_ProgressOnlyPublish)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();
BENCHMARK(BM_StatusChangeReachesState)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();
BENCHMARK(BM_FullListRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();
BENCHMARK(BM_HolderMemory)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSelection)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

} // namespace

int main(int argc, char** argv)
{
    // The heap as the program sets it up before its first thread.
    tarvo::limitHeapArenas();
    // One heap for every thread, so that the heap figures count what the database's worker
    // allocates too.
    mallopt(M_ARENA_MAX, 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tarvo::bench::runWithWallTimeFits();
    benchmark::Shutdown();
    return 0;
}

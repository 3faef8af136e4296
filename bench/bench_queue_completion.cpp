// The completion side of the queue holder over 1,000, 10,000 and 100,000 downloads: one list that
// differs from the published one in ten statuses (the status pass, then the publish), once naming
// no changed records and once naming them with their places as the database watch does, beside the
// bare diff of the two lists by id; and the missing-file scan of 10,000 completed downloads on disk,
// beside a plain loop of stat calls over the same files.
#include "core/utils/clock.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/data/services/missing_download_files.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "queue_bench_support.h"
#include "wall_time_fits.h"

#include <sys/stat.h>

#include <memory>

using namespace tarvo;
using tarvo::bench::FedRepository;
using tarvo::bench::FedWatch;
using tarvo::bench::holderDependencies;

namespace {

constexpr int kDownloads = 10000;

// A start that never runs: the benchmark measures the holder's reactions, not the engines.
class IdleLauncher : public QueuedDownloadLauncher {
public:
    QCoro::Task<QueuedDownloadLaunch> prepare(DownloadEntity, QueuedLaunchOptions) override { co_return QueuedDownloadLaunch{}; }
};

DownloadList seededList(const QString& folder, int count = kDownloads)
{
    DownloadList list;
    list.reserve(count);
    const QDateTime created = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 1; i <= count; ++i) {
        DownloadEntity d;
        d.id = i;
        d.url = QStringLiteral("https://v.test/watch?v=%1").arg(i);
        d.filename = QStringLiteral("clip%1.mp4").arg(i);
        d.savePath = folder;
        d.title = QStringLiteral("Title %1").arg(i);
        d.downloadMethod = download_method::ytdlp;
        d.createdAt = created.addSecs(i);
        d.updatedAt = d.createdAt;
        // Mostly finished downloads, as a long-used library is; every tenth one paused.
        d.status = i % 10 == 0 ? DownloadStatus::paused : DownloadStatus::completed;
        // A picture already made: the pass asks for none.
        d.localThumbnailPath = QStringLiteral("/thumbs/%1.jpg").arg(i);
        list << d;
    }
    return list;
}

// Ten paused downloads (spread over the list) resume to queued, or back, each time; named: the
// change says which records changed and where, as the database watch does.
void statusPass(benchmark::State& state, bool named)
{
    auto repository = std::make_shared<FedRepository>(DownloadRepositoryDependencies{});
    SettingsState settings;
    settings.autoStartDownloads = false;
    auto holder = std::make_shared<DownloadsNotifier>(
        holderDependencies(repository, settings, std::make_shared<IdleLauncher>()));
    const int count = int(state.range(0));
    const int stride = count / 10;
    DownloadList list = seededList(QStringLiteral("/media/clips"), count);
    repository->watch->feed(list);
    int published = 0;
    QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, [&](const DownloadsState&) { ++published; });
    bool paused = false;
    for (auto _ : state) {
        paused = !paused;
        QSet<qint64> ids;
        QList<qsizetype> places;
        for (int k = 0; k < 10; ++k) {
            DownloadEntity d = list[k * stride + 9];
            d.status = paused ? DownloadStatus::queued : DownloadStatus::paused;
            d.updatedAt = d.updatedAt.addSecs(1);
            ids.insert(d.id);
            places.append(k * stride + 9);
            list.replace(k * stride + 9, std::move(d));
        }
        if (named)
            repository->watch->feed(list, ids, places);
        else
            repository->watch->feed(list);
    }
    if (published != int(state.iterations()))
        state.SkipWithError("a changed list was not published once");
    holder->dispose();
    state.SetComplexityN(count);
}

void BM_StatusPassTenChanges(benchmark::State& state) { statusPass(state, false); }
void BM_StatusPassTenNamedChanges(benchmark::State& state) { statusPass(state, true); }

// The least any status pass does: find by id what changed between two lists.
void BM_BareDiffTenChanges(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int stride = count / 10;
    DownloadList before = seededList(QStringLiteral("/media/clips"), count);
    DownloadList after = before;
    for (int k = 0; k < 10; ++k) {
        DownloadEntity d = after[k * stride + 9];
        d.status = DownloadStatus::queued;
        after.replace(k * stride + 9, std::move(d));
    }
    for (auto _ : state) {
        QHash<qint64, DownloadStatus> previous;
        previous.reserve(before.size());
        for (const DownloadEntity& d : before)
            previous.insert(d.id, d.status);
        int changed = 0;
        for (const DownloadEntity& d : after)
            changed += previous.value(d.id) != d.status ? 1 : 0;
        benchmark::DoNotOptimize(changed);
    }
    state.SetComplexityN(count);
}

// 10,000 small files on disk, every hundredth one missing.
struct Library {
    Library()
    {
        const DownloadList seeded = seededList(dir.path());
        for (DownloadEntity d : seeded) {
            d.status = DownloadStatus::completed;
            list.append(d);
            if (d.id % 100 == 0)
                continue;
            QFile file(QDir(dir.path()).filePath(d.filename));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
    }
    QTemporaryDir dir;
    DownloadList list;
};

Library& library()
{
    static Library shared;
    return shared;
}

void BM_MissingFileScan(benchmark::State& state)
{
    Library& files = library();
    qsizetype missing = 0;
    for (auto _ : state) {
        QEventLoop loop;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            QCoro::Task<QSet<qint64>> scan = findMissingCompletedDownloadFiles(files.list);
            const QSet<qint64> found = co_await scan;
            missing = found.size();
            done = true;
            loop.quit();
        };
        run();
        if (!done)
            loop.exec();
    }
    if (missing != kDownloads / 100)
        state.SkipWithError("the scan found the wrong number of missing files");
}

void BM_PlainStatLoop(benchmark::State& state)
{
    Library& files = library();
    for (auto _ : state) {
        int missing = 0;
        for (const DownloadEntity& d : files.list) {
            const QByteArray path = QFile::encodeName(QDir(d.savePath).filePath(d.filename));
            struct stat info {};
            missing += ::stat(path.constData(), &info) != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(missing);
    }
}

BENCHMARK(BM_StatusPassTenChanges)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();
BENCHMARK(BM_StatusPassTenNamedChanges)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();
BENCHMARK(BM_BareDiffTenChanges)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();
BENCHMARK(BM_MissingFileScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStatLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tarvo::bench::runWithWallTimeFits();
    benchmark::Shutdown();
    return 0;
}

// Discovery and import of a library tree beside their plain baselines, in one run:
// - a discovery pass over 10,000 small files in 100 folders, all new and then unchanged, while a
//   library page watch is open, beside `find -type f -printf '%s %T@\n'` over the same tree;
// - importing the same tree into a Library Root beside `cp -r`.
#include "core/database/app_database.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/repositories/library_repository_impl.h"
#include "features/library/data/services/library_discovery_service.h"
#include "features/library/data/services/library_import_service.h"

#include "bench_await.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tarvo;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

using bench::finishTask;

// The tree every case reads: 100 folders of 100 small media files.
const QString& scanTree()
{
    static QTemporaryDir dir;
    static const QString tree = [] {
        const QString top = dir.filePath(QStringLiteral("Tree"));
        const QByteArray bytes(512, 'x');
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = top + QStringLiteral("/Folder %1").arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                QFile file(folder + QStringLiteral("/clip %1.mp4").arg(i));
                file.open(QIODevice::WriteOnly);
                file.write(bytes);
            }
        }
        return top;
    }();
    return tree;
}

struct ScanDatabase {
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database =
        std::make_shared<db::AppDatabase>(db::AppDatabase::Options{dir.filePath(QStringLiteral("library.db")), {}});
    std::shared_ptr<LibraryLocalDatasource> datasource = std::make_shared<LibraryLocalDatasource>(database);
    std::shared_ptr<LibraryRepositoryImpl> repository =
        std::make_shared<LibraryRepositoryImpl>(datasource, std::make_shared<LibraryFileUsagePolicy>());
    LibraryDiscoveryService discovery{datasource};
    // The page a user would have open meanwhile: it re-reads after the writes.
    std::unique_ptr<LibraryWatch> page =
        repository->watchAllFiles(200, LibraryMediaFilter::all, 0, QString(), LibrarySort::modifiedNewest);
    ScanDatabase() { page->start(); }
};

void BM_DiscoveryAllNew(benchmark::State& state)
{
    const QString tree = scanTree();
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<ScanDatabase>();
        state.ResumeTiming();
        const LibraryDiscoveryReport report = finishTask(fixture->discovery.reconcile(tree));
        if (report.mediaAdded != kFolders * kFilesPerFolder)
            state.SkipWithError("not every file was registered");
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

void BM_DiscoveryUnchanged(benchmark::State& state)
{
    ScanDatabase fixture;
    finishTask(fixture.discovery.reconcile(scanTree()));
    for (auto _ : state) {
        const LibraryDiscoveryReport report = finishTask(fixture.discovery.reconcile(scanTree()));
        if (report.mediaAdded != 0)
            state.SkipWithError("an unchanged tree added media");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

void BM_FindBaseline(benchmark::State& state)
{
    const QString tree = scanTree();
    for (auto _ : state) {
        QProcess find;
        find.start(QStringLiteral("find"), {tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                            QStringLiteral("%s %T@\\n")});
        find.waitForFinished(-1);
        benchmark::DoNotOptimize(find.readAllStandardOutput().size());
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

void BM_ImportTree(benchmark::State& state)
{
    const QString tree = scanTree();
    ScanDatabase fixture;
    LibraryImportService importer(fixture.repository);
    QTemporaryDir target;
    for (auto _ : state) {
        state.PauseTiming();
        const QString root = target.filePath(QStringLiteral("Root"));
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        state.ResumeTiming();
        const Result<LibraryImportReport> report =
            finishTask(importer.importFolder(std::nullopt, root, LibraryImportMode::copy, tree));
        if (report.isFailure() || report.dataOrNull()->importedCount != kFolders * kFilesPerFolder)
            state.SkipWithError("the import did not copy every file");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

void BM_CpBaseline(benchmark::State& state)
{
    const QString tree = scanTree();
    QTemporaryDir target;
    for (auto _ : state) {
        state.PauseTiming();
        const QString root = target.filePath(QStringLiteral("Root"));
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        state.ResumeTiming();
        QProcess cp;
        cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), tree, root});
        cp.waitForFinished(-1);
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

} // namespace

BENCHMARK(BM_DiscoveryAllNew)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DiscoveryUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FindBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

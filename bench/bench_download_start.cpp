// Start to first progress: a download started through the start use case (checks, preflight, the
// record in a real database file, slot, monitor, contained yt-dlp) until its first progress reaches
// the progress registry, against the plain `yt-dlp --newline` command until its first progress
// line, on the same file from the same loopback server, alternating, in the same run.
#include "bridge/native_lib.h"
#include "core/database/app_database.h"
#include "core/storage/app_paths.h"
#include "features/downloads/data/datasources/file_integrity_service_impl.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "loopback_file_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// 256 shifted left by 20 is 268,435,456 bytes. main sizes the sparse file and tells the server its
// length with this one number, so the two can't disagree.
constexpr int64_t kFileSize = int64_t(256) << 20;

// Borrowed pointers to locals of main, which sets both before the benchmarks run. Nothing here
// frees them.
QTemporaryDir* workDir = nullptr;
tarvo::bench::LoopbackFileServer* server = nullptr;
QString ytDlp;
QString ffmpeg;

using tarvo::bench::median;

using tarvo::bench::spinUntil;

// Milliseconds until plain yt-dlp prints its first progress line; -1 on failure.
double plainFirstProgress()
{
    // plain.mp4 lies outside the save folder, so the two sides never write to the same output.
    return tarvo::bench::plainYtDlpFirstProgress(ytDlp, server->url(), workDir->filePath(QStringLiteral("plain.mp4")));
}

// The object graph is built once, outside the timed loop, so no round pays for opening the
// database. Locals are destroyed in reverse order: the registry is declared before the use case
// that gets its address, and so outlives it.
void BM_StartToFirstProgress(benchmark::State& state)
{
    tarvo::db::AppDatabase database(tarvo::db::AppDatabase::Options{.path = workDir->filePath(QStringLiteral("app.db"))});
    auto local = std::make_shared<tarvo::DownloadLocalDataSource>(database);
    tarvo::YtDlpDataSourceDependencies engineDeps;
    // The same yt-dlp path that the plain command runs, so both sides measure one executable.
    engineDeps.tools = tarvo::YtDlpTools::fixed(ytDlp, ffmpeg);
    auto engine = std::make_shared<tarvo::YtDlpDataSourceImpl>(std::move(engineDeps));
    const QString tool = ffmpeg;
    // The lookup answers every BinaryType with the ffmpeg path, which main has already checked is
    // not empty.
    auto integrity = std::make_shared<tarvo::FileIntegrityServiceImpl>(
        [tool](tarvo::BinaryType) -> QCoro::Task<std::optional<QString>> { co_return tool; });
    tarvo::DownloadRepositoryDependencies repositoryDeps;
    repositoryDeps.localDataSource = local;
    repositoryDeps.ytDlp = engine;
    repositoryDeps.fileIntegrity = integrity;
    auto repository = std::make_shared<tarvo::DownloadRepositoryImpl>(std::move(repositoryDeps));
    tarvo::DownloadProgressRegistry registry;
    tarvo::StartDownloadDependencies deps;
    deps.repository = repository;
    deps.ytDlp = engine;
    deps.fileIntegrity = integrity;
    deps.progressRegistry = &registry;
    tarvo::StartDownloadUseCase useCase(std::move(deps));
    const QString saveDir = workDir->filePath(QStringLiteral("save"));
    QDir().mkpath(saveDir);

    std::vector<double> plain, viaStart;
    int n = 0;
    for (auto _ : state) {
        // The plain run goes first in each round and is finished with before the start is timed,
        // so slow drift of the machine touches both samples alike.
        const double plainMs = plainFirstProgress();
        if (plainMs < 0) {
            state.SkipWithError("plain yt-dlp printed no progress");
            break;
        }
        plain.push_back(plainMs);

        // The request is filled in before the timer starts and so is not counted. The titles run
        // from "bench 1" upwards and differ in each round, while the URL stays the same.
        tarvo::StartDownloadRequest request;
        request.videoInfo.url = server->url();
        request.videoInfo.title = QStringLiteral("bench %1").arg(++n);
        request.quality = tarvo::Quality{.qualityText = QStringLiteral("Best"), .encryptedUrl = QStringLiteral("ytdlp:raw:best")};
        request.savePath = saveDir;
        QElapsedTimer timer;
        timer.start();
        // Stays empty until the coroutine has its answer, which is what the wait below polls for.
        // The lambda has a name because a coroutine reads its captures through the closure, which
        // a temporary would take away at the first suspension.
        std::optional<tarvo::Result<tarvo::DownloadEntity>> started;
        auto call = [&]() -> QCoro::Task<void> { started = co_await useCase.call(request); };
        QCoro::Task<void> calling = call();
        // The order of the two tests matters: after a timeout the optional is still empty and must
        // not be dereferenced. Past this point the result is a success, which the next step relies
        // on for the id.
        if (!spinUntil([&] { return started.has_value(); }, 60000) || started->isFailure()) {
            state.SkipWithError("the start failed");
            break;
        }
        const qint64 id = started->dataOrNull()->id;
        // The id is known only once the start has returned. Progress recorded before that is found
        // at the first look, so the time taken is that of the later of the two events.
        if (!spinUntil([&] { return registry.snapshotFor(id).has_value(); }, 60000)) {
            state.SkipWithError("the start reported no progress");
            break;
        }
        viaStart.push_back(double(timer.elapsed()));
        // Cancelling comes after the time is taken, so it is not in the sample. Waiting for the
        // monitor to end as well keeps this transfer from competing with the next round's plain
        // run.
        std::optional<tarvo::Result<void>> cancelled;
        auto cancel = [&]() -> QCoro::Task<void> { cancelled = co_await repository->cancelDownload(id); };
        QCoro::Task<void> cancelling = cancel();
        spinUntil([&] { return cancelled.has_value() && !useCase.isMonitoring(id); }, 60000);
    }
    // These counters are the result to read: the benchmark's own time per iteration also holds the
    // plain run and the cancel. Medians of 800 and 1000 ms give a ratio of 1.25; a plain median of
    // 0 gives 0 instead of a division by zero.
    state.counters["plain_first_progress_ms"] = median(plain);
    state.counters["start_first_progress_ms"] = median(viaStart);
    state.counters["ratio"] = median(plain) > 0 ? median(viaStart) / median(plain) : 0;
}

// Wall time, because the work is done largely in child processes and by waiting. With seven rounds
// the median is the fourth value in order.
BENCHMARK(BM_StartToFirstProgress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ytDlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ytDlp.isEmpty() || ffmpeg.isEmpty())
        return 1;
    // Declared before the server, so the folder and the served file are removed only after the
    // server is gone.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-bench-start-XXXXXX"));
    workDir = &dir;
    // Set before the benchmark builds its data sources, so that paths taken from the application
    // root fall inside the temporary folder.
    tarvo::AppPaths::overrideRoot(dir.filePath(QStringLiteral("app")));
    const QString source = dir.filePath(QStringLiteral("big.mp4"));
    if (!tarvo::bench::makeSparseFile(source, kFileSize))
        return 1;
    tarvo::bench::LoopbackFileServer loopback(source.toStdString(), kFileSize, QStringLiteral("big.mp4"), "video/mp4");
    server = &loopback;

    tarvo::bench::initNativeLibrary();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server = nullptr;
    return 0;
}

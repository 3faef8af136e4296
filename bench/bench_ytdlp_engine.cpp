// A 256 MiB file on loopback through the yt-dlp engine (contained process, progress parsing,
// workspace and promotion into the save folder) against the plain `yt-dlp -o` command on the same
// file from the same server, alternating, in the same run. Reports both medians and their ratio.
#include "bridge/native_lib.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "core/storage/app_paths.h"
#include "loopback_file_server.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int64_t kFileSize = int64_t(256) << 20;

// Both pointers borrow locals of main, which sets them before the benchmarks run and outlives
// their use.
QTemporaryDir* workDir = nullptr;
tarvo::bench::LoopbackFileServer* server = nullptr;
QString ytDlp;

using tarvo::bench::median;

// The time until the run reports its end, before the output is removed (the plain side is timed
// the same way); none when the download failed.
QCoro::Task<std::optional<double>> engineDownload(std::shared_ptr<tarvo::YtDlpDataSourceImpl> engine, QString saveDir,
                                                  qint64 id)
{
    QElapsedTimer timer;
    timer.start();
    tarvo::YtDlpDownloadRequest request;
    request.downloadId = id;
    request.url = server->url();
    request.outputDir = saveDir;
    request.outputTemplate = QStringLiteral("engine.%(ext)s");
    auto run = engine->downloadWithProgress(request);
    qint64 updates = 0;
    // Connected before start(), so no early update is missed. The count lives in the coroutine's
    // frame, which stays alive across the co_await.
    QObject::connect(run.get(), &tarvo::YtDlpDownloadRun::progress, [&updates](const tarvo::YtDlpProgress&) { ++updates; });
    run->start();
    // A run that already ended inside start() has emitted its signal, and waiting for it then
    // would never resume.
    if (!run->isFinished()) {
        auto finished = qCoro(run.get(), &tarvo::YtDlpDownloadRun::finished);
        co_await finished;
    }
    const double elapsed = double(timer.elapsed());
    const auto* done = std::get_if<tarvo::YtDlpDownloadComplete>(&*run->terminal());
    // Success needs the full size and at least one progress update, so a run whose progress was
    // never parsed does not count. The test of done comes first because it is null for any other
    // ending.
    const bool ok = done && QFileInfo(done->outputPath).size() == kFileSize && updates > 0;
    if (done)
        QFile::remove(done->outputPath);
    co_return ok ? std::optional(elapsed) : std::nullopt;
}

// Each iteration times one plain and one engine download with their own timers, so slow drift of
// the machine touches both sides alike. The benchmark's own time covers the pair.
void BM_EngineVsPlainYtDlp(benchmark::State& state)
{
    tarvo::YtDlpDataSourceDependencies deps;
    deps.tools = tarvo::YtDlpTools::fixed(ytDlp, std::nullopt);
    auto engine = std::make_shared<tarvo::YtDlpDataSourceImpl>(std::move(deps));
    const QString saveDir = workDir->filePath(QStringLiteral("save"));
    QDir().mkpath(saveDir);
    std::vector<double> plain, viaEngine;
    qint64 id = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        const QString output = workDir->filePath(QStringLiteral("plain.mp4"));
        // The user's yt-dlp configuration is kept out of the plain side, and "--" ends the options
        // so the link cannot be read as one.
        process.start(ytDlp, {QStringLiteral("--ignore-config"), QStringLiteral("-q"), QStringLiteral("-o"), output,
                              QStringLiteral("--"), server->url()});
        if (!process.waitForFinished(600000) || process.exitCode() != 0 || QFileInfo(output).size() != kFileSize) {
            state.SkipWithError("plain yt-dlp failed");
            break;
        }
        plain.push_back(double(timer.elapsed()));
        QFile::remove(output);

        // Blocks here while the event loop runs the coroutine to its end. Each download gets a
        // fresh id, starting at 1.
        const std::optional<double> engineTime = QCoro::waitFor(engineDownload(engine, saveDir, ++id));
        if (!engineTime) {
            state.SkipWithError("the engine's download failed");
            break;
        }
        viaEngine.push_back(*engineTime);
    }
    state.counters["plain_median_ms"] = median(plain);
    state.counters["engine_median_ms"] = median(viaEngine);
    // Above 1 the engine is slower: medians of 400 ms plain and 440 ms engine give 1.1. With no
    // plain samples the median is 0, and the guard avoids dividing by it.
    state.counters["ratio"] = median(plain) > 0 ? median(viaEngine) / median(plain) : 0;
    // Doubled because every iteration fetches the file twice.
    state.SetBytesProcessed(state.iterations() * kFileSize * 2);
}

// An odd count makes the median a measured run, the sixth of 11 in order. Real time is used
// because the downloading happens in child processes, which cost this thread little CPU time.
BENCHMARK(BM_EngineVsPlainYtDlp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(11);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ytDlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (ytDlp.isEmpty())
        return 1;
    // Declared before the server, so it is destroyed after it and the served file outlasts the
    // serving thread.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-bench-ytdlp-XXXXXX"));
    workDir = &dir;
    tarvo::AppPaths::overrideRoot(dir.filePath(QStringLiteral("app")));
    const QString source = dir.filePath(QStringLiteral("big.mp4"));
    if (!tarvo::bench::makeSparseFile(source, kFileSize))
        return 1;
    tarvo::bench::LoopbackFileServer loopback(source.toStdString(), kFileSize, QStringLiteral("big.mp4"), "video/mp4");
    server = &loopback;

    // Needs the application object above, since the library is located relative to the
    // executable's directory.
    tarvo::bench::initNativeLibrary();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server = nullptr;
    return 0;
}

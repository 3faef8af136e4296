// Link analysis of one MP4 on 127.0.0.1, in one run: the plain `yt-dlp -J`, a cold analysis through
// the engine and the use case, a warm hit of the in-memory cache, a hit of the file cache in a
// fresh instance, and loading a 100-entry history. The file is made by ffmpeg and served by
// Python's http.server from a temporary folder; nothing is kept.
#include "bridge/native_contained_process_gateway.h"
#include "bridge/native_lib.h"
#include "bridge/native_library.h"
#include "core/services/circuit_breaker_service.h"
#include "features/downloads/data/cache/extraction_cache.h"
#include "features/downloads/data/cache/extraction_cache_service.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

// Points at the QTemporaryDir on main's stack. main sets it before any benchmark runs, and the
// benchmarks dereference it without a check.
QTemporaryDir* workDir = nullptr;
// Holds the port chosen at run time, so main can fill it only after it has picked one for the
// server.
QString mediaUrl;
// Written by BM_ColdAnalysis and dereferenced by the three cache benchmarks, which therefore need
// a successful cold analysis earlier in the same run.
std::optional<tarvo::VideoInfo> analysed;

// Blocks the caller but keeps this thread's event loop turning, so process signals and coroutine
// resumptions that arrive on this thread can still complete the future.
template <class T>
T wait(QFuture<T> future)
{
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    // Connected before setFuture, so a future that finishes at once cannot emit the signal
    // unheard.
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // A future that is already done needs no loop. One that finishes between this check and exec()
    // still ends the loop, because the watcher delivers finished() through the event queue.
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

// Turns a coroutine task into a QFuture so that wait() can block on it. T has to be a real value,
// since it is stored with addResult; callers with a void task wrap it in one that returns bool.
template <class T>
T waitTask(QCoro::Task<T> task)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // The lambda captures nothing on purpose: the closure dies at the end of this statement while
    // the coroutine may still be suspended. Task and promise are passed as parameters, which live
    // in the coroutine frame until it ends.
    [](QCoro::Task<T> t, std::shared_ptr<QPromise<T>> p) -> QCoro::Task<> {
        p->addResult(co_await t);
        p->finish();
    }(std::move(task), promise);
    return wait(future);
}

// Stands in for the second extractor: it reports itself unavailable and completes the other calls
// immediately with empty values, so no gallery-dl process adds to the measured analysis.
class NoGalleryDl : public tarvo::GalleryDlDataSource {
public:
    QCoro::Task<bool> isAvailable() override { co_return false; }
    QCoro::Task<tarvo::GalleryDlInfo> extractInfo(QString, std::optional<QString>, std::optional<QString>,
                                                  std::optional<QString>) override
    {
        co_return {};
    }
    void rememberResolvedInfo(const QString&, const tarvo::GalleryDlInfo&, const std::optional<QString>&) override {}
    QCoro::Task<tarvo::GalleryDlInfo> resolveTikTokInfo(QString, std::optional<QString>) override { co_return {}; }
    QCoro::Task<tarvo::InstagramProfilePage> extractInstagramProfilePage(QString, std::optional<QString>,
                                                                         std::optional<QString>, int, int,
                                                                         std::optional<QString>) override
    {
        co_return {};
    }
    QCoro::Task<tarvo::GalleryDlFinalEvent> downloadWithProgress(tarvo::GalleryDlDownloadRequest,
                                                                 tarvo::GalleryDlProgressSink) override
    {
        co_return {};
    }
    QCoro::Task<void> cancelDownloadForPlan(QString, std::optional<QString>, QString) override { co_return; }
};

// Builds a new data source on each call, using the tools found on PATH. The caller passes the
// breaker so that the engine and the use case share one instance.
std::shared_ptr<tarvo::YtDlpDataSourceImpl> engine(const std::shared_ptr<tarvo::CircuitBreakerService>& breaker)
{
    tarvo::YtDlpDataSourceDependencies deps;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // findExecutable gives an empty string when nothing matches. For ffmpeg that becomes nullopt,
    // so the engine is told there is none instead of getting an empty path.
    deps.tools = tarvo::YtDlpTools::fixed(QStandardPaths::findExecutable(QStringLiteral("yt-dlp")),
                                          ffmpeg.isEmpty() ? std::nullopt : std::optional(ffmpeg),
                                          QStringLiteral("2023.03.04"));
    deps.processGateway = std::make_shared<tarvo::NativeContainedProcessGateway>();
    deps.circuitBreaker = breaker;
    deps.authTempDir = workDir->filePath(QStringLiteral("auth"));
    return std::make_shared<tarvo::YtDlpDataSourceImpl>(std::move(deps));
}

// The baseline: each iteration pays for a whole yt-dlp process, including interpreter start-up,
// and does not parse the JSON it prints.
void BM_PlainYtDlpJson(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess ytDlp;
        // The "--" ends option parsing, so the URL can only be read as a positional argument.
        ytDlp.start(QStringLiteral("yt-dlp"), {QStringLiteral("-J"), QStringLiteral("--"), mediaUrl});
        ytDlp.waitForFinished(60000);
        if (ytDlp.exitCode() != 0)
            state.SkipWithError("yt-dlp -J failed");
    }
}

// Breaker, engine and use case are rebuilt in each iteration, so nothing held in these objects
// carries over from one analysis to the next.
void BM_ColdAnalysis(benchmark::State& state)
{
    for (auto _ : state) {
        auto breaker = std::make_shared<tarvo::CircuitBreakerService>();
        tarvo::ExtractVideoInfoUseCase useCase(engine(breaker), std::make_shared<NoGalleryDl>(), breaker, {});
        const tarvo::Result<tarvo::VideoInfo> result = wait(useCase.call(mediaUrl));
        if (!result.isSuccess()) {
            state.SkipWithError("analysis failed");
            // SkipWithError does not leave a range-based loop by itself, and the dereference below
            // needs a result that holds data.
            break;
        }
        analysed = *result.dataOrNull();
    }
}

// The entry is stored once before the loop, so only the lookup is timed.
void BM_WarmMemoryCacheHit(benchmark::State& state)
{
    auto store = std::make_shared<tarvo::ExtractionCacheFileStore>(workDir->filePath(QStringLiteral("memory/cache.json")));
    tarvo::ExtractionCache cache(store);
    waitTask(cache.set(mediaUrl, *analysed));
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getEntry(mediaUrl));
}

void BM_FileCacheHitFreshInstance(benchmark::State& state)
{
    const QString folder = workDir->filePath(QStringLiteral("files"));
    // The closure captures by reference, which holds because it lives until the end of this full
    // expression and waitTask returns only after the coroutine has finished. The writer is local
    // to the coroutine, so it is gone before the first reader is built.
    waitTask([&]() -> QCoro::Task<bool> {
        tarvo::ExtractionCacheService writer(folder);
        co_await writer.put(mediaUrl, *analysed);
        co_return true;
    }());
    for (auto _ : state) {
        // Built inside the loop so that no reader can answer from what an earlier one loaded; its
        // construction is part of the measured time.
        tarvo::ExtractionCacheService reader(folder);
        if (!waitTask(reader.getEntry(mediaUrl)))
            state.SkipWithError("file cache missed");
    }
}

void BM_LoadHundredEntryHistory(benchmark::State& state)
{
    const QString path = workDir->filePath(QStringLiteral("history/cache.json"));
    {
        // The inner scope destroys the filling cache before timing starts. The URLs end in ?n=0 to
        // ?n=99, which gives 100 distinct keys for the same video info.
        tarvo::ExtractionCache cache(std::make_shared<tarvo::ExtractionCacheFileStore>(path));
        for (int i = 0; i < 100; ++i)
            waitTask(cache.set(mediaUrl + QStringLiteral("?n=%1").arg(i), *analysed));
    }
    for (auto _ : state) {
        tarvo::ExtractionCache cache(std::make_shared<tarvo::ExtractionCacheFileStore>(path));
        waitTask([&]() -> QCoro::Task<bool> {
            co_await cache.initialize();
            co_return true;
        }());
        // Guards the measurement: a load that dropped or merged entries would look faster than it
        // is.
        if (cache.getHistory().size() != 100)
            state.SkipWithError("history incomplete");
    }
}

// Benchmarks run in the order they are registered, so the cold analysis must stay ahead of the
// three that read its result. Real time is used where work happens in child processes or behind
// the event loop, which this thread's CPU time would miss.
BENCHMARK(BM_PlainYtDlpJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ColdAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WarmMemoryCacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileCacheHitFreshInstance)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoadHundredEntryHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Prepares the native library, the clip and the server in turn, then runs the benchmarks, which
// rely on all three.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    workDir = &dir;
    // The library is located relative to the executable, not the current directory.
    // canonicalFilePath gives an empty string if the file does not exist.
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/libnative.so"));
    QCoro::waitFor(tarvo::NativeLib::instance().init(tarvo::NativeExternalLibrary::open(QFileInfo(library).canonicalFilePath())));

    QProcess ffmpeg;
    // Both inputs are generated by lavfi, a five-second test picture and a tone, so no sample file
    // is needed.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=duration=5:size=640x360:rate=25"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("sine=duration=5"), QStringLiteral("-shortest"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  dir.filePath(QStringLiteral("clip.mp4"))});
    ffmpeg.waitForFinished(120000);

    QTcpServer probe;
    // Port 0 lets the system pick a free port; it is read back and released so that the Python
    // server can bind it.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.setWorkingDirectory(dir.path());
    server.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                                             QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    server.waitForStarted();
    // waitForStarted only says that the process runs, not that it is listening, so this pause
    // gives Python time to bind the port.
    QThread::msleep(500);
    mediaUrl = QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(port);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.terminate();
    server.waitForFinished();
    return 0;
}

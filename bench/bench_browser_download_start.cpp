// A click on a sniffed media file in the browser to its download's first progress: the pick goes
// through the program's own browser wiring (the download flow the browser destination composes,
// over the root provider container: analysis slot, analysis, decision, start, queue, monitor,
// contained yt-dlp) until the first progress reaches the progress registry, against the plain
// `yt-dlp --newline` command on the same file until its first progress line. Both fetch the same
// throttled file from the same loopback server, alternating, in the same run, inside a network
// namespace of their own.
#include "bridge/native_lib.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_paths.h"
#include "features/browser/presentation/browser_screen/browser_download_controller.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "loopback_file_server.h"
#include "offline_namespace.h"
#include "shell/browser_composition.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int64_t kPickedFileSize = int64_t(64) << 20;
// Slow enough that neither side finishes before its first progress report.
constexpr int64_t kPickedBytesPerSecond = int64_t(16) << 20;
constexpr const char* kBrowserBenchInside = "TARVO_BENCH_BROWSER_INSIDE";

QTemporaryDir* pickedWorkDir = nullptr;
tarvo::bench::LoopbackFileServer* pickedServer = nullptr;
QString pickedYtDlp;

// A fresh address per run: neither side may reuse an earlier analysis or a file already there.
QString pickedFileFor(int run) { return pickedServer->url() + QStringLiteral("?run=%1").arg(run); }

void BM_BrowserPickToFirstProgress(benchmark::State& state)
{
    tarvo::ProviderContainer container;
    // Not shown: the web engine is never opened; the pick reaches the flow as the panel's click does.
    std::unique_ptr<QWidget> destination(tarvo::makeBrowserDestination(container, nullptr));
    auto* flow = destination ? destination->findChild<tarvo::BrowserDownloadController*>() : nullptr;
    if (!flow) {
        state.SkipWithError("the browser destination has no download flow");
        return;
    }
    const tarvo::DownloadProgressSource& registry = container.read(tarvo::downloadProgressRegistryProvider);
    std::shared_ptr<tarvo::DownloadRepository> repository = container.readShared(tarvo::downloadRepositoryProvider);
    const QString page = pickedServer->url().section(u'/', 0, 2) + QStringLiteral("/watch");

    std::vector<double> plain, viaBrowser;
    int run = 0;
    for (auto _ : state) {
        ++run;
        const double plainMs = tarvo::bench::plainYtDlpFirstProgress(pickedYtDlp, pickedFileFor(run * 2),
                                                                     pickedWorkDir->filePath(QStringLiteral("plain.mp4")));
        if (plainMs < 0) {
            state.SkipWithError("plain yt-dlp printed no progress");
            break;
        }
        plain.push_back(plainMs);

        const QString file = pickedFileFor(run * 2 + 1);
        QElapsedTimer timer;
        timer.start();
        bool accepted = false;
        QCoro::connect(flow->onBrowserDownloadTarget({file, page, QStringLiteral("Picked clip"), std::nullopt, true, false}), flow,
                       [&](bool taken) { accepted = taken; });
        std::optional<qint64> id;
        const auto firstProgress = [&] {
            if (!id)
                for (const tarvo::DownloadEntity& download : container.read(tarvo::downloadsNotifierProvider).state().downloads)
                    if (download.url == file)
                        id = download.id;
            if (!id)
                return false;
            const std::optional<tarvo::DownloadProgressSnapshot> snapshot = registry.snapshotFor(*id);
            return snapshot && snapshot->downloadedBytes > 0;
        };
        if (!tarvo::bench::spinUntil(firstProgress, 90000)) {
            state.SkipWithError(!accepted ? "the pick was refused" : !id ? "the pick created no download" : "the download reported no progress");
            break;
        }
        viaBrowser.push_back(double(timer.elapsed()));
        std::optional<tarvo::Result<void>> cancelled;
        auto cancel = [&]() -> QCoro::Task<void> { cancelled = co_await repository->cancelDownload(*id); };
        QCoro::Task<void> cancelling = cancel();
        tarvo::bench::spinUntil([&] { return cancelled.has_value(); }, 60000);
        // The slot is free again before the next pick.
        tarvo::bench::spinUntil([&] { return !flow->isShowingDialog(); }, 60000);
    }
    state.counters["plain_first_progress_ms"] = tarvo::bench::median(plain);
    state.counters["browser_first_progress_ms"] = tarvo::bench::median(viaBrowser);
    state.counters["ratio"] =
        tarvo::bench::median(plain) > 0 ? tarvo::bench::median(viaBrowser) / tarvo::bench::median(plain) : 0;
}

BENCHMARK(BM_BrowserPickToFirstProgress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet(kBrowserBenchInside)) {
        QCoreApplication outer(argc, argv);
        return tarvo::bench::runInOfflineNamespace(argc, argv, kBrowserBenchInside);
    }
    QApplication app(argc, argv);
    pickedYtDlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (pickedYtDlp.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        return 1;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-bench-browser-work-XXXXXX"));
    pickedWorkDir = &dir;
    tarvo::AppPaths::overrideRoot(dir.filePath(QStringLiteral("app")));
    const QString source = dir.filePath(QStringLiteral("picked.mp4"));
    if (!tarvo::bench::makeSparseFile(source, kPickedFileSize))
        return 1;
    tarvo::bench::LoopbackFileServer loopback(source.toStdString(), kPickedFileSize, QStringLiteral("picked.mp4"), "video/mp4",
                                              kPickedBytesPerSecond);
    pickedServer = &loopback;
    tarvo::bench::initNativeLibrary();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pickedServer = nullptr;
    return 0;
}

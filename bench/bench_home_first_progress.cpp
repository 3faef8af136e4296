// Link to first progress on the home screen: a link put into the home field and started through
// the program's own wiring (the home screen the shell mounts, over the root provider container:
// analysis, decision, start, queue, monitor, contained yt-dlp) until the first progress of its
// download reaches the progress registry, against the plain `yt-dlp --newline` command on the same
// link until its first progress line. Both fetch the same throttled file from the same loopback
// server, alternating, in the same run.
//
// The benchmark runs itself again in a network namespace of its own (only loopback up) with a
// temporary HOME, so nothing the program's services send can leave the machine.
#include "bridge/native_lib.h"
#include "core/providers/provider_container.h"
#include "core/storage/app_paths.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/home/presentation/home/home_screen.h"
#include "loopback_file_server.h"
#include "offline_namespace.h"
#include "shell/home_screen_composition.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int64_t kFileSize = int64_t(64) << 20;
// Slow enough that neither side finishes before its first progress report.
constexpr int64_t kBytesPerSecond = int64_t(16) << 20;
constexpr const char* kInside = "TARVO_BENCH_HOME_INSIDE";

QTemporaryDir* workDir = nullptr;
tarvo::bench::LoopbackFileServer* server = nullptr;
QString ytDlp;

using tarvo::bench::median;

using tarvo::bench::spinUntil;

// A fresh link per run: neither side may reuse an earlier analysis or a file already there.
QString linkFor(int run) { return server->url() + QStringLiteral("?run=%1").arg(run); }

double plainFirstProgress(const QString& link)
{
    return tarvo::bench::plainYtDlpFirstProgress(ytDlp, link, workDir->filePath(QStringLiteral("plain.mp4")));
}

void BM_HomeLinkToFirstProgress(benchmark::State& state)
{
    tarvo::ProviderContainer container;
    const tarvo::HomeDestinationFactory& factory = container.read(tarvo::homeDestinationFactoryProvider);
    std::unique_ptr<tarvo::HomeDestination> destination(factory.create(container, nullptr));
    auto* home = qobject_cast<tarvo::HomeScreen*>(destination.get());
    if (!home) {
        state.SkipWithError("the program's home destination is not the home screen");
        return;
    }
    home->resize(1100, 700);
    home->show();
    const tarvo::DownloadProgressSource& registry = container.read(tarvo::downloadProgressRegistryProvider);
    std::shared_ptr<tarvo::DownloadRepository> repository = container.readShared(tarvo::downloadRepositoryProvider);

    std::vector<double> plain, viaHome;
    int run = 0;
    for (auto _ : state) {
        ++run;
        const double plainMs = plainFirstProgress(linkFor(run * 2));
        if (plainMs < 0) {
            state.SkipWithError("plain yt-dlp printed no progress");
            break;
        }
        plain.push_back(plainMs);

        const QString link = linkFor(run * 2 + 1);
        QElapsedTimer timer;
        timer.start();
        bool roadDone = false;
        QCoro::connect(home->setUrlAndStart(link), home, [&] { roadDone = true; });
        // The download of this link, once the road has created it.
        std::optional<qint64> id;
        const auto firstProgress = [&] {
            if (!id) {
                for (const tarvo::DownloadEntity& download : container.read(tarvo::downloadsNotifierProvider).state().downloads)
                    if (download.url == link)
                        id = download.id;
            }
            if (!id)
                return roadDone && false;
            const std::optional<tarvo::DownloadProgressSnapshot> snapshot = registry.snapshotFor(*id);
            return snapshot && snapshot->downloadedBytes > 0;
        };
        if (!spinUntil(firstProgress, 90000)) {
            state.SkipWithError(roadDone && !id ? "the home road created no download" : "the download reported no progress");
            break;
        }
        viaHome.push_back(double(timer.elapsed()));
        spinUntil([&] { return roadDone; }, 60000);
        std::optional<tarvo::Result<void>> cancelled;
        auto cancel = [&]() -> QCoro::Task<void> { cancelled = co_await repository->cancelDownload(*id); };
        QCoro::Task<void> cancelling = cancel();
        spinUntil([&] { return cancelled.has_value(); }, 60000);
    }
    state.counters["plain_first_progress_ms"] = median(plain);
    state.counters["home_first_progress_ms"] = median(viaHome);
    state.counters["ratio"] = median(plain) > 0 ? median(viaHome) / median(plain) : 0;
}

BENCHMARK(BM_HomeLinkToFirstProgress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet(kInside)) {
        QCoreApplication outer(argc, argv);
        return tarvo::bench::runInOfflineNamespace(argc, argv, kInside);
    }
    QApplication app(argc, argv);
    ytDlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (ytDlp.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        return 1;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-bench-home-work-XXXXXX"));
    workDir = &dir;
    tarvo::AppPaths::overrideRoot(dir.filePath(QStringLiteral("app")));
    const QString source = dir.filePath(QStringLiteral("big.mp4"));
    if (!tarvo::bench::makeSparseFile(source, kFileSize))
        return 1;
    tarvo::bench::LoopbackFileServer loopback(source.toStdString(), kFileSize, QStringLiteral("big.mp4"), "video/mp4",
                                              kBytesPerSecond);
    server = &loopback;
    tarvo::bench::initNativeLibrary();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server = nullptr;
    return 0;
}

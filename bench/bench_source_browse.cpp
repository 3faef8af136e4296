// Probe to first page: the source coordinator over the program's own adapters (article read,
// native yt-dlp listing of a 21-item range) on a page of three videos and on a page listing 1,000,
// against the plain `yt-dlp -J --flat-playlist --playlist-items 1:21` on the same page from the
// same server, alternating, in the same run. Reports both medians and their ratio.
#include "core/storage/app_paths.h"
#include "features/downloads/data/datasources/article_reader.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/source_analysis/data/source_browse_adapter_set.h"
#include "features/youtube_playlist/data/youtube_playlist_repository.h"
#include "bench_await.h"
#include "loopback_file_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Each iteration lists the same local page twice, first with a plain yt-dlp process and then with
// a newly created coordinator, and stores the two elapsed times separately. The framework's own
// time covers both halves, so the comparison is read from the counters set after the loop. main
// fills the two globals before any benchmark runs, and workDir points at an object on main's
// stack, so it is valid only until main returns.
QTemporaryDir* workDir = nullptr;
QString ytDlp;

using tarvo::bench::median;

// A page of `count` videos, served for every request (neither side fetches the media).
std::unique_ptr<tarvo::bench::LoopbackFileServer> pageServer(int count)
{
    QByteArray html = "<html><head><title>Clips</title></head><body>";
    for (int i = 1; i <= count; ++i)
        html += "<video src=\"/media/clip" + QByteArray::number(i) + ".mp4\"></video>";
    html += "</body></html>";
    const QString path = workDir->filePath(QStringLiteral("page-%1.html").arg(count));
    QFile file(path);
    // A short write counts as a failure too. The null result makes the benchmark skip itself.
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
        return nullptr;
    // Closing flushes the buffered page to disk before the server is given its path.
    file.close();
    return std::make_unique<tarvo::bench::LoopbackFileServer>(path.toStdString(), html.size(), QStringLiteral("page"),
                                                              "text/html");
}

void BM_ProbeVsPlainFlatListing(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::unique_ptr<tarvo::bench::LoopbackFileServer> server = pageServer(count);
    if (!server) {
        state.SkipWithError("the page could not be written");
        return;
    }
    tarvo::YtDlpDataSourceDependencies deps;
    deps.tools = tarvo::YtDlpTools::fixed(ytDlp, std::nullopt);
    auto engine = std::make_shared<tarvo::YtDlpDataSourceImpl>(std::move(deps));
    auto playlists = std::make_shared<tarvo::YouTubePlaylistRepository>(ytDlp, std::nullopt, std::nullopt);
    tarvo::SourceBrowseServiceSet services;
    services.fetchPlaylist = playlists->fetcher();
    // Capturing the shared pointer by value keeps the engine alive for as long as the callback
    // exists.
    services.extractSingle = [engine](QString url) { return engine->extractInfo(std::move(url)); };
    services.loadArticle = [](QString url, std::optional<QString> proxy) {
        return tarvo::loadArticleVisualMetadata(std::move(url), std::move(proxy));
    };
    const std::shared_ptr<tarvo::SourceProbeCoordinatorFactory> factory = tarvo::makeSourceProbeCoordinatorFactory(services);
    std::vector<double> plain, probed;
    for (auto _ : state) {
        QElapsedTimer timer;
        // Started before the process is launched, so the plain side includes yt-dlp's start-up.
        timer.start();
        QProcess process;
        // The user's own yt-dlp configuration is ignored so that it cannot alter the baseline, and
        // the bare double dash ends the options before the URL.
        process.start(ytDlp, {QStringLiteral("--ignore-config"), QStringLiteral("-J"), QStringLiteral("--flat-playlist"),
                              QStringLiteral("--playlist-items"), QStringLiteral("1:21"), QStringLiteral("--"), server->url()});
        // The wait allows five minutes. SkipWithError does not leave the loop by itself, hence the
        // break.
        if (!process.waitForFinished(300000) || process.exitCode() != 0) {
            state.SkipWithError("plain yt-dlp failed");
            break;
        }
        plain.push_back(double(timer.elapsed()));

        timer.restart();
        // A new coordinator for each iteration carries no state of its own over from the last
        // probe, though the factory is shared.
        const tarvo::SourceProbeOutcome outcome = tarvo::bench::finishTask(factory->create()->probe(server->url()));
        // The state is tested first, so the result is read only once resolved. The 3-video page
        // must give 3 entries and the 1,000-video page 20.
        if (outcome.state() != tarvo::SourceProbeState::resolved
            || outcome.result()->page.entries.size() != std::min(count, 20)) {
            state.SkipWithError("the probe did not list the first page");
            break;
        }
        probed.push_back(double(timer.elapsed()));
    }
    state.counters["plain_median_ms"] = median(plain);
    state.counters["probe_median_ms"] = median(probed);
    // Below 1 the probe was faster: medians of 400 and 800 ms give 0.5. A plain median of 0 yields
    // 0 instead of a division by zero.
    state.counters["ratio"] = median(plain) > 0 ? median(probed) / median(plain) : 0;
}

// Seven fixed iterations make the median the fourth sorted time. Real time is used because much of
// the work happens in a child process, outside this one's CPU time.
BENCHMARK(BM_ProbeVsPlainFlatListing)->Arg(3)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ytDlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (ytDlp.isEmpty())
        return 1;
    // Declared in main so that the folder outlasts the benchmarks and is removed on return.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-bench-browse-XXXXXX"));
    workDir = &dir;
    // Set before any benchmark builds its adapters, so that paths taken from AppPaths fall inside
    // the temporary folder.
    tarvo::AppPaths::overrideRoot(dir.filePath(QStringLiteral("app")));
    tarvo::bench::initNativeLibrary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

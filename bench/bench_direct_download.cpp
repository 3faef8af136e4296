// A 1 GiB direct download on loopback: the native library's direct-download job (through the real
// bridge) against the curl command on the same file, served by the same small server, in the same
// run. The file is made sparse in the temporary folder and removed at the end; nothing is kept.
#include "bridge/native_download_operations.h"
#include "loopback_file_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// 1,073,741,824 bytes. It is the size of the served file and also the size each finished download
// must have.
constexpr int64_t kFileSize = int64_t(1) << 30;

// Both point at locals of main and are set before the benchmarks run.
QTemporaryDir* workDir = nullptr;
tarvo::bench::LoopbackFileServer* server = nullptr;

void BM_NativeDirectDownload(benchmark::State& state)
{
    // Static, so the number keeps rising if the library calls this function again and no download
    // id is used twice.
    static int run = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("bench-%1").arg(++run);
        const QString output = workDir->filePath(QStringLiteral("native.bin"));
        QCoro::waitFor(tarvo::downloadStart(id, server->url(), output, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt));
        tarvo::DownloadProgressDto progress;
        // downloadStart does not wait for the file, so the end is found by asking every 5 ms,
        // which can add about that much to the time. A status other than these two ends the loop,
        // failures included.
        do {
            QThread::msleep(5);
            progress = QCoro::waitFor(tarvo::downloadGetProgress(id));
        } while (progress.status == QLatin1String("downloading") || progress.status == QLatin1String("queued"));
        // The size is checked as well as the status, so a short file does not pass as a fast
        // download.
        if (progress.status != QLatin1String("completed") || QFileInfo(output).size() != kFileSize)
            state.SkipWithError(qPrintable(QStringLiteral("native download ended as ") + progress.status));
        QCoro::waitFor(tarvo::downloadCleanup(id));
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_CurlCommand(benchmark::State& state)
{
    for (auto _ : state) {
        const QString output = workDir->filePath(QStringLiteral("curl.bin"));
        QProcess curl;
        // The -f option makes an HTTP error a non-zero exit code; without it an error page would
        // be saved as if it were the file. Starting the process is part of the time.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), output,
                                            server->url()});
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0 || QFileInfo(output).size() != kFileSize)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

// Wall time is used because the transfer runs outside the benchmark's thread, whose CPU time would
// miss most of it.
BENCHMARK(BM_NativeDirectDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-bench-direct-XXXXXX"));
    workDir = &dir;
    const QString source = dir.filePath(QStringLiteral("big.bin"));
    if (!tarvo::bench::makeSparseFile(source, kFileSize))
        return 1;
    tarvo::bench::LoopbackFileServer loopback(source.toStdString(), kFileSize, QStringLiteral("big.bin"));
    server = &loopback;

    tarvo::bench::initNativeLibrary();
    // The manager belongs to the native library, so the library is initialised first.
    QCoro::waitFor(tarvo::downloadManagerInit(10));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server = nullptr;
    return 0;
}

// A 1 GiB direct download on loopback: the native library's direct-download job (through the real
// bridge) against the curl command on the same file, served by the same small server, in the same
// run. The file is made sparse in the temporary folder and removed at the end; nothing is kept.
#include "bridge/native_download_operations.h"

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

constexpr int64_t kFileSize = int64_t(1) << 30;

// Serves one file to every GET on 127.0.0.1, one connection at a time, with sendfile.
class LoopbackFileServer {
public:
    explicit LoopbackFileServer(std::string path) : m_path(std::move(path))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackFileServer()
    {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/big.bin").arg(m_port); }

private:
    void serve()
    {
        while (!m_stopping) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            char request[8192];
            size_t got = 0;
            while (got < sizeof request) {
                const ssize_t n = ::recv(client, request + got, sizeof request - got, 0);
                if (n <= 0)
                    break;
                got += size_t(n);
                if (std::string_view(request, got).find("\r\n\r\n") != std::string_view::npos)
                    break;
            }
            const int file = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                       std::to_string(kFileSize) + "\r\nConnection: close\r\n\r\n";
            if (file >= 0 && ::send(client, header.data(), header.size(), MSG_NOSIGNAL) == ssize_t(header.size())) {
                off_t offset = 0;
                while (offset < kFileSize) {
                    if (::sendfile(client, file, &offset, size_t(kFileSize - offset)) <= 0)
                        break;
                }
            }
            if (file >= 0)
                ::close(file);
            ::close(client);
        }
    }

    std::string m_path;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

QTemporaryDir* workDir = nullptr;
LoopbackFileServer* server = nullptr;

void BM_NativeDirectDownload(benchmark::State& state)
{
    static int run = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("bench-%1").arg(++run);
        const QString output = workDir->filePath(QStringLiteral("native.bin"));
        QCoro::waitFor(tarvo::downloadStart(id, server->url(), output, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt));
        tarvo::DownloadProgressDto progress;
        do {
            QThread::msleep(5);
            progress = QCoro::waitFor(tarvo::downloadGetProgress(id));
        } while (progress.status == QLatin1String("downloading") || progress.status == QLatin1String("queued"));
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
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), output,
                                            server->url()});
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0 || QFileInfo(output).size() != kFileSize)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

BENCHMARK(BM_NativeDirectDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-bench-direct-XXXXXX"));
    workDir = &dir;
    // Sparse: no disk is used for the source, and reading it costs no disk time for either side.
    const QString source = dir.filePath(QStringLiteral("big.bin"));
    const int fd = ::open(source.toLocal8Bit().constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, kFileSize) != 0)
        return 1;
    ::close(fd);
    LoopbackFileServer loopback(source.toStdString());
    server = &loopback;

    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/libnative.so"));
    QCoro::waitFor(tarvo::NativeLib::instance().init(tarvo::NativeExternalLibrary::open(QFileInfo(library).canonicalFilePath())));
    QCoro::waitFor(tarvo::downloadManagerInit(10));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server = nullptr;
    return 0;
}

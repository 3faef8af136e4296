#pragma once
// What the download benchmarks share: a file server on 127.0.0.1 (every GET gets the whole file,
// one connection at a time, sent with sendfile, so the server costs the measured client as little
// as it can), the sparse source file it serves, the native library and the median of the runs.

#include "bridge/native_lib.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarvo::bench {

// Sparse: the source costs no disk, and reading it costs no disk time for either side.
inline bool makeSparseFile(const QString& path, int64_t size)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    const bool made = fd >= 0 && ::ftruncate(fd, size) == 0;
    if (fd >= 0)
        ::close(fd);
    return made;
}

// The native library built beside the benchmarks.
inline void initNativeLibrary()
{
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/libnative.so"));
    QCoro::waitFor(NativeLib::instance().init(NativeExternalLibrary::open(QFileInfo(library).canonicalFilePath())));
}

// Runs the event loop until the condition holds or the time is up.
inline bool spinUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// Milliseconds until the plain `yt-dlp --newline` prints its first progress line for the link
// (saving to `output`, removed again); -1 on failure.
inline double plainYtDlpFirstProgress(const QString& ytDlp, const QString& link, const QString& output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(ytDlp, {QStringLiteral("--ignore-config"), QStringLiteral("--newline"), QStringLiteral("-o"), output,
                          QStringLiteral("--"), link});
    double elapsed = -1;
    QByteArray pending;
    spinUntil([&] {
        pending += process.readAll();
        for (const QByteArray& line : pending.split('\n'))
            if (line.startsWith("[download]") && line.contains('%')) {
                elapsed = double(timer.elapsed());
                return true;
            }
        return process.state() == QProcess::NotRunning;
    }, 60000);
    process.kill();
    process.waitForFinished(10000);
    QFile::remove(output + QStringLiteral(".part"));
    QFile::remove(output);
    return elapsed;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

class LoopbackFileServer {
public:
    // A rate above 0 throttles each response to about that many bytes per second.
    LoopbackFileServer(std::string path, int64_t size, QString name, std::string contentType = "application/octet-stream",
                       int64_t bytesPerSecond = 0)
        : m_path(std::move(path)), m_size(size), m_name(std::move(name)), m_contentType(std::move(contentType)),
          m_bytesPerSecond(bytesPerSecond)
    {
        // A client may hang up early (yt-dlp's probe reads a few bytes): sendfile would then raise
        // SIGPIPE and end the benchmark.
        ::signal(SIGPIPE, SIG_IGN);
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
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(m_name); }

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
            const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType + "\r\nContent-Length: " +
                                       std::to_string(m_size) + "\r\nConnection: close\r\n\r\n";
            if (file >= 0 && ::send(client, header.data(), header.size(), MSG_NOSIGNAL) == ssize_t(header.size())) {
                off_t offset = 0;
                // Throttled: a twentieth of the rate every 50 ms.
                const int64_t slice = m_bytesPerSecond > 0 ? std::max<int64_t>(m_bytesPerSecond / 20, 1) : m_size;
                while (offset < m_size && !m_stopping) {
                    const off_t before = offset;
                    if (::sendfile(client, file, &offset, size_t(std::min<int64_t>(slice, m_size - offset))) <= 0)
                        break;
                    if (m_bytesPerSecond > 0 && offset - before >= slice)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            if (file >= 0)
                ::close(file);
            ::close(client);
        }
    }

    std::string m_path;
    int64_t m_size;
    QString m_name;
    std::string m_contentType;
    int64_t m_bytesPerSecond = 0;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace tarvo::bench

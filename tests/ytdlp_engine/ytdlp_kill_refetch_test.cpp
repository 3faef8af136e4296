// yt-dlp run with the download arguments of the program, killed three times in the middle of a
// throttled 20 MB download and started again each time: what the server sent beyond what reached
// the file (fetched again by the next run) stays within 1 MiB per kill, whatever the speed.
#include "features/downloads/data/datasources/yt_dlp_arguments.h"
#include "features/downloads/domain/entities/yt_dlp_download_request.h"

#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using namespace tarvo;

// Serves one file with ranges at a fixed rate and counts the bytes that ranged responses (the
// download's own requests) handed to the connection: what the network carried whether or not
// the client kept it.
class CountingFileServer {
public:
    CountingFileServer(QByteArray body, qint64 bytesPerSecond) : m_body(std::move(body)), m_rate(bytesPerSecond)
    {
        // The handlers run in the thread that owns the server, so nothing is accepted or sent
        // unless the test keeps its event loop turning. One signal may stand for several waiting
        // connections, hence the loop that drains them.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(m_server.serverPort()); }
    qint64 sent() const { return *m_sent; }
    int open() const { return *m_open; }

private:
    void serve(QTcpSocket* socket)
    {
        auto request = std::make_shared<QByteArray>();
        ++*m_open;
        // The lambda holds its own share of the counter. Sockets are children of m_server, which
        // is destroyed after the members declared below it, so their destroyed signal can fire
        // when m_open itself is already gone.
        QObject::connect(socket, &QObject::destroyed, [open = m_open] { --*open; });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            // A request may arrive in several reads, so nothing is answered before the blank line
            // that ends the headers. The \x01 byte appended below marks the request as answered
            // and keeps later input from starting a second response.
            if (!request->contains("\r\n\r\n") || request->contains("\x01"))
                return;
            request->append('\x01'); // answered
            qint64 first = 0;
            qint64 last = m_body.size() - 1;
            static const QRegularExpression range(QStringLiteral("Range: bytes=(\\d+)-(\\d*)"),
                                                  QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = range.match(QString::fromLatin1(*request));
            QByteArray head;
            // Both ends of a range are inclusive. For the 20,000,000 byte body, "bytes=1000-"
            // gives first 1000 and last 19,999,999, so Content-Length is 19,999,000; an end past
            // the body is cut to its last byte.
            if (m.hasMatch()) {
                first = m.captured(1).toLongLong();
                if (!m.captured(2).isEmpty())
                    last = std::min(last, m.captured(2).toLongLong());
                head = QByteArrayLiteral("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes ") + QByteArray::number(first) +
                       '-' + QByteArray::number(last) + '/' + QByteArray::number(m_body.size()) + "\r\n";
            } else {
                head = QByteArrayLiteral("HTTP/1.1 200 OK\r\n");
            }
            head += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(last - first + 1) + "\r\n\r\n";
            socket->write(head);
            auto next = std::make_shared<qint64>(first);
            // As a child of the socket the timer dies with it, so a killed client stops its own
            // response and the count no longer grows.
            auto* timer = new QTimer(socket);
            constexpr int kTicksPerSecond = 50;
            const bool counted = m.hasMatch();
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, next, last, timer, counted] {
                // Only what the connection has taken is counted; a full buffer holds the rest back.
                if (socket->bytesToWrite() > 0)
                    return;
                // At 4 MiB per second and 50 ticks, a piece is 83,886 bytes, and the last one is
                // shorter. A skipped tick is not made up later, so the rate is a ceiling.
                const qint64 piece = std::min<qint64>(m_rate / kTicksPerSecond, last + 1 - *next);
                if (piece <= 0) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                const qint64 written = socket->write(m_body.constData() + *next, piece);
                if (written > 0) {
                    *next += written;
                    // A response to a request without a Range header is sent at the same pace but
                    // adds nothing to the total.
                    if (counted)
                        *m_sent += written;
                }
            });
            timer->start(1000 / kTicksPerSecond);
        });
    }

    QTcpServer m_server;
    QByteArray m_body;
    qint64 m_rate;
    std::shared_ptr<qint64> m_sent = std::make_shared<qint64>(0);
    std::shared_ptr<int> m_open = std::make_shared<int>(0);
};

using YtDlpKillRefetch = test::TempEnvTest;

TEST_F(YtDlpKillRefetch, EachKillOfAThrottledDownloadCostsAtMostAMebibyteFetchedAgain)
{
    const QString ytDlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (ytDlp.isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed";
    constexpr qint64 kSize = 20 * 1000 * 1000;
    constexpr qint64 kMiB = 1024 * 1024;
    QByteArray body(kSize, Qt::Uninitialized);
    QRandomGenerator generator(7);
    // The buffer starts uninitialized, so the fill must cover it fully: 5,000,000 words of four
    // bytes are exactly kSize. The fixed seed gives the same body on each run of the test.
    generator.fillRange(reinterpret_cast<quint32*>(body.data()), kSize / 4);
    // Fast enough that a read block grown to a second of data is several MiB.
    CountingFileServer server(body, 4 * kMiB);
    ASSERT_TRUE(server.listen());

    const QString workspace = env.path(QStringLiteral("work"));
    QDir().mkpath(workspace);
    YtDlpDownloadRequest request;
    request.url = server.url();
    request.outputTemplate = QStringLiteral("clip.%(ext)s");
    request.transfer = TransferTuning{};
    const YtDlpRunFiles files{std::nullopt, std::nullopt, std::nullopt, env.path(QStringLiteral("final.txt")),
                              env.path(QStringLiteral("formats.txt"))};
    // The same arguments serve all four runs, so what a later run can resume from is what the
    // killed one left in the workspace.
    const QStringList arguments = YtDlpArguments::download(request, workspace, files, std::nullopt);
    const QString part = workspace + QStringLiteral("/clip.mp4.part");

    qint64 onDisk = 0;
    // The thresholds are total sizes of the part file, not amounts per run, so they must rise. The
    // largest, 15,728,640 bytes, is still below kSize, which leaves the download unfinished at
    // each kill.
    for (const qint64 killAt : {4 * kMiB, 9 * kMiB, 15 * kMiB}) {
        SCOPED_TRACE(killAt);
        const qint64 sentBefore = server.sent();
        QProcess run;
        run.start(ytDlp, arguments);
        ASSERT_TRUE(run.waitForStarted(30000));
        // qWaitFor processes events while it polls, which lets the server in this same thread send
        // data; a blocking wait would stall the download. A part file that does not exist yet has
        // size 0.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(part).size() >= killAt || run.state() == QProcess::NotRunning; },
                                    120000));
        // A run that ended by itself before the threshold would make the measurement meaningless,
        // so the test stops here and shows its error output. SIGKILL cannot be caught, so yt-dlp
        // gets no chance to flush what it holds in memory.
        ASSERT_EQ(run.state(), QProcess::Running) << run.readAllStandardError().toStdString();
        ::kill(pid_t(run.processId()), SIGKILL);
        ASSERT_TRUE(run.waitForFinished(10000));
        // Counted once the server has seen the connection go.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.open() == 0; }, 30000));
        const qint64 kept = QFileInfo(part).size();
        const qint64 sentThisRun = server.sent() - sentBefore;
        // Bytes on disk before the run plus bytes sent, less bytes on disk now, are those lost to
        // the kill. With 4,300,000 before, 5,700,000 sent and 9,500,000 kept, 500,000 are lost,
        // which is within 1,048,576.
        EXPECT_LE(onDisk + sentThisRun - kept, kMiB) << "sent " << sentThisRun << ", kept " << kept - onDisk;
        onDisk = kept;
    }
    QProcess last;
    last.start(ytDlp, arguments);
    ASSERT_TRUE(last.waitForStarted(30000));
    // The final run is left to finish, again with events processed so that the server can feed it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(last.exitCode(), 0) << last.readAllStandardError().toStdString();
    QFile done(workspace + QStringLiteral("/clip.mp4"));
    ASSERT_TRUE(done.open(QIODevice::ReadOnly));
    // Comparing the whole content catches a gap, a repeat or a shifted piece at any of the resume
    // points, which a check of the size alone could miss.
    EXPECT_TRUE(done.readAll() == body);
}

} // namespace

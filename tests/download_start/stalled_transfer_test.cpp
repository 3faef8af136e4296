// A server that declares more bytes than it sends: yt-dlp keeps asking it for the missing range
// and never counts that as a retry, so the download's own stall guard must end the attempt.
#include "download_start/start_fixture.h"

#include "features/downloads/domain/rules/download_error_classifier.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

class StalledTransferTest : public test::StartTest {
protected:
    // The window opens with the attempt, before yt-dlp has even started: on a loaded machine its
    // start alone can take seconds, and a shorter limit would end the retry before it asks.
    StalledTransferTest() { stallLimit = 8s; }

    // Serves the clip with its whole length declared, but no connection ever carries a byte past
    // `sent`: a request that starts there gets its head and nothing else.
    QString serveOverstatedClip(const QString& path, qint64& sent)
    {
        QFile file(test::TestMedia::mp4(12, QSize(640, 360)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        sent = content.size() / 3;
        const qint64 cut = sent;
        server.route("*", path, [content, cut](const test::HttpRequest& request) {
            test::HttpResponse response;
            response.withHeader("Content-Type", "video/mp4").withHeader("Accept-Ranges", "bytes");
            const qint64 total = content.size();
            qint64 first = 0;
            qint64 last = total - 1;
            const QByteArray range = request.header("Range");
            if (range.startsWith("bytes=")) {
                const QList<QByteArray> bounds = range.mid(6).split('-');
                first = bounds.value(0).toLongLong();
                if (bounds.size() > 1 && !bounds[1].isEmpty())
                    last = std::min(total - 1, bounds[1].toLongLong());
                response.status = 206;
                response.withHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) +
                                                         '/' + QByteArray::number(total));
            }
            response.body = content.mid(first, last - first + 1);
            if (request.method != "HEAD")
                response.cutAfterBytes = std::max<qint64>(0, cut - first);
            return response;
        });
        return path;
    }

    qint64 partialBytes(const QString& workspace) const
    {
        qint64 total = 0;
        QDirIterator it(workspace, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().endsWith(QLatin1String(".part")))
                total += it.fileInfo().size();
        }
        return total;
    }
};

bool ended(const DownloadEntity& d)
{
    return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed || d.status == DownloadStatus::cancelled;
}

// The first attempt and the retry that resumes it both end failed with the reason, and the bytes
// received stay in the workspace for the next resume.
TEST_F(StalledTransferTest, ATransferThatStopsGrowingFailsWithItsReasonAndKeepsThePartialForAResume)
{
    qint64 sent = 0;
    const VideoInfo info = analyse(serveOverstatedClip(QStringLiteral("/media/overstated.mp4"), sent));
    const Result<DownloadEntity> started = test::awaitTask(useCase->call(request(info, QStringLiteral("ytdlp:best:mp4"))));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;

    ASSERT_TRUE(waitForRecord(id, ended)) << toDbString(read(id).status).toStdString();
    const DownloadEntity failed = read(id);
    ASSERT_EQ(failed.status, DownloadStatus::failed) << failed.errorMessage.value_or("").toStdString();
    EXPECT_TRUE(failed.errorMessage.value_or(QString()).contains(QLatin1String("The server stopped sending data")))
        << failed.errorMessage.value_or("").toStdString();
    EXPECT_EQ(failed.errorCode(), DownloadErrorCode::networkTimeout);
    EXPECT_TRUE(DownloadErrorCodeX::isRetryable(DownloadErrorClassifier::classifyMessage(failed.errorMessage.value_or(QString()))))
        << "the ordinary retry takes it";
    ASSERT_TRUE(failed.tempDirPath);
    EXPECT_EQ(partialBytes(*failed.tempDirPath), sent) << "what arrived is kept for a resume";
    EXPECT_TRUE(saveFolderEntries().isEmpty()) << saveFolderEntries().join(' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 10000));
    for (const qint64 pid : gateway->pids)
        EXPECT_TRUE(QTest::qWaitFor([&] { return test::processGone(pid); }, 10000)) << pid;

    // The retry resumes from the kept bytes and meets the same silence.
    server.clearRequests();
    ASSERT_TRUE(test::awaitTask(repository->retryDownload(id, false, true)).isSuccess());
    // Until the retry's own request arrives, the record still shows the first attempt's end.
    const auto askedForTheRest = [&] {
        for (const test::HttpRequest& r : server.requests())
            if (r.header("Range").startsWith("bytes=" + QByteArray::number(sent) + '-'))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(askedForTheRest, 60000)) << "the retry asks for the bytes after those it has";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !repository->isRetryRunning(id) && ended(read(id)); }, 300000));
    const DownloadEntity again = read(id);
    ASSERT_EQ(again.status, DownloadStatus::failed) << again.errorMessage.value_or("").toStdString();
    EXPECT_TRUE(again.errorMessage.value_or(QString()).contains(QLatin1String("The server stopped sending data")))
        << again.errorMessage.value_or("").toStdString();
    ASSERT_TRUE(again.tempDirPath);
    EXPECT_EQ(partialBytes(*again.tempDirPath), sent);
}

} // namespace

// A download whose program is killed mid-transfer: nothing of the killed run survives it, the next
// start re-queues the record with its bytes, and the retry resumes the partial file to a whole one.
#include "download_start/start_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <csignal>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Processes whose command line names the text (the served path is unique to a test).
QList<qint64> processesNaming(const QByteArray& text)
{
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text))
            pids << pid;
    }
    return pids;
}

class RestartRecoveryTest : public test::StartTest {};

TEST_F(RestartRecoveryTest, AKilledProgramLeavesARecordTheNextStartResumesFromItsBytes)
{
    const QString clip = test::TestMedia::mp4(12, QSize(640, 360));
    test::BytesRouteOptions slow;
    slow.trickleBytes = 16 * 1024;
    slow.trickleInterval = 40ms;
    const QString path = QStringLiteral("/media/interrupted-%1.mp4").arg(QCoreApplication::applicationPid());
    server.routeFile(path, clip, "video/mp4", slow);

    // The first run of the program, killed once bytes have arrived.
    QProcess driver;
    driver.start(test::testProgram(QStringLiteral("download_driver")),
                 {tarvo::test::nativeLibraryPath(), env.path("app.db"), save, server.url(path).toString(), ytDlpPath,
                  ffmpegPath, env.root()});
    ASSERT_TRUE(driver.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.canReadLine() || driver.state() == QProcess::NotRunning; }, 60000));
    const QByteArray line = driver.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("started ")) << line.constData() << driver.readAllStandardError().constData();
    const qint64 id = line.mid(8).toLongLong();
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return d.downloadedBytes > 64 * 1024 && d.tempDirPath; }));
    ::kill(pid_t(driver.processId()), SIGKILL);
    ASSERT_TRUE(driver.waitForFinished(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return processesNaming(path.toUtf8()).isEmpty(); }, 10000))
        << "a yt-dlp of the killed program survived it";
    const DownloadEntity left = read(id);
    EXPECT_EQ(left.status, DownloadStatus::downloading);

    // The next start of the program.
    const Result<qint64> recovered = test::awaitTask(repository->recoverDownloadsOnStartup());
    ASSERT_TRUE(recovered.isSuccess()) << recovered.toString().toStdString();
    EXPECT_EQ(*recovered.dataOrNull(), 1);
    const DownloadEntity queued = read(id);
    ASSERT_EQ(queued.status, DownloadStatus::queued);
    EXPECT_GT(queued.downloadedBytes, 0) << "the bytes on disk are kept";
    ASSERT_TRUE(queued.tempDirPath) << "the workspace with the partial file is kept";
    EXPECT_TRUE(QFileInfo(*queued.tempDirPath).isDir());

    server.clearRequests();
    const Result<void> retried = test::awaitTask(
        repository->retryDownload(id, false, false, RetryDownloadPlan::tryFromJsonString(queued.executionPlanJson)));
    ASSERT_TRUE(retried.isSuccess()) << retried.toString().toStdString();
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) {
        return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
    })) << toDbString(read(id).status).toStdString();
    const DownloadEntity done = read(id);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or("").toStdString();
    qint64 rangeStart = -1;
    for (const test::HttpRequest& r : server.requests()) {
        const QByteArray range = r.header("Range");
        if (r.path == path && range.startsWith("bytes="))
            rangeStart = std::max(rangeStart, range.mid(6, range.indexOf('-') - 6).toLongLong());
    }
    EXPECT_GT(rangeStart, 0) << "the retry resumed the partial file";
    const QString output = QDir(save).filePath(done.filename);
    EXPECT_EQ(QFileInfo(output).size(), QFileInfo(clip).size());
    EXPECT_EQ(done.downloadedBytes, QFileInfo(clip).size());
    EXPECT_EQ(test::TestMedia::probe(output)[QStringLiteral("streams")].toArray().size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !repository->isRetryRunning(id); }, 5000));
    EXPECT_FALSE(read(id).tempDirPath);
}

} // namespace

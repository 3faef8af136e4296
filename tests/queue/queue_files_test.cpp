/*
 * Covers the CSV export text, the parallel search for missing files of completed downloads, and
 * the holder's delayed check that uses such marks. The first two run without a holder; the last
 * drives a test clock, so the 30 s wait takes no real time.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "features/downloads/data/services/missing_download_files.h"
#include "features/downloads/domain/rules/download_history_export_service.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

TEST(DownloadHistoryExportTest, CsvBytes)
{
    const DownloadHistoryExportService service;
    // An empty list still yields the header line with its newline.
    EXPECT_EQ(service.generateCsv({}),
              QStringLiteral("id,filename,url,platform,status,savePath,totalBytes,downloadedBytes,createdAt,updatedAt,"
                             "errorMessage\n"));

    DownloadEntity d;
    d.id = 7;
    d.filename = QStringLiteral("a,b.mp4");
    d.url = QStringLiteral("https://example.com/v?a=1");
    d.platform = QStringLiteral("unknown");
    d.status = DownloadStatus::waitingForNetwork;
    d.savePath = QStringLiteral("/home/me/Videos");
    d.totalBytes = 100;
    d.downloadedBytes = 40;
    // UTC times end in Z and local times carry no suffix, so the expected text is the same in each
    // time zone. Milliseconds are padded to three digits: 6 becomes 006 and 60 becomes 060.
    d.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    d.updatedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 60), Qt::LocalTime);
    DownloadEntity e = d;
    e.id = 8;
    e.filename = QStringLiteral("plain.mp4");
    e.errorMessage = QStringLiteral("say \"no\"\nnow");
    const QString csv = service.generateCsv({d, e});
    // Splitting is only good for the first row: the second has a newline inside its quoted error
    // message, so it is checked by its ending instead.
    const QStringList lines = csv.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(1), QStringLiteral("7,\"a,b.mp4\",https://example.com/v?a=1,unknown,waitingForNetwork,"
                                             "/home/me/Videos,100,40,2026-01-02T03:04:05.006Z,2026-01-02T03:04:05.060,"));
    EXPECT_TRUE(csv.endsWith(QStringLiteral(",\"say \"\"no\"\"\nnow\"\n"))) << csv.toStdString();
    EXPECT_FALSE(csv.contains(QLatin1Char('\r')));

    // A leading =, +, -, @, tab or carriage return gets an apostrophe, which makes spreadsheets
    // treat the cell as text. Quoting comes on top where needed: inner quotes are doubled and a
    // carriage return forces quotes, but a tab does not. In a=b the sign is not first, so nothing
    // changes.
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"")},
        {QStringLiteral("+1"), QStringLiteral("'+1")},
        {QStringLiteral("-2"), QStringLiteral("'-2")},
        {QStringLiteral("@cmd"), QStringLiteral("'@cmd")},
        {QStringLiteral("\tx"), QStringLiteral("'\tx")},
        {QStringLiteral("\rx"), QStringLiteral("\"'\rx\"")},
        {QStringLiteral("a=b"), QStringLiteral("a=b")},
        {QString(), QString()},
    };
    for (const auto& [value, written] : fields)
        EXPECT_EQ(DownloadHistoryExportService::escapeCsv(value), written) << value.toStdString();
}

// 70 completed downloads are probed in chunks of at most 32 on worker threads; a probe that
// throws counts as missing; other statuses are never probed.
TEST(MissingDownloadFilesTest, ProbesCompletedDownloadsInChunks)
{
    QList<DownloadEntity> downloads;
    for (int i = 1; i <= 72; ++i) {
        DownloadEntity d;
        d.id = i;
        d.savePath = QStringLiteral("/videos");
        d.filename = QStringLiteral("%1.mp4").arg(i);
        d.status = i > 70 ? DownloadStatus::failed : DownloadStatus::completed;
        downloads << d;
    }
    // Shared pointers are copied into the probe, so the counters stay valid on the worker threads.
    auto running = std::make_shared<std::atomic<int>>(0);
    auto most = std::make_shared<std::atomic<int>>(0);
    auto probed = std::make_shared<std::atomic<int>>(0);
    const FileExistenceProbe probe = [=](const QString& path) {
        const int now = ++*running;
        int seen = most->load();
        // A failed exchange reloads seen, so the loop ends once this value is stored or another
        // thread has stored one at least as high.
        while (now > seen && !most->compare_exchange_weak(seen, now)) {
        }
        ++*probed;
        // Keeps each probe busy long enough for several to overlap, which gives the peak something
        // to measure.
        QThread::msleep(2);
        // Counted down before the throw, or id 13 would inflate the running count for good.
        --*running;
        // The slash keeps 5.mp4 from also matching 15.mp4 or 25.mp4.
        if (path.endsWith(QLatin1String("/13.mp4")))
            throw std::runtime_error("EIO");
        return !path.endsWith(QLatin1String("/5.mp4"));
    };
    const QSet<qint64> missing = awaitTask(findMissingCompletedDownloadFiles(downloads, probe));
    EXPECT_EQ(missing, (QSet<qint64>{5, 13}));
    EXPECT_EQ(probed->load(), 70);
    EXPECT_LE(most->load(), 32);
}

class QueueFilesTest : public QueueHolderTest {};

// A completed download whose file is deleted is marked missing 30 s after the last list change,
// and unmarked by the next check once the file is back.
TEST_F(QueueFilesTest, ADeletedFileIsMarkedAfterTheListWasQuietAndUnmarkedWhenRestored)
{
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    const DownloadEntity d = createWithStatus(DownloadStatus::completed, QStringLiteral("kept.mp4"));
    const QString path = QDir(d.savePath).filePath(d.filename);
    QDir().mkpath(d.savePath);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("media");
    file.close();
    makeHolder();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(holder->state().fileMissingIds.isEmpty());

    ASSERT_TRUE(QFile::remove(path));
    // This row change restarts the quiet period after the file was removed.
    setColumn(d.id, QStringLiteral("is_watched"), 1);
    ASSERT_TRUE(idle());
    clock->advance(29s);
    // Lets the event loop run in real time, so a check fired too early at 29 s would show up here.
    QTest::qWait(100);
    EXPECT_TRUE(holder->state().fileMissingIds.isEmpty()) << "not before the list was quiet for 30 s";
    clock->advance(1s);
    ASSERT_TRUE(settle([&] { return holder->state().isFileMissing(d.id); }));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("media");
    file.close();
    // Called directly, so the mark clears without another 30 s on the clock.
    awaitTask(holder->files().revalidateCompletedFiles());
    EXPECT_FALSE(holder->state().isFileMissing(d.id));
}

} // namespace

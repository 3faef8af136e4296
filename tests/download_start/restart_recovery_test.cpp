// A download whose program is killed mid-transfer: nothing of the killed run survives it, the next
// start re-queues the record with its bytes, and the retry resumes the partial file to a whole one.
// One killed after its file reached the save folder is completed from that file; and a paused
// download keeps its partial data through the day-old sweep when its workspace is reached through
// a linked folder.
#include "download_start/start_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

#include <csignal>

#include <gtest/gtest.h>
#include "support/test_paths.h"
#include "core/storage/app_paths.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"

#include <QStandardPaths>

#include <sys/time.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Processes whose command line names the text (the served path is unique to a test).
QList<qint64> processesNaming(const QByteArray& text)
{
    QList<qint64> pids;
    // The kernel gives each running process a folder in /proc named by its pid; names such as
    // "self" fail the number parse below and are skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // A process can end between the listing and this open; it then simply does not count. The
        // cmdline of a zombie reads as empty, so a killed process that nobody has reaped yet is
        // not taken for a survivor. Arguments are separated by NUL bytes, so the text has to lie
        // within a single argument to be found.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text))
            pids << pid;
    }
    return pids;
}

// The ASSERT returns from this helper only, not from the test that calls it: the failure is
// recorded and the test runs on without the file.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
}

void ageBy(const QString& path, qint64 seconds)
{
    const time_t then = time(nullptr) - seconds;
    // The pair is access time, then modification time. lutimes changes a link itself where the
    // last part of the path is one, instead of following it to its target; links earlier in the
    // path are still followed.
    struct timeval times[2] = {{then, 0}, {then, 0}};
    ::lutimes(QFile::encodeName(path).constData(), times);
}

// Adds to the base fixture two ways of making a record without running a download: one goes
// through the repository, the other forces single columns to the state a killed run would have
// left.
class RestartRecoveryTest : public test::StartTest {
protected:
    // Fails with EXPECT and hands back a default entity, because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    DownloadEntity create(const QString& filename)
    {
        CreateDownloadRequest r;
        r.url = server.url(QStringLiteral("/media/") + filename).toString();
        r.title = QStringLiteral("Clip");
        r.filename = filename;
        r.savePath = save;
        r.platform = QStringLiteral("generic");
        r.downloadMethod = download_method::ytdlp;
        const Result<DownloadEntity> created = test::awaitTask(repository->createDownload(r));
        EXPECT_TRUE(created.isSuccess()) << created.toString().toStdString();
        return created.isSuccess() ? *created.dataOrNull() : DownloadEntity{};
    }
    // Writes past the repository, straight into the table. The column name is spliced into the
    // statement since SQL cannot bind identifiers, so pass literals of this file only; the value
    // and the id are bound. The future is awaited, so a read after the call sees the change.
    void set(qint64 id, const QString& column, const db::SqlValue& value)
    {
        test::awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE downloads SET %1 = ? WHERE id = ?").arg(column), {value, id});
        }));
    }
};

TEST_F(RestartRecoveryTest, AKilledProgramLeavesARecordTheNextStartResumesFromItsBytes)
{
    const QString clip = test::TestMedia::mp4(12, QSize(640, 360));
    test::BytesRouteOptions slow;
    // 16 KiB every 40 ms is about 400 KiB a second: slow enough that the transfer is still under
    // way when the record passes 64 KiB and the kill follows.
    slow.trickleBytes = 16 * 1024;
    slow.trickleInterval = 40ms;
    // The pid keeps the path apart from that of another run of this test on the same machine;
    // processesNaming would otherwise count that run's processes too.
    const QString path = QStringLiteral("/media/interrupted-%1.mp4").arg(QCoreApplication::applicationPid());
    server.routeFile(path, clip, "video/mp4", slow);

    // The first run of the program, killed once bytes have arrived.
    QProcess driver;
    // The program runs as a process of its own so that SIGKILL really ends it with no cleanup. It
    // gets the same database file, save folder and root as this fixture, which is why the
    // repository here can read and later recover its record.
    driver.start(test::testProgram(QStringLiteral("download_driver")),
                 {tarvo::test::nativeLibraryPath(), env.path("app.db"), save, server.url(path).toString(), ytDlpPath,
                  ffmpegPath, env.root()});
    ASSERT_TRUE(driver.waitForStarted(10000));
    // The second condition ends the wait early when the driver dies before it prints anything; the
    // next check then shows its error output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.canReadLine() || driver.state() == QProcess::NotRunning; }, 60000));
    const QByteArray line = driver.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("started ")) << line.constData() << driver.readAllStandardError().constData();
    // "started " is eight characters long, so "started 7" leaves 7.
    const qint64 id = line.mid(8).toLongLong();
    // Polled from this process while the driver writes the record. Both conditions matter later:
    // without bytes on disk the retry would have nothing to resume, and without a recorded
    // workspace the recovery could not find them.
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return d.downloadedBytes > 64 * 1024 && d.tempDirPath; }));
    ::kill(pid_t(driver.processId()), SIGKILL);
    ASSERT_TRUE(driver.waitForFinished(10000));
    // The engine's processes are children of the driver, not of this test, so waiting for the
    // driver says nothing about them. They carry the served path on their command line and are
    // polled for, as their end may come a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return processesNaming(path.toUtf8()).isEmpty(); }, 10000))
        << "a yt-dlp of the killed program survived it";
    const DownloadEntity left = read(id);
    // SIGKILL leaves no chance to write a last status, so the record still claims to be running.
    // This is the state the recovery has to work from.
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

    // The first run's requests are dropped, so that a Range header found below can only come from
    // the retry.
    server.clearRequests();
    const Result<void> retried = test::awaitTask(
        repository->retryDownload(id, false, false, RetryDownloadPlan::tryFromJsonString(queued.executionPlanJson)));
    ASSERT_TRUE(retried.isSuccess()) << retried.toString().toStdString();
    // Waits for either final status, so a failed retry is reported at once with its message
    // instead of by running out the wait.
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) {
        return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
    })) << toDbString(read(id).status).toStdString();
    const DownloadEntity done = read(id);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or("").toStdString();
    // Stays at -1 when no ranged request arrives. From "bytes=65536-" the six characters of
    // "bytes=" are skipped and the five before the dash are read, giving 65536. "bytes=0-" gives
    // 0, which the check below rejects as a download from the start. The highest offset is kept
    // because several requests may be made.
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
    // Two streams, picture and sound: the joined file must be readable as media, not merely have
    // the right length.
    EXPECT_EQ(test::TestMedia::probe(output)[QStringLiteral("streams")].toArray().size(), 2);
    // The record turns complete before the retry run is over, and the workspace is forgotten in
    // between. Reading tempDirPath without this wait would race with that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !repository->isRetryRunning(id); }, 5000));
    EXPECT_FALSE(read(id).tempDirPath);
}

TEST_F(RestartRecoveryTest, AProgramKilledAfterItsFileReachedTheSaveFolderIsCompletedFromThatFile)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    ASSERT_FALSE(ffprobe.isEmpty());
    // MPEG-4 Part 2 pictures: a movie header the program does not vouch for by itself, so that it
    // asks ffprobe, which holds it between the move into the save folder and the record.
    const QString clip = test::TestMedia::make(
        QStringLiteral("finished-part2.mp4"),
        {"-f", "lavfi", "-i", "testsrc=duration=4:size=320x240:rate=25", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=4", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", "-movflags", "+faststart"});
    ASSERT_FALSE(clip.isEmpty());
    const QString path = QStringLiteral("/media/finished-%1.mp4").arg(QCoreApplication::applicationPid());
    server.routeFile(path, clip, "video/mp4");

    // The program's tools: ffmpeg itself, and an ffprobe that, once it has read a file of the save
    // folder, says so and stays. The program is then past the move into the save folder and
    // waiting for the check before it records completion: the window a kill must not turn into a
    // failure.
    const QString tools = env.path(QStringLiteral("tools"));
    QDir().mkpath(tools);
    // The driver is given only the path of this ffmpeg; the ffprobe wrapper written next to it is
    // the one the program is meant to pick up.
    ASSERT_TRUE(QFile::link(ffmpegPath, QDir(tools).filePath(QStringLiteral("ffmpeg"))));
    const QString probed = env.path(QStringLiteral("probed-save-folder"));
    const QString wrapper = QDir(tools).filePath(QStringLiteral("ffprobe"));
    // %1 is the real ffprobe, %2 the save folder, %3 the marker file. The wrapper runs the real
    // tool first and keeps its exit status for files elsewhere. For a file in the save folder it
    // writes its pid under a ".new" name and renames it, so the polling test cannot read a
    // half-written marker. exec keeps the pid, so the number written is that of the sleeping
    // process.
    writeText(wrapper, QStringLiteral("#!/bin/sh\n\"%1\" \"$@\"\nstatus=$?\ncase \"$*\" in\n  *\"%2/\"*)\n"
                                      "    echo $$ > \"%3.new\" && mv \"%3.new\" \"%3\"\n    exec sleep 600;;\nesac\n"
                                      "exit $status\n")
                           .arg(ffprobe, save, probed)
                           .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qint64 lingering = 0;
    const auto stopLingering = qScopeGuard([&] {
        // The guard runs on each way out of the test, a failed ASSERT included, so the sleeper
        // does not stay for its ten minutes. The check for a positive number is essential: kill
        // with pid 0 would signal the test's own process group.
        if (lingering > 0)
            ::kill(pid_t(lingering), SIGKILL);
    });

    QProcess driver;
    driver.start(test::testProgram(QStringLiteral("download_driver")),
                 {tarvo::test::nativeLibraryPath(), env.path("app.db"), save, server.url(path).toString(), ytDlpPath,
                  QDir(tools).filePath(QStringLiteral("ffmpeg")), env.root()});
    ASSERT_TRUE(driver.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.canReadLine() || driver.state() == QProcess::NotRunning; }, 60000));
    const QByteArray line = driver.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("started ")) << line.constData() << driver.readAllStandardError().constData();
    const qint64 id = line.mid(8).toLongLong();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(probed) || driver.state() == QProcess::NotRunning; }, 120000))
        << toDbString(read(id).status).toStdString();
    // The wait above also ends when the driver stops, so this tells a reached check from a program
    // that ended early.
    ASSERT_TRUE(QFileInfo::exists(probed)) << "the program ended before it checked its output";
    {
        QFile pid(probed);
        ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
        // trimmed drops the newline that echo adds. From here on the guard knows which process to
        // end.
        lingering = pid.readAll().trimmed().toLongLong();
    }
    ::kill(pid_t(driver.processId()), SIGKILL);
    ASSERT_TRUE(driver.waitForFinished(10000));

    const DownloadEntity left = read(id);
    // Any of the stages after the transfer will do, as long as the record is not yet final. What
    // counts is the pair: an unfinished record and, checked next, its file already in the save
    // folder.
    ASSERT_TRUE(left.status == DownloadStatus::postProcessing || left.status == DownloadStatus::merging
                || left.status == DownloadStatus::remuxing || left.status == DownloadStatus::converting)
        << toDbString(left.status).toStdString();
    const QString output = QDir(save).filePath(left.filename);
    ASSERT_TRUE(QFileInfo(output).isFile()) << saveFolderEntries().join(QLatin1Char(' ')).toStdString();

    // The next start of the program.
    const Result<qint64> recovered = test::awaitTask(repository->recoverDownloadsOnStartup());
    ASSERT_TRUE(recovered.isSuccess()) << recovered.toString().toStdString();
    // A record completed during recovery counts in the returned number just as a re-queued one
    // does.
    EXPECT_EQ(*recovered.dataOrNull(), 1);
    const DownloadEntity done = read(id);
    EXPECT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or("").toStdString();
    // An unchanged name shows that the existing file was adopted, not a second copy made beside
    // it.
    EXPECT_EQ(done.filename, left.filename);
    EXPECT_EQ(done.downloadedBytes, QFileInfo(output).size());
    EXPECT_EQ(done.totalBytes, QFileInfo(output).size());
    // The completion is written first; the workspace is retired and forgotten just after.
    EXPECT_TRUE(waitForRecord(done.id, [](const DownloadEntity& d) { return !d.tempDirPath; }));
    // The clip lasts four seconds; 3.5 leaves some room for how the container states the length
    // while still ruling out a cut file.
    EXPECT_GT(test::TestMedia::probe(output)[QStringLiteral("format")].toObject()[QStringLiteral("duration")].toString().toDouble(),
              3.5);
}

TEST_F(RestartRecoveryTest, ARecordLeftConvertingWithoutAWholeOutputFailsAsInterrupted)
{
    const QString clip = test::TestMedia::mp4(2, QSize(320, 240));
    QFile whole(clip);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Each case spoils one thing. The partial name and the outside path hold the whole clip, so
    // only the name or the place can rule them out; the cut file has a good name but half the
    // bytes.
    const struct {
        const char* what;
        QString filename;
        QByteArray content; // empty: no file in the save folder
    } cases[] = {
        {"no file in the save folder", QStringLiteral("missing.mp4"), {}},
        {"a file cut off half way", QStringLiteral("cut.mp4"), bytes.left(bytes.size() / 2)},
        {"a partial name", QStringLiteral("partial.mp4.part"), bytes},
        {"a name outside the save folder", QStringLiteral("../outside.mp4"), bytes},
        {"an empty file", QStringLiteral("empty.mp4"), QByteArray("")},
    };
    QList<qint64> ids;
    for (const auto& c : cases) {
        // Created under a plain name and renamed in the table afterwards, so the odd names reach
        // the recovery exactly as written here.
        const qint64 id = create(QStringLiteral("placeholder.mp4")).id;
        ids << id;
        set(id, QStringLiteral("filename"), c.filename);
        set(id, QStringLiteral("status"), toDbString(DownloadStatus::converting));
        // isNull and not isEmpty: a default-made byte array means that no file is written, while a
        // zero-length but non-null one still produces an empty file.
        if (!c.content.isNull())
            writeText(QDir(save).filePath(c.filename), c.content);
    }
    const Result<qint64> recovered = test::awaitTask(repository->recoverDownloadsOnStartup());
    ASSERT_TRUE(recovered.isSuccess()) << recovered.toString().toStdString();
    // Records that end as failed are not part of the count.
    EXPECT_EQ(*recovered.dataOrNull(), 0);
    // ids was filled in the order of cases, so one index serves both.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const DownloadEntity d = read(ids[i]);
        EXPECT_EQ(d.status, DownloadStatus::failed) << cases[i].what;
        // Only the end is compared, because the stored message may carry a prefix before the text.
        EXPECT_TRUE(d.errorMessage.value_or(QString()).endsWith(QStringLiteral("App was interrupted during conversion")))
            << cases[i].what << ": " << d.errorMessage.value_or(QString()).toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(save).filePath(QStringLiteral("cut.mp4")))) << "nothing of the user's is deleted";
}

TEST_F(RestartRecoveryTest, APausedDownloadKeepsItsPartialDataWhenItsWorkspaceIsReachedThroughALink)
{
    // The data folders are reached through a link, as with a linked home or cache folder.
    const QString real = env.path(QStringLiteral("real-data"));
    QDir().mkpath(real);
    const QString linked = env.path(QStringLiteral("linked-data"));
    ASSERT_TRUE(QFile::link(real, linked));
    AppPaths::overrideRoot(linked);
    // Guards the premise: if the workspace root did not go through the link, the stored path and
    // the real one would be the same and the test would prove nothing.
    ASSERT_TRUE(YtDlpWorkspace::root().startsWith(linked));

    const qint64 pausedId = create(QStringLiteral("paused.mp4")).id;
    const QString workspace = YtDlpWorkspace::create(pausedId);
    const QString partial = QDir(workspace).filePath(QStringLiteral("paused.mp4.part"));
    writeText(partial, QByteArray(4096, 'p'));
    set(pausedId, QStringLiteral("status"), toDbString(DownloadStatus::paused));
    set(pausedId, QStringLiteral("temp_dir_path"), workspace);
    // A workspace no record names, as old: the sweep still removes that one.
    const QString orphan = YtDlpWorkspace::create(pausedId + 1000);
    writeText(QDir(orphan).filePath(QStringLiteral("gone.part")), "x");
    // Ageing comes last, since creating a file inside a folder renews the folder's modification
    // time. Both folders end up one hour past the sweep's limit, so age alone cannot explain why
    // one stays and the other goes.
    for (const QString& folder : {workspace, orphan})
        ageBy(folder, YtDlpWorkspace::kSweepAgeSeconds + 3600);

    const Result<qint64> recovered = test::awaitTask(repository->recoverDownloadsOnStartup());
    ASSERT_TRUE(recovered.isSuccess()) << recovered.toString().toStdString();
    EXPECT_EQ(read(pausedId).status, DownloadStatus::paused);
    EXPECT_EQ(read(pausedId).tempDirPath.value_or(QString()), workspace);
    EXPECT_EQ(QFileInfo(partial).size(), 4096) << "the paused download's partial data was swept";
    // The orphan's removal shows that the sweep did run, without which the paused download's
    // survival would mean nothing.
    EXPECT_FALSE(QFileInfo::exists(orphan));
}

} // namespace

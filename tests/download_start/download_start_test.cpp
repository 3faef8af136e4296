// Starting downloads end to end: Debian's yt-dlp fetching an ffmpeg-made MP4 trickled from a
// server on 127.0.0.1, the record in a real database file, the monitor carrying it to its end.
#include "download_start/start_fixture.h"

#include "features/downloads/domain/entities/retry_download_plan.h"

#include <QFile>
#include <QJsonArray>

#include <csignal>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Drives a start through its whole life against a deliberately slow server: pause and resume,
// cancel, a killed process, a starter destroyed midway, refusals and reuse. Most tests wait until
// the record shows received bytes before they act, because a command sent earlier would meet a
// download that has not begun to write.
class DownloadStartTest : public test::StartTest {
protected:
    // A clip large enough that the trickle keeps yt-dlp busy for a few seconds.
    QString serveSlowClip(const QString& path)
    {
        // At 16 KiB every 40 ms the server sends about 400 KiB a second, which leaves time to
        // pause, cancel or kill while bytes still flow. A faster route could finish before the
        // test acts.
        clip = test::TestMedia::mp4(12, QSize(640, 360));
        test::BytesRouteOptions slow;
        slow.trickleBytes = 16 * 1024;
        slow.trickleInterval = 40ms;
        server.routeFile(path, clip, "video/mp4", slow);
        return path;
    }
    QString clip;
};

TEST_F(DownloadStartTest, ACallReturnsAtOnceAndTheMonitorCompletesAPausedAndResumedDownload)
{
    const VideoInfo info = analyse(serveSlowClip(QStringLiteral("/media/clip.mp4")));
    // Every list the watch emits is appended, so this holds the history of the record and not just
    // its last state. The search near the end of the test needs that history.
    QList<DownloadEntity> watched;
    std::unique_ptr<DownloadListWatch> watch = repository->watchAllDownloads();
    QObject::connect(watch.get(), &DownloadListWatch::changed, [&](const DownloadList& all) { watched += all.toList(); });
    watch->start();

    // The use case answers with the record as it was created, while the stored record has already
    // moved on. The returned copy says pending and a fresh read says downloading, so later checks
    // must read again by id.
    const Result<DownloadEntity> started = test::awaitTask(useCase->call(request(info, QStringLiteral("ytdlp:best:mp4"))));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;
    EXPECT_EQ(started.dataOrNull()->status, DownloadStatus::pending) << "the answer is the record as created";
    EXPECT_EQ(read(id).status, DownloadStatus::downloading);
    EXPECT_TRUE(useCase->isMonitoring(id));

    // Progress shows in the registry's snapshot and in the database record, and each is waited for
    // separately. The workspace path is part of the second wait because a record with bytes but no
    // path would not be ready for the steps below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry.snapshotFor(id) && registry.snapshotFor(id)->downloadedBytes > 0; },
                                60000));
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return d.downloadedBytes > 0 && d.tempDirPath; }));

    ASSERT_TRUE(test::awaitTask(repository->pauseDownload(id)).isSuccess());
    EXPECT_EQ(read(id).status, DownloadStatus::paused);
    ASSERT_FALSE(gateway->pids.isEmpty());
    // The process state T means stopped by a signal, so a pause must freeze the processes rather
    // than end them. The state is polled because a stop signal takes effect a little after it is
    // sent.
    for (const qint64 pid : gateway->pids)
        EXPECT_TRUE(QTest::qWaitFor([&] { return test::processState(pid) == QLatin1String("T"); }, 5000)) << pid;
    QTest::qWait(300); // output already in the pipe when the group stopped is still taken
    // The count is taken once the pipe has drained and compared 600 ms later. At the server's rate
    // a process still running could receive about 240 KiB in that time, so an equal count shows
    // that the transfer stands still.
    const qint64 pausedAt = read(id).downloadedBytes;
    QTest::qWait(600);
    EXPECT_EQ(read(id).status, DownloadStatus::paused);
    EXPECT_EQ(read(id).downloadedBytes, pausedAt);

    // The wait accepts any of the three final states, so a failed or cancelled download ends it at
    // once and the next assertion prints its message. Waiting for completed alone would hide the
    // cause behind a timeout.
    ASSERT_TRUE(test::awaitTask(repository->resumeDownload(id)).isSuccess());
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return (d.status == DownloadStatus::completed || d.status == DownloadStatus::failed || d.status == DownloadStatus::cancelled); }))
        << toDbString(read(id).status).toStdString() << " " << read(id).errorMessage.value_or("").toStdString();
    const DownloadEntity done = read(id);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or("").toStdString();
    const QString output = QDir(save).filePath(done.filename);
    const QFileInfo file(output);
    ASSERT_TRUE(file.exists()) << output.toStdString();
    // Both counts must end at the size on disk, whatever the progress output added up to on the
    // way.
    EXPECT_EQ(done.downloadedBytes, file.size());
    EXPECT_EQ(done.totalBytes, file.size());
    // The completion is written first; the workspace is retired and forgotten just after.
    EXPECT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return !d.tempDirPath; }));
    EXPECT_EQ(test::TestMedia::probe(output)[QStringLiteral("streams")].toArray().size(), 2);
    EXPECT_EQ(saveFolderEntries(), QStringList{done.filename}) << "no partial or side file stays behind";
    // Monitoring ends after the completion is written, so a record that reads completed may still
    // be watched for a moment; hence a wait and not a plain check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 5000));
    // The list watch must have shown the download moving, not just its start and its end.
    const bool watchSawProgress = std::any_of(watched.begin(), watched.end(), [&](const DownloadEntity& d) {
        return d.id == id && d.status == DownloadStatus::downloading && d.downloadedBytes > 0;
    });
    EXPECT_TRUE(watchSawProgress);
    EXPECT_TRUE(failureReports.isEmpty());
}

TEST_F(DownloadStartTest, ACancelLeavesNothingInTheSaveFolderAndRemovesTheWorkspace)
{
    const VideoInfo info = analyse(serveSlowClip(QStringLiteral("/media/cancel.mp4")));
    const Result<DownloadEntity> started = test::awaitTask(useCase->call(request(info, QStringLiteral("ytdlp:best:mp4"))));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return d.downloadedBytes > 0 && d.tempDirPath; }));
    // The path is copied before the cancel because the record forgets it; afterwards there would
    // be no way to ask whether the folder is gone.
    const QString workspace = *read(id).tempDirPath;
    ASSERT_TRUE(QFileInfo(workspace).isDir());

    ASSERT_TRUE(test::awaitTask(repository->cancelDownload(id)).isSuccess());
    // The end of monitoring is the point after which the cleanup counts as done. The checks below
    // look only once, so moving them above this wait would make them race with the removal of the
    // workspace and the processes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 15000));
    const DownloadEntity cancelled = read(id);
    EXPECT_EQ(cancelled.status, DownloadStatus::cancelled);
    EXPECT_FALSE(cancelled.tempDirPath);
    EXPECT_FALSE(QFileInfo::exists(workspace));
    EXPECT_TRUE(saveFolderEntries().isEmpty()) << saveFolderEntries().join(' ').toStdString();
    for (const qint64 pid : gateway->pids)
        EXPECT_TRUE(test::processGone(pid)) << pid;
}

TEST_F(DownloadStartTest, AKilledYtDlpFailsTheRecordWithAStoredCodeAndDetail)
{
    const VideoInfo info = analyse(serveSlowClip(QStringLiteral("/media/killed.mp4")));
    const Result<DownloadEntity> started = test::awaitTask(useCase->call(request(info, QStringLiteral("ytdlp:best:mp4"))));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;
    // Bytes must have arrived first, so the kill lands in the middle of a transfer and not during
    // startup.
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return d.downloadedBytes > 0; }));
    ASSERT_FALSE(gateway->pids.isEmpty());
    ::kill(pid_t(gateway->pids.first()), SIGKILL);

    // SIGKILL cannot be caught, so yt-dlp has no chance to print an error; the failure has to be
    // worked out from how the process ended.
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return (d.status == DownloadStatus::completed || d.status == DownloadStatus::failed || d.status == DownloadStatus::cancelled); }, 30000));
    const DownloadEntity failed = read(id);
    EXPECT_EQ(failed.status, DownloadStatus::failed);
    const QString stored = failed.errorMessage.value_or(QString());
    // The stored text is a code of letters, a colon and a detail that is not empty, as in
    // "videoNotFound:Content not found (404)". A bare message without a code would not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z]+:.+")).match(stored).hasMatch()) << stored.toStdString();
    // One broken download gives exactly one report, filed under the download phase and naming the
    // method used.
    ASSERT_EQ(failureReports.size(), 1);
    EXPECT_EQ(failureReports[0].errorPhase, QStringLiteral("download"));
    EXPECT_EQ(failureReports[0].metadata.value(QStringLiteral("download_method")).toString(), QStringLiteral("ytdlp"));
    // A failed download must leave no partial file where the user would see it.
    EXPECT_TRUE(saveFolderEntries().isEmpty()) << saveFolderEntries().join(' ').toStdString();
}

// The one that started a download can go while it runs (a container disposed, a test's fixture):
// its yt-dlp stops with the workspace kept, the record stays as it was, and nothing reaches the
// gone starter's callbacks.
TEST_F(DownloadStartTest, ADownloadWhoseStarterIsGoneStopsAndTouchesNothingOfIt)
{
    const VideoInfo info = analyse(serveSlowClip(QStringLiteral("/media/orphan.mp4")));
    const Result<DownloadEntity> started = test::awaitTask(useCase->call(request(info, QStringLiteral("ytdlp:best:mp4"))));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return d.downloadedBytes > 0 && d.tempDirPath; }));
    ASSERT_FALSE(gateway->pids.isEmpty());
    // This copy is the yardstick: after the starter is gone the record must have the same status
    // and the same workspace path.
    const DownloadEntity before = read(id);

    // Only the use case is destroyed here. The repository and the gateway belong to the fixture
    // and live on, so the record and the process ids can still be read.
    useCase.reset();
    // A report of the gone starter would land here.
    failureReports.clear();
    for (const qint64 pid : gateway->pids)
        EXPECT_TRUE(QTest::qWaitFor([&] { return test::processGone(pid); }, 15000)) << pid;
    // The processes are gone by now, but their end may still be queued as events. These 300 ms let
    // the event loop deliver them, so a late write or report would show in the checks below.
    QTest::qWait(300);
    const DownloadEntity after = read(id);
    EXPECT_EQ(after.status, before.status);
    EXPECT_EQ(after.tempDirPath, before.tempDirPath);
    EXPECT_TRUE(QFileInfo(*after.tempDirPath).isDir()) << "the workspace stays for a later resume";
    EXPECT_TRUE(failureReports.isEmpty());
    EXPECT_TRUE(saveFolderEntries().isEmpty()) << saveFolderEntries().join(' ').toStdString();
}

TEST_F(DownloadStartTest, RefusedRequestsLeaveNoRecord)
{
    // The analysis is a real one and the request built from it is valid, so each refusal below
    // comes from the one change its case makes.
    const VideoInfo info = analyse(serveSlowClip(QStringLiteral("/media/refused.mp4")));
    struct Case {
        const char* name;
        std::function<void(StartDownloadRequest&)> change;
        QString message;
    };
    const QList<Case> cases{
        {"relative save folder", [](StartDownloadRequest& r) { r.savePath = QStringLiteral("relative/folder"); },
         QStringLiteral("Invalid save path")},
        {"paused one-shot POST",
         [](StartDownloadRequest& r) {
             r.startPaused = true;
             r.adaptiveOneShotRequest = AdaptiveOneShotRequest::create(QStringLiteral("Ym9keQ=="), AdaptiveManifestHint::hls,
                                                                       QStringLiteral("https://media.test/a.m3u8"));
         },
         QStringLiteral("A one-shot browser POST must start immediately")},
        {"required subtitles without languages",
         [](StartDownloadRequest& r) {
             r.requireSubtitles = true;
             r.subtitlesEnabled = true;
             // A list holding only blanks counts as having no language, although the list itself
             // is not empty.
             r.subtitlesLanguages = {QStringLiteral("  ")};
         },
         QStringLiteral("Required subtitles need a subtitle-enabled video job and language")},
        {"legacy quality id", [](StartDownloadRequest& r) { r.quality.encryptedUrl = QStringLiteral("https://cdn/x.mp4"); },
         QStringLiteral("Legacy API qualities are no longer supported. Please re-extract the video to get updated quality "
                        "options.")},
        {"gallery into the vault",
         [](StartDownloadRequest& r) {
             r.quality.encryptedUrl = QStringLiteral("gallerydl:all");
             r.vaultReservationId = QStringLiteral("reservation");
         },
         QStringLiteral("Gallery downloads cannot be saved directly to Vault")},
        {"a name that cannot fit",
         [this](StartDownloadRequest& r) {
             // Each folder name has 250 characters and fits the usual limit of 255. With their
             // slashes the sixteen add 16 x 251 = 4016 characters to the save folder, so it is the
             // length of the whole path that is refused, not any one name.
             r.savePath = save;
             for (int i = 0; i < 16; ++i)
                 r.savePath += QLatin1Char('/') + QString(250, QLatin1Char('d'));
         },
         QStringLiteral("The save folder path is too long for this system")},
    };
    for (const Case& c : cases) {
        // The request is built anew for each case, so one case's change does not carry over into
        // the next.
        StartDownloadRequest r = request(info, QStringLiteral("ytdlp:best:mp4"));
        c.change(r);
        const Result<DownloadEntity> result = test::awaitTask(useCase->call(r));
        ASSERT_TRUE(result.isFailure()) << c.name;
        EXPECT_TRUE(result.exceptionOrNull()->message().contains(c.message))
            << c.name << ": " << result.exceptionOrNull()->message().toStdString();
    }
    // One look after the loop covers every case: a record left by any of the refusals would still
    // be in the list.
    EXPECT_TRUE(test::awaitTask(repository->getAllDownloads()).dataOrNull()->isEmpty());
}

TEST_F(DownloadStartTest, AReusedBrowserIntentAndAPausedStartCreateOneQueuedRecord)
{
    const VideoInfo info = analyse(serveSlowClip(QStringLiteral("/media/intent.mp4")));
    StartDownloadRequest r = request(info, QStringLiteral("ytdlp:best:mp4"));
    // A paused start parks the record as queued, so no process and no monitor may exist after it.
    // The intent id set next is what ties the second request to this record.
    r.startPaused = true;
    r.browserIntentId = QStringLiteral("intent-1");
    const Result<DownloadEntity> first = test::awaitTask(useCase->call(r));
    ASSERT_TRUE(first.isSuccess()) << first.toString().toStdString();
    EXPECT_EQ(first.dataOrNull()->status, DownloadStatus::queued);
    EXPECT_FALSE(useCase->isMonitoring(first.dataOrNull()->id));
    // Reuse comes before the save folder check and before the language rules.
    r.savePath = QStringLiteral("not/absolute");
    r.audioLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
    r.preferredAudioLanguage = QStringLiteral("zz");
    r.audioTrackFallback = AudioTrackFallback::block;
    // The same request now has a relative folder, which is refused for a new download, and a
    // language rule set to block. It still succeeds with the first record's id, so the intent
    // lookup must stay ahead of those checks.
    const Result<DownloadEntity> second = test::awaitTask(useCase->call(r));
    ASSERT_TRUE(second.isSuccess()) << second.toString().toStdString();
    EXPECT_EQ(second.dataOrNull()->id, first.dataOrNull()->id);
    const DownloadEntity stored = read(first.dataOrNull()->id);
    EXPECT_EQ(stored.status, DownloadStatus::queued);
    // The plan is read back from the stored record, since a queued download has only that to go by
    // when it is started later.
    const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(stored.executionPlanJson);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->videoFormat, QStringLiteral("mp4"));
    EXPECT_FALSE(plan->extractAudio);
    EXPECT_TRUE(gateway->pids.isEmpty()) << "a queued start runs nothing";
}

} // namespace

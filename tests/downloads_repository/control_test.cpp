/*
 * Drives the download repository's cancel, pause, resume, retry, stop-and-save and delete
 * operations, and checks the engine calls they make, the stored record and the files left on disk.
 * A test usually creates a record, forces its status or columns directly, clears the shared call
 * list and then runs one operation. ok() and failureOf() take the result apart, and read() fetches
 * the record again from storage. The fakes keep the switches a test sets on them, so later steps
 * of the same test see them too. build() replaces the repository, after which the test uses the
 * new one.
 */
#include <gtest/gtest.h>
#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "downloads_repository/repository_fixture.h"

#include "features/downloads/domain/entities/gallery_download_plan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTest>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using ControlTest = RepositoryTest;

enum class Op { cancel, pause, resume };

// One row: a record of this method, owner and status gets one operation, and must then have made
// exactly these calls and ended in status `to`.
struct RouteCase {
    const char* name;
    QString method;
    bool daemonOwned;
    DownloadStatus from;
    Op op;
    // Expected calls; "%id" is the record id and "%nid" its native job id.
    QStringList calls;
    DownloadStatus to;
};

TEST_F(ControlTest, CancelPauseAndResumeReachTheEngineOfTheRecordsMethod)
{
    // Ownership decides before the method does: a native record owned by the daemon reaches the
    // daemon alone. Three kinds of row succeed without any call: a gallery download still queued
    // has no run to kill, a failed native record stays failed, and a gallery resume just queues
    // the record.
    const QList<RouteCase> cases{
        {"ytdlp cancel", download_method::ytdlp, false, DownloadStatus::downloading, Op::cancel,
         {"ytdlp.cancel %id"}, DownloadStatus::cancelled},
        {"native cancel", download_method::native, false, DownloadStatus::downloading, Op::cancel,
         {"native.cancel %nid", "native.cleanup %nid"}, DownloadStatus::cancelled},
        {"gallery cancel", download_method::gallerydl, false, DownloadStatus::downloading, Op::cancel,
         {"gallery.cancel d%id_album"}, DownloadStatus::cancelled},
        {"queued gallery cancel kills nothing", download_method::gallerydl, false, DownloadStatus::queued,
         Op::cancel, {}, DownloadStatus::cancelled},
        {"daemon cancel", download_method::native, true, DownloadStatus::downloading, Op::cancel,
         {"daemon.cancel %id"}, DownloadStatus::cancelled},
        {"ytdlp pause", download_method::ytdlp, false, DownloadStatus::downloading, Op::pause,
         {"ytdlp.pauseNativeYouTube %id", "ytdlp.pause %id"}, DownloadStatus::paused},
        {"native pause", download_method::native, false, DownloadStatus::downloading, Op::pause,
         {"native.pause %nid"}, DownloadStatus::paused},
        {"gallery pause kills the run and pauses the record", download_method::gallerydl, false,
         DownloadStatus::downloading, Op::pause, {"gallery.cancel d%id_album"}, DownloadStatus::paused},
        {"daemon pause", download_method::native, true, DownloadStatus::downloading, Op::pause,
         {"daemon.pause %id"}, DownloadStatus::paused},
        {"ytdlp resume", download_method::ytdlp, false, DownloadStatus::paused, Op::resume,
         {"ytdlp.resumeNativeYouTube %id", "ytdlp.resume %id"}, DownloadStatus::downloading},
        {"native resume", download_method::native, false, DownloadStatus::paused, Op::resume,
         {"native.resume %nid"}, DownloadStatus::downloading},
        {"native resume of a failed record finds it not startable", download_method::native, false,
         DownloadStatus::failed, Op::resume, {}, DownloadStatus::failed},
        {"gallery resume queues", download_method::gallerydl, false, DownloadStatus::paused, Op::resume, {},
         DownloadStatus::queued},
        {"daemon resume", download_method::native, true, DownloadStatus::paused, Op::resume, {"daemon.resume %id"},
         DownloadStatus::queued},
    };
    int n = 0;
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each record its own filename. The native job id is made from URL and
        // filename, so the ids differ too.
        const DownloadEntity d = create(c.method, QStringLiteral("f%1.bin").arg(n++));
        setStatus(d.id, c.from);
        // The gallery job is named after the record's id and this output filename, as in
        // "d7_album" for record 7.
        if (c.method == download_method::gallerydl)
            setColumn(d.id, "execution_plan_json", GalleryDownloadPlan{.outputFilename = "album"}.toJsonString());
        if (c.daemonOwned)
            awaitFuture(local->prepareDaemonOwnership(QStringLiteral("cmd-%1").arg(d.id), d.id));
        // Whatever the preparation caused is dropped, so the list holds this operation's calls
        // alone.
        calls->clear();
        const Result<void> r = await(c.op == Op::cancel  ? repository->cancelDownload(d.id)
                                     : c.op == Op::pause ? repository->pauseDownload(d.id)
                                                         : repository->resumeDownload(d.id));
        EXPECT_TRUE(r.isSuccess()) << r.toString().toStdString();
        // The native engine does not know the record id; its job id is worked out again from the
        // same two values.
        const QString nid = DownloadNativeDataSource::generateNativeId(d.url, d.filename);
        QStringList expected;
        // Taken by value, because replace() changes the string in place and the table is const.
        for (QString call : c.calls)
            expected << call.replace("%nid", nid).replace("%id", QString::number(d.id));
        // The lists are compared whole, so an extra, missing or reordered call fails the row. A
        // yt-dlp pause, for instance, must ask for the native YouTube job before the process.
        EXPECT_EQ(*calls, expected);
        EXPECT_EQ(read(d.id).status, c.to);
    }
}

// A second pause of a gallery download while the first is under way shares its outcome: when the
// record can no longer be paused, both requests say so.
TEST_F(ControlTest, APauseThatJoinsOneUnderWayAnswersWithItsOutcome)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the shared pause fails" : "the shared pause succeeds");
        const DownloadEntity d = create(download_method::gallerydl, fails ? "fails.bin" : "pauses.bin");
        setStatus(d.id, DownloadStatus::downloading);
        setColumn(d.id, "execution_plan_json", GalleryDownloadPlan{.outputFilename = "album"}.toJsonString());
        // The fake's cancel waits for this promise, which keeps the first pause under way until
        // release.finish().
        QPromise<void> release;
        release.start();
        gallery->cancelHeld = release.future();
        calls->clear();
        QCoro::Task<Result<void>> first = repository->pauseDownload(d.id);
        // Once the cancel is recorded, the first pause has reached the engine and is held there. A
        // second request sent earlier might not find a pause to join.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !calls->isEmpty(); }, 5000));
        QCoro::Task<Result<void>> second = repository->pauseDownload(d.id);
        // The second request reads the record twice before it reaches the pause under way; reads
        // of the test's own, queued behind those, let it get there.
        for (int i = 0; i < 3; ++i)
            read(d.id);
        // Still unfinished, so it waits for the first pause and has not answered for itself.
        ASSERT_FALSE(second.isReady());
        // The record moves on while the process is being stopped.
        if (fails)
            setStatus(d.id, DownloadStatus::failed);
        // Released after the status change: the first pause must find the record already failed
        // when it goes on to mark it paused.
        release.finish();
        const QString expected = fails ? QStringLiteral("This download can no longer be paused.") : QStringLiteral("<success>");
        EXPECT_EQ(failureOf(std::move(first)), expected);
        EXPECT_EQ(failureOf(std::move(second)), expected);
        // Two requests, one kill: the second took over the result without calling the engine.
        EXPECT_EQ(calls->count(QStringLiteral("gallery.cancel d%1_album").arg(d.id)), 1) << "one pause ran";
        EXPECT_EQ(read(d.id).status, fails ? DownloadStatus::failed : DownloadStatus::paused);
        // The hold is lifted, so a later cancel does not wait on a promise that belongs to this
        // pass.
        gallery->cancelHeld.reset();
    }
}

// The blocks run against the same fakes, and a switch set in one stays set for the next unless it
// is set again. Moving a block can therefore change its outcome.
TEST_F(ControlTest, EngineOutcomesAndRefusals)
{
    // A yt-dlp pause without a running job.
    const DownloadEntity lost = create(download_method::ytdlp, "lost.mp4");
    setStatus(lost.id, DownloadStatus::downloading);
    ytDlp->hasJob = false;
    EXPECT_EQ(failureOf(repository->pauseDownload(lost.id)), "The active yt-dlp process could not be found.");
    // A pause that is refused must leave the status alone; marking the record paused would hide
    // that the process was never stopped.
    EXPECT_EQ(read(lost.id).status, DownloadStatus::downloading);

    // A pause that finds the record completed keeps it completed.
    setStatus(lost.id, DownloadStatus::completed);
    // The engine still has no job here, yet the pause succeeds: the completed status settles it.
    ok(repository->pauseDownload(lost.id));
    EXPECT_EQ(read(lost.id).status, DownloadStatus::completed);

    // One-shot POSTs cannot be paused or resumed.
    const DownloadEntity post = create(download_method::ytdlpPostOnce, "post.mp4");
    setStatus(post.id, DownloadStatus::downloading);
    EXPECT_EQ(failureOf(repository->pauseDownload(post.id)), "A one-shot browser POST cannot be paused or resumed.");
    EXPECT_EQ(failureOf(repository->resumeDownload(post.id)), "A one-shot browser POST cannot be paused or resumed.");

    // A native job the engine no longer knows: cancel still succeeds; a paused one-shot POST cannot be replayed.
    native->failure = QStringLiteral("Download not found: job");
    const DownloadEntity gone = create(download_method::native, "gone.bin");
    setStatus(gone.id, DownloadStatus::downloading);
    // The engine's "Download not found" counts as already stopped, so the record can still become
    // cancelled.
    ok(repository->cancelDownload(gone.id));
    EXPECT_EQ(read(gone.id).status, DownloadStatus::cancelled);
    // The same resume is refused for two different reasons, depending on the status: first while
    // the record is pending, then once it is paused.
    const DownloadEntity oneShot = create(download_method::nativePostOnce, "once.bin");
    // Pending: it would start afresh, but no browser request is kept to replay.
    EXPECT_EQ(failureOf(repository->resumeDownload(oneShot.id)),
              "The one-shot browser POST request is no longer available.");
    setStatus(oneShot.id, DownloadStatus::paused);
    EXPECT_EQ(failureOf(repository->resumeDownload(oneShot.id)),
              "A one-shot browser POST cannot be paused or resumed.");

    // Cancelling twice cleans the engines again; a finished record cannot be cancelled.
    const DownloadEntity twice = create(download_method::ytdlp, "twice.mp4");
    ok(repository->cancelDownload(twice.id));
    calls->clear();
    ok(repository->cancelDownload(twice.id));
    // The record was cancelled already, but the engine is asked again, so a process left over from
    // the first attempt still gets stopped.
    EXPECT_EQ(*calls, QStringList{QStringLiteral("ytdlp.cancel %1").arg(twice.id)});
    setStatus(twice.id, DownloadStatus::completed);
    EXPECT_EQ(failureOf(repository->cancelDownload(twice.id)), "This download can no longer be cancelled.");
    // An id with no record is not an error for cancel: there is nothing left to stop.
    ok(repository->cancelDownload(9999));

    // A workspace that cannot be removed stays recorded.
    const DownloadEntity kept = create(download_method::ytdlp, "kept.mp4");
    ok(repository->updateTempDirPath(kept.id, env.path("ws")));
    ytDlp->workspaceRemovable = false;
    // The failure concerns the clean-up alone. The record is cancelled all the same, and it keeps
    // the path, which is the one trace of where the leftovers lie.
    EXPECT_EQ(failureOf(repository->cancelDownload(kept.id)), "The download checkpoint could not be removed.");
    EXPECT_EQ(read(kept.id).tempDirPath, env.path("ws"));
    EXPECT_EQ(read(kept.id).status, DownloadStatus::cancelled);

    // A resume resets a spent retry budget and queues the record.
    const DownloadEntity spent = create(download_method::ytdlpSubtitle, "s.srt");
    setStatus(spent.id, DownloadStatus::failed);
    setColumn(spent.id, "retry_count", qint64(3));
    ok(repository->resumeDownload(spent.id));
    EXPECT_EQ(read(spent.id).status, DownloadStatus::queued);
    EXPECT_EQ(read(spent.id).retryCount, 0);

    // A paused live HLS download whose process is gone restarts from zero.
    const DownloadEntity orphan = create(download_method::ytdlp, "live.ts");
    // Progress is set to non-zero values first, so that the zeros checked below prove a reset.
    ok(repository->updateDownloadProgress(orphan.id, 300, 3, 900));
    setStatus(orphan.id, DownloadStatus::paused);
    ok(repository->updateTempDirPath(orphan.id, env.path("ws-live")));
    // The restart needs both conditions: no running job, and the engine reporting the HLS download
    // as orphaned.
    ytDlp->hasJob = false;
    ytDlp->orphanedHls = true;
    // An earlier block made workspaces impossible to remove. That has to be undone, as this resume
    // discards one.
    ytDlp->workspaceRemovable = true;
    calls->clear();
    ok(repository->resumeDownload(orphan.id));
    EXPECT_TRUE(calls->contains(QStringLiteral("ytdlp.discard %1").arg(orphan.id)));
    // With the workspace discarded, byte counts or a path left in the record would describe data
    // that no longer exists.
    const DownloadEntity restarted = read(orphan.id);
    EXPECT_EQ(restarted.status, DownloadStatus::queued);
    EXPECT_EQ(restarted.downloadedBytes, 0);
    EXPECT_EQ(restarted.totalBytes, 0);
    EXPECT_EQ(restarted.tempDirPath, std::nullopt);
    ytDlp->orphanedHls = false;

    // Daemon-owned vault downloads are not resumed by the daemon.
    const DownloadEntity vault = create(download_method::native, "v.bin", "vault/inbox/r1");
    // Being in the vault's inbox and owned by the daemon together cause the refusal.
    awaitFuture(local->prepareDaemonOwnership("cmd-vault", vault.id));
    EXPECT_EQ(failureOf(repository->resumeDownload(vault.id)), "Vault downloads cannot be resumed by the daemon.");

    // With the update gate closed nothing resumes.
    build(std::make_shared<ClosedGate>());
    calls->clear();
    EXPECT_EQ(failureOf(repository->resumeDownload(spent.id)), "process_work_admission_closed_for_update");
    EXPECT_TRUE(calls->isEmpty());
}

// A completion can arrive after the cancel, when the engine finished in the meantime. The record
// then stays cancelled, and the output is removed if it is newer than the record.
TEST_F(ControlTest, CompletionAfterCancelRemovesOnlyTheNewOutput)
{
    const DownloadEntity d = create(download_method::ytdlp, "late.mp4");
    const DownloadEntity older = create(download_method::ytdlp, "old.mp4");
    ok(repository->cancelDownload(d.id));
    ok(repository->cancelDownload(older.id));

    // Written after the record was created, so its modification time marks it as this download's
    // output.
    const QString late = env.writeFile("videos/late.mp4", "new bytes");
    ok(repository->completeDownload(d.id, 9, 9));
    EXPECT_FALSE(QFileInfo::exists(late));

    // A file of that name from before the download stays.
    const QString old = env.writeFile("videos/old.mp4", "old bytes");
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Sixty seconds before the record's creation, so the file cannot come from this download
    // although the name matches.
    ASSERT_TRUE(file.setFileTime(older.createdAt.addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    ok(repository->completeDownload(older.id, 9, 9));
    EXPECT_TRUE(QFileInfo::exists(old));
    EXPECT_EQ(read(older.id).status, DownloadStatus::cancelled);

    // An output that cannot be removed is reported by its cause; its path stays out of the log.
    const DownloadEntity stuck = create(download_method::ytdlp, "stuck.mp4");
    ok(repository->cancelDownload(stuck.id));
    // Writing the inner file makes "stuck.mp4" a folder with content, which cannot be removed as a
    // file.
    const QString folder = env.writeFile("videos/stuck.mp4/inner.bin", "bytes");
    ok(repository->completeDownload(stuck.id, 9, 9));
    EXPECT_TRUE(QFileInfo::exists(folder));
    const QString log = appLogger().getRecentLogs();
    const QString line = QStringLiteral("Could not remove output produced after cancellation for download %1: ").arg(stuck.id);
    ASSERT_TRUE(log.contains(line)) << log.toStdString();
    // Cuts out what follows the fixed text up to the end of that log line. It must give a cause,
    // and must not repeat the file's name.
    const QString tail = log.mid(log.indexOf(line) + line.size()).section(QLatin1Char('\n'), 0, 0);
    EXPECT_FALSE(tail.trimmed().isEmpty());
    EXPECT_FALSE(tail.contains(QStringLiteral("stuck.mp4"))) << tail.toStdString();
}

TEST_F(ControlTest, DeleteWithFilesRemovesOnlyFilesInsideTheSaveFolder)
{
    // Eight bytes long; the size check after the loop shows that the file was not emptied either.
    const QString outsideFile = env.writeFile("elsewhere/keep.txt", "precious");
    QDir().mkpath(env.path("videos"));
    // Both links lie inside the save folder, so comparing the path as text would accept them.
    // Their real targets have to be looked at.
    ASSERT_TRUE(QFile::link(outsideFile, env.path("videos/link.txt")));
    ASSERT_TRUE(QFile::link(env.path("elsewhere"), env.path("videos/outdir")));

    struct Case {
        const char* name;
        QString filename;
        QString mustSurvive;
    };
    const QList<Case> refused{
        {"parent step", "../elsewhere/keep.txt", outsideFile},
        {"absolute path elsewhere", outsideFile, outsideFile},
        {"link pointing out", "link.txt", outsideFile},
        {"folder link pointing out", "outdir/keep.txt", outsideFile},
        {"the save folder itself", ".", env.path("videos")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const DownloadEntity d = create(download_method::ytdlp, "placeholder.mp4");
        // The stored name is overwritten directly, so the delete meets a value that create() was
        // never given.
        setColumn(d.id, "filename", c.filename);
        setStatus(d.id, DownloadStatus::completed);
        // The delete still succeeds: a name that leads outside costs the file removal, not the
        // removal of the record.
        ok(repository->deleteDownload(d.id, true));
        EXPECT_TRUE(QFileInfo::exists(c.mustSurvive));
        EXPECT_EQ(failureOf(repository->getDownloadById(d.id)), "Download not found");
    }
    EXPECT_EQ(QFile(outsideFile).size(), 8);

    // A file inside the folder goes; so does one in a real subfolder.
    const DownloadEntity inside = create(download_method::ytdlp, "clip.mp4");
    const QString clip = env.writeFile("videos/clip.mp4", "x");
    // A name with a subfolder is fine as long as it really ends inside the save folder, unlike
    // "outdir/keep.txt" above.
    const DownloadEntity nested = create(download_method::ytdlp, "sub/part.mp4");
    const QString part = env.writeFile("videos/sub/part.mp4", "x");
    ok(repository->deleteDownload(inside.id, true));
    ok(repository->deleteDownload(nested.id, true));
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_FALSE(QFileInfo::exists(part));

    // Without deleteFile the record is hidden and the file stays.
    const DownloadEntity hidden = create(download_method::ytdlp, "stay.mp4");
    const QString stay = env.writeFile("videos/stay.mp4", "x");
    // The two ways of deleting differ for the record too: without the file it drops out of the
    // list but can still be read by id, while with the file it is not found at all.
    ok(repository->deleteDownload(hidden.id));
    EXPECT_TRUE(QFileInfo::exists(stay));
    EXPECT_TRUE(ok(repository->getAllDownloads()).isEmpty());
    EXPECT_EQ(read(hidden.id).id, hidden.id);
}

// The stored workspace path is not enough to have a folder removed. In these cases a real folder
// goes when its place and its name tie it to the record's own id.
TEST_F(ControlTest, DeleteRemovesOnlyTheDownloadsOwnWorkspaceAndNeverFollowsALink)
{
    const QString userFolder = env.path("elsewhere/photos");
    const QString photo = env.writeFile("elsewhere/photos/holiday.jpg", "precious");
    const QString tempRoot = YtDlpWorkspace::root();
    const QString saveFolder = env.path("videos");
    // A folder with a file in it.
    const auto folder = [](const QString& path) {
        // The file inside makes the folder non-empty, so removing it takes a recursive delete, the
        // kind that could do harm in the wrong place.
        QDir().mkpath(path);
        QFile file(path + "/part");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    };
    folder(tempRoot);
    folder(saveFolder);

    struct Case {
        const char* name;
        // A function, because the names depend on the record's id, which is not known until the
        // loop has created the record.
        std::function<QString(qint64 id)> workspace; // made by the case, for the record of that id
        bool removed;
    };
    const QList<Case> cases{
        {"a folder of the user's", [&](qint64) { return userFolder; }, false},
        {"the temporary folder itself", [&](qint64) { return tempRoot; }, false},
        {"the save folder itself", [&](qint64) { return saveFolder; }, false},
        {"a link in the temporary folder to the user's folder",
         [&](qint64 id) {
             // The name has the form of the record's own workspace, "5_link" for record 5, so what
             // protects the user's folder is that this is a link.
             const QString link = QDir(tempRoot).filePath(QStringLiteral("%1_link").arg(id));
             EXPECT_TRUE(QFile::link(userFolder, link));
             return link;
         },
         false},
        {"another download's workspace",
         [&](qint64 id) { return folder(QDir(tempRoot).filePath(QStringLiteral("%1_other").arg(id + 1000))); }, false},
        {"its own yt-dlp workspace, with a link inside",
         [&](qint64 id) {
             const QString ws = folder(QDir(tempRoot).filePath(QStringLiteral("%1_abc").arg(id)));
             // The recursive delete must remove this link itself and not go through it into the
             // user's folder.
             EXPECT_TRUE(QFile::link(userFolder, ws + "/inner-link"));
             return ws;
         },
         true},
        {"its own direct workspace in the save folder",
         [&](qint64 id) {
             // The second form of an own workspace: a hidden folder beside the outputs, with the
             // record's id after "-direct-".
             return folder(QDir(saveFolder).filePath(
                 QStringLiteral(".%1-direct-%2-q7").arg(BrandConfig::current().brandWord()).arg(id)));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadEntity d = create(download_method::ytdlp, "clip.mp4");
        const QString workspace = c.workspace(d.id);
        setColumn(d.id, "temp_dir_path", workspace);
        ok(repository->deleteDownload(d.id));
        // exists() follows links and is false for one whose target is gone. The second test makes
        // such a leftover link count as not removed.
        EXPECT_EQ(!QFileInfo::exists(workspace) && !QFileInfo(workspace).isSymLink(), c.removed);
        // Read again after each case, so damage to the user's file is reported under the case that
        // caused it.
        QFile kept(photo);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "precious");
    }
}

TEST_F(ControlTest, ALinkInTheSaveFolderIsRemovedAsALink)
{
    // Here the target lies inside the save folder as well, so the check for the folder would allow
    // deleting it. The delete must act on the stored name and not on the file it resolves to.
    const QString target = env.writeFile("videos/original.mp4", "the real one");
    ASSERT_TRUE(QFile::link(target, env.path("videos/alias.mp4")));
    const DownloadEntity d = create(download_method::ytdlp, "alias.mp4");
    setStatus(d.id, DownloadStatus::completed);
    ok(repository->deleteDownload(d.id, true));
    // Asks about the link itself, since exists() would answer for its target.
    EXPECT_FALSE(QFileInfo(env.path("videos/alias.mp4")).isSymLink());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the real one");
}

TEST_F(ControlTest, BulkDeletesCountEveryRecordOfTheStatus)
{
    const DownloadEntity a = create(download_method::ytdlp, "a.mp4");
    const DownloadEntity b = create(download_method::ytdlp, "b.mp4");
    const DownloadEntity c = create(download_method::native, "c.bin");
    setStatus(a.id, DownloadStatus::failed);
    setStatus(b.id, DownloadStatus::failed);
    setStatus(c.id, DownloadStatus::completed);
    // One of the two failed records belongs to the daemon, so the bulk delete has to handle both
    // owners in one run.
    awaitFuture(local->prepareDaemonOwnership("cmd-b", b.id));
    const QString fileA = env.writeFile("videos/a.mp4", "x");

    EXPECT_EQ(ok(repository->deleteFailedDownloads(false)), 2);
    EXPECT_TRUE(QFileInfo::exists(fileA));
    // The list was not cleared in this test, so this is every engine call so far: the daemon is
    // told about its own record, and `a` needs no call.
    EXPECT_EQ(*calls, QStringList{QStringLiteral("daemon.remove %1").arg(b.id)});
    EXPECT_EQ(ok(repository->getAllDownloads()).size(), 1);
    // Hidden failed records are still counted and now go with their files.
    EXPECT_EQ(ok(repository->deleteFailedDownloads(true)), 2);
    EXPECT_FALSE(QFileInfo::exists(fileA));
    EXPECT_EQ(failureOf(repository->getDownloadById(a.id)), "Download not found");
    EXPECT_EQ(ok(repository->deleteCompletedDownloads(false)), 1);
    EXPECT_TRUE(ok(repository->getAllDownloads()).isEmpty());
}

} // namespace

namespace {

TEST_F(ControlTest, StopAndSaveKeepsTheCapturedLiveRecording)
{
    // This flag in the plan is what makes a record a live recording; the record without a plan at
    // the end is refused.
    const QString plan = QStringLiteral("{\"isLiveStream\":true}");
    const auto liveRecording = [&](const QString& name) {
        const DownloadEntity d = create(download_method::ytdlp, name);
        setStatus(d.id, DownloadStatus::downloading);
        setColumn(d.id, "execution_plan_json", plan);
        // The workspace is made on disk as well as recorded, as a running recording would have
        // one.
        QDir().mkpath(env.path("ws-") + name);
        setColumn(d.id, "temp_dir_path", env.path("ws-") + name);
        return d;
    };

    const DownloadEntity saved = liveRecording("a.mp4");
    ok(repository->stopAndSaveDownload(saved.id));
    DownloadEntity after = read(saved.id);
    EXPECT_EQ(after.status, DownloadStatus::completed);
    // The name now comes from the captured file, no longer from the "a.mp4" the record was created
    // with, and the total is that file's size. The workspace path is cleared because nothing is
    // left to resume.
    EXPECT_EQ(after.filename, "live.mp4");
    EXPECT_EQ(after.totalBytes, 8);
    EXPECT_EQ(after.tempDirPath, std::nullopt);

    // An empty capture fails and keeps the checkpoint for another attempt.
    ytDlp->liveOutput = QByteArray();
    const DownloadEntity empty = liveRecording("b.mp4");
    EXPECT_EQ(failureOf(repository->stopAndSaveDownload(empty.id)), "The live recording could not be saved.");
    after = read(empty.id);
    // The attempt ends as failed, not as downloading again. The stored message carries the kind of
    // error in front, while the caller gets the plain text.
    EXPECT_EQ(after.status, DownloadStatus::failed);
    EXPECT_EQ(after.errorMessage, "ffmpegError:The live recording could not be saved.");
    EXPECT_EQ(after.tempDirPath, env.path("ws-b.mp4"));

    // A capture that is not playable fails with the checker's verdict.
    ytDlp->liveOutput = QByteArray("broken");
    // The verdict brings no message of its own, so the text expected below is the repository's
    // general one.
    integrity->verdict = {.valid = false, .fatalIssue = true, .message = std::nullopt, .errorCode = std::nullopt};
    const DownloadEntity broken = liveRecording("c.mp4");
    EXPECT_EQ(failureOf(repository->stopAndSaveDownload(broken.id)), "The saved live recording is not playable.");
    EXPECT_EQ(read(broken.id).errorMessage, "ffmpegError:The saved live recording is not playable.");

    const DownloadEntity notLive = create(download_method::ytdlp, "d.mp4");
    EXPECT_EQ(failureOf(repository->stopAndSaveDownload(notLive.id)), "This download is not a savable live recording.");
}

} // namespace

namespace {

// The vault's side of downloads into its inbox: which records hold a reservation, which of them
// no longer match it, and which the clean-up released.
class VaultBindings : public VaultDirectDownloadAdmission, public VaultDirectDownloadCleanupService {
public:
    // Filled by the tests: `bound` answers whether a record holds a reservation, `mismatched`
    // makes validateBound() throw, and `released` keeps the order of the clean-up calls.
    QSet<qint64> bound;
    QSet<qint64> mismatched;
    QList<qint64> released;
    // Accepts everything, so a refusal in these tests can come from validateBound() alone.
    QCoro::Task<void> validate(std::optional<QString>, QString) override { co_return; }
    QCoro::Task<void> validateBound(qint64 id, QString) override
    {
        // Thrown inside a coroutine, so the exception reaches the repository when it awaits the
        // task.
        if (mismatched.contains(id))
            throw ValidationException(AppException::validation(QStringLiteral("vault_reservation_destination_mismatch")));
        co_return;
    }
    QCoro::Task<bool> hasDirectBinding(qint64 id) override { co_return bound.contains(id); }
    QCoro::Task<bool> releaseAfterFinalStop(qint64 id) override
    {
        released << id;
        co_return true;
    }
};

} // namespace

TEST_F(ControlTest, ResumeAndRetryOfAVaultDownloadAskTheVaultFirst)
{
    auto vault = std::make_shared<VaultBindings>();
    // The second argument changes the dependencies before the new repository is made; here it adds
    // the admission without a clean-up service.
    build(nullptr, [&](DownloadRepositoryDependencies& deps) { deps.vaultAdmission = vault; });
    struct Case {
        const char* name;
        QString method;
        DownloadStatus status;
        bool retry;
    };
    const QList<Case> cases{
        {"resume of a paused yt-dlp download", download_method::ytdlp, DownloadStatus::paused, false},
        {"resume of a failed gallery download", download_method::gallerydl, DownloadStatus::failed, false},
        {"retry of a failed yt-dlp download", download_method::ytdlp, DownloadStatus::failed, true},
        {"retry of a failed gallery download", download_method::gallerydl, DownloadStatus::failed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadEntity d = create(c.method, QStringLiteral("v%1.mp4").arg(calls->size()), "vault/inbox/r1");
        setStatus(d.id, c.status);
        // Marked after the record exists, as when a reservation changes between the first run and
        // the resume.
        vault->mismatched.insert(d.id);
        calls->clear();
        const QString failure = c.retry ? failureOf(repository->retryDownload(d.id, false, true))
                                        : failureOf(repository->resumeDownload(d.id));
        EXPECT_EQ(failure, "vault_reservation_destination_mismatch");
        // The vault is asked before anything else happens: no engine was called, and the status
        // below is the one the record had before.
        EXPECT_TRUE(calls->isEmpty()) << calls->join(", ").toStdString();
        EXPECT_EQ(read(d.id).status, c.status);
    }
}

TEST_F(ControlTest, DeletesReleaseVaultDownloadsAndLeaveTheirFilesToTheVault)
{
    auto vault = std::make_shared<VaultBindings>();
    build(nullptr, [&](DownloadRepositoryDependencies& deps) {
        // One object takes both roles, so the bindings asked about and the releases noted come
        // from the same place.
        deps.vaultAdmission = vault;
        deps.vaultCleanup = vault;
    });
    const DownloadEntity single = create(download_method::ytdlp, "secret.mp4", "vault/inbox/r1");
    const QString singleFile = env.writeFile("vault/inbox/r1/secret.mp4", "x");
    setStatus(single.id, DownloadStatus::completed);
    // The binding is what sends this record through the vault's clean-up; the plain record below
    // has none and is handled as usual.
    vault->bound.insert(single.id);
    ok(repository->deleteDownload(single.id, true));

    const DownloadEntity failedVault = create(download_method::ytdlp, "private.mp4", "vault/inbox/r2");
    const QString failedVaultFile = env.writeFile("vault/inbox/r2/private.mp4", "x");
    setStatus(failedVault.id, DownloadStatus::failed);
    vault->bound.insert(failedVault.id);
    const DownloadEntity failedPlain = create(download_method::ytdlp, "plain.mp4");
    const QString failedPlainFile = env.writeFile("videos/plain.mp4", "x");
    setStatus(failedPlain.id, DownloadStatus::failed);
    // Both failed records count, the vault's and the plain one, although their files are treated
    // differently.
    EXPECT_EQ(ok(repository->deleteFailedDownloads(true)), 2);

    // The single delete comes first and the bulk one after it. The plain record is absent, so
    // nothing is released for downloads outside the vault.
    EXPECT_EQ(vault->released, (QList<qint64>{single.id, failedVault.id}));
    // The vault's clean-up owns the inbox: the repository neither deletes nor names its files.
    EXPECT_TRUE(QFileInfo::exists(singleFile));
    EXPECT_TRUE(QFileInfo::exists(failedVaultFile));
    // Shows that the same bulk run did delete files, so the surviving vault files were spared on
    // purpose and not by a run that skipped them all.
    EXPECT_FALSE(QFileInfo::exists(failedPlainFile));
}

TEST_F(ControlTest, DeletingARunningDownloadStopsItsEngineBeforeItsWorkspaceGoes)
{
    const DownloadEntity d = create(download_method::ytdlp, "running.mp4");
    setStatus(d.id, DownloadStatus::downloading);
    calls->clear();
    ok(repository->deleteDownload(d.id, false, true));
    // The cancel must be the first call: a process still running could go on writing into a
    // workspace being removed. value(0) gives an empty string if nothing was called, so the check
    // then fails without a crash.
    EXPECT_EQ(calls->value(0), QStringLiteral("ytdlp.cancel %1").arg(d.id));
    EXPECT_EQ(read(d.id).status, DownloadStatus::cancelled);
}

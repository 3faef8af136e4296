// Retrying and recovering records over a real database file and a scripted engine: the budget and
// its back-off on a fake clock, the refusals, and what a new start of the program makes of each
// record a previous run left behind.
#include "download_start/scripted_engine.h"
#include "core/database/sqlite_connection.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"

#include <QCoroTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Drives the real repository against an engine that the test steers by hand: a test starts a
// retry, ends the engine's run with an event of its choice, and reads what the record became. The
// constructor swaps in a sleep that takes no real time.
class RetryRulesTest : public test::ScriptedRepositoryTest {
protected:
    RetryRulesTest()
    {
        DownloadRepositoryDependencies deps = repositoryDependencies();
        deps.clock = clock;
        // Notes the requested wait and moves the fake clock on by the same amount, so code that
        // compares times sees the delay as passed although the call returns at once.
        deps.sleep = [this](std::chrono::milliseconds ms) -> QCoro::Task<void> {
            waits << ms;
            clock->advance(ms);
            co_return;
        };
        repository = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
    }

    DownloadEntity create(const QString& method = download_method::ytdlp, const QString& url = "https://media.test/v.mp4")
    {
        CreateDownloadRequest r;
        r.url = url;
        r.title = QStringLiteral("Clip");
        r.filename = QStringLiteral("Clip.mp4");
        r.savePath = save;
        r.platform = QStringLiteral("generic");
        r.downloadMethod = method;
        // A small plan is saved with each record made here; a test that needs a record without one
        // has to clear the column itself.
        RetryDownloadPlan plan;
        plan.videoFormat = QStringLiteral("mp4");
        r.executionPlanJson = plan.toJsonString();
        return *test::awaitTask(repository->createDownload(r)).dataOrNull();
    }
    DownloadEntity read(qint64 id) { return *test::awaitTask(repository->getDownloadById(id)).dataOrNull(); }
    // Sets one column behind the repository's back, to put a record into a state that a normal
    // call would not leave. The name goes into the SQL text and must be a literal of this file;
    // the value is bound.
    void set(qint64 id, const QString& column, const db::SqlValue& value)
    {
        test::awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE downloads SET %1 = ? WHERE id = ?").arg(column), {value, id});
        }));
    }
    void setStatus(qint64 id, DownloadStatus status) { set(id, QStringLiteral("status"), toDbString(status)); }
    // Turns the result into one string, the failure message or "<success>", so that tables can
    // state the expected answer in a single field. Success means that the retry was accepted or
    // quietly skipped; the engine's run may still be going on.
    QString retryFailure(qint64 id, bool manual = false, bool restart = false)
    {
        RetryDownloadOptions options;
        options.manualRetry = manual;
        options.restartFromBeginning = restart;
        const Result<void> r = test::awaitTask(repository->retryDownload(id, true, true, std::nullopt, options));
        return r.isSuccess() ? QStringLiteral("<success>") : r.exceptionOrNull()->message();
    }
    // Ends the running engine run and waits for the retry run to finish with it.
    void endRun(qint64 id, YtDlpTerminalEvent event)
    {
        // Waits for a run before ending it, because the retry call can return before the engine
        // has started. The wait after it lets the repository finish its own writes, so a read
        // after endRun sees the final record. A failed ASSERT leaves this helper only, not the
        // test.
        ASSERT_TRUE(engine->awaitLiveRun());
        engine->run->end(std::move(event));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !repository->isRetryRunning(id); }, 10000));
    }
    // The scripted engine produces no file, so a test writes the output itself and passes the
    // returned full path in the completion event.
    QString output(const QString& name, const QByteArray& bytes)
    {
        QFile f(QDir(save).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    // The delays asked for so far, in order. Clear it before checking that a later step does not
    // wait.
    QList<std::chrono::milliseconds> waits;
};

TEST_F(RetryRulesTest, TwoFailuresThenSuccessCountTwoRetriesWithGrowingBackOff)
{
    const qint64 id = create().id;
    setStatus(id, DownloadStatus::queued);
    // The first start of a queued record counts no retry and waits for nothing.
    ASSERT_TRUE(test::awaitTask(repository->retryDownload(id, false, false)).isSuccess());
    EXPECT_EQ(read(id).status, DownloadStatus::downloading);
    endRun(id, YtDlpDownloadError{YtDlpException(YtDlpErrorType::unknown, QStringLiteral("ERROR: HTTP Error 500"))});
    EXPECT_EQ(read(id).status, DownloadStatus::failed);
    EXPECT_EQ(read(id).retryCount, 0);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_EQ(retryFailure(id), QStringLiteral("<success>")) << attempt;
        // The count goes up when the retry claims the record, before the run has ended, so it
        // already equals the attempt number here.
        EXPECT_EQ(read(id).retryCount, attempt);
        EXPECT_FALSE(read(id).errorMessage) << "the claim clears the last failure";
        if (attempt == 1) {
            endRun(id, YtDlpDownloadError{YtDlpException(YtDlpErrorType::unknown, QStringLiteral("ERROR: HTTP Error 500"))});
        } else {
            // The last round reports some progress and then completes with a real file of ten
            // bytes, the size the record must end with.
            ASSERT_TRUE(engine->awaitLiveRun());
            engine->run->progress(test::progressAt(50, 5, 10));
            endRun(id, YtDlpDownloadComplete{.outputPath = output(QStringLiteral("Clip.mp4"), "0123456789")});
        }
    }
    // Two entries for three starts: the first start of the queued record did not add one.
    ASSERT_EQ(waits.size(), 2);
    // Ranges and not exact values: the first delay has to fall in [1000, 2000) ms and the second
    // in [2000, 3000). As the ranges do not overlap, the second is certain to be the longer.
    EXPECT_GE(waits[0], 1000ms);
    EXPECT_LT(waits[0], 2000ms);
    EXPECT_GE(waits[1], 2000ms);
    EXPECT_LT(waits[1], 3000ms);
    const DownloadEntity done = read(id);
    EXPECT_EQ(done.status, DownloadStatus::completed);
    EXPECT_EQ(done.retryCount, 2);
    EXPECT_EQ(done.downloadedBytes, 10);
    // The template is the record's name with its extension replaced by yt-dlp's placeholder, so
    // "Clip.mp4" becomes "Clip.%(ext)s" and the retry writes to the name already recorded.
    EXPECT_EQ(engine->requests.last().outputTemplate, QStringLiteral("Clip.%(ext)s"));
    EXPECT_TRUE(engine->requests.last().requireProcessTreeContainment);
}

// yt-dlp writes a subtitle as its output name, the language and the subtitle's extension: a retry
// of a subtitle download must name its output so that this is the file its record names, with or
// without the counter a taken name got.
TEST_F(RetryRulesTest, ARetriedSubtitleDownloadWritesTheFileItsRecordNames)
{
    for (const QString& filename : {QStringLiteral("Talk.en.srt"), QStringLiteral("Talk (1).en.srt")}) {
        SCOPED_TRACE(filename.toStdString());
        CreateDownloadRequest r;
        r.url = QStringLiteral("https://media.test/talk");
        r.title = QStringLiteral("Talk (en subtitle)");
        r.filename = filename;
        r.savePath = save;
        r.platform = QStringLiteral("generic");
        r.downloadMethod = download_method::ytdlpSubtitle;
        // A plan for subtitles alone: the media is skipped and a missing subtitle is not
        // acceptable.
        RetryDownloadPlan plan;
        plan.skipDownload = true;
        plan.subtitlesEnabled = true;
        plan.requireSubtitles = true;
        plan.subtitlesLanguages = {QStringLiteral("en")};
        plan.subtitlesFormat = QStringLiteral("srt");
        r.executionPlanJson = plan.toJsonString();
        const qint64 id = test::awaitTask(repository->createDownload(r)).dataOrNull()->id;
        setStatus(id, DownloadStatus::failed);
        // As the queue retries it: with the plan it was saved with.
        RetryDownloadOptions manual;
        manual.manualRetry = true;
        ASSERT_TRUE(test::awaitTask(repository->retryDownload(id, true, true, plan, manual)).isSuccess());
        ASSERT_TRUE(engine->awaitLiveRun());
        // Plays yt-dlp's part by putting the language and extension in place of the placeholder:
        // "Talk.%(ext)s" gives "Talk.en.srt". Had the template kept the language, the result would
        // be "Talk.en.en.srt" and the name check below would fail.
        QString written = engine->requests.last().outputTemplate;
        written.replace(QStringLiteral("%(ext)s"), QStringLiteral("en.srt"));
        endRun(id, YtDlpDownloadComplete{.outputPath = output(written, "1\n00:00:00,000 --> 00:00:01,000\nHello\n")});
        const DownloadEntity done = read(id);
        EXPECT_EQ(done.status, DownloadStatus::completed);
        EXPECT_EQ(done.filename, filename);
    }
}

// Once the record is complete, a label or workspace write the database refuses is not the
// download's failure: the workspace is still retired and the run ends as a completion.
TEST_F(RetryRulesTest, AWriteRefusedAfterTheCompletionLeavesTheDownloadComplete)
{
    // Each case names the column whose update is refused; the text goes into the trigger's
    // definition.
    const struct {
        const char* name;
        const char* refused;
    } cases[] = {
        {"fallback label", "UPDATE OF quality_label"},
        {"workspace retirement", "UPDATE OF temp_dir_path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = create().id;
        setStatus(id, DownloadStatus::failed);
        const QString workspace = env.path(QStringLiteral("work/%1").arg(id));
        QDir().mkpath(workspace);
        set(id, QStringLiteral("temp_dir_path"), workspace);
        // The trigger fires before an update that sets the named column on a row whose new status
        // is completed, and aborts that statement. Updates with another status pass, so the run
        // gets as far as its completion. It also means the completion must not write that column
        // in the same statement, or it would be refused itself.
        test::awaitFuture(database->run<void>([&](db::SqliteConnection& conn) {
            conn.executeScript(QStringLiteral("CREATE TRIGGER refuse_after BEFORE %1 ON downloads WHEN NEW.status = 'completed' "
                                              "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")
                                   .arg(QLatin1String(c.refused)));
        }));
        ASSERT_EQ(retryFailure(id, true), QStringLiteral("<success>"));
        // The fallback fields make the repository write a quality label after the completion,
        // which the first case needs in order to meet its trigger.
        endRun(id, YtDlpDownloadComplete{.outputPath = output(QStringLiteral("Clip.mp4"), "0123456789"),
                                         .producedByHlsFallback = true,
                                         .hlsFallbackHeight = 720});
        // Dropped before the checks because the next case creates a trigger of the same name.
        test::awaitFuture(database->run<void>([](db::SqliteConnection& conn) {
            conn.executeScript(QStringLiteral("DROP TRIGGER refuse_after"));
        }));
        EXPECT_EQ(read(id).status, DownloadStatus::completed);
        // The engine notes each request to drop a workspace as "discard" and the id; it has to be
        // there even when the database refused to forget the path.
        EXPECT_TRUE(engine->commands.contains(QStringLiteral("discard %1").arg(id))) << engine->commands.join(", ").toStdString();
        const QString log = appLogger().getRecentLogs();
        EXPECT_FALSE(log.contains(QStringLiteral("yt-dlp retry monitoring failed"))) << log.toStdString();
    }
}

TEST_F(RetryRulesTest, RefusalsAndTheirRecords)
{
    // answer is what retryFailure must return, after the status the record must then have.
    // storedAfter left empty means that the stored message is not compared, not that it must be
    // missing.
    const struct {
        const char* name;
        QString method;
        DownloadStatus status;
        int retryCount;
        std::optional<QString> error;
        bool manual;
        QString answer;
        DownloadStatus after;
        std::optional<QString> storedAfter;
    } cases[] = {
        {"automatic retry of a cancel", download_method::ytdlp, DownloadStatus::cancelled, 0, std::nullopt, false,
         QStringLiteral("<success>"), DownloadStatus::cancelled, std::nullopt},
        {"complete", download_method::ytdlp, DownloadStatus::completed, 0, std::nullopt, false,
         QStringLiteral("This download is already complete."), DownloadStatus::completed, std::nullopt},
        {"one-shot POST", download_method::ytdlpPostOnce, DownloadStatus::failed, 0, std::nullopt, true,
         QStringLiteral("A one-shot browser POST cannot be retried."), DownloadStatus::failed, std::nullopt},
        {"budget spent", download_method::ytdlp, DownloadStatus::failed, 3, QStringLiteral("  unknown:HTTP Error 500  "), false,
         QStringLiteral("unknown:HTTP Error 500"), DownloadStatus::failed, QStringLiteral("unknown:HTTP Error 500")},
        {"budget spent without a message", download_method::ytdlp, DownloadStatus::failed, 3, std::nullopt, false,
         QStringLiteral("Maximum retry attempts reached"), DownloadStatus::failed,
         QStringLiteral("unknown:Maximum retry attempts reached")},
        {"gallery without a plan", download_method::gallerydl, DownloadStatus::failed, 0, QStringLiteral("unknown:HTTP Error 404"),
         false,
         QStringLiteral("Original gallery failure: HTTP Error 404; latest retry failure: This older gallery download has no "
                        "saved retry data. Start it again from the source."),
         DownloadStatus::failed, std::nullopt},
    };
    for (const auto& c : cases) {
        const qint64 id = create(c.method).id;
        setStatus(id, c.status);
        set(id, QStringLiteral("retry_count"), qint64(c.retryCount));
        set(id, QStringLiteral("error_message"), c.error ? db::SqlValue(*c.error) : db::SqlValue());
        // The table runs on one repository and one engine, so the check after the loop covers all
        // the cases together.
        EXPECT_EQ(retryFailure(id, c.manual), c.answer) << c.name;
        EXPECT_EQ(read(id).status, c.after) << c.name;
        if (c.storedAfter) {
            EXPECT_EQ(read(id).errorMessage, c.storedAfter) << c.name;
        }
    }
    EXPECT_TRUE(engine->requests.isEmpty()) << "no refused retry reached the engine";

    // The user's retry resets a spent budget and does not wait.
    const qint64 manual = create().id;
    setStatus(manual, DownloadStatus::failed);
    set(manual, QStringLiteral("retry_count"), qint64(3));
    // Clears what earlier steps may have noted, so the emptiness check is about this retry alone.
    waits.clear();
    EXPECT_EQ(retryFailure(manual, true), QStringLiteral("<success>"));
    EXPECT_TRUE(waits.isEmpty());
    // The stored count was 3. The manual retry sets it back to 0 and then counts itself, which
    // gives 1 and not 4.
    EXPECT_EQ(read(manual).retryCount, 1);
    ASSERT_TRUE(engine->awaitLiveRun());
    EXPECT_TRUE(engine->requests.last().newHttpRecoveryCycle);
    // Ends the open run, so the test does not leave one behind, and shows that a cancel reported
    // by the engine reaches the record.
    endRun(manual, YtDlpDownloadCancelled{});
    EXPECT_EQ(read(manual).status, DownloadStatus::cancelled);
}

TEST_F(RetryRulesTest, ACancelDuringTheBackOffWins)
{
    const qint64 id = create().id;
    setStatus(id, DownloadStatus::failed);
    // The fixture's repository is let go before another is built over the same data source and
    // engine, so only one acts on the records.
    repository.reset();
    DownloadRepositoryDependencies deps;
    deps.localDataSource = local;
    deps.ytDlp = engine;
    deps.native = std::make_shared<test::RecordingNative>(calls);
    deps.galleryDl = gallery;
    deps.fileIntegrity = integrity;
    // The cancel is written from inside the wait itself, which puts it exactly between the
    // decision to retry and the start of the engine, with no timing involved.
    deps.sleep = [this, id](std::chrono::milliseconds) -> QCoro::Task<void> {
        setStatus(id, DownloadStatus::cancelled);
        co_return;
    };
    repository = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
    // A retry overtaken by a cancel is not reported as a failure; the proof that it stopped is the
    // untouched status and the engine without a request.
    EXPECT_EQ(retryFailure(id), QStringLiteral("<success>"));
    EXPECT_EQ(read(id).status, DownloadStatus::cancelled);
    EXPECT_TRUE(engine->requests.isEmpty());
}

// A run that must start from nothing needs room for the whole file again: a definite "no" from
// the disk fails the record, an unknown answer lets it run, and partial bytes on disk are reused.
TEST_F(RetryRulesTest, ARunFromNothingThatTheDiskCannotHoldIsRefusedUnlessTheSpaceIsUnknown)
{
    constexpr qint64 kGiB = 1024LL * 1024 * 1024;
    // saveFolderRoom has three states: false for a disk known to be too small, true for enough
    // room, and no value when the free space could not be found out. Only the definite false may
    // refuse the run.
    const struct {
        const char* name;
        std::optional<bool> saveFolderRoom;
        bool partialOnDisk;
        bool runs;
    } cases[] = {
        {"2 GB free for 3 GB", false, false, false},
        {"free space unknown", std::nullopt, false, true},
        {"partial bytes to resume", false, true, true},
    };
    for (const auto& c : cases) {
        // The engine is shared by the cases. Without this reset, awaitLiveRun could find the run
        // of the case before, and the check for no requests would see old ones.
        engine->requests.clear();
        engine->run.reset();
        QList<std::pair<QString, qint64>> asked;
        DownloadRepositoryDependencies deps = repositoryDependencies();
        deps.clock = clock;
        deps.sleep = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        // Notes each question and gives the case's answer for the save folder alone; other folders
        // have room, so a refusal can only come from the save folder. The lambda refers to locals
        // of this round, which is why each round builds its own repository.
        deps.diskProbe = [&](QString path, qint64 bytes) -> std::optional<bool> {
            asked.append({path, bytes});
            return path == save ? c.saveFolderRoom : std::optional<bool>(true);
        };
        repository = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
        const qint64 id = create().id;
        // A failed record of 3 GiB that claims all its bytes. Only the third case backs the claim
        // with a file, so the first two must start from nothing.
        setStatus(id, DownloadStatus::failed);
        set(id, QStringLiteral("downloaded_bytes"), 3 * kGiB);
        set(id, QStringLiteral("total_bytes"), 3 * kGiB);
        // 4096 bytes in a ".part" file are enough to count as reusable data, however little of the
        // 3 GiB they are.
        if (c.partialOnDisk) {
            const QString workspace = env.path(QStringLiteral("work/%1").arg(id));
            QDir().mkpath(workspace);
            QFile part(QDir(workspace).filePath(QStringLiteral("Clip.mp4.part")));
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            part.write(QByteArray(4096, 'v'));
            part.close();
            set(id, QStringLiteral("temp_dir_path"), workspace);
        }
        // An automatic retry, so it goes through the sleep as well; the one given above returns at
        // once.
        const QString answer = retryFailure(id);
        if (c.runs) {
            EXPECT_EQ(answer, QStringLiteral("<success>")) << c.name;
            EXPECT_TRUE(engine->awaitLiveRun()) << c.name << ": the engine runs the download";
            endRun(id, YtDlpDownloadCancelled{});
        } else {
            EXPECT_EQ(answer, QStringLiteral("Not enough disk space to retry this download")) << c.name;
            EXPECT_TRUE(engine->requests.isEmpty()) << c.name;
            EXPECT_EQ(read(id).status, DownloadStatus::failed) << c.name;
            EXPECT_TRUE(read(id).errorMessage.value_or(QString()).endsWith(
                QStringLiteral("Not enough disk space to retry this download")))
                << c.name;
            // The save folder is asked for the file's full size, 3 GiB, and the temporary folder
            // for 6 GiB. A change to either factor shows up here.
            EXPECT_TRUE(asked.contains(std::pair<QString, qint64>(save, 3 * kGiB))) << c.name;
            EXPECT_TRUE(asked.contains(std::pair<QString, qint64>(QDir::tempPath(), 6 * kGiB)))
                << c.name << ": the temporary folder is asked for twice the file";
        }
        if (c.partialOnDisk) {
            EXPECT_TRUE(asked.isEmpty()) << c.name << ": nothing is checked when partial bytes can be reused";
        }
    }
}

// Another process holding the database's write lock delays a new record, it does not lose it:
// the insert is tried again after 150 and then 300 ms and lands once the lock is gone. An error
// that waiting cannot cure fails at once.
TEST_F(RetryRulesTest, ARecordIsCreatedOnceTheDatabaseLockIsReleasedAndAMissingTableFailsAtOnce)
{
    create(); // the database file and its tables exist
    // Starts the log afresh, so that the messages counted below come from this test's inserts and
    // not from earlier work.
    QFile::remove(appLogger().currentFilePath());
    AppLogger::reset();
    // A second connection to the same file stands for the other process: SQLite locks between
    // connections, so an exclusive transaction here blocks the repository's writes until it is
    // committed.
    db::SqliteConnection holder;
    holder.open(env.path("app.db"));
    holder.executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
    QList<std::chrono::milliseconds> slept;
    DownloadRepositoryDependencies deps = repositoryDependencies();
    deps.sleep = [&](std::chrono::milliseconds ms) -> QCoro::Task<void> {
        slept << ms;
        // Releases the lock during the second wait. The first attempt and the one after 150 ms
        // meet the lock, and the one after 300 ms succeeds, so the number of waits is fixed
        // without real time passing.
        if (slept.size() == 2)
            holder.executeScript(QStringLiteral("COMMIT"));
        co_return;
    };
    repository = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
    CreateDownloadRequest r;
    r.url = QStringLiteral("https://media.test/held.mp4");
    r.title = QStringLiteral("Held");
    r.filename = QStringLiteral("Held.mp4");
    r.savePath = save;
    r.platform = QStringLiteral("generic");
    r.downloadMethod = download_method::ytdlp;
    const Result<DownloadEntity> created = test::awaitTask(repository->createDownload(r));
    ASSERT_TRUE(created.isSuccess()) << created.toString().toStdString();
    EXPECT_EQ(read(created.dataOrNull()->id).title, QStringLiteral("Held"));
    // An exact match: a third entry would mean that the insert failed again after the lock was
    // gone.
    EXPECT_EQ(slept, (QList<std::chrono::milliseconds>{150ms, 300ms}));
    const QString log = appLogger().getRecentLogs();
    EXPECT_EQ(log.count(QStringLiteral("SQLite transient failure during insert download row; retrying in ")), 2)
        << log.toStdString();
    // The second wait is announced as attempt 2 of 4, so the limit on tries was not reached before
    // the lock went away.
    EXPECT_TRUE(log.contains(QStringLiteral("retrying in 300ms (attempt 2/4)"))) << log.toStdString();

    slept.clear();
    // With the table renamed, the same request fails with "no such table". This error stays the
    // same however long one waits, unlike a lock.
    test::awaitFuture(database->run<void>([](db::SqliteConnection& c) {
        c.executeScript(QStringLiteral("ALTER TABLE downloads RENAME TO downloads_elsewhere"));
    }));
    const Result<DownloadEntity> missing = test::awaitTask(repository->createDownload(r));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_TRUE(missing.toString().contains(QStringLiteral("no such table"))) << missing.toString().toStdString();
    EXPECT_TRUE(slept.isEmpty()) << "no wait for an error that does not pass";
}

TEST_F(RetryRulesTest, StartUpRecoveryPutsEveryLeftRecordWhereTheQueueCanActOnIt)
{
    // Makes a workspace folder and, when a file name is given, puts a file of 13 bytes into it. An
    // empty name leaves an empty folder, which is a workspace with nothing to resume.
    auto workspaceWith = [&](const QString& name, const QString& file) {
        const QString dir = env.path(QStringLiteral("work/") + name);
        QDir().mkpath(dir);
        if (!file.isEmpty()) {
            QFile f(QDir(dir).filePath(file));
            f.open(QIODevice::WriteOnly);
            f.write("partial bytes");
        }
        return dir;
    };
    // counted says whether the record is part of the number the recovery returns; workspaceKept
    // whether the record still names its workspace afterwards. In this table only the two
    // re-queued records count.
    const struct {
        const char* name;
        QString method;
        DownloadStatus status;
        int retryCount;
        QString workspaceFile; // "" for none; "-" for no workspace at all
        QString after;
        QString message; // the stored message ends with it
        bool counted;
        bool workspaceKept;
    } cases[] = {
        {"downloading with a partial", download_method::ytdlp, DownloadStatus::downloading, 2, QStringLiteral("v.mp4.part"),
         QStringLiteral("queued"), QString(), true, true},
        {"downloading without a partial", download_method::ytdlp, DownloadStatus::downloading, 0, QString(),
         QStringLiteral("queued"), QString(), true, false},
        {"spent budget", download_method::ytdlp, DownloadStatus::downloading, 3, QStringLiteral("v.mp4.part"),
         QStringLiteral("failed"), QStringLiteral("Maximum retry attempts reached"), false, true},
        {"paused", download_method::ytdlp, DownloadStatus::paused, 0, QStringLiteral("v.mp4.part"), QStringLiteral("paused"),
         QString(), false, true},
        {"converting", download_method::ytdlp, DownloadStatus::converting, 0, QStringLiteral("v.mp4"),
         QStringLiteral("failed"), QStringLiteral("App was interrupted during conversion"), false, true},
        {"one-shot POST", download_method::ytdlpPostOnce, DownloadStatus::queued, 0, QStringLiteral("-"),
         QStringLiteral("failed"),
         QStringLiteral("The app was interrupted after the browser POST request started; replay is disabled."), false, false},
        {"gallery without a plan", download_method::gallerydl, DownloadStatus::queued, 0, QStringLiteral("-"),
         QStringLiteral("failed"),
         QStringLiteral("This older gallery download has no saved retry data. Start it again from the source."), false, false},
        {"waiting for the network", download_method::ytdlp, DownloadStatus::waitingForNetwork, 0, QStringLiteral("-"),
         QStringLiteral("waitingForNetwork"), QString(), false, false},
    };
    QHash<QString, qint64> ids;
    QHash<QString, QString> workspaces;
    for (const auto& c : cases) {
        const qint64 id = create(c.method).id;
        ids.insert(QString::fromLatin1(c.name), id);
        // The status is set after creation, since a record made through the repository does not
        // start in the states a killed run leaves.
        setStatus(id, c.status);
        set(id, QStringLiteral("retry_count"), qint64(c.retryCount));
        set(id, QStringLiteral("downloaded_bytes"), qint64(13));
        // create saves a plan with each record, so it is removed here to get the older kind of
        // gallery record.
        if (c.method == download_method::gallerydl)
            set(id, QStringLiteral("execution_plan_json"), db::SqlValue());
        if (c.workspaceFile != QLatin1String("-")) {
            // Named by the record's id, so the cases do not share a folder.
            const QString dir = workspaceWith(QString::number(id), c.workspaceFile);
            workspaces.insert(QString::fromLatin1(c.name), dir);
            set(id, QStringLiteral("temp_dir_path"), dir);
        }
    }
    const Result<qint64> recovered = test::awaitTask(repository->recoverDownloadsOnStartup());
    ASSERT_TRUE(recovered.isSuccess()) << recovered.toString().toStdString();
    int counted = 0;
    for (const auto& c : cases) {
        const DownloadEntity d = read(ids.value(QString::fromLatin1(c.name)));
        counted += c.counted ? 1 : 0;
        EXPECT_EQ(toDbString(d.status), c.after) << c.name;
        // An empty message means that the case makes no claim about the stored text.
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(d.errorMessage.value_or(QString()).endsWith(c.message))
                << c.name << ": " << d.errorMessage.value_or(QString()).toStdString();
        }
        EXPECT_EQ(d.tempDirPath.has_value(), c.workspaceKept) << c.name;
        if (c.after == QLatin1String("queued")) {
            // 13 is both the recorded number and the length of the partial file. With the file
            // there the number stays; with an empty workspace it goes back to 0, so the progress
            // shown does not promise bytes that are gone.
            EXPECT_EQ(d.downloadedBytes, c.workspaceKept ? 13 : 0) << c.name;
        }
    }
    EXPECT_EQ(*recovered.dataOrNull(), counted);
    // One recovery sweeps once, and passes the set of workspaces that the sweep has to spare.
    ASSERT_EQ(engine->sweeps.size(), 1);
    const QSet<QString>& kept = engine->sweeps.first();
    EXPECT_TRUE(kept.contains(workspaces.value(QStringLiteral("paused"))));
    EXPECT_TRUE(kept.contains(workspaces.value(QStringLiteral("downloading with a partial"))));
    EXPECT_TRUE(kept.contains(workspaces.value(QStringLiteral("converting"))))
        << "the status before this recovery decides: a record left converting keeps its workspace this time";
}

// A checkpoint left in a workspace is taken up at start-up only when its receipt is this
// download's: the record then resumes from the checkpoint's bytes. Another download's receipt
// fails the record and leaves the partial data where it is.
TEST_F(RetryRulesTest, StartUpRecoveryResumesFromAWorkspaceCheckpointOnlyWhenItsReceiptIsTheRecords)
{
    // The two cases differ in the receipt's owner and in nothing else, so the different outcome
    // can only come from that.
    const struct {
        const char* name;
        bool ownReceipt;
        QString status;
        qint64 downloaded;
    } cases[] = {
        {"its own receipt", true, QStringLiteral("queued"), 4096},
        {"another download's receipt", false, QStringLiteral("failed"), 13},
    };
    for (const auto& c : cases) {
        const qint64 id = create().id;
        setStatus(id, DownloadStatus::downloading);
        set(id, QStringLiteral("downloaded_bytes"), qint64(13));
        const QString workspace = env.path(QStringLiteral("work/%1").arg(id));
        QDir().mkpath(workspace);
        QFile part(QDir(workspace).filePath(QStringLiteral("Clip.f137.mp4.part")));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(4096, 'v'));
        // Closed before the checkpoint is made, so that all the bytes have reached the file by
        // then.
        part.close();
        const std::optional<YouTubeRecoveryCheckpointEntry> checkpoint =
            YouTubeRecoveryCheckpoint::create(workspace, QStringLiteral("Clip.f137.mp4.part"));
        ASSERT_TRUE(checkpoint) << c.name;
        YouTubeRecoveryReceipt receipt;
        // Adding 1000 gives an id that no record of this test has, so the receipt belongs to some
        // other download.
        receipt.operationId = c.ownReceipt ? id : id + 1000;
        receipt.recoveryChainId = QStringLiteral("chain_earlier_0001");
        receipt.tempDir = workspace;
        YouTubeRecoveryAttemptReceipt attempt;
        attempt.processAttemptIndex = 0;
        attempt.authMode = YouTubeAuthMode::anonymous;
        attempt.outcome = YouTubeRecoveryAttemptOutcome::failed;
        attempt.partialBytes = 4096;
        attempt.checkpoints = {*checkpoint};
        // The attempt and its checkpoint go into the receipt first; write then stores it in the
        // workspace, where the recovery will look for it.
        receipt.append(attempt);
        ASSERT_TRUE(receipt.write(workspace)) << c.name;
        set(id, QStringLiteral("temp_dir_path"), workspace);

        ASSERT_TRUE(test::awaitTask(repository->recoverDownloadsOnStartup()).isSuccess()) << c.name;
        const DownloadEntity d = read(id);
        EXPECT_EQ(toDbString(d.status), c.status) << c.name;
        EXPECT_EQ(d.downloadedBytes, c.downloaded) << c.name;
        // The workspace stays on the record in both cases: to resume from it in one, to keep the
        // data reachable in the other.
        EXPECT_EQ(d.tempDirPath, std::optional<QString>(workspace)) << c.name;
        EXPECT_EQ(QFileInfo(part.fileName()).size(), 4096) << c.name << ": the partial data stays";
        if (!c.ownReceipt) {
            EXPECT_TRUE(d.errorMessage.value_or(QString()).endsWith(
                QStringLiteral("The saved YouTube recovery checkpoint could not be reconciled. The partial data was "
                               "preserved.")))
                << d.errorMessage.value_or(QString()).toStdString();
        }
    }
}

// A run that was stopped between moving its output into the save folder and completing its
// record left a promotion receipt: the next start completes the record from the file the receipt
// names, or fails it when the save folder does not hold that file as recorded.
TEST_F(RetryRulesTest, StartUpRecoveryCompletesAYouTubeRecordWhoseOutputWasPromoted)
{
    // The receipt states 4096 bytes in each case. What varies is the file in the save folder: the
    // same size, a shorter 1000 bytes, or no file at all.
    const struct {
        const char* name;
        qint64 fileBytes; // 0: no file in the save folder
        bool hlsFallback;
        QString status;
    } cases[] = {
        {"confirmed", 4096, false, QStringLiteral("completed")},
        {"confirmed, through the HLS fallback", 4096, true, QStringLiteral("completed")},
        {"the file is not as recorded", 1000, false, QStringLiteral("failed")},
        {"the file is gone", 0, false, QStringLiteral("failed")},
    };
    for (const auto& c : cases) {
        // The commands are kept across cases, and a "discard" from an earlier one should not be in
        // the list when this one is checked.
        engine->commands.clear();
        const qint64 id = create(download_method::ytdlp, QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk")).id;
        setStatus(id, DownloadStatus::downloading);
        const QString workspace = env.path(QStringLiteral("work/%1").arg(id));
        QDir().mkpath(workspace);
        // The id in the name gives each case its own file, so a file that an earlier case left
        // cannot pass for this one's output.
        const QString name = QStringLiteral("Clip %1.mp4").arg(id);
        if (c.fileBytes > 0)
            output(name, QByteArray(c.fileBytes, 'v'));
        // The extra parentheses are needed: the preprocessor would otherwise split the macro's
        // argument at the commas inside the braces.
        ASSERT_TRUE((YouTubePromotionReceipt{id, name, 4096, c.hlsFallback, true}.write(workspace))) << c.name;
        set(id, QStringLiteral("temp_dir_path"), workspace);

        const Result<qint64> recovered = test::awaitTask(repository->recoverDownloadsOnStartup());
        ASSERT_TRUE(recovered.isSuccess()) << c.name;
        const DownloadEntity d = read(id);
        EXPECT_EQ(toDbString(d.status), c.status) << c.name;
        if (c.status == QLatin1String("completed")) {
            // Exactly 1 although the records of earlier cases are in the same database: they are
            // already final and are not counted again.
            EXPECT_EQ(*recovered.dataOrNull(), 1) << c.name;
            EXPECT_EQ(d.downloadedBytes, 4096) << c.name;
            EXPECT_EQ(d.totalBytes, 4096) << c.name;
            EXPECT_EQ(d.filename, name) << c.name;
            // Compares two truth values: the label must be "HLS fallback" when the receipt says
            // so, and must not be when it does not.
            EXPECT_EQ(d.qualityLabel == std::optional<QString>(QStringLiteral("HLS fallback")), c.hlsFallback) << c.name;
            EXPECT_TRUE(engine->commands.contains(QStringLiteral("discard %1").arg(id))) << c.name;
            EXPECT_FALSE(d.tempDirPath) << c.name << ": the discarded workspace is no longer named";
        } else {
            EXPECT_EQ(*recovered.dataOrNull(), 0) << c.name;
            EXPECT_TRUE(d.errorMessage.value_or(QString()).endsWith(
                QStringLiteral("The completed YouTube output promotion could not be reconciled. Existing files were "
                               "preserved.")))
                << c.name << ": " << d.errorMessage.value_or(QString()).toStdString();
            // A failed match leaves the workspace alone; discarding it would delete the receipt
            // and whatever data could still explain the mismatch.
            EXPECT_FALSE(engine->commands.contains(QStringLiteral("discard %1").arg(id))) << c.name;
            if (c.fileBytes > 0) {
                EXPECT_EQ(QFileInfo(QDir(save).filePath(name)).size(), c.fileBytes) << c.name << ": the file stays";
            }
        }
    }
}

TEST_F(RetryRulesTest, StartUpRecoveryStopsWhatStillWritesTheWorkspaceBeforeQueueing)
{
    const qint64 id = create().id;
    setStatus(id, DownloadStatus::downloading);
    const QString workspace = env.path(QStringLiteral("work/left"));
    QDir().mkpath(workspace);
    const QString partial = QDir(workspace).filePath(QStringLiteral("v.mp4.part"));
    {
        // The inner scope closes the file again, so this test does not hold the partial open
        // itself when the recovery looks for writers.
        QFile f(partial);
        f.open(QIODevice::WriteOnly);
        f.write("partial bytes");
    }
    set(id, QStringLiteral("temp_dir_path"), workspace);
    // One writer only works in the folder, the other only holds the partial open from elsewhere;
    // both stand for the merger a killed yt-dlp left running.
    QProcess inFolder;
    // exec replaces the shell with sleep under the same pid, so the process that QProcess watches
    // is the one in the folder, with no child left behind it.
    inFolder.setWorkingDirectory(workspace);
    inFolder.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 60")});
    QProcess holding;
    holding.setWorkingDirectory(save);
    // The word "sh" fills $0 and the partial's path becomes $1. Descriptor 3 is opened for
    // appending and inherited by sleep; as the process works in the save folder, that descriptor
    // is its only tie to the workspace.
    holding.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$1\"; exec sleep 60"), QStringLiteral("sh"), partial});
    ASSERT_TRUE(inFolder.waitForStarted() && holding.waitForStarted());
    // The descriptor is open once sh has replaced itself with sleep.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(holding.processId())).symLinkTarget().endsWith(QStringLiteral("sleep")); },
        5000));

    repository.reset();
    DownloadRepositoryDependencies deps;
    deps.localDataSource = local;
    deps.ytDlp = engine;
    deps.native = std::make_shared<test::RecordingNative>(calls);
    deps.galleryDl = gallery;
    deps.fileIntegrity = integrity;
    // A real pause, unlike in the other tests: the writers are real processes that need actual
    // time to end, and a sleep that returns at once would use up the recovery's waiting before
    // they could.
    deps.sleep = [](std::chrono::milliseconds ms) -> QCoro::Task<void> {
        QCoro::Task<void> pause = QCoro::sleepFor(ms);
        co_await pause;
    };
    repository = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
    const Result<qint64> recovered = test::awaitTask(repository->recoverDownloadsOnStartup());
    ASSERT_TRUE(recovered.isSuccess()) << recovered.toString().toStdString();
    // waitForFinished also collects the exit status that the next checks read; the first condition
    // covers a writer whose end has already been noticed.
    for (QProcess* writer : {&inFolder, &holding})
        EXPECT_TRUE(writer->state() == QProcess::NotRunning || writer->waitForFinished(5000));
    // CrashExit means ended by a signal. A writer that merely slept out its 60 seconds would
    // report a normal exit, so this shows that the recovery stopped both.
    EXPECT_EQ(inFolder.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(holding.exitStatus(), QProcess::CrashExit);
    // With the writers gone, the record is queued and keeps its workspace, so the retry can resume
    // the partial file with no one else writing to it.
    EXPECT_EQ(read(id).status, DownloadStatus::queued);
    EXPECT_EQ(read(id).tempDirPath, workspace);
}

} // namespace

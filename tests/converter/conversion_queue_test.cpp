/*
 * Drives the conversion queue from adding a job to its stored end state, partly with real ffmpeg
 * runs and partly with a repository whose runs the tests steer by hand. A job is added, waits for
 * one of a limited number of slots, runs, and ends as completed, failed or cancelled. Its state
 * lives both in the queue's list and in a database row, and many tests compare the two. The
 * fixture shares one database and one admission gate with the queue, so a test can prepare rows or
 * close the gate before the queue acts.
 */
#include "features/converter/domain/entities/conversion_error_text.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"

#include "conversion_test_support.h"
#include "core/database/app_database.h"
#include "core/logging/app_logger.h"
#include "core/database/queries/conversion_job_queries.h"
#include "core/logging/app_logger.h"
#include "core/services/process_work_admission_gate.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "support/conversion_queue_fakes.h"
#include "support/test_media.h"

#include <QCoroTask>
#include <QStringList>
#include <QFile>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvo::test {
namespace {

class ConversionQueueTest : public TempEnvTest {
protected:
    // Shared with the queue under test, so rows inserted beforehand are seen when it loads, and
    // rows it writes can be read back directly.
    std::shared_ptr<db::AppDatabase> database = std::make_shared<db::AppDatabase>();
    std::shared_ptr<ProcessWorkAdmissionGate> gate = std::make_shared<ProcessWorkAdmissionGate>();

    std::unique_ptr<ConversionQueueNotifier> realQueue(int limit)
    {
        auto repository = std::make_shared<ConversionRepositoryImpl>(realDatasource(env, systemFfmpeg(), false));
        return makeQueue(repository, limit);
    }
    // Waits for the initial load before handing the queue out. Stored jobs have been restored and
    // settled by then, so tests can check them without a wait of their own.
    std::unique_ptr<ConversionQueueNotifier> makeQueue(std::shared_ptr<ConversionRepository> repository, int limit)
    {
        auto queue = std::make_unique<ConversionQueueNotifier>(
            conversionQueueDependencies(std::move(repository), database, gate, limit));
        awaitTask(queue->loaded());
        return queue;
    }
    // Copies the sample clip into the temporary folder, so that a test can delete its input
    // without harming the shared sample. QFile::copy does not overwrite, so names should differ
    // within a test.
    QString input(const QString& name)
    {
        const QString path = env.path(name);
        QFile::copy(TestMedia::mp4(2), path);
        return path;
    }
    // Returns a default row when the id is not stored; its empty id is how tests recognise a
    // missing row.
    db::ConversionJob row(const QString& id)
    {
        for (const db::ConversionJob& r : awaitFuture(db::getAllConversionJobs(*database)))
            if (r.id == id)
                return r;
        return {};
    }
    static ConversionConfig audio()
    {
        ConversionConfig config;
        config.outputFormat = OutputFormat::mp3;
        return config;
    }
    // True once no job is queued or active. Failed and cancelled jobs count as settled too, so
    // callers still have to check the status afterwards. An empty queue is settled at once.
    bool settled(const ConversionQueueNotifier& queue)
    {
        for (const ConversionJob& job : queue.jobs())
            if (job.status == ConversionStatus::queued || isActiveConversionStatus(job.status))
                return false;
        return true;
    }
};

TEST_F(ConversionQueueTest, TwoRunAtOnceTheThirdFollowsAndAllOutputsRead)
{
    auto queue = realQueue(2);
    // The highest count seen at a change signal. Expecting exactly 2 shows both that the slots
    // were used in parallel and that the third job did not slip in beside them.
    int mostActive = 0;
    QObject::connect(queue.get(), &ConversionQueueNotifier::changed, [&] {
        mostActive = std::max(mostActive, queue->activeCount());
    });
    QList<ConversionJob> added;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        added << awaitTask(queue->addToQueue(audio(), input(QString::fromLatin1(name))));
    // Two started when added; the third waits for a slot.
    EXPECT_EQ(queue->activeCount(), 2);
    EXPECT_EQ(queue->jobs().at(2).status, ConversionStatus::queued);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*queue); }, 180000));
    EXPECT_EQ(mostActive, 2);
    for (const ConversionJob& job : queue->jobs()) {
        EXPECT_EQ(job.status, ConversionStatus::completed) << job.errorMessage.value_or(QString()).toStdString();
        // Reading the output with ffprobe catches a job that is marked completed but left an
        // unusable file.
        EXPECT_FALSE(TestMedia::probe(job.outputPath).isEmpty()) << "ffprobe reads " << job.outputPath.toStdString();
        EXPECT_EQ(row(job.id).status, QStringLiteral("completed"));
        EXPECT_EQ(row(job.id).outputSize, job.outputSize);
    }
}

// A run that ffmpeg refuses fails the job and ends with the one-line record of why.
TEST_F(ConversionQueueTest, AFailedRunEndsWithItsOneLineRecord)
{
    auto queue = realQueue(1);
    const QString broken = env.path(QStringLiteral("broken.mp4"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Plain text under an mp4 name: the file exists, so it passes queueing, and the failure comes
    // when ffmpeg reads it.
    file.write("not a video");
    file.close();
    ConversionConfig config;
    config.outputFormat = OutputFormat::mp3;
    const ConversionJob job = awaitTask(queue->addToQueue(config, broken));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*queue); }, 60000));
    ASSERT_EQ(queue->jobs().first().status, ConversionStatus::failed);
    const QString log = appLogger().getRecentLogs(200);
    // Two records are expected, one with an arrow and one with a dash after the file name, and
    // both have to be among the latest 200 log lines.
    EXPECT_TRUE(log.contains(QStringLiteral("[ConversionQueue] Failed: broken.mp4 → ")))
        << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[ConversionQueue] Failed: broken.mp4 - "))) << log.right(2000).toStdString();
    Q_UNUSED(job);
}

TEST_F(ConversionQueueTest, AGrownCompressionIsDiscardedWhicheverLanguageNamedIt)
{
    // A WAV of a compressed song is far larger than the song: as a compression it is pointless.
    ConversionConfig grows;
    grows.outputFormat = OutputFormat::wav;
    auto queue = realQueue(3);
    // A preset name is stored in the user's language, so the queue has to recognise a compression
    // in translation as well. The last case grows just as much but is an ordinary conversion,
    // where a larger result is legitimate and must be kept.
    struct Case {
        QString presetName;
        bool discarded;
    };
    const std::vector<Case> cases{{QStringLiteral("Komprimieren"), true},
                                  {QString::fromUtf8("ضغط"), true},
                                  {QString::fromUtf8("圧縮"), true},
                                  {QStringLiteral("Convert"), false}};
    // Keyed by job id so that the check below does not depend on the order in which the queue
    // lists its jobs.
    QHash<QString, bool> discardedById;
    for (const Case& c : cases) {
        // A fresh random name gives each case its own input, so no case shares a source file or an
        // output stem with another.
        const QString song = env.path(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
        ASSERT_TRUE(QFile::copy(TestMedia::m4a(2), song));
        const ConversionJob job = awaitTask(queue->addToQueue(grows, song, c.presetName));
        discardedById.insert(job.id, c.discarded);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*queue); }, 180000));
    for (const ConversionJob& job : queue->jobs()) {
        SCOPED_TRACE(job.presetName.value_or(QString()).toStdString());
        if (discardedById.value(job.id)) {
            EXPECT_EQ(job.status, ConversionStatus::failed);
            // Compared by its beginning, because the stored text may carry details after the error
            // key.
            EXPECT_TRUE(job.errorMessage.value_or(QString()).startsWith(conversion_error_text::stored(QStringLiteral("alreadySmaller"))));
            EXPECT_FALSE(QFileInfo::exists(job.outputPath)) << "the grown file is gone";
        } else {
            EXPECT_EQ(job.status, ConversionStatus::completed);
            EXPECT_TRUE(QFileInfo::exists(job.outputPath));
        }
    }
}

// A finished output whose completion the database refuses stays on disk, the job fails with why,
// its row keeps its running state for the next start to settle, and its intermediate files go.
TEST_F(ConversionQueueTest, ACompletionTheDatabaseRefusesKeepsTheOutputAndClearsItsLeftovers)
{
    // RAISE(ABORT) undoes the statement and reports an error. The condition looks at the new
    // status, so the insert and the updates to running states go through, and just the final step
    // to completed is refused.
    awaitFuture(database->run<void>([](db::SqliteConnection& c) {
        c.executeScript(QStringLiteral("CREATE TRIGGER refuse_completion BEFORE UPDATE ON conversion_jobs WHEN NEW.status = 'completed' "
                                       "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    }));
    auto queue = realQueue(1);
    const ConversionJob job = awaitTask(queue->addToQueue(audio(), input(QStringLiteral("refused.mp4"))));
    const QFileInfo output(job.outputPath);
    QStringList leftovers;
    for (const char* suffix : {"_vidstab_pass1.trf", "_palette.png"}) {
        // Built from the complete base name of the output, the same stem by which the clean-up
        // finds its files.
        leftovers << output.dir().filePath(output.completeBaseName() + QLatin1String(suffix));
        QFile file(leftovers.last());
        // The files are created without going back to the event loop, so the queue cannot have
        // handled the end of the run before they exist.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*queue); }, 60000));
    const ConversionJob shown = queue->jobs().first();
    EXPECT_EQ(shown.status, ConversionStatus::failed);
    EXPECT_EQ(shown.errorMessage, conversion_error_text::stored(QStringLiteral("completionNotSaved")));
    // The job did finish its work, so it gets an end time although it is shown as failed.
    EXPECT_TRUE(shown.completedAt.has_value());
    // The trigger blocks this status in the database, so the row and the queue's list differ on
    // purpose until the next start.
    EXPECT_NE(row(job.id).status, QStringLiteral("completed"));
    EXPECT_FALSE(TestMedia::probe(job.outputPath).isEmpty()) << "the finished output is kept";
    for (const QString& leftover : leftovers)
        EXPECT_FALSE(QFile::exists(leftover)) << leftover.toStdString();
}

TEST_F(ConversionQueueTest, OneInputQueuedTwiceGivesTwoOutputs)
{
    auto queue = realQueue(2);
    const QString in = input(QStringLiteral("same.mp4"));
    const ConversionJob first = awaitTask(queue->addToQueue(audio(), in));
    // Added straight after the first, whose output need not be on disk yet. Looking at the disk
    // alone could give both jobs one path, and they would write over each other; the first job's
    // claim has to count as well.
    const ConversionJob second = awaitTask(queue->addToQueue(audio(), in));
    EXPECT_NE(first.outputPath, second.outputPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*queue); }, 180000));
    for (const ConversionJob& job : queue->jobs()) {
        EXPECT_EQ(job.status, ConversionStatus::completed);
        EXPECT_TRUE(QFileInfo(job.outputPath).size() > 0);
    }
}

TEST_F(ConversionQueueTest, QueuingRefusals)
{
    auto queue = makeQueue(std::make_shared<HoldingConversionRepository>(), 1);
    // The missing input is refused at the time of adding, before a job exists that could fail
    // later.
    EXPECT_THROW(awaitTask(queue->addToQueue(audio(), env.path(QStringLiteral("missing.mp4")))), Exception);
    MediaInfo soundOnly;
    soundOnly.hasVideo = false;
    ConversionConfig gif;
    gif.outputFormat = OutputFormat::gif;
    try {
        // The sample clip does contain video; the refusal comes from the media info passed in,
        // which says there is none.
        awaitTask(queue->addToQueue(gif, input(QStringLiteral("s.mp4")), std::nullopt, {.mediaInfo = soundOnly}));
        ADD_FAILURE() << "an animated image of sound was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot create GIF from audio-only file"));
    }
    // A closed gate: nothing queued, nothing stored.
    ProcessWorkAdmissionGate::Lease install = gate->tryAcquireInstall();
    ASSERT_TRUE(install);
    EXPECT_THROW(awaitTask(queue->addToQueue(audio(), input(QStringLiteral("g.mp4")))), ProcessWorkAdmissionClosed);
    // The list and the table are checked after all three refusals, so none of them may have left a
    // job behind.
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_TRUE(awaitFuture(db::getAllConversionJobs(*database)).empty());
}

TEST_F(ConversionQueueTest, CancelRetryAndRemove)
{
    // The runs of this repository stay open until the test acts on them, which makes it possible
    // to look at a job in the middle of its work.
    auto repository = std::make_shared<HoldingConversionRepository>();
    auto queue = makeQueue(repository, 1);
    const ConversionJob running = awaitTask(queue->addToQueue(audio(), input(QStringLiteral("r.mp4"))));
    const ConversionJob waiting = awaitTask(queue->addToQueue(audio(), input(QStringLiteral("w.mp4"))));
    // With a limit of 1 just the first job reaches the repository; the second is still queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository->runs.size() == 1; }, 10000));
    // A queued job is cancelled without touching any file and keeps the slot count.
    awaitTask(queue->cancelJob(waiting.id));
    EXPECT_EQ(queue->jobs().at(1).status, ConversionStatus::cancelled);
    EXPECT_EQ(queue->activeCount(), 1);
    EXPECT_EQ(row(waiting.id).status, QStringLiteral("cancelled"));
    // Retried, it waits for the slot again; removing the running job frees it.
    awaitTask(queue->retryJob(waiting.id));
    // Still queued because the first job holds the single slot. A retry reuses the job and its
    // place in the list instead of adding a new one.
    EXPECT_EQ(queue->jobs().at(1).status, ConversionStatus::queued);
    awaitTask(queue->removeJob(running.id));
    EXPECT_TRUE(repository->runs.first()->isCancelled()) << "the abandoned run ended";
    // The default row with its empty id shows that the removed job is gone from the database too.
    EXPECT_EQ(row(running.id).id, QString());
    // The second run belongs to the waiting job, which took the freed slot without further
    // prompting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository->runs.size() == 2; }, 10000));
    // This time the cancelled job is a running one, while the earlier cancel hit a job that had
    // not started. The removal above moved it from index 1 to index 0.
    awaitTask(queue->cancelJob(waiting.id));
    // A retry of a job whose input went away is refused with the key the job views translate.
    EXPECT_EQ(queue->jobs().at(0).status, ConversionStatus::cancelled);
    QFile::remove(waiting.inputPath);
    awaitTask(queue->retryJob(waiting.id));
    EXPECT_EQ(queue->jobs().at(0).status, ConversionStatus::failed);
    // The list and the row hold the translation key itself, not a sentence, so the message can
    // follow the language in use when it is displayed.
    EXPECT_EQ(queue->jobs().at(0).errorMessage, QStringLiteral("converter.errors.inputMissing"));
    EXPECT_EQ(row(waiting.id).errorMessage, QStringLiteral("converter.errors.inputMissing"));
}

// A failed run ends its log with one short line naming the input and the raw reason.
TEST_F(ConversionQueueTest, AFailureEndsWithOneLineNamingItsInput)
{
    auto queue = realQueue(1);
    const QString broken = env.path(QStringLiteral("broken.mp4"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no video at all");
    file.close();
    const ConversionJob job = awaitTask(queue->addToQueue(audio(), broken));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*queue); }, 60000));
    ASSERT_EQ(queue->jobs().at(0).status, ConversionStatus::failed);
    const QStringList lines = appLogger().getRecentLogs(200).split(QLatin1Char('\n'));
    // The file name is part of the searched text, so a failure logged for some other job cannot
    // satisfy the test.
    const QString head = QStringLiteral("[ConversionQueue] Failed: broken.mp4 - ");
    const auto shortLine = std::find_if(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(head); });
    // Must stop the test on failure, since the lines below dereference the iterator.
    ASSERT_NE(shortLine, lines.end()) << appLogger().getRecentLogs(200).toStdString();
    // The line has to be longer than the position where the header ends; equal lengths would mean
    // an empty reason after the dash.
    EXPECT_GT(shortLine->size(), shortLine->indexOf(head) + head.size()) << "the reason follows the dash";
    EXPECT_EQ(job.inputFilename, QStringLiteral("broken.mp4"));
}

TEST_F(ConversionQueueTest, ReadableFailures)
{
    struct Case {
        QString raw;
        QString readable;
    };
    // Longer than the limit of 200 characters: the result is the first 200 followed by three dots,
    // 203 in all. A short unknown text passes through unchanged.
    const QString longText(250, QLatin1Char('x'));
    // The known phrases are found anywhere in the text and regardless of case, as the capitals of
    // the first entry and the file name before the second show.
    const QList<Case> cases{
        {QStringLiteral("write: BROKEN PIPE"), QStringLiteral("Process was terminated — conversion may have used too much memory")},
        {QStringLiteral("out.mp4: Permission denied"), QStringLiteral("Permission denied — check that the output folder is writable")},
        {QStringLiteral("Unknown encoder 'x' not found"),
         QStringLiteral("Codec not available — try a different output format or codec in Advanced settings")},
        {QStringLiteral("No space left on device"), ConversionDiskFull::message()},
        {longText, QString(200, QLatin1Char('x')) + QStringLiteral("...")},
        {QStringLiteral("short"), QStringLiteral("short")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConversionQueueNotifier::sanitizeError(c.raw), c.readable) << c.raw.toStdString();
}

TEST_F(ConversionQueueTest, ProgressIsStoredOncePerTwentieth)
{
    auto repository = std::make_shared<HoldingConversionRepository>();
    auto queue = makeQueue(repository, 1);
    const ConversionJob job = awaitTask(queue->addToQueue(audio(), input(QStringLiteral("p.mp4"))));
    // Progress is sent once the job is converting, because the run that has to emit it exists from
    // then on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->jobs().first().status == ConversionStatus::converting; }, 10000));
    ASSERT_EQ(repository->runs.size(), 1);
    // The remaining time is smoothed over the latest samples.
    const QList<std::pair<double, int>> events{{0.02, 100}, {0.024, 90}, {0.06, 80}};
    QList<qint64> shown;
    for (const auto& [fraction, seconds] : events) {
        ConversionProgress e;
        e.progress = fraction;
        e.eta = std::chrono::seconds(seconds);
        Q_EMIT repository->runs.first()->progress(e);
        QTest::qWait(0);
        // Lets queued deliveries reach the job before it is read; without it the estimate from the
        // previous event could be recorded.
        QCoreApplication::processEvents();
        shown << std::chrono::duration_cast<std::chrono::seconds>(*queue->jobs().first().eta).count();
    }
    EXPECT_EQ(shown, (QList<qint64>{100, 90, 90}));
    EXPECT_DOUBLE_EQ(row(job.id).progress, 0.06) << "written at 0.06 (5 % step), not at 0.02 or 0.024; the read queues behind the write";
}

TEST_F(ConversionQueueTest, RestartSettlesInterruptedJobs)
{
    // This one clip serves as the input of the stored jobs and as the readable output of the
    // first, so that job looks finished although its row says converting.
    const QString good = input(QStringLiteral("good.mp4"));
    const QString empty = env.writeFile(QStringLiteral("empty.mp3"), "");
    const QString junk = env.writeFile(QStringLiteral("junk.mp3"), "not media at all");
    struct Stored {
        QString id, output, status;
        bool started;
    };
    // The outputs cover the states a stopped program can leave: a readable file, an empty one, one
    // with bytes that are not media, and none at all. The last row never started and has a config
    // that cannot be parsed.
    const QList<Stored> stored{
        {QStringLiteral("done"), good, QStringLiteral("converting"), true},
        {QStringLiteral("empty"), empty, QStringLiteral("converting"), true},
        {QStringLiteral("junk"), junk, QStringLiteral("probing"), true},
        {QStringLiteral("nothing"), env.path(QStringLiteral("never.mp3")), QStringLiteral("converting"), true},
        {QStringLiteral("bad"), QString(), QStringLiteral("queued"), false},
    };
    for (const Stored& s : stored) {
        db::ConversionJobsCompanion row{.id = s.id,
                                        .inputPath = good,
                                        .outputPath = s.output.isEmpty() ? env.path(QStringLiteral("x.mp3")) : s.output,
                                        .inputFilename = QStringLiteral("good.mp4"),
                                        .outputFilename = QFileInfo(s.output).fileName(),
                                        .status = s.status,
                                        .configJson = s.id == QLatin1String("bad") ? QStringLiteral("[broken")
                                                                                   : QStringLiteral("{\"outputFormat\":\"mp4\"}"),
                                        .createdAt = QDateTime::currentDateTime()};
        // A start time marks a row whose run had begun; the queued row is left without one.
        if (s.started)
            row.startedAt = QDateTime::currentDateTime();
        awaitFuture(db::insertConversionJob(*database, row));
    }
    // Created after the rows are in place, as at a program start. The settling happens during the
    // load that makeQueue waits for.
    auto queue = makeQueue(std::make_shared<HoldingConversionRepository>(), 1);
    const auto job = [&](const QString& id) {
        for (const ConversionJob& j : queue->jobs())
            if (j.id == id)
                return j;
        return ConversionJob{};
    };
    EXPECT_EQ(job(QStringLiteral("done")).status, ConversionStatus::completed);
    // The rows were stored without an output size, so it has to be taken from the file on disk.
    EXPECT_EQ(job(QStringLiteral("done")).outputSize, QFileInfo(good).size());
    EXPECT_EQ(row(QStringLiteral("done")).status, QStringLiteral("completed"));
    const QString closed = conversion_error_text::stored(QStringLiteral("interrupted"));
    // An empty file, an unreadable one and a missing one all end alike, with one message. The test
    // for a usable output is that it can be read as media, not that it exists.
    for (const char* id : {"empty", "junk", "nothing"}) {
        EXPECT_EQ(job(QString::fromLatin1(id)).status, ConversionStatus::failed) << id;
        EXPECT_EQ(job(QString::fromLatin1(id)).errorMessage, closed) << id;
        EXPECT_EQ(row(QString::fromLatin1(id)).status, QStringLiteral("failed")) << id;
    }
    // The remains of interrupted runs are deleted, so they cannot be mistaken for results or block
    // the name for a retry.
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_FALSE(QFile::exists(junk));
    // The unreadable row is skipped and kept for a later build; the others load.
    EXPECT_EQ(job(QStringLiteral("bad")).id, QString());
    EXPECT_EQ(row(QStringLiteral("bad")).status, QStringLiteral("queued"));
}

} // namespace
} // namespace tarvo::test

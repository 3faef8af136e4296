// A program killed with SIGKILL in the middle of a conversion, and the start after it.

#include "features/converter/domain/entities/conversion_error_text.h"
#include "conversion_test_support.h"

#include "core/database/app_database.h"
#include "core/database/queries/conversion_job_queries.h"
#include "core/services/process_work_admission_gate.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "support/conversion_queue_fakes.h"
#include "support/stopping_driver.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// The processes whose command line names the folder.
QList<qint64> processesNaming(const QString& folder)
{
    // Searches the command lines under /proc, so it works on Linux only. Looking for the folder,
    // not for a program name, keeps other ffmpeg processes on the machine out of the result.
    QList<qint64> found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // /proc also has folders that are no processes; a name that does not parse as a number is
        // one of those.
        bool numeric = false;
        const qint64 pid = it.fileName().toLongLong(&numeric);
        if (!numeric)
            continue;
        // A process can end between the listing and this open. The open then fails and the process
        // is simply not counted. The arguments in cmdline are separated by zero bytes, which does
        // not disturb a search for a path inside one argument.
        QFile cmdline(it.filePath() + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(folder.toLocal8Bit()))
            found << pid;
    }
    return found;
}

using ConversionKillRestart = TempEnvTest;

// The conversion runs in a separate driver program, because a SIGKILL would take the test down
// with it. The driver and the notifier below share nothing but the database file and the output
// folder, so whatever the restart knows it has to learn from those two.
TEST_F(ConversionKillRestart, AKilledDriverLeavesNoFfmpegAndTheRestartSettlesItsJob)
{
    const QString databaseFile = env.path(QStringLiteral("app.db"));
    const QString out = env.path(QStringLiteral("converted"));
    QDir().mkpath(out);
    const QString input = env.path(QStringLiteral("long.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(20, QSize(640, 360)), input));

    // The line the driver printed proves the kill landed during the conversion. Had the job been
    // waiting or already finished, the checks below would be about something else.
    const QString line = runUntilStopped(programsDir() + QStringLiteral("/conversion_queue_driver"),
                                         {databaseFile, input, out});
    ASSERT_EQ(line, QStringLiteral("STOPPED converting"));
    // ffmpeg dies with its parent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return processesNaming(out).isEmpty(); }, 20000)) << processesNaming(out).size();
    // The leftover file has to exist at this point; otherwise the later check for an empty folder
    // would pass without anything having been deleted.
    const QStringList partial = filesIn(out);
    ASSERT_EQ(partial.size(), 1);

    // Opens the file the killed driver was writing to, as the next start of the program would.
    auto database = std::make_shared<db::AppDatabase>(db::AppDatabase::Options{databaseFile, {}});
    ConversionQueueNotifier queue(conversionQueueDependencies(std::make_shared<HoldingConversionRepository>(), database,
                                                              std::make_shared<ProcessWorkAdmissionGate>(), 1));
    // Interrupted jobs are settled while the queue loads, so the list is read only after this task
    // has finished.
    awaitTask(queue.loaded());
    ASSERT_EQ(queue.jobs().size(), 1);
    // The half-written MP4 has no index: it does not probe, so it goes and the job reads failed.
    EXPECT_EQ(queue.jobs().first().status, ConversionStatus::failed);
    EXPECT_EQ(queue.jobs().first().errorMessage, conversion_error_text::stored(QStringLiteral("interrupted")));
    EXPECT_TRUE(filesIn(out).isEmpty()) << partial.first().toStdString();
    // The failed state must also be in the database. If it were changed in memory alone, the next
    // start would find the job as converting and settle it again.
    const auto rows = awaitFuture(db::getAllConversionJobs(*database));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().status, QStringLiteral("failed"));
}

TEST_F(ConversionKillRestart, ATruncatedMp4ThatFfmpegCallsFinishedFailsAndIsDeleted)
{
    // Writes the first half of a real MP4 where the output goes and says it finished. ffmpeg puts
    // the index at the end, so a cut file has none, as after a crash or a full disk.
    const QString real = TestMedia::make(
        QStringLiteral("index-last.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:duration=2"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("{dir}/index-last.mp4")});
    // The shell loop walks through the arguments and leaves the last one in its variable, which is
    // where an ffmpeg command names its output. The script then copies half the bytes of the real
    // file there and exits with 0, ffmpeg's sign of success.
    const QByteArray script = QStringLiteral("for last; do :; done\nhead -c %1 '%2' > \"$last\"\nexit 0\n")
                                  .arg(QFileInfo(real).size() / 2)
                                  .arg(real)
                                  .toUtf8();
    const QString fake = writeFakeFfmpeg(env, QStringLiteral("fake"), script);
    auto database = std::make_shared<db::AppDatabase>();
    auto deps = conversionQueueDependencies(std::make_shared<ConversionRepositoryImpl>(realDatasource(env, fake, false)),
                                            database, std::make_shared<ProcessWorkAdmissionGate>(), 1);
    // The queue looks up tools by itself, apart from the datasource above, so this lookup has to
    // answer with the same script.
    deps.toolPath = [fake](BinaryType) -> QCoro::Task<std::optional<QString>> { co_return fake; };
    ConversionQueueNotifier queue(deps);
    awaitTask(queue.loaded());
    const QString input = env.path(QStringLiteral("in.mp4"));
    // The input is the whole file, so the failure below can come only from the output.
    QFile::copy(real, input);
    ConversionConfig config;
    config.outputFormat = OutputFormat::mp4;
    config.videoCodec = VideoCodecOption::h264;
    const ConversionJob job = awaitTask(queue.addToQueue(config, input));
    // The job returned by addToQueue is a copy and does not follow the conversion; progress is
    // read from the queue's own list. The event loop has to run meanwhile, which qWaitFor takes
    // care of.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isActiveConversionStatus(queue.jobs().first().status); }, 60000))
        << conversionStatusName(queue.jobs().first().status).toStdString();
    // An exit code of 0 does not complete the job by itself. The output is checked afterwards, and
    // one that cannot be read is both reported and removed from disk.
    EXPECT_EQ(queue.jobs().first().status, ConversionStatus::failed);
    EXPECT_EQ(queue.jobs().first().errorMessage,
              conversion_error_text::stored(QStringLiteral("outputInvalid")));
    EXPECT_FALSE(QFile::exists(job.outputPath));
}

} // namespace
} // namespace tarvo::test

// The runner's handling of processes: cancellation, forced kills, full disks, the job log, the
// hardware probe and its fallback, partial outputs and the thumbnail cache.

#include "conversion_test_support.h"

#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/domain/services/conversion_disk_full.h"
#include "support/test_media.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

namespace tarvo::test {
namespace {

// Signal 0 delivers nothing and just tells whether the process exists. An unreadable or empty file
// gives false, and the pid > 0 test is needed because kill with 0 addresses the caller's own
// process group and would succeed. A dead child that has not been reaped still answers, so false
// also means that it was collected.
bool processAlive(const QString& pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 pid = file.readAll().trimmed().toLongLong();
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Counts process starts when the fake ffmpeg appends one line per call. A file that was never
// written counts as 0, which means no start.
int lineCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

// The quality of 30 comes back in the log checks of the hardware test, so changing it here means
// changing the expected command lines there.
ConversionConfig h264()
{
    ConversionConfig c;
    c.videoCodec = VideoCodecOption::h264;
    c.crf = 30;
    c.encoderPreset = QStringLiteral("ultrafast");
    return c;
}

class ConversionProcesses : public TempEnvTest {
protected:
    // Hardware probing is off unless asked for, so a fake ffmpeg is not also called with probe
    // commands that would disturb scripts and call counts.
    std::shared_ptr<ConversionDatasource> datasourceOver(const QString& ffmpeg, bool probeHardware = false)
    {
        return realDatasource(env, ffmpeg, probeHardware);
    }
    QString out(const QString& name) { return env.path(name); }
};

TEST_F(ConversionProcesses, CancelEndsTheProcessEvenWhenItIgnoresTheTerminateRequest)
{
    const QString pidFile = env.path(QStringLiteral("pid"));
    for (const bool ignoresTerm : {false, true}) {
        // An empty trap makes the shell ignore SIGTERM, so in the second round a polite request
        // has no effect and the process ends just by a forced kill. The trap is set before the
        // progress line is printed, so it is in place when the cancel arrives.
        const QByteArray trap = ignoresTerm ? "trap '' TERM\n" : "";
        const QString fake = writeFakeFfmpeg(env, ignoresTerm ? QStringLiteral("stubborn") : QStringLiteral("plain"),
                                             trap + "echo $$ > '" + pidFile.toUtf8() +
                                                 "'\necho 'size=      1kB time=00:00:01.00 speed=1.0x' >&2\n"
                                                 "while true; do sleep 0.1; done\n");
        auto ds = datasourceOver(fake);
        const QString jobId = newJobId();
        // The script reports 1 s done of a length of 10000 ms, which gives a progress above zero
        // and so triggers the cancel below.
        auto run = ds->convert(h264(), std::chrono::milliseconds(10000), TestMedia::mp4(1), jobId, out(QStringLiteral("c.mp4")));
        bool sawProgress = false;
        QObject::connect(run.get(), &ConversionRun::progress, [&](const ConversionProgress& e) {
            if (e.progress > 0) {
                sawProgress = true;
                // Cancelling from inside the progress handler guarantees that the process is
                // running at that moment.
                ds->cancelConversion(jobId);
            }
        });
        const RunOutcome outcome = runToEnd(run, 20000);
        EXPECT_TRUE(sawProgress);
        EXPECT_EQ(outcome.error(), QStringLiteral("Cancelled")) << ignoresTerm;
        EXPECT_FALSE(processAlive(pidFile)) << ignoresTerm;
        // Without this the next round could read the pid of the process that has already ended.
        QFile::remove(pidFile);
    }
}

TEST_F(ConversionProcesses, ListenerLeavingStopsTheRunAndCleansTheTwoPassWorkspace)
{
    const QString pidFile = env.path(QStringLiteral("pid"));
    // The script never exits, so the run stays in its first pass until it is cancelled.
    const QString fake = writeFakeFfmpeg(env, QStringLiteral("slow"),
                                         "echo $$ > '" + pidFile.toUtf8() + "'\nwhile true; do sleep 0.1; done\n");
    auto ds = datasourceOver(fake);
    ConversionConfig config = h264();
    config.twoPass = true;
    config.videoBitrate = 300;
    auto run = ds->convert(config, std::chrono::milliseconds(1000), TestMedia::mp4(1), newJobId(), out(QStringLiteral("t.mp4")));
    bool ended = false;
    QObject::connect(run.get(), &ConversionRun::ended, [&] { ended = true; });
    // Started by hand instead of through runToEnd, because the test has to look at the workspace
    // while the process is still alive.
    run->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return processAlive(pidFile); }, 20000));
    // Exactly one entry exists while the passes run; it must be gone once the run has ended.
    EXPECT_EQ(filesIn(env.path(QStringLiteral("work"))).size(), 1);
    run->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    EXPECT_FALSE(processAlive(pidFile));
    // A run abandoned this way emits ended but does not count as finished, so the two must not be
    // treated as the same thing.
    EXPECT_FALSE(run->isFinished());
    EXPECT_TRUE(filesIn(env.path(QStringLiteral("work"))).isEmpty());
}

// Linux fails writes to /dev/full with "no space left", which gives a full disk without filling
// one.
TEST_F(ConversionProcesses, AnOutputOnAFullDeviceFailsAsDiskFull)
{
    auto ds = realDatasource(env, systemFfmpeg(), false);
    // mp4 fails at its header with a non-zero exit; mpegts only at its trailer, and ffmpeg exits 0.
    for (const char* muxer : {"mp4", "mpegts"}) {
        ConversionConfig config = h264();
        // The device path has no extension to derive a container from, so the muxer is named
        // explicitly.
        config.extraArgs = QStringList{QStringLiteral("-f"), QString::fromLatin1(muxer)};
        const QString jobId = newJobId();
        const RunOutcome outcome =
            runToEnd(ds->convert(config, std::nullopt, TestMedia::mp4(2), jobId, QStringLiteral("/dev/full")));
        EXPECT_EQ(outcome.error(), ConversionDiskFull::message()) << muxer;
        EXPECT_TRUE(ds->getJobLog(jobId)->contains(QLatin1String("[drux] Disk full during this process"))) << muxer;
    }
}

TEST_F(ConversionProcesses, JobLogKeepsTheLastSixHundredLinesAndExplainsFailures)
{
    // The 700 numbered lines exceed the log's limit on their own, so the oldest ones must be
    // dropped while the error text and the exit line at the end survive.
    const QString fake = writeFakeFfmpeg(env, QStringLiteral("chatty"),
                                         "i=0; while [ $i -lt 700 ]; do echo \"line $i\" >&2; i=$((i+1)); done\n"
                                         "echo 'Invalid data found when processing input' >&2\nexit 3\n");
    auto ds = datasourceOver(fake);
    const QString jobId = newJobId();
    const RunOutcome outcome = runToEnd(ds->convert(h264(), std::chrono::milliseconds(1000), TestMedia::mp4(1), jobId,
                                                    out(QStringLiteral("x.mp4"))));
    EXPECT_EQ(outcome.error(), QStringLiteral("This file appears to be damaged or unsupported."));
    const QStringList lines = ds->getJobLog(jobId)->split(QLatin1Char('\n'));
    // Checked with ASSERT because first and last below need a list that is not empty.
    ASSERT_EQ(lines.size(), ConversionDatasource::kJobLogLines);
    EXPECT_EQ(lines.last(), QStringLiteral("[exit code: 3]"));
    // The command line, which starts with a dollar sign, is among the oldest lines and has been
    // pushed out.
    EXPECT_FALSE(lines.first().startsWith(QLatin1String("$ ")));
    ds->clearJobLog(jobId);
    // A cleared log is an absent value, not an empty string.
    EXPECT_FALSE(ds->getJobLog(jobId));
}

TEST_F(ConversionProcesses, FailingConvertFileLeavesNoPartialFile)
{
    // The empty loop leaves the last argument in $last, which is the output path. The script
    // writes there and then fails, as an encoder does that stops halfway.
    const QString fake = writeFakeFfmpeg(env, QStringLiteral("partial"),
                                         "for last; do :; done\necho partial > \"$last\"\necho 'broken' >&2\nexit 1\n");
    ConversionRepositoryImpl repository(datasourceOver(fake));
    const QString output = out(QStringLiteral("partial.mp4"));
    ConversionJobInput job{newJobId(), h264(), std::chrono::milliseconds(1000), TestMedia::mp4(1), output};
    const RunOutcome outcome = runToEnd(repository.convertFile(job));
    // The word broken matches no known error text, so the message falls back to the bare exit
    // code.
    EXPECT_EQ(outcome.error(), QStringLiteral("FFmpeg exited with code 1"));
    EXPECT_FALSE(QFileInfo::exists(output));

    // Never created: nothing to remove, nothing raised.
    const QString never = out(QStringLiteral("never.mp4"));
    const QString quiet = writeFakeFfmpeg(env, QStringLiteral("quiet"), "exit 1\n");
    ConversionRepositoryImpl other(datasourceOver(quiet));
    EXPECT_FALSE(runToEnd(other.convertFile({newJobId(), h264(), std::chrono::milliseconds(1000), TestMedia::mp4(1), never}))
                     .completed());
}

TEST_F(ConversionProcesses, NoGraphicsCardMeansSoftwareAndOneProbePerEncoder)
{
    const QString calls = env.path(QStringLiteral("calls"));
    // Notes its arguments as one line and then becomes the real ffmpeg, so the probes get genuine
    // answers.
    const QString fake = writeFakeFfmpeg(env, QStringLiteral("counting"),
                                         "echo \"$*\" >> '" + calls.toUtf8() + "'\nexec '" + systemFfmpeg().toUtf8() + "' \"$@\"\n");
    auto results = std::make_shared<HwEncoderResults>();
    HwEncoderProbe probe(fake, results);
    // Expects no encoder back, so the test needs a machine on which none of the four candidates
    // works.
    EXPECT_FALSE(awaitTask(probe.resolve(QStringLiteral("libx264"))));
    EXPECT_EQ(lineCount(calls), 4);
    EXPECT_EQ(results->size(), 4);
    // The shared results answer this one, and the VP9 request after it starts no process either:
    // the count stays at 4.
    EXPECT_FALSE(awaitTask(probe.resolve(QStringLiteral("libx264"))));
    EXPECT_FALSE(awaitTask(probe.resolve(QStringLiteral("libvpx-vp9"))));
    EXPECT_EQ(lineCount(calls), 4);
}

TEST_F(ConversionProcesses, HardwareEncodeThatFailsCompletesInSoftware)
{
    // The shell takes the first pattern that matches. A probe, which encodes testsrc, succeeds; a
    // real file with the same encoder fails; other commands reach the real ffmpeg. The encoder
    // therefore looks usable until the actual job.
    const QString fake = writeFakeFfmpeg(env, QStringLiteral("nvenc"),
                                         "case \"$*\" in\n"
                                         "  *testsrc*h264_nvenc*) exit 0 ;;\n"
                                         "  *h264_nvenc*) echo 'No NVENC capable devices found' >&2; exit 1 ;;\n"
                                         "esac\nexec '" + systemFfmpeg().toUtf8() + "' \"$@\"\n");
    auto ds = datasourceOver(fake, true);
    const QString jobId = newJobId();
    const QString output = out(QStringLiteral("hw.mp4"));
    const RunOutcome outcome = runToEnd(ds->convert(h264(), std::nullopt, TestMedia::mp4(1), jobId, output));
    ASSERT_TRUE(outcome.completed()) << outcome.error().toStdString();
    const QString log = *ds->getJobLog(jobId);
    const qsizetype note = log.indexOf(QLatin1String(
        "[drux] h264_nvenc failed on this file. Re-encoding with the software encoder, which is slower."));
    ASSERT_GE(note, 0) << log.toStdString();
    // The same quality is passed as -cq to the hardware encoder and as -crf to libx264.
    EXPECT_LT(log.indexOf(QLatin1String("-c:v h264_nvenc -cq 30")), note);
    EXPECT_GT(log.indexOf(QLatin1String("-c:v libx264 -crf 30")), note);
}

TEST_F(ConversionProcesses, TwoThumbnailRequestsForOneFileRunFfmpegOnce)
{
    const QString calls = env.path(QStringLiteral("calls"));
    const QString fake = writeFakeFfmpeg(env, QStringLiteral("thumbs"),
                                         "echo \"$*\" >> '" + calls.toUtf8() + "'\nexec '" + systemFfmpeg().toUtf8() + "' \"$@\"\n");
    auto ds = datasourceOver(fake);
    const QString clip = env.path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2), clip));
    std::optional<QString> first;
    std::optional<QString> second;
    int done = 0;
    // Captures by reference are fine here because the lambda and the locals outlive both requests:
    // the test waits for done to reach 2.
    auto ask = [&](std::optional<QString>& into) -> QCoro::Task<void> {
        into = co_await ds->getOrExtractInputThumbnail(clip);
        ++done;
    };
    // A QCoro task starts at once and goes on when its handle is dropped, so both requests are
    // under way before the event loop turns. The second must join the first instead of starting
    // ffmpeg again.
    ask(first);
    ask(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 2; }, 60000));
    QFile callsFile(calls);
    callsFile.open(QIODevice::ReadOnly);
    ASSERT_TRUE(first) << callsFile.readAll().toStdString();
    EXPECT_EQ(first, second);
    EXPECT_EQ(lineCount(calls), 1);
    EXPECT_TRUE(first->startsWith(ds->thumbnailCacheDir()));
    // Cached: no further run.
    EXPECT_EQ(awaitTask(ds->getOrExtractInputThumbnail(clip)), first);
    EXPECT_EQ(lineCount(calls), 1);
    EXPECT_FALSE(awaitTask(ds->getOrExtractInputThumbnail(env.path(QStringLiteral("missing.mp4")))));
}

TEST_F(ConversionProcesses, NoFfmpegFailsEveryOperation)
{
    // The resolver finds no binary. A conversion reports that in its outcome, a thumbnail request
    // returns a false result, and a media probe throws, so callers need a different check for each
    // kind.
    auto ds = std::make_shared<ConversionDatasource>(
        [](BinaryType) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        std::make_shared<FFmpegCommandBuilder>());
    EXPECT_EQ(runToEnd(ds->convert(h264(), std::nullopt, QStringLiteral("/a"), newJobId(), QStringLiteral("/b"))).error(),
              QStringLiteral("FFmpeg binary not found"));
    EXPECT_EQ(runToEnd(ds->stabilize(h264(), std::nullopt, QStringLiteral("/a"), newJobId(), QStringLiteral("/b"))).error(),
              QStringLiteral("FFmpeg binary not found"));
    EXPECT_FALSE(awaitTask(ds->extractThumbnail(QStringLiteral("/a"), newJobId(), QStringLiteral("/b"), 1)));
    EXPECT_THROW(awaitTask(ds->probeMediaInfo(QStringLiteral("/a"))), Exception);
}

} // namespace
} // namespace tarvo::test

/*
 * Decides, against real media files, what becomes of a conversion's output. verify judges a run
 * that has ended, reconcileInterrupted judges what a killed program left behind, and both answer
 * with a verdict holding the completed size, the failure text and whether the output is to be
 * deleted. The restart check is the stricter one, as it also holds the output's length against
 * expectedOutputDuration. A last check turns away a compression that saved next to nothing.
 */
#include "features/converter/domain/entities/conversion_error_text.h"
#include "features/converter/data/services/conversion_output_checks.h"

#include "conversion_test_support.h"
#include "support/cut_media.h"
#include "support/test_media.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace tarvo::test {
namespace {

class ConversionOutputChecksTest : public TempEnvTest {
protected:
    ConversionOutputChecks checks{toolAt(systemFfmpeg())};

    // Input path, duration and trim stay unset. That matters for the restart checks, which need
    // them to work out how long the output should be.
    ConversionJob jobFor(const QString& output, OutputFormat format = OutputFormat::mp4)
    {
        ConversionJob job;
        job.id = newJobId();
        job.outputPath = output;
        job.config.outputFormat = format;
        return job;
    }
    // Not empty but unreadable as media, so it gets past the checks for existence and size and
    // fails at the probe.
    QString junk(const QString& name) { return env.writeFile(name, "definitely not media"); }
};

TEST_F(ConversionOutputChecksTest, ProbeAnswers)
{
    EXPECT_EQ(awaitTask(checks.quickProbe(TestMedia::mp4(1))), ConversionOutputProbeResult::valid);
    EXPECT_EQ(awaitTask(checks.quickProbe(junk(QStringLiteral("j.mp4")))), ConversionOutputProbeResult::invalid);
    // No ffprobe beside the ffmpeg: nothing can be checked.
    const QString lonely = env.writeFile(QStringLiteral("lonely/ffmpeg"), "#!/bin/sh\n");
    ConversionOutputChecks without(toolAt(lonely));
    EXPECT_EQ(awaitTask(without.quickProbe(TestMedia::mp4(1))), ConversionOutputProbeResult::unavailable);
}

TEST_F(ConversionOutputChecksTest, VerificationTable)
{
    const QString good = TestMedia::mp4(1);
    // Without a size passed in, the file's own size is used. A size passed in is taken as it is,
    // even when the file has another, as the 77 shows.
    EXPECT_EQ(awaitTask(checks.verify(jobFor(good), std::nullopt)).completedSize, QFileInfo(good).size());
    EXPECT_EQ(awaitTask(checks.verify(jobFor(good), 77)).completedSize, 77);
    EXPECT_EQ(awaitTask(checks.verify(jobFor(env.path(QStringLiteral("none.mp4"))), std::nullopt)).failure,
              conversion_error_text::stored(QStringLiteral("outputMissing")));
    // An empty file is useless and marked for deletion, and it gets its own message, distinct from
    // that of a file with content that cannot be read.
    const ConversionOutputVerdict empty = awaitTask(checks.verify(jobFor(env.writeFile(QStringLiteral("e.mp4"), "")), std::nullopt));
    EXPECT_EQ(empty.failure, conversion_error_text::stored(QStringLiteral("outputEmpty")));
    EXPECT_TRUE(empty.deleteOutput);
    const ConversionOutputVerdict bad = awaitTask(checks.verify(jobFor(junk(QStringLiteral("bad.mp4"))), std::nullopt));
    EXPECT_EQ(bad.failure, conversion_error_text::stored(QStringLiteral("outputInvalid")));
    EXPECT_TRUE(bad.deleteOutput);
    // Animated images are not probed.
    EXPECT_TRUE(awaitTask(checks.verify(jobFor(junk(QStringLiteral("a.gif")), OutputFormat::gif), std::nullopt)).completedSize);

    // With a split interval the output is a folder of segments, not one file. The three steps go
    // from no folder, to a folder whose only segment is empty, to one with content; the empty
    // segment counts as none at first, and afterwards the size is 0 + 4 = 4.
    ConversionJob split = jobFor(env.path(QStringLiteral("parts")));
    split.config.splitInterval = 5;
    EXPECT_EQ(awaitTask(checks.verify(split, std::nullopt)).failure, conversion_error_text::stored(QStringLiteral("outputFolderMissing")));
    env.writeFile(QStringLiteral("parts/a_segment_000.mp4"), "");
    EXPECT_EQ(awaitTask(checks.verify(split, std::nullopt)).failure,
              conversion_error_text::stored(QStringLiteral("noSegments")));
    env.writeFile(QStringLiteral("parts/a_segment_001.mp4"), "1234");
    EXPECT_EQ(awaitTask(checks.verify(split, std::nullopt)).completedSize, 4);
}

TEST_F(ConversionOutputChecksTest, RestartRecoveryTable)
{
    const QString interrupted = conversion_error_text::stored(QStringLiteral("interrupted"));
    const QString kept = conversion_error_text::stored(QStringLiteral("interruptedKept"));
    const QString good = TestMedia::mp4(1);
    // The job names the same file as input and output, so the output is exactly as long as
    // expected and completes.
    ConversionJob whole = jobFor(good);
    whole.inputPath = good;
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(whole)).completedSize, QFileInfo(good).size());
    // In the verdicts the three values are size, failure and deletion. Unreadable and empty
    // leftovers are removed, while a missing file gets the same message with nothing to delete.
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(jobFor(junk(QStringLiteral("x.mp4"))))),
              (ConversionOutputVerdict{std::nullopt, interrupted, true}));
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(jobFor(env.writeFile(QStringLiteral("z.mp4"), "")))),
              (ConversionOutputVerdict{std::nullopt, interrupted, true}));
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(jobFor(env.path(QStringLiteral("gone.mp4"))))),
              (ConversionOutputVerdict{std::nullopt, interrupted, false}));
    // With no ffprobe beside the ffmpeg the output cannot be judged. It is then neither completed
    // nor deleted, because it may well be whole, and the message says it was kept.
    ConversionOutputChecks blind(toolAt(env.writeFile(QStringLiteral("lonely/ffmpeg"), "")));
    EXPECT_EQ(awaitTask(blind.reconcileInterrupted(whole)), (ConversionOutputVerdict{std::nullopt, kept, false}));

    // The segments are looked for in a folder named like the output without its extension:
    // pieces.mkv leads to pieces.
    ConversionJob split = jobFor(env.path(QStringLiteral("pieces.mkv")));
    split.config.splitInterval = 5;
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(split)), (ConversionOutputVerdict{std::nullopt, interrupted, false}));
    env.writeFile(QStringLiteral("pieces/p_segment_000.mkv"), "");
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(split)), (ConversionOutputVerdict{std::nullopt, interrupted, true}));
    env.writeFile(QStringLiteral("pieces/p_segment_001.mkv"), "12");
    // Segments with content do not complete the job here, although verify accepts them after a
    // normal end: after a kill nothing shows whether more were still to come. They are kept for
    // the user instead.
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(split)), (ConversionOutputVerdict{std::nullopt, kept, false}));
}

// An output that reads but is shorter than the job asked for was cut by the program's end: a
// Matroska or an MP3 still reads when cut, so its length decides; a whole one completes.
TEST_F(ConversionOutputChecksTest, ARestartCompletesAnOutputOnlyWhenItIsAsLongAsAskedFor)
{
    const QString interrupted = conversion_error_text::stored(QStringLiteral("interrupted"));
    const QString kept = conversion_error_text::stored(QStringLiteral("interruptedKept"));
    const QString input = TestMedia::mp4(12, QSize(320, 240));
    const QString mkv = TestMedia::make(QStringLiteral("whole12.mkv"),
                                        {QStringLiteral("-i"), input, QStringLiteral("-c"), QStringLiteral("copy"),
                                         QStringLiteral("{dir}/whole12.mkv")});
    const QString mp3 = TestMedia::mp3(12);
    // Puts a copy of a shared clip into the test's own folder under a new name, so that a case
    // never works on the shared file.
    auto copy = [&](const QString& whole, const QString& name) {
        QFile in(whole);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return env.writeFile(name, in.readAll());
    };
    // A third of an encoding, as a killed conversion leaves it.
    auto cut = [&](const QStringList& args, const QString& format, const QString& name) {
        // The cut is made from an encoding in the target format, keeping 0.3 of it. For a 12
        // second input that leaves a file well short of the full length that still opens.
        const QString path = env.path(name);
        EXPECT_TRUE(writeCutEncoding(input, args, format, 0.3, path)) << name.toStdString();
        return path;
    };
    // One row is one interrupted job. An empty duration means no input length was stored, so the
    // length has to come from the input file itself; an empty trim means the whole input was asked
    // for.
    struct Case {
        const char* name;
        QString output;
        OutputFormat format;
        QString inputPath;
        std::optional<std::chrono::milliseconds> duration;
        std::optional<TrimRange> trim;
        ConversionOutputVerdict expected;
    };
    using std::chrono::milliseconds;
    const QString wholeMkv = copy(mkv, QStringLiteral("w.mkv"));
    const QString shortMkv = cut({QStringLiteral("-c"), QStringLiteral("copy")}, QStringLiteral("matroska"), QStringLiteral("c.mkv"));
    const QString wholeMp3 = copy(mp3, QStringLiteral("w.mp3"));
    const QString shortMp3 = cut({QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame")},
                                 QStringLiteral("mp3"), QStringLiteral("c.mp3"));
    // This and the next file are copies of the same two second clip. With a trim from 3000 to 5000
    // that is the full 2000 ms asked for and it completes; without a trim it is held against
    // twelve seconds and counts as cut.
    const QString trimmed = copy(TestMedia::mp4(2), QStringLiteral("t.mp4"));
    const QString notTrimmed = copy(TestMedia::mp4(2), QStringLiteral("n.mp4"));
    // A whole file whose input is gone and whose length was not stored. There is nothing to
    // compare with, so it is kept without being called complete.
    const QString noInput = copy(mkv, QStringLiteral("lost.mkv"));
    const Case cases[] = {
        {"whole mkv", wholeMkv, OutputFormat::mkv, input, std::nullopt, std::nullopt,
         {QFileInfo(wholeMkv).size(), std::nullopt, false}},
        {"cut mkv", shortMkv, OutputFormat::mkv, input, std::nullopt, std::nullopt, {std::nullopt, interrupted, true}},
        {"whole mp3, length stored", wholeMp3, OutputFormat::mp3, input, milliseconds(12000), std::nullopt,
         {QFileInfo(wholeMp3).size(), std::nullopt, false}},
        {"cut mp3", shortMp3, OutputFormat::mp3, input, milliseconds(12000), std::nullopt,
         {std::nullopt, interrupted, true}},
        {"trimmed to two seconds", trimmed, OutputFormat::mp4, input, std::nullopt, TrimRange{3000, 5000},
         {QFileInfo(trimmed).size(), std::nullopt, false}},
        {"two seconds of twelve", notTrimmed, OutputFormat::mp4, input, std::nullopt, std::nullopt,
         {std::nullopt, interrupted, true}},
        {"input gone, nothing to hold it against", noInput, OutputFormat::mkv, env.path(QStringLiteral("gone.mp4")),
         std::nullopt, std::nullopt, {std::nullopt, kept, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionJob job = jobFor(c.output, c.format);
        job.inputPath = c.inputPath;
        job.duration = c.duration;
        job.config.trim = c.trim;
        EXPECT_EQ(awaitTask(checks.reconcileInterrupted(job)), c.expected);
    }
}

// The whole output's length from the settings: the smaller one wherever they leave a doubt.
TEST_F(ConversionOutputChecksTest, TheExpectedLengthOfAWholeOutput)
{
    using std::chrono::milliseconds;
    // Each row changes a default configuration through its function and gives the input lengths,
    // the main input first and joined files after it. An empty expectation means the output has no
    // length to compare, as for a still, subtitles or split files.
    struct Case {
        const char* name;
        std::function<void(ConversionConfig&)> set;
        QList<milliseconds> inputs;
        std::optional<milliseconds> expected;
    };
    // A trim is limited by the input: 80000 to 120000 of 90000 leaves 10000. The row with trim and
    // speed expects 90000 / 4 = 22500, not 60000 / 4. Sound at speed 0.25 counts as half speed, so
    // 10000 becomes 20000 and not 40000. A loop count of 2 means two repeats after the first play,
    // 5000 * 3 = 15000.
    const Case cases[] = {
        {"plain", [](ConversionConfig&) {}, {milliseconds(90000)}, milliseconds(90000)},
        {"trimmed", [](ConversionConfig& c) { c.trim = TrimRange{10000, 40000}; }, {milliseconds(90000)}, milliseconds(30000)},
        {"trim past the end", [](ConversionConfig& c) { c.trim = TrimRange{80000, 120000}; }, {milliseconds(90000)},
         milliseconds(10000)},
        {"twice as fast", [](ConversionConfig& c) { c.speed = 2.0; }, {milliseconds(90000)}, milliseconds(45000)},
        {"trimmed and fast", [](ConversionConfig& c) { c.trim = TrimRange{0, 60000}; c.speed = 4.0; },
         {milliseconds(90000)}, milliseconds(22500)},
        {"sound slowed past the tempo range",
         [](ConversionConfig& c) { c.outputFormat = OutputFormat::mp3; c.speed = 0.25; }, {milliseconds(10000)},
         milliseconds(20000)},
        {"looped twice more", [](ConversionConfig& c) { c.loopCount = 2; }, {milliseconds(5000)}, milliseconds(15000)},
        {"joined", [](ConversionConfig& c) { c.concatFiles = QStringList{QStringLiteral("b.mp4")}; },
         {milliseconds(5000), milliseconds(7000)}, milliseconds(12000)},
        {"joined with a fade",
         [](ConversionConfig& c) {
             // During the transition both clips play at once, so its length is taken off the sum:
             // 5000 + 7000 - 2000 = 10000.
             c.concatFiles = QStringList{QStringLiteral("b.mp4")};
             c.concatWithTransition = true;
             c.transitionDuration = 2.0;
         },
         {milliseconds(5000), milliseconds(7000)}, milliseconds(10000)},
        {"a still", [](ConversionConfig& c) { c.extractThumbnail = true; }, {milliseconds(5000)}, std::nullopt},
        {"subtitles", [](ConversionConfig& c) { c.extractSubtitles = true; }, {milliseconds(5000)}, std::nullopt},
        {"split", [](ConversionConfig& c) { c.splitInterval = 5; }, {milliseconds(5000)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new configuration for each row keeps one row's settings from leaking into the next.
        ConversionConfig config;
        c.set(config);
        EXPECT_EQ(ConversionOutputChecks::expectedOutputDuration(config, c.inputs), c.expected);
    }
}

TEST_F(ConversionOutputChecksTest, PointlessCompressionByPresetName)
{
    ConversionJob job;
    // The file really has 10 MiB, because the job's inputSize is not set and the original size in
    // the message has to come from the disk.
    job.inputPath = env.writeFile(QStringLiteral("in.mp4"), QByteArray(10 * 1024 * 1024, 'x'));
    job.inputFilename = QStringLiteral("in.mp4");
    // The preset is recognised by its name, and that name depends on the language in use when the
    // job was made, so several spellings are passed in. Case is ignored, as the upper-case German
    // name below shows.
    const QStringList names{QStringLiteral("compress"), QStringLiteral("Komprimieren")};
    job.presetName = QStringLiteral("Compress");
    EXPECT_EQ(ConversionOutputChecks::pointlessCompression(job, 10 * 1024 * 1024, names),
              conversion_error_text::stored(QStringLiteral("alreadySmaller"), {{QStringLiteral("result"), QStringLiteral("10.00 MB")},
                                                                              {QStringLiteral("original"), QStringLiteral("10.00 MB")}}));
    // A result 10000 bytes smaller than the input is already enough of a gain to be accepted,
    // whereas an equal size is not.
    EXPECT_FALSE(ConversionOutputChecks::pointlessCompression(job, 10 * 1024 * 1024 - 10000, names));
    job.presetName = QStringLiteral("KOMPRIMIEREN");
    EXPECT_TRUE(ConversionOutputChecks::pointlessCompression(job, 11 * 1024 * 1024, names));
    // Growth matters only for a compression; under another preset a larger output is a normal
    // result.
    job.presetName = QStringLiteral("Convert");
    EXPECT_FALSE(ConversionOutputChecks::pointlessCompression(job, 11 * 1024 * 1024, names));
}

} // namespace
} // namespace tarvo::test

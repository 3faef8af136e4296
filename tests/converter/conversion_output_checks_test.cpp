#include "features/converter/domain/entities/conversion_error_text.h"
#include "features/converter/data/services/conversion_output_checks.h"

#include "conversion_test_support.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

class ConversionOutputChecksTest : public TempEnvTest {
protected:
    ConversionOutputChecks checks{toolAt(systemFfmpeg())};

    ConversionJob jobFor(const QString& output, OutputFormat format = OutputFormat::mp4)
    {
        ConversionJob job;
        job.id = newJobId();
        job.outputPath = output;
        job.config.outputFormat = format;
        return job;
    }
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
    EXPECT_EQ(awaitTask(checks.verify(jobFor(good), std::nullopt)).completedSize, QFileInfo(good).size());
    EXPECT_EQ(awaitTask(checks.verify(jobFor(good), 77)).completedSize, 77);
    EXPECT_EQ(awaitTask(checks.verify(jobFor(env.path(QStringLiteral("none.mp4"))), std::nullopt)).failure,
              conversion_error_text::stored(QStringLiteral("outputMissing")));
    const ConversionOutputVerdict empty = awaitTask(checks.verify(jobFor(env.writeFile(QStringLiteral("e.mp4"), "")), std::nullopt));
    EXPECT_EQ(empty.failure, conversion_error_text::stored(QStringLiteral("outputEmpty")));
    EXPECT_TRUE(empty.deleteOutput);
    const ConversionOutputVerdict bad = awaitTask(checks.verify(jobFor(junk(QStringLiteral("bad.mp4"))), std::nullopt));
    EXPECT_EQ(bad.failure, conversion_error_text::stored(QStringLiteral("outputInvalid")));
    EXPECT_TRUE(bad.deleteOutput);
    // Animated images are not probed.
    EXPECT_TRUE(awaitTask(checks.verify(jobFor(junk(QStringLiteral("a.gif")), OutputFormat::gif), std::nullopt)).completedSize);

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
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(jobFor(good))).completedSize, QFileInfo(good).size());
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(jobFor(junk(QStringLiteral("x.mp4"))))),
              (ConversionOutputVerdict{std::nullopt, interrupted, true}));
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(jobFor(env.writeFile(QStringLiteral("z.mp4"), "")))),
              (ConversionOutputVerdict{std::nullopt, interrupted, true}));
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(jobFor(env.path(QStringLiteral("gone.mp4"))))),
              (ConversionOutputVerdict{std::nullopt, interrupted, false}));
    ConversionOutputChecks blind(toolAt(env.writeFile(QStringLiteral("lonely/ffmpeg"), "")));
    EXPECT_EQ(awaitTask(blind.reconcileInterrupted(jobFor(good))), (ConversionOutputVerdict{std::nullopt, kept, false}));

    ConversionJob split = jobFor(env.path(QStringLiteral("pieces.mkv")));
    split.config.splitInterval = 5;
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(split)), (ConversionOutputVerdict{std::nullopt, interrupted, false}));
    env.writeFile(QStringLiteral("pieces/p_segment_000.mkv"), "");
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(split)), (ConversionOutputVerdict{std::nullopt, interrupted, true}));
    env.writeFile(QStringLiteral("pieces/p_segment_001.mkv"), "12");
    EXPECT_EQ(awaitTask(checks.reconcileInterrupted(split)), (ConversionOutputVerdict{std::nullopt, kept, false}));
}

TEST_F(ConversionOutputChecksTest, PointlessCompressionByPresetName)
{
    ConversionJob job;
    job.inputPath = env.writeFile(QStringLiteral("in.mp4"), QByteArray(10 * 1024 * 1024, 'x'));
    job.inputFilename = QStringLiteral("in.mp4");
    const QStringList names{QStringLiteral("compress"), QStringLiteral("Komprimieren")};
    job.presetName = QStringLiteral("Compress");
    EXPECT_EQ(ConversionOutputChecks::pointlessCompression(job, 10 * 1024 * 1024, names),
              conversion_error_text::stored(QStringLiteral("alreadySmaller"), {{QStringLiteral("result"), QStringLiteral("10.00 MB")},
                                                                              {QStringLiteral("original"), QStringLiteral("10.00 MB")}}));
    EXPECT_FALSE(ConversionOutputChecks::pointlessCompression(job, 10 * 1024 * 1024 - 10000, names));
    job.presetName = QStringLiteral("KOMPRIMIEREN");
    EXPECT_TRUE(ConversionOutputChecks::pointlessCompression(job, 11 * 1024 * 1024, names));
    job.presetName = QStringLiteral("Convert");
    EXPECT_FALSE(ConversionOutputChecks::pointlessCompression(job, 11 * 1024 * 1024, names));
}

} // namespace
} // namespace tarvo::test

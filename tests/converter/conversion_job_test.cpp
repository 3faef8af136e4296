/*
 * Covers a conversion job from its labels to its database row. The first tests work in memory on
 * status texts, display strings and copies; the last one writes a job to a real SQLite file,
 * changes its status and rebuilds it with fromRow. The settings travel inside the row as JSON, so
 * a fault in that text surfaces when the row is turned back into a job.
 */
#include "core/conversion/conversion_job.h"

#include "core/database/queries/conversion_job_queries.h"
#include "core/database/sqlite_connection.h"
#include "core/database/schema_migrator.h"
#include "core/errors/general_errors.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using std::chrono::milliseconds;

// Builds a job with nothing but its two sizes, which is enough for the size labels; an empty
// output stands for a size that is not known yet.
ConversionJob sized(qint64 input, std::optional<qint64> output)
{
    ConversionJob job;
    job.inputSize = input;
    job.outputSize = output;
    return job;
}

TEST(ConversionStatusTest, StoredTextsReadBackExactly)
{
    // Matching is exact, so a different case or a leading space is not recognised. Text that
    // matches nothing, the empty string included, reads as queued instead of failing.
    EXPECT_EQ(conversionStatusFromString(QStringLiteral("converting")), ConversionStatus::converting);
    EXPECT_EQ(conversionStatusFromString(QStringLiteral("paused")), ConversionStatus::paused);
    for (const char* text : {"Converting", " converting", ""})
        EXPECT_EQ(conversionStatusFromString(QString::fromLatin1(text)), ConversionStatus::queued) << text;
    EXPECT_EQ(conversionStatusName(ConversionStatus::cancelled), QStringLiteral("cancelled"));
    EXPECT_TRUE(isActiveConversionStatus(ConversionStatus::probing));
    EXPECT_FALSE(isActiveConversionStatus(ConversionStatus::paused));
}

TEST(ConversionJobTest, DisplayTexts)
{
    // A small difference counts as no change: 995 of 1000 is 0.5% less and reads as the same size,
    // while 989 is 1.1% less and reads as 1%. With an input size of 0 there is no percentage to
    // give, so the text is empty and the sizes do not count as equal.
    EXPECT_EQ(sized(1000, 995).spaceSaved(), QStringLiteral("Same size"));
    EXPECT_EQ(sized(1000, 989).spaceSaved(), QStringLiteral("1% smaller"));
    EXPECT_EQ(sized(1000, 1500).spaceSaved(), QStringLiteral("50% larger"));
    EXPECT_EQ(sized(0, 10).spaceSaved(), QString());
    EXPECT_FALSE(sized(0, 10).isSameSize());
    EXPECT_EQ(sized(1000, std::nullopt).outputSizeLabel(), QString());
    EXPECT_EQ(sized(1536, 1536).outputSizeLabel(), QStringLiteral("1.5 KB"));

    ConversionJob job;
    // Times are cut down, not rounded: 59900 ms stays at 59s. From an hour up the seconds are
    // dropped, so 3725000 ms, which is 1h 2m 5s, shows as 1h 2m.
    const std::pair<qint64, const char*> etas[] = {
        {59900, "59s left"}, {60000, "1m 0s left"}, {3600000, "1h 0m left"}, {3725000, "1h 2m left"}};
    for (const auto& [ms, label] : etas) {
        job.eta = milliseconds(ms);
        EXPECT_EQ(job.etaLabel(), QString::fromLatin1(label));
    }
    job.progress = 0.0;
    EXPECT_EQ(job.progressPercent(), QStringLiteral("0.0%"));
    job.progress = 0.425;
    EXPECT_EQ(job.progressPercent(), QStringLiteral("42.5%"));
    job.progress = 1.0;
    EXPECT_EQ(job.progressPercent(), QStringLiteral("100.0%"));
}

TEST(ConversionJobTest, CopyWithClearsAndIdentity)
{
    ConversionJob job;
    job.id = QStringLiteral("a");
    job.errorMessage = QStringLiteral("old");
    // As with the settings, the clear flag wins over a new message given in the same change.
    ConversionJobChanges changes;
    changes.errorMessage = QStringLiteral("new");
    changes.clearErrorMessage = true;
    changes.status = ConversionStatus::failed;
    const ConversionJob changed = job.copyWith(changes);
    EXPECT_FALSE(changed.errorMessage);
    EXPECT_EQ(changed.status, ConversionStatus::failed);
    // Equality does not look at the status or the error: the two jobs differ in both and still
    // compare equal, with matching hashes. A test or a caller that wants to know whether something
    // changed has to compare the fields themselves.
    EXPECT_EQ(changed, job);
    EXPECT_EQ(qHash(changed), qHash(job));
}

class ConversionJobRows : public test::TempEnvTest {};

TEST_F(ConversionJobRows, InsertStatusWriteAndReadBack)
{
    db::SqliteConnection connection;
    connection.open(env.path(QStringLiteral("app.db")));
    // The file is new, so the tables have to be created before the first insert.
    db::SchemaMigrator(connection).migrate();

    ConversionJob job;
    job.id = QStringLiteral("6f1c2a1e-0000-4000-8000-000000000001");
    job.inputPath = QStringLiteral("/in/a.mp4");
    job.outputPath = QStringLiteral("/out/a.mp3");
    job.inputFilename = QStringLiteral("a.mp4");
    job.outputFilename = QStringLiteral("a.mp3");
    job.inputSize = 1234;
    job.duration = milliseconds(1999);
    job.presetName = QStringLiteral("Convert");
    job.config.outputFormat = OutputFormat::mp3;
    job.config.speed = 2.0;
    job.createdAt = QDateTime::currentDateTime();
    db::insertConversionJob(connection, job.toInsert());
    // A row that failed goes back to queued through the status write, which touches neither the
    // error text nor the start time; both are still there when the row is read below.
    db::updateConversionJobProgress(connection, job.id, QStringLiteral("failed"), 0.5,
                                    {std::nullopt, QStringLiteral("boom"), QDateTime::currentDateTime(), std::nullopt});
    db::updateConversionJobStatus(connection, job.id, QStringLiteral("queued"));

    const db::ConversionJobs rows = db::getAllConversionJobs(connection);
    ASSERT_EQ(rows.size(), 1u);
    const ConversionJob back = ConversionJob::fromRow(rows.front());
    EXPECT_EQ(back.status, ConversionStatus::queued);
    EXPECT_EQ(back.errorMessage, QStringLiteral("boom"));
    EXPECT_TRUE(back.startedAt);
    // Durations keep their milliseconds in the row: 1999 would come back as 1000 or 2000 if they
    // were stored in seconds.
    EXPECT_EQ(back.duration, milliseconds(1999));
    EXPECT_EQ(back.config, job.config);
    EXPECT_FALSE(back.downloadId);
    // The job's own speed is separate from the speed of 2.0 in its settings and stays unset.
    EXPECT_FALSE(back.speed);

    // A real number for crf is refused by the settings reader, and fromRow lets that exception
    // through instead of replacing the settings with defaults.
    db::ConversionJob broken = rows.front();
    broken.configJson = QStringLiteral("{\"crf\":1.5}");
    EXPECT_THROW(ConversionJob::fromRow(broken), FormatException);
}

} // namespace
} // namespace tarvo

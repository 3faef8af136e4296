// The real `tarvo` started after a run that was killed in the middle of its conversions: what a
// killed encoder left (a Matroska, an MP4 and an MP3, each cut at a third) reads failed with its
// partial file gone, while a job whose output had been written whole before the kill reads
// completed. The studio shows the same.
#include "core/database/queries/conversion_job_queries.h"
#include "core/database/sql_value.h"
#include "core/database/sqlite_connection.h"
#include "core/l10n/localization.h"
#include "features/converter/domain/entities/conversion_error_text.h"

#include "support/program_session_test.h"
#include "support/cut_media.h"
#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace tarvo::test;

// The first run and the tested run both take programEnvironment(), hence the same home folder, so
// the second opens the database that the first one made and the test then filled.
class ConversionRecoveryProgram : public ProgramSessionTest {
protected:
    InnerSession programSession() const override
    {
        return sessionWithTools({QStringLiteral("xdotool"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")});
    }
    QString home() const { return env.path(QStringLiteral("home")); }
    QProcessEnvironment programEnvironment() const { return programEnvironmentInside(home()); }
    static QString program() { return buildDir() + QStringLiteral("/bin/tarvo"); }
    // Zero means the step worked. The driver's output is dropped here, so a failed step is
    // explained by printing shownTexts() or the program's own output.
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, programEnvironment()).exitCode; }
    QString shownTexts() { return runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output; }
    // The program's database, made by a first run that quits at once.
    QString makeDatabase()
    {
        QDir().mkpath(home() + QStringLiteral("/Documents"));
        QProcess first;
        QProcessEnvironment e = programEnvironment();
        // Set on a copy for this run alone: the later start builds its environment afresh, without
        // the variable, and stays open.
        e.insert(QStringLiteral("TARVO_SMOKE_QUIT"), QStringLiteral("1"));
        first.setProcessEnvironment(e);
        first.start(program(), {});
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. The caller stops on an empty path instead.
        EXPECT_TRUE(first.waitForFinished(120000));
        // The file's name is not assumed, only that exactly one database lies in the folder.
        const QStringList files = QDir(home() + QStringLiteral("/Documents")).entryList({QStringLiteral("*.db")}, QDir::Files);
        EXPECT_EQ(files.size(), 1);
        return files.isEmpty() ? QString() : home() + QStringLiteral("/Documents/") + files.first();
    }
    static QString column(const QString& databaseFile, const QString& name, const QString& id)
    {
        // A fresh connection for each read, so a poll sees what the running program has written
        // since the last one.
        tarvo::db::SqliteConnection c;
        c.open(databaseFile);
        // A column's name cannot be bound as a parameter, so it is put into the text and must come
        // from a literal in the test; the id is bound.
        return tarvo::db::sqlValueDebugText(
            c.selectValue(QStringLiteral("SELECT %1 FROM conversion_jobs WHERE id = ?").arg(name), {id}));
    }
};

TEST_F(ConversionRecoveryProgram, OutputsCutByAKillFailAsInterruptedAndAWholeOneCompletes)
{
    if (runInside())
        return;
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("en")));
    const tarvo::Localization& l10n = tarvo::Localization::instance();
    // The first run has to come before the seeding, because the jobs are inserted into a table
    // this test does not create.
    const QString databaseFile = makeDatabase();
    ASSERT_FALSE(databaseFile.isEmpty());

    const QString media = home() + QStringLiteral("/Videos");
    QDir().mkpath(media);
    const QString input = media + QStringLiteral("/Long take.mp4");
    // Thirty seconds, matching the durationMs of 30000 stored with each job below.
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(30, QSize(1280, 720)), input));
    struct Seeded {
        QString id;
        QString output;
        QString configJson;
        bool whole;
    };
    // The order matters: the files below are written by index, jobs[0] to jobs[3]. Each format in
    // the config matches its output's ending.
    const QList<Seeded> jobs{
        {QStringLiteral("cut-mkv"), media + QStringLiteral("/Long take_converted.mkv"),
         QStringLiteral("{\"outputFormat\":\"mkv\"}"), false},
        {QStringLiteral("cut-mp4"), media + QStringLiteral("/Long take_converted.mp4"),
         QStringLiteral("{\"outputFormat\":\"mp4\"}"), false},
        {QStringLiteral("cut-mp3"), media + QStringLiteral("/Long take_converted.mp3"),
         QStringLiteral("{\"outputFormat\":\"mp3\"}"), false},
        {QStringLiteral("whole-mkv"), media + QStringLiteral("/Long take_whole.mkv"),
         QStringLiteral("{\"outputFormat\":\"mkv\"}"), true},
    };
    // What the encoders had written when the earlier run was killed at about 30 %.
    ASSERT_TRUE(writeCutEncoding(input, {QStringLiteral("-c"), QStringLiteral("copy")}, QStringLiteral("matroska"), 0.3,
                                 jobs[0].output));
    // An ordinary MP4 gets its index at the end, so a cut one would have none. With these flags
    // the header comes first and the media follows in fragments, which leaves a cut file that can
    // still be partly read.
    ASSERT_TRUE(writeCutEncoding(input, {QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                                         QStringLiteral("frag_keyframe+empty_moov")},
                                 QStringLiteral("mp4"), 0.3, jobs[1].output));
    // MP3 holds no video stream, and the sound has to be encoded anew rather than copied.
    ASSERT_TRUE(writeCutEncoding(input, {QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame")},
                                 QStringLiteral("mp3"), 0.3, jobs[2].output));
    // A stream copy of the full input. Its row is seeded like the others, converting at 0.3, so
    // the state of the file is what sets this job apart.
    ASSERT_TRUE(QFile::copy(TestMedia::make(QStringLiteral("long-take-whole.mkv"),
                                            {QStringLiteral("-i"), input, QStringLiteral("-c"), QStringLiteral("copy"),
                                             QStringLiteral("{dir}/long-take-whole.mkv")}),
                            jobs[3].output));
    {
        // The block ends the seeding connection's life before the program opens the same database.
        tarvo::db::SqliteConnection c;
        c.open(databaseFile);
        for (const Seeded& job : jobs)
            tarvo::db::insertConversionJob(
                c, tarvo::db::ConversionJobsCompanion{.id = job.id,
                                                      .inputPath = input,
                                                      .outputPath = job.output,
                                                      .inputFilename = QFileInfo(input).fileName(),
                                                      .outputFilename = QFileInfo(job.output).fileName(),
                                                      .status = QStringLiteral("converting"),
                                                      .progress = 0.3,
                                                      .inputSize = QFileInfo(input).size(),
                                                      .durationMs = 30000,
                                                      .configJson = job.configJson,
                                                      .createdAt = QDateTime::currentDateTime(),
                                                      .startedAt = QDateTime::currentDateTime()});
    }

    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(program(), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    // The stored form is what the error_message column holds; shown() turns it into the tile's
    // wording further down.
    const QString interrupted = tarvo::conversion_error_text::stored(QStringLiteral("interrupted"));
    // True once no job reads converting, whatever it reads instead. With three failed and one
    // still converting it is false, so the checks below never meet a half-finished recovery.
    auto settled = [&] {
        for (const Seeded& job : jobs)
            if (column(databaseFile, QStringLiteral("status"), job.id) == QLatin1String("converting"))
                return false;
        return true;
    };
    // Fatal, because the statuses and files checked next mean nothing until every job has settled.
    ASSERT_TRUE(QTest::qWaitFor(settled, 90000)) << tarvo.readAll().toStdString();
    for (const Seeded& job : jobs) {
        SCOPED_TRACE(job.id.toStdString());
        if (job.whole) {
            EXPECT_EQ(column(databaseFile, QStringLiteral("status"), job.id), QStringLiteral("completed"));
            EXPECT_TRUE(QFileInfo(job.output).isFile());
        } else {
            EXPECT_EQ(column(databaseFile, QStringLiteral("status"), job.id), QStringLiteral("failed"));
            EXPECT_EQ(column(databaseFile, QStringLiteral("error_message"), job.id), interrupted);
            // There is no wait of its own here: the partial file must already be gone by the time
            // the statuses have settled.
            EXPECT_FALSE(QFileInfo::exists(job.output));
        }
    }

    // The studio's tiles say the same.
    const QString converter = l10n.tr(QStringLiteral("navigation.converter"));
    ASSERT_EQ(drive({QStringLiteral("wait"), converter, QStringLiteral("60")}), 0) << tarvo.readAll().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), converter}), 0);
    // A cut output's tile names why it failed; the whole one's reads its sizes before and after.
    const QString failedMkv = QStringLiteral("Long take_converted.mkv, ") +
                              l10n.tr(QStringLiteral("converter.studio.job.failedWithReason"), {},
                                      {{QStringLiteral("reason"), tarvo::conversion_error_text::shown(interrupted)}});
    // Not fatal, so the whole output's tile is still checked when this one is missing.
    EXPECT_EQ(drive({QStringLiteral("wait"), failedMkv, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    const QStringList shown = shownTexts().split(QLatin1Char('\n'));
    // The name and the arrow must stand on one line, so another tile's sizes cannot satisfy the
    // check. The sizes themselves are not compared.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Long take_whole.mkv, ")) && line.contains(QStringLiteral(" → "));
    })) << shown.join(QLatin1Char('\n')).toStdString();
    // Killed rather than quit, so no closing question can hold the test up; the wait lets the
    // process end before its QProcess is destroyed.
    tarvo.kill();
    tarvo.waitForFinished();
}

} // namespace

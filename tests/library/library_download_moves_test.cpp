#include <gtest/gtest.h>

#include "library/library_test_support.h"

#include <QFileInfo>
#include "features/downloads/domain/entities/retry_download_plan.h"

using namespace tarvo;
using tarvo::test::LibraryTest;

namespace {

class LibraryDownloadMovesTest : public LibraryTest {};

} // namespace

TEST_F(LibraryDownloadMovesTest, TwoClipsOfOneNameGetTheNextFreeNumbersAndNothingIsReplaced)
{
    const LibraryCollection target = create(QStringLiteral("Target"));
    writeFile(root + QStringLiteral("/Target/clip.mp4"), QByteArrayLiteral("already there"));
    const qint64 first = completedDownload(root + QStringLiteral("/a"), QStringLiteral("clip.mp4"));
    const qint64 second = completedDownload(root + QStringLiteral("/b"), QStringLiteral("clip.mp4"));
    writeFile(root + QStringLiteral("/b/clip.mp4"), QByteArrayLiteral("second"));

    ok(repository->moveCompletedDownloads(target.id, {first, second, first}, root));
    EXPECT_EQ(downloadPath(first), root + QStringLiteral("/Target/clip (1).mp4"));
    EXPECT_EQ(downloadPath(second), root + QStringLiteral("/Target/clip (2).mp4"));
    EXPECT_EQ(assetPath(second), root + QStringLiteral("/Target/clip (2).mp4"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Target/clip.mp4")), QByteArrayLiteral("already there"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Target/clip (1).mp4")), QByteArrayLiteral("clip.mp4"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Target/clip (2).mp4")), QByteArrayLiteral("second"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a/clip.mp4")));
    EXPECT_EQ(assignment(first), target.id);
    EXPECT_EQ(journalRows(), 0);

    // A numbered name counts on from its base.
    const qint64 numbered = completedDownload(root + QStringLiteral("/c"), QStringLiteral("clip (1).mp4"));
    ok(repository->moveCompletedDownloads(target.id, {numbered}, root));
    EXPECT_EQ(downloadPath(numbered), root + QStringLiteral("/Target/clip (3).mp4"));

    // Back to the root: the collection assignment goes.
    ok(repository->moveCompletedDownloads(std::nullopt, {first}, root));
    EXPECT_EQ(downloadPath(first), root + QStringLiteral("/clip (1).mp4"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collection_assignments WHERE download_id = ?"), {first}), 0);
}

TEST_F(LibraryDownloadMovesTest, ANameTakenAfterItWasChosenIsNeverReplaced)
{
    // Another program drops a file of the chosen name into the folder between the journal and the
    // rename.
    class Racing : public LibraryFileOperations {
    public:
        QString intruder;
        void step(const QString& name) override
        {
            if (name == QLatin1String("download_move:journaled"))
                LibraryTest::writeFile(intruder, QByteArrayLiteral("intruder"));
        }
    };
    auto racing = std::make_shared<Racing>();
    racing->intruder = root + QStringLiteral("/Target/clip.mp4");
    repository = std::make_shared<LibraryRepositoryImpl>(datasource, usage, racing);
    const LibraryCollection target = create(QStringLiteral("Target"));
    const qint64 id = completedDownload(root + QStringLiteral("/a"), QStringLiteral("clip.mp4"));
    ok(repository->moveCompletedDownloads(target.id, {id}, root));
    EXPECT_EQ(readFile(root + QStringLiteral("/Target/clip.mp4")), QByteArrayLiteral("intruder"));
    EXPECT_EQ(downloadPath(id), root + QStringLiteral("/Target/clip (1).mp4"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Target/clip (1).mp4")), QByteArrayLiteral("clip.mp4"));
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(LibraryDownloadMovesTest, AFileAlreadyInTheTargetStaysAndIsOnlyReassigned)
{
    const LibraryCollection target = create(QStringLiteral("Here"));
    const qint64 id = completedDownload(root + QStringLiteral("/Here"), QStringLiteral("stay.mp4"));
    ok(repository->moveCompletedDownloads(target.id, {id}, root));
    EXPECT_EQ(downloadPath(id), root + QStringLiteral("/Here/stay.mp4"));
    EXPECT_EQ(assignment(id), target.id);
    ok(repository->moveCompletedDownloads(target.id, {}, QStringLiteral("")));
}

TEST_F(LibraryDownloadMovesTest, PlanningRefusalsMoveNothing)
{
    const LibraryCollection target = create(QStringLiteral("T"));
    const qint64 done = completedDownload(root + QStringLiteral("/src"), QStringLiteral("done.mp4"));
    const qint64 running = completedDownload(root + QStringLiteral("/src"), QStringLiteral("run.mp4"), std::nullopt,
                                             {.status = QStringLiteral("downloading")});
    EXPECT_EQ(failure(repository->moveCompletedDownloads(target.id, {done, running}, root)),
              QStringLiteral("Only completed files can be moved between Collections"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/src/done.mp4")).isFile());
    EXPECT_EQ(failure(repository->moveCompletedDownloads(target.id, {done, 999}, root)),
              QStringLiteral("A selected file no longer exists"));
    QFile::remove(root + QStringLiteral("/src/done.mp4"));
    EXPECT_EQ(failure(repository->moveCompletedDownloads(target.id, {done}, root)), QStringLiteral("Downloaded file is missing"));
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(LibraryDownloadMovesTest, TheSingleOutputRuleAndLinkedConversionJobsDecideWhetherAFileMayMove)
{
    const LibraryCollection target = create(QStringLiteral("T"));
    auto plan = [](auto change) {
        RetryDownloadPlan p;
        change(p);
        return std::optional<QString>(p.toJsonString());
    };
    struct Case {
        const char* name;
        QString method;
        std::optional<QString> plan;
        QString message;
    } cases[] = {
        {"a.mp4", QStringLiteral("native_post_once"), std::nullopt, QString()},
        {"b.mp4", QStringLiteral("api"), std::nullopt, QString()},
        {"c.mp4", QStringLiteral("ytdlp"), std::nullopt,
         QStringLiteral("Move unavailable because this older download has no output manifest")},
        {"d.mp4", QStringLiteral("ytdlp"), plan([](RetryDownloadPlan& p) { p.subtitlesEnabled = true; }),
         QStringLiteral("Move unavailable because this download may own sidecar or multiple output files")},
        {"e.mp4", QStringLiteral("ytdlp"), plan([](RetryDownloadPlan& p) { p.subtitlesEnabled = p.postProcessing.embedSubtitles = true; }),
         QString()},
        {"f.mp4", QStringLiteral("ytdlp"), plan([](RetryDownloadPlan& p) { p.customPostprocessorArgs = QStringLiteral("  -x "); }),
         QStringLiteral("Move unavailable because this download may own sidecar or multiple output files")},
    };
    for (const Case& c : cases) {
        const qint64 id = completedDownload(root + QStringLiteral("/src"), QString::fromLatin1(c.name), std::nullopt,
                                            {.downloadMethod = c.method, .executionPlanJson = c.plan});
        const Result<void> result = tarvo::test::awaitTask(repository->moveCompletedDownloads(target.id, {id}, root));
        EXPECT_EQ(result.isFailure() ? result.exceptionOrNull()->message() : QString(), c.message) << c.name;
    }

    // An unfinished job on the file blocks; once finished the move rewrites its input, not a job
    // that only wrote the file.
    const qint64 id = completedDownload(root + QStringLiteral("/src"), QStringLiteral("g.mp4"));
    const QString file = root + QStringLiteral("/src/g.mp4");
    auto job = [&](const QString& jobId, const QString& input, const QString& output, const QString& status) {
        execute(QStringLiteral("INSERT INTO conversion_jobs (id, input_path, output_path, input_filename, output_filename, "
                               "status, config_json, created_at) VALUES (?, ?, ?, 'g.mp4', 'o', ?, '{}', 0)"),
                {jobId, input, output, status});
    };
    job(QStringLiteral("reading"), QStringLiteral("file://") + file, QStringLiteral("/out/g.mp3"), QStringLiteral("queued"));
    job(QStringLiteral("writing"), QStringLiteral("/in/x.mkv"), file, QStringLiteral("failed"));
    EXPECT_EQ(failure(repository->moveCompletedDownloads(target.id, {id}, root)),
              QStringLiteral("Move unavailable while a linked Conversion job is queued, active, or paused"));
    execute(QStringLiteral("UPDATE conversion_jobs SET status = 'completed' WHERE id = 'reading'"));
    ok(repository->moveCompletedDownloads(target.id, {id}, root));
    EXPECT_EQ(textValue(QStringLiteral("SELECT input_path || '|' || input_filename FROM conversion_jobs WHERE id = 'reading'")),
              root + QStringLiteral("/T/g.mp4|g.mp4"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT output_path FROM conversion_jobs WHERE id = 'writing'")), file);
}

TEST_F(LibraryDownloadMovesTest, AFileThatWouldPassThePathLimitIsRefused)
{
    // A collection folder at its longest (3840 bytes) takes names of up to 254 bytes only.
    QString deepRoot = root;
    while (deepRoot.toUtf8().size() < 3500)
        deepRoot += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    deepRoot += QLatin1Char('/') + QString(3739 - int(deepRoot.toUtf8().size()) - 1, QLatin1Char('e'));
    const QString collectionName = QString(100, QLatin1Char('c'));
    const LibraryCollection edge = ok(repository->createCollection(deepRoot, collectionName, std::nullopt));
    ASSERT_EQ(ok(repository->resolveCollectionPath(edge.id, deepRoot)).toUtf8().size(), 3840);
    const QString longest = QString(251, QLatin1Char('n')) + QStringLiteral(".mp4");
    const QString shorter = QString(250, QLatin1Char('n')) + QStringLiteral(".mp4");
    const qint64 tooLong = completedDownload(root + QStringLiteral("/src"), longest);
    const qint64 fits = completedDownload(root + QStringLiteral("/src"), shorter);
    EXPECT_EQ(failure(repository->moveCompletedDownloads(edge.id, {fits, tooLong}, deepRoot)), tarvo::kItemExceedsPathLimit);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/src/") + shorter).isFile());
    ok(repository->moveCompletedDownloads(edge.id, {fits}, deepRoot));
    EXPECT_EQ(downloadPath(fits).toUtf8().size(), 4095);
}

TEST_F(LibraryDownloadMovesTest, ABatchWritesEveryRowAsAMoveOfEachDownloadInTurnWould)
{
    // Kept names and a numbered one, a download without a media item yet, and a finished
    // conversion job on one of the files, moved in one batch.
    const LibraryCollection target = create(QStringLiteral("Target"));
    const LibraryCollection earlier = create(QStringLiteral("Earlier"));
    writeFile(root + QStringLiteral("/Target/taken.mp4"), QByteArrayLiteral("already there"));
    const qint64 kept = completedDownload(root + QStringLiteral("/a"), QStringLiteral("kept.mp4"), earlier.id);
    const qint64 taken = completedDownload(root + QStringLiteral("/a"), QStringLiteral("taken.mp4"));
    writeFile(root + QStringLiteral("/b/bare.mp4"));
    const qint64 bare = onConnection([this](db::SqliteConnection& c) {
        db::DownloadsCompanion values;
        values.url = QStringLiteral("https://media.test/bare");
        values.filename = QStringLiteral("bare.mp4");
        values.savePath = root + QStringLiteral("/b");
        values.status = QStringLiteral("completed");
        values.downloadMethod = QStringLiteral("native");
        return db::insertInto(c, values);
    });
    const qint64 first = completedDownload(root + QStringLiteral("/c"), QStringLiteral("one.mp4"));
    const qint64 second = completedDownload(root + QStringLiteral("/c"), QStringLiteral("two.mp4"));
    execute(QStringLiteral("INSERT INTO conversion_jobs (id, input_path, output_path, input_filename, output_filename, "
                           "status, config_json, created_at) VALUES ('done', ?, '/out/k.mp3', 'kept.mp4', 'o', "
                           "'completed', '{}', 0)"),
            {root + QStringLiteral("/a/kept.mp4")});

    ok(repository->moveCompletedDownloads(target.id, {kept, taken, bare, second, first}, root));
    EXPECT_EQ(downloadPath(kept), root + QStringLiteral("/Target/kept.mp4"));
    EXPECT_EQ(assetPath(kept), root + QStringLiteral("/Target/kept.mp4"));
    EXPECT_EQ(downloadPath(taken), root + QStringLiteral("/Target/taken (1).mp4"));
    EXPECT_EQ(assetPath(taken), root + QStringLiteral("/Target/taken (1).mp4"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Target/taken.mp4")), QByteArrayLiteral("already there"));
    EXPECT_EQ(downloadPath(bare), root + QStringLiteral("/Target/bare.mp4"));
    EXPECT_EQ(assetPath(bare), root + QStringLiteral("/Target/bare.mp4"));
    EXPECT_EQ(downloadPath(first), root + QStringLiteral("/Target/one.mp4"));
    EXPECT_EQ(downloadPath(second), root + QStringLiteral("/Target/two.mp4"));
    EXPECT_EQ(assetPath(second), root + QStringLiteral("/Target/two.mp4"));
    for (const qint64 id : {kept, taken, bare, first, second})
        EXPECT_EQ(assignment(id), target.id) << id;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collection_assignments WHERE collection_id = ?"),
                    {earlier.id}),
              0);
    EXPECT_EQ(textValue(QStringLiteral("SELECT input_path || '|' || input_filename FROM conversion_jobs WHERE id = 'done'")),
              root + QStringLiteral("/Target/kept.mp4|kept.mp4"));
    EXPECT_EQ(journalRows(), 0);

    // Back to the root in one batch: every assignment of the batch goes, the files and rows follow.
    ok(repository->moveCompletedDownloads(std::nullopt, {kept, taken, bare, first, second}, root));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collection_assignments")), 0);
    EXPECT_EQ(downloadPath(taken), root + QStringLiteral("/taken (1).mp4"));
    EXPECT_EQ(assetPath(second), root + QStringLiteral("/two.mp4"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/bare.mp4")).isFile());
    EXPECT_EQ(journalRows(), 0);
}

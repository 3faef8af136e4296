// Output checks on ffmpeg-made media, the direct-download workspace and the retention of
// workspaces under a byte budget.
#include "features/downloads/data/datasources/direct_download_workspace.h"
#include "features/downloads/data/datasources/file_integrity_service_impl.h"
#include "features/downloads/domain/recovery/media_output_retention.h"
#include "core/utils/file_system_exception.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Runs the real integrity service on files made with ffmpeg. Its tool lookup answers for ffmpeg
// alone and reports no path for other binary types.
class FileIntegrityTest : public test::TempEnvTest {
protected:
    // Static so that the lookup lambda below can call it without capturing the fixture.
    static std::optional<QString> ffmpeg()
    {
        const QString path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }
    FileIntegrityServiceImpl service{[](BinaryType type) -> QCoro::Task<std::optional<QString>> {
        co_return type == BinaryType::ffmpeg ? ffmpeg() : std::nullopt;
    }};

    // Copies a file into the environment, cut to its first bytes when a size is given: half of a
    // 1000-byte file keeps bytes 0 to 499. Without a size, or with one beyond the end, the whole
    // content is copied.
    QString copyWithSize(const QString& source, const QString& name, std::optional<qint64> size = {})
    {
        QFile in(source);
        in.open(QIODevice::ReadOnly);
        QByteArray bytes = in.readAll();
        if (size)
            bytes.truncate(*size);
        return env.writeFile(name, bytes);
    }
};

} // namespace

TEST_F(FileIntegrityTest, ChecksFilesAsTheyAre)
{
    // The sample media are made by ffmpeg itself, so without it there is nothing to check and the
    // test is skipped, not failed.
    if (!ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString mp4 = test::TestMedia::mp4(2);
    const QString silent = test::TestMedia::make(
        QStringLiteral("silent.mp4"), {"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-an", "-movflags", "+faststart"});
    const QString mp3 = test::TestMedia::mp3(2);
    ASSERT_FALSE(mp4.isEmpty() || silent.isEmpty() || mp3.isEmpty());
    const QString truncated = copyWithSize(mp4, QStringLiteral("cut.mp4"), QFileInfo(mp4).size() / 2);

    // An empty expected value is the passing verdict. Missing and empty files have messages of
    // their own, so existence and size are told apart from damaged content, and only the missing
    // file carries pathNotFound. The text file passes with audio required, so that demand is not
    // put on every kind of file.
    const struct {
        const char* what;
        QString path;
        bool requireAudio;
        FileIntegrityResult expected;
    } cases[] = {
        {"a good MP4", mp4, true, {}},
        {"a silent MP4 where audio is needed", silent, true,
         {false, true, QStringLiteral("No audio stream found"), DownloadErrorCode::ffmpegError}},
        {"a silent MP4 where it is not", silent, false, {}},
        {"a cut-off MP4", truncated, true,
         {false, true, QStringLiteral("File is truncated or corrupted"), DownloadErrorCode::ffmpegError}},
        {"an empty file", env.writeFile(QStringLiteral("empty.mp4"), ""), true,
         {false, true, QStringLiteral("File is empty (0 bytes)"), DownloadErrorCode::ffmpegError}},
        {"a missing file", env.path(QStringLiteral("missing.mp4")), true,
         {false, true, QStringLiteral("File does not exist"), DownloadErrorCode::pathNotFound}},
        {"garbage named MKV", env.writeFile(QStringLiteral("junk.mkv"), QByteArray(4096, 'j')), true,
         {false, true, QStringLiteral("File is corrupted or unreadable"), DownloadErrorCode::ffmpegError}},
        {"a good MP3", mp3, true, {}},
        {"garbage named MP3", env.writeFile(QStringLiteral("junk.mp3"), QByteArray(4096, 'j')), true,
         {false, true, QStringLiteral("File is not a valid audio file"), DownloadErrorCode::ffmpegError}},
        {"a text file", env.writeFile(QStringLiteral("notes.txt"), "text"), true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::awaitTask(service.verifyFile(c.path, c.requireAudio)), c.expected) << c.what;
}

// The movie header read in-process only ever confirms: whatever it cannot vouch for goes to
// ffprobe, whose verdict then stands.
TEST_F(FileIntegrityTest, TheMovieHeaderVouchesOnlyForWhatTheProberWouldPass)
{
    if (!ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString mp4 = test::TestMedia::mp4(2);
    const QString silent = test::TestMedia::make(
        QStringLiteral("silent.mp4"), {"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-an", "-movflags", "+faststart"});
    // With these flags ffmpeg writes a movie header that lists no samples and puts them in
    // fragments after it. The file plays, yet the header alone cannot show that it does.
    const QString fragmented = test::TestMedia::make(
        QStringLiteral("fragmented.mp4"),
        {"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-f", "lavfi", "-i", "sine=duration=2",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags",
         "frag_keyframe+empty_moov"});
    const QString m4a = test::TestMedia::m4a(2);
    ASSERT_FALSE(mp4.isEmpty() || silent.isEmpty() || fragmented.isEmpty() || m4a.isEmpty());
    // The first chunk of a track moved past the media data: the boxes still fill the file.
    QFile source(mp4);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // Counting from the box name, 4 bytes of name, 4 of version and flags and 4 of entry count
    // come before the first chunk offset, hence the 12 below. The first table found belongs to a
    // single track; other tracks keep theirs.
    const qsizetype table = bytes.indexOf("stco");
    ASSERT_GT(table, 0);
    // Offsets are big-endian, so these bytes point almost 2 GiB into a file that is far shorter.
    // They replace exactly four bytes, so no box changes size.
    const QByteArray beyond("\x7f\xff\xff\xf0", 4);
    bytes.replace(table + 12, 4, beyond);
    const QString strayChunk = env.writeFile(QStringLiteral("stray.mp4"), bytes);
    // The box check still has to pass here, so that the refusal in the table below is down to the
    // chunk offset and not to a broken box layout.
    ASSERT_TRUE(FileIntegrityServiceImpl::isoBoxesComplete(strayChunk));

    // False means only that the header does not settle the matter, not that the file is bad: the
    // fragmented MP4 is refused here and passes the full check at the end. The silent file appears
    // twice because the answer depends on whether audio is required.
    const struct {
        const char* what;
        QString path;
        bool requireAudio;
        bool vouched;
    } cases[] = {
        {"a good MP4", mp4, true, true},
        {"a silent MP4 where audio is needed", silent, true, false},
        {"a silent MP4 where it is not", silent, false, true},
        {"a fragmented MP4 (its samples are outside the movie header)", fragmented, true, false},
        {"audio without a picture", m4a, false, false},
        {"a chunk outside the media data", strayChunk, true, false},
        {"a cut-off MP4", copyWithSize(mp4, QStringLiteral("cut.mp4"), QFileInfo(mp4).size() / 2), true, false},
        {"garbage named MP4", env.writeFile(QStringLiteral("junk.mp4"), QByteArray(4096, 'j')), true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileIntegrityServiceImpl::isoHeaderConfirmsPlayable(c.path, c.requireAudio), c.vouched) << c.what;
    // Unvouched, the prober still passes what it passed before.
    EXPECT_EQ(test::awaitTask(service.verifyFile(fragmented, true)), FileIntegrityResult{});
}

TEST_F(FileIntegrityTest, AMissingAudioStreamIsFineWhenTheSourceHasNone)
{
    if (!ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString silent = test::TestMedia::make(
        QStringLiteral("silent.mp4"), {"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-an", "-movflags", "+faststart"});
    const QString mp4 = test::TestMedia::mp4(2);
    test::TestHttpServer server;
    ASSERT_TRUE(server.start());
    // The two sources differ in what they say about the silent copy: one has no audio either,
    // which excuses the copy, while the other has audio, which means the copy lost it.
    server.routeFile(QStringLiteral("/silent.mp4"), silent, "video/mp4");
    server.routeFile(QStringLiteral("/full.mp4"), mp4, "video/mp4");
    // A playlist that names a local file: the probe must not read it.
    const QString secret = env.writeFile(QStringLiteral("secret.ts"), "local");
    // The handler runs after this statement, so it keeps its own copy of the path.
    server.route("GET", QStringLiteral("/evil.m3u8"), [secret](const test::HttpRequest&) {
        return test::HttpResponse::text(200,
                                        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nfile://" + secret.toUtf8() +
                                            "\n#EXT-X-ENDLIST\n",
                                        "application/vnd.apple.mpegurl");
    });

    // The local file and the demand for audio stay the same on each call, so the source alone
    // decides the verdict.
    const auto verdict = [&](const char* path) {
        return test::awaitTask(service.verifyFileAgainstSource(silent, true, server.url(QString::fromUtf8(path)).toString()));
    };
    EXPECT_EQ(verdict("/silent.mp4"), FileIntegrityResult{});
    const auto withAudioSource = verdict("/full.mp4");
    ASSERT_TRUE(withAudioSource);
    EXPECT_FALSE(withAudioSource->valid);
    const auto evil = verdict("/evil.m3u8");
    ASSERT_TRUE(evil);
    EXPECT_FALSE(evil->valid) << "a playlist of local files proved nothing";
    // The file named here really has no audio, so reading it would have excused the copy. The
    // verdict is still invalid, because a file address is not accepted as a source.
    EXPECT_FALSE(test::awaitTask(service.verifyFileAgainstSource(silent, true, QStringLiteral("file://") + silent))->valid);

    // With no tool to be found, the answer is no verdict at all, which differs from the invalid
    // verdicts above that do hold a value.
    FileIntegrityServiceImpl noTools([](BinaryType) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    EXPECT_FALSE(test::awaitTask(noTools.verifyFileAgainstSource(silent, true, server.url(QStringLiteral("/silent.mp4")).toString())));
}

namespace {
class DirectWorkspaceTest : public test::TempEnvTest {
protected:
    // The base class is constructed before this initializer runs, so env can already be used. Only
    // the path is worked out here; the folder appears when something is written into it.
    QString save = env.path(QStringLiteral("save"));
};
// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST_F(DirectWorkspaceTest, OpensSeedsAndPromotesWithoutReplacing)
{
    env.writeFile(QStringLiteral("save/movie.mp4"), "partial bytes");
    // The first argument asks for seeding: the bytes already saved under the name are copied into
    // the workspace's transfer file, so the download can go on from them. The transfer file has a
    // fixed base name and keeps the extension.
    const DirectDownloadWorkspace seeded = DirectDownloadWorkspace::open(true, 9, QStringLiteral("movie.mp4"), std::nullopt, save);
    EXPECT_TRUE(QFileInfo(seeded.folder()).fileName().startsWith(QStringLiteral(".pelkin-direct-9-")));
    EXPECT_EQ(QFileInfo(seeded.transferFile()).fileName(), QStringLiteral("transfer.mp4"));
    EXPECT_EQ(readAll(seeded.transferFile()), "partial bytes");

    // The same workspace is taken up again; a folder that is not this download's is not.
    const DirectDownloadWorkspace again = DirectDownloadWorkspace::open(true, 9, QStringLiteral("movie.mp4"), seeded.folder(), save);
    EXPECT_EQ(again.folder(), seeded.folder());
    // The folder exists and its name has the right form for download 9, so the only thing wrong
    // with it is that it lies outside the save folder. That alone has to be enough for a new
    // workspace to be opened.
    const QString foreign = env.path(QStringLiteral("elsewhere/.pelkin-direct-9-abcdef"));
    QDir().mkpath(foreign);
    EXPECT_NE(DirectDownloadWorkspace::open(false, 9, QStringLiteral("movie.mp4"), foreign, save).folder(), foreign);
    // A name that climbs out of its folder is refused with an exception before there is a
    // workspace to use.
    EXPECT_THROW(DirectDownloadWorkspace::open(false, 9, QStringLiteral("../movie.mp4"), std::nullopt, save), FileSystemException);

    // Stands in for the transfer going on after the seed. The file is closed before promotion so
    // that the appended bytes are on disk when it is moved into place.
    QFile transfer(seeded.transferFile());
    ASSERT_TRUE(transfer.open(QIODevice::Append));
    transfer.write(" and the rest");
    transfer.close();
    // movie.mp4 is still in the save folder, so the finished file takes the next free name, movie
    // (1).mp4, and the partial one keeps its content.
    const QString placed = seeded.promote(save, QStringLiteral("movie.mp4"));
    EXPECT_EQ(placed, QDir(save).filePath(QStringLiteral("movie (1).mp4")));
    EXPECT_EQ(readAll(placed), "partial bytes and the rest");
    EXPECT_EQ(readAll(QDir(save).filePath(QStringLiteral("movie.mp4"))), "partial bytes");

    // Opened without seeding and never written to, so there is no output to promote. The failed
    // promotion leaves the workspace in place, and remove() is then what clears it.
    const DirectDownloadWorkspace empty = DirectDownloadWorkspace::open(false, 10, QStringLiteral("x.bin"), std::nullopt, save);
    try {
        empty.promote(save, QStringLiteral("x.bin"));
        FAIL() << "an empty output was promoted";
    } catch (const FileSystemException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Direct output is missing or empty"));
    }
    EXPECT_TRUE(empty.remove());
    EXPECT_FALSE(QFileInfo::exists(empty.folder()));
}

namespace {
// Feeds the retention pass from plain lists and records what it asks and does. An id in
// protectedIds is refused as ineligible; one in changedIds comes back different when it is looked
// up again.
class RetentionTest : public test::TempEnvTest {
protected:
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    QList<RetainedWorkspace> jobs;
    QSet<qint64> protectedIds;
    QSet<qint64> changedIds;
    QList<qint64> eligibilityAsked;
    QList<RetentionReport> reports;
    QList<qint64> discarded;

    // The callbacks capture this fixture, so the returned object must not outlive it; the tests
    // hold it in a local variable.
    std::unique_ptr<MediaOutputRetention> make(qint64 budget)
    {
        return std::make_unique<MediaOutputRetention>(
            [this]() -> QCoro::Task<QList<RetainedWorkspace>> { co_return jobs; },
            [this](RetainedWorkspace w) -> QCoro::Task<bool> {
                eligibilityAsked << w.downloadId;
                co_return !protectedIds.contains(w.downloadId);
            },
            [this](RetainedWorkspace w) -> QCoro::Task<bool> {
                // Only noted: jobs is left as it was, so the bytes after a pass have to be worked
                // out from the successful discards and not from a new listing.
                discarded << w.downloadId;
                co_return true;
            },
            [this](RetainedWorkspace w) -> std::optional<RetainedWorkspace> {
                // One byte more than was listed is enough to make the workspace differ from the
                // one the pass decided on.
                if (changedIds.contains(w.downloadId))
                    w.bytes += 1;
                return w;
            },
            clock, budget, [this](const RetentionReport& r) { reports << r; });
    }
    // Ages are counted back from the fake clock, so 10 minutes ago is 600 seconds before its
    // current time and real time plays no part.
    void add(qint64 id, qint64 bytes, int minutesAgo)
    {
        jobs << RetainedWorkspace{id, QStringLiteral("/ws/%1").arg(id), bytes, clock->now().addSecs(-60 * minutesAgo)};
    }
};
} // namespace

TEST_F(RetentionTest, DiscardsOldestEligibleUntilUnderBudget)
{
    add(1, 400, 10);
    add(2, 400, 50); // oldest, but protected
    add(3, 400, 40); // changed since listed
    add(4, 400, 30);
    add(5, 400, 20);
    protectedIds = {2};
    changedIds = {3};
    // The five add up to 2000 bytes against a budget of 1300. From the oldest on, 2 is protected
    // and 3 has changed, so both stay; dropping 4 leaves 1600 and dropping 5 leaves 1200, which
    // fits, so the pass stops.
    auto retention = make(1300);
    const RetentionReport report = test::awaitTask(retention->runPass());
    EXPECT_EQ(discarded, (QList<qint64>{4, 5}));
    EXPECT_EQ(report.discardedIds, discarded);
    EXPECT_EQ(report.bytesBefore, 2000);
    EXPECT_EQ(report.bytesAfter, 1200);
    EXPECT_EQ(report.workspaces, 5);
    // Workspace 1, the newest, is not asked about because the budget was met before its turn.
    // Workspace 3 is asked about and still kept, so eligibility alone does not decide.
    EXPECT_EQ(eligibilityAsked, (QList<qint64>{2, 3, 4, 5}));

    discarded.clear();
    // The same retention object runs again with 10 bytes against 1300, so a pass has to start from
    // a new listing and carry nothing over.
    jobs = {RetainedWorkspace{7, QStringLiteral("/ws/7"), 10, clock->now()}};
    test::awaitTask(retention->runPass());
    EXPECT_TRUE(discarded.isEmpty()) << "under budget nothing goes";
}

TEST_F(RetentionTest, RunsAtStartAndEveryFifteenMinutesUntilDisposed)
{
    add(1, 100, 10);
    // The budget of 50 is below the single workspace's 100 bytes, so each pass has something to
    // discard and its id shows that the pass ran.
    auto retention = make(50);
    retention->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports.size() == 1; }, 5000));
    // The discard callback does not shorten the list, so it is replaced by hand; otherwise the
    // second pass would find workspace 1 again.
    jobs.clear();
    add(2, 100, 10);
    // 899 seconds is one short of fifteen minutes, so no second report may come. The one second
    // added afterwards reaches 900 and has to bring it.
    clock->advance(std::chrono::seconds(899));
    QTest::qWait(50);
    EXPECT_EQ(reports.size(), 1);
    clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports.size() == 2; }, 5000));
    EXPECT_EQ(discarded, (QList<qint64>{1, 2}));
    retention->dispose();
    // A full further interval passes on the fake clock after disposal; the short real wait gives a
    // timer that was still running the chance to add a third report.
    clock->advance(std::chrono::seconds(900));
    QTest::qWait(50);
    EXPECT_EQ(reports.size(), 2);
}

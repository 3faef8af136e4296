/*
 * Runs bulk moves and renames of downloads against a real database and real files, then compares
 * the returned counts and error texts, the stored records and the bytes on disk. Most tests build
 * downloads with the fixture's helpers, call the service through `move` or `rename`, and read each
 * record again, because an entity obtained earlier keeps its old folder and name. The pattern
 * table calls the service's static function alone, without database or files. The last test goes
 * through the holder instead and listens to the states it publishes.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "features/downloads/data/services/batch_file_operations_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The helpers block until the service's task has finished, so a test can check disk and database
// on the very next line. The service object is const and holds nothing a test sets up; the
// database is handed to it on every call.
class BatchFileOperationsTest : public QueueHolderTest {
protected:
    // A download of the real database whose file (for a completed one) is on disk.
    DownloadEntity withFile(const QString& folder, const QString& filename, DownloadStatus status = DownloadStatus::completed,
                            const QByteArray& bytes = "media")
    {
        // The status is set after creation, so `d` is out of date by the end. The record is read
        // again for the return value, and the caller gets an entity with the status it asked for.
        const DownloadEntity d = create(download_method::ytdlp, filename, folder);
        setStatus(d.id, status);
        // Only a completed download gets bytes on disk. For queued, failed, running or paused ones
        // there is just a record, so tests can check their stored location but not their contents.
        if (status == DownloadStatus::completed)
            write(QDir(d.savePath).filePath(filename), bytes);
        return read(d.id);
    }
    // An ASSERT macro can only be used in a function returning void. Its failure leaves this
    // helper, not the calling test, which runs on with the failure recorded.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    // A file that cannot be opened gives the text "<absent>", so a failed comparison tells a
    // missing file from an empty one.
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }
    // Joins folder and name as the database has them now. It does not look at the disk, so a test
    // that cares about the file checks that separately.
    QString location(qint64 id) { return QDir(read(id).savePath).filePath(read(id).filename); }
    BatchResult move(const QList<qint64>& ids, const QString& folder)
    {
        return awaitTask(service.moveFiles(ids, folder, *database));
    }
    BatchResult rename(const QList<qint64>& ids, const QString& pattern)
    {
        return awaitTask(service.renameFiles(ids, pattern, *database));
    }
    // From here on, an UPDATE that sets the name or folder of a download aborts with "disk full",
    // while updates of other columns, such as the status, still work. The trigger stays in the
    // test's database, so it hits every later move and rename of the same test.
    void failLocationWrites()
    {
        awaitFuture(database->run<qint64>([](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("CREATE TRIGGER refuse_location BEFORE UPDATE OF filename, save_path ON downloads "
                                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END"),
                             {});
        }));
    }

    const BatchFileOperationsService service{};
};

// Three clip.mp4 from three folders moved into a folder that already has one: the one there is
// kept, the arrivals are numbered from 2 and their records follow them.
TEST_F(BatchFileOperationsTest, MovedFilesTakeTheNextFreeNumberAndNothingIsReplaced)
{
    const QString dest = env.path("sorted");
    write(dest + "/clip.mp4", "there before");
    const DownloadEntity a = withFile("a", "clip.mp4", DownloadStatus::completed, "a");
    const DownloadEntity b = withFile("b", "clip.mp4", DownloadStatus::completed, "b");
    const DownloadEntity c = withFile("c", "clip.mp4", DownloadStatus::completed, "c");
    // Numbers are handed out in the order of the ids. clip.mp4 is taken, so a becomes clip
    // (2).mp4; b then finds both names taken and becomes clip (3).mp4, and c becomes clip (4).mp4.
    const BatchResult result = move({a.id, b.id, c.id}, dest);
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_EQ(result.failed, 0) << result.errors.join("; ").toStdString();
    EXPECT_EQ(contents(dest + "/clip.mp4"), "there before");
    EXPECT_EQ(location(a.id), dest + "/clip (2).mp4");
    EXPECT_EQ(location(b.id), dest + "/clip (3).mp4");
    EXPECT_EQ(location(c.id), dest + "/clip (4).mp4");
    EXPECT_EQ(contents(location(a.id)), "a");
    EXPECT_EQ(contents(location(c.id)), "c");
    // `a` was read before the move, so its savePath is still the source folder.
    EXPECT_FALSE(QFile::exists(QDir(a.savePath).filePath("clip.mp4")));
}

// One call mixes nine ids that meet different fates, to show that a refused one stops neither
// those before nor those after it. The four successes are queued, failed, home and fine; the five
// failures are running, paused, vault, gone and the unknown id 9999.
TEST_F(BatchFileOperationsTest, EachDownloadOfAMoveStandsAlone)
{
    const QString dest = env.path("dest");
    const DownloadEntity queued = withFile("q", "later.mp4", DownloadStatus::queued);
    const DownloadEntity failed = withFile("f", "broken.mp4", DownloadStatus::failed);
    const DownloadEntity running = withFile("r", "running.mp4", DownloadStatus::downloading);
    const DownloadEntity paused = withFile("p", "paused.mp4", DownloadStatus::paused);
    // Apart from its name, this download differs from the one that moves normally only in its
    // folder, so it is the vault/inbox path that gets it refused.
    const DownloadEntity vault = withFile("vault/inbox", "secret.mp4");
    const DownloadEntity gone = withFile("g", "gone.mp4");
    // Leaves a completed record without its file, which must be reported as a missing source.
    ASSERT_TRUE(QFile::remove(location(gone.id)));
    const DownloadEntity home = withFile("dest", "home.mp4");
    const DownloadEntity fine = withFile("x", "fine.mp4");

    const BatchResult result = move({queued.id, failed.id, running.id, paused.id, vault.id, gone.id, 9999, home.id, fine.id}, dest);
    EXPECT_EQ(result.succeeded, 4);
    EXPECT_EQ(result.failed, 5);
    // The errors come in the order of the ids given, not of their kind. An id without a record has
    // a text of its own, without the "Move #" prefix.
    EXPECT_EQ(result.errors, (QStringList{
                                 QStringLiteral("Move #%1: download_active_operation_unsupported").arg(running.id),
                                 QStringLiteral("Move #%1: download_active_operation_unsupported").arg(paused.id),
                                 QStringLiteral("Move #%1: vault_bound_operation_unsupported").arg(vault.id),
                                 QStringLiteral("Move #%1: source file not found").arg(gone.id),
                                 QStringLiteral("Download #9999 not found"),
                             }));
    // For a queued or failed download a move is only a change of the stored folder, and it
    // succeeds without any file. A file already in the target folder counts as a success and keeps
    // its name: home.mp4 must not meet itself as a conflict and become home (2).mp4.
    const struct {
        const char* name;
        qint64 id;
        QString expected;
    } locations[] = {
        {"queued: only its folder", queued.id, dest + "/later.mp4"},
        {"failed: only its folder", failed.id, dest + "/broken.mp4"},
        {"running: untouched", running.id, env.path("r/running.mp4")},
        {"paused: untouched", paused.id, env.path("p/paused.mp4")},
        {"vault: untouched", vault.id, env.path("vault/inbox/secret.mp4")},
        {"already there", home.id, dest + "/home.mp4"},
        {"moved", fine.id, dest + "/fine.mp4"},
    };
    for (const auto& l : locations)
        EXPECT_EQ(location(l.id), l.expected) << l.name;
    EXPECT_EQ(contents(env.path("vault/inbox/secret.mp4")), "media");
    EXPECT_EQ(contents(dest + "/home.mp4"), "media");
    EXPECT_EQ(contents(dest + "/fine.mp4"), "media");
}

TEST_F(BatchFileOperationsTest, AFailedRecordUpdatePutsTheFileBack)
{
    const DownloadEntity d = withFile("a", "clip.mp4");
    // Set after the download exists; from here only the step that stores the new location can
    // fail, while the file operations themselves would work.
    failLocationWrites();
    const BatchResult moved = move({d.id}, env.path("dest"));
    EXPECT_EQ(moved.failed, 1);
    ASSERT_EQ(moved.errors.size(), 1);
    // Only the prefix is compared, since the rest of the message comes from the failed database
    // write.
    EXPECT_TRUE(moved.errors.first().startsWith(QStringLiteral("Move #%1: ").arg(d.id))) << moved.errors.first().toStdString();
    EXPECT_EQ(contents(env.path("a/clip.mp4")), "media");
    EXPECT_FALSE(QFile::exists(env.path("dest/clip.mp4")));

    // The trigger is still in place, so the rename fails at the same step. With one id in the list
    // {index} is 1, which makes "1 new.mp4" the name that must not be left behind.
    const BatchResult renamed = rename({d.id}, "{index} new");
    EXPECT_EQ(renamed.failed, 1);
    EXPECT_EQ(contents(env.path("a/clip.mp4")), "media");
    EXPECT_FALSE(QFile::exists(env.path("a/1 new.mp4")));
    EXPECT_EQ(location(d.id), env.path("a/clip.mp4"));
}

// A move the file system refuses (the target is a file, not a folder) reads what the file system
// said, and the file stays where it was.
TEST_F(BatchFileOperationsTest, ARefusedMoveSaysWhatTheFileSystemRefused)
{
    const DownloadEntity d = withFile("a", "clip.mp4");
    // A plain file sits at the path given as the target folder, so nothing can be placed beneath
    // it and the system answers ENOTDIR.
    write(env.path("taken"), "a file where the folder would be");
    const BatchResult moved = move({d.id}, env.path("taken"));
    EXPECT_EQ(moved.failed, 1);
    ASSERT_EQ(moved.errors.size(), 1);
    const QString error = moved.errors.first();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Move #%1: Cannot move file").arg(d.id))) << error.toStdString();
    // The expected wording is asked of the C library at run time, so the check does not depend on
    // one fixed text for the error.
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR)))) << error.toStdString();
    EXPECT_EQ(contents(env.path("a/clip.mp4")), "media");
    EXPECT_EQ(location(d.id), env.path("a/clip.mp4"));
}

// Memory-backed /dev/shm and the disk are two file systems: the bytes cross, the source goes.
TEST_F(BatchFileOperationsTest, AMoveCrossesFileSystems)
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no writable /dev/shm";
    QTemporaryDir shm(QStringLiteral("/dev/shm/tarvo-batch-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QByteArray bytes(200000, 'z');
    const DownloadEntity d = create(download_method::ytdlp, "clip.mp4", "unused");
    setStatus(d.id, DownloadStatus::completed);
    // `create` places its folder under the test environment, so the record is pointed at the
    // shared-memory folder by writing the column directly. The file is then written there by hand,
    // since `withFile` would have put it on the disk.
    setColumn(d.id, QStringLiteral("save_path"), shm.path());
    write(shm.filePath("clip.mp4"), bytes);
    const BatchResult result = move({d.id}, env.path("disk"));
    EXPECT_EQ(result.succeeded, 1) << result.errors.join("; ").toStdString();
    EXPECT_EQ(contents(env.path("disk/clip.mp4")), bytes);
    EXPECT_FALSE(QFile::exists(shm.filePath("clip.mp4")));
}

TEST_F(BatchFileOperationsTest, RenamesFollowThePatternInListOrder)
{
    const DownloadEntity first = withFile("r", "b.mp4");
    const DownloadEntity second = withFile("r", "a.mkv");
    const DownloadEntity third = withFile("r", "c.mp4", DownloadStatus::queued);
    setColumn(second.id, QStringLiteral("upload_date"), QStringLiteral("20260101"));
    setColumn(second.id, QStringLiteral("uploader"), QStringLiteral("Chan: nel"));
    setColumn(third.id, QStringLiteral("title"), QString());
    // The ids are given in reverse order of creation, so {index} must follow the list: third is 1,
    // second is 2 and first is 3.
    const BatchResult result = rename({third.id, second.id, first.id}, "{index} - {title} {uploader} {date}");
    EXPECT_EQ(result.succeeded, 3) << result.errors.join("; ").toStdString();
    // With no title the stem of the file name, "c", stands in; with no uploader, "unknown". The
    // missing date gives nothing, and the space before it is trimmed from the end.
    EXPECT_EQ(read(third.id).filename, "1 - c unknown.mp4") << "a queued download: only the record";
    // The title here is the whole file name, so "a.mkv" appears inside the new name and the real
    // extension is added again after it. The colon in the uploader becomes an underscore, and
    // 20260101 is written as 2026-01-01.
    EXPECT_EQ(read(second.id).filename, "2 - a.mkv Chan_ nel 2026-01-01.mkv");
    EXPECT_EQ(read(first.id).filename, "3 - b.mp4 unknown.mp4");
    EXPECT_EQ(contents(env.path("r/2 - a.mkv Chan_ nel 2026-01-01.mkv")), "media");
    EXPECT_FALSE(QFile::exists(env.path("r/a.mkv")));
}

TEST_F(BatchFileOperationsTest, RenameConflictsAndRefusals)
{
    // Two queued downloads that would get one name in one call: the name and the name (2),
    // though neither file exists yet.
    const DownloadEntity q1 = withFile("n", "x.mp4", DownloadStatus::queued);
    const DownloadEntity q2 = withFile("n", "y.mp4", DownloadStatus::queued);
    // The second name has to be checked against names given earlier in the same call, because a
    // look at the disk would find "same.mp4" free both times. The pattern holds no extension; .mp4
    // is carried over from the old name.
    const BatchResult same = rename({q1.id, q2.id}, "same");
    EXPECT_EQ(same.succeeded, 2);
    EXPECT_EQ(read(q1.id).filename, "same.mp4");
    EXPECT_EQ(read(q2.id).filename, "same (2).mp4");

    // A file that is there under the new name stays; the renamed one takes the next number.
    const DownloadEntity done = withFile("t", "old.mp4");
    write(env.path("t/taken.mp4"), "someone else");
    EXPECT_EQ(rename({done.id}, "taken").succeeded, 1);
    EXPECT_EQ(read(done.id).filename, "taken (2).mp4");
    EXPECT_EQ(contents(env.path("t/taken.mp4")), "someone else");

    // A pattern that gives the current name changes nothing.
    EXPECT_EQ(rename({done.id}, "taken (2)").succeeded, 1);
    // The file's own present name is not a conflict. Were it counted as taken, repeating the same
    // rename would change the number each time.
    EXPECT_EQ(read(done.id).filename, "taken (2).mp4");

    // Merging counts as active just as downloading and paused do in the move test.
    const DownloadEntity running = withFile("t", "run.mp4", DownloadStatus::merging);
    // Written with capitals here and in lower case in the move test; both are refused, so the
    // folder match must ignore case.
    const DownloadEntity vault = withFile("Vault/Inbox", "v.mp4");
    const BatchResult refused = rename({running.id, vault.id, 4242}, "new");
    EXPECT_EQ(refused.errors, (QStringList{QStringLiteral("Rename #%1: download_active_operation_unsupported").arg(running.id),
                                           QStringLiteral("Rename #%1: vault_bound_operation_unsupported").arg(vault.id),
                                           QStringLiteral("Download #4242 not found")}));
    const BatchResult empty = rename({done.id}, "");
    EXPECT_EQ(empty.errors, QStringList{QStringLiteral("Rename #%1: pattern produced empty filename").arg(done.id)});
}

TEST(BatchFilePatternTest, TokensGiveStems)
{
    // An empty title falls back to the file name without its last extension only: file.name.mp4
    // gives file.name. A date is used only as eight digits, and one already holding dashes gives
    // nothing. In the last row the title's own text "{index}" becomes 7, so tokens that arrive
    // through a title are replaced too.
    const struct {
        const char* pattern;
        std::optional<QString> title;
        std::optional<QString> date;
        std::optional<QString> uploader;
        QString expected;
    } cases[] = {
        {"{title}", QStringLiteral("T"), {}, {}, "T"},
        {"{title}", QStringLiteral(""), {}, {}, "file.name"},
        {"{uploader}", {}, {}, QStringLiteral(""), "unknown"},
        {"{date}", {}, QStringLiteral("20260101"), {}, "2026-01-01"},
        {"{date}", {}, QStringLiteral("2026-01-01"), {}, ""},
        {"{index}-{index}", {}, {}, {}, "7-7"},
        {"{title}", QStringLiteral("{index}"), {}, {}, "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchFileOperationsService::applyPattern(c.pattern, "file.name.mp4", 7, c.title, c.date, c.uploader), c.expected)
            << c.pattern;
}

// The holder's bulk operations report failures in its state, joined.
TEST_F(BatchFileOperationsTest, TheHolderShowsWhatFailed)
{
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    const DownloadEntity running = withFile("r", "running.mp4", DownloadStatus::downloading);
    makeHolder();
    // An error is shown once: the holder's next change (its first list, the check of the files
    // it lists) clears it, and those may land after the move. What it published is what a
    // user saw.
    QStringList shown;
    // Declared after `shown`, so it is destroyed first and its connection goes with it. The holder
    // outlives the test body, and a later state must not reach a list that is gone.
    const QObject listening;
    QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, &listening, [&](const DownloadsState& s) {
        if (s.error)
            shown << *s.error;
    });
    const BatchResult result = awaitTask(holder->bulk().bulkMove({running.id, 777}, env.path("dest")));
    EXPECT_EQ(result.failed, 2);
    // Two failures make one published error, joined with "; ". A list of one entry also demands
    // that no second state repeated it.
    EXPECT_EQ(shown, QStringList{QStringLiteral("Move #%1: download_active_operation_unsupported; Download #777 not found")
                                     .arg(running.id)});
}

} // namespace

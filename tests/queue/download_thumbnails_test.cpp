/*
 * Runs the thumbnail service against a real database, a local HTTP server and ffmpeg or a shell
 * script in its place. A test builds the service with makeService(), creates a completed download
 * with finished(), awaits ensureThumbnail() and then compares the stored path with the files in
 * the thumbnail folder. The service reaches the fixture through callbacks, so a test steers it by
 * changing the ffmpeg member and observes it through the count of writes. Further tests run the
 * service under the queue holder and check the ffmpeg argument list by itself.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "features/downloads/data/services/download_thumbnail_service.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// The parent folder must exist, since opening a QFile creates the file but no directories. The
// file is left empty.
void touch(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A missing or unreadable file gives an empty array, so comparing it with real content fails as an
// ordinary expectation.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The thumbnail service over the real database file and its local data source, real ffmpeg (or a
// stand-in script) and remote images from a server on 127.0.0.1.
class DownloadThumbnailsTest : public QueueRepositoryTest {
protected:
    // EXPECT is used because GoogleTest's fatal assertions cannot be used in a constructor. The
    // folder is only named here; a test that puts its own files in it has to create it first.
    DownloadThumbnailsTest()
    {
        EXPECT_TRUE(server.start());
        folder = env.path("support/download_thumbnails");
    }
    // Disposing here, before the base fixture is torn down, matters because the service's
    // callbacks use this object and its database access. The check covers a test that ends before
    // building a service.
    ~DownloadThumbnailsTest() override
    {
        if (service)
            service->dispose();
    }

    // The callbacks read folder and ffmpeg through this whenever they run, while the timeout is
    // fixed at this call.
    std::shared_ptr<DownloadThumbnailService> makeService(std::chrono::milliseconds ffmpegTimeout = 25s)
    {
        DownloadThumbnailService::Dependencies deps;
        deps.thumbnailDirectory = [this]() -> QCoro::Task<QString> { co_return QString(folder); };
        deps.ffmpegPath = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(ffmpeg); };
        deps.writeThumbnailPath = [this](qint64 id, std::optional<QString> path) -> QCoro::Task<> {
            // Counted before the store is awaited, so a write that fails or only clears the path
            // counts too.
            ++writes;
            QFuture<void> stored = local->updateLocalThumbnailPath(id, path);
            co_await stored;
        };
        deps.ffmpegTimeout = ffmpegTimeout;
        service = std::make_shared<DownloadThumbnailService>(std::move(deps));
        return service;
    }

    // A finished download of the database whose media (a copy of source, when given) is on disk.
    DownloadEntity finished(const QString& filename, const QString& media = {}, const QString& thumbnailUrl = {})
    {
        const DownloadEntity d = createWithStatus(DownloadStatus::completed, filename);
        if (!media.isEmpty()) {
            // QFile::copy neither creates the target folder nor overwrites an existing file, so
            // the folder comes first and each filename may be used once per save path.
            QDir().mkpath(d.savePath);
            EXPECT_TRUE(QFile::copy(media, QDir(d.savePath).filePath(filename)));
        }
        if (!thumbnailUrl.isEmpty())
            setColumn(d.id, QStringLiteral("thumbnail"), thumbnailUrl);
        // Read again because setColumn changes the database row and not the entity created above.
        return read(d.id);
    }
    // A null path and an empty one look the same through this helper; a test that must tell them
    // apart reads the entity itself.
    QString stored(qint64 id) { return read(id).localThumbnailPath.value_or(QString()); }
    // Hidden files are listed too, so a leftover staging file with a leading dot would also show
    // up. A folder that does not exist gives an empty list.
    QStringList thumbnailFiles() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = env.path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        // Closing flushes the script to disk and drops the write handle, which on Linux would make
        // running the file fail.
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    TestHttpServer server;
    QString folder;
    // Without a value the service is told there is no ffmpeg, so no frame can be taken. The
    // default needs a real ffmpeg at this path.
    std::optional<QString> ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
    int writes = 0;
    std::shared_ptr<DownloadThumbnailService> service;
};

TEST_F(DownloadThumbnailsTest, AFrameOfTheVideoBecomesItsThumbnail)
{
    makeService();
    const DownloadEntity d = finished("clip.mp4", TestMedia::mp4(2, QSize(320, 180)));
    awaitTask(service->ensureThumbnail(d));
    const QString expected = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(d.id));
    EXPECT_EQ(stored(d.id), expected);
    const QImage image(expected);
    // The frame is scaled to a width of 640 with its proportions kept: 320x180 becomes 640 by 640
    // * 180 / 320 = 360.
    EXPECT_EQ(image.width(), 640);
    EXPECT_EQ(image.height(), 360);
    EXPECT_EQ(thumbnailFiles(), QStringList{QStringLiteral("%1.jpg").arg(d.id)}) << "no staging file is left";
}

// The image yt-dlp wrote beside the media is copied, by its content, before any fetch or ffmpeg
// run; a file of that name that is no image is passed over, and the user's files stay.
TEST_F(DownloadThumbnailsTest, TheThumbnailWrittenBesideTheMediaIsTakenFirst)
{
    int fetches = 0;
    server.route("GET", "/remote.jpg", [&fetches](const HttpRequest&) {
        ++fetches;
        return HttpResponse::text(404, "no");
    });
    const QString calls = env.path("ffmpeg-calls");
    // The script leaves a line in the calls file and then fails, so a run can be detected by that
    // file's existence and could not supply the thumbnail itself.
    ffmpeg = script("ffmpeg.sh", "echo run >> '" + calls.toUtf8() + "'\nexit 1\n");
    makeService();
    const QByteArray png = bytesOf(TestMedia::png());
    // The brackets matter: in a wildcard pattern "[abc]" would match a single character, so the
    // image beside the media is found only if the name is taken literally. The remote address is
    // set as well, to show that it is not used.
    const DownloadEntity d = finished("Clip [abc].mp4", TestMedia::mp4(1, QSize(160, 90)), server.url("/remote.jpg").toString());
    const QDir media(d.savePath);
    QFile notAnImage(media.filePath("Clip [abc].jpg"));
    ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("<html>not an image</html>");
    notAnImage.close();
    QFile written(media.filePath("Clip [abc].png"));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(png);
    written.close();

    awaitTask(service->ensureThumbnail(d));
    const QString expected = QDir(folder).filePath(QStringLiteral("%1.png").arg(d.id));
    EXPECT_EQ(stored(d.id), expected);
    EXPECT_EQ(bytesOf(expected), png);
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(QFileInfo::exists(calls)) << "ffmpeg ran";
    // The image beside the media must be copied, not moved, as it belongs to the user.
    EXPECT_TRUE(QFileInfo::exists(media.filePath("Clip [abc].png")));
    EXPECT_EQ(thumbnailFiles(), QStringList{QStringLiteral("%1.png").arg(d.id)});
}

// The remote image is kept byte for byte under the extension its content shows; refused bodies
// leave nothing, and without media the download keeps no thumbnail.
TEST_F(DownloadThumbnailsTest, RemoteImagesAreTakenByContentAndCapped)
{
    const QByteArray png = bytesOf(TestMedia::png());
    const QByteArray jpeg = bytesOf(TestMedia::jpeg());
    // The explicit length of 16 is needed because the literal contains zero bytes; without it the
    // array would stop after five bytes. This body and the gif are a header plus filler, so they
    // are kept only while recognition goes by the leading bytes and not by a full decode.
    const QByteArray webp = QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) + QByteArray(32, '\x01');
    const QByteArray gif = QByteArray("GIF89a") + QByteArray(20, '\x02');
    const QByteArray big = "\x89PNG" + QByteArray(9 * 1024 * 1024, 'x');
    server.routeBytes("/a.jpg", png, "image/jpeg");
    server.routeBytes("/b.png", jpeg, "image/png");
    server.routeBytes("/c.jpg", webp, "image/webp");
    server.routeBytes("/d.jpg", gif, "image/gif");
    server.routeBytes("/big.png", big, "image/png");
    // With no Content-Length the size cannot be refused from the headers, so the cap has to hold
    // on the bytes as they are received.
    server.route("GET", "/big-unannounced.png", [big](const HttpRequest&) {
        HttpResponse r;
        r.body = big;
        r.omitContentLength = true;
        return r;
    });
    server.route("GET", "/page.jpg", [](const HttpRequest&) {
        return HttpResponse::text(200, "<html><body>not an image</body></html>", "text/html");
    });
    server.route("GET", "/missing.jpg", [](const HttpRequest&) { return HttpResponse::text(404, "no"); });
    const struct {
        const char* name;
        QString url;
        std::optional<QByteArray> kept; // the bytes of the thumbnail file; none: no thumbnail
        QString extension;
    } cases[] = {
        {"png behind .jpg", server.url("/a.jpg").toString(), png, "png"},
        {"jpeg behind .png", server.url("/b.png").toString(), jpeg, "jpg"},
        {"webp", server.url("/c.jpg").toString(), webp, "webp"},
        {"gif", server.url("/d.jpg").toString(), gif, "gif"},
        {"9 MiB announced", server.url("/big.png").toString(), std::nullopt, {}},
        {"9 MiB unannounced", server.url("/big-unannounced.png").toString(), std::nullopt, {}},
        {"html", server.url("/page.jpg").toString(), std::nullopt, {}},
        {"not found", server.url("/missing.jpg").toString(), std::nullopt, {}},
        {"another scheme", "ftp://127.0.0.1/a.jpg", std::nullopt, {}},
        {"no host", "http:///a.jpg", std::nullopt, {}},
    };
    makeService();
    for (const auto& c : cases) {
        // The row's index, from its address minus the start of the array, makes the filenames
        // unique: remote0.mp4, remote1.mp4 and so on. This needs c to be a reference, as a copy
        // would not lie in the array. No media is passed, so a refused image has no video frame to
        // fall back on.
        const DownloadEntity d = finished(QStringLiteral("remote%1.mp4").arg(int(&c - cases)), {}, c.url);
        awaitTask(service->ensureThumbnail(d));
        if (c.kept) {
            const QString path = QDir(folder).filePath(QStringLiteral("%1.%2").arg(d.id).arg(c.extension));
            EXPECT_EQ(stored(d.id), path) << c.name;
            EXPECT_EQ(bytesOf(path), *c.kept) << c.name;
        } else {
            EXPECT_EQ(stored(d.id), QString()) << c.name;
        }
    }
    // Four rows keep an image; the other six must leave no file at all, partial ones included.
    EXPECT_EQ(thumbnailFiles().size(), 4) << thumbnailFiles().join(' ').toStdString();
}

// Audio, unfinished downloads and a thumbnail that is on disk get no job; a job that made nothing
// is not run again for the same inputs; a stale path to a missing file is cleared.
TEST_F(DownloadThumbnailsTest, OnlyWhatNeedsAThumbnailGetsAJob)
{
    int fetches = 0;
    server.route("GET", "/page.jpg", [&fetches](const HttpRequest&) {
        ++fetches;
        return HttpResponse::text(200, "<html></html>", "text/html");
    });
    const QString page = server.url("/page.jpg").toString();
    // With no ffmpeg and no usable image, the fetch counter shows whether a job ran.
    ffmpeg = std::nullopt;
    makeService();

    const DownloadEntity audio = finished("song.mp3", TestMedia::mp3(), page);
    DownloadEntity queued = finished("later.mp4", {}, page);
    // Only this copy becomes queued; the database row stays completed, so the result rests on the
    // entity that is passed in.
    queued.status = DownloadStatus::queued;
    awaitTask(service->ensureThumbnail(audio));
    awaitTask(service->ensureThumbnail(queued));
    EXPECT_EQ(fetches, 0);

    const DownloadEntity fruitless = finished("clip.mp4", {}, page);
    awaitTask(service->ensureThumbnail(fruitless));
    awaitTask(service->ensureThumbnail(fruitless));
    EXPECT_EQ(fetches, 1) << "the same inputs are not fetched again";

    QDir().mkpath(folder);
    const QString kept = QDir(folder).filePath("kept.jpg");
    // The file is empty, so it is its presence on disk that spares the job, not its content.
    touch(kept);
    const DownloadEntity present = finished("present.mp4", {}, page);
    setColumn(present.id, QStringLiteral("local_thumbnail_path"), kept);
    // The entity is read again so that it carries the path just written to the column; present
    // itself still holds the old value.
    awaitTask(service->ensureThumbnail(read(present.id)));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(stored(present.id), kept);

    const DownloadEntity stale = finished("stale.mp4");
    setColumn(stale.id, QStringLiteral("local_thumbnail_path"), folder + "/gone.jpg");
    const int before = writes;
    awaitTask(service->ensureThumbnail(read(stale.id)));
    EXPECT_EQ(read(stale.id).localThumbnailPath, std::nullopt) << "the stale path is cleared, not emptied";
    // One write clears the path. This download has neither media nor a remote address, so no
    // second write with a new path can follow.
    EXPECT_EQ(writes, before + 1);
}

// A stand-in ffmpeg that never ends is killed at the limit, each attempt; nothing is kept.
TEST_F(DownloadThumbnailsTest, AHangingFfmpegIsKilled)
{
    const QString pids = env.path("pids");
    // The shell records its own process id and exec then turns that same process into sleep.
    // Without exec, sleep would be a child with another id, and the recorded id could vanish while
    // sleep lived on.
    ffmpeg = script("hang.sh", "echo $$ >> '" + pids.toUtf8() + "'\nexec sleep 60\n");
    makeService(300ms);
    const DownloadEntity d = finished("clip.mp4", TestMedia::mp4(1, QSize(64, 48)));
    awaitTask(service->ensureThumbnail(d));
    EXPECT_EQ(stored(d.id), QString());
    EXPECT_TRUE(thumbnailFiles().isEmpty()) << thumbnailFiles().join(' ').toStdString();
    // Trimming drops the final newline, which would otherwise add an empty entry and make two
    // attempts look like three.
    const QList<QByteArray> started = bytesOf(pids).trimmed().split('\n');
    EXPECT_EQ(started.size(), 2) << "the attempts at 1 s and at 0 s";
    for (const QByteArray& pid : started)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists("/proc/" + QString::fromLatin1(pid)); }, 5000))
            << "process " << pid.toStdString() << " still runs";
}

// Deleting a download while its job fetches: the image is thrown away and nothing is stored.
TEST_F(DownloadThumbnailsTest, DeletingMidJobLeavesNothing)
{
    const QByteArray png = bytesOf(TestMedia::png());
    server.route("GET", "/slow.png", [png](const HttpRequest&) {
        HttpResponse r;
        r.body = png;
        // The delay keeps the fetch open long enough for the deletion to arrive between the
        // request and its reply.
        r.headerDelay = 400ms;
        return r;
    });
    ffmpeg = std::nullopt;
    makeService();
    const DownloadEntity d = finished("clip.mp4", {}, server.url("/slow.png").toString());
    // A QCoro task starts at once and runs to its first suspension, so the job is already under
    // way here without being awaited.
    QCoro::Task<> job = service->ensureThumbnail(d);
    // Deleting before the request has arrived could miss the case under test, a job in the middle
    // of its fetch.
    ASSERT_TRUE(server.waitForRequests(1));
    awaitTask(service->deleteThumbnail(d.id, std::nullopt));
    awaitTask(std::move(job));
    EXPECT_TRUE(thumbnailFiles().isEmpty()) << thumbnailFiles().join(' ').toStdString();
    EXPECT_EQ(stored(d.id), QString());
    // Not even a clearing write is made, and the job still ends normally when awaited.
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(service->isInFlight(d.id));
}

TEST_F(DownloadThumbnailsTest, DeletionTakesOnlyTheDownloadsOwnPlainFiles)
{
    makeService();
    QDir().mkpath(folder);
    const QString outside = env.path("elsewhere/12.jpg");
    QDir().mkpath(env.path("elsewhere"));
    // The first three names belong to id 12, a finished file and two forms of staging file.
    // 123.jpg and 112.jpg would be caught by a match on a prefix or on any part of the name, so
    // the id has to match whole.
    for (const QString& path : {folder + "/12.jpg", folder + "/12.jpg.part", folder + "/12.part.jpg", folder + "/123.jpg",
                                folder + "/112.jpg", outside})
        touch(path);
    // The link has a name that fits id 12 but is not a plain file, so it stays. Its target must
    // already exist, because a broken link would not appear in the listing.
    QFile::link(outside, folder + "/12.png");
    awaitTask(service->deleteThumbnail(12, outside));
    EXPECT_EQ(thumbnailFiles(), (QStringList{"112.jpg", "12.png", "123.jpg"}));
    EXPECT_TRUE(QFile::exists(outside)) << "a stored path outside the folder is left alone";
}

class QueueThumbnailsTest : public QueueHolderTest {};

// The holder asks for a thumbnail when a download completes and removes it with the download.
TEST_F(QueueThumbnailsTest, ACompletedDownloadGetsAFrameThatLeavesWithIt)
{
    const QString folder = env.path("support/download_thumbnails");
    DownloadThumbnailService::Dependencies deps;
    deps.thumbnailDirectory = [folder]() -> QCoro::Task<QString> { co_return folder; };
    deps.ffmpegPath = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/usr/bin/ffmpeg"); };
    deps.writeThumbnailPath = [this](qint64 id, std::optional<QString> path) -> QCoro::Task<> {
        QFuture<void> stored = local->updateLocalThumbnailPath(id, path);
        co_await stored;
    };
    thumbnails = std::make_shared<DownloadThumbnailService>(std::move(deps));
    // With automatic starts off, the queued download waits until the test completes it by hand.
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    const DownloadEntity d = createWithStatus(DownloadStatus::queued, QStringLiteral("clip.mp4"));
    QDir().mkpath(d.savePath);
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1, QSize(160, 90)), QDir(d.savePath).filePath("clip.mp4")));
    makeHolder();
    // The holder settles while the download is still queued, so what it sees next is a change to
    // completed and not a row that was completed from the start.
    ASSERT_TRUE(idle());
    setStatus(d.id, DownloadStatus::completed);
    const QString frame = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(d.id));
    ASSERT_TRUE(settle([&] { return read(d.id).localThumbnailPath == frame; }));
    EXPECT_TRUE(QFileInfo(frame).isFile());

    awaitTask(holder->control().deleteDownload(d.id));
    // The frame may go after deleteDownload has returned, so its removal is waited for and not
    // checked at once.
    EXPECT_TRUE(settle([&] { return !QFileInfo::exists(frame); }));
    thumbnails->dispose();
}

TEST(DownloadThumbnailArgumentsTest, SeekGoesBeforeTheInput)
{
    // Given before -i, -ss makes ffmpeg seek in the input instead of decoding and discarding
    // everything up to that point. In the scale filter, -2 derives the height from the width and
    // keeps it even.
    EXPECT_EQ(DownloadThumbnailService::buildFfmpegThumbnailArguments("in.mp4", "out.part.jpg", QStringLiteral("1")),
              (QStringList{"-hide_banner", "-loglevel", "error", "-filter_threads", "1", "-ss", "1", "-threads", "1", "-i",
                           "in.mp4", "-frames:v", "1", "-vf", "scale=640:-2", "-q:v", "3", "-y", "out.part.jpg"}));
    // Without a seek time both -ss and its value drop out, so index 5, where -ss stood, now holds
    // -threads.
    EXPECT_EQ(DownloadThumbnailService::buildFfmpegThumbnailArguments("in.jpg", "out.part.jpg", std::nullopt).mid(5, 4),
              (QStringList{"-threads", "1", "-i", "in.jpg"}));
}

} // namespace

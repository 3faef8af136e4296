// One-time POST requests handed over by the companion browser, in the real `tarvo`: a direct file
// that its origin answers once to a POST, and a page's HLS stream whose playlist only such a POST
// gives. Each request reaches the origin once, and both land as whole media in the home list.
#include "browser_handoff_program/browser_handoff_program_fixture.h"
#include "core/l10n/localization.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <atomic>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// The test serves a clip and a playlist from handlers that answer one POST each, hands both
// requests to one running program, and follows them through answer file, home list and landed
// file. The handlers' counters are read at the end, when both downloads are complete, so a
// repeated request at any earlier step shows up there. The program's output is read after it has
// quit, to look for the request bodies. The server is declared before the program and so outlives
// it.
TEST_F(BrowserHandoffProgram, AOneTimePostFileAndAOneTimePostStreamEachReachTheOriginOnceAndLand)
{
    if (runInside())
        return;
    const QString clip = TestMedia::make(QStringLiteral("handoff-posted.mp4"),
                                         {"-f", "lavfi", "-i", "testsrc=s=320x240:d=2", "-f", "lavfi", "-i", "sine=d=2",
                                          "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    const QString playlist = TestMedia::hlsPlaylist(3, 1);
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_FALSE(playlist.isEmpty());
    QFile clipFile(clip);
    QFile playlistFile(playlist);
    // Clip and playlist are read into memory because the handlers send bytes; the playlist's
    // segments are served from disk.
    ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly) && playlistFile.open(QIODevice::ReadOnly));
    const QByteArray clipBytes = clipFile.readAll();
    const QByteArray playlistText = playlistFile.readAll();

    TestHttpServer site;
    ASSERT_TRUE(site.start());
    // Each origin answers its POST once, and only with the browser's body.
    auto filePosts = std::make_shared<std::atomic<int>>(0);
    // Handler and test hold the same counter through the shared pointer, and being atomic it may
    // be raised on one thread and read on another.
    auto streamPosts = std::make_shared<std::atomic<int>>(0);
    site.route("POST", QStringLiteral("/export/posted-clip.mp4"), [clipBytes, filePosts](const HttpRequest& request) {
        // The count goes up before the body is looked at, so a request with a wrong body also uses
        // up the one answer. The first POST makes it 1 and gets the clip if the body matches; a
        // second makes it 2 and gets 403.
        if (++*filePosts > 1 || request.body != "token=file-once")
            return HttpResponse::text(403, "spent");
        return HttpResponse::text(200, clipBytes, "video/mp4");
    });
    site.route("POST", QStringLiteral("/live/index.m3u8"), [playlistText, streamPosts](const HttpRequest& request) {
        // The same rule as for the file: a probe or a retry without the browser's body would spend
        // the playlist and fail the download.
        if (++*streamPosts > 1 || request.body != "token=stream-once")
            return HttpResponse::text(403, "spent");
        return HttpResponse::text(200, playlistText, "application/vnd.apple.mpegurl");
    });
    // The segments lie beside the playlist on disk and are served beside it under /live/, so that
    // relative names in it lead to them. They are not counted and may be fetched more than once.
    const QDir segments = QFileInfo(playlist).dir();
    for (const QString& name : segments.entryList({QStringLiteral("*.ts")}, QDir::Files))
        site.routeFile(QStringLiteral("/live/") + name, segments.filePath(name), "video/mp2t");

    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString brand = QStringLiteral("tarvo");
    std::optional<RunningProgram> running =
        startProgram(brand, QStringLiteral("handoff-posts"), l10n.tr(QStringLiteral("navigation.home")));
    ASSERT_TRUE(running);

    const QString fileId = QStringLiteral("handoff-post-file-01");
    // This is a plain request with no version or intent, known only by the id in its file name.
    // The body travels as Base64 and has to decode to the exact bytes the handler compares.
    ASSERT_TRUE(handOver(*running, brand, fileId,
                         QJsonObject{{"kind", "file"},
                                     {"url", site.url(QStringLiteral("/export/posted-clip.mp4")).toString()},
                                     {"pageUrl", site.url(QStringLiteral("/export")).toString()},
                                     {"title", "Posted file clip"},
                                     {"sensitiveRequest", QJsonObject{{"method", "POST"},
                                                                      {"bodyBase64", QString::fromLatin1(QByteArray("token=file-once").toBase64())}}}}));
    const QString streamId = QStringLiteral("handoff-post-stream-01");
    // Here the kind is "hls" and the address is the playlist's, so the POST is meant for the
    // playlist alone.
    ASSERT_TRUE(handOver(*running, brand, streamId,
                         QJsonObject{{"url", site.url(QStringLiteral("/live/index.m3u8")).toString()},
                                     {"pageUrl", site.url(QStringLiteral("/live/watch")).toString()},
                                     {"title", "Posted stream clip"},
                                     {"kind", "hls"},
                                     {"sensitiveRequest", QJsonObject{{"method", "POST"},
                                                                      {"bodyBase64", QString::fromLatin1(QByteArray("token=stream-once").toBase64())}}}}));

    // The direct file is answered as queued; the page's stream keeps "extraction_started" as its last
    // word, its start being logged rather than answered.
    const std::pair<QString, QString> answers[] = {{fileId, QStringLiteral("accepted/queue_created")},
                                                   {streamId, QStringLiteral("processing/extraction_started")}};
    for (const auto& [id, expected] : answers)
        EXPECT_TRUE(QTest::qWaitFor([&] { return answerIn(running->inbox, id) == expected; }, 90000))
            << id.toStdString() << ": " << answerIn(running->inbox, id).toStdString();
    const auto rows = [&] { return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, running->environment).output; };
    // The home is new, so two completed rows can only be these two downloads.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows().count(QStringLiteral("Completed")) >= 2; }, 120000)) << rows().toStdString();
    grabSessionScreen(running->environment, QStringLiteral("browser_handoff_program"), brand + QStringLiteral("-one-time-posts"));

    // The direct file keeps its own name; the stream is named by its title.
    for (const QString& title : {QStringLiteral("posted-clip"), QStringLiteral("Posted stream clip")}) {
        // The waiting lambda fills this on its way, so the path it found is still at hand after
        // the wait.
        QString landed;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(landed = landedFile(QStringLiteral("handoff-posts"), title)).isEmpty(); }, 30000))
            << title.toStdString();
        // The missing file has already failed the wait above; this keeps an empty path away from
        // the probe.
        if (!landed.isEmpty()) {
            QStringList kinds;
            for (const QJsonValue& stream : TestMedia::probe(landed).value(QStringLiteral("streams")).toArray())
                kinds << stream.toObject().value(QStringLiteral("codec_type")).toString();
            EXPECT_TRUE(kinds.contains(QStringLiteral("video"))) << title.toStdString() << " " << kinds.join(',').toStdString();
        }
    }
    // A count of 1 shows that the program neither tried the address beforehand nor asked again
    // after the answer.
    EXPECT_EQ(filePosts->load(), 1);
    EXPECT_EQ(streamPosts->load(), 1);
    // The program quits before its output is read, so the text also covers what it writes while
    // closing.
    quit(*running);
    const QString log = QString::fromUtf8(running->process->readAll());
    EXPECT_FALSE(log.contains(QStringLiteral("stream-once")) || log.contains(QStringLiteral("file-once")));
}

} // namespace

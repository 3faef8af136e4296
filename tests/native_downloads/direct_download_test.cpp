// Direct downloads of the native library against servers on 127.0.0.1, through the real bridge.
#include "native_downloads_support.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// Each test starts a job through the bridge, polls its progress by id until it ends, and compares
// the file and the requests the server saw. The test server belongs to the fixture, so every test
// begins with an empty request list.
class DirectDownloadTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ensureNativeLibrary();
        ASSERT_TRUE(server.start());
    }

    // Returns an empty string when the job was accepted, otherwise the text of the refusal.
    // Acceptance says nothing about the transfer, whose result has to be read with
    // waitForDirectEnd.
    QString start(const QString& id, const QString& path, const QString& file,
                  std::optional<uint64_t> resumeOffset = std::nullopt)
    {
        return failureOf(downloadStart(id, server.url(path).toString(), env.path(file), resumeOffset, std::nullopt,
                                       std::nullopt, QStringLiteral("TarvoTest/1"), std::nullopt));
    }

    // One entry for each request to the path, in the order of arrival. A request without a Range
    // header adds an empty entry, so the length of the list is also the number of requests.
    QList<QByteArray> rangesAsked(const QString& path) const
    {
        QList<QByteArray> ranges;
        for (const auto& request : server.requests())
            if (request.path == path)
                ranges.append(request.header("Range"));
        return ranges;
    }

    TestHttpServer server;
};

} // namespace

TEST_F(DirectDownloadTest, CompletesByteExactWithItsSizeAndHeaders)
{
    // 3 MiB and 17 bytes, 3,145,745 in all, so the last piece does not fall on a round block
    // boundary.
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 17, 1);
    server.routeBytes("/file.bin", content);

    ASSERT_EQ(start("plain", "/file.bin", "file.bin"), QString());
    const DownloadProgressDto end = waitForDirectEnd("plain");

    EXPECT_EQ(end.status, "completed");
    EXPECT_EQ(end.downloadedBytes, uint64_t(content.size()));
    EXPECT_EQ(end.totalBytes, uint64_t(content.size()));
    EXPECT_EQ(readFile(env.path("file.bin")), content);
    // One plain request has to fetch the whole file, with no range and no probe before it.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("User-Agent"), "TarvoTest/1");
    EXPECT_TRUE(server.requests().first().header("Range").isEmpty());
    // Cleanup makes the library forget the job, after which its id is unknown. Progress therefore
    // has to be read before it.
    await(downloadCleanup("plain"));
    EXPECT_TRUE(failureOf(downloadGetProgress("plain")).contains("download not found"));
}

TEST_F(DirectDownloadTest, PauseAndResumeContinueWithARangeRequest)
{
    const QByteArray content = randomBytes(1024 * 1024, 2);
    BytesRouteOptions trickle;
    // 1 MiB in pieces of 32 KiB every 30 ms takes about a second, which leaves time to pause in
    // the middle.
    trickle.trickleBytes = 32 * 1024;
    trickle.trickleInterval = 30ms;
    server.routeBytes("/slow.bin", content, "application/octet-stream", trickle);

    ASSERT_EQ(start("pausing", "/slow.bin", "slow.bin"), QString());
    DownloadProgressDto progress;
    // The last sample stays in progress, so the status checked below belongs to the moment the
    // threshold was passed.
    ASSERT_TRUE(pollUntil([&] {
        progress = await(downloadGetProgress("pausing"));
        return progress.downloadedBytes > 64 * 1024;
    }));
    EXPECT_EQ(progress.status, "downloading");
    await(downloadPause("pausing"));
    // The pause call can return before the transfer has stopped, so the byte count is taken only
    // once the status says paused; until then it could still grow.
    ASSERT_TRUE(pollUntil([&] { return await(downloadGetProgress("pausing")).status == "paused"; }));
    const uint64_t pausedAt = await(downloadGetProgress("pausing")).downloadedBytes;
    // Guards the rest of the test: if the file had already been complete, there would be nothing
    // left to resume.
    EXPECT_LT(pausedAt, uint64_t(content.size()));

    await(downloadResume("pausing"));
    const DownloadProgressDto end = waitForDirectEnd("pausing");
    EXPECT_EQ(end.status, "completed");
    EXPECT_EQ(readFile(env.path("slow.bin")), content);
    const auto ranges = rangesAsked("/slow.bin");
    // Exactly two requests: the first without a range, the second starting at the paused count.
    // With 98,304 bytes received it would ask for bytes=98304-, neither repeating a byte nor
    // leaving a gap.
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_TRUE(ranges[0].isEmpty());
    EXPECT_EQ(ranges[1], "bytes=" + QByteArray::number(qulonglong(pausedAt)) + "-");
}

TEST_F(DirectDownloadTest, ResumeOffsetContinuesAnEarlierPartialFile)
{
    const QByteArray content = randomBytes(200000, 3);
    server.routeBytes("/part.bin", content);
    // The partial file holds the first bytes plus some garbage past the offset, which is dropped.
    env.writeFile("part.bin", content.left(70000) + QByteArray(500, 'x'));

    ASSERT_EQ(start("resumed", "/part.bin", "part.bin", 70000), QString());
    const DownloadProgressDto end = waitForDirectEnd("resumed");
    EXPECT_EQ(end.status, "completed");
    // The total is the size of the whole file, 200,000, and not the 130,000 bytes left to fetch
    // from the offset.
    EXPECT_EQ(end.totalBytes, uint64_t(content.size()));
    EXPECT_EQ(readFile(env.path("part.bin")), content);
    // Checked before the next start, which adds a request of its own to the same path.
    EXPECT_EQ(rangesAsked("/part.bin"), QList<QByteArray>{"bytes=70000-"});

    // A file that is already whole: the server answers 416 with its size, and that is success.
    ASSERT_EQ(start("whole", "/part.bin", "part.bin", uint64_t(content.size())), QString());
    // The offset equals the size of 200,000 while the last byte has index 199,999, so the
    // requested range lies wholly behind the end.
    EXPECT_EQ(waitForDirectEnd("whole").status, "completed");
    EXPECT_EQ(readFile(env.path("part.bin")), content);
}

TEST_F(DirectDownloadTest, FailuresReadAsTaggedFailedStatuses)
{
    // The status routes use small text bodies; this content serves the routes whose fault lies in
    // the length or the range of an otherwise good file.
    const QByteArray content = randomBytes(100000, 4);
    server.route("GET", "/404", [](const HttpRequest&) { return HttpResponse::text(404, "no"); });
    server.route("GET", "/410", [](const HttpRequest&) { return HttpResponse::text(410, "gone"); });
    server.route("GET", "/429", [](const HttpRequest&) { return HttpResponse::text(429, "slow down"); });
    server.route("GET", "/503", [](const HttpRequest&) { return HttpResponse::text(503, "busy"); });
    // Two routes that point at each other, so the job ends only through a limit on redirects.
    server.routeRedirect("/loop-a", "/loop-b");
    server.routeRedirect("/loop-b", "/loop-a");
    server.routeRedirect("/to-ftp", "ftp://127.0.0.1/file");
    server.route("GET", "/no-location", [](const HttpRequest&) { return HttpResponse::text(302, ""); });
    // The connection ends after 40,000 of 100,000 bytes. Without a check of the length this would
    // pass for a finished file.
    BytesRouteOptions cut;
    cut.cutAfterBytes = 40000;
    server.routeBytes("/short", content, "application/octet-stream", cut);
    // The request asks for the bytes from 50,000 on, yet this answer declares a range from 0.
    // Appending it would put the beginning of the file in its middle, so status 206 alone must not
    // be enough.
    server.route("GET", "/wrong-range", [content](const HttpRequest&) {
        HttpResponse response;
        response.status = 206;
        response.headers = {{"Content-Range", "bytes 0-99999/100000"}};
        response.body = content;
        return response;
    });
    // This server ignores the range, so its answer cannot continue a file that already holds
    // 50,000 bytes.
    BytesRouteOptions noRanges;
    noRanges.supportRanges = false;
    server.routeBytes("/no-ranges", content, "application/octet-stream", noRanges);
    // Status 200 with an HTML page, as a sign-in form would be sent. It must not be saved as the
    // file that was asked for.
    server.route("GET", "/page", [](const HttpRequest&) {
        return HttpResponse::text(200, "<html>sign in</html>", "text/html; charset=utf-8");
    });
    // This length has more digits than the largest 64-bit number, so it has to be rejected and not
    // wrapped or cut to a smaller value.
    server.route("GET", "/huge-length", [](const HttpRequest&) {
        return HttpResponse::text(200, "abc", "application/octet-stream")
            .withHeader("Content-Length", "99999999999999999999999");
    });
    // The two lengths disagree. The second fits the five-byte body, but choosing either would be a
    // guess about where the body ends.
    server.route("GET", "/two-lengths", [](const HttpRequest&) {
        return HttpResponse::text(200, "abcde", "application/octet-stream")
            .withHeader("Content-Length", "3")
            .withHeader("Content-Length", "5");
    });
    // The starting point of the resume cases: the first 50,000 bytes of the real content.
    env.writeFile("partial.bin", content.left(50000));

    struct Case {
        const char* path;
        std::optional<uint64_t> resumeOffset;
        // Covers the text up to the colon after the tag; the wording behind it is free.
        const char* statusPrefix;
    };
    // The row that resumes /404 at 90,000,000 expects a complaint about the target and not the
    // 404, so the offset is checked against the 50,000-byte file before the server's answer
    // counts. The first row must stay first, as the last check looks for its file, fail-0.
    const Case cases[] = {
        {"/404", std::nullopt, "failed(HTTP_404_NOT_FOUND:"},
        {"/410", std::nullopt, "failed(HTTP_410_GONE:"},
        {"/429", std::nullopt, "failed(HTTP_429_TOO_MANY_REQUESTS:"},
        {"/503", std::nullopt, "failed(HTTP_503:"},
        {"/loop-a", std::nullopt, "failed(HTTP_REDIRECT_LIMIT:"},
        {"/to-ftp", std::nullopt, "failed(HTTP_REDIRECT_INVALID:"},
        {"/no-location", std::nullopt, "failed(HTTP_REDIRECT_INVALID:"},
        {"/short", std::nullopt, "failed(INCOMPLETE_RESPONSE:"},
        {"/wrong-range", 50000, "failed(RANGE_MISMATCH:"},
        {"/no-ranges", 50000, "failed(RANGE_NOT_HONORED:"},
        {"/404", 90000000, "failed(RESUME_TARGET_INVALID:"},
        {"/page", std::nullopt, "failed(INVALID_MEDIA_RESPONSE:"},
        {"/huge-length", std::nullopt, "failed(INVALID_MEDIA_RESPONSE:"},
        {"/two-lengths", std::nullopt, "failed(INVALID_MEDIA_RESPONSE:"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString id = QStringLiteral("fail-%1").arg(n++);
        // Resume cases share the prepared partial file, while the others write to a file named
        // after their id. One case cannot leave output that another one reads.
        const QString file = c.resumeOffset ? QStringLiteral("partial.bin") : id;
        // The start is accepted even for these cases; the failure appears in the job's final
        // status.
        ASSERT_EQ(start(id, c.path, file, c.resumeOffset), QString());
        const DownloadProgressDto end = waitForDirectEnd(id);
        EXPECT_TRUE(end.status.startsWith(QLatin1String(c.statusPrefix))) << end.status.toStdString();
        EXPECT_TRUE(end.status.endsWith(')'));
    }
    // A failed resume keeps the partial file as it was.
    EXPECT_EQ(readFile(env.path("partial.bin")), content.left(50000));
    // An error body is never written where the file should be.
    EXPECT_FALSE(QFile::exists(env.path("fail-0")));
}

TEST_F(DirectDownloadTest, BrowserContextReachesTheServerAndAOneShotRequestIsNotReplayed)
{
    server.route("POST", "/export", [](const HttpRequest& request) {
        // Bytes no text has: the answer is a file, not a page or a message.
        HttpResponse response = HttpResponse::text(200, "\x01exported:" + request.body, "application/octet-stream");
        return response;
    });
    server.route("POST", "/limited", [](const HttpRequest&) { return HttpResponse::text(429, "later"); });
    // The headers cross the bridge as the text of one JSON object, while the cookie, the method
    // and the body have parameters of their own.
    const QString headers = QJsonDocument(QJsonObject{{"Referer", "https://example.test/page"}, {"X-Token", "abc"}})
                                .toJson(QJsonDocument::Compact);
    const QString url = server.url("/export").toString();

    // The method is given in lower case and the body in base64. The server must see POST and the
    // decoded a=1&b=2, which its answer echoes into the file.
    ASSERT_EQ(failureOf(downloadStartWithHeaders("post", url, env.path("export.bin"), std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt, std::nullopt, headers,
                                                 QStringLiteral("session=s1; theme=dark"), QStringLiteral("post"),
                                                 QString::fromLatin1(QByteArray("a=1&b=2").toBase64()))),
              QString());
    EXPECT_EQ(waitForDirectEnd("post").status, "completed");
    EXPECT_EQ(readFile(env.path("export.bin")), "\x01exported:a=1&b=2");
    // The newest request is the one just completed, as no other job has been started yet.
    const HttpRequest sent = server.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Referer"), "https://example.test/page");
    EXPECT_EQ(sent.header("X-Token"), "abc");
    EXPECT_EQ(sent.header("Cookie"), "session=s1; theme=dark");

    ASSERT_EQ(failureOf(downloadStartWithHeaders("post-429", server.url("/limited").toString(),
                                                 env.path("limited.bin"), std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                 QStringLiteral("POST"), std::nullopt)),
              QString());
    // The same 429 on a GET is tagged HTTP_429_TOO_MANY_REQUESTS. A one-shot POST has a tag of its
    // own, which lets a caller tell it from a request that may be repeated.
    EXPECT_TRUE(waitForDirectEnd("post-429").status.startsWith("failed(HTTP_429_ONE_SHOT_POST:"));

    // Resuming a one-shot request would send it a second time.
    ASSERT_EQ(failureOf(downloadStartWithHeaders("post-resume", url, env.path("export.bin"), 4, std::nullopt,
                                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                 QStringLiteral("POST"), std::nullopt)),
              QString());
    // The start call itself is accepted and the block is reported as the job's final status.
    EXPECT_TRUE(waitForDirectEnd("post-resume").status.startsWith("failed(ONE_SHOT_POST_REPLAY_BLOCKED:"));
}

TEST_F(DirectDownloadTest, UnsafeRequestsAreRefusedBeforeAnythingIsSent)
{
    const QString url = server.url("/x").toString();
    const QString out = env.path("x.bin");
    // Passes on just the parts that the cases vary. The other optional arguments stay unset, so a
    // refusal can be traced to the one odd value in its row.
    auto withContext = [&](const QString& id, const QString& target, std::optional<QString> headersJson,
                           std::optional<QString> cookie, std::optional<QString> method) {
        return failureOf(downloadStartWithHeaders(id, target, out, std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt, std::nullopt, headersJson, cookie, method,
                                                  std::nullopt));
    };
    struct Case {
        const char* name;
        // Holds what the call really returned, filled in while the table is built; expected is a
        // piece of text that must occur in it.
        QString failure;
        const char* expected;
    };
    // All eight calls run here, before the loop starts. In the raw strings \r\n is a JSON escape,
    // so the line break exists only after the JSON has been parsed, and the check has to look at
    // the decoded value.
    const Case cases[] = {
        {"ftp URL", withContext("r1", "ftp://127.0.0.1/x", {}, {}, {}), "only http and https"},
        {"file URL", withContext("r2", "file:///etc/passwd", {}, {}, {}), "only http and https"},
        {"header value with CR LF", withContext("r3", url, R"({"X-A":"1\r\nX-Injected: 2"})", {}, {}), "line break"},
        {"header name with a colon", withContext("r4", url, R"({"X-A: b":"1"})", {}, {}), "invalid request header"},
        {"cookie with LF", withContext("r5", url, {}, QStringLiteral("a=1\nX-B: 2"), {}), "line break"},
        {"unknown method", withContext("r6", url, {}, {}, QStringLiteral("TRACE")), "unsupported request method"},
        {"method with spaces", withContext("r7", url, {}, {}, QStringLiteral("GET / HTTP/1.1\r\n")),
         "unsupported request method"},
        {"headers not an object", withContext("r8", url, "[1,2]", {}, {}), "JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Here the start call itself fails, unlike a server's error, which is reported through the
        // status of an accepted job.
        EXPECT_TRUE(c.failure.startsWith("NativeCallException(")) << c.failure.toStdString();
        EXPECT_TRUE(c.failure.contains(QLatin1String(c.expected))) << c.failure.toStdString();
    }
    // Six of the eight cases aim at this very server, so an empty request list shows that they
    // were stopped before sending.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(failureOf(downloadPause("never-started")).contains("download not found"));
    // The manager is set up once for the whole process, which SetUp has already seen to, so a
    // second initialization is refused.
    EXPECT_TRUE(failureOf(downloadManagerInit(10)).contains("already initialized"));
}

TEST_F(DirectDownloadTest, CancelEndsTheJobAndARestartUnderTheSameIdIsAccepted)
{
    const QByteArray content = randomBytes(512 * 1024, 5);
    BytesRouteOptions trickle;
    // 512 KiB in pieces of 16 KiB every 50 ms takes about 1.6 seconds, long enough to catch the
    // job while it runs.
    trickle.trickleBytes = 16 * 1024;
    trickle.trickleInterval = 50ms;
    server.routeBytes("/cancel.bin", content, "application/octet-stream", trickle);

    ASSERT_EQ(start("cancelling", "/cancel.bin", "cancel.bin"), QString());
    // Waits for the first bytes, so that the second start and the cancel meet a transfer that is
    // really under way.
    ASSERT_TRUE(pollUntil([&] { return await(downloadGetProgress("cancelling")).downloadedBytes > 0; }));
    EXPECT_TRUE(start("cancelling", "/cancel.bin", "cancel.bin").contains("already running"));
    await(downloadCancel("cancelling"));
    // The id is free again only after the job has ended. Starting straight after the cancel call
    // could still be refused as already running.
    EXPECT_EQ(waitForDirectEnd("cancelling").status, "cancelled");

    // The path is registered again without the trickle, so the second run finishes quickly.
    server.routeBytes("/cancel.bin", content);
    ASSERT_EQ(start("cancelling", "/cancel.bin", "cancel.bin"), QString());
    EXPECT_EQ(waitForDirectEnd("cancelling").status, "completed");
    // The restart gives no resume offset, so the bytes left by the cancelled run must be replaced
    // and not continued.
    EXPECT_EQ(readFile(env.path("cancel.bin")), content);
}

TEST_F(DirectDownloadTest, ALinkAtTheOutputPathIsNeverWrittenThrough)
{
    const QByteArray content = randomBytes(100000, 6);
    server.routeBytes("/file.bin", content);
    // Both link targets lie in a folder of their own and exist already, so following a link would
    // change a real file.
    const QString precious = env.writeFile("elsewhere/precious.txt", "the user's own file");
    const QByteArray before = readFile(precious);
    // The tail lies behind the resume offset of 50,000. A resume drops what follows its offset, so
    // going through the link would cut this text off.
    const QString keptPart = env.writeFile("elsewhere/part.bin", content.left(50000) + "tail that must stay");
    ASSERT_EQ(::symlink(precious.toUtf8().constData(), env.path("new.bin").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(keptPart.toUtf8().constData(), env.path("resumed.bin").toUtf8().constData()), 0);

    ASSERT_EQ(start("through-link", "/file.bin", "new.bin"), QString());
    // Just the failure is asserted and not its tag; what counts are the untouched files checked
    // below.
    EXPECT_TRUE(waitForDirectEnd("through-link").status.startsWith("failed(")) << "a link is no file of ours";
    ASSERT_EQ(start("resume-through-link", "/file.bin", "resumed.bin", 50000), QString());
    EXPECT_TRUE(waitForDirectEnd("resume-through-link").status.startsWith("failed("));

    EXPECT_EQ(readFile(precious), before);
    EXPECT_EQ(readFile(keptPart), content.left(50000) + "tail that must stay");
    // The first checks cover the targets. This one also excludes that the link was replaced by a
    // regular file.
    EXPECT_TRUE(QFileInfo(env.path("new.bin")).isSymLink()) << "the link itself is left alone";
}

TEST_F(DirectDownloadTest, CookiesAndCredentialsStayWithTheHostTheyWereGivenFor)
{
    const QByteArray content = randomBytes(1000, 7);
    server.routeBytes("/file.bin", content);
    QUrl elsewhere = server.url("/file.bin");
    // The same server under another name. Both hosts reach it, so one request list shows what was
    // sent before and after the redirect.
    elsewhere.setHost(QStringLiteral("localhost"));
    server.routeRedirect("/to-other-host", elsewhere.toString());
    server.routeRedirect("/to-same-host", "/file.bin");
    // Authorization is passed as a custom header, so the rule has to cover headers as well as the
    // separate cookie argument.
    const QString headers = QJsonDocument(QJsonObject{{"Authorization", "Bearer secret"}}).toJson(QJsonDocument::Compact);

    // The order of the two paths fixes the positions checked below: requests 0 and 1 belong to the
    // other host, 2 and 3 to the same host.
    for (const char* path : {"/to-other-host", "/to-same-host"}) {
        SCOPED_TRACE(path);
        // Drops the leading slash, so the path can serve as the job id and the file name.
        const QString id = QString::fromLatin1(path).mid(1);
        ASSERT_EQ(failureOf(downloadStartWithHeaders(id, server.url(path).toString(), env.path(id), std::nullopt,
                                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, headers,
                                                     QStringLiteral("session=s1; theme=dark"), std::nullopt,
                                                     std::nullopt)),
                  QString());
        // The redirect is followed in both cases, so leaving out the credentials must not make the
        // download fail.
        EXPECT_EQ(waitForDirectEnd(id).status, "completed");
        EXPECT_EQ(readFile(env.path(id)), content);
    }
    QList<HttpRequest> requests = server.requests();
    // Two downloads with a redirect and a target each make four requests. The assertion also
    // protects the fixed indexes that follow.
    ASSERT_EQ(requests.size(), 4);
    // Asked of 127.0.0.1, the host they were given for: sent.
    EXPECT_EQ(requests[0].header("Cookie"), "session=s1; theme=dark");
    // Shows that the header was really in use, without which its absence after the redirect would
    // prove nothing.
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret");
    // Redirected to another host name: neither.
    EXPECT_EQ(requests[1].header("Host").left(9), "localhost");
    EXPECT_TRUE(requests[1].header("Cookie").isEmpty()) << requests[1].header("Cookie").toStdString();
    EXPECT_TRUE(requests[1].header("Authorization").isEmpty());
    // Redirected within the same host: both again.
    EXPECT_EQ(requests[3].header("Cookie"), "session=s1; theme=dark");
    EXPECT_EQ(requests[3].header("Authorization"), "Bearer secret");
}

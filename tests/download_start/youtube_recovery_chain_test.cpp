// A YouTube retry run carried through its recovery chain by Debian's yt-dlp against a server on
// 127.0.0.1 that refuses the transfer the way YouTube does: the follow-up run resumes or switches
// sign-in mode, the saved file is whole, and each attempt's outcome is reported.
#include "download_start/start_fixture.h"

#include "features/downloads/domain/entities/retry_download_plan.h"

#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>

#include <atomic>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The first byte a "Range: bytes=N-" request asks for; 0 without a range.
qint64 rangeStart(const test::HttpRequest& request)
{
    // Anchored at the start and asking for digits before the dash, so a suffix range such as
    // "bytes=-500" does not match and counts as no range.
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d+)-"));
    const auto match = pattern.match(QString::fromLatin1(request.header("Range")).trimmed());
    // The end of the range is ignored: "bytes=30000-39999" gives 30000, and the reply then runs to
    // the end of the content. "bytes=0-" gives 0 as well, so the handlers treat it as a request
    // for the whole file.
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// Builds the reply that serves the content from the given offset to its end. With 0 the status
// keeps its default and the body is the whole content. A positive offset must lie below the
// content's size, or the Content-Range would end before it starts.
test::HttpResponse mediaFrom(const QByteArray& content, qint64 first)
{
    test::HttpResponse response;
    response.headers = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}};
    if (first > 0) {
        response.status = 206;
        // The last position in Content-Range is inclusive, hence the size minus one: 90000 bytes
        // asked for from 30000 give "bytes 30000-89999/90000" with a body of 60000 bytes.
        response.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                      QByteArray::number(content.size() - 1) + '/' +
                                                      QByteArray::number(content.size())});
    }
    response.body = content.mid(first);
    return response;
}

class YouTubeRecoveryChainTest : public test::StartTest {
protected:
    void SetUp() override
    {
        test::StartTest::SetUp();
        // An ASSERT or a skip inside the base SetUp leaves only that function, so this one has to
        // look for it before it goes on with a fixture that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile file(test::TestMedia::mp4(6, QSize(640, 360)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        clip = file.readAll();
        // The tests cut the transfer at a third of the clip. More than 30000 bytes make that cut
        // at least 10000, so a broken transfer leaves a real partial file and a rest that is worth
        // resuming.
        ASSERT_GT(clip.size(), 30000);
    }

    // A queued yt-dlp record of the YouTube-looking address on the test server, and its plan.
    qint64 createQueued(const QString& path = QLatin1String(kPath), const std::optional<QString>& format = std::nullopt)
    {
        // The plan is stored with the record as JSON, and runToTheEnd reads it back from there.
        // What a test passes as format therefore reaches the run only if it survives that round
        // trip.
        RetryDownloadPlan plan;
        plan.videoFormat = QStringLiteral("mp4");
        plan.format = format;
        CreateDownloadRequest r;
        r.url = server.url(path).toString();
        r.title = QStringLiteral("Talk");
        r.filename = QStringLiteral("Talk.mp4");
        r.savePath = save;
        r.platform = QStringLiteral("youtube");
        r.downloadMethod = download_method::ytdlp;
        r.executionPlanJson = plan.toJsonString();
        const qint64 id = test::awaitTask(repository->createDownload(r)).dataOrNull()->id;
        // The status is written straight into the row, so the test sets its own starting point.
        // The run begins only when runToTheEnd calls retryDownload.
        test::awaitFuture(database->run<qint64>([id](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE downloads SET status = 'queued' WHERE id = ?"), {id});
        }));
        return id;
    }
    // Runs the record as a retry does, with the stored plan and the cookies it is given for this
    // run only, and waits until the whole chain has ended.
    DownloadEntity runToTheEnd(qint64 id, const std::optional<QString>& cookiesFile = std::nullopt)
    {
        std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(read(id).executionPlanJson);
        // EXPECT and not ASSERT, here and below, because a fatal assertion can only stand in a
        // function that returns void. A plan that cannot be read is reported, and the run is then
        // tried without one.
        EXPECT_TRUE(plan);
        // The cookies go into the copy of the plan in memory. The JSON in the record is left as
        // createQueued wrote it, so the cookie path is not stored by this helper.
        if (plan && cookiesFile)
            plan = plan->withAuthentication(cookiesFile, std::nullopt);
        const Result<void> retried = test::awaitTask(repository->retryDownload(id, false, false, plan));
        EXPECT_TRUE(retried.isSuccess()) << retried.toString().toStdString();
        // The success above only says that the retry was accepted; its end shows when the
        // repository no longer counts it as running. qWaitFor keeps the event loop turning
        // meanwhile. After 120 seconds the expectation fails, and the record is still returned for
        // the checks that follow.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !repository->isRetryRunning(id); }, 120000));
        return read(id);
    }
    // Serves an ffmpeg-made HLS rendition under the folder.
    void serveHls(const QString& folder)
    {
        const QFileInfo playlist(test::TestMedia::hlsPlaylist(3, 1));
        ASSERT_TRUE(playlist.exists());
        server.routeFile(folder + QStringLiteral("/index.m3u8"), playlist.filePath(), "application/vnd.apple.mpegurl");
        // The segments get addresses beside the playlist, as they lie on disk, so that relative
        // names in the playlist resolve to these routes.
        for (const QString& segment : playlist.dir().entryList({QStringLiteral("seg*.ts")}, QDir::Files))
            server.routeFile(folder + QLatin1Char('/') + segment, playlist.dir().filePath(segment), "video/mp2t");
    }
    // Checks the result against the clip itself, so it fits only runs that end on the direct file.
    // A fatal failure in here leaves this helper alone, and the calling test goes on to its own
    // checks.
    void expectWholeFile(const DownloadEntity& done)
    {
        ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
        QFile saved(QDir(save).filePath(QStringLiteral("Talk.mp4")));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE, so that a mismatch prints the short message and not two
        // dumps of a whole video.
        EXPECT_TRUE(saved.readAll() == clip) << "the saved file is the served clip, byte for byte";
        EXPECT_EQ(done.downloadedBytes, clip.size());
        // The completion is written first; the workspace is retired and forgotten just after.
        EXPECT_TRUE(waitForRecord(done.id, [](const DownloadEntity& d) { return !d.tempDirPath; }));
        // The one entry also shows that no partial or temporary file was left next to the finished
        // one.
        EXPECT_EQ(saveFolderEntries(), QStringList{QStringLiteral("Talk.mp4")});
        EXPECT_EQ(test::TestMedia::probe(saved.fileName())[QStringLiteral("streams")].toArray().size(), 2);
    }
    // Filters the recorded analytics events and keeps their order, so index 0 is the first attempt
    // reported and each later index is a follow-up.
    QList<QVariantMap> outcomes() const
    {
        QList<QVariantMap> result;
        for (const auto& [event, properties] : analyticsEvents)
            if (event == QLatin1String("youtube_attempt_outcome"))
                result << properties;
        return result;
    }

    // The host is the test server, so it is the path that carries the YouTube name.
    static constexpr const char* kPath = "/youtube.com/watch/talk.mp4";
    QByteArray clip;
};

TEST_F(YouTubeRecoveryChainTest, A403InTheMiddleOfTheTransferRefreshesTheLocatorAndResumesTheSameBytes)
{
    // The first transfer breaks off after a third of the file and yt-dlp's own resume is refused;
    // the next resume is served.
    struct State {
        // The handler and the test body both touch this state, so each takes the lock first.
        QMutex mutex;
        int refusals = 1;
        QList<qint64> servedResumes;
    };
    // Shared with the handler, which keeps the state alive for as long as the route exists.
    auto state = std::make_shared<State>();
    const QByteArray content = clip;
    const qint64 cut = clip.size() / 3;
    server.route("*", QLatin1String(kPath), [state, content, cut](const test::HttpRequest& request) {
        const qint64 first = rangeStart(request);
        QMutexLocker lock(&state->mutex);
        // Requests from the start are dealt with before the refusal counter, so they do not use up
        // the one refusal meant for a resume. Each gets the full headers and a body that breaks
        // off at the cut.
        if (first == 0) {
            test::HttpResponse response = mediaFrom(content, 0);
            response.cutAfterBytes = cut;
            return response;
        }
        // The first resume finds 1, takes it down to 0 and gets the 403. The next one finds 0, has
        // its offset noted and is served.
        if (state->refusals > 0) {
            --state->refusals;
            return test::HttpResponse::text(403, "Forbidden");
        }
        state->servedResumes << first;
        return mediaFrom(content, first);
    });

    const DownloadEntity done = runToTheEnd(createQueued());
    expectWholeFile(done);
    {
        QMutexLocker lock(&state->mutex);
        ASSERT_EQ(state->refusals, 0);
        ASSERT_FALSE(state->servedResumes.isEmpty()) << "the follow-up resumed instead of starting again";
        // For a clip of 90000 bytes the cut is at 30000, and the first served resume has to ask
        // for byte 30000 or a later one. A smaller offset would mean that bytes already received
        // were fetched again.
        EXPECT_GE(state->servedResumes.first(), cut);
    }

    const QList<QVariantMap> reported = outcomes();
    // Fatal, because the lines below index into the list. Two reports mean one failure and one
    // follow-up, with yt-dlp's own refused resume counted inside the first.
    ASSERT_EQ(reported.size(), 2);
    EXPECT_FALSE(reported[0].value(QStringLiteral("success")).toBool());
    EXPECT_EQ(reported[0].value(QStringLiteral("recovery_reason")), QStringLiteral("initial"));
    EXPECT_EQ(reported[0].value(QStringLiteral("error_code")), QStringLiteral("accessDenied"));
    EXPECT_GE(reported[0].value(QStringLiteral("partial_bytes")).toLongLong(), cut);
    EXPECT_TRUE(reported[1].value(QStringLiteral("success")).toBool());
    EXPECT_EQ(reported[1].value(QStringLiteral("recovery_reason")), QStringLiteral("locator_refresh"));
    EXPECT_EQ(reported[1].value(QStringLiteral("process_attempt_index")).toInt(),
              reported[0].value(QStringLiteral("process_attempt_index")).toInt() + 1);
    // Bytes had already moved when the refusal came, so the follow-up keeps the sign-in mode and
    // only gets a new address.
    EXPECT_EQ(reported[1].value(QStringLiteral("auth_mode")), reported[0].value(QStringLiteral("auth_mode")));
    // Checked before the comparison, since two missing ids would also be equal.
    EXPECT_FALSE(reported[0].value(QStringLiteral("recovery_chain_id")).toString().isEmpty());
    EXPECT_EQ(reported[1].value(QStringLiteral("recovery_chain_id")), reported[0].value(QStringLiteral("recovery_chain_id")));
}

TEST_F(YouTubeRecoveryChainTest, ARefusalBeforeAnyByteSwitchesToTheSignedInAttemptWithTheCookiesOfThePlan)
{
    // The server answers only a request that carries the user's sign-in cookie.
    const QString cookies = env.writeFile(QStringLiteral("cookies.txt"),
                                          "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tSID\tsigned-in\n");
    const QByteArray content = clip;
    server.route("*", QLatin1String(kPath), [content](const test::HttpRequest& request) {
        // Without the cookie every request is refused, the first included, so the anonymous
        // attempt ends with no bytes at all. That is what sets this case apart from a refusal in
        // mid transfer.
        if (!request.header("Cookie").contains("SID=signed-in"))
            return test::HttpResponse::text(403, "Forbidden");
        return mediaFrom(content, rangeStart(request));
    });

    const DownloadEntity done = runToTheEnd(createQueued(), cookies);
    expectWholeFile(done);
    const QList<test::HttpRequest> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    // The cookies were in the plan from the start, so this shows that they are held back until the
    // switch.
    EXPECT_TRUE(requests.first().header("Cookie").isEmpty()) << "the anonymous attempt sends none of the user's cookies";

    const QList<QVariantMap> reported = outcomes();
    ASSERT_EQ(reported.size(), 2);
    EXPECT_FALSE(reported[0].value(QStringLiteral("success")).toBool());
    EXPECT_EQ(reported[0].value(QStringLiteral("auth_mode")), QStringLiteral("anonymous"));
    EXPECT_EQ(reported[0].value(QStringLiteral("partial_bytes")).toLongLong(), 0);
    EXPECT_EQ(reported[0].value(QStringLiteral("error_code")), QStringLiteral("accessDenied"));
    EXPECT_TRUE(reported[1].value(QStringLiteral("success")).toBool());
    EXPECT_EQ(reported[1].value(QStringLiteral("auth_mode")), QStringLiteral("authenticated"));
    EXPECT_EQ(reported[1].value(QStringLiteral("recovery_reason")), QStringLiteral("auth_switch"));
    EXPECT_EQ(reported[1].value(QStringLiteral("recovery_chain_id")), reported[0].value(QStringLiteral("recovery_chain_id")));
}

TEST_F(YouTubeRecoveryChainTest, ARefreshThatGetsNoFurtherAdvancesOnceToHls)
{
    // A page offering the clip over plain HTTP and as HLS. The direct transfer breaks off and
    // every resume is refused, so the refresh gets nowhere; the HLS rendition is served.
    const QByteArray content = clip;
    const qint64 cut = clip.size() / 3;
    // A single counter shared between the handler and the test, so an atomic is enough and no lock
    // is needed.
    auto refusals = std::make_shared<std::atomic<int>>(0);
    server.route("*", QStringLiteral("/youtube.com/clip.mp4"), [content, cut, refusals](const test::HttpRequest& request) {
        const qint64 first = rangeStart(request);
        // Every resume is refused and every full request breaks off at the cut, so the direct clip
        // cannot be finished however often it is tried. Only another transport can end this run
        // well.
        if (first > 0) {
            ++*refusals;
            return test::HttpResponse::text(403, "Forbidden");
        }
        test::HttpResponse response = mediaFrom(content, 0);
        response.cutAfterBytes = cut;
        return response;
    });
    serveHls(QStringLiteral("/youtube.com/hls"));
    // The source addresses are relative to the page and lead to /youtube.com/clip.mp4 and
    // /youtube.com/hls/index.m3u8, the routes set up above.
    server.route("GET", QStringLiteral("/youtube.com/talk.html"), [](const test::HttpRequest&) {
        return test::HttpResponse::text(200,
                                        "<html><head><title>Talk</title></head><body><video controls>"
                                        "<source src=\"clip.mp4\" type=\"video/mp4\">"
                                        "<source src=\"hls/index.m3u8\" type=\"application/x-mpegURL\">"
                                        "</video></body></html>",
                                        "text/html");
    });

    // The format selector takes only formats whose protocol begins with "http", which leaves out
    // the m3u8 one. The chain therefore starts on the direct clip and reaches HLS only through the
    // fallback.
    const DownloadEntity done =
        runToTheEnd(createQueued(QStringLiteral("/youtube.com/talk.html"), QStringLiteral("b[protocol^=http]")));
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
    // A lower bound, as yt-dlp may repeat a refused request within one run.
    EXPECT_GE(refusals->load(), 2) << "the first run and the refresh each tried to resume";
    EXPECT_EQ(done.qualityLabel.value_or(QString()).contains(QStringLiteral("HLS fallback")), true)
        << done.qualityLabel.value_or(QString()).toStdString();
    const QString output = QDir(save).filePath(QStringLiteral("Talk.mp4"));
    EXPECT_EQ(saveFolderEntries(), QStringList{QStringLiteral("Talk.mp4")});
    EXPECT_EQ(test::TestMedia::probe(output)[QStringLiteral("streams")].toArray().size(), 2);
    // The HLS rendition is another file than the clip, so the size is compared with what was saved
    // and not with the served clip.
    EXPECT_EQ(done.downloadedBytes, QFileInfo(output).size());
    // The completion is written first; the workspace is retired and forgotten just after.
    EXPECT_TRUE(waitForRecord(done.id, [](const DownloadEntity& d) { return !d.tempDirPath; }));

    const QList<QVariantMap> reported = outcomes();
    ASSERT_EQ(reported.size(), 3);
    EXPECT_EQ(reported[0].value(QStringLiteral("recovery_reason")), QStringLiteral("initial"));
    EXPECT_EQ(reported[1].value(QStringLiteral("recovery_reason")), QStringLiteral("locator_refresh"));
    EXPECT_FALSE(reported[1].value(QStringLiteral("success")).toBool());
    EXPECT_EQ(reported[2].value(QStringLiteral("recovery_reason")), QStringLiteral("hls_fallback"));
    EXPECT_EQ(reported[2].value(QStringLiteral("transport")), QStringLiteral("hls"));
    EXPECT_TRUE(reported[2].value(QStringLiteral("success")).toBool());
    // The index counts from 0 across the chain: 0 for the first run, 1 for the refresh, 2 for HLS.
    EXPECT_EQ(reported[2].value(QStringLiteral("process_attempt_index")).toInt(), 2);
    EXPECT_EQ(reported[2].value(QStringLiteral("recovery_chain_id")), reported[0].value(QStringLiteral("recovery_chain_id")));
}

} // namespace

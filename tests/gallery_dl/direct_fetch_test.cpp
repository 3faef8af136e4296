/*
 * Checks the direct fetch of media items that a source already remembers, mostly with no
 * gallery-dl to fall back on. A test sets up routes on a local HTTP server, has the source
 * remember items under a page URL, and then requests that same page with a range that picks among
 * them. The final event, the files in the output folder and the requests recorded by the server
 * show the outcome. Two table tests cover cookie jar parsing and file extensions without using the
 * server.
 */
#include <gtest/gtest.h>
#include "features/downloads/data/datasources/direct_download_exception.h"
#include "features/downloads/data/datasources/netscape_cookie_jar.h"
#include "gallery_dl/gallery_dl_test_support.h"

#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

namespace tarvo::test {
namespace {

const QString kPage = QStringLiteral("https://gallery.example/post/5");

// Builds repeatable content in which neighbouring bytes differ, so lost or swapped data shows up
// in a comparison. The value wraps at 256: index 0 gives 3, index 36 gives 255 and index 37 gives
// 6.
QByteArray bytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7 + 3);
    return data;
}

class DirectFetchTest : public GalleryDlTest {
protected:
    // The base set-up comes first. A fatal failure here makes GoogleTest skip the test body, so no
    // test runs without a server.
    void SetUp() override
    {
        GalleryDlTest::SetUp();
        ASSERT_TRUE(server.start());
    }

    // Makes an item whose URL points at the test server. A path without a route is allowed and
    // serves as the failing item in several tests.
    GalleryDlItem item(int index, const QString& path, const QString& extension = QStringLiteral("bin")) const
    {
        GalleryDlItem i;
        i.index = index;
        i.url = server.url(path).toString();
        i.extension = extension;
        return i;
    }

    // Stores the items under kPage without a proxy, so the request that follows has to name kPage
    // as well.
    void remember(GalleryDlDataSourceImpl& source, QList<GalleryDlItem> items) const
    {
        GalleryDlInfo info;
        info.url = kPage;
        info.items = std::move(items);
        source.rememberResolvedInfo(kPage, info);
    }

    // Gives a visible placeholder when the event is no error, so a comparison with an expected
    // message fails readably and the call can also be streamed into any failure text.
    static QString errorOf(const GalleryDlFinalEvent& event)
    {
        const auto* error = std::get_if<GalleryDlDownloadError>(&event);
        return error ? error->message : QStringLiteral("<no error>");
    }

    TestHttpServer server;
};

TEST_F(DirectFetchTest, ARememberedItemIsFetchedByteExactWithProgress)
{
    const QByteArray content = bytes(300000);
    server.routeBytes(QStringLiteral("/a.jpg"), content, "image/jpeg");
    auto source = makeSource();
    // The capital extension has to come out as .jpg in the saved name.
    remember(*source, {item(1, QStringLiteral("/a.jpg"), QStringLiteral("JPG"))});
    QList<double> progress;
    const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(request(kPage, QStringLiteral("1")), [&](const GalleryDlProgressUpdate& u) {
        progress.append(u.progress);
        // Progress reports carry the final file name, even while the data is still arriving.
        EXPECT_EQ(u.currentFile, QStringLiteral("d7_photo.jpg"));
        return true;
    }));
    const auto* complete = std::get_if<GalleryDlDownloadComplete>(&event);
    ASSERT_TRUE(complete) << errorOf(event).toStdString();
    ASSERT_EQ(complete->files.size(), 1);
    EXPECT_EQ(QFileInfo(complete->files.first()).fileName(), QStringLiteral("d7_photo.jpg"));
    QFile file(complete->files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    // Equal neighbours pass this check; only a step backwards fails it.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const HttpRequest sent = server.requests().last();
    // The item sets no headers of its own, so both values are defaults of the fetch. The referer
    // is the page, not the media URL.
    EXPECT_EQ(sent.header("referer"), kPage.toUtf8());
    EXPECT_EQ(sent.header("accept"), QByteArray("*/*"));

    // A second fetch of the same name claims the next free name.
    const GalleryDlFinalEvent again = awaitTask(source->downloadWithProgress(request(kPage, QStringLiteral("1"))));
    ASSERT_TRUE(std::holds_alternative<GalleryDlDownloadComplete>(again));
    EXPECT_EQ(QFileInfo(std::get<GalleryDlDownloadComplete>(again).files.first()).fileName(), QStringLiteral("d7_photo (1).jpg"));
    EXPECT_TRUE(leftovers().isEmpty());
}

// Each case builds its own source and remembers one item, so no outcome carries over to the next
// case. The folder must be free of partial files after success as well as after failure.
TEST_F(DirectFetchTest, ServerAnswersThatAreNoFileFailAndLeaveNoPartial)
{
    server.route("GET", QStringLiteral("/page"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<html></html>", "text/html; charset=utf-8");
    });
    // Status 200 alone does not decide: the HTML answer above is refused by its content type,
    // while this playlist type is kept as a file.
    server.route("GET", QStringLiteral("/playlist"), [](const HttpRequest&) {
        return HttpResponse::text(200, "#EXTM3U\n", "application/vnd.apple.mpegurl");
    });
    // The route announces 2000 bytes and stops after 1000, the two numbers the expected message
    // quotes. Without range support the remainder cannot be asked for separately.
    BytesRouteOptions cut;
    cut.supportRanges = false;
    cut.cutAfterBytes = 1000;
    server.routeBytes(QStringLiteral("/short"), bytes(2000), "video/mp4", cut);
    server.route("GET", QStringLiteral("/empty"), [](const HttpRequest&) { return HttpResponse::text(200, "", "video/mp4"); });
    // This route would deliver normally, so the failure expected for it can come only from the
    // proxy setting.
    server.routeBytes(QStringLiteral("/clip"), bytes(100), "video/mp4");
    struct Case {
        QString path;
        QString error; // empty: success
        std::optional<QString> proxy;
    };
    const QList<Case> cases{
        {QStringLiteral("/page"), QStringLiteral("Media server returned text/html instead of a file")},
        {QStringLiteral("/missing"), QStringLiteral("Media server returned HTTP 404")},
        {QStringLiteral("/short"), QStringLiteral("Incomplete media response (1000 of 2000 bytes)")},
        {QStringLiteral("/empty"), QStringLiteral("Media server returned no data")},
        {QStringLiteral("/playlist"), QString()},
        // An https proxy is spoken by the native transfer, which this source was not given.
        {QStringLiteral("/clip"), QStringLiteral("Configured proxy transport is unavailable"),
         QStringLiteral("https://proxy.test:8443")},
    };
    for (const Case& c : cases) {
        auto source = makeSource(std::nullopt); // no gallery-dl: the single-item road's message is the answer
        GalleryDlInfo info;
        info.url = kPage;
        info.items = {item(1, c.path)};
        // The item is remembered with the same proxy that the request names below; for most cases
        // both are unset.
        source->rememberResolvedInfo(kPage, info, c.proxy);
        GalleryDlDownloadRequest asked = request(kPage, QStringLiteral("1"));
        asked.proxyUrl = c.proxy;
        const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(asked));
        if (c.error.isEmpty())
            EXPECT_TRUE(std::holds_alternative<GalleryDlDownloadComplete>(event)) << c.path.toStdString();
        else
            EXPECT_EQ(errorOf(event), c.error) << c.path.toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << c.path.toStdString();
    }
}

TEST_F(DirectFetchTest, ACrossHostRedirectCarriesNoCookieOrCredentials)
{
    const QString jar = env.writeFile(QStringLiteral("cookies.txt"),
                                      "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc\n");
    const QByteArray content = bytes(5000);
    server.routeBytes(QStringLiteral("/final.mp4"), content, "video/mp4");
    const QString elsewhere = QStringLiteral("http://localhost:%1/final.mp4").arg(server.port());
    server.routeRedirect(QStringLiteral("/start.mp4"), elsewhere);
    auto source = makeSource(std::nullopt);
    GalleryDlItem i = item(1, QStringLiteral("/start.mp4"), QStringLiteral("mp4"));
    // One header is a credential and the other is not, so the test can tell dropping credentials
    // from dropping all custom headers.
    i.httpHeaders = {{QStringLiteral("Authorization"), QStringLiteral("Bearer t")}, {QStringLiteral("X-Keep"), QStringLiteral("1")}};
    remember(*source, {i});
    GalleryDlDownloadRequest r = request(kPage, QStringLiteral("1"));
    r.cookiesFile = jar;
    const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(r));
    ASSERT_TRUE(std::holds_alternative<GalleryDlDownloadComplete>(event)) << errorOf(event).toStdString();
    const QList<HttpRequest> sent = server.requests();
    // This check is fatal because the lines below index both entries: the first request, then the
    // redirected one.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("cookie"), QByteArray("sid=abc"));
    EXPECT_EQ(sent[0].header("authorization"), QByteArray("Bearer t"));
    EXPECT_TRUE(sent[1].header("cookie").isEmpty());
    EXPECT_TRUE(sent[1].header("authorization").isEmpty());
    EXPECT_EQ(sent[1].header("x-keep"), QByteArray("1"));
}

TEST_F(DirectFetchTest, ACancelEndsTheFetchAndLeavesNoPartial)
{
    // At 4096 bytes every 50 ms, 400000 bytes take 98 steps, or nearly five seconds. That leaves
    // ample time to cancel in the middle of the transfer.
    BytesRouteOptions slow;
    slow.trickleBytes = 4096;
    slow.trickleInterval = std::chrono::milliseconds(50);
    server.routeBytes(QStringLiteral("/slow.mp4"), bytes(400000), "video/mp4", slow);
    auto source = makeSource(std::nullopt);
    remember(*source, {item(1, QStringLiteral("/slow.mp4"), QStringLiteral("mp4"))});
    const GalleryDlDownloadRequest r = request(kPage, QStringLiteral("1"));
    bool started = false;
    std::optional<GalleryDlFinalEvent> event;
    // The lambda is a coroutine, and its captures live in the lambda object rather than in the
    // coroutine frame. It therefore needs a name that outlives the run; calling a temporary would
    // leave the captures dangling after the first suspension.
    auto run = [&]() -> QCoro::Task<void> {
        const GalleryDlProgressSink onProgress = [&](const GalleryDlProgressUpdate&) {
            started = true;
            return true;
        };
        event = co_await source->downloadWithProgress(r, onProgress);
    };
    // The download starts here without being waited for, so the test can act while it runs.
    auto running = run();
    // qWaitFor keeps the event loop turning, which the transfer needs to advance. Waiting for the
    // first progress report ensures that the cancel meets a fetch already under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, 10000));
    // A partial file must exist at this point, otherwise its absence after the cancel would prove
    // nothing.
    EXPECT_FALSE(leftovers().isEmpty());
    // The download is identified by file name, range and URL, so all three are taken from the
    // request that started it.
    awaitTask(source->cancelDownloadForPlan(r.outputFilename, r.range, r.url));
    // Cancelling and finishing are separate steps: the original download still has to deliver its
    // own final event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return event.has_value(); }, 10000));
    EXPECT_TRUE(std::holds_alternative<GalleryDlDownloadCancelled>(*event));
    EXPECT_TRUE(leftovers().isEmpty());
    // Hidden entries are included because a plain file listing leaves out names that begin with a
    // dot.
    EXPECT_TRUE(QDir(outputDir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Item 3 has no route and fails, while 1 and 4 succeed, so the download completes with two files
// instead of ending in an error. Item 2 is available but not in the range, so it counts neither as
// completed nor as failed.
TEST_F(DirectFetchTest, ABrowserCollectionCompletesPartially)
{
    for (const char* path : {"/1.jpg", "/2.jpg", "/4.jpg"})
        server.routeBytes(QString::fromLatin1(path), bytes(100), "image/jpeg");
    auto source = makeSource(std::nullopt);
    remember(*source, {item(1, "/1.jpg", "jpg"), item(2, "/2.jpg", "jpg"), item(3, "/3.jpg", "jpg"), item(4, "/4.jpg", "jpg")});
    const GalleryDlFinalEvent event =
        awaitTask(source->downloadWithProgress(request(kPage, QStringLiteral("browser-items:1,3,4"), 4)));
    const auto* complete = std::get_if<GalleryDlDownloadComplete>(&event);
    ASSERT_TRUE(complete) << errorOf(event).toStdString();
    EXPECT_EQ(complete->files.size(), 2);
    EXPECT_EQ(complete->completedItemIndices, (QList<int>{1, 4}));
    EXPECT_EQ(complete->failedItemIndices, (QList<int>{3}));
    // The expected count is 4 although the range names only three items.
    EXPECT_EQ(complete->expectedItemCount, 4);
    EXPECT_EQ(QFileInfo(complete->files.first()).fileName(), QStringLiteral("d7_photo_1.jpg"));

    // A moment past its 900 seconds the remembered collection is gone.
    now = now.addMSecs(900'001);
    const GalleryDlFinalEvent stale = awaitTask(source->downloadWithProgress(request(kPage, QStringLiteral("all"), 4)));
    EXPECT_EQ(errorOf(stale), QStringLiteral("Browser media collection is no longer available"));
}

// The remembered URL has no route and fails. The callback then supplies a new item with a working
// URL, and the download must succeed with that one.
TEST_F(DirectFetchTest, AFailedRememberedItemIsRefreshedOnce)
{
    server.routeBytes(QStringLiteral("/fresh.jpg"), bytes(64), "image/jpeg");
    int refreshes = 0;
    const QString tiktok = QStringLiteral("https://www.tiktok.com/@a/video/7300000000000000001");
    // The callback is a coroutine and takes its arguments by value, so they stay valid inside its
    // frame. The counter shows how often it was asked.
    auto source = makeSource(std::nullopt, [&](QString url, std::optional<QString>) -> QCoro::Task<GalleryDlInfo> {
        ++refreshes;
        GalleryDlInfo info;
        info.url = url;
        info.items = {item(1, QStringLiteral("/fresh.jpg"), QStringLiteral("jpg"))};
        // The fresh item carries the same variant identity as the old one below, although the URLs
        // differ. The requested range, tiktok:photo:1, names the same selector and index.
        info.items[0].tiktokVariant = TikTokVariantIdentity{TikTokMediaSelector::photo, QStringLiteral("images[0]"), 1};
        co_return info;
    });
    GalleryDlInfo old;
    old.url = tiktok;
    old.items = {item(1, QStringLiteral("/gone.jpg"), QStringLiteral("jpg"))};
    old.items[0].tiktokVariant = TikTokVariantIdentity{TikTokMediaSelector::photo, QStringLiteral("images[0]"), 1};
    source->rememberResolvedInfo(tiktok, old);
    const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(request(tiktok, QStringLiteral("tiktok:photo:1"))));
    EXPECT_TRUE(std::holds_alternative<GalleryDlDownloadComplete>(event)) << errorOf(event).toStdString();
    // Exactly one refresh is right: zero would mean the old link was never replaced, and more
    // would mean repeated lookups for a single failure.
    EXPECT_EQ(refreshes, 1);
}

// Each row writes a jar and asks which Cookie header a URL gets. The tab-separated fields are
// domain, subdomain flag, path, secure flag, expiry, name and value.
TEST(NetscapeCookieJar, Table)
{
    TempEnvironment env;
    // A fixed time keeps the table independent of the real clock. The expiry 1000 lies before it,
    // while 0 stands for a session cookie.
    const qint64 now = 1700000000;
    const QByteArray header = "# Netscape HTTP Cookie File\n";
    struct Case {
        const char* name;
        QByteArray body; // after the header line
        QString url;
        // Three outcomes are kept apart: a header text, no value when the jar is valid but no
        // cookie fits, and the mark for a jar that is rejected as a whole.
        std::optional<QString> expected; // "!" for an invalid jar
    };
    // Some rows hinge on small differences. A line starting with #HttpOnly_ is a cookie, not a
    // comment. The cookie for /media goes before the one for / although it is listed second. The
    // path /med does not match /media, because a match has to end at a segment border.
    const QList<Case> cases{
        {"parent_domain_with_subdomains", ".example.com\tTRUE\t/\tFALSE\t0\ta\t1\n", "https://cdn.example.com/x", "a=1"},
        {"parent_domain_without_subdomains", ".example.com\tFALSE\t/\tFALSE\t0\ta\t1\n", "https://cdn.example.com/x", std::nullopt},
        {"secure_over_http", "example.com\tFALSE\t/\tTRUE\t0\ta\t1\n", "http://example.com/x", std::nullopt},
        {"expired", "example.com\tFALSE\t/\tFALSE\t1000\ta\t1\n", "https://example.com/x", std::nullopt},
        {"http_only_prefix", "#HttpOnly_example.com\tFALSE\t/\tFALSE\t0\th\t2\n", "https://example.com/", "h=2"},
        {"longest_path_first", "example.com\tFALSE\t/\tFALSE\t0\troot\t1\nexample.com\tFALSE\t/media\tFALSE\t0\tdeep\t2\n",
         "https://example.com/media/a.jpg", "deep=2; root=1"},
        {"path_prefix_is_not_a_segment", "example.com\tFALSE\t/med\tFALSE\t0\ta\t1\n", "https://example.com/media", std::nullopt},
        {"crlf_lines", "example.com\tFALSE\t/\tFALSE\t0\ta\t1\r\n", "https://example.com/", "!"},
        {"name_with_blank", "example.com\tFALSE\t/\tFALSE\t0\ta b\t1\n", "https://example.com/", "!"},
        {"value_with_semicolon", "example.com\tFALSE\t/\tFALSE\t0\ta\t1;2\n", "https://example.com/", "!"},
        {"six_fields", "example.com\tFALSE\t/\tFALSE\t0\ta\n", "https://example.com/", "!"},
        {"bad_flag", "example.com\tyes\t/\tFALSE\t0\ta\t1\n", "https://example.com/", "!"},
    };
    for (const Case& c : cases) {
        // The CRLF row gets a header line with the same ending, so the whole file is consistent
        // and not a mix of two line endings.
        const QByteArray content = QByteArray(c.name) == "crlf_lines" ? QByteArray("# Netscape HTTP Cookie File\r\n") + c.body
                                                                      : header + c.body;
        const QString path = env.writeFile(QStringLiteral("jar.txt"), content);
        try {
            const std::optional<QString> got = netscapeCookieHeaderFor(QUrl(c.url), path, now);
            // Reaching this line means that nothing was thrown, so a row that expects a rejected
            // jar fails here.
            EXPECT_NE(c.expected, QStringLiteral("!")) << c.name;
            EXPECT_EQ(got, c.expected) << c.name;
        } catch (const DirectDownloadException& e) {
            EXPECT_EQ(c.expected, QStringLiteral("!")) << c.name;
            EXPECT_EQ(e.message(), QStringLiteral("Invalid cookie jar"));
        }
    }
    // An empty path means that no jar is configured; it gives no header and does not throw.
    EXPECT_EQ(netscapeCookieHeaderFor(QUrl("https://example.com/"), QString(), now), std::nullopt);
}

// Extensions are lower-cased and lose their dots, so tar.gz becomes targz. A nine-letter one is
// replaced by bin rather than cut short, and an empty one gets bin too.
TEST(DirectFetchNames, SafeExtensions)
{
    using gallery_dl_internal::safeExtension;
    EXPECT_EQ(safeExtension(QStringLiteral("JPG")), QStringLiteral("jpg"));
    EXPECT_EQ(safeExtension(QStringLiteral("tar.gz")), QStringLiteral("targz"));
    EXPECT_EQ(safeExtension(QStringLiteral("abcdefghi")), QStringLiteral("bin"));
    EXPECT_EQ(safeExtension(QString()), QStringLiteral("bin"));
}

// Three cases each make one limit short, 300 ms, and leave the others at ten minutes, so only the
// short one can end the fetch in time.
TEST_F(DirectFetchTest, AServerThatNeverAnswersEndsTheFetchAtItsLimit)
{
    // Accepts connections and then stays silent: no TLS handshake, no response head.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Accepted sockets are kept so that the connections stay open and unanswered. A closed
    // connection would end the fetch through an error instead of through its limit.
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held << socket;
    });
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        QString scheme;
        DirectFetchLimits limits;
    };
    const Case cases[] = {
        // The other limits lie beyond the test's own time-out, so a limit that does not hold fails the run.
        // https never gets its request out: the open or the connect limit ends it.
        {"opening", QStringLiteral("https"), DirectFetchLimits{.connect = 10min, .open = 300ms, .inactivity = 10min}},
        {"connecting", QStringLiteral("https"), DirectFetchLimits{.connect = 300ms, .open = 10min, .inactivity = 10min}},
        // plain http sends its request at once; then only the wait for the head is left.
        {"waiting for the head", QStringLiteral("http"), DirectFetchLimits{.connect = 10min, .open = 10min, .inactivity = 300ms}},
    };
    for (const Case& c : cases) {
        // The limits are set before makeSource, so each source is built with those of its own
        // case.
        directFetchLimits = c.limits;
        auto source = makeSource(std::nullopt);
        // The item is built by hand because its URL needs the silent server's port and the scheme
        // of the case, while the item helper points at the HTTP test server.
        GalleryDlItem silentItem;
        silentItem.index = 1;
        silentItem.url = QStringLiteral("%1://127.0.0.1:%2/a.jpg").arg(c.scheme).arg(silent.serverPort());
        silentItem.extension = QStringLiteral("jpg");
        remember(*source, {silentItem});
        const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(request(kPage, QStringLiteral("1"))));
        // All three limits lead to the same message, so the case name is what tells them apart in
        // a failure.
        EXPECT_EQ(errorOf(event), QStringLiteral("Direct media request failed")) << c.name;
        EXPECT_TRUE(leftovers().isEmpty()) << c.name;
    }
    // The sockets are deleted while their server still exists. Each one leaves its parent as it is
    // deleted, so the server does not delete it a second time.
    qDeleteAll(held);
}

} // namespace
} // namespace tarvo::test

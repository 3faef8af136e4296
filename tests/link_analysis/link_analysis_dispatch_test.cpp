// Link analysis through recording engines: which engine runs, what identical requests share, how
// the yt-dlp/gallery-dl race and its graces end, what the breaker counts and what is reported.
#include "core/network/network_target_policy.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"
#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "link_analysis/stub_gallery_dl.h"
#include "support/stub_yt_dlp_data_source.h"

#include <QPromise>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// A pending answer that the test releases.
struct Gate {
    // Shared, so the copy placed in an Answer and the one kept by the test refer to the same
    // promise, and one release() wakes every run waiting on it.
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    Gate() { promise->start(); }
    void release() const { promise->finish(); }
};

// A successful answer with a single format that carries both video and audio, enough for the
// analysis to have something to offer. The platform is the one yt-dlp reports and is independent
// of the link being analysed.
YtDlpVideoInfo videoAnalysis(const QString& platform = "instagram")
{
    YtDlpVideoInfo info;
    info.title = "From yt-dlp";
    info.platform = platform;
    YtDlpFormat f;
    f.formatId = "v";
    f.ext = "mp4";
    f.width = 1280;
    f.height = 720;
    f.vcodec = QString("avc1");
    f.acodec = QString("mp4a");
    info.formats = {f};
    return info;
}

// The extensions decide whether the answer counts as images or videos; items are numbered from 1
// in the order given.
GalleryDlInfo galleryAnalysis(const QString& extractor, QStringList extensions)
{
    GalleryDlInfo info{.url = "https://x.test/", .title = QString("From gallery-dl"), .extractor = extractor};
    int index = 0;
    for (const QString& ext : extensions) {
        GalleryDlItem item;
        item.index = ++index;
        item.url = QStringLiteral("https://cdn.test/%1.%2").arg(index).arg(ext);
        item.extension = ext;
        info.items << item;
    }
    return info;
}

// What one call to the yt-dlp double does: wait for the gate if there is one, then throw the error
// if set, otherwise return the info. With neither, the call fails with "no answer".
struct Answer {
    std::optional<YtDlpVideoInfo> info;
    std::optional<YtDlpException> error;
    std::optional<Gate> gate;
};

// Stands in for yt-dlp: it plays back prepared answers and records what it was asked and which
// YouTube attempts were reported to it.
class RecordingYtDlp : public test::StubYtDlpDataSource {
public:
    QList<Answer> answers; // taken in order; the last one repeats
    QList<std::pair<QString, YtDlpExtractOptions>> calls;
    QList<std::tuple<YouTubeAuthMode, bool, std::optional<DownloadErrorCode>>> outcomes;

    // The parameters are taken by value because a coroutine outlives the caller's expression: a
    // reference could dangle once the run is suspended at the gate.
    QCoro::Task<YtDlpVideoInfo> extractInfo(QString url, YtDlpExtractOptions options) override
    {
        // Recorded before the gate, so a test can count the calls that have started while they
        // still wait.
        calls.append({url, options});
        // With two answers the first call removes one and later calls keep getting the other; an
        // empty list yields a default Answer, which fails. The answer is copied before any wait,
        // so replacing the list meanwhile does not affect a running call.
        const Answer a = answers.size() > 1 ? answers.takeFirst() : answers.value(0);
        if (a.gate) {
            QFuture<void> released = a.gate->promise->future();
            co_await released;
        }
        if (a.error)
            throw *a.error;
        if (!a.info)
            throw YtDlpException(YtDlpErrorType::unknown, "no answer");
        co_return *a.info;
    }
    void emitYouTubeAttemptOutcome(const YouTubeAttempt& attempt, bool success,
                                   const YouTubeAttemptOutcome& outcome) override
    {
        outcomes.append({attempt.authMode, success, outcome.errorCode});
    }
    QString ytDlpVersion() const override { return "2023.03.04"; }
};

// Stands in for gallery-dl with two separate routes, extractInfo and the TikTok resolver, each
// with its own answer and counter. Unless a test sets an answer, both routes fail.
class RecordingGalleryDl : public test::StubGalleryDl {
public:
    std::optional<GalleryDlInfo> info;
    std::optional<GalleryDlException> error;
    std::optional<Gate> gate;
    std::optional<GalleryDlInfo> tikwm;
    int calls = 0;
    int tikwmCalls = 0;

    QCoro::Task<bool> isAvailable() override { co_return true; }
    QCoro::Task<GalleryDlInfo> extractInfo(QString, std::optional<QString>, std::optional<QString>,
                                           std::optional<QString>) override
    {
        ++calls;
        if (gate) {
            QFuture<void> released = gate->promise->future();
            co_await released;
        }
        if (error)
            throw *error;
        if (!info)
            throw GalleryDlException("No results", GalleryDlErrorType::noResults);
        co_return *info;
    }
    QCoro::Task<GalleryDlInfo> resolveTikTokInfo(QString, std::optional<QString>) override
    {
        ++tikwmCalls;
        if (!tikwm)
            throw std::runtime_error("TikwmException: Service answered code -1");
        co_return *tikwm;
    }
};

// GoogleTest builds a new fixture for each test, so counters, breaker states, reports and
// remembered cookie sources start empty. Within one test they add up, which the call counts rely
// on. The use case is declared last because its initialiser needs the other members, and so it is
// also destroyed first, while the report list it writes to still exists.
class DispatchTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<RecordingYtDlp> ytDlp = std::make_shared<RecordingYtDlp>();
    std::shared_ptr<RecordingGalleryDl> galleryDl = std::make_shared<RecordingGalleryDl>();
    // Breaker, cookie registry and use case run on the same fake clock, so time moves only when a
    // test advances it.
    std::shared_ptr<CircuitBreakerService> breaker = std::make_shared<CircuitBreakerService>(clock->timeSource());
    std::shared_ptr<ExtractionBrowserCookieSourceRegistry> cookieSources =
        std::make_shared<ExtractionBrowserCookieSourceRegistry>(clock->timeSource());
    QList<ExtractionFailureReport> reports;
    std::unique_ptr<ExtractVideoInfoUseCase> useCase = std::make_unique<ExtractVideoInfoUseCase>(
        ytDlp, galleryDl, breaker, [this](const ExtractionFailureReport& r) { reports << r; }, cookieSources,
        ArticleMetadataLoader{}, clock);

    // Blocks until the analysis ends, so it suits answers without a gate; gated ones call the use
    // case directly and keep the future.
    Result<VideoInfo> analyse(const QString& url, ExtractVideoInfoOptions options = {})
    {
        return test::awaitFuture(useCase->call(url, std::nullopt, options));
    }
    // Runs the event loop until the future is done or the fake clock has to move.
    static void spin(int ms = 50) { QTest::qWait(ms); }
};

TEST_F(DispatchTest, IdenticalRequestsInFlightShareOneRun)
{
    Gate gate;
    ytDlp->answers = {Answer{videoAnalysis("vimeo"), {}, gate}};
    ExtractVideoInfoOptions page;
    page.sourcePageThumbnail = QString("https://page.test/a.jpg");
    const auto first = useCase->call("https://vimeo.com/1", std::nullopt, page);
    // The blanks around the link are trimmed before comparison, so this request joins the first
    // one.
    const auto second = useCase->call("  https://vimeo.com/1 ", std::nullopt, page);
    ExtractVideoInfoOptions otherPage = page;
    otherPage.sourcePageThumbnail = QString("https://page.test/b.jpg");
    // A different page thumbnail makes it a different request although the link is the same: three
    // requests, two engine calls.
    const auto third = useCase->call("https://vimeo.com/1", std::nullopt, otherPage);
    spin();
    EXPECT_EQ(ytDlp->calls.size(), 2);
    gate.release();
    EXPECT_TRUE(test::awaitFuture(first).isSuccess());
    EXPECT_TRUE(test::awaitFuture(second).isSuccess());
    EXPECT_TRUE(test::awaitFuture(third).isSuccess());
    // Finished runs are not remembered here: the next request runs again.
    EXPECT_TRUE(analyse("https://vimeo.com/1", page).isSuccess());
    EXPECT_EQ(ytDlp->calls.size(), 3);
    // Options that name the engine auto_ and options left at their defaults have different keys,
    // so such requests would not share a run.
    EXPECT_NE(ExtractVideoInfoUseCase::inFlightKey("u", {}, ExtractVideoInfoOptions{.engine = DownloadEngine::auto_}),
              ExtractVideoInfoUseCase::inFlightKey("u", {}, ExtractVideoInfoOptions{}));
}

TEST_F(DispatchTest, TheBreakerCountsTheBotWallButNotALoginAndTheBackendHearsOfBoth)
{
    // The message names youtube while the link is a vimeo one; the breaker and the report go by
    // vimeo, the platform of the link.
    ytDlp->answers = {Answer{{}, YtDlpException(YtDlpErrorType::unknown,
                                                "ERROR: [youtube] abc: Sign in to confirm you’re not a bot. HTTP Error 403")}};
    for (int i = 0; i < CircuitBreakerService::kFailureThreshold; ++i)
        EXPECT_TRUE(analyse("https://vimeo.com/7").isFailure());
    EXPECT_EQ(breaker->getState("vimeo"), CircuitBreakerState::open);

    // Another platform is used so that the breaker opened above plays no part. One failure more
    // than the threshold shows that login errors do not add up.
    ytDlp->answers = {Answer{{}, YtDlpException(YtDlpErrorType::loginRequired, "This video is private. Login required")}};
    for (int i = 0; i < CircuitBreakerService::kFailureThreshold + 1; ++i)
        EXPECT_TRUE(analyse("https://www.dailymotion.com/video/x1").isFailure());
    EXPECT_EQ(breaker->getState("dailymotion"), CircuitBreakerState::closed);

    ASSERT_FALSE(reports.isEmpty());
    // Reports arrive in the order of the failures: the first belongs to the bot wall, the last to
    // the login error.
    const ExtractionFailureReport& bot = reports.first();
    EXPECT_EQ(bot.errorPhase, "extraction");
    EXPECT_EQ(bot.platform, "vimeo");
    EXPECT_TRUE(bot.errorMessage.startsWith(name(bot.errorCode) + ":"));
    EXPECT_EQ(bot.metadata.value("os").toString(), "linux");
    EXPECT_EQ(bot.metadata.value("stage").toString(), "extract");
    EXPECT_EQ(bot.metadata.value("yt_dlp_version").toString(), "2023.03.04");
    // The status is taken from the text of the error, "HTTP Error 403", as the exception carries
    // no separate number here.
    EXPECT_EQ(bot.metadata.value("http_status_code").toInt(), 403);
    EXPECT_EQ(bot.metadata.value("format_protocol").toString(), "http");
    EXPECT_TRUE(bot.metadata.value("looks_like_bot_wall").toBool());
    EXPECT_FALSE(bot.metadata.value("looks_like_login_required").toBool());
    EXPECT_TRUE(reports.last().metadata.value("looks_like_login_required").toBool());
}

TEST_F(DispatchTest, AnAnonymousSignInFailureIsRetriedWithTheBrowsersCookies)
{
    // The first answer is used up by the anonymous attempt and the second serves the retry, so the
    // order of the list is the order of the attempts.
    ytDlp->answers = {Answer{{}, YtDlpException(YtDlpErrorType::unknown, "Sign in to confirm your age")},
                      Answer{videoAnalysis("youtube"), {}, {}}};
    ExtractVideoInfoOptions options;
    // Naming a browser does not make the first attempt use its cookies: it stays anonymous, and
    // the cookies come in only after the sign-in error.
    options.cookiesFromBrowser = QString("firefox");
    const Result<VideoInfo> r = analyse("https://www.youtube.com/watch?v=abcdefghijk", options);
    ASSERT_TRUE(r.isSuccess()) << r.toString().toStdString();
    ASSERT_EQ(ytDlp->outcomes.size(), 2);
    EXPECT_EQ(std::get<0>(ytDlp->outcomes[0]), YouTubeAuthMode::anonymous);
    EXPECT_FALSE(std::get<1>(ytDlp->outcomes[0]));
    EXPECT_TRUE(std::get<2>(ytDlp->outcomes[0]).has_value());
    EXPECT_EQ(std::get<0>(ytDlp->outcomes[1]), YouTubeAuthMode::authenticated);
    EXPECT_TRUE(std::get<1>(ytDlp->outcomes[1]));
    // The retry with cookies gets 45 seconds instead of 30, and it alone is checked for permission
    // to use a cookie snapshot.
    EXPECT_EQ(ytDlp->calls[0].second.timeoutSecs, 30);
    EXPECT_EQ(ytDlp->calls[1].second.timeoutSecs, 45);
    EXPECT_TRUE(ytDlp->calls[1].second.allowCookieSnapshot);
    // The browser that made it work is remembered for the download.
    EXPECT_EQ(cookieSources->lookup("https://www.youtube.com/watch?v=abcdefghijk"), "firefox");
}

TEST_F(DispatchTest, TheRaceOfYtDlpAndGalleryDlOnInstagram)
{
    const QString post = "https://www.instagram.com/p/abc/";
    struct Case {
        const char* name;
        bool galleryFirst;
        std::chrono::milliseconds ytDlpAfter; // after gallery-dl has finished
        bool ytDlpFails;
        const char* expectedMethod;
    };
    // The first two rows enclose the grace that yt-dlp gets after gallery-dl has finished: an
    // answer after 500 ms still wins, one after 800 ms is too late. A failure inside the grace
    // gives gallery-dl the win, and with images found gallery-dl wins even when yt-dlp was first.
    const Case cases[] = {
        {"yt-dlp within the grace wins", true, 500ms, false, "ytdlp"},
        {"grace over: gallery-dl", true, 800ms, false, "gallerydl"},
        {"yt-dlp fails within the grace: gallery-dl", true, 100ms, true, "gallerydl"},
        {"yt-dlp first, gallery-dl images preferred", false, 0ms, false, "gallerydl"},
    };
    for (const Case& c : cases) {
        Gate ytGate, galleryGate;
        ytDlp->answers = {c.ytDlpFails ? Answer{{}, YtDlpException(YtDlpErrorType::networkError, "timed out"), ytGate}
                                       : Answer{videoAnalysis(), {}, ytGate}};
        galleryDl->info = galleryAnalysis("instagram", {"jpg", "jpg"});
        galleryDl->gate = galleryGate;
        const auto pending = useCase->call(post);
        // Lets both engines start and stop at their gates; otherwise the releases below would not
        // decide which one finishes first.
        spin();
        if (c.galleryFirst) {
            galleryGate.release();
            // The use case must notice that gallery-dl is done before the clock moves, because the
            // grace is counted from that moment.
            spin();
            // The clock moves before yt-dlp is released, so at 800 ms the grace has run out by the
            // time its answer arrives.
            clock->advance(c.ytDlpAfter);
            ytGate.release();
        } else {
            ytGate.release();
            spin();
            galleryGate.release();
        }
        // Waiting here also keeps the rows apart: all use the same link, and a request made while
        // the last one was running would join it. Both gates are open by now, so the losing engine
        // is not left waiting either.
        const Result<VideoInfo> r = test::awaitFuture(pending);
        ASSERT_TRUE(r.isSuccess()) << c.name;
        EXPECT_EQ(r.dataOrNull()->downloadMethod, c.expectedMethod) << c.name;
    }
}

TEST_F(DispatchTest, PinterestVideosWaitLongerForYtDlp)
{
    const QString pin = "https://www.pinterest.com/pin/123/";
    // The wait of 2000 ms is well past the Instagram grace, yet yt-dlp still wins when gallery-dl
    // found a video. For an image the longer wait does not apply and gallery-dl's answer is taken.
    for (const auto& [extensions, expected] :
         {std::pair{QStringList{"mp4"}, "ytdlp"}, std::pair{QStringList{"jpg"}, "gallerydl"}}) {
        Gate ytGate;
        ytDlp->answers = {Answer{videoAnalysis("pinterest"), {}, ytGate}};
        galleryDl->gate.reset();
        galleryDl->info = galleryAnalysis("pinterest", extensions);
        const auto pending = useCase->call(pin);
        spin();
        clock->advance(2000ms);
        ytGate.release();
        EXPECT_EQ(test::awaitFuture(pending).dataOrNull()->downloadMethod, expected) << extensions.join(",").toStdString();
    }
}

TEST_F(DispatchTest, EngineChoiceByPlatformAndShape)
{
    // A TikTok video goes to TikWM first; when it fails, the race follows.
    GalleryDlInfo tikwm = galleryAnalysis("tiktok", {"mp4"});
    galleryDl->tikwm = tikwm;
    ytDlp->answers = {Answer{videoAnalysis("tiktok"), {}, {}}};
    EXPECT_EQ(analyse("https://www.tiktok.com/@a/video/1").dataOrNull()->downloadMethod, "gallerydl");
    // The TikWM answer is reported with the method gallerydl, so only the count shows that yt-dlp
    // was left out.
    EXPECT_EQ(ytDlp->calls.size(), 0);
    // Without an answer the resolver throws, and the race then asks each engine once.
    galleryDl->tikwm.reset();
    galleryDl->info = galleryAnalysis("tiktok", {"mp4"});
    EXPECT_TRUE(analyse("https://www.tiktok.com/@a/video/2").isSuccess());
    EXPECT_EQ(ytDlp->calls.size(), 1);
    EXPECT_EQ(galleryDl->calls, 1);

    // A Facebook video never starts gallery-dl; a direct media file of no platform goes straight
    // to yt-dlp (no article page is read).
    EXPECT_TRUE(analyse("https://www.facebook.com/watch/?v=123").isSuccess());
    // The counter still stands at 1 from the TikTok race, so the Facebook link has not added a
    // call.
    EXPECT_EQ(galleryDl->calls, 1);
    EXPECT_TRUE(analyse("https://media.test/clip.mp4").isSuccess());
    EXPECT_EQ(ytDlp->calls.last().first, "https://media.test/clip.mp4");

    // Without formats yt-dlp's answer falls back to gallery-dl where the platform allows it.
    YtDlpVideoInfo empty = videoAnalysis("reddit");
    // An answer that succeeds but offers no formats, which is a different path from an engine
    // error.
    empty.formats.clear();
    ytDlp->answers = {Answer{empty, {}, {}}};
    galleryDl->info = galleryAnalysis("reddit", {"jpg"});
    const Result<VideoInfo> fallback = analyse("https://some.blog.test/post/1");
    EXPECT_EQ(fallback.dataOrNull()->downloadMethod, "gallerydl");
    ytDlp->answers = {Answer{empty, {}, {}}};
    // gallery-dl still holds a usable answer from the step before, so this failure shows that a
    // vimeo link does not fall back to it.
    const Result<VideoInfo> none = analyse("https://vimeo.com/9");
    EXPECT_EQ(none.exceptionOrNull()->message(), "No downloadable content found at this URL");
}

} // namespace

// Whatever road a link comes by, an address that no download may reach is refused before any
// engine is asked (the analysis would fetch it).
TEST_F(DispatchTest, AddressesOfTheNeverRangesAreNotAnalysed)
{
    // yt-dlp would succeed for any link, so a failure below can only come from the address being
    // refused.
    ytDlp->answers = {Answer{videoAnalysis("generic")}};
    // Covers link-local, unspecified and multicast addresses in IPv4 and IPv6, and an IPv4 address
    // wrapped in IPv6 notation, which has to be judged by the address inside. The paths end in
    // mp4, so they also look like direct media links.
    for (const char* url : {"http://169.254.169.254/latest/meta-data/clip.mp4", "http://[fe80::1]/clip.mp4", "http://0.0.0.0:8080/v.mp4",
                            "http://[::]/v.mp4", "http://[::ffff:169.254.169.254]/v.mp4", "http://224.0.0.1/v.mp4", "http://[ff02::1]/v.mp4"}) {
        const Result<VideoInfo> result = analyse(QString::fromLatin1(url));
        EXPECT_TRUE(result.isFailure()) << url;
    }
    // Failure alone would not show when the refusal came; the empty call lists show that it came
    // before either engine.
    EXPECT_TRUE(ytDlp->calls.isEmpty());
    EXPECT_EQ(galleryDl->calls, 0);
    EXPECT_TRUE(analyse(QStringLiteral("http://127.0.0.1:8080/v.mp4")).isSuccess()) << "a link typed for this machine is the user's";
}

// A pasted or captured link is judged on the addresses its name resolves to, not only on how it
// is written: a name that leads to a metadata service is refused as its address would be, while a
// name of the user's own network is the user's. The test's own resolver answers for the names.
TEST_F(DispatchTest, ANameThatResolvesIntoTheNeverRangesIsNotAnalysed)
{
    // The resolver is set through a static function and so outlives this fixture.
    NetworkTargetPolicy::setStandInResolver([](const QString& host) -> std::optional<QList<QHostAddress>> {
        if (host == u"metadata.test")
            return QList<QHostAddress>{QHostAddress(QStringLiteral("169.254.169.254"))};
        // One ordinary address and one multicast address: a single forbidden entry is enough to
        // refuse the name, whatever its place in the list.
        if (host == u"everywhere.test")
            return QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.216.34")), QHostAddress(QStringLiteral("ff02::1"))};
        if (host == u"nas.test")
            return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.1.5"))};
        // Any other name counts as unresolved, so the test does not depend on a real DNS answer.
        return std::nullopt;
    });
    ytDlp->answers = {Answer{videoAnalysis("generic")}};
    for (const char* url : {"http://metadata.test/latest/meta-data/clip.mp4", "https://everywhere.test/v.mp4"})
        EXPECT_TRUE(analyse(QString::fromLatin1(url)).isFailure()) << url;
    EXPECT_TRUE(ytDlp->calls.isEmpty());
    EXPECT_EQ(galleryDl->calls, 0);
    EXPECT_TRUE(analyse(QStringLiteral("http://nas.test/v.mp4")).isSuccess()) << "a name of the user's own network";
    // Takes the resolver away again, or later tests in the same process would resolve names
    // through it. The checks above use EXPECT and not ASSERT, so a failed one does not skip this
    // line.
    NetworkTargetPolicy::setStandInResolver({});
}

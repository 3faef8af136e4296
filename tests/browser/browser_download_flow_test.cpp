// A picked item through the shared analysis slot to its downloads: the page as referer of a
// direct file, one quality started without the sheet, a file offered beside other qualities
// asked for, two chosen qualities started in order with
// the first remembered, a cached page analysis reused, and a second pick refused while the first
// one is analysed.
#include "features/browser/presentation/browser_screen/browser_download_controller.h"
#include "core/network/shared_http_client.h"
#include "features/browser/data/services/media_head_probe_service.h"
#include "core/l10n/localization.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/services/download_referer_holder.h"

#include "support/await.h"
#include "support/test_http_server.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QPromise>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvo;

namespace {

// The text doubles as the quality's identity in these tests: "720p" gives the address
// "ytdlp:720p", and the start, remember and TikTok callbacks compare or log the text alone.
Quality flowQuality(const QString& text)
{
    Quality quality;
    quality.qualityText = text;
    quality.encryptedUrl = QStringLiteral("ytdlp:") + text;
    return quality;
}

// The qualities keep the order of `heights`. Tests depend on that, because the sheet callback
// picks by index and the remembered choice takes the first match.
VideoInfo flowInfo(const QString& url, const QStringList& heights)
{
    VideoInfo info;
    info.url = url;
    info.title = QStringLiteral("Clip");
    info.downloadMethod = QStringLiteral("ytdlp");
    for (const QString& height : heights)
        info.availableQualities.append(flowQuality(height));
    return info;
}

// Assigning `{}` to the record between the cases of a looped test clears every log at once. The
// controller, the analysis slot and the prepared results live outside it and keep their state from
// case to case.
struct FlowRecord {
    // Logged as an analysis begins, so a URL whose answer is still held back is already in the
    // list.
    QList<QString> analysed;
    // Logs attempts, not successes: a quality that then fails to start is listed as well.
    QList<QString> started;
    int sheets = 0;
    // Stays empty until a choice is remembered, which tells "nothing remembered" apart from an
    // empty quality text.
    std::optional<QString> remembered;
    QList<bool> dialogStates;
    QList<QString> cookieFiles;
    QList<QString> signIns;
    int detectionOpened = 0;
    // Grows in step with `analysed` and `cookieFiles`, one entry per analysis. An analysis without
    // a proxy adds an empty string, so the indexes still match.
    QList<QString> analysisProxies;
    QList<QString> startRoutes;
    QList<QString> postSelections;
    int routesCaptured = 0;
    QStringList intake;
    // The picks whose redirects were walked.
    QStringList landed;
};

// The flow over a real analysis slot whose analysis answers the prepared result of a URL; an
// unanswered URL keeps its analysis running until `release` is called.
class BrowserDownloadFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The referer memory is static and outlives a test, so it is emptied before and after each
        // one. Otherwise a page stored for the same media URL by an earlier test could satisfy a
        // later lookup.
        DownloadRefererHolder::clear();
        m_extraction = std::make_unique<ExtractionNotifier>(
            [this](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
                // The call is logged before the result is looked up, so the three lists also cover
                // analyses that stay unanswered.
                m_record.analysed.append(url);
                m_record.analysisProxies.append(options.proxyUrl.value_or(QString()));
                m_record.cookieFiles.append(cookiesFile.value_or(QString()));
                auto promise = std::make_shared<QPromise<Result<VideoInfo>>>();
                promise->start();
                // A prepared URL answers with a future that is already finished. For any other URL
                // the promise is kept in `m_held`; if it were dropped here, QPromise would cancel
                // the future on destruction instead of leaving the analysis running.
                if (m_results.contains(url)) {
                    promise->addResult(Result<VideoInfo>::success(m_results.value(url)));
                    promise->finish();
                } else {
                    m_held = promise;
                }
                return promise->future();
            });
        BrowserDownloadServices services;
        services.extraction = m_extraction.get();
        services.referers = std::make_shared<SharedDownloadRefererMemory>();
        // The coroutine callbacks take the URL by value because a coroutine frame copies its value
        // parameters, while a reference could dangle after a suspension.
        services.cachedAnalysis = [this](QString url) -> QCoro::Task<std::optional<VideoInfo>> {
            std::optional<VideoInfo> cached = m_cached.contains(url) ? std::optional(m_cached.value(url)) : std::nullopt;
            co_return cached;
        };
        services.analysisRequest = [](QString url) -> QCoro::Task<ExtractionStartRequest> {
            ExtractionStartRequest request;
            request.url = url;
            co_return request;
        };
        // Plays the user at the sheet. It takes the third quality and then the first, so {360p,
        // 720p, 1080p} gives 1080p, 360p: a start order that differs from the offered order.
        // `value()` returns a default quality for a missing index, so a test that reaches the
        // sheet needs at least three qualities to get real ones.
        services.chooseConfig = [this](QWidget*, VideoInfo info) -> QCoro::Task<std::optional<DownloadConfig>> {
            ++m_record.sheets;
            // Works on a copy, so a test can set language options in `m_sheetChoice` beforehand
            // and use them again for a later decision.
            DownloadConfig config = m_sheetChoice;
            config.selectedQualities = {info.availableQualities.value(2), info.availableQualities.value(0)};
            config.rememberForPlatform = true;
            co_return config;
        };
        // The quality text "broken" is the switch for a failed start. Any other text adds a
        // download to `m_downloads` and reports its id.
        services.start = [this](VideoInfo info, Quality quality, std::optional<DownloadConfig>,
                                ProxyRouteSnapshot route) -> QCoro::Task<BrowserStartOutcome> {
            m_record.started.append(quality.qualityText);
            m_record.startRoutes.append(route.proxyUrl.value_or(QString()));
            BrowserStartOutcome outcome;
            outcome.started = quality.qualityText != QStringLiteral("broken");
            if (outcome.started) {
                DownloadEntity download;
                // Ids follow the list size, so the first download gets 1 and the second 2. They
                // stay unique because nothing is removed from the list within a test.
                download.id = m_downloads.size() + 1;
                download.url = info.url;
                m_downloads.append(download);
                outcome.downloadId = download.id;
                // The watcher is told after the list has grown, so a callback that reads the
                // downloads finds the new entry. The check covers a start before anyone has
                // registered.
                if (m_listChanged)
                    m_listChanged();
            }
            co_return outcome;
        };
        services.downloads = [this] { return m_downloads; };
        // Holds one callback; a second registration would replace the first.
        services.watchDownloads = [this](QObject*, std::function<void()> callback) { m_listChanged = std::move(callback); };
        // Stores the quality text only when the config asks for it. The platform is ignored, so a
        // choice remembered here applies to the next analysis of any platform.
        services.rememberChoice = [this](const DownloadConfig& config, VideoPlatform, const Quality& quality) {
            if (config.rememberForPlatform)
                m_record.remembered = quality.qualityText;
        };
        // The remembered choice resolved against what the next analysis offers.
        services.rememberedQuality = [this](const VideoInfo& info) -> std::optional<Quality> {
            // An empty optional compares unequal to every text, so before a choice is remembered
            // the loop finds nothing and the flow has to decide by other means.
            for (const Quality& quality : info.availableQualities)
                if (m_record.remembered == quality.qualityText)
                    return quality;
            return std::nullopt;
        };
        // Keeps the whole sequence instead of the last value, so a test can check that each hiding
        // of the page views is followed by a showing.
        services.setShowingDialog = [this](bool showing) { m_record.dialogStates.append(showing); };
        // The sign-in always succeeds here; the logged URLs show how often it was offered.
        services.showLoginDialog = [this](VideoPlatform, QString loginUrl) -> QCoro::Task<bool> {
            m_record.signIns.append(loginUrl);
            co_return true;
        };
        services.freshCookiesFile = [](QString) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("/tmp/signed-in-cookies.txt");
        };
        services.openMediaDetection = [this] { ++m_record.detectionOpened; };
        // The event name and entry point are checked on every call, so any test that goes through
        // the flow verifies them. The rest is folded into one line, "phase platform", with the
        // error code as a third word when there is one, for example "started youtube".
        services.track = [this](const QString& event, const QVariantMap& properties) {
            EXPECT_EQ(event, QStringLiteral("browser_download_intake"));
            EXPECT_EQ(properties.value(QStringLiteral("entry_point")).toString(), QStringLiteral("browser"));
            QString line = properties.value(QStringLiteral("phase")).toString() + u' ' + properties.value(QStringLiteral("platform")).toString();
            if (properties.contains(QStringLiteral("error_code")))
                line += u' ' + properties.value(QStringLiteral("error_code")).toString();
            m_record.intake << line;
        };
        services.policySettings = [] { return std::make_pair(false, ContainerFormatPreference::mp4); };
        services.ffmpegAvailable = []() -> QCoro::Task<bool> { co_return true; };
        // Counts its calls so that a test can tell one route shared by analysis and start from two
        // separate captures that happen to look equal.
        services.captureRoute = [this] {
            ++m_record.routesCaptured;
            ProxyRouteSnapshot route;
            route.proxyUrl = QStringLiteral("http://127.0.0.1:3128");
            return route;
        };
        // No picks means the dialog was closed and yields no answer at all. Picks the post does
        // not offer yield an answer with an empty quality list, which the flow has to treat
        // differently. The outputs follow the order of the post's qualities, not that of the
        // picks.
        services.tiktokOutputs = [this](QWidget*, VideoInfo info) -> QCoro::Task<std::optional<BrowserTikTokOutputs>> {
            if (!m_tiktokPicks)
                co_return std::nullopt;
            BrowserTikTokOutputs outputs;
            for (const Quality& quality : info.availableQualities)
                if (m_tiktokPicks->contains(quality.qualityText))
                    outputs.qualities.append(quality);
            outputs.config.selectedQualities = outputs.qualities;
            co_return outputs;
        };
        // The start used for TikTok outputs. It always succeeds and leaves `m_downloads`
        // untouched, so a test on this path reads `started` and `postSelections` instead.
        services.startInContext = [this](VideoInfo, Quality quality, std::optional<DownloadConfig>, ProxyRouteSnapshot,
                                         DownloadCallContext post) -> QCoro::Task<BrowserStartOutcome> {
            m_record.started.append(quality.qualityText);
            // Joins kind and selection id with a space, so one string comparison covers both. A
            // start without a source identity logs an empty string.
            m_record.postSelections.append(post.sourceIdentity ? post.sourceIdentity->sourceKind + u' ' + post.sourceIdentity->sourceSelectionId
                                                               : QString());
            BrowserStartOutcome outcome;
            outcome.started = true;
            co_return outcome;
        };
        // The URL is logged before it is moved into the probe. A pick refused earlier in the flow
        // therefore leaves no entry, which is how a test sees how far it got.
        services.landing = [this](QString url, std::optional<QString> pageUrl) -> QCoro::Task<HeadProbeLanding> {
            m_record.landed << url;
            if (!m_probes)
                co_return HeadProbeLanding{.url = url};
            QCoro::Task<HeadProbeLanding> following = m_probes->land(std::move(url), std::move(pageUrl));
            co_return co_await following;
        };
        m_controller = new BrowserDownloadController(std::move(services), &m_context);
    }
    void TearDown() override { DownloadRefererHolder::clear(); }

    // Returns once the pick is accepted or refused, which can be before its analysis has ended.
    // Call `waitForIdle` before checking starts or dialog states.
    bool pick(const BrowserDownloadTarget& target) { return test::awaitTask(m_controller->onBrowserDownloadTarget(target)); }
    // Both conditions are needed: the slot is free as soon as the analysis ends, while the
    // decision and its starts may still be running behind the dialog flag. A timeout records a
    // fatal failure but returns from this helper alone, so the calling test goes on to its own
    // checks.
    void waitForIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_extraction->state().isBusy() && !m_controller->isShowingDialog(); }));
    }

    QWidget m_context;
    std::unique_ptr<ExtractionNotifier> m_extraction;
    BrowserDownloadController* m_controller = nullptr;
    QHash<QString, VideoInfo> m_results;
    QHash<QString, VideoInfo> m_cached;
    // Null until an analysis without a prepared result begins, so a test can wait on it to know
    // that the slot is taken. It holds the latest such analysis.
    std::shared_ptr<QPromise<Result<VideoInfo>>> m_held;
    FlowRecord m_record;
    // The options the sheet answers with, besides its two qualities.
    DownloadConfig m_sheetChoice;
    // The qualities the TikTok profile asks for; none: the post dialog was closed.
    std::optional<QStringList> m_tiktokPicks;
    DownloadList m_downloads;
    std::function<void()> m_listChanged;
    // The probes that follow a pick's redirects; none: a pick lands where it is written.
    std::shared_ptr<MediaHeadProbeService> m_probes;
};

} // namespace

TEST_F(BrowserDownloadFlowTest, ADirectFileWithOneQualityStartsWithoutTheSheetAndCarriesThePage)
{
    const QString media = QStringLiteral("http://127.0.0.1:8123/clip.mp4");
    const QString page = QStringLiteral("http://127.0.0.1:8123/watch.html");
    m_results.insert(media, flowInfo(media, {QStringLiteral("720p")}));
    // The target is filled by position: the item's address, its page, the page title, an optional
    // left empty here, whether the item is a direct media file, and whether it is an HLS manifest.
    ASSERT_TRUE(pick({media, page, QStringLiteral("Clip page"), std::nullopt, true, false}));
    waitForIdle();
    EXPECT_EQ(m_record.analysed, QList<QString>{media});
    EXPECT_EQ(m_record.started, QList<QString>{QStringLiteral("720p")});
    EXPECT_EQ(m_record.sheets, 0);
    EXPECT_EQ(DownloadRefererHolder::lookup(media), page);
    EXPECT_EQ(DownloadRefererHolder::lookupTitle(media), QStringLiteral("Clip page"));
    // The page views were hidden for the decision and shown again.
    EXPECT_EQ(m_record.dialogStates, (QList<bool>{true, false}));
}

// A picked file whose analysis offers the file beside "best" and an audio extraction has more
// than one quality to choose from: the sheet asks, as for any other item.
TEST_F(BrowserDownloadFlowTest, APickedFileWhoseAnalysisOffersMoreThanOneQualityAsks)
{
    // The sheet takes index 2 and then 0, so the MP3 entry starts before "Best Available". The two
    // lines after the helper call give those entries the address and media type that the helper
    // does not set.
    const QString media = QStringLiteral("http://127.0.0.1:8123/pick.mp4");
    VideoInfo info = flowInfo(media, {QStringLiteral("Best Available"), QStringLiteral("360p"), QStringLiteral("MP3")});
    info.availableQualities[0].encryptedUrl = QStringLiteral("ytdlp:best:mp4");
    info.availableQualities[2].mediaType = MediaType::audio;
    m_results.insert(media, info);
    ASSERT_TRUE(pick({media, QStringLiteral("http://127.0.0.1:8123/watch"), std::nullopt, std::nullopt, true, false}));
    waitForIdle();
    EXPECT_EQ(m_record.sheets, 1);
    EXPECT_EQ(m_record.started, (QList<QString>{QStringLiteral("MP3"), QStringLiteral("Best Available")}));
}

// "First" means first in the sheet's list, not first offered: the sheet returns 1080p, 360p, so
// 1080p is remembered. The second pick offers the same heights and must start 1080p while the
// sheet count stays at 1.
TEST_F(BrowserDownloadFlowTest, SeveralQualitiesAskAndStartEachChosenOneRememberingTheFirst)
{
    const QString manifest = QStringLiteral("http://127.0.0.1:8123/master.m3u8");
    m_results.insert(manifest, flowInfo(manifest, {QStringLiteral("360p"), QStringLiteral("720p"), QStringLiteral("1080p")}));
    ASSERT_TRUE(pick({manifest, QStringLiteral("http://127.0.0.1:8123/show"), std::nullopt, std::nullopt, true, false}));
    waitForIdle();
    EXPECT_EQ(m_record.sheets, 1);
    EXPECT_EQ(m_record.started, (QList<QString>{QStringLiteral("1080p"), QStringLiteral("360p")}));
    EXPECT_EQ(m_record.remembered, QStringLiteral("1080p"));
    // Known as a manifest by its path, though the pick did not say so.
    EXPECT_TRUE(DownloadRefererHolder::isHlsManifest(manifest));
    // The next manifest of that platform takes the remembered height without asking.
    const QString next = QStringLiteral("http://127.0.0.1:8123/next.m3u8");
    m_results.insert(next, flowInfo(next, {QStringLiteral("360p"), QStringLiteral("720p"), QStringLiteral("1080p")}));
    ASSERT_TRUE(pick({next, QStringLiteral("http://127.0.0.1:8123/show"), std::nullopt, std::nullopt, true, true}));
    waitForIdle();
    EXPECT_EQ(m_record.sheets, 1);
    EXPECT_EQ(m_record.started.last(), QStringLiteral("1080p"));
}

// The two picks differ in the direct-file flag. The file has both a cached and a prepared
// analysis, and their texts "cached" and "fresh" reveal which one was started.
TEST_F(BrowserDownloadFlowTest, ACachedPageAnalysisIsReusedAndADirectFileNeverIs)
{
    const QString pageUrl = QStringLiteral("http://127.0.0.1:8123/article-with-a-long-name");
    m_cached.insert(pageUrl, flowInfo(pageUrl, {QStringLiteral("480p")}));
    ASSERT_TRUE(pick({pageUrl, pageUrl, std::nullopt, std::nullopt, false, false}));
    waitForIdle();
    EXPECT_TRUE(m_record.analysed.isEmpty());
    EXPECT_EQ(m_record.started, QList<QString>{QStringLiteral("480p")});

    const QString media = QStringLiteral("http://127.0.0.1:8123/file.mp4");
    m_cached.insert(media, flowInfo(media, {QStringLiteral("cached")}));
    m_results.insert(media, flowInfo(media, {QStringLiteral("fresh")}));
    ASSERT_TRUE(pick({media, pageUrl, std::nullopt, std::nullopt, true, false}));
    waitForIdle();
    EXPECT_EQ(m_record.analysed, QList<QString>{media});
    EXPECT_EQ(m_record.started.last(), QStringLiteral("fresh"));
}

// No result is prepared for the slow item, so its analysis occupies the slot until the test
// answers through `m_held`. The other item must then be refused without disturbing it.
TEST_F(BrowserDownloadFlowTest, ASecondPickDuringAnAnalysisIsRefusedAndTheFirstGoesOn)
{
    const QString slow = QStringLiteral("http://127.0.0.1:8123/slow.mp4");
    const QString other = QStringLiteral("http://127.0.0.1:8123/other.mp4");
    const QString page = QStringLiteral("http://127.0.0.1:8123/");
    ASSERT_TRUE(pick({slow, page, std::nullopt, std::nullopt, true, false}));
    // The accepted pick may return before the analysis has begun; without this wait the second
    // pick could arrive while the slot is still free.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_held != nullptr; }));
    EXPECT_FALSE(pick({other, page, std::nullopt, std::nullopt, true, false}));
    auto* notice = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&m_context));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->look().message, l10n(QStringLiteral("browser.downloading")));
    EXPECT_EQ(m_record.landed, QStringList{slow}) << "the refused pick is turned away before its redirects are walked";
    m_held->addResult(Result<VideoInfo>::success(flowInfo(slow, {QStringLiteral("720p")})));
    // Adding the result does not complete the future; the analysis ends when the promise is
    // finished.
    m_held->finish();
    waitForIdle();
    EXPECT_EQ(m_record.analysed, QList<QString>{slow});
    EXPECT_EQ(m_record.started, QList<QString>{QStringLiteral("720p")});
}

// Enters at the decision, without a pick or an analysis. The entry "x" is renamed, so all three
// qualities fail. Two logged attempts show that the second choice is still tried after the first
// has failed, and the false answer leaves nothing remembered and no dialog flag set.
TEST_F(BrowserDownloadFlowTest, EveryChosenQualityFailingStartsNothing)
{
    VideoInfo info = flowInfo(QStringLiteral("http://127.0.0.1:8123/v"), {QStringLiteral("broken"), QStringLiteral("x"), QStringLiteral("broken")});
    info.availableQualities[1].qualityText = QStringLiteral("broken");
    EXPECT_FALSE(test::awaitTask(m_controller->handleDownloadDecision(info, {})));
    EXPECT_EQ(m_record.started.size(), 2);
    EXPECT_FALSE(m_record.remembered);
    EXPECT_FALSE(m_controller->isShowingDialog());
}

// The second failure is where the two sites part: both count as handled and neither asks again,
// but media detection opens for Facebook and not for YouTube.
TEST_F(BrowserDownloadFlowTest, ASignInWallOffersTheSignInOnceThenFallsBack)
{
    const QString wall = QStringLiteral("ERROR: Login required: please log in to view this video");
    struct Case {
        const char* url;
        bool detectionOpened;
    };
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=abcdefghijk", false},
        {"https://www.facebook.com/watch/?v=1234567890", true},
    };
    for (const Case& c : cases) {
        const QString url = QString::fromLatin1(c.url);
        // Clears the logs, not the controller's memory of pages that were already offered a
        // sign-in. Each case therefore uses its own URL, and so does the 404 check at the end,
        // whose refusal then cannot come from an earlier offer.
        m_record = {};
        m_results.insert(url, flowInfo(url, {QStringLiteral("720p")}));
        // The first failure asks for a sign-in; once confirmed the analysis runs again with the
        // fresh cookie file and its result starts.
        EXPECT_TRUE(test::awaitTask(m_controller->handleBrowserExtractionError(wall, url, {}))) << c.url;
        EXPECT_EQ(m_record.signIns.size(), 1) << c.url;
        waitForIdle();
        // Exactly one entry proves that the analysis ran once after the sign-in and was given the
        // cookie file.
        EXPECT_EQ(m_record.cookieFiles, QList<QString>{QStringLiteral("/tmp/signed-in-cookies.txt")}) << c.url;
        EXPECT_EQ(m_record.started, QList<QString>{QStringLiteral("720p")}) << c.url;
        // The second failure of the same page asks no more.
        EXPECT_TRUE(test::awaitTask(m_controller->handleBrowserExtractionError(wall, url, {}))) << c.url;
        EXPECT_EQ(m_record.signIns.size(), 1) << c.url;
        EXPECT_EQ(m_record.detectionOpened, c.detectionOpened ? 1 : 0) << c.url;
    }
    // A failure a sign-in cannot mend only shows its hint.
    EXPECT_FALSE(test::awaitTask(m_controller->handleBrowserExtractionError(
        QStringLiteral("HTTP Error 404: Not Found"), QStringLiteral("https://www.youtube.com/watch?v=zzzzzzzzzzz"), {})));
}

// The capture count matters as much as the equal proxies: with a single capture, the analysis and
// the start cannot end up on different routes if the proxy settings change between them.
TEST_F(BrowserDownloadFlowTest, APageIsAnalysedWithAFreshCookieFileAndOneRouteCapturedForTheWholeItem)
{
    const QString page = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    m_results.insert(page, flowInfo(page, {QStringLiteral("720p")}));
    ASSERT_TRUE(pick({page, page, std::nullopt, std::nullopt, false, false}));
    waitForIdle();
    EXPECT_EQ(m_record.cookieFiles, QList<QString>{QStringLiteral("/tmp/signed-in-cookies.txt")});
    EXPECT_EQ(m_record.analysisProxies, QList<QString>{QStringLiteral("http://127.0.0.1:3128")});
    EXPECT_EQ(m_record.startRoutes, QList<QString>{QStringLiteral("http://127.0.0.1:3128")});
    EXPECT_EQ(m_record.routesCaptured, 1);
    // A cached analysis goes to its start with the route captured for it, not an empty one.
    const QString cachedPage = QStringLiteral("http://127.0.0.1:8123/article-with-a-long-name");
    m_cached.insert(cachedPage, flowInfo(cachedPage, {QStringLiteral("480p")}));
    ASSERT_TRUE(pick({cachedPage, cachedPage, std::nullopt, std::nullopt, false, false}));
    waitForIdle();
    EXPECT_EQ(m_record.startRoutes.last(), QStringLiteral("http://127.0.0.1:3128"));
}

// The decision answers true only in the case where something started. An unavailable output gives
// its own notice, while a closed dialog starts nothing and says nothing.
TEST_F(BrowserDownloadFlowTest, ATikTokPostFollowsItsDownloadProfileInsteadOfTheSheet)
{
    const QString post = QStringLiteral("https://www.tiktok.com/@someone/video/7312345678901234567");
    const VideoInfo info = flowInfo(post, {QStringLiteral("1080p"), QStringLiteral("Audio"), QStringLiteral("Cover")});
    struct Case {
        const char* name;
        std::optional<QStringList> picks;
        QStringList started;
        const char* notice;
    };
    const QList<Case> cases{
        {"two outputs", QStringList{QStringLiteral("1080p"), QStringLiteral("Audio")}, {QStringLiteral("1080p"), QStringLiteral("Audio")},
         "home.downloadStarted"},
        {"outputs the post lacks", QStringList{QStringLiteral("Slideshow")}, {}, "tiktokDownload.outputsUnavailable"},
        {"dialog closed", std::nullopt, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_record = {};
        m_tiktokPicks = c.picks;
        // Removes the card left by the previous case, so a notice found afterwards belongs to this
        // one.
        AppSnackBar::reset();
        QWidget* before = AppSnackBar::currentCard(&m_context);
        EXPECT_EQ(test::awaitTask(m_controller->handleDownloadDecision(info, {})), !c.started.isEmpty());
        EXPECT_EQ(m_record.sheets, 0);
        EXPECT_EQ(m_record.started, c.started);
        // Every output of one start carries the post's one selection id.
        if (!c.started.isEmpty()) {
            ASSERT_EQ(m_record.postSelections.size(), c.started.size());
            EXPECT_TRUE(m_record.postSelections.first().startsWith(QStringLiteral("tiktok_post tiktok_post_")));
            // With two outputs, comparing the first and last entries covers all of them. An id
            // made per output would differ here even though both pass the prefix check above.
            EXPECT_EQ(m_record.postSelections.first(), m_record.postSelections.last());
        }
        auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&m_context));
        if (c.notice) {
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->look().message,
                      l10n(QString::fromLatin1(c.notice), {{QStringLiteral("title"), info.title}}));
        } else {
            EXPECT_EQ(AppSnackBar::currentCard(&m_context), before);
        }
        EXPECT_FALSE(m_controller->isShowingDialog());
    }
}

// The helper fills in no audio tracks, so "fi" cannot be found. With the blocking fallback the
// sheet is still shown, but the decision ends before a start. Nothing was remembered by then, so
// the second decision asks the sheet again and picks up the changed fallback.
TEST_F(BrowserDownloadFlowTest, AChosenLanguageTheMediaLacksIsAWarningBeforeAnyStart)
{
    VideoInfo info = flowInfo(QStringLiteral("http://127.0.0.1:8123/v"), {QStringLiteral("360p"), QStringLiteral("720p"), QStringLiteral("1080p")});
    m_sheetChoice.audioLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
    m_sheetChoice.preferredAudioLanguage = QStringLiteral("fi");
    m_sheetChoice.audioTrackFallback = AudioTrackFallback::block;
    AppSnackBar::reset();
    EXPECT_FALSE(test::awaitTask(m_controller->handleDownloadDecision(info, {})));
    EXPECT_EQ(m_record.sheets, 1);
    EXPECT_TRUE(m_record.started.isEmpty());
    auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(&m_context));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->look().message, l10n(QStringLiteral("home.advancedDefaults.preferredAudioUnavailable")));
    EXPECT_EQ(card->look().icon, QStringLiteral("warning_rounded"));
    // A fallback that keeps the original track starts as chosen.
    m_sheetChoice.audioTrackFallback = AudioTrackFallback::original;
    EXPECT_TRUE(test::awaitTask(m_controller->handleDownloadDecision(info, {})));
    EXPECT_EQ(m_record.started.size(), 2);
}

// The intake list is compared whole, so a repeated or reordered phase would fail the test, not
// just a missing one.
TEST_F(BrowserDownloadFlowTest, EachPhaseOfAnItemIsCountedOnce)
{
    const QString page = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    m_results.insert(page, flowInfo(page, {QStringLiteral("720p")}));
    ASSERT_TRUE(pick({page, page, std::nullopt, std::nullopt, false, false}));
    waitForIdle();
    EXPECT_EQ(m_record.intake, (QStringList{"accepted youtube", "selection youtube", "started youtube"}));
    m_record.intake.clear();
    EXPECT_FALSE(test::awaitTask(m_controller->handleBrowserExtractionError(
        QStringLiteral("HTTP Error 404: Not Found"), page, {})));
    ASSERT_EQ(m_record.intake.size(), 1);
    // The trailing space is part of the check: the tracking callback adds it only together with an
    // error code, so the prefix proves that a code was sent without fixing which one.
    EXPECT_TRUE(m_record.intake.first().startsWith(QStringLiteral("analysis_failed youtube ")));
}

// A pick of the media panel (and each of "Download all", which hands its items over one by one the
// same way) is judged as a page's own request is: a public page never leads into this machine or
// its network, by address or by a name that resolves there, and no page leads to the never ranges.
// Nothing is analysed or started for a refused pick.
TEST_F(BrowserDownloadFlowTest, APickIntoAnAddressItsPageMayNotReachStartsNothing)
{
    const QString publicPage = QStringLiteral("http://93.184.216.34/article");
    const QString localPage = QStringLiteral("http://127.0.0.1:8123/watch");
    struct Case {
        const char* name;
        QString media;
        QString page;
        bool taken;
    };
    const Case cases[] = {
        {"loopback from a public page", QStringLiteral("http://127.0.0.1:8123/clip.mp4"), publicPage, false},
        {"a name of this machine from a public page", QStringLiteral("http://localhost:8123/clip.mp4"), publicPage, false},
        {"private network from a public page", QStringLiteral("http://192.168.1.20/clip.mp4"), publicPage, false},
        {"link-local from a local page", QStringLiteral("http://169.254.169.254/latest/clip.mp4"), localPage, false},
        {"unspecified from a local page", QStringLiteral("http://0.0.0.0:8123/clip.mp4"), localPage, false},
        {"its own network from a local page", QStringLiteral("http://127.0.0.1:8123/own.mp4"), localPage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_record = {};
        // Refused items get a result as well. If one slipped through, its analysis would finish
        // and appear in the logs instead of hanging in `m_held`.
        m_results.insert(c.media, flowInfo(c.media, {QStringLiteral("720p")}));
        EXPECT_EQ(pick({c.media, c.page, std::nullopt, std::nullopt, true, false}), c.taken);
        waitForIdle();
        EXPECT_EQ(m_record.analysed, c.taken ? QList<QString>{c.media} : QList<QString>{});
        EXPECT_EQ(m_record.started.size(), c.taken ? 1 : 0);
    }
}

// The engines are handed a pick where its redirects lead, once the probe judged every hop: a moved
// clip is analysed at its final address, a short link to a page keeps the address it was picked
// by (the engines know pages by their own addresses), and a redirect into the never ranges starts
// nothing, though the address as written is the page's own machine.
TEST_F(BrowserDownloadFlowTest, APickIsHandedOnWhereItsRedirectsLeadAndARedirectIntoTheNeverRangesStartsNothing)
{
    test::TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.routeBytes(QStringLiteral("/media/clip.mp4"), QByteArray(64, 'v'), "video/mp4");
    site.routeRedirect(QStringLiteral("/moved.mp4"), QStringLiteral("/media/clip.mp4"));
    site.routeBytes(QStringLiteral("/watch/clip"), QByteArray("<html></html>"), "text/html; charset=utf-8");
    site.routeRedirect(QStringLiteral("/short"), QStringLiteral("/watch/clip"));
    // The redirect target is never served; the pick has to be refused on the address in the
    // redirect itself.
    site.routeRedirect(QStringLiteral("/hop.mp4"), QStringLiteral("http://0.0.0.0:9/a.mp4"));
    m_probes = std::make_shared<MediaHeadProbeService>(SharedHttpClient::instance());
    // No route is set for this address. It only tells the flow that the pick comes from a page on
    // the same machine as the server.
    const QString page = site.url(QStringLiteral("/page")).toString();
    const auto at = [&site](const char* path) { return site.url(QString::fromLatin1(path)).toString(); };
    struct Case {
        const char* name;
        QString picked;
        bool directMedia;
        // Empty when the pick must be refused, so it decides the expected answer, the analysed
        // list and the start count together.
        std::optional<QString> analysed;
    };
    const Case cases[] = {
        {"a moved clip", at("/moved.mp4"), true, at("/media/clip.mp4")},
        {"a short link to a page", at("/short"), false, at("/short")},
        {"a redirect into the never ranges", at("/hop.mp4"), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_record = {};
        if (c.analysed)
            m_results.insert(*c.analysed, flowInfo(*c.analysed, {QStringLiteral("720p")}));
        // The result is stored under the expected address alone. Had the flow passed on another
        // one, the analysis would stay unanswered and `waitForIdle` would time out.
        EXPECT_EQ(pick({c.picked, page, std::nullopt, std::nullopt, c.directMedia, false}), c.analysed.has_value());
        waitForIdle();
        EXPECT_EQ(m_record.analysed, c.analysed ? QList<QString>{*c.analysed} : QList<QString>{});
        EXPECT_EQ(m_record.started.size(), c.analysed ? 1 : 0);
    }
    // The fixture's analysis and start never contact the server, so the one request to the clip
    // comes from following the redirect.
    EXPECT_EQ(site.requestCount(QStringLiteral("/media/clip.mp4")), 1);
}

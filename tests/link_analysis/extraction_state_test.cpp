// The interactive analysis request (claim, analysis, decision, hand-off, cancel) and the extraction
// history over a real cache file and a real file cache folder.
#include "features/downloads/data/cache/extraction_cache.h"
#include "features/downloads/data/cache/extraction_cache_service.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/downloads/presentation/providers/extraction_providers.h"
#include "core/logging/app_logger.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QPromise>

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The single quality with a link is what makes this result count as downloadable; a test that
// needs a result without media clears the list.
VideoInfo analysed(const QString& url, const QString& title = QStringLiteral("Clip"))
{
    VideoInfo info;
    info.url = url;
    info.title = title;
    info.platform = QStringLiteral("generic");
    info.downloadMethod = QStringLiteral("ytdlp");
    info.availableQualities = {Quality{.qualityText = QStringLiteral("720p"), .encryptedUrl = QStringLiteral("ytdlp:720p")}};
    return info;
}

// The url is the media address and sourceUrl the page it came from. Tests set them apart to show
// that a download can be matched by either.
DownloadEntity download(qint64 id, const QString& url, const QString& sourceUrl = {})
{
    DownloadEntity d;
    d.id = id;
    d.url = url;
    d.sourceUrl = sourceUrl;
    return d;
}

// An analysis the test answers by hand.
class ExtractionNotifierTest : public ::testing::Test {
protected:
    // The function captures this and uses members declared further down, which do not exist yet
    // while the notifier is being built. That works because it first runs when a test starts an
    // extraction.
    ExtractionNotifier notifier{[this](QString url, std::optional<QString>, ExtractVideoInfoOptions) {
        calls << url;
        // Thrown before a promise exists, so the caller gets an exception instead of a future and
        // nothing is added to pending.
        if (throwNext)
            throw std::runtime_error("the analysis broke down");
        auto promise = std::make_shared<QPromise<Result<VideoInfo>>>();
        promise->start();
        // The list keeps the promise alive: a QPromise destroyed before it finishes cancels its
        // future.
        pending << promise;
        return promise->future();
    }};
    // Settles the oldest open analysis. The promise leaves the list before it finishes, so code
    // resumed by the result finds the list already up to date. A failed assertion here ends this
    // helper, not the calling test.
    void answer(Result<VideoInfo> result)
    {
        ASSERT_FALSE(pending.isEmpty());
        const std::shared_ptr<QPromise<Result<VideoInfo>>> promise = pending.takeFirst();
        promise->addResult(std::move(result));
        promise->finish();
    }
    // The task runs at once up to its first suspension, so a test can look at the extracting state
    // before it answers. The returned task must be kept until then.
    QCoro::Task<bool> start(const QString& url, ExtractionOwner owner = ExtractionOwner::home)
    {
        return notifier.startExtraction(ExtractionStartRequest{.url = url, .owner = owner});
    }

    QStringList calls;
    QList<std::shared_ptr<QPromise<Result<VideoInfo>>>> pending;
    bool throwNext = false;
};

const QString kLink = QStringLiteral("https://media.test/watch/1");

TEST_F(ExtractionNotifierTest, ARequestRunsFromClaimToHandOffAndRefusesOthersMeanwhile)
{
    // The 7 names a download that already exists. It becomes the baseline that the hand-off at the
    // end is measured against.
    ASSERT_TRUE(notifier.tryBeginRequest(kLink, {.title = QStringLiteral("Copied title")}, {7}));
    EXPECT_TRUE(notifier.state().isResolvingRequest);
    const quint64 claimed = notifier.requestGeneration();
    // A claim is recognised by link and generation together. A trailing slash makes no difference
    // to the link, but a generation one higher does not match.
    EXPECT_TRUE(notifier.isRequestActive(QStringLiteral("https://media.test/watch/1/"), claimed));
    EXPECT_FALSE(notifier.isRequestActive(kLink, claimed + 1));
    EXPECT_FALSE(notifier.tryBeginRequest(QStringLiteral("https://other.test/a"), {}));
    // Another link while one is claimed is refused without touching the claim.
    EXPECT_FALSE(awaitTask(start(QStringLiteral("https://other.test/a"))));
    // The refusal came before the analysis function was reached.
    EXPECT_TRUE(calls.isEmpty());

    // The claimed link written differently continues the claim with its provisional values.
    QCoro::Task<bool> running = start(QStringLiteral("https://media.test/watch/1/"));
    EXPECT_TRUE(notifier.state().isExtracting);
    EXPECT_EQ(notifier.state().provisionalTitle, QStringLiteral("Copied title"));
    EXPECT_EQ(notifier.state().baselineDownloadIds, QSet<qint64>{7});
    // The claim no longer resolves, so its caller's finish undoes nothing.
    notifier.finishRequest(kLink, claimed);
    EXPECT_TRUE(notifier.state().isExtracting);

    answer(Result<VideoInfo>::success(analysed(kLink, QStringLiteral("Analysed title"))));
    // A QCoro task can be moved but not copied, hence the move into the await.
    EXPECT_TRUE(awaitTask(std::move(running)));
    const ExtractionState waiting = notifier.state();
    EXPECT_FALSE(waiting.isExtracting);
    EXPECT_TRUE(waiting.isAwaitingHandoff);
    ASSERT_TRUE(waiting.pendingVideoInfo);
    EXPECT_EQ(waiting.provisionalTitle, QStringLiteral("Analysed title"));
    // A result waiting for the user's decision is not given up for a new request.
    EXPECT_FALSE(notifier.tryBeginRequest(QStringLiteral("https://other.test/b"), {}));
    EXPECT_EQ(notifier.state(), waiting);

    // The download that existed before the request does not end the hand-off; the new one does.
    notifier.completeDecision(true, {download(7, kLink)});
    EXPECT_TRUE(notifier.state().isAwaitingHandoff);
    EXPECT_FALSE(notifier.state().pendingVideoInfo);
    // Download 8 is matched by its sourceUrl, since its own address is on another host. It is not
    // in the baseline, so the request ends.
    notifier.completeHandoffIfMaterialized({download(7, kLink), download(8, QStringLiteral("https://cdn.test/x"), kLink)});
    EXPECT_EQ(notifier.state(), ExtractionState::idle());
}

TEST_F(ExtractionNotifierTest, ADownloadListedBeforeItsDecisionEndsLeavesTheRequestIdle)
{
    ASSERT_TRUE(notifier.tryBeginRequest(kLink, {}));
    QCoro::Task<bool> running = start(kLink);
    answer(Result<VideoInfo>::success(analysed(kLink)));
    ASSERT_TRUE(awaitTask(std::move(running)));
    // Takes the result out for the decision, as a caller does before it creates the download.
    ASSERT_TRUE(notifier.consumePendingResult());
    // The queue lists the new download while the decision that made it is still running.
    notifier.completeHandoffIfMaterialized({download(3, kLink)});
    EXPECT_EQ(notifier.state(), ExtractionState::idle());
    // The decision reports back after the hand-off has already ended. Neither answer may revive
    // the request, or it would wait for a download that has already been seen.
    for (const bool accepted : {true, false}) {
        notifier.completeDecision(accepted, {download(3, kLink)});
        EXPECT_EQ(notifier.state(), ExtractionState::idle());
    }
    // The same holds for a recorded failure: on an idle request, row 4 must not become something
    // to wait for.
    notifier.completeRecordedFailure(4, {});
    EXPECT_EQ(notifier.state(), ExtractionState::idle());
    EXPECT_TRUE(notifier.tryBeginRequest(QStringLiteral("https://other.test/next"), {}));
}

TEST_F(ExtractionNotifierTest, ALateResultOfACancelledRequestIsDropped)
{
    // No claim comes first here; starting from idle is allowed and makes the request itself.
    QCoro::Task<bool> running = start(kLink);
    // Read after the start, so the difference below comes from the cancel alone.
    const quint64 before = notifier.requestGeneration();
    notifier.cancelExtraction();
    EXPECT_EQ(notifier.state(), ExtractionState::idle());
    EXPECT_EQ(notifier.requestGeneration(), before + 1);
    // The cancel does not stop the analysis, which still delivers. The generation has moved on by
    // then, so the result is dropped and the task answers false.
    answer(Result<VideoInfo>::success(analysed(kLink)));
    EXPECT_FALSE(awaitTask(std::move(running)));
    EXPECT_EQ(notifier.state(), ExtractionState::idle());
}

TEST_F(ExtractionNotifierTest, FailuresWaitForTheirRecordOnlyWhenTheHomeScreenOwnsThem)
{
    QCoro::Task<bool> home = start(kLink);
    answer(Result<VideoInfo>::failure(AppException::network(QStringLiteral("Could not reach the site"))));
    EXPECT_FALSE(awaitTask(std::move(home)));
    // A failed home request stays busy: it waits for the failure to show up as a row in the
    // download list.
    EXPECT_TRUE(notifier.state().isAwaitingHandoff);
    EXPECT_EQ(notifier.state().error, QStringLiteral("Could not reach the site"));
    notifier.clearError();
    EXPECT_TRUE(notifier.state().isAwaitingHandoff) << "the hand-off wait outlives the error";
    EXPECT_FALSE(notifier.state().error);
    // The failure recorded as row 12: the hand-off ends once that row is in the list.
    notifier.completeRecordedFailure(12, {});
    EXPECT_EQ(notifier.state().expectedDownloadId, 12);
    // The row has an unrelated link, which shows that the expected id alone is enough to end the
    // wait.
    notifier.completeHandoffIfMaterialized({download(12, QStringLiteral("https://elsewhere.test/"))});
    EXPECT_EQ(notifier.state(), ExtractionState::idle());

    QCoro::Task<bool> browser = start(kLink, ExtractionOwner::browser);
    answer(Result<VideoInfo>::failure(AppException::network(QStringLiteral("Could not reach the site"))));
    EXPECT_FALSE(awaitTask(std::move(browser)));
    // A browser request has no row to wait for, so it frees the notifier at once. The link stays
    // in the state, and a new claim is accepted.
    EXPECT_FALSE(notifier.state().isBusy());
    EXPECT_EQ(notifier.state().url, kLink);
    EXPECT_TRUE(notifier.tryBeginRequest(QStringLiteral("https://other.test/c"), {}));
}

TEST_F(ExtractionNotifierTest, AnAnalysisThatThrowsIsLoggedWithItsErrorAndStoredLikeAFailure)
{
    // The fixture has no environment of its own, so this test makes one before anything is logged.
    TempEnvironment env;
    throwNext = true;
    // The exception must not come out of the awaited task: the caller sees false, as with an
    // ordinary failure, and the message goes into the state.
    EXPECT_FALSE(awaitTask(start(kLink)));
    EXPECT_EQ(notifier.state().error, QStringLiteral("the analysis broke down"));
    EXPECT_TRUE(notifier.state().isAwaitingHandoff);
    EXPECT_FALSE(notifier.state().isExtracting);
    // The line names the event; the error stands in the block above it, with the stack.
    const QStringList lines = appLogger().getRecentLogs(50).split(QLatin1Char('\n'));
    const auto line = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains(QStringLiteral("[Extraction] Unexpected error"));
    });
    // Checked before the iterator is used, because the lines below read through it.
    ASSERT_NE(line, lines.end()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(line->endsWith(QStringLiteral("❌ [Extraction] Unexpected error"))) << line->toStdString();
    // Searches from the start up to the event line and no further, so the error text must stand
    // above it.
    EXPECT_TRUE(std::any_of(lines.begin(), line, [](const QString& l) {
        return l.endsWith(QStringLiteral("│ the analysis broke down"));
    })) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ExtractionNotifierTest, ProvisionalMetadataIsRefinedNeverErased)
{
    ASSERT_TRUE(notifier.tryBeginRequest(kLink, {.thumbnail = QStringLiteral("https://img.test/1.jpg")}));
    // Blank text counts as no value: it neither erases the thumbnail nor sets a title.
    notifier.updateProvisionalMetadata(kLink, {.thumbnail = QStringLiteral("  "), .title = QStringLiteral(" ")});
    EXPECT_EQ(notifier.state().provisionalThumbnail, QStringLiteral("https://img.test/1.jpg"));
    EXPECT_FALSE(notifier.state().provisionalTitle);
    // With the last argument true, values already present are kept and gaps are filled. The second
    // thumbnail is ignored, while the missing title is taken, with its spaces trimmed.
    notifier.updateProvisionalMetadata(
        kLink, {.thumbnail = QStringLiteral("https://img.test/2.jpg"), .title = QStringLiteral(" Title ")}, true);
    EXPECT_EQ(notifier.state().provisionalThumbnail, QStringLiteral("https://img.test/1.jpg"));
    EXPECT_EQ(notifier.state().provisionalTitle, QStringLiteral("Title"));
    // Metadata that arrives for another link must not end up on the current request.
    notifier.updateProvisionalMetadata(QStringLiteral("https://other.test/"), {.uploader = QStringLiteral("Someone")});
    EXPECT_FALSE(notifier.state().provisionalUploader);
}

// ---- the history ----------------------------------------------------------------------------------

class ExtractionHistoryTest : public TempEnvTest {
protected:
    // Builds the history over a cache file and a file folder at fixed paths, so a second call
    // starts from what the first one left on disk. The clock functions capture the fixture, which
    // therefore has to outlive the notifier.
    std::unique_ptr<ExtractionHistoryNotifier> make()
    {
        auto cache = std::make_shared<ExtractionCache>(
            std::make_shared<ExtractionCacheFileStore>(env.path(QStringLiteral("cache.json"))),
            [this] { return clock->now(); });
        auto files = std::make_shared<ExtractionCacheService>(env.path(QStringLiteral("files")),
                                                              ExtractionCacheService::kDefaultMaxAgeSecs,
                                                              ExtractionCacheService::kDefaultSizeCap,
                                                              [this] { return clock->now(); });
        auto history = std::make_unique<ExtractionHistoryNotifier>(
            cache,
            [this](VideoInfo) -> QCoro::Task<bool> {
                // Three outcomes from one optional: true, false, or empty for a check that breaks.
                // The exception is held by the coroutine and reaches whoever awaits it.
                if (!youTubeCheck)
                    throw Exception(QStringLiteral("policy unavailable"));
                co_return *youTubeCheck;
            },
            files);
        // The stored entries are loaded before the test gets the notifier.
        awaitTask(history->ensureInitialized());
        return history;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::optional<bool> youTubeCheck = true;
};

TEST_F(ExtractionHistoryTest, ACopiedLinkStaysPendingUntilItsDownloadExistsEvenAfterAnalysis)
{
    std::unique_ptr<ExtractionHistoryNotifier> history = make();
    // A link of nothing but spaces is ignored. The next one is trimmed, so copying it again
    // without the spaces adds no second entry.
    awaitTask(history->rememberClipboardUrl(QStringLiteral("   ")));
    EXPECT_TRUE(history->state().isEmpty());
    awaitTask(history->rememberClipboardUrl(QStringLiteral(" https://www.site.test/a/b/c ")));
    awaitTask(history->rememberClipboardUrl(QStringLiteral("https://www.site.test/a/b/c")));
    ASSERT_EQ(history->state().size(), 1);
    EXPECT_EQ(history->state()[0].videoInfo.title, QStringLiteral("site.test/a/b"));
    EXPECT_EQ(history->state()[0].videoInfo.downloadMethod, QStringLiteral("clipboard"));

    awaitTask(history->addExtraction(QStringLiteral("https://www.site.test/a/b/c"), analysed("https://www.site.test/a/b/c")));
    ASSERT_EQ(history->state().size(), 1);
    EXPECT_EQ(history->state()[0].videoInfo.downloadMethod, QStringLiteral("clipboard")) << "the clipboard mark stays";
    EXPECT_EQ(history->state()[0].videoInfo.title, QStringLiteral("Clip"));

    const QList<CacheEntry> clipboard = clipboardExtractionHistoryEntries(history->state());
    ASSERT_EQ(clipboard.size(), 1);
    // With no downloads to compare against, the entry is still pending.
    EXPECT_EQ(pendingExtractionHistoryEntries(clipboard, {}).size(), 1);
    const DownloadUrlIdentityIndex downloaded =
        DownloadUrlIdentityIndex::fromDownloads({download(1, QStringLiteral("https://cdn.test/f.mp4"), "https://site.test/a/b/c")});
    EXPECT_TRUE(pendingExtractionHistoryEntries(clipboard, downloaded).isEmpty());
    EXPECT_EQ(downloaded, DownloadUrlIdentityIndex::fromDownloads(
                              {download(9, QStringLiteral("https://cdn.test/f.mp4"), "https://site.test/a/b/c")}))
        << "other ids with the same links make an equal index";

    awaitTask(history->keepItemAfterDownload(QStringLiteral("https://www.site.test/a/b/c")));
    // The keep flag outweighs the download: the entry is listed again although the index still
    // contains its link.
    EXPECT_EQ(pendingExtractionHistoryEntries(clipboardExtractionHistoryEntries(history->state()), downloaded).size(), 1);
}

TEST_F(ExtractionHistoryTest, ClipboardTitlesOfLinks)
{
    // YouTube keeps the v parameter and loses t. A bare host loses its slash, empty path parts are
    // skipped, at most two parts are shown, and text that is no link stays unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.youtube.com/watch?v=abc123&t=4", "youtube.com/watch?v=abc123"},
        {"https://site.test/", "site.test"},
        {"https://site.test/one//two/three", "site.test/one/two"},
        {"not a link", "not a link"},
    };
    for (const auto& [url, title] : cases)
        EXPECT_EQ(clipboardTitleOf(QString::fromUtf8(url)), QString::fromUtf8(title)) << url;
}

TEST_F(ExtractionHistoryTest, OnlyReusableResultsAreServedFromMemoryOrDisk)
{
    const QString link = QStringLiteral("https://site.test/v/1");
    {
        // A result on disk from an earlier run, no longer in memory.
        std::unique_ptr<ExtractionHistoryNotifier> earlier = make();
        awaitTask(earlier->addExtraction(link, analysed(link, QStringLiteral("On disk"))));
        // The file need not exist yet when the call above returns, so the test polls the folder
        // for up to five seconds. The entry is removed from memory only after that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(env.path(QStringLiteral("files"))).entryList(QDir::Files).size() == 1; }, 5000));
        // The removal empties the history but leaves the file on disk, which the lookup further
        // down depends on.
        ASSERT_TRUE(awaitTask(earlier->removeItem(link)));
        EXPECT_TRUE(earlier->state().isEmpty());
    }
    std::unique_ptr<ExtractionHistoryNotifier> history = make();
    // A memory entry without media is no answer: the disk's result is, and moves into memory.
    VideoInfo empty = analysed(link, QStringLiteral("No media"));
    empty.availableQualities.clear();
    // The result without media takes the place in memory but must not overwrite the good file on
    // disk.
    awaitTask(history->addExtraction(link, empty));
    const std::optional<VideoInfo> hit = awaitTask(history->getCachedAsync(link));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->title, QStringLiteral("On disk"));
    // The disk result replaced the empty entry under the same link instead of being added next to
    // it.
    ASSERT_EQ(history->state().size(), 1);
    EXPECT_EQ(history->state()[0].videoInfo.title, QStringLiteral("On disk"));

    // A YouTube result counts only when the current first attempt made it.
    const QString youtube = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    VideoInfo fromYouTube = analysed(youtube);
    // The helper sets "generic", which would leave the YouTube check out of play.
    fromYouTube.platform = QStringLiteral("youtube");
    awaitTask(history->addExtraction(youtube, fromYouTube));
    EXPECT_TRUE(awaitTask(history->getCachedAsync(youtube)));
    // The clock stands still and the entry is unchanged, so the check alone turns the hit into a
    // miss.
    youTubeCheck = false;
    EXPECT_FALSE(awaitTask(history->getCachedAsync(youtube)));
    youTubeCheck.reset();
    EXPECT_FALSE(awaitTask(history->getCachedAsync(youtube))) << "a failing check means analyse again";
}

TEST(ExtractionHistoryRules, DownloadableMediaAndTheKeepSwitch)
{
    VideoInfo gallery;
    // One item without resources, then a resource with a blank link: neither can be downloaded. A
    // single usable link among the resources is enough, even next to the blank one.
    gallery.galleryItems = QList<GalleryItem>{GalleryItem{}};
    EXPECT_FALSE(hasDownloadableExtractionMedia(gallery));
    (*gallery.galleryItems)[0].resources = {Resource{.encryptedUrl = QStringLiteral("  ")}};
    EXPECT_FALSE(hasDownloadableExtractionMedia(gallery));
    (*gallery.galleryItems)[0].resources << Resource{.encryptedUrl = QStringLiteral("https://img.test/1.jpg")};
    EXPECT_TRUE(hasDownloadableExtractionMedia(gallery));
    EXPECT_FALSE(hasDownloadableExtractionMedia(VideoInfo{}));

    TempEnvironment env;
    auto preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("preferences.json")));
    PendingClipboardKeepAfterDownloadNotifier keep(preferences);
    EXPECT_FALSE(keep.state());
    keep.setKeepAfterDownload(false);
    // Looks for the key itself, because a stored false and a missing key would both read as off.
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("pending_clipboard_keep_after_download")))
        << "the current value writes nothing";
    keep.setKeepAfterDownload(true);
    EXPECT_EQ(preferences->getBool(QStringLiteral("pending_clipboard_keep_after_download")), true);
    // A second notifier over the same preferences starts switched on, so the value comes from the
    // store and not from the first object.
    EXPECT_TRUE(PendingClipboardKeepAfterDownloadNotifier(preferences).state());
}

} // namespace

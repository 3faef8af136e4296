// The popup's background downloads: which requests it starts and which it leaves to the home
// screen, what the popup hears, the serial order of requests, and the one final answer per popup
// operation that the tracker gives over successive download lists.
#include "core/l10n/localization.h"
#include "features/floating_capture/presentation/capture_download_coordinator.h"
#include "features/vault/domain/entities/vault_download_destination.h"
#include "support/await.h"
#include "support/shown_english_words.h"

#include <QCoroTimer>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using tarvo::test::awaitTask;

// The same two constants go into each update and into the expected answers, so the tracker tests
// need no loaded language.
const QString kCancelled = QStringLiteral("Cancelled");
const QString kStartFailed = QStringLiteral("Could not start");

// The name comes from the id: row 7 is clip-7.mp4 in /tmp/saved, so its completed answer must
// carry /tmp/saved/clip-7.mp4. The link is the same for each row, so rows differ only in id,
// status and error.
DownloadEntity downloadRow(qint64 id, DownloadStatus status, std::optional<QString> error = std::nullopt)
{
    DownloadEntity d;
    d.id = id;
    d.url = QStringLiteral("https://vimeo.com/1");
    d.filename = QStringLiteral("clip-%1.mp4").arg(id);
    d.savePath = QStringLiteral("/tmp/saved");
    d.status = status;
    d.errorMessage = std::move(error);
    return d;
}

// Plays one change of the download list. The caller supplies both sides, because the tracker's
// answer can depend on a row that is in `previous` but gone from `next`. Without `pending` an
// empty function is passed, meaning that no retry is being waited for.
QList<PopupActionResult> step(CaptureOperationTracker& tracker, const DownloadList& previous, const DownloadList& next,
                              std::function<bool(qint64)> pending = {})
{
    return tracker.update(previous, next, kCancelled, kStartFailed, pending);
}

// Optional, because a download can also be registered without an operation id. `seal` and
// `startFailed` take the plain string, hence `*kOp` in those calls.
const std::optional<QString> kOp = QStringLiteral("op-1");
const std::optional<QString> kUrl = QStringLiteral("https://vimeo.com/1");

// Registering alone is enough here: without `begin` there is nothing to seal, and the operation
// closes with its only download.
TEST(CaptureOperationTracker, ARegisteredDownloadGivesOneCompletedAnswerAndIsForgotten)
{
    CaptureOperationTracker tracker;
    tracker.registerDownload(7, kOp, kUrl);
    // Not in the list yet, nor before: the operation stays open.
    EXPECT_TRUE(step(tracker, {}, {}).isEmpty());
    EXPECT_TRUE(step(tracker, {}, {downloadRow(7, DownloadStatus::downloading)}).isEmpty());
    // The answer comes on the step from downloading to completed, and its file name and path are
    // taken from the row.
    const QList<PopupActionResult> done =
        step(tracker, {downloadRow(7, DownloadStatus::downloading)}, {downloadRow(7, DownloadStatus::completed)});
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0], PopupActionResult::completed(kOp, kUrl, QStringLiteral("clip-7.mp4"), QStringLiteral("/tmp/saved/clip-7.mp4")));
    // The completed row stays in the list on later updates, so the tracker must drop the operation
    // once it has answered, or the popup would hear the same result again.
    EXPECT_TRUE(step(tracker, {downloadRow(7, DownloadStatus::completed)}, {downloadRow(7, DownloadStatus::completed)}).isEmpty());
    EXPECT_EQ(tracker.operationCount(), 0);
}

// `begin` opens an operation that may still gain downloads, so a finished first download must not
// answer for the whole set. `seal` says that no more will come.
TEST(CaptureOperationTracker, AnUnsealedOperationWaitsForItsSeal)
{
    CaptureOperationTracker tracker;
    tracker.begin(kOp, kUrl);
    tracker.registerDownload(1, kOp, kUrl);
    const DownloadList done{downloadRow(1, DownloadStatus::completed)};
    EXPECT_TRUE(step(tracker, {}, done).isEmpty());
    tracker.seal(*kOp);
    // The list is the same on both sides: the answer depends on the rows' present state and the
    // seal, not on a status change in this very update. A download that finishes before the seal
    // is therefore not lost.
    EXPECT_EQ(step(tracker, done, done).size(), 1);
}

// A single failure gives its message bare, while several downloads under one operation get a count
// of failures over the total in front. Start failures count in both numbers although they never
// have a row.
TEST(CaptureOperationTracker, FinalAnswersOfFailedCancelledAndVanishedDownloads)
{
    const QString login = QStringLiteral("loginRequired:Sign in to confirm");
    struct Case {
        const char* name;
        QList<DownloadEntity> rows;
        int startFailures;
        PopupActionResult expected;
    };
    // Two start failures and no rows read "2/2: "; one failed row beside a completed one reads
    // "1/2: ". A login failure becomes a sign-in request only when it stands alone; in the mixed
    // case it is an ordinary failure whose code is the part of the message before the colon. A
    // failed row without a message falls back to the start-failure text and the code "unknown",
    // while a cancelled one carries no code.
    const QList<Case> cases{
        {"two start failures", {}, 2,
         PopupActionResult::failed(kOp, kUrl, QStringLiteral("2/2: ") + kStartFailed, QStringLiteral("unknown"))},
        {"one login failure", {downloadRow(1, DownloadStatus::failed, login)}, 0, PopupActionResult::authRequired(kOp, kUrl)},
        {"login failure beside a completed one",
         {downloadRow(1, DownloadStatus::failed, login), downloadRow(2, DownloadStatus::completed)}, 0,
         PopupActionResult::failed(kOp, kUrl, QStringLiteral("1/2: ") + login, QStringLiteral("loginRequired"))},
        {"cancelled", {downloadRow(1, DownloadStatus::cancelled)}, 0, PopupActionResult::failed(kOp, kUrl, kCancelled)},
        {"failed without a message", {downloadRow(1, DownloadStatus::failed)}, 0,
         PopupActionResult::failed(kOp, kUrl, kStartFailed, QStringLiteral("unknown"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tracker for each case, since they all use the same operation id and would
        // otherwise add to each other's counts.
        CaptureOperationTracker tracker;
        tracker.begin(kOp, kUrl);
        for (const DownloadEntity& row : c.rows)
            tracker.registerDownload(row.id, kOp, kUrl);
        for (int i = 0; i < c.startFailures; ++i)
            tracker.startFailed(*kOp);
        // Sealed only after every row and start failure is recorded, because the totals in the
        // answer are those of the sealed set.
        tracker.seal(*kOp);
        const QList<PopupActionResult> results = step(tracker, {}, DownloadList(c.rows));
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0], c.expected);
    }

    // Deleted from the list while downloading: cancelled, without an error code.
    CaptureOperationTracker tracker;
    tracker.registerDownload(3, kOp, kUrl);
    EXPECT_TRUE(step(tracker, {}, {downloadRow(3, DownloadStatus::downloading)}).isEmpty());
    // The row has to be in `previous`: an id that is missing from both lists is merely not listed
    // yet and stays open, as the first test shows, whereas one that leaves the list is taken as
    // cancelled.
    const QList<PopupActionResult> gone = step(tracker, {downloadRow(3, DownloadStatus::downloading)}, {});
    ASSERT_EQ(gone.size(), 1);
    EXPECT_EQ(gone[0], PopupActionResult::failed(kOp, kUrl, kCancelled));
}

// While `pending` says yes for a download, its failed row is not final. Once the retry has run,
// the operation answers with the retry's outcome, so the popup never hears of the first failure.
TEST(CaptureOperationTracker, APendingRetryKeepsTheOperationOpenAndASuppressedOneEndsSilently)
{
    CaptureOperationTracker tracker;
    tracker.registerDownload(4, kOp, kUrl);
    bool retrying = true;
    // Captures by reference, so that clearing `retrying` below changes what the same function
    // answers on the next update.
    const auto pending = [&](qint64) { return retrying; };
    EXPECT_TRUE(step(tracker, {}, {downloadRow(4, DownloadStatus::failed, QStringLiteral("network:reset"))}, pending).isEmpty());
    retrying = false;
    const QList<PopupActionResult> done =
        step(tracker, {downloadRow(4, DownloadStatus::failed)}, {downloadRow(4, DownloadStatus::completed)}, pending);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].kind, PopupActionResult::Kind::completed);

    // The last argument suppresses the answer and no operation id is given. The entry must still
    // be removed when the download completes, which the count of 0 checks, or silent downloads
    // would pile up in the tracker.
    tracker.registerDownload(5, std::nullopt, kUrl, true);
    EXPECT_TRUE(step(tracker, {}, {downloadRow(5, DownloadStatus::completed)}).isEmpty());
    EXPECT_EQ(tracker.operationCount(), 0);
}

// ---- the coordinator over recorded services

Quality videoQuality(const QString& id, int height = 720)
{
    // The id is stored as the quality's `encryptedUrl`, the field by which the tests below
    // recognise which quality was chosen.
    Quality q;
    q.encryptedUrl = id;
    q.qualityText = QStringLiteral("%1p").arg(height);
    q.mediaType = MediaType::video;
    return q;
}

// `order` mixes analyses and popup answers in one list, because the separate lists cannot show
// which came first. Assigning `{}` to the whole record between scenarios also restarts the row
// ids, which are counted from `started`.
struct Recorded {
    QStringList analysed;
    QList<CaptureSelection> started;
    QList<PopupActionResult> sent;
    QStringList released;
    QStringList order;
};

// Gives the coordinator stub services that read the fixture's fields whenever they are called, so
// a test can change the media, the preset or the failure after the coordinator is built. The stubs
// hold `this`; the tests keep their coordinators as locals, which end before the fixture does.
class CoordinatorTest : public ::testing::Test {
protected:
    CaptureDownloadServices services()
    {
        CaptureDownloadServices s;
        s.analyse = [this](QString url, std::optional<QString>) -> QCoro::Task<Result<VideoInfo>> {
            log.analysed << url;
            log.order << QStringLiteral("analyse ") + url;
            // Waits on a real timer so that the coroutine suspends and the test can queue another
            // request in the meantime. With 0 the analysis finishes without suspending.
            if (analysisDelayMs > 0) {
                QTimer timer;
                timer.start(analysisDelayMs);
                co_await timer;
            }
            if (analysisError)
                co_return Result<VideoInfo>::failure(Exception(*analysisError));
            VideoInfo result = info;
            result.url = url;
            co_return Result<VideoInfo>::success(result);
        };
        s.activePreset = [this] { return active; };
        s.configFromPreset = [](const FormatPresetExtended& preset, const Quality& quality) {
            DownloadConfig config;
            config.selectedQualities = {quality};
            // Hands the preset's folder on unchanged, even when it is the vault marker, so the
            // vault test can tell whether the coordinator takes it out again.
            config.savePathOverride = preset.saveLocation;
            return config;
        };
        s.start = [this](VideoInfo, CaptureSelection selection, std::optional<QString>) -> QCoro::Task<CaptureStartOutcome> {
            // Recorded before the failure check, so `started` counts attempted starts, including
            // those that fail.
            log.started << selection;
            if (startFailsSilently)
                co_return CaptureStartOutcome{Result<DownloadEntity>::failure(std::shared_ptr<const Exception>()), std::nullopt};
            // The selection is already in the list, so the first start gets id 40 + 1 = 41 and the
            // file name clip-41.mp4.
            DownloadEntity row = downloadRow(40 + log.started.size(), DownloadStatus::downloading);
            co_return CaptureStartOutcome{Result<DownloadEntity>::success(row), std::nullopt};
        };
        s.sendToPopup = [this](PopupActionResult result) -> QCoro::Task<> {
            log.order << QStringLiteral("sent ") + result.sourceUrl.value_or(QString());
            log.sent << result;
            co_return;
        };
        s.releaseRetry = [this](QString url) { log.released << url; };
        return s;
    }
    // The link goes in exactly as given, spaces included, so that a test can compare what the
    // popup gets back with what it sent.
    CaptureDownloadRequest request(const QString& url, std::optional<QString> operation = QStringLiteral("op"))
    {
        CaptureDownloadRequest r;
        r.operationId = std::move(operation);
        r.preview.rawUrl = url;
        r.requestedAt = QDateTime::currentDateTimeUtc();
        return r;
    }
    // True means that the coordinator dealt with the request, even if only by reporting a failure;
    // false means that the home screen has to take it over.
    bool run(CaptureDownloadCoordinator& coordinator, const CaptureDownloadRequest& r)
    {
        return awaitTask(coordinator.tryStartDirectDownload(r, std::nullopt));
    }

    VideoInfo info;
    // The flag is manual mode, off by default, so a test uses the preset unless it says otherwise.
    CapturePresetSnapshot active{FormatPresetExtended{}, false};
    std::optional<QString> analysisError;
    int analysisDelayMs = 0;
    bool startFailsSilently = false;
    Recorded log;
};

// Each block builds its own coordinator and starts from an empty log. A started link is not
// released, while a refused link and a failed analysis both release theirs.
TEST_F(CoordinatorTest, WhatIsStartedWhatIsLeftToTheHomeScreenAndWhatThePopupHears)
{
    // A single quality leaves nothing to choose, so the outcomes below turn on the link and the
    // services alone.
    info.availableQualities = {videoQuality(QStringLiteral("a"))};
    {
        // Spaces around the link: analysed without them, answered with them.
        CaptureDownloadCoordinator coordinator(services());
        EXPECT_TRUE(run(coordinator, request(QStringLiteral("  https://vimeo.com/5 "))));
        EXPECT_EQ(log.analysed, QStringList{QStringLiteral("https://vimeo.com/5")});
        ASSERT_EQ(log.sent.size(), 1);
        EXPECT_EQ(log.sent[0], PopupActionResult::started(QStringLiteral("op"), QStringLiteral("  https://vimeo.com/5 "),
                                                          QStringLiteral("clip-41.mp4")));
        EXPECT_TRUE(log.released.isEmpty());
    }
    log = {};
    {
        // Not a downloadable link: refused at once, without an analysis, and offered again later;
        // the popup reads why in the user's language.
        const auto unloaded = qScopeGuard([] { Localization::instance().unload(); });
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        CaptureDownloadCoordinator english(services());
        EXPECT_TRUE(run(english, request(QStringLiteral("ftp://vimeo.com/5"))));
        ASSERT_EQ(log.sent.size(), 1);
        EXPECT_EQ(log.sent[0].message, QStringLiteral("Invalid download URL."));
        log = {};
        // Switching the language and running the same link again shows that the message is looked
        // up from the loaded texts. The check for English words would also catch an entry left
        // untranslated, which the comparison with `l10n` alone would let through.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
        CaptureDownloadCoordinator coordinator(services());
        EXPECT_TRUE(run(coordinator, request(QStringLiteral("ftp://vimeo.com/5"))));
        EXPECT_TRUE(log.analysed.isEmpty());
        ASSERT_EQ(log.sent.size(), 1);
        EXPECT_EQ(log.sent[0], PopupActionResult::failed(QStringLiteral("op"), QStringLiteral("ftp://vimeo.com/5"),
                                                         l10n(QStringLiteral("floatingCapture.invalidDownloadUrl"))));
        EXPECT_EQ(tarvo::test::englishWordsIn(log.sent[0].message), QStringList());
        // Released under the raw link, since that is what the popup offered.
        EXPECT_EQ(log.released, QStringList{QStringLiteral("ftp://vimeo.com/5")});
    }
    log = {};
    {
        // TikTok goes to the home screen's profile-aware road; the popup hears nothing.
        CaptureDownloadCoordinator coordinator(services());
        // False together with an empty log matters here: had the popup been answered as well, the
        // request would be handled twice.
        EXPECT_FALSE(run(coordinator, request(QStringLiteral("https://www.tiktok.com/@a/video/123"))));
        EXPECT_TRUE(log.sent.isEmpty());
        EXPECT_TRUE(log.started.isEmpty());
    }
    log = {};
    {
        // A start that failed without saying why still tells the popup it failed.
        startFailsSilently = true;
        // Set up before the load, so that the texts are unloaded even when an ASSERT leaves the
        // test early. Otherwise the English texts would stay loaded for later tests.
        const auto unloaded = qScopeGuard([] { Localization::instance().unload(); });
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        CaptureDownloadCoordinator coordinator(services());
        EXPECT_TRUE(run(coordinator, request(QStringLiteral("https://vimeo.com/7"))));
        ASSERT_EQ(log.sent.size(), 1);
        EXPECT_EQ(log.sent[0], PopupActionResult::failed(QStringLiteral("op"), QStringLiteral("https://vimeo.com/7"),
                                                         QStringLiteral("Download failed.")));
        // The fixture's switches outlive the block, unlike the coordinator, so they are put back
        // by hand.
        startFailsSilently = false;
    }
    log = {};
    {
        // A failure that needs a sign-in asks for it.
        analysisError = QStringLiteral("ERROR: [vimeo] 6: Login required: use --cookies");
        CaptureDownloadCoordinator coordinator(services());
        EXPECT_TRUE(run(coordinator, request(QStringLiteral("https://vimeo.com/6"))));
        ASSERT_EQ(log.sent.size(), 1);
        // The tool's raw error text is enough to be recognised as a login problem; the answer's
        // kind changes from failed to a request to sign in.
        EXPECT_EQ(log.sent[0].kind, PopupActionResult::Kind::authRequired);
        EXPECT_EQ(log.released, QStringList{QStringLiteral("https://vimeo.com/6")});
        analysisError.reset();
    }
}

// The first half calls `selectDownload` directly with a snapshot, without analysis or popup. The
// vault part needs the whole road, because the folder passes through the config that the preset
// produces.
TEST_F(CoordinatorTest, SelectionByManualModeGalleryPresetAndVault)
{
    CaptureDownloadCoordinator coordinator(services());
    const CapturePresetSnapshot manual{FormatPresetExtended{}, true};
    VideoInfo one;
    one.url = QStringLiteral("https://vimeo.com/1");
    one.availableQualities = {videoQuality(QStringLiteral("a"))};
    // Manual mode, one quality: the settings' defaults (no config).
    const std::optional<CaptureSelection> single = coordinator.selectDownload(one, manual);
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->config);
    // Manual mode, several qualities: only the user can choose.
    VideoInfo several = one;
    several.availableQualities = {videoQuality(QStringLiteral("a"), 1080), videoQuality(QStringLiteral("b"), 480)};
    EXPECT_FALSE(coordinator.selectDownload(several, manual));
    // A gallery of images only: its all-images entry, even in manual mode.
    VideoInfo gallery = one;
    // Three things make this the gallery case: the download method, image qualities only, and an
    // entry whose id starts with "gallerydl:all:". That entry stands last in the list, so picking
    // the first quality would fail the check.
    gallery.downloadMethod = QStringLiteral("gallerydl");
    Quality image = videoQuality(QStringLiteral("gallerydl:1"));
    image.mediaType = MediaType::image;
    Quality all = image;
    all.encryptedUrl = QStringLiteral("gallerydl:all:3");
    gallery.availableQualities = {image, all};
    const std::optional<CaptureSelection> images = coordinator.selectDownload(gallery, manual);
    ASSERT_TRUE(images);
    EXPECT_EQ(images->quality.encryptedUrl, QStringLiteral("gallerydl:all:3"));

    // A preset whose folder is the vault: the popup's download goes into the default folder.
    info.availableQualities = one.availableQualities;
    active.preset.saveLocation = VaultDownloadDestination::kMarker;
    EXPECT_TRUE(run(coordinator, request(QStringLiteral("https://vimeo.com/9"))));
    ASSERT_EQ(log.started.size(), 1);
    // The folder can travel in two places, the selection's own location and the config's override.
    // Both must be empty for the default folder to apply; the marker left in either would be used
    // as a path.
    EXPECT_FALSE(log.started[0].saveLocation);
    ASSERT_TRUE(log.started[0].config);
    EXPECT_FALSE(log.started[0].config->savePathOverride);
}

// The 50 ms analysis keeps the first request busy while the second is queued and the preset
// changes between them.
TEST_F(CoordinatorTest, RequestsRunOneAfterAnotherWithThePresetTheyWereQueuedWith)
{
    info.availableQualities = {videoQuality(QStringLiteral("a"), 1080), videoQuality(QStringLiteral("b"), 480)};
    analysisDelayMs = 50;
    CaptureDownloadServices withSaved = services();
    // Always offers the first quality, "a". The second request can therefore start although the
    // media has two qualities, while the first is left to the home screen because manual mode
    // leaves the choice to the user.
    withSaved.savedChoice = [](const VideoInfo& media) {
        return std::optional<CaptureSelection>(CaptureSelection{media.availableQualities.first(), std::nullopt, QStringLiteral("/x")});
    };
    CaptureDownloadCoordinator coordinator(withSaved);
    // The first is queued in manual mode (several qualities: the home screen must choose); the
    // second after the switch to a preset.
    active.manualMode = true;
    // The task runs up to its first wait as soon as it is called, before the next line changes the
    // mode. If the preset were read only after the analysis, this request would see manual mode
    // off, take the saved choice and return true.
    QCoro::Task<bool> first = coordinator.tryStartDirectDownload(request(QStringLiteral("https://vimeo.com/1"), QStringLiteral("a")), std::nullopt);
    active.manualMode = false;
    QCoro::Task<bool> second = coordinator.tryStartDirectDownload(request(QStringLiteral("https://vimeo.com/2"), QStringLiteral("b")), std::nullopt);
    EXPECT_FALSE(awaitTask(std::move(first)));
    EXPECT_TRUE(awaitTask(std::move(second)));
    // The first request leaves no "sent" entry, because a request handed to the home screen is not
    // answered here.
    EXPECT_EQ(log.order, (QStringList{QStringLiteral("analyse https://vimeo.com/1"), QStringLiteral("analyse https://vimeo.com/2"),
                                      QStringLiteral("sent https://vimeo.com/2")}));
    ASSERT_EQ(log.started.size(), 1);
    EXPECT_EQ(log.started[0].quality.encryptedUrl, QStringLiteral("a"));

    // A failing analysis does not block the request after it.
    analysisError = QStringLiteral("boom");
    QCoro::Task<bool> failing = coordinator.tryStartDirectDownload(request(QStringLiteral("https://vimeo.com/3")), std::nullopt);
    analysisError.reset();
    EXPECT_TRUE(awaitTask(std::move(failing)));
    EXPECT_TRUE(run(coordinator, request(QStringLiteral("https://vimeo.com/4"))));
}

// The media has a German track and an en-US one flagged as the original. The policy either writes
// the code of a real track into the config, clears the language, or returns no selection at all so
// that the home screen asks.
TEST_F(CoordinatorTest, TheAudioLanguagePolicy)
{
    VideoInfo media;
    media.availableAudioTracks = {AudioTrack{QStringLiteral("de")}, AudioTrack{QStringLiteral("en-US"), true}};
    const auto with = [](LanguagePreferencePolicy policy, QString preferred, std::optional<AudioTrackFallback> fallback) {
        DownloadConfig config;
        config.audioLanguagePolicy = policy;
        config.preferredAudioLanguage = std::move(preferred);
        config.audioTrackFallback = fallback;
        // A leftover language that matches no track. Each case must replace or clear it, so a
        // policy that did nothing would show up as "xx".
        config.audioLanguage = QStringLiteral("xx");
        return CaptureSelection{videoQuality(QStringLiteral("a")), config, std::nullopt};
    };
    struct Case {
        const char* name;
        CaptureSelection selection;
        bool homeFlow;
        std::optional<QString> language;
    };
    // " EN " is trimmed and compared without regard to case, then matches en-US by its base; the
    // result is the track's own code, not the user's spelling. With "fr" missing, no stated
    // fallback behaves as the original track, `any` clears the language and `block` gives no
    // selection. An empty preference must not match a track by accident, so it falls through to
    // the fallback too.
    const QList<Case> cases{
        {"source default clears it", with(LanguagePreferencePolicy::sourceDefault, "de", {}), false, std::nullopt},
        {"base of a regional code", with(LanguagePreferencePolicy::preferredIfAvailable, " EN ", {}), false, QStringLiteral("en-US")},
        {"missing, original", with(LanguagePreferencePolicy::preferredIfAvailable, "fr", {}), false, QStringLiteral("en-US")},
        {"missing, any", with(LanguagePreferencePolicy::preferredIfAvailable, "fr", AudioTrackFallback::any), false, std::nullopt},
        {"missing, block", with(LanguagePreferencePolicy::preferredIfAvailable, "fr", AudioTrackFallback::block), true, std::nullopt},
        {"empty preference matches nothing", with(LanguagePreferencePolicy::preferredIfAvailable, "", AudioTrackFallback::any), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CaptureSelection> out = CaptureDownloadCoordinator::applyAudioLanguagePolicy(media, c.selection);
        ASSERT_EQ(!out, c.homeFlow);
        // In the blocked case there is no selection to look into, and reading through an empty
        // optional would be undefined.
        if (out) {
            EXPECT_EQ(out->config->audioLanguage, c.language);
        }
    }
}

} // namespace

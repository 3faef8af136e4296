// The enumerator's seeds and warnings, the preset resolver's fallbacks, and the preparation
// coordinator stepping real executions on a real database file, with the home screen's callbacks
// played by the test (they start download rows and record what the queue was asked).

#include "core/errors/general_errors.h"
#include "core/services/process_work_admission_gate.h"
#include "features/floating_capture/data/lightweight_preview_service.h"
#include "features/source_execution/domain/playlist_execution_coordinator.h"
#include "features/youtube_playlist/domain/rules/playlist_execution_preset_resolver.h"
#include "support/refusing_servers.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include <QCoroSignal>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using Outcome = SourcePreparationStepOutcome;
using O = PlaylistMaterializationOutcome;

// The title is padded with spaces, so an expected "Title v0" shows that the enumerator trims it.
// Channel and thumbnail stay unset, which is how tests get metadata holding a title alone.
PlaylistVideo videoOf(const QString& id)
{
    PlaylistVideo v;
    v.id = id;
    v.title = QStringLiteral(" Title %1 ").arg(id);
    v.url = QStringLiteral("https://www.youtube.com/watch?v=") + id;
    return v;
}

// The reported total is what an enumeration measures its kept seeds against: each video it falls
// short adds one warning.
PlaylistExecutionSession entireSession(std::optional<qint64> reported)
{
    PlaylistExecutionSession s;
    s.selectionMode = PlaylistExecutionSelectionMode::entirePlaylist;
    s.reportedTotal = reported;
    return s;
}

// Order is kept, so comparing the result checks the order of the seeds as well as which ids
// survived.
QStringList seedIds(const PlaylistEnumerationResult& r)
{
    QStringList ids;
    for (const auto& s : r.seeds)
        ids << s.videoId;
    return ids;
}

TEST(PlaylistExecutionEnumerator, SelectionsAndListingsBecomeSeedsWithTheirWarnings)
{
    PlaylistExecutionSession chosen;
    // Two of the six entries survive. " abc " trims to a repeat of the first, the empty one and "a
    // b" are no valid ids, and 129 characters is one over the longest id allowed. Those four
    // rejects make the four warnings expected below.
    chosen.selectedVideoIds = {"abc", " abc ", "", "a b", QString(129, QLatin1Char('x')), "def"};
    const PlaylistEnumerationResult explicitResult = PlaylistExecutionEnumerator::enumerateExplicit(chosen);
    EXPECT_EQ(seedIds(explicitResult), QStringList({"abc", "def"}));
    // Positions count the kept seeds, not the places in the selection: "def" is the sixth entry
    // but gets position 1.
    EXPECT_EQ(explicitResult.seeds[1].position, 1);
    EXPECT_EQ(explicitResult.seeds[1].canonicalUrl, "https://www.youtube.com/watch?v=def");
    EXPECT_EQ(explicitResult.warningCount, 4);
    // With the 129-character reject above, this pins both sides of the length limit.
    EXPECT_TRUE(PlaylistExecutionEnumerator::isValidVideoId(QString(128, QLatin1Char('x'))));

    chosen.selectedVideoIds = {"a1", "a2", "a3", "a4", "a5"};
    chosen.acceptedItemLimit = 3;
    EXPECT_EQ(PlaylistExecutionEnumerator::enumerateExplicit(chosen).seeds.size(), 3);
    EXPECT_EQ(PlaylistExecutionEnumerator::enumerateExplicit(chosen).warningCount, 0) << "cut by the limit is no warning";
    // Zero is a real limit that lets nothing through; it does not mean unlimited.
    chosen.acceptedItemLimit = 0;
    EXPECT_TRUE(PlaylistExecutionEnumerator::enumerateExplicit(chosen).seeds.isEmpty());

    QList<PlaylistVideo> ten;
    for (int i = 0; i < 8; ++i)
        ten << videoOf(QStringLiteral("v%1").arg(i));
    // Ten entries match the reported 10, yet only eight are usable. The repeat and the blank give
    // two warnings, and the shortfall 10 - 8 gives two more, so the total is counted against kept
    // seeds and not against the entries listed.
    ten << videoOf("v3") << videoOf("  ");
    const PlaylistEnumerationResult listed = PlaylistExecutionEnumerator::enumerateFull(entireSession(10), ten);
    EXPECT_EQ(listed.seeds.size(), 8);
    EXPECT_EQ(listed.warningCount, 4) << "a repeat and a blank id, and 2 short of the reported 10";
    // Fields the video lacks leave no key behind, not even an empty one.
    EXPECT_EQ(listed.seeds[0].flatMetadataJson, QStringLiteral(R"({"title":"Title v0"})"));

    PlaylistExecutionSession without = entireSession(8);
    without.excludedVideoIds = {"v1"};
    // The slice drops the repeat and the blank, leaving v0 to v7. Without v1 seven remain, and 8 -
    // 7 gives the single warning.
    const PlaylistEnumerationResult excluded = PlaylistExecutionEnumerator::enumerateFull(without, ten.mid(0, 8));
    EXPECT_EQ(excluded.seeds.size(), 7);
    EXPECT_EQ(excluded.warningCount, 1) << "the exclusion itself is silent, but lowers the kept count";
    // "v2" moves up into the place of the excluded "v1", so positions stay without gaps.
    EXPECT_EQ(excluded.seeds[1].position, 1);

    QList<PlaylistVideo> thousand;
    for (int i = 0; i < 1000; ++i)
        thousand << videoOf(QStringLiteral("k%1").arg(i));
    // A shortfall is counted video by video: 1500 reported less 1000 kept is 500 warnings, not one
    // warning for a short listing.
    EXPECT_EQ(PlaylistExecutionEnumerator::enumerateFull(entireSession(1500), thousand).warningCount, 500);

    // The result is compared as text, so the order of the keys (title, author, thumbnail) is part
    // of what is expected, along with the trimmed channel.
    PlaylistVideo full = videoOf("z");
    full.channel = " Chan ";
    full.thumbnail = "https://i.ytimg.com/vi/z/hq.jpg";
    EXPECT_EQ(PlaylistExecutionEnumerator::flatMetadataJson(full),
              R"({"title":"Title z","author":"Chan","thumbnail":"https://i.ytimg.com/vi/z/hq.jpg"})");
    // A title of spaces counts as missing, and with nothing left the result is still an empty JSON
    // object, not an empty string.
    full.title = "  ";
    full.channel.reset();
    full.thumbnail.reset();
    EXPECT_EQ(PlaylistExecutionEnumerator::flatMetadataJson(full), "{}");
}

// The sources are tried from the most specific to the least, but bad input is treated differently
// in each. An unusable per-video map or entry falls through to the default, while an unusable
// preset on the item itself, or an unusable default, throws a FormatException.
TEST(PlaylistExecutionPresetResolver, ItemThenPerVideoThenDefault)
{
    PlaylistExecutionSession s;
    s.defaultPresetJson = R"({"id":"default","maxResolution":720})";
    PlaylistExecutionItem item;
    item.videoId = "v1";
    // A request of blanks counts as no request, so it neither wins nor throws.
    item.requestedPresetJson = "  ";
    EXPECT_EQ(PlaylistExecutionPresetResolver::resolve(item, s).id, "default");
    // A map that names other videos only is passed over.
    s.presetByVideoIdJson = R"({"v2":{"id":"other","maxResolution":1080}})";
    EXPECT_EQ(PlaylistExecutionPresetResolver::resolve(item, s).id, "default");
    s.presetByVideoIdJson = R"({"v1":{"id":"own","maxResolution":1080}})";
    EXPECT_EQ(PlaylistExecutionPresetResolver::resolve(item, s).id, "own");
    EXPECT_EQ(PlaylistExecutionPresetResolver::resolve(item, s).maxResolution, 1080);
    // A map that cannot be parsed is dropped as a whole, and the default answers for it.
    s.presetByVideoIdJson = "{broken";
    EXPECT_EQ(PlaylistExecutionPresetResolver::resolve(item, s).id, "default");
    // The number must be a JSON number: "1080" in quotes spoils the entry, so the default is used
    // instead of a converted value.
    s.presetByVideoIdJson = R"({"v1":{"id":"own","maxResolution":"1080"}})";
    EXPECT_EQ(PlaylistExecutionPresetResolver::resolve(item, s).id, "default");
    // In this wrapped form the preset is read from advancedPreset. A maxResolution of 0 passes,
    // since only its being a number is required, and the bad per-video entry still in place does
    // no harm because the item comes first.
    item.requestedPresetJson = R"({"kind":"tiktok_outputs","advancedPreset":{"id":"tt","maxResolution":0}})";
    EXPECT_EQ(PlaylistExecutionPresetResolver::resolve(item, s).id, "tt");

    // Sets the request on the shared item and returns the text of the exception. An empty string
    // means nothing was thrown, so a missing exception fails the comparison. The default is still
    // valid here, which shows that a bad request does not fall back to it.
    const auto message = [&](const QString& json) {
        item.requestedPresetJson = json;
        try {
            PlaylistExecutionPresetResolver::resolve(item, s);
        } catch (const FormatException& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(message(R"({"kind":"tiktok_outputs"})"), "TikTok download options are missing advancedPreset");
    EXPECT_EQ(message("[1]"), "Preset policy must be a JSON object");
    // Item and map are emptied so that the default is the only source left. Nothing stands behind
    // it, so its fault has to surface as an exception.
    item.requestedPresetJson.reset();
    s.presetByVideoIdJson.reset();
    s.defaultPresetJson = R"({"id":"x"})";
    try {
        PlaylistExecutionPresetResolver::resolve(item, s);
        ADD_FAILURE() << "a default without a numeric maxResolution";
    } catch (const FormatException& e) {
        EXPECT_EQ(e.message(), "Preset policy is missing a numeric maxResolution");
    }
}

// The home screen's side, played by the test: each materialized item starts one queued download.
class PlaylistCoordinatorTest : public ExecutionDbTest {
protected:
    PlaylistCoordinatorTest() : gate(std::make_shared<ProcessWorkAdmissionGate>()) {}

    // Builds a coordinator whose callbacks read the fixture's fields when they are called, so a
    // test can change a field between two steps of the same coordinator. The callbacks hold this
    // fixture by pointer, so the coordinator must not outlive the test body's fixture.
    std::unique_ptr<PlaylistExecutionCoordinator> coordinator(FetchPlaylist fetch = {})
    {
        PlaylistExecutionCoordinatorCallbacks c;
        // The address is recorded first, so lookups that fail are listed too. A previewLookup set
        // by the test replaces everything after it, failPreview included.
        c.fetchPreview = [this](QString url) -> QCoro::Task<VideoPreview> {
            previewed << url;
            if (previewLookup) {
                QCoro::Task<VideoPreview> looking = previewLookup(url);
                co_return co_await std::move(looking);
            }
            if (failPreview)
                throw Exception(QStringLiteral("no preview"));
            VideoPreview p;
            p.rawUrl = url;
            // The title takes what follows the last '=' of the address: ".../watch?v=aaa" becomes
            // "Fetched aaa".
            p.title = QStringLiteral("Fetched ") + url.section('=', -1);
            co_return p;
        };
        c.materializeItem = [this](PlaylistExecutionSession, PlaylistExecutionItem item,
                                   VideoPreview preview) -> QCoro::Task<PlaylistMaterializationResult> {
            // Recorded before the hook and before the throw, so the list shows which items were
            // handed over, not which succeeded.
            materialized << item.videoId;
            lastPreview = preview;
            // The hook runs once the item is claimed but before any download row exists. Pausing
            // or cancelling here therefore hits the gap in which the execution has no download
            // linked for the item yet.
            if (duringMaterialize) {
                QCoro::Task<> hook = duringMaterialize(item);
                co_await std::move(hook);
            }
            if (throwOn == item.videoId)
                throw Exception(QStringLiteral("extraction broke"));
            PlaylistMaterializationResult r;
            // nextOutcome stays in force for later items until the test changes or resets it. Rows
            // are made for a queued outcome only, and with downloadsPerItem at 0 the outcome is
            // queued with no ids at all.
            r.outcome = nextOutcome.value_or(O::queued);
            if (r.outcome == O::queued)
                for (int i = 0; i < downloadsPerItem; ++i)
                    r.downloadIds << insertDownload(QStringLiteral("queued"));
            co_return r;
        };
        c.onAwaitingChoice = [this](QString id) { choices << id; };
        c.cancelDownload = [this](qint64 id) -> QCoro::Task<> {
            queueCalls << QStringLiteral("cancel %1").arg(id);
            co_return;
        };
        c.pauseDownload = [this](qint64 id) -> QCoro::Task<> {
            queueCalls << QStringLiteral("pause %1").arg(id);
            // The call is noted before the hook runs, so whatever the hook sets off appears after
            // this pause in queueCalls.
            if (onPause) {
                QCoro::Task<> hook = onPause(id);
                co_await std::move(hook);
            }
        };
        c.resumeDownload = [this](qint64 id) -> QCoro::Task<> {
            queueCalls << QStringLiteral("resume %1").arg(id);
            co_return;
        };
        c.maxInFlight = [this] { return maxInFlight; };
        c.prepareOrganization = [this](PlaylistExecutionSession) -> QCoro::Task<bool> { co_return organizationReady; };
        // Unless a test brings its own fetch, a listing fails by returning a failure. Executions
        // of explicitly chosen ids are prepared under this same default, since their seeds come
        // from the selection.
        if (!fetch)
            fetch = [](QString, int, int, std::optional<PlaylistAuthentication>,
                       std::optional<QString>) -> QCoro::Task<Result<PlaylistListing>> {
                co_return Result<PlaylistListing>::failure(Exception(QStringLiteral("Playlist fetch failed: offline")));
            };
        // The repository is a member of the fixture, so the shared pointer gets a deleter that
        // does nothing; the usual one would delete an object that was not allocated on its own.
        return std::make_unique<PlaylistExecutionCoordinator>(std::shared_ptr<PlaylistExecutionRepository>(
                                                                   &repository, [](PlaylistExecutionRepository*) {}),
                                                               gate, PlaylistExecutionEnumerator(fetch), c);
    }

    // Runs a single preparation step to its end. moreWork asks for another step, blocked means
    // nothing can go on for now, and drained means there is nothing left to prepare.
    Outcome step(PlaylistExecutionCoordinator& c, const QString& id) { return awaitTask(c.prepareOne(id)); }

    // The same gate is handed to the coordinator, so closing it in a test takes effect at the next
    // step.
    std::shared_ptr<ProcessWorkAdmissionGate> gate;
    int maxInFlight = 1;
    int downloadsPerItem = 1;
    bool failPreview = false;
    bool organizationReady = true;
    std::optional<O> nextOutcome;
    QString throwOn;
    // A coroutine made from a capturing lambda reads its captures through the stored lambda. A
    // hook that is replaced while its coroutine is suspended must not touch its captures after it
    // resumes.
    std::function<QCoro::Task<>(PlaylistExecutionItem)> duringMaterialize;
    std::function<QCoro::Task<>(qint64)> onPause;
    std::function<QCoro::Task<VideoPreview>(QString)> previewLookup;
    QStringList previewed, materialized, choices, queueCalls;
    VideoPreview lastPreview;
};

// An item keeps the title it was offered under through its preparation, whatever its preview calls
// it (a page's clip is known to its preview only by its file) or when the preview names nothing; an
// item offered without a title takes the preview's.
TEST_F(PlaylistCoordinatorTest, AnItemKeepsTheTitleItWasOfferedUnderThroughItsPreparation)
{
    auto c = coordinator();
    awaitFuture(repository.accept(explicitCommand("e", {"aaa", "bbb", "ccc", "ddd"})));
    // With a single slot, the first step lists all four items but prepares "aaa" alone. The other
    // three then exist as rows nobody has claimed, which leaves room to change their titles.
    maxInFlight = 0;
    ASSERT_EQ(step(*c, "e"), Outcome::blocked);
    ASSERT_EQ(materialized, QStringList({"aaa"}));
    struct Case {
        const char* id;
        const char* offered;
        const char* previewTitle;
        const char* kept;
    };
    // One row for each case: the preview disagrees with the offered title, the preview names
    // nothing, and no title was offered.
    const Case cases[] = {
        {"bbb", "First clip", "one", "First clip"},
        {"ccc", "Second clip", "", "Second clip"},
        {"ddd", nullptr, "Fetched ddd", "Fetched ddd"},
    };
    // "ddd" is left out of the update, so it reaches its preparation without a title.
    for (const Case& k : cases)
        if (k.offered)
            exec(QStringLiteral("UPDATE playlist_execution_items SET title = ? WHERE video_id = ?"),
                 {QString::fromUtf8(k.offered), QString::fromLatin1(k.id)});
    previewLookup = [&cases](QString url) -> QCoro::Task<VideoPreview> {
        VideoPreview p;
        p.rawUrl = url;
        for (const Case& k : cases)
            if (url.endsWith(QLatin1String(k.id)) && *k.previewTitle)
                p.title = QString::fromUtf8(k.previewTitle);
        co_return p;
    };
    const qint64 first = number("SELECT download_id FROM playlist_execution_items WHERE video_id = 'aaa'");
    // Completing the first download frees the slot that "aaa" holds; until then each step would
    // answer blocked.
    awaitFuture(repository.reconcileDownloadStates({{first, PlaylistExecutionItemState::completed}}));
    maxInFlight = 500;
    // Three items need only a few steps. The bound of ten keeps a coordinator that always answers
    // moreWork from hanging the test, and the list checked next shows whether all were reached.
    for (int i = 0; i < 10 && step(*c, "e") == Outcome::moreWork; ++i) {
    }
    ASSERT_EQ(materialized, QStringList({"aaa", "bbb", "ccc", "ddd"}));
    for (const Case& k : cases)
        EXPECT_EQ(text(QStringLiteral("SELECT title FROM playlist_execution_items WHERE video_id = '%1'").arg(QLatin1String(k.id))),
                  QString::fromUtf8(k.kept))
            << k.id;
}

TEST_F(PlaylistCoordinatorTest, AnExecutionIsListedThenPreparedOneItemAtATimeUnderItsLimit)
{
    auto c = coordinator();
    awaitFuture(repository.accept(explicitCommand("e", {"aaa", "bbb", "ccc"})));
    maxInFlight = 0; // counts as 1
    EXPECT_EQ(step(*c, "e"), Outcome::blocked) << "the first item holds the one slot";
    EXPECT_EQ(materialized, QStringList({"aaa"}));
    EXPECT_EQ(itemState("e", "aaa"), "queued");
    EXPECT_EQ(text("SELECT title FROM playlist_execution_items WHERE video_id = 'aaa'"), "Fetched aaa");
    EXPECT_EQ(sessionState("e"), "active");
    // The list staying at one entry shows that the blocked step did not hand over "bbb".
    EXPECT_EQ(step(*c, "e"), Outcome::blocked) << "nothing claimed while the slot is taken";
    EXPECT_EQ(materialized.size(), 1);

    // Its download ends: the next item goes.
    const qint64 first = number("SELECT download_id FROM playlist_execution_items WHERE video_id = 'aaa'");
    awaitFuture(repository.reconcileDownloadStates({{first, PlaylistExecutionItemState::completed}}));
    maxInFlight = 500; // counts as 100
    // Two steps take "bbb" and "ccc", and the third finds nothing to claim.
    EXPECT_EQ(step(*c, "e"), Outcome::moreWork);
    EXPECT_EQ(step(*c, "e"), Outcome::moreWork);
    EXPECT_EQ(step(*c, "e"), Outcome::drained);
    EXPECT_EQ(materialized, QStringList({"aaa", "bbb", "ccc"}));
    // Drained speaks of preparation only: the downloads of "bbb" and "ccc" are still queued, so
    // the execution is not over.
    EXPECT_EQ(sessionState("e"), "active");

    // Paused: nothing is claimed; resumed: it goes on.
    awaitFuture(repository.accept(explicitCommand("p", {"ppp", "qqq"})));
    ASSERT_TRUE(awaitFuture(repository.pauseExecution("p")));
    EXPECT_EQ(step(*c, "p"), Outcome::blocked);
    // The pause leaves the state as it was, and the step stops before listing, so the execution
    // can take up its listing after it is resumed.
    EXPECT_EQ(sessionState("p"), "enumerating");
    ASSERT_TRUE(awaitFuture(repository.resumeExecution("p")));
    EXPECT_EQ(step(*c, "p"), Outcome::moreWork);
    EXPECT_EQ(materialized.last(), "ppp");

    // A closed gate or an organisation that failed stops a step before any claim.
    gate->setUpdateRequired(true);
    EXPECT_EQ(step(*c, "p"), Outcome::blocked);
    // The gate is opened again first, so that the next blocked step can come from the organisation
    // alone.
    gate->setUpdateRequired(false);
    organizationReady = false;
    EXPECT_EQ(step(*c, "p"), Outcome::blocked);
    // "qqq" is still waiting, so an unchanged last entry means neither step handed it over.
    EXPECT_EQ(materialized.last(), "ppp");
}

// An offline machine can keep a preview lookup from ending for many seconds: the item's download
// goes ahead with its own texts instead of waiting, and a refused lookup ends at once.
TEST_F(PlaylistCoordinatorTest, APreviewLookupNeverHoldsTheItemsDownloadBack)
{
    // The timer is not started until the step is over, so the lookup cannot end by itself. The
    // step can only finish if the coordinator stops waiting for it.
    QTimer release;
    release.setSingleShot(true);
    previewLookup = [&release](QString url) -> QCoro::Task<VideoPreview> {
        co_await qCoro(&release, &QTimer::timeout);
        VideoPreview late;
        late.rawUrl = url;
        late.title = QStringLiteral("Too late");
        co_return late;
    };
    auto c = coordinator();
    awaitFuture(repository.accept(explicitCommand("e", {"aaa", "bbb"})));
    maxInFlight = 500;
    // An exception from the wait is held back in this flag so that the timer below is started
    // either way. Only then may the assertion leave the test.
    bool stepped = false;
    try {
        EXPECT_EQ(awaitTask(c->prepareOne("e"), std::chrono::seconds(30)), Outcome::moreWork);
        stepped = true;
    } catch (const std::exception&) {
    }
    release.start(0);
    ASSERT_TRUE(stepped) << "the download waited for the lookup";
    EXPECT_EQ(materialized, QStringList({"aaa"}));
    EXPECT_NE(lastPreview.title, QStringLiteral("Too late"));
    EXPECT_FALSE(lastPreview.hasFetchedMetadata);

    // The real lookup against a host that refuses the connection gives the derived preview.
    LinkPreviewHosts hosts;
    hosts.youtubeWeb = QStringLiteral("http://127.0.0.1:%1").arg(closedLocalPort());
    auto previews = std::make_shared<LightweightPreviewService>(hosts);
    // The service is captured by shared pointer, so it lives as long as the hook that uses it.
    previewLookup = [previews](QString url) -> QCoro::Task<VideoPreview> {
        QFuture<VideoPreview> fetching = previews->fetchPreview(url);
        co_return co_await fetching;
    };
    EXPECT_EQ(awaitTask(c->prepareOne("e"), std::chrono::seconds(30)), Outcome::moreWork);
    EXPECT_EQ(materialized, QStringList({"aaa", "bbb"}));
    EXPECT_FALSE(lastPreview.hasFetchedMetadata);
    EXPECT_EQ(lastPreview.rawUrl, QStringLiteral("https://www.youtube.com/watch?v=bbb"));
}

TEST_F(PlaylistCoordinatorTest, ListingFailuresAndEmptyExecutionsEndAsFailed)
{
    auto c = coordinator();
    PlaylistExecutionCommand whole = explicitCommand("whole", {});
    // Changing the mode sends the step to the fetch callback, whose default failure becomes the
    // execution's error summary.
    whole.selectionMode = PlaylistExecutionSelectionMode::entirePlaylist;
    awaitFuture(repository.accept(whole));
    EXPECT_EQ(step(*c, "whole"), Outcome::drained);
    EXPECT_EQ(sessionState("whole"), "failed");
    EXPECT_EQ(text("SELECT error_summary FROM playlist_execution_sessions WHERE id = 'whole'"),
              "Exception: Playlist fetch failed: offline");

    // A blank id and one with a space inside are both rejected, which leaves no seeds and two
    // warnings. An execution without seeds fails instead of waiting as active with nothing to do.
    awaitFuture(repository.accept(explicitCommand("none", {" ", "bad id"})));
    EXPECT_EQ(step(*c, "none"), Outcome::drained);
    EXPECT_EQ(sessionState("none"), "failed");
    EXPECT_EQ(text("SELECT error_summary FROM playlist_execution_sessions WHERE id = 'none'"),
              "playlist_contains_no_downloadable_items");
    EXPECT_EQ(number("SELECT enumeration_warning_count FROM playlist_execution_sessions WHERE id = 'none'"), 2);
    // A failed execution and an id that does not exist both answer drained, so a caller looping
    // over steps comes to an end without an error.
    EXPECT_EQ(step(*c, "none"), Outcome::drained);
    EXPECT_EQ(step(*c, "missing"), Outcome::drained);
}

TEST_F(PlaylistCoordinatorTest, OutcomesOfOneItemAndItsFailures)
{
    auto c = coordinator();
    // Ten slots for five items keep the limit out of play, so each step takes the next id in order
    // and meets the outcome set just before it.
    maxInFlight = 10;
    awaitFuture(repository.accept(explicitCommand("o", {"skip", "fail", "boom", "bare", "wait"})));
    nextOutcome = O::skipped;
    EXPECT_EQ(step(*c, "o"), Outcome::moreWork);
    EXPECT_EQ(itemState("o", "skip"), "skipped");
    // The result carries no reason of its own, so a general error text is stored.
    nextOutcome = O::failed;
    EXPECT_EQ(step(*c, "o"), Outcome::moreWork);
    EXPECT_EQ(text("SELECT error_message FROM playlist_execution_items WHERE video_id = 'fail'"),
              "download_preparation_failed");
    nextOutcome.reset();
    throwOn = "boom";
    EXPECT_EQ(step(*c, "o"), Outcome::moreWork);
    EXPECT_EQ(text("SELECT error_message FROM playlist_execution_items WHERE video_id = 'boom'"),
              "Exception: extraction broke");
    // A failed item must not keep its claim: the owner is cleared together with the failure.
    EXPECT_EQ(text("SELECT runtime_owner_id FROM playlist_execution_items WHERE video_id = 'boom'"), "<null>");

    // Without a preview, the item's texts and YouTube's still stand in; an address-only item gets none.
    failPreview = true;
    // Queued with no download ids is a contradiction, and the item ends with an error instead of
    // staying queued with nothing to follow.
    downloadsPerItem = 0;
    EXPECT_EQ(step(*c, "o"), Outcome::moreWork);
    EXPECT_EQ(lastPreview.thumbnailUrl, QStringLiteral("https://i.ytimg.com/vi/bare/maxresdefault.jpg"));
    EXPECT_FALSE(lastPreview.hasFetchedMetadata);
    EXPECT_EQ(text("SELECT error_message FROM playlist_execution_items WHERE video_id = 'bare'"),
              "download_row_not_found_after_start");

    // The callback receives the id of the execution, not of the item. The first step answers
    // blocked, and later ones answer drained while the choice is open.
    nextOutcome = O::awaitingChoice;
    EXPECT_EQ(step(*c, "o"), Outcome::blocked);
    EXPECT_EQ(choices, QStringList({"o"}));
    EXPECT_EQ(sessionState("o"), "awaitingChoice");
    EXPECT_EQ(step(*c, "o"), Outcome::drained);

    seedSession("u");
    seedItems("u", {{"url:https://x.test/a"}});
    // The address now names a YouTube video while the video id is still an address. A missing
    // thumbnail thus shows that the still is derived from the id and not from the address.
    exec("UPDATE playlist_execution_items SET canonical_url = 'https://www.youtube.com/watch?v=zz' WHERE "
         "execution_id = 'u'");
    nextOutcome = O::skipped;
    step(*c, "u");
    EXPECT_FALSE(lastPreview.thumbnailUrl) << "no still for an item known only by address";
}

TEST_F(PlaylistCoordinatorTest, ControlChangesWhileDownloadsAreMadeReachThemWhenLinked)
{
    auto c = coordinator();
    maxInFlight = 10;
    downloadsPerItem = 2;

    // Cancelled meanwhile: the downloads are linked (claim kept), cancelled, and the item ends cancelled.
    awaitFuture(repository.accept(explicitCommand("c", {"one"})));
    // Cancels from inside the item's preparation, before its two rows are inserted, so the
    // cancellation itself cannot know of them. The step has to pass it on to the downloads
    // afterwards.
    duringMaterialize = [this](PlaylistExecutionItem item) -> QCoro::Task<> {
        QFuture<void> cancelling = repository.cancelExecution(item.executionId);
        co_await cancelling;
    };
    EXPECT_EQ(step(*c, "c"), Outcome::drained);
    const QString links = text("SELECT download_ids_json FROM playlist_execution_items WHERE video_id = 'one'");
    EXPECT_EQ(queueCalls.size(), 2);
    EXPECT_TRUE(queueCalls.first().startsWith("cancel ")) << queueCalls.join(',').toStdString();
    // Dropping the 7 characters of "cancel " leaves the id, as "cancel 12" gives "12". Finding it
    // in the item's links shows that the row was linked as well as cancelled.
    EXPECT_TRUE(links.contains(queueCalls.first().mid(7))) << links.toStdString();
    EXPECT_EQ(itemState("c", "one"), "cancelled");

    // Paused meanwhile: the new downloads are paused one by one.
    queueCalls.clear();
    awaitFuture(repository.accept(explicitCommand("p", {"two"})));
    duringMaterialize = [this](PlaylistExecutionItem item) -> QCoro::Task<> {
        QFuture<bool> pausing = repository.pauseExecution(item.executionId);
        co_await pausing;
    };
    EXPECT_EQ(step(*c, "p"), Outcome::blocked);
    ASSERT_EQ(queueCalls.size(), 2);
    EXPECT_TRUE(queueCalls[0].startsWith("pause ") && queueCalls[1].startsWith("pause "));
    // The pause goes to the downloads; the item keeps its queued state.
    EXPECT_EQ(itemState("p", "two"), "queued");

    // Resumed before the pausing finished: they are resumed again.
    queueCalls.clear();
    awaitFuture(repository.accept(explicitCommand("r", {"three"})));
    // The earlier hook still pauses the execution during preparation, and this one resumes it
    // while its downloads are being paused. By the time both pauses are done they are out of date.
    onPause = [this](qint64) -> QCoro::Task<> {
        QFuture<bool> resuming = repository.resumeExecution("r");
        co_await resuming;
    };
    EXPECT_EQ(step(*c, "r"), Outcome::moreWork);
    // Two pauses come first, then two resumes, so no download is left paused under a running
    // execution.
    ASSERT_EQ(queueCalls.size(), 4) << queueCalls.join(',').toStdString();
    EXPECT_TRUE(queueCalls[2].startsWith("resume ") && queueCalls[3].startsWith("resume "));
}

} // namespace

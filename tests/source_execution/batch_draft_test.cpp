// Batch drafts: pasted lines routed into entries, quick YouTube previews, probe results applied,
// the session controller's two workers and its guards against late results, and the planning of
// a finished draft into executions.

#include "core/errors/general_errors.h"
#include "core/utils/url_classifier_service.h"
#include "features/source_execution/domain/batch_draft_session_controller.h"
#include "support/await.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Follows pasted links from routing to accepted executions, with real probes replaced by an
// adapter that waits on promises. Routing, probe-result and planning tests call their services
// directly on hand-built entries; the session tests run a real controller inside BdtSession, whose
// drive opens one gate per round until the task ends. Entry ids tie the stages together: routing
// numbers them, the controller looks entries up by them, and the planner wants one identity for
// each planned source id and one for the direct links as a group. Refusals are compared as text,
// through helpers that turn an exception into its message or code.
const QString kBdtVideoA = QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa");
const QString kBdtVideoB = QStringLiteral("https://www.youtube.com/watch?v=bbbbbbbbbbb");
const QString kBdtPlaylist = QStringLiteral("https://www.youtube.com/playlist?list=PLsource");

// Uses the real classifier, so the routing tests also cover how it reads a link.
std::shared_ptr<BatchDraftRoutingService> bdtRouting()
{
    return std::make_shared<BatchDraftRoutingService>(
        [](const QString& input) { return UrlClassifierService::classifySource(input); });
}

// The URL takes the watch form whatever the kind, so a publisher entry differs from a media entry
// in its kind alone.
SourceBrowseEntry bdtMedia(const QString& id, SourceEntryKind kind = SourceEntryKind::media)
{
    SourceBrowseEntry entry;
    entry.platform = VideoPlatform::youtube;
    entry.kind = kind;
    entry.id = id;
    entry.url = QStringLiteral("https://www.youtube.com/watch?v=") + id;
    entry.sourceUrl = entry.url;
    entry.title = QStringLiteral("Clip ") + id;
    return entry;
}

// A browse adapter whose probes wait until the test releases them: a watch link lists as one
// video, anything else as a playlist of two.
class BdtGatedAdapter : public SourceBrowseAdapter {
public:
    int inFlight = 0;
    // Keeps the peak, which a test can still read after all probes have ended and inFlight is back
    // at zero.
    int maxInFlight = 0;
    QStringList probed;
    // Gates stay in the order in which the probes began, and finished ones are not removed;
    // releaseNext steps over them.
    QList<std::shared_ptr<QPromise<void>>> gates;

    bool supports(const SourceInputHint&) const override { return true; }
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override
    {
        // Recorded before the wait, so the list counts probes that started, including those whose
        // answer is later ignored.
        probed << request.hint.input;
        // QPromise cannot be copied, and both the gate list and this suspended coroutine need it,
        // hence the shared pointer.
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        gates << gate;
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        QFuture<void> opened = gate->future();
        // The coroutine resumes through the event loop once the gate finishes, so a test has to
        // keep that loop running for the probe to go on.
        co_await opened;
        --inFlight;
        SourceBrowseResult result;
        result.platform = VideoPlatform::youtube;
        result.sourceUrl = request.hint.input;
        // A watch link that also names a list counts as a playlist:
        // "watch?v=aaaaaaaaaaa&list=PLx&index=4" takes the other branch and lists two entries.
        if (request.hint.input.contains(QStringLiteral("watch?v=")) && !request.hint.input.contains(QStringLiteral("list="))) {
            result.kind = SourceKind::singleMedia;
            // Takes everything after the first equals sign, so "watch?v=aaaaaaaaaaa" gives
            // "aaaaaaaaaaa". Any further parameter would end up in the id.
            result.page.entries << bdtMedia(request.hint.input.section(QLatin1Char('='), 1));
        } else {
            result.kind = SourceKind::fixedCollection;
            result.title = QStringLiteral("Playlist");
            result.totalCount = 2;
            result.page.entries << bdtMedia(QStringLiteral("p1xxxxxxxxx")) << bdtMedia(QStringLiteral("p2xxxxxxxxx"));
        }
        co_return Result<SourceBrowseResult>::success(result);
    }

    // Opens the oldest gate still closed and then stops, so probes end one by one in their
    // starting order. With no closed gate the call does nothing, which lets drive call it before a
    // probe has begun.
    void releaseNext()
    {
        for (const auto& gate : std::as_const(gates))
            if (!gate->future().isFinished()) {
                gate->finish();
                return;
            }
    }
};

// Owns the controller and shares the adapter with it, so a test can read the probe counters while
// the session runs. A preview function is optional; the tests that leave it out get their answers
// from the gated adapter.
struct BdtSession {
    std::shared_ptr<BdtGatedAdapter> adapter = std::make_shared<BdtGatedAdapter>();
    std::shared_ptr<BatchDraftSessionController> controller;

    explicit BdtSession(BatchDraftSessionController::PreviewEntry preview = {})
    {
        auto factory = std::make_shared<SourceProbeCoordinatorFactory>(
            [](const QString& input) { return UrlClassifierService::classifySource(input); },
            QList<std::shared_ptr<SourceBrowseAdapter>>{adapter});
        controller = std::make_shared<BatchDraftSessionController>(factory, bdtRouting(), std::move(preview));
    }

    // Releases the gates as they come until the task ends.
    template <class T> T drive(QCoro::Task<T> task)
    {
        // The outcome lives on the heap and is shared with the coroutine. If the loop below gives
        // up while the task is still suspended, a late resume then writes into memory that still
        // exists.
        auto done = std::make_shared<bool>(false);
        auto result = std::make_shared<std::optional<T>>();
        auto error = std::make_shared<std::exception_ptr>();
        // The lambda captures nothing and takes all it needs as parameters, because parameters are
        // moved or copied into the coroutine frame, while captures would stay in a lambda object
        // that may be gone at resume.
        auto run = [](QCoro::Task<T> inner, std::shared_ptr<bool> finished, std::shared_ptr<std::optional<T>> out,
                      std::shared_ptr<std::exception_ptr> failure) -> QCoro::Task<> {
            // Nobody awaits this wrapper, so an exception is stored here and thrown again to the
            // test from drive.
            try {
                *out = co_await inner;
            } catch (...) {
                *failure = std::current_exception();
            }
            *finished = true;
        };
        run(std::move(task), done, result, error);
        // Waiting comes before releasing, so every worker that can start has reached its gate
        // before the first one opens. That makes the peak of two in flight observable. The round
        // limit turns a task that hangs into a failure after about a second or more.
        for (int i = 0; i < 200 && !*done; ++i) {
            QTest::qWait(5);
            adapter->releaseNext();
        }
        // An EXPECT, since ASSERT returns without a value and cannot stand in a function that
        // returns T.
        EXPECT_TRUE(*done);
        if (*error)
            std::rethrow_exception(*error);
        return std::move(**result);
    }
};

// Returns the message of a StateError, or "argument:" and the argument's name for an
// ArgumentError. An empty string means that nothing was thrown, which tests use to check that a
// call is accepted; other exceptions pass through.
QString bdtStateError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const StateError& e) {
        return e.message();
    } catch (const ArgumentError& e) {
        return QStringLiteral("argument:") + e.name();
    }
    return {};
}

// Built through fromBrowseEntry instead of by hand, so the pick's key comes from the code under
// test.
SourceSelectedEntry bdtPick(const QString& id)
{
    return SourceSelectedEntry::fromBrowseEntry(bdtMedia(id), SourceInputScope::defaultScope);
}

// An empty mediaId stands for a link whose video is not yet known; the planner tests depend on
// that difference. The kind keeps its default.
BatchDraftEntry bdtDirect(const QString& id, const QString& url, const QString& mediaId)
{
    BatchDraftEntry entry;
    entry.id = id;
    entry.rawInput = url;
    entry.platform = VideoPlatform::youtube;
    entry.canonicalMediaId = mediaId;
    return entry;
}

// A source as it looks after the dialog. Its preset (480) and destination (/library) differ on
// purpose from the 1080 and /downloads that the planner test gives the whole batch, so a plan
// shows which one it took. An empty picks list still leaves a resolution, which is not the same as
// having none.
BatchDraftEntry bdtResolvedSource(const QString& id, const QList<QString>& picks)
{
    BatchDraftEntry entry;
    entry.id = id;
    entry.kind = BatchDraftEntry::Kind::source;
    entry.rawInput = kBdtPlaylist;
    BatchSourceResolution resolution;
    resolution.browse = {VideoPlatform::youtube, SourceKind::fixedCollection, kBdtPlaylist, QStringLiteral("Playlist"), {}};
    for (const QString& pick : picks)
        resolution.selection << bdtPick(pick);
    resolution.defaultPresetJson = QStringLiteral(R"({"maxResolution":480})");
    resolution.organization.destinationPath = QStringLiteral("/library");
    entry.browse = resolution.browse;
    entry.resolution = resolution;
    return entry;
}

// Derives both ids from the key, so "e3" gives "exec-e3" and "sub-e3". Different keys thus cannot
// collide unless a test makes them.
QHash<QString, BatchExecutionIdentity> bdtIdentities(const QStringList& keys)
{
    QHash<QString, BatchExecutionIdentity> identities;
    for (const QString& key : keys)
        identities.insert(key, {QStringLiteral("exec-") + key, QStringLiteral("sub-") + key});
    return identities;
}

// Like bdtStateError, but for draft and planner refusals, which arrive either as an acceptance
// exception with a code or as a StateError with a message. An ArgumentError is not caught here.
// Empty means accepted.
QString bdtDraftCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const SourceExecutionAcceptanceDraftException& e) {
        return e.code();
    } catch (const StateError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(BatchDraftRouting, IdsFollowTheAbsoluteIndexAndRepeatsAreCountedAcrossPastes)
{
    const std::shared_ptr<BatchDraftRoutingService> routing = bdtRouting();
    // The third link differs from the second by a slash after "playlist", so repeats are judged on
    // a normalised link and not on the typed text.
    const BatchDraftRoutingResult first = routing->route({kBdtVideoA, kBdtPlaylist, QStringLiteral("https://www.youtube.com/playlist/?list=PLsource")});
    ASSERT_EQ(first.draft.entries().size(), 2);
    EXPECT_EQ(first.draft.entries().at(0).id, QStringLiteral("batch-entry-1"));
    EXPECT_FALSE(first.draft.entries().at(0).isSource());
    EXPECT_EQ(first.draft.entries().at(1).id, QStringLiteral("batch-entry-2"));
    EXPECT_TRUE(first.draft.entries().at(1).isSource());
    EXPECT_EQ(first.duplicateInputCount, 1);
    EXPECT_FALSE(first.draft.isDirty());

    // The host's letter case does not make a new link either.
    const QString upper = QStringLiteral("https://WWW.YOUTUBE.COM/playlist?list=PLsource");
    // The offset 3 stands for the three lines already used, the repeat included. The capitalised
    // link sits at index 3 and is dropped as known, so kBdtVideoB at index 4 becomes
    // batch-entry-5; skipped lines leave gaps in the numbering.
    const BatchDraftRoutingResult second =
        routing->route({upper, kBdtVideoB}, 3, {kBdtVideoA, kBdtPlaylist});
    ASSERT_EQ(second.draft.entries().size(), 1);
    EXPECT_EQ(second.draft.entries().at(0).id, QStringLiteral("batch-entry-5"));
    // Counts this call alone: the repeat from the first paste is not added in.
    EXPECT_EQ(second.duplicateInputCount, 1);
}

TEST(BatchDraftRouting, RefusesTheWholePasteAtTheFirstBadLine)
{
    struct Case {
        QStringList lines;
        int offset;
        QString code;
        int index;
    };
    const QList<Case> cases{
        {{kBdtVideoA, QStringLiteral("   ")}, 0, QStringLiteral("empty_batch_entry"), 1},
        {{kBdtVideoA + QStringLiteral(" ") + kBdtVideoB}, 4, QStringLiteral("nested_batch_entry_not_supported"), 4},
    };
    for (const Case& c : cases) {
        try {
            // The valid first line of the first case does not survive either: route throws, and no
            // partial draft comes back.
            bdtRouting()->route(c.lines, c.offset);
            ADD_FAILURE() << c.code.toStdString();
        } catch (const BatchDraftRoutingException& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.inputIndex(), c.index);
            EXPECT_EQ(e.toString(), QStringLiteral("BatchDraftRoutingException(%1, %2)").arg(c.code).arg(c.index));
        }
    }
}

TEST(YouTubeBatchPreview, FindsTheVideoIdOnlyInTheLinkFormsThatNameOne)
{
    // The parameter name may be in any case ("V="), but the id "short" is too short to count. The
    // channel and vimeo rows carry eleven fitting characters in a place that does not name a
    // YouTube video, so length alone is not enough.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("https://youtu.be/aaaaaaaaaaa"), QStringLiteral("aaaaaaaaaaa")},
        {QStringLiteral("https://www.youtu.be/aaaaaaaaaaa?t=3"), QStringLiteral("aaaaaaaaaaa")},
        {QStringLiteral("https://m.youtube.com/watch?V=aaaaaaaaaaa"), QStringLiteral("aaaaaaaaaaa")},
        {QStringLiteral("https://www.youtube.com/shorts/aaaaaaaaaaa"), QStringLiteral("aaaaaaaaaaa")},
        {QStringLiteral("https://www.youtube.com/watch?v=short"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/playlist?list=PLx"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/channel/aaaaaaaaaaa/videos"), std::nullopt},
        {QStringLiteral("https://vimeo.com/aaaaaaaaaaa"), std::nullopt},
    };
    for (const auto& [url, id] : cases)
        EXPECT_EQ(YouTubeBatchPreview::videoIdForUrl(url), id) << url.toStdString();
}

TEST(YouTubeBatchPreview, APlaylistLinkPreparesAListingToLoadWithTheVideoPreselected)
{
    int fetched = 0;
    // The branch for an empty link is there to make the lambda a coroutine. The exception then
    // comes out of the awaited task, as a failed fetch would, and not out of the call itself.
    const YouTubeBatchPreview preview([&fetched](QString url) -> QCoro::Task<VideoPreview> {
        ++fetched;
        if (url.isEmpty())
            co_return VideoPreview{};
        throw std::runtime_error("offline");
    });
    BatchDraftEntry entry;
    entry.id = QStringLiteral("batch-entry-1");
    entry.kind = BatchDraftEntry::Kind::source;
    // The link names a video and a list at once, and its index=0 is not a usable position, so the
    // anchor below has no index.
    entry.rawInput = QStringLiteral("https://youtu.be/aaaaaaaaaaa?list=PLx&index=0");
    const std::optional<BatchDraftEntry> listed = awaitTask(preview.prepare(entry));
    ASSERT_TRUE(listed && listed->isSource());
    // Preparing does not fetch the playlist; it leaves a probe with just the anchor and marks the
    // listing as still to be loaded.
    EXPECT_TRUE(listed->needsListing);
    ASSERT_TRUE(listed->probed && listed->probed->anchor);
    EXPECT_EQ(listed->probed->anchor->videoId, QStringLiteral("aaaaaaaaaaa"));
    EXPECT_EQ(listed->probed->anchor->index, std::nullopt);
    ASSERT_TRUE(listed->preselected);
    // The short youtu.be link comes back as a full watch link built from the id.
    EXPECT_EQ(listed->preselected->url, QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa"));
    // A failed preview still names the video by its id.
    EXPECT_EQ(listed->preselected->title, QStringLiteral("aaaaaaaaaaa"));

    // Without the list the same link turns into a direct entry, although the input still says
    // source. The id comes from the link itself, so it is there even though the fetch failed.
    entry.rawInput = QStringLiteral("https://youtu.be/aaaaaaaaaaa");
    const std::optional<BatchDraftEntry> direct = awaitTask(preview.prepare(entry));
    ASSERT_TRUE(direct && !direct->isSource());
    EXPECT_EQ(direct->canonicalMediaId, QStringLiteral("aaaaaaaaaaa"));
    // One fetch for each prepare call; a failure is not retried.
    EXPECT_EQ(fetched, 2);
}

TEST(BatchDraftProbeService, OneListedMediaMakesADirectEntryAndTwoASource)
{
    BatchDraft draft = BatchDraft::seed({bdtDirect(QStringLiteral("e1"), kBdtVideoA, {})});
    SourceInputHint hint = UrlClassifierService::classifySource(kBdtVideoA);
    SourceBrowseResult single;
    single.kind = SourceKind::singleMedia;
    // Two rows are listed, but the publisher is not media, so one video remains and the entry can
    // become direct.
    single.page.entries << bdtMedia(QStringLiteral("aaaaaaaaaaa")) << bdtMedia(QStringLiteral("ch"), SourceEntryKind::publisher);
    EXPECT_EQ(BatchDraftProbeService::apply(draft, QStringLiteral("e1"), SourceProbeOutcome::resolved(hint, single)).state,
              BatchDraftProbeApplyState::directResolved);
    EXPECT_EQ(draft.entries().first().canonicalMediaId, QStringLiteral("aaaaaaaaaaa"));
    // A probe result fills in the entry without counting as an edit by the user.
    EXPECT_FALSE(draft.isDirty());

    // Now both rows are media. The result still calls itself singleMedia, yet the entry becomes a
    // source, so the number of media rows decides and not the declared kind.
    single.page.entries.last().kind = SourceEntryKind::media;
    EXPECT_EQ(BatchDraftProbeService::apply(draft, QStringLiteral("e1"), SourceProbeOutcome::resolved(hint, single)).state,
              BatchDraftProbeApplyState::sourceProbed);
    EXPECT_TRUE(draft.entries().first().isSource());
    EXPECT_EQ(BatchDraftProbeService::apply(draft, QStringLiteral("e1"), SourceProbeOutcome::stale(hint)).state,
              BatchDraftProbeApplyState::stale);
}

TEST(BatchDraftSessionController, OpensWithRepeatsCountedAndNumbersLaterPastesOnward)
{
    BdtSession session;
    // Five lines give three entries: the third line repeats the first, and the tracking parameter
    // on the last does not make it a new playlist.
    const BatchDraftSessionSnapshot opened = session.controller->open(
        {kBdtVideoA, kBdtVideoB, kBdtVideoA, kBdtPlaylist, kBdtPlaylist + QStringLiteral("&utm_source=x")});
    EXPECT_EQ(opened.entries.size(), 3);
    EXPECT_EQ(opened.duplicateCount, 2);
    for (const BatchDraftEntry& entry : opened.entries)
        EXPECT_EQ(opened.stateOf(entry.id).status, BatchDraftEntryStatus::pending);
    const BatchDraftSessionSnapshot added =
        session.controller->addInputs({QStringLiteral("https://www.youtube.com/watch?v=ccccccccccc")});
    // All five opening lines used up a number, repeats included, so the next one is 6 and not 4.
    EXPECT_EQ(added.entries.last().id, QStringLiteral("batch-entry-6"));
    EXPECT_TRUE(added.dirty);
    // After close the snapshot throws instead of answering an empty one, so a caller has to stop
    // asking once the session is closed.
    EXPECT_EQ(bdtStateError([&] { session.controller->close(); session.controller->snapshot(); }),
              QStringLiteral("Batch Draft session has not been opened."));
}

// A paste of sixty thousand links, then more: each link once, in its place, and every entry
// still found by its id after one from the middle goes.
TEST(BatchDraftSessionController, AVeryLargePasteKeepsEachLinkOnceAndFindsEveryEntry)
{
    constexpr int kLinks = 60000;
    QStringList links;
    links.reserve(kLinks + 2);
    for (int i = 0; i < kLinks; ++i)
        links << QStringLiteral("https://media.example/v/") + QString::number(i) + QStringLiteral(".mp4");
    // Repeats, one with the host in capitals.
    links << links.first() << QStringLiteral("https://MEDIA.EXAMPLE/v/30000.mp4");

    BdtSession session;
    const BatchDraftSessionSnapshot opened = session.controller->open(links);
    ASSERT_EQ(opened.entries.size(), kLinks);
    // The capitalised host matches link 30000 from the middle of the list, not just a neighbour.
    EXPECT_EQ(opened.duplicateCount, 2);
    EXPECT_EQ(opened.entries.last().id, QStringLiteral("batch-entry-60000"));
    EXPECT_EQ(opened.entries.last().rawInput, links.at(kLinks - 1));

    // The opening paste used 60002 lines, so these four take the numbers 60003 to 60006. The first
    // and third are repeats, which leaves batch-entry-60004 and batch-entry-60006.
    const BatchDraftSessionSnapshot added = session.controller->addInputs(
        {links.at(7), QStringLiteral("https://media.example/v/new.mp4"), links.last(),
         QStringLiteral("https://media.example/v/newer.mp4")});
    ASSERT_EQ(added.entries.size(), kLinks + 2);
    // The session adds up repeats over all pastes, here 2 and 2, whereas a single route call
    // reports its own.
    EXPECT_EQ(added.duplicateCount, 4);
    EXPECT_EQ(added.entries.at(kLinks).id, QStringLiteral("batch-entry-60004"));
    EXPECT_EQ(added.entries.at(kLinks + 1).id, QStringLiteral("batch-entry-60006"));

    EXPECT_TRUE(session.controller->remove(QStringLiteral("batch-entry-2")));
    // A second removal of the same id answers false and does not throw.
    EXPECT_FALSE(session.controller->remove(QStringLiteral("batch-entry-2")));
    EXPECT_TRUE(session.controller->remove(QStringLiteral("batch-entry-60004")));
    // 60002 entries less the two removed gives kLinks again. The ids now have gaps, so an id no
    // longer tells the entry's position.
    BatchDraft draft = BatchDraft::seed(session.controller->snapshot().entries);
    ASSERT_EQ(draft.entries().size(), kLinks);
    // Compares addresses, so find has to return the very element in the list; an equal copy or a
    // neighbour would fail.
    for (const BatchDraftEntry& entry : draft.entries())
        ASSERT_EQ(draft.find(entry.id), &entry) << entry.id.toStdString();
    EXPECT_FALSE(draft.contains(QStringLiteral("batch-entry-2")));
    EXPECT_EQ(bdtDraftCode([&] { draft.add(draft.entries().at(kLinks / 3)); }),
              QStringLiteral("duplicate_batch_draft_entry:") + draft.entries().at(kLinks / 3).id);
    // Works on a copy and puts it back by id, then reads it through find, so the lookup has to
    // show the new content.
    BatchDraftEntry changed = draft.entries().at(kLinks - 1);
    changed.title = QStringLiteral("changed");
    draft.replace(changed.id, changed);
    EXPECT_EQ(draft.find(changed.id)->title, QStringLiteral("changed"));
}

TEST(BatchDraftSessionController, ProbesAllWithAtMostTwoInFlight)
{
    BdtSession session;
    session.controller->open({kBdtVideoA, kBdtVideoB, kBdtPlaylist});
    int progress = 0;
    // With three entries and two workers, the third probe cannot begin until one of the first two
    // ends.
    const BatchDraftSessionSnapshot done =
        session.drive(session.controller->probeAll([&progress](BatchDraftSessionSnapshot) { ++progress; }));
    EXPECT_EQ(session.adapter->maxInFlight, 2);
    // Progress is reported once per finished entry.
    EXPECT_EQ(progress, 3);
    EXPECT_EQ(done.stateOf(QStringLiteral("batch-entry-1")).status, BatchDraftEntryStatus::directReady);
    EXPECT_EQ(done.stateOf(QStringLiteral("batch-entry-3")).status, BatchDraftEntryStatus::requiresSelection);
    // The two videos count as ready. The playlist adds nothing, since none of its items has been
    // picked.
    EXPECT_EQ(done.readyItemCount, 2);

    BdtSession one;
    one.controller->open({kBdtVideoA});
    // An empty progress callback is accepted, and a single entry gives the second worker nothing
    // to do.
    one.drive(one.controller->probeAll({}));
    EXPECT_EQ(one.adapter->maxInFlight, 1);
}

TEST(BatchDraftSessionController, LateResultsChangeNothing)
{
    // Removed while its probe runs: the entry does not come back.
    BdtSession removed;
    removed.controller->open({kBdtVideoA, kBdtVideoB});
    auto probing = removed.controller->probeEntry(QStringLiteral("batch-entry-1"));
    // Lets the probe run up to its gate, so the removal really happens in the middle of it.
    QTest::qWait(5);
    EXPECT_TRUE(removed.controller->remove(QStringLiteral("batch-entry-1")));
    // The gate opens after the removal; the answer arrives for an id that is gone, and both the
    // entry list and the states have to stay without it.
    const BatchDraftSessionSnapshot afterRemove = removed.drive(std::move(probing));
    EXPECT_EQ(afterRemove.entries.size(), 1);
    EXPECT_FALSE(afterRemove.states.contains(QStringLiteral("batch-entry-1")));

    // Probed twice: only the second answer counts (the first answers stale).
    BdtSession twice;
    twice.controller->open({kBdtVideoA});
    auto first = twice.controller->probeEntry(QStringLiteral("batch-entry-1"));
    // Starting the second probe outdates the first, which is still waiting. If the older answer
    // were applied too, whichever came last would win.
    auto second = twice.controller->probeEntry(QStringLiteral("batch-entry-1"));
    // Gates open oldest first, so the outdated probe answers before the current one. Awaiting it
    // must not throw.
    twice.drive(std::move(first));
    const BatchDraftSessionSnapshot latest = twice.drive(std::move(second));
    EXPECT_EQ(latest.stateOf(QStringLiteral("batch-entry-1")).status, BatchDraftEntryStatus::directReady);

    // Closed while all are probed: the workers stop and the call answers the empty snapshot.
    BdtSession closed;
    closed.controller->open({kBdtVideoA, kBdtVideoB, kBdtPlaylist});
    int progress = 0;
    auto all = closed.controller->probeAll([&progress](BatchDraftSessionSnapshot) { ++progress; });
    // Both workers have taken an entry by now, and the third entry is still waiting for its turn.
    QTest::qWait(5);
    closed.controller->close();
    // The call ends normally although the session is closed, unlike snapshot, which throws then.
    EXPECT_EQ(closed.drive(std::move(all)), BatchDraftSessionSnapshot{});
    EXPECT_EQ(progress, 0);
    // Two probes had begun before the close, and the third entry was not started after it.
    EXPECT_EQ(closed.adapter->probed.size(), 2);
}

TEST(BatchDraftSessionController, ResolvesSourcesOnlyWithPicksAndKeepsThemFromReprobing)
{
    BdtSession session;
    // The playlist comes first, so batch-entry-1 is the source and batch-entry-2 is a plain link.
    session.controller->open({kBdtPlaylist, kBdtVideoA});
    const QString id = QStringLiteral("batch-entry-1");
    const SourceBrowseSummary browse{VideoPlatform::youtube, SourceKind::fixedCollection, kBdtPlaylist, QStringLiteral("P"), {}};
    // Wraps resolveSelection so that each refusal below varies one argument: the preset, the picks
    // or the presets per item.
    auto resolve = [&](QString preset, QList<SourceSelectedEntry> picks, QHash<SourceSelectionKey, QString> presets = {}) {
        session.controller->resolveSelection(preset, id, {}, SourceInputScope::defaultScope, picks, browse, presets);
    };
    EXPECT_EQ(bdtStateError([&] { resolve(QStringLiteral("{}"), {}); }), QStringLiteral("batch_source_child_selection_empty:") + id);
    // A preset of blanks counts as missing.
    EXPECT_EQ(bdtStateError([&] { resolve(QStringLiteral("  "), {bdtPick(QStringLiteral("p1"))}); }),
              QStringLiteral("argument:defaultPresetJson"));
    // A preset is given for p2 while p1 alone is picked; a preset for an item outside the
    // selection is refused.
    EXPECT_EQ(bdtStateError([&] {
                  resolve(QStringLiteral("{}"), {bdtPick(QStringLiteral("p1"))},
                          {{bdtPick(QStringLiteral("p2")).key, QStringLiteral("{}")}});
              }),
              QStringLiteral("argument:requestedPresetByItem"));
    EXPECT_EQ(bdtStateError([&] { resolve(QStringLiteral("{}"), {bdtPick(QStringLiteral("p1"))}); }), QString());
    // The earlier refusals left nothing behind that keeps this valid call from working.
    EXPECT_EQ(session.controller->snapshot().stateOf(id).status, BatchDraftEntryStatus::selected);
    // A new probe could replace the listing that the picks came from, so the selection has to be
    // cleared first.
    EXPECT_EQ(bdtStateError([&] { awaitTask(session.controller->probeEntry(id)); }),
              QStringLiteral("batch_source_selection_must_be_cleared:") + id);
    // The second entry is no resolved source, so there is no organization to update.
    EXPECT_EQ(bdtStateError([&] {
                  awaitTask(session.controller->updateSourceOrganization(QStringLiteral("batch-entry-2"), {}));
              }),
              QStringLiteral("batch_source_entry_not_resolved:batch-entry-2"));
    // Nothing to list: the entry comes back at once, without a probe.
    const BatchDraftEntry same = awaitTask(session.controller->loadPlaylistForSelection(id));
    EXPECT_EQ(same.id, id);
    EXPECT_TRUE(session.adapter->probed.isEmpty());

    // The frozen copy plans the same draft on its own.
    const std::shared_ptr<BatchDraftSession> copy = session.controller->captureForAcceptance();
    session.controller->close();
    EXPECT_FALSE(copy->snapshot().dirty);
    // One pick from the playlist; the other link has not been probed and counts for nothing.
    EXPECT_EQ(copy->snapshot().readyItemCount, 1);
}

TEST(BatchDraftSessionController, APreviewedPlaylistLinkLoadsItsListingBeforePicking)
{
    // Here the preview succeeds for any link, so the prepared entry gets a proper title without
    // the adapter.
    const YouTubeBatchPreview preview([](QString) -> QCoro::Task<VideoPreview> {
        VideoPreview shown;
        shown.title = QStringLiteral("Anchored");
        co_return shown;
    });
    // The lambda refers to preview, which therefore has to outlive the session and is declared
    // before it.
    BdtSession session([&preview](BatchDraftEntry entry) { return preview.prepare(std::move(entry)); });
    session.controller->open({QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa&list=PLx&index=4")});
    const QString id = QStringLiteral("batch-entry-1");
    // awaitTask is enough here, because a previewed link does not reach the gated adapter. Loading
    // the listing below does, so it needs drive to open the gate.
    const BatchDraftSessionSnapshot previewed = awaitTask(session.controller->probeEntry(id));
    EXPECT_EQ(previewed.stateOf(id).status, BatchDraftEntryStatus::requiresSelection);
    // Until something else is picked the link counts as its own video.
    EXPECT_EQ(previewed.readyItemCount, 1);
    EXPECT_TRUE(session.adapter->probed.isEmpty());
    const BatchDraftEntry listed = session.drive(session.controller->loadPlaylistForSelection(id));
    EXPECT_FALSE(listed.needsListing);
    ASSERT_TRUE(listed.probed);
    // The gated adapter sees "list=" in the link and answers with its playlist of two.
    EXPECT_EQ(listed.probed->page.entries.size(), 2);
    // The anchored video stays preselected although the loaded listing does not contain it.
    ASSERT_TRUE(listed.preselected);
    EXPECT_EQ(session.adapter->probed.size(), 1);
}

TEST(BatchAcceptancePlanner, DirectLinksShareOneExecutionAndSourcesHaveTheirOwn)
{
    // e1 and e2 name the same video, one by its short link and with blanks around the id; e4 has
    // no media id.
    const QList<BatchDraftEntry> entries{
        bdtDirect(QStringLiteral("e1"), kBdtVideoA, QStringLiteral("aaaaaaaaaaa")),
        bdtDirect(QStringLiteral("e2"), QStringLiteral("https://youtu.be/aaaaaaaaaaa"), QStringLiteral(" aaaaaaaaaaa ")),
        bdtResolvedSource(QStringLiteral("e3"), {QStringLiteral("p1"), QStringLiteral("p2")}),
        bdtDirect(QStringLiteral("e4"), QStringLiteral("https://example.com/page"), QString()),
    };
    // Direct links need no identity of their own: one under kManualBatchKey serves them together,
    // and e3 brings its own.
    const BatchAcceptancePlan plan = BatchAcceptancePlanner::plan(
        QStringLiteral("batch-1"), QStringLiteral(R"({"maxResolution":1080})"), {QStringLiteral("/downloads"), {}, {}},
        entries, bdtIdentities({BatchAcceptancePlanner::kManualBatchKey, QStringLiteral("e3")}));
    ASSERT_EQ(plan.executions.size(), 2);
    const SourceExecutionAcceptance& manual = plan.executions.first();
    EXPECT_EQ(manual.sourceKind, SourceKind::invocationSnapshot);
    EXPECT_EQ(manual.sourcePlatform, VideoPlatform::unknown);
    EXPECT_EQ(manual.title, QStringLiteral("Batch download"));
    // The group of direct links has no source to name, so the batch's submission id stands in.
    EXPECT_EQ(manual.canonicalSourceId, QStringLiteral("batch-1"));
    // The trimmed ids are equal, so e1 and e2 become one stored item.
    EXPECT_EQ(manual.items.size(), 1);
    EXPECT_EQ(manual.items.first().requestedPresetJson, std::nullopt);
    EXPECT_EQ(manual.executionId, QStringLiteral("exec-__manual_batch__"));
    EXPECT_EQ(plan.executions.at(1).items.size(), 2);
    // The source keeps the preset chosen for it, not the batch's 1080.
    EXPECT_EQ(plan.executions.at(1).defaultPresetJson, QStringLiteral(R"({"maxResolution":480})"));
    EXPECT_EQ(plan.executions.at(1).batchSubmissionId, QStringLiteral("batch-1"));
    EXPECT_EQ(plan.acceptedItemCountByEntry.value(QStringLiteral("e1")), 1);
    // Both links report one accepted item although they share it, so neither looks lost to the
    // user.
    EXPECT_EQ(plan.acceptedItemCountByEntry.value(QStringLiteral("e2")), 1);
    // The entry without an id is left out of the map, not listed with zero.
    EXPECT_FALSE(plan.acceptedItemCountByEntry.contains(QStringLiteral("e4")));
    // Adds up by entry: 1 for e1, 1 for e2 and 2 for e3. The plan itself stores three items.
    EXPECT_EQ(plan.acceptedItemCount(), 4);
}

// A source picked in the dialog is accepted from the dialog's own probe (its canonical identity,
// publisher and total), also when the draft's earlier probe read another address of it.
TEST(BatchAcceptancePlanner, ASourceIsAcceptedFromThePickersProbe)
{
    BatchDraftEntry source = bdtResolvedSource(QStringLiteral("e1"), {QStringLiteral("p1"), QStringLiteral("p2")});
    SourceBrowseResult probed;
    probed.platform = VideoPlatform::youtube;
    probed.kind = SourceKind::channel;
    probed.sourceUrl = QStringLiteral("https://www.youtube.com/@maker/videos");
    probed.canonicalId = QStringLiteral("UCmaker");
    probed.canonicalUrl = QStringLiteral("https://www.youtube.com/channel/UCmaker");
    probed.title = QStringLiteral("Maker");
    probed.publisher = SourcePublisher{QStringLiteral("Maker")};
    probed.totalCount = 312;
    // Just the resolution's browse is replaced. The entry's own browse still holds the playlist
    // address, so a plan made from the wrong one would show it in the fields below.
    source.resolution->browse = {VideoPlatform::youtube, SourceKind::channel, probed.sourceUrl, QStringLiteral("Maker"), {}, probed};
    const BatchAcceptancePlan plan = BatchAcceptancePlanner::plan(
        QStringLiteral("b"), QStringLiteral("{}"), {QStringLiteral("/downloads"), {}, {}}, {source},
        bdtIdentities({BatchAcceptancePlanner::kManualBatchKey, QStringLiteral("e1")}));
    // An identity for the direct group is supplied but unused, and no empty execution is made for
    // it.
    ASSERT_EQ(plan.executions.size(), 1);
    const SourceExecutionAcceptance& accepted = plan.executions.first();
    EXPECT_EQ(accepted.canonicalSourceId, QStringLiteral("UCmaker"));
    EXPECT_EQ(accepted.canonicalSourceUrl, QStringLiteral("https://www.youtube.com/channel/UCmaker"));
    EXPECT_EQ(accepted.uploader, QStringLiteral("Maker"));
    // The total is what the probe reported for the whole channel, independent of the two items
    // picked.
    EXPECT_EQ(accepted.reportedTotal, 312);
    EXPECT_EQ(accepted.items.size(), 2);
}

TEST(BatchAcceptancePlanner, APlaylistLinkStaysItsVideoUntilSomethingElseIsPicked)
{
    BatchDraftEntry source = bdtResolvedSource(QStringLiteral("e1"), {});
    // Without a resolution, the preselected video is all the planner has to go on.
    source.resolution.reset();
    BatchDraftMedia anchored;
    anchored.platform = VideoPlatform::youtube;
    anchored.canonicalMediaId = QStringLiteral("aaaaaaaaaaa");
    anchored.url = kBdtVideoA;
    anchored.title = QStringLiteral("Anchored");
    source.preselected = anchored;
    const auto identities = bdtIdentities({BatchAcceptancePlanner::kManualBatchKey, QStringLiteral("e1")});
    const SourceExecutionOrganizationRequest organization{QStringLiteral("/downloads"), {}, {}};

    const BatchAcceptancePlan unresolved =
        BatchAcceptancePlanner::plan(QStringLiteral("b"), QStringLiteral("{}"), organization, {source}, identities);
    ASSERT_EQ(unresolved.executions.size(), 1);
    // The entry is a source by kind, yet its video joins the direct group.
    EXPECT_EQ(unresolved.executions.first().sourceKind, SourceKind::invocationSnapshot);
    EXPECT_EQ(unresolved.executions.first().items.first().requestedPresetJson, std::nullopt);

    // Resolved to exactly that video: still the direct execution, with the resolution's preset.
    BatchDraftEntry same = bdtResolvedSource(QStringLiteral("e1"), {});
    same.preselected = anchored;
    // The pick and the preselected video have the same id, and the planner has to recognise them
    // as one.
    same.resolution->selection = {bdtPick(QStringLiteral("aaaaaaaaaaa"))};
    const BatchAcceptancePlan kept =
        BatchAcceptancePlanner::plan(QStringLiteral("b"), QStringLiteral("{}"), organization, {same}, identities);
    ASSERT_EQ(kept.executions.size(), 1);
    // Unlike the unresolved case, the item carries a preset, because the user went through the
    // dialog and chose one.
    EXPECT_EQ(kept.executions.first().items.first().requestedPresetJson, QStringLiteral(R"({"maxResolution":480})"));

    // One more pick makes it a playlist download: it gets its own execution, and the anchored
    // video is one of its two items.
    same.resolution->selection << bdtPick(QStringLiteral("p2"));
    const BatchAcceptancePlan own =
        BatchAcceptancePlanner::plan(QStringLiteral("b"), QStringLiteral("{}"), organization, {same}, identities);
    ASSERT_EQ(own.executions.size(), 1);
    EXPECT_EQ(own.executions.first().sourceKind, SourceKind::fixedCollection);
    EXPECT_EQ(own.executions.first().items.size(), 2);
}

TEST(BatchAcceptancePlanner, RefusesDraftsAndIdentitiesThatCannotBeStored)
{
    const SourceExecutionOrganizationRequest organization{QStringLiteral("/downloads"), {}, {}};
    // Takes the entries and identities by value, so each check below works on its own set, and
    // answers the refusal code or an empty string.
    const auto planOf = [&](QList<BatchDraftEntry> entries, QHash<QString, BatchExecutionIdentity> identities) {
        return bdtDraftCode([&] {
            BatchAcceptancePlanner::plan(QStringLiteral("b"), QStringLiteral("{}"), organization, entries, identities);
        });
    };
    const auto all = bdtIdentities({BatchAcceptancePlanner::kManualBatchKey, QStringLiteral("e2")});
    EXPECT_EQ(planOf({bdtDirect(QStringLiteral("e1"), kBdtVideoA, {})}, all),
              QStringLiteral("direct_media_requires_authoritative_identity"));
    EXPECT_EQ(planOf({bdtResolvedSource(QStringLiteral("e2"), {})}, all),
              QStringLiteral("batch_contains_unresolved_or_empty_source"));
    // The missing identity is named by the entry it belongs to, here e2.
    EXPECT_EQ(planOf({bdtResolvedSource(QStringLiteral("e2"), {QStringLiteral("p1")})}, {}),
              QStringLiteral("missing_batch_execution_identity:e2"));
    QHash<QString, BatchExecutionIdentity> shared = all;
    // The two execution ids still differ; the shared submission id alone is enough for a refusal.
    shared[QStringLiteral("e2")].submissionId = all.value(BatchAcceptancePlanner::kManualBatchKey).submissionId;
    EXPECT_EQ(planOf({bdtDirect(QStringLiteral("e1"), kBdtVideoA, QStringLiteral("aaaaaaaaaaa")),
                      bdtResolvedSource(QStringLiteral("e2"), {QStringLiteral("p1")})},
                     shared),
              QStringLiteral("duplicate_batch_execution_or_submission_id"));
    // A live-watch pick needs a stable id: "is_upcoming" in any case and blanks is one.
    BatchDraftEntry live = bdtResolvedSource(QStringLiteral("e2"), {QStringLiteral("p1")});
    live.resolution->selection.first().liveStatus = QStringLiteral("  IS_Upcoming ");
    // The pick keeps its URL and id, but with this flag off they do not count as a stable
    // identity.
    live.resolution->selection.first().hasStableMediaIdentity = false;
    EXPECT_EQ(planOf({live}, all), QStringLiteral("live_watch_requires_stable_media_identity"));
    // A blank submission id raises an ArgumentError, which bdtDraftCode does not catch, so this
    // check has its own try block.
    try {
        BatchAcceptancePlanner::plan(QStringLiteral(" "), QStringLiteral("{}"), organization,
                                     {bdtResolvedSource(QStringLiteral("e2"), {QStringLiteral("p1")})}, all);
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.name(), QStringLiteral("batchSubmissionId"));
    }
}

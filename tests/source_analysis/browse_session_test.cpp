// A browse session over a scripted listing: the five-page cache per tab, cursors reused, media
// shown once per tab, tab memory, retries of the failed step, picks and the navigation stack.
#include "core/errors/general_errors.h"
#include "core/utils/url_classifier_service.h"
#include "features/source_analysis/domain/services/source_browse_session_controller.h"
#include "source_analysis/scripted_listing_adapter.h"
#include "support/await.h"

#include <QPromise>

#include <gtest/gtest.h>

using namespace tarvo;
using tarvo::test::awaitTask;

namespace {

// The adapter is shared with the coordinator, so a test can read its requests or set failing pages
// while the session is running. It must stay declared before the controller, whose initialiser
// uses it: members are initialised in the order of declaration.
struct Session {
    std::shared_ptr<test::ScriptedListingAdapter> adapter = std::make_shared<test::ScriptedListingAdapter>();
    std::shared_ptr<SourceBrowseSessionController> controller = std::make_shared<SourceBrowseSessionController>(
        std::make_shared<SourceProbeCoordinator>(&UrlClassifierService::classifySource,
                                                 QList<std::shared_ptr<SourceBrowseAdapter>>{adapter}, std::nullopt));
    // Opening loads page 1 and counts as the first request, so in the request lists below index 0
    // is the opening.
    SourceBrowseSessionSnapshot open()
    {
        return awaitTask(controller->open(QStringLiteral("https://www.youtube.com/@someone")));
    }
    // Waits until the load has ended. A test that needs the state in between has to call the
    // controller itself and hold on to the task.
    SourceBrowseSessionSnapshot load(int page) { return awaitTask(controller->loadPage(page)); }
};

// The snapshot must have a result, which is dereferenced unchecked. A level or tab whose first
// load failed has none.
QStringList shownIds(const SourceBrowseSessionSnapshot& snapshot)
{
    QStringList ids;
    for (const SourceBrowseEntry& entry : snapshot.result->page.entries)
        ids << entry.id;
    return ids;
}

} // namespace

// After pages 1 to 7 the cache holds 3, 4, 5, 6, 7, oldest first. Reading 3 makes it 4, 5, 6, 7,
// 3, and loading 8 then drops 4. So a later read of 3 costs no request, while 4 and 1 have to be
// fetched again, which brings the count from 8 to 9 and then to 10.
TEST(SourceBrowseSession, FivePagesPerTabAndTheCursorsTheyWereLoadedWith)
{
    Session s;
    s.open();
    for (int page = 2; page <= 7; ++page)
        s.load(page);
    ASSERT_EQ(s.adapter->requests.size(), 7);
    // Index 1 is the request for page 2, which carries the cursor that page 1 handed out.
    EXPECT_EQ(s.adapter->requests.at(1).cursor, QStringLiteral("c2"));

    // Page 3 comes from the cache and becomes the newest, so page 8 pushes out page 4.
    s.load(3);
    EXPECT_EQ(s.adapter->requests.size(), 7);
    s.load(8);
    EXPECT_FALSE(s.adapter->requests.last().cursor) << "page 8 does not follow the shown page 3";
    s.load(3);
    EXPECT_EQ(s.adapter->requests.size(), 8);
    s.load(4);
    EXPECT_EQ(s.adapter->requests.size(), 9);
    EXPECT_EQ(s.adapter->requests.last().cursor, QStringLiteral("c4"));
    s.load(1);
    EXPECT_EQ(s.adapter->requests.size(), 10);
    // Page 1 is the start of the listing, so it is requested without a cursor even when it is
    // loaded again.
    EXPECT_FALSE(s.adapter->requests.last().cursor);
    // Eight pages of 20 rows make 160. Pages that left the cache still count, and pages 1 and 4
    // count once although they were fetched twice.
    EXPECT_EQ(s.controller->loadedEntryCountForScope(SourceInputScope::videos), 160);
}

// Position 25 repeats a media of page 1 and position 30 repeats the one at 26, so page 2 loses two
// of its 20 rows and shows 18.
TEST(SourceBrowseSession, AMediaIsShownOnlyWhereItWasFirstListed)
{
    Session s;
    s.adapter->repeated = {{25, QStringLiteral("1-5")}, {30, QStringLiteral("1-26")}};
    s.open();
    const SourceBrowseSessionSnapshot second = s.load(2);
    EXPECT_FALSE(shownIds(second).contains(QStringLiteral("1-5")));
    // The same media twice on one page is kept at the smaller position.
    EXPECT_EQ(shownIds(second).count(QStringLiteral("1-26")), 1);
    EXPECT_EQ(second.result->page.entries.size(), 18);
}

TEST(SourceBrowseSession, TabsKeepTheirPageAndScroll)
{
    Session s;
    s.open();
    s.load(2);
    // No tab or page is passed: the offset is stored for whatever is shown now, which is page 2 of
    // the videos tab.
    s.controller->updateViewport(340.5);
    awaitTask(s.controller->switchScope(SourceInputScope::shorts));
    EXPECT_EQ(s.adapter->requests.last().hint.scope, SourceInputScope::shorts);
    // Counted after the shorts tab has loaded, so an unchanged number below proves that going back
    // to videos made no request.
    const int before = int(s.adapter->requests.size());
    const SourceBrowseSessionSnapshot back = awaitTask(s.controller->switchScope(SourceInputScope::videos));
    EXPECT_EQ(s.adapter->requests.size(), before);
    EXPECT_EQ(back.result->page.pageNumber, 2);
    EXPECT_EQ(s.controller->viewportForScope(SourceInputScope::videos), (SourceTabViewport{2, 340.5}));
    // A negative offset is refused with an exception and is not clamped to 0.
    EXPECT_THROW(s.controller->updateViewport(-1), ArgumentError);
}

// A failed page load leaves two page numbers in the snapshot: the result still shows page 3, while
// failedPageNumber is 4. The retry repeats the failed one, not the one shown.
TEST(SourceBrowseSession, AFailedPageKeepsTheLastGoodOneAndRetriesItself)
{
    Session s;
    s.open();
    s.load(2);
    s.load(3);
    s.adapter->failingPages = {4};
    const SourceBrowseSessionSnapshot failed = s.load(4);
    EXPECT_EQ(failed.status, SourceBrowseSessionStatus::failed);
    EXPECT_EQ(failed.failureScope, SourceBrowseFailureScope::page);
    EXPECT_EQ(failed.failedPageNumber, 4);
    EXPECT_EQ(failed.result->page.pageNumber, 3);
    EXPECT_EQ(failed.error->message(), QStringLiteral("page 4 failed"));
    // Cleared before the retry, which really asks the adapter again and would otherwise fail the
    // same way.
    s.adapter->failingPages.clear();
    const SourceBrowseSessionSnapshot retried = awaitTask(s.controller->retry());
    EXPECT_EQ(retried.status, SourceBrowseSessionStatus::ready);
    EXPECT_EQ(retried.result->page.pageNumber, 4);
    EXPECT_FALSE(retried.failureScope);

    // With no page shown yet, the failure belongs to the opening, and the retry has to repeat that
    // instead of a page load.
    Session first;
    first.adapter->failingPages = {1};
    EXPECT_EQ(first.open().failureScope, SourceBrowseFailureScope::initial);
    first.adapter->failingPages.clear();
    EXPECT_EQ(awaitTask(first.controller->retry()).status, SourceBrowseSessionStatus::ready);
}

// Picks belong to the session and not to a tab, so those made in videos are still there while
// shorts is shown. The steps build on each other: the undo checks need the 18 videos and the one
// short picked before.
TEST(SourceBrowseSession, PicksAcrossTabsClearUndoAndDirty)
{
    Session s;
    s.open();
    s.controller->setCurrentPageSelected(true);
    // The state is "all" with 18 of 20 rows picked, because rows that cannot be picked do not
    // count against it.
    EXPECT_EQ(s.controller->currentPageSelectionState(), SourcePageSelectionState::all);
    EXPECT_EQ(s.controller->selection().entries().size(), 18) << "an unavailable media and a playlist are not picked";
    EXPECT_TRUE(s.controller->snapshot().isDirty);
    const SourceBrowseEntry unavailable = s.controller->snapshot().result->page.entries.at(2);
    // Picking the whole page skips such a row silently, but naming it directly is treated as a
    // caller's mistake and throws.
    EXPECT_THROW(s.controller->setSelected(unavailable, true), ArgumentError);

    awaitTask(s.controller->switchScope(SourceInputScope::shorts));
    const SourceBrowseEntry shortOne = s.controller->snapshot().result->page.entries.at(0);
    s.controller->setSelected(shortOne, true);
    EXPECT_EQ(s.controller->selectedCountForScope(SourceInputScope::shorts), 1);
    // The short joins the end of the same list, behind the videos picked first.
    EXPECT_EQ(s.controller->selection().entries().last().key.mediaId, shortOne.id);
    EXPECT_EQ(s.controller->selection().entries().first().position, 1);

    const QList<SourceSelectedEntry> before = s.controller->selection().entries();
    s.controller->clearSelection();
    EXPECT_TRUE(s.controller->selection().isEmpty());
    // Clearing an empty selection must not replace what the first clear stored, or the undo below
    // would bring back nothing instead of the 19 picks.
    s.controller->clearSelection();
    EXPECT_TRUE(s.controller->undoClearSelection());
    EXPECT_EQ(s.controller->selection().entries(), before);
    s.controller->clearSelection();
    s.controller->setSelected(shortOne, true);
    // A new pick after the clear ends the chance to undo, so the old selection cannot overwrite
    // it.
    EXPECT_FALSE(s.controller->undoClearSelection());
}

// Dirty means different from the picks the level was opened with. It is a comparison, not a flag
// set by any change: removing the pick and adding it again ends at the starting point and is not
// dirty.
TEST(SourceBrowseSession, OpeningWithPicksIsNotDirtyUntilTheyChange)
{
    Session s;
    const std::shared_ptr<SourceBrowseSessionController> probe = s.controller;
    SourceBrowseResult known;
    known.sourceUrl = QStringLiteral("https://www.youtube.com/@someone");
    SourceBrowseEntry entry;
    entry.platform = VideoPlatform::youtube;
    entry.id = QStringLiteral("a");
    entry.position = 1;
    known.page.entries = {entry};
    const SourceSelectedEntry picked = SourceSelectedEntry::fromBrowseEntry(entry, SourceInputScope::defaultScope);
    EXPECT_FALSE(probe->openResolved(known, {picked}).isDirty);
    // openResolved takes a finished result, so no adapter is asked.
    EXPECT_TRUE(s.adapter->requests.isEmpty());
    probe->setSelected(entry, false);
    EXPECT_TRUE(probe->snapshot().isDirty);
    probe->setSelected(entry, true);
    EXPECT_FALSE(probe->snapshot().isDirty);
}

// A row can be opened while the page that lists it is shown. The same playlist row is therefore
// accepted on page 1 and refused once page 2 has replaced it.
TEST(SourceBrowseNavigation, ChildrenOpenOnlyFromTheShownPage)
{
    auto adapter = std::make_shared<test::ScriptedListingAdapter>();
    adapter->openChild = true;
    auto factory = std::make_shared<SourceProbeCoordinatorFactory>(&UrlClassifierService::classifySource,
                                                                   QList<std::shared_ptr<SourceBrowseAdapter>>{adapter});
    SourceBrowseNavigationStack stack(factory);
    EXPECT_EQ(stack.snapshot().depth, 0);
    EXPECT_THROW(stack.current(), StateError);
    awaitTask(stack.open(QStringLiteral("https://www.youtube.com/results?search_query=x")));
    // The root level cannot be popped; the call reports this by returning false and does not empty
    // the stack.
    EXPECT_FALSE(stack.pop());
    // Copied out of the snapshot, so the row can still be handed in after the level has moved to
    // another page.
    const SourceBrowseEntry playlist = stack.snapshot().current.result->page.entries.at(3);
    // Row 0 is not something that can be opened, which is an ArgumentError. A suitable row at the
    // wrong moment gives a StateError instead.
    EXPECT_THROW(awaitTask(stack.pushChild(stack.snapshot().current.result->page.entries.at(0))), ArgumentError);

    const SourceBrowseNavigationSnapshot child = awaitTask(stack.pushChild(playlist));
    EXPECT_EQ(child.depth, 2);
    EXPECT_EQ(child.current.input, playlist.url);
    EXPECT_TRUE(stack.pop());
    awaitTask(stack.current().loadPage(2));
    try {
        awaitTask(stack.pushChild(playlist));
        // Reached only if the call did not throw; without this line the test would pass silently
        // in that case.
        ADD_FAILURE() << "a row of another page opened";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("source_browse_child_not_in_current_page"));
    }
    EXPECT_EQ(stack.depth(), 1);
    stack.clear();
    EXPECT_THROW(stack.current(), StateError);
}

namespace {

// The scripted listing, held at a gate until the test lets the probe answer.
class GatedListingAdapter : public test::ScriptedListingAdapter {
public:
    // Null lets probes through at once. A test sets the gate after the opening and before the load
    // it wants to hold, and has to finish the promise for that probe to go on.
    std::shared_ptr<QPromise<void>> gate;
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override
    {
        // The local copy keeps the promise alive in the coroutine while it waits, even if the test
        // replaces the member in the meantime.
        if (const std::shared_ptr<QPromise<void>> held = gate) {
            QFuture<void> opened = held->future();
            co_await opened;
        }
        QCoro::Task<Result<SourceBrowseResult>> listing = test::ScriptedListingAdapter::probe(std::move(request));
        co_return co_await std::move(listing);
    }
};

// The link has the playlist form for every kind, so the tests must tell rows apart by kind, id and
// availability, not by the link.
SourceBrowseEntry browseRow(const QString& id, SourceEntryKind kind, int position,
                            SourceEntryAvailability availability = SourceEntryAvailability::available)
{
    SourceBrowseEntry entry;
    entry.platform = VideoPlatform::youtube;
    entry.kind = kind;
    entry.id = id;
    entry.url = QStringLiteral("https://www.youtube.com/playlist?list=") + id;
    entry.sourceUrl = entry.url;
    entry.position = position;
    entry.availability = availability;
    return entry;
}

// An empty list is allowed and gives a controller for which every link is unsupported.
std::shared_ptr<SourceBrowseSessionController> controllerOver(QList<std::shared_ptr<SourceBrowseAdapter>> adapters)
{
    return std::make_shared<SourceBrowseSessionController>(
        std::make_shared<SourceProbeCoordinator>(&UrlClassifierService::classifySource, std::move(adapters), std::nullopt));
}

} // namespace

// The opening runs without a gate, so page 1 is in place before page 2 is held back. While page 2
// waits, the session is told to disregard pending requests, and the answer that arrives afterwards
// must not change page, status or scroll.
TEST(SourceBrowseSession, AnAnswerMadeStaleChangesNothingAndALevelNoAdapterTakesIsUnsupported)
{
    auto adapter = std::make_shared<GatedListingAdapter>();
    const auto controller = controllerOver({adapter});
    awaitTask(controller->open(QStringLiteral("https://www.youtube.com/@someone")));
    adapter->gate = std::make_shared<QPromise<void>>();
    adapter->gate->start();
    // Not awaited yet: the call runs as far as the closed gate and returns, which is why the
    // loading status can be seen on the next line.
    QCoro::Task<SourceBrowseSessionSnapshot> loading = controller->loadPage(2);
    EXPECT_EQ(controller->snapshot().status, SourceBrowseSessionStatus::loadingPage);
    // Done while the probe is still held, so its answer is already stale when the gate opens.
    controller->invalidatePendingRequests();
    adapter->gate->finish();
    const SourceBrowseSessionSnapshot after = awaitTask(std::move(loading));
    EXPECT_EQ(after.status, SourceBrowseSessionStatus::loadingPage) << "the status set before the probe stays";
    EXPECT_EQ(after.result->page.pageNumber, 1);
    EXPECT_TRUE(controller->viewportForScope(after.scope) == (SourceTabViewport{1, 0.0}));

    const auto nobody = controllerOver({});
    const SourceBrowseSessionSnapshot unsupported = awaitTask(nobody->open(QStringLiteral("https://www.youtube.com/@someone")));
    EXPECT_EQ(unsupported.status, SourceBrowseSessionStatus::unsupported);
    // Unsupported is an outcome of its own and carries no error, yet failure scope and page are
    // filled in as for a failed opening.
    EXPECT_FALSE(unsupported.error);
    EXPECT_EQ(unsupported.failureScope, SourceBrowseFailureScope::initial);
    EXPECT_EQ(unsupported.failedPageNumber, 1);
    EXPECT_FALSE(unsupported.result);
}

// The result is built by hand with its anchor at 41, while the page holds positions 1 and 2. The
// anchor can therefore be picked only through the pinned entry, and not from the rows.
TEST(SourceBrowseSession, ALevelOpenedAtAnAnchorPicksItAndKeepsItAcrossPages)
{
    auto adapter = std::make_shared<test::ScriptedListingAdapter>();
    const auto controller = controllerOver({adapter});
    SourceBrowseResult known;
    known.platform = VideoPlatform::youtube;
    known.sourceUrl = QStringLiteral("https://www.youtube.com/@someone");
    known.anchor = SourceAnchor{QStringLiteral("pinned"), 41};
    known.anchorReconciliation = PlaylistAnchorReconciliation::pinnedAnchorRequired;
    known.pinnedAnchorEntry = browseRow(QStringLiteral("pinned"), SourceEntryKind::media, 41);
    // Two rows with the same id: the level drops the second when it is opened, just as for pages
    // that are loaded, so one entry remains.
    known.page.entries = {browseRow(QStringLiteral("a"), SourceEntryKind::media, 1),
                          browseRow(QStringLiteral("a"), SourceEntryKind::media, 2)};
    known.page.nextCursor = QStringLiteral("c2");

    const SourceBrowseSessionSnapshot opened = controller->openResolved(known);
    EXPECT_EQ(opened.status, SourceBrowseSessionStatus::ready);
    EXPECT_EQ(opened.input, known.sourceUrl);
    EXPECT_EQ(opened.result->page.entries.size(), 1) << "the stored page is the one shown";
    ASSERT_EQ(controller->selection().entries().size(), 1);
    EXPECT_EQ(controller->selection().entries().first().key.mediaId, QStringLiteral("pinned"));
    EXPECT_FALSE(opened.isDirty) << "the anchored pick is the level's starting point";

    // A later page that names no anchor keeps the level's one.
    const SourceBrowseSessionSnapshot next = awaitTask(controller->loadPage(2));
    // The cursor came with the result handed in and is used for page 2 as if page 1 had been
    // loaded normally.
    EXPECT_EQ(adapter->requests.last().cursor, QStringLiteral("c2"));
    EXPECT_EQ(next.result->anchor, known.anchor);
    EXPECT_EQ(next.result->anchorReconciliation, known.anchorReconciliation);
    EXPECT_EQ(next.result->pinnedAnchorEntry, known.pinnedAnchorEntry);

    // An anchor that cannot be picked picks nothing; one on the page is taken from there.
    known.pinnedAnchorEntry->availability = SourceEntryAvailability::unavailable;
    // Opening again starts the level afresh; the pick of the first opening is not carried over.
    controller->openResolved(known);
    EXPECT_TRUE(controller->selection().isEmpty());
    known.pinnedAnchorEntry.reset();
    // No index and no pinned entry this time, so the anchor is matched by id among the rows of the
    // page.
    known.anchor = SourceAnchor{QStringLiteral("a"), std::nullopt};
    controller->openResolved(known, {}, SourceInputScope::shorts);
    EXPECT_EQ(controller->selectedCountForScope(SourceInputScope::shorts), 1);
    // The automatic pick is filed under the tab the level was opened with.
    EXPECT_EQ(controller->selection().entries().first().scope, SourceInputScope::shorts);
}

TEST(SourceBrowseSession, CursorsFollowOnlyTheShownPageAndMisuseIsRefused)
{
    auto adapter = std::make_shared<test::ScriptedListingAdapter>();
    const auto controller = controllerOver({adapter});
    // Before anything is opened there is no level to page or switch, which is a StateError. Page 0
    // below is an ArgumentError, because pages count from 1 whatever the state.
    EXPECT_THROW(awaitTask(controller->loadPage(1)), StateError);
    EXPECT_THROW(awaitTask(controller->switchScope(SourceInputScope::shorts)), StateError);
    awaitTask(controller->open(QStringLiteral("https://www.youtube.com/@someone")));
    EXPECT_THROW(awaitTask(controller->loadPage(0)), ArgumentError);
    awaitTask(controller->loadPage(3));
    EXPECT_FALSE(adapter->requests.last().cursor) << "page 3 does not follow the shown page 1";
    EXPECT_EQ(awaitTask(controller->retry()).status, SourceBrowseSessionStatus::ready) << "nothing failed";
    // The opening and page 3 are the two requests. A retry with nothing failed returns the current
    // state without asking again.
    EXPECT_EQ(adapter->requests.size(), 2);

    // A tab that failed has no result: its scroll is not recorded, and a retry probes the tab again.
    adapter->failingPages = {1};
    const SourceBrowseSessionSnapshot failed = awaitTask(controller->switchScope(SourceInputScope::shorts));
    EXPECT_EQ(failed.failureScope, SourceBrowseFailureScope::tab);
    // The result of the videos tab is not left standing under the shorts tab.
    EXPECT_FALSE(failed.result);
    // Ignored without an exception, unlike a negative offset: there is no shown page the offset
    // could belong to.
    controller->updateViewport(80.0);
    EXPECT_TRUE(controller->viewportForScope(SourceInputScope::shorts) == (SourceTabViewport{1, 0.0}));
    adapter->failingPages.clear();
    const SourceBrowseSessionSnapshot retried = awaitTask(controller->retry());
    EXPECT_EQ(retried.status, SourceBrowseSessionStatus::ready);
    EXPECT_EQ(adapter->requests.last().hint.scope, SourceInputScope::shorts);

    SourceBrowseMemory memory;
    EXPECT_THROW(memory.updateViewport(0, SourceInputScope::videos, 0.0), ArgumentError);
    SourcePage playlistsOnly;
    playlistsOnly.entries = {browseRow(QStringLiteral("p"), SourceEntryKind::collection, 1)};
    memory.setPageSelected(playlistsOnly, SourceInputScope::playlists, true);
    // A page with nothing to pick reports none. It must not count as fully selected merely because
    // no pickable row is left unpicked.
    EXPECT_EQ(memory.selectionStateForPage(playlistsOnly), SourcePageSelectionState::none);
    EXPECT_EQ(memory.selectedCount(), 0);
}

// Three refusals are told apart by their message: the level cannot open children, the row is
// unavailable, or the level itself is not ready.
TEST(SourceBrowseNavigation, AChildOpensOnlyFromAReadyLevelThatListsItAndCanOpenIt)
{
    auto adapter = std::make_shared<test::ScriptedListingAdapter>();
    auto factory = std::make_shared<SourceProbeCoordinatorFactory>(&UrlClassifierService::classifySource,
                                                                   QList<std::shared_ptr<SourceBrowseAdapter>>{adapter});
    SourceBrowseNavigationStack stack(factory);
    const SourceBrowseEntry gone = browseRow(QStringLiteral("gone"), SourceEntryKind::collection, 2,
                                             SourceEntryAvailability::unavailable);
    SourceBrowseResult root;
    root.platform = VideoPlatform::youtube;
    root.sourceUrl = QStringLiteral("https://www.youtube.com/results?search_query=x");
    root.page.entries = {browseRow(QStringLiteral("child"), SourceEntryKind::publisher, 1), gone};
    // Catches StateError alone, so an exception of another type still fails the test. A child that
    // does open is reported as "opened" and then mismatches the expected code.
    auto refusal = [&](const SourceBrowseEntry& entry) -> QString {
        try {
            awaitTask(stack.pushChild(entry));
        } catch (const StateError& e) {
            return e.message();
        }
        return QStringLiteral("opened");
    };

    stack.openResolved(root);
    // The child is listed and available; what is missing is the openChild capability on the level.
    EXPECT_EQ(refusal(root.page.entries.first()), QStringLiteral("source_browse_child_navigation_not_supported"));
    root.capabilities = {SourceCapability::openChild};
    // Opened again because the stack holds the result it was given, and changing root afterwards
    // would not reach it. It replaces the root level, so the depth below is still 1.
    stack.openResolved(root);
    EXPECT_EQ(refusal(gone), QStringLiteral("source_browse_child_unavailable"));
    EXPECT_EQ(stack.depth(), 1);

    adapter->failingPages = {1};
    awaitTask(stack.open(root.sourceUrl));
    // The failed level shows no rows at all, yet the refusal names the parent's state and not a
    // row missing from the page.
    EXPECT_EQ(refusal(root.page.entries.first()), QStringLiteral("source_browse_parent_not_ready"));
    EXPECT_EQ(stack.snapshot().depth, 1);
}

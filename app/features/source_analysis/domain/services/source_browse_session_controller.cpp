/*
 * Runs the browsing of a source, level by level: a controller asks its coordinator for pages,
 * turns each outcome into a status and a result, and keeps pages and picks in a memory object.
 * Opening comes first, because loading a page or switching tabs throws while there is no input.
 * Both look in the memory before they probe, and both hand back a snapshot of the state at that
 * moment. Results are held per tab, and the scope in view decides which one is current. A stack
 * holds one controller per level, works with the top one and invalidates the requests of levels it
 * drops.
 */
#include "features/source_analysis/domain/services/source_browse_session_controller.h"

#include "core/errors/general_errors.h"

namespace tarvo {

namespace {

// The result is taken by value, so the caller's copy keeps its own page while the returned one
// carries the page given here.
SourceBrowseResult sessionWithPage(SourceBrowseResult result, SourcePage page)
{
    result.page = std::move(page);
    return result;
}

// Carries the anchor, its reconciliation and the pinned entry over from the tab's earlier result
// when the new page came without them. A value in the new result wins: going from page 1 to page 2
// keeps an anchor found on page 1 unless page 2 brings its own.
SourceBrowseResult sessionMerged(SourceBrowseResult next, const std::optional<SourceBrowseResult>& previous)
{
    if (!previous)
        return next;
    if (!next.anchor)
        next.anchor = previous->anchor;
    if (!next.anchorReconciliation)
        next.anchorReconciliation = previous->anchorReconciliation;
    if (!next.pinnedAnchorEntry)
        next.pinnedAnchorEntry = previous->pinnedAnchorEntry;
    return next;
}

QString sessionNotOpened()
{
    return QStringLiteral("Source session has not been opened.");
}

} // namespace

SourceBrowseSessionController::SourceBrowseSessionController(std::shared_ptr<SourceProbeCoordinator> coordinator)
    : m_coordinator(std::move(coordinator))
{
}

// Starts the level over with a fresh memory, which drops pages, viewports, picks and the undo of a
// clear together. The input, scope, status and failure fields are left alone, so whoever calls
// this sets them right afterwards.
void SourceBrowseSessionController::reset()
{
    m_coordinator->invalidate();
    m_memory = std::make_shared<SourceBrowseMemory>();
    m_resultsByScope.clear();
}

// retry reads the failure scope to decide what to repeat, so once it is cleared a retry just
// returns the snapshot.
void SourceBrowseSessionController::clearFailure()
{
    m_error.reset();
    m_failureScope.reset();
    m_failedPageNumber.reset();
}

// Gives a copy of the current tab's result, or nothing for a tab that has not loaded a page yet. A
// failed probe does not erase the entry, which is why the page before can stay on show after a
// page failure.
std::optional<SourceBrowseResult> SourceBrowseSessionController::currentResult() const
{
    const auto found = m_resultsByScope.find(m_scope);
    return found == m_resultsByScope.end() ? std::nullopt : std::optional<SourceBrowseResult>(found->second);
}

void SourceBrowseSessionController::requireOpened() const
{
    if (!m_input)
        throw StateError(sessionNotOpened());
}

// Probes the input from scratch, then sets the first picks: those handed in or, if there are none,
// the source's anchor. The parameters are taken by value, as they must outlive the wait and as
// retry passes this object's own members, which are assigned again below.
QCoro::Task<SourceBrowseSessionSnapshot> SourceBrowseSessionController::open(QString input,
                                                                             QList<SourceSelectedEntry> initialSelection,
                                                                             std::optional<SourceInputScope> scope)
{
    // The stack may drop this level while the probe runs, so the coroutine holds an owner of its
    // own until it ends. For a controller that no shared_ptr owns, lock() gives null instead of
    // throwing.
    const std::shared_ptr<SourceBrowseSessionController> keep = weak_from_this().lock();
    reset();
    m_input = input;
    m_scope = scope.value_or(SourceInputScope::defaultScope);
    m_initialSelection = initialSelection;
    m_status = SourceBrowseSessionStatus::loadingInitial;
    clearFailure();
    const std::shared_ptr<SourceProbeCoordinator> coordinator = m_coordinator;
    SourceProbeOptions options;
    // The scope is passed on as given, empty included; m_scope holds the default only until the
    // outcome's hint names the tab.
    options.scopeOverride = scope;
    QCoro::Task<SourceProbeOutcome> probing = coordinator->probe(input, options);
    const SourceProbeOutcome outcome = co_await std::move(probing);
    // An outcome without a result counts as page 1, the number that is then kept as the failed
    // page.
    const int page = outcome.result() ? outcome.result()->page.pageNumber : 1;
    const bool applied = applyOutcome(outcome, SourceBrowseFailureScope::initial, std::nullopt, page, std::nullopt);
    // Picks are established only once a page is there. After a failure they wait in
    // m_initialSelection, from which retry opens again.
    if (applied && outcome.state() == SourceProbeState::resolved) {
        QList<SourceSelectedEntry> picks = m_initialSelection;
        if (picks.isEmpty()) {
            if (const std::optional<SourceBrowseResult> shown = currentResult())
                if (std::optional<SourceSelectedEntry> anchored = defaultAnchorSelection(*shown, m_scope))
                    picks.append(*anchored);
        }
        m_memory->establishInitialSelection(picks, m_scope);
    }
    co_return snapshot();
}

// Shows a result that is already at hand, with no probe and no wait. The page still goes through
// the memory, recorded without a cursor, so a later return to it can be served from there like any
// loaded page.
SourceBrowseSessionSnapshot SourceBrowseSessionController::openResolved(const SourceBrowseResult& result,
                                                                        QList<SourceSelectedEntry> initialSelection,
                                                                        SourceInputScope scope)
{
    reset();
    m_input = result.sourceUrl;
    m_scope = scope;
    m_initialSelection = initialSelection;
    m_status = SourceBrowseSessionStatus::ready;
    clearFailure();
    m_memory->putPage(result.page, std::nullopt, scope);
    const SourcePage stored = m_memory->page(scope, result.page.pageNumber).value_or(result.page);
    m_resultsByScope[scope] = sessionWithPage(result, stored);
    QList<SourceSelectedEntry> picks = initialSelection;
    if (picks.isEmpty())
        if (std::optional<SourceSelectedEntry> anchored = defaultAnchorSelection(result, scope))
            picks.append(*anchored);
    m_memory->establishInitialSelection(picks, scope);
    return snapshot();
}

// Writes a probe's outcome into the session and tells whether it was applied. A stale one changes
// nothing, not even the scope. A failure leaves the tab's stored result in place and records which
// step and page failed, so that retry can repeat it.
bool SourceBrowseSessionController::applyOutcome(const SourceProbeOutcome& outcome, SourceBrowseFailureScope failureScope,
                                                 const std::optional<QString>& cursor, int pageNumber,
                                                 const std::optional<SourceBrowseResult>& previous)
{
    if (outcome.state() == SourceProbeState::stale)
        return false;
    // The hint's scope replaces the one that was asked for, so the page below is filed under the
    // tab the probe settled on.
    m_scope = outcome.hint().scope;
    switch (outcome.state()) {
    case SourceProbeState::resolved: {
        const SourceBrowseResult merged = sessionMerged(*outcome.result(), previous);
        m_memory->putPage(merged.page, cursor, m_scope);
        // Read back because the memory lists a media once per tab and may hold the page with fewer
        // entries than it was given. The merged page serves only if none is found.
        const SourcePage stored = m_memory->page(m_scope, merged.page.pageNumber).value_or(merged.page);
        m_resultsByScope[m_scope] = sessionWithPage(merged, stored);
        m_status = SourceBrowseSessionStatus::ready;
        clearFailure();
        return true;
    }
    case SourceProbeState::failed:
    case SourceProbeState::anchorFallbackRequired:
        m_status = outcome.state() == SourceProbeState::failed ? SourceBrowseSessionStatus::failed
                                                               : SourceBrowseSessionStatus::anchorFallbackRequired;
        m_error = outcome.error();
        m_failureScope = failureScope;
        m_failedPageNumber = pageNumber;
        return true;
    // This state keeps no error, so an earlier one is cleared, while the step is recorded as for a
    // failure.
    case SourceProbeState::unsupported:
        m_status = SourceBrowseSessionStatus::unsupported;
        m_error.reset();
        m_failureScope = failureScope;
        m_failedPageNumber = pageNumber;
        return true;
    case SourceProbeState::stale:
        break;
    }
    return false;
}

// Swaps the page inside the tab's result and keeps the rest, such as title and anchor. A cached
// page also ends a failed state: if page 4 failed and page 3 is cached, loading page 3 makes the
// level ready again.
void SourceBrowseSessionController::showCachedPage(const SourcePage& page)
{
    const auto found = m_resultsByScope.find(m_scope);
    if (found != m_resultsByScope.end())
        found->second = sessionWithPage(found->second, page);
    m_status = SourceBrowseSessionStatus::ready;
    clearFailure();
}

// Loads one page of the current tab, so m_scope must name that tab before the call. The input must
// be set too: loadPage and switchScope check it, and in retry a recorded failure implies an
// earlier opening.
QCoro::Task<SourceBrowseSessionSnapshot> SourceBrowseSessionController::probeTab(int pageNumber,
                                                                                 std::optional<QString> cursor,
                                                                                 SourceBrowseFailureScope failureScope)
{
    const std::shared_ptr<SourceBrowseSessionController> keep = weak_from_this().lock();
    m_status = SourceBrowseSessionStatus::loadingPage;
    m_error.reset();
    m_failureScope.reset();
    // Taken before the wait, so the merge starts from the result that was on show when the page
    // was asked for. A tab opened for the first time has none.
    const std::optional<SourceBrowseResult> previous = currentResult();
    const std::shared_ptr<SourceProbeCoordinator> coordinator = m_coordinator;
    SourceProbeOptions options;
    options.pageNumber = pageNumber;
    options.cursor = cursor;
    options.scopeOverride = m_scope;
    QCoro::Task<SourceProbeOutcome> probing = coordinator->probe(*m_input, options);
    const SourceProbeOutcome outcome = co_await std::move(probing);
    applyOutcome(outcome, failureScope, cursor, pageNumber, previous);
    co_return snapshot();
}

// Serves the page from memory when it is cached, else asks for it with a cursor: the one recorded
// for that page, or the next cursor of the page just before it. With page 3 shown and page 4 not
// asked for yet, page 3's nextCursor is used; a jump from 3 to 6 goes out without one.
QCoro::Task<SourceBrowseSessionSnapshot> SourceBrowseSessionController::loadPage(int pageNumber)
{
    if (pageNumber < 1)
        throw ArgumentError(QStringLiteral("pageNumber"), QStringLiteral("Must be at least 1"), QString::number(pageNumber));
    requireOpened();
    if (const std::optional<SourcePage> cached = m_memory->page(m_scope, pageNumber)) {
        showCachedPage(*cached);
        co_return snapshot();
    }
    std::optional<QString> cursor;
    // A recorded request can itself have had no cursor, as a first page does, so whether one was
    // recorded is asked apart from its value.
    if (m_memory->hasRecordedRequest(m_scope, pageNumber))
        cursor = m_memory->requestCursor(m_scope, pageNumber);
    else if (const std::optional<SourceBrowseResult> shown = currentResult(); shown && shown->page.pageNumber == pageNumber - 1)
        cursor = shown->page.nextCursor;
    SourceBrowseSessionSnapshot loaded = co_await probeTab(pageNumber, cursor, SourceBrowseFailureScope::page);
    co_return loaded;
}

// Turns to another tab at the page its viewport remembers. The scope changes before anything is
// loaded, so a failed probe does not turn the level back to the old tab.
QCoro::Task<SourceBrowseSessionSnapshot> SourceBrowseSessionController::switchScope(SourceInputScope scope)
{
    requireOpened();
    if (scope == m_scope)
        co_return snapshot();
    m_scope = scope;
    const int pageNumber = m_memory->viewport(scope).pageNumber;
    if (const std::optional<SourcePage> cached = m_memory->page(scope, pageNumber)) {
        showCachedPage(*cached);
        co_return snapshot();
    }
    SourceBrowseSessionSnapshot loaded =
        co_await probeTab(pageNumber, m_memory->requestCursor(scope, pageNumber), SourceBrowseFailureScope::tab);
    co_return loaded;
}

// Repeats the step that failed last. A failed opening starts over with the stored input, picks and
// scope, a failed page goes back through loadPage, and a failed tab probes the page in its
// viewport.
QCoro::Task<SourceBrowseSessionSnapshot> SourceBrowseSessionController::retry()
{
    if (!m_failureScope)
        co_return snapshot();
    switch (*m_failureScope) {
    case SourceBrowseFailureScope::initial: {
        SourceBrowseSessionSnapshot reopened = co_await open(*m_input, m_initialSelection, m_scope);
        co_return reopened;
    }
    case SourceBrowseFailureScope::page: {
        int page = 1;
        if (m_failedPageNumber)
            page = *m_failedPageNumber;
        else if (const std::optional<SourceBrowseResult> shown = currentResult())
            page = shown->page.pageNumber;
        SourceBrowseSessionSnapshot loaded = co_await loadPage(page);
        co_return loaded;
    }
    case SourceBrowseFailureScope::tab: {
        const int page = m_memory->viewport(m_scope).pageNumber;
        SourceBrowseSessionSnapshot loaded =
            co_await probeTab(page, m_memory->requestCursor(m_scope, page), SourceBrowseFailureScope::tab);
        co_return loaded;
    }
    }
    co_return snapshot();
}

// Files the offset under the page on show. Before the first page there is nothing to file it
// under, and the call does nothing.
void SourceBrowseSessionController::updateViewport(double scrollOffset)
{
    if (const std::optional<SourceBrowseResult> shown = currentResult())
        m_memory->updateViewport(shown->page.pageNumber, m_scope, scrollOffset);
}

void SourceBrowseSessionController::setSelected(const SourceBrowseEntry& entry, bool selected)
{
    m_memory->setSelected(entry, m_scope, selected);
}

bool SourceBrowseSessionController::removeSelected(const SourceSelectionKey& key)
{
    return m_memory->removeSelected(key);
}

void SourceBrowseSessionController::setCurrentPageSelected(bool selected)
{
    if (const std::optional<SourceBrowseResult> shown = currentResult())
        m_memory->setPageSelected(shown->page, m_scope, selected);
}

SourcePageSelectionState SourceBrowseSessionController::currentPageSelectionState() const
{
    const std::optional<SourceBrowseResult> shown = currentResult();
    return shown ? m_memory->selectionStateForPage(shown->page) : SourcePageSelectionState::none;
}

// A copy by value: later loads do not change it, so a new one has to be taken after each step.
SourceBrowseSessionSnapshot SourceBrowseSessionController::snapshot() const
{
    SourceBrowseSessionSnapshot snap;
    snap.status = m_status;
    snap.input = m_input;
    snap.scope = m_scope;
    snap.result = currentResult();
    snap.error = m_error;
    snap.failureScope = m_failureScope;
    snap.failedPageNumber = m_failedPageNumber;
    snap.isDirty = m_memory->isDirty();
    return snap;
}

// Looks for the entry whose id equals the anchor's videoId: the pinned entry if it matches, else
// the first such row of the page. No anchor, no match or an entry that cannot be picked gives no
// default pick.
std::optional<SourceSelectedEntry> SourceBrowseSessionController::defaultAnchorSelection(const SourceBrowseResult& result,
                                                                                        SourceInputScope scope)
{
    if (!result.anchor)
        return std::nullopt;
    const QString wanted = result.anchor->videoId;
    std::optional<SourceBrowseEntry> candidate;
    if (result.pinnedAnchorEntry && result.pinnedAnchorEntry->id == wanted)
        candidate = result.pinnedAnchorEntry;
    else
        for (const SourceBrowseEntry& entry : result.page.entries)
            if (entry.id == wanted) {
                candidate = entry;
                break;
            }
    if (!candidate || !SourceBrowseMemory::isSelectable(*candidate))
        return std::nullopt;
    return SourceSelectedEntry::fromBrowseEntry(*candidate, scope);
}

// ---- navigation ----

SourceBrowseNavigationStack::SourceBrowseNavigationStack(std::shared_ptr<const SourceProbeCoordinatorFactory> factory)
    : m_factory(std::move(factory))
{
}

SourceBrowseNavigationStack::~SourceBrowseNavigationStack()
{
    clear();
}

std::shared_ptr<SourceBrowseSessionController> SourceBrowseNavigationStack::newController() const
{
    return std::make_shared<SourceBrowseSessionController>(m_factory->create());
}

// Each level's requests are invalidated before it is let go, because a controller waiting on a
// probe holds itself alive and can outlast its place in the list.
void SourceBrowseNavigationStack::clear()
{
    for (const std::shared_ptr<SourceBrowseSessionController>& controller : std::as_const(m_controllers))
        controller->invalidatePendingRequests();
    m_controllers.clear();
}

// Replaces the whole stack with one root level. The level is in the list before its probe starts,
// so current() can already answer for it during the load.
QCoro::Task<SourceBrowseNavigationSnapshot> SourceBrowseNavigationStack::open(QString input,
                                                                              QList<SourceSelectedEntry> initialSelection,
                                                                              std::optional<SourceInputScope> scope)
{
    clear();
    const std::shared_ptr<SourceBrowseSessionController> controller = newController();
    m_controllers.append(controller);
    QCoro::Task<SourceBrowseSessionSnapshot> opening = controller->open(input, std::move(initialSelection), scope);
    co_await std::move(opening);
    co_return snapshot();
}

SourceBrowseNavigationSnapshot SourceBrowseNavigationStack::openResolved(const SourceBrowseResult& result,
                                                                         QList<SourceSelectedEntry> initialSelection,
                                                                         SourceInputScope scope)
{
    clear();
    const std::shared_ptr<SourceBrowseSessionController> controller = newController();
    m_controllers.append(controller);
    controller->openResolved(result, std::move(initialSelection), scope);
    return snapshot();
}

// Opens a row of the current listing as a new level. The checks run before a controller is added,
// so a refused row leaves the stack as it was; the exception reaches the caller when the task is
// awaited. A probe that fails is no refusal: the new level stays on top with its failed status.
QCoro::Task<SourceBrowseNavigationSnapshot> SourceBrowseNavigationStack::pushChild(SourceBrowseEntry entry,
                                                                                   QList<SourceSelectedEntry> initialSelection)
{
    if (entry.kind != SourceEntryKind::collection && entry.kind != SourceEntryKind::publisher)
        throw ArgumentError(QStringLiteral("entry"), QStringLiteral("Only child collection or publisher rows can open."));
    const SourceBrowseSessionSnapshot parent = current().snapshot();
    if (parent.status != SourceBrowseSessionStatus::ready || !parent.result)
        throw StateError(QStringLiteral("source_browse_parent_not_ready"));
    if (!parent.result->can(SourceCapability::openChild))
        throw StateError(QStringLiteral("source_browse_child_navigation_not_supported"));
    // The row must match one on the page now shown by platform, kind and id, so a row kept from an
    // earlier page is turned down.
    const QList<SourceBrowseEntry>& rows = parent.result->page.entries;
    const bool listed = std::any_of(rows.begin(), rows.end(), [&](const SourceBrowseEntry& row) {
        return row.platform == entry.platform && row.kind == entry.kind && row.id == entry.id;
    });
    if (!listed)
        throw StateError(QStringLiteral("source_browse_child_not_in_current_page"));
    if (entry.availability == SourceEntryAvailability::unavailable)
        throw StateError(QStringLiteral("source_browse_child_unavailable"));
    const std::shared_ptr<SourceBrowseSessionController> controller = newController();
    m_controllers.append(controller);
    QCoro::Task<SourceBrowseSessionSnapshot> opening = controller->open(entry.url, std::move(initialSelection));
    co_await std::move(opening);
    co_return snapshot();
}

// The root level stays: with one level or none, nothing is removed and the answer is false.
bool SourceBrowseNavigationStack::pop()
{
    if (m_controllers.size() <= 1)
        return false;
    m_controllers.takeLast()->invalidatePendingRequests();
    return true;
}

// The reference should not be kept across a pop or a clear, which may destroy the level behind it.
SourceBrowseSessionController& SourceBrowseNavigationStack::current() const
{
    if (m_controllers.isEmpty())
        throw StateError(QStringLiteral("Source navigation stack has not been opened."));
    return *m_controllers.last();
}

// An empty stack gives the default value: depth 0 and an idle session.
SourceBrowseNavigationSnapshot SourceBrowseNavigationStack::snapshot() const
{
    if (m_controllers.isEmpty())
        return {};
    return SourceBrowseNavigationSnapshot{int(m_controllers.size()), m_controllers.last()->snapshot()};
}

} // namespace tarvo

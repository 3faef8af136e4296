/*
 * Declares what the browsing of a source is made of: the session for a single level, the stack of
 * levels, and the plain snapshots that both hand out. Loads are coroutines that finish with a
 * snapshot, while calls on picks and viewports act at once on the session's memory. A session must
 * be opened before pages or tabs are asked for. The stack makes its sessions through a factory and
 * gives access to the top one.
 */
#pragma once

#include "features/source_analysis/domain/services/source_browse_memory.h"
#include "features/source_analysis/domain/entities/source_probe_coordinator.h"

#include <map>
#include <memory>

namespace tarvo {

// A level starts idle. open sets loadingInitial and a page or tab probe sets loadingPage; the
// others are where a probe ends, though ready is also reached from a cached page or a result
// handed in.
enum class SourceBrowseSessionStatus { idle, loadingInitial, loadingPage, ready, failed, anchorFallbackRequired, unsupported };

// The platform tab of the search sheet.
enum class SearchDialogPlatform { youtube, tiktok, instagram };

struct SourceBrowseSessionSnapshot {
    SourceBrowseSessionStatus status = SourceBrowseSessionStatus::idle;
    std::optional<QString> input;
    SourceInputScope scope = SourceInputScope::defaultScope;
    // The current tab's result; its page is the page being shown.
    std::optional<SourceBrowseResult> result;
    // Null after a success, during a load and for an unsupported source.
    std::shared_ptr<const Exception> error;
    // The step that did not succeed, also set for an unsupported source; empty while a load runs.
    std::optional<SourceBrowseFailureScope> failureScope;
    // The page that was asked for. It differs from the page in result when a later page failed: 4
    // here with page 3 on show.
    std::optional<int> failedPageNumber;
    bool isDirty = false;
};

// One level of browsing (one source): pages and tabs loaded through its own coordinator, the
// picks made across them, and the failed step that a retry repeats. Source failures are kept in
// the snapshot; only misuse throws.
class SourceBrowseSessionController : public std::enable_shared_from_this<SourceBrowseSessionController> {
public:
    // The coordinator must not be null, and each session needs its own, since resetting one
    // session invalidates its coordinator as a whole.
    explicit SourceBrowseSessionController(std::shared_ptr<SourceProbeCoordinator> coordinator);

    QCoro::Task<SourceBrowseSessionSnapshot> open(QString input, QList<SourceSelectedEntry> initialSelection = {},
                                                  std::optional<SourceInputScope> scope = std::nullopt);
    SourceBrowseSessionSnapshot openResolved(const SourceBrowseResult& result,
                                             QList<SourceSelectedEntry> initialSelection = {},
                                             SourceInputScope scope = SourceInputScope::defaultScope);
    QCoro::Task<SourceBrowseSessionSnapshot> loadPage(int pageNumber);
    QCoro::Task<SourceBrowseSessionSnapshot> switchScope(SourceInputScope scope);
    QCoro::Task<SourceBrowseSessionSnapshot> retry();

    void updateViewport(double scrollOffset);
    SourceTabViewport viewportForScope(SourceInputScope scope) const { return m_memory->viewport(scope); }

    void setSelected(const SourceBrowseEntry& entry, bool selected);
    bool removeSelected(const SourceSelectionKey& key);
    void setCurrentPageSelected(bool selected);
    void clearSelection() { m_memory->clearSelection(); }
    bool undoClearSelection() { return m_memory->undoClearSelection(); }
    SourceExplicitSelection selection() const { return m_memory->selection(); }
    bool isSelected(const SourceSelectionKey& key) const { return m_memory->isSelected(key); }
    SourcePageSelectionState currentPageSelectionState() const;
    int selectedCountForScope(SourceInputScope scope) const { return m_memory->selectedCountForTab(scope); }
    int loadedEntryCountForScope(SourceInputScope scope) const { return m_memory->loadedEntryCountForTab(scope); }

    SourceBrowseSessionSnapshot snapshot() const;
    void invalidatePendingRequests() { m_coordinator->invalidate(); }

    static std::optional<SourceSelectedEntry> defaultAnchorSelection(const SourceBrowseResult& result, SourceInputScope scope);

private:
    void reset();
    void clearFailure();
    bool applyOutcome(const SourceProbeOutcome& outcome, SourceBrowseFailureScope failureScope,
                      const std::optional<QString>& cursor, int pageNumber, const std::optional<SourceBrowseResult>& previous);
    void showCachedPage(const SourcePage& page);
    QCoro::Task<SourceBrowseSessionSnapshot> probeTab(int pageNumber, std::optional<QString> cursor,
                                                      SourceBrowseFailureScope failureScope);
    // Throws StateError while no input has been set.
    void requireOpened() const;
    std::optional<SourceBrowseResult> currentResult() const;

    std::shared_ptr<SourceProbeCoordinator> m_coordinator;
    // Replaced, not emptied, each time the session is opened.
    std::shared_ptr<SourceBrowseMemory> m_memory = std::make_shared<SourceBrowseMemory>();
    // The last result of each tab, holding the page now shown there; a tab without an entry has
    // not loaded.
    std::map<SourceInputScope, SourceBrowseResult> m_resultsByScope;
    std::optional<QString> m_input;
    // The tab in view. It selects the entry in m_resultsByScope and is the tab that new picks are
    // filed under.
    SourceInputScope m_scope = SourceInputScope::defaultScope;
    SourceBrowseSessionStatus m_status = SourceBrowseSessionStatus::idle;
    std::shared_ptr<const Exception> m_error;
    std::optional<SourceBrowseFailureScope> m_failureScope;
    std::optional<int> m_failedPageNumber;
    // The picks as they were handed to the opening, kept so that a retry of a failed one can still
    // establish them.
    QList<SourceSelectedEntry> m_initialSelection;
};

struct SourceBrowseNavigationSnapshot {
    // 0 when nothing is open, 1 at the root, 2 in a listing opened from it.
    int depth = 0;
    SourceBrowseSessionSnapshot current;
};

// The open levels of browsing: the root source, then each child opened from a listing above it.
class SourceBrowseNavigationStack {
public:
    explicit SourceBrowseNavigationStack(std::shared_ptr<const SourceProbeCoordinatorFactory> factory);
    ~SourceBrowseNavigationStack();

    // A reopened submission brings its picks and its tab along.
    QCoro::Task<SourceBrowseNavigationSnapshot> open(QString input, QList<SourceSelectedEntry> initialSelection = {},
                                                     std::optional<SourceInputScope> scope = std::nullopt);
    SourceBrowseNavigationSnapshot openResolved(const SourceBrowseResult& result,
                                                QList<SourceSelectedEntry> initialSelection = {},
                                                SourceInputScope scope = SourceInputScope::defaultScope);
    // Throws when the row cannot be opened from the current level.
    QCoro::Task<SourceBrowseNavigationSnapshot> pushChild(SourceBrowseEntry entry,
                                                          QList<SourceSelectedEntry> initialSelection = {});
    // False when there is no level above the root to leave.
    bool pop();
    // Throws StateError when nothing is open.
    SourceBrowseSessionController& current() const;
    SourceBrowseNavigationSnapshot snapshot() const;
    int depth() const { return int(m_controllers.size()); }
    void clear();

private:
    std::shared_ptr<SourceBrowseSessionController> newController() const;

    std::shared_ptr<const SourceProbeCoordinatorFactory> m_factory;
    // Root first, current level last.
    QList<std::shared_ptr<SourceBrowseSessionController>> m_controllers;
};

} // namespace tarvo

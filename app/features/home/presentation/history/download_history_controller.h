#pragma once

#include "core/utils/clock.h"
#include "features/home/domain/history/download_history_repository.h"

#include <QFuture>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// What the paged history shows. Replaced whole on every change.
struct DownloadHistoryState {
    DownloadHistoryQuery query;
    QList<DownloadHistoryEntry> entries;
    bool isInitialLoading = false;
    bool isLoadingMore = false;
    bool hasMore = false;
    int matchingCount = 0;
    std::optional<DownloadHistoryCursor> nextCursor;
    // The failure of the last first-page load / further-page load (its text).
    std::optional<QString> error;
    std::optional<QString> loadMoreError;
    DownloadHistoryRevision revision;
    bool hasPendingResults = false;
};

// Keeps the home screen's paged history: loads pages, follows the history's revisions, and patches
// rows in place or reloads them, never reordering rows under a user who scrolled away or selected
// something (such changes wait as pending results).
class DownloadHistoryController : public QObject {
    Q_OBJECT
public:
    using LoadPage = std::function<QFuture<DownloadHistoryPage>(const DownloadHistoryQuery&, bool includeMatchingCount)>;
    using RefreshVisibleEntries =
        std::function<QFuture<DownloadHistoryLifecyclePatch>(const QList<DownloadHistoryEntry>&)>;

    static constexpr std::chrono::milliseconds kSearchDebounce{275};
    static constexpr std::chrono::milliseconds kRevisionDelay{1000};

    // The clock times the search debounce and the revision delay.
    DownloadHistoryController(LoadPage loadPage, RefreshVisibleEntries refreshVisibleEntries,
                              std::shared_ptr<Clock> clock = systemClock(), QObject* parent = nullptr);
    // Over a repository that outlives the controller.
    explicit DownloadHistoryController(DownloadHistoryRepository& repository,
                                       std::shared_ptr<Clock> clock = systemClock(), QObject* parent = nullptr);
    ~DownloadHistoryController() override;

    const DownloadHistoryState& state() const { return m_state; }

    // A search change waits for typing to pause when debounce is set; other changes load at once.
    void updateQuery(const DownloadHistoryQuery& query, bool debounce);
    QCoro::Task<> loadMore();
    QCoro::Task<> refresh();
    // Reloads as many rows as were shown; the only operation whose failure reaches the caller.
    QCoro::Task<> refreshAfterDeletion();
    QCoro::Task<> applyPendingResults();
    void setInteractionContext(std::optional<bool> atTop, std::optional<bool> hasSelection);
    void handleRevision(const DownloadHistoryRevision& revision);
    // Follows (and keeps) a revision stream, starting it; its first value only says where the
    // stream started.
    void followRevisions(std::unique_ptr<DownloadHistoryRevisionStream> stream);

    // Compares the filters and the sort; the cursor and page size do not count.
    static bool sameQuery(const DownloadHistoryQuery& a, const DownloadHistoryQuery& b);

Q_SIGNALS:
    void stateChanged(const tarvo::DownloadHistoryState& state);
    // Narrower announcements of the same change, for views that redraw only what moved.
    void entriesChanged(const QList<tarvo::DownloadHistoryEntry>& entries);
    void pageLoaded(bool hasMore, int matchingCount);
    void revisionChanged(const tarvo::DownloadHistoryRevision& revision);

private:
    QCoro::Task<> loadInitial(DownloadHistoryQuery query, bool includeMatchingCount = true,
                              bool retryOnRevisionChange = true);
    QCoro::Task<> applyPendingRevision();
    void setState(DownloadHistoryState next);
    bool userHeld() const { return !m_atTop || m_hasSelection; }
    static QList<DownloadHistoryEntry> patched(const QList<DownloadHistoryEntry>& entries,
                                               const QList<DownloadHistoryEntry>& fresh);

    LoadPage m_loadPage;
    RefreshVisibleEntries m_refreshVisibleEntries;
    std::shared_ptr<Clock> m_clock;
    DownloadHistoryState m_state;
    std::unique_ptr<ScheduledCall> m_queryDebounce;
    std::optional<DownloadHistoryQuery> m_debouncedQuery;
    std::unique_ptr<ScheduledCall> m_revisionTimer;
    std::optional<DownloadHistoryRevision> m_pendingRevision;
    std::optional<DownloadHistoryRevision> m_latestRevision;
    std::optional<DownloadHistoryRevision> m_pendingResultsRevision;
    bool m_atTop = true;
    bool m_hasSelection = false;
    quint64 m_generation = 0;
    bool m_skippedFirstStreamValue = false;
    std::unique_ptr<DownloadHistoryRevisionStream> m_revisions;
};

} // namespace tarvo

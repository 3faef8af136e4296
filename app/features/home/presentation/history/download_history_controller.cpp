#include "features/home/presentation/history/download_history_controller.h"

#include <QHash>
#include <QPointer>

#include <utility>

#include <qcoro/qcorofuture.h>

namespace tarvo {

namespace {

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

DownloadHistoryQuery withoutCursor(const DownloadHistoryQuery& query) { return query.copyWith({}, true); }

// The counters only grow: a revision is newer when one of them is ahead. An older one (a page's
// revision read before a reload finished) must not send the rows back, or each reload would
// schedule the next.
bool isNewer(const DownloadHistoryRevision& a, const DownloadHistoryRevision& than)
{
    return a.membership > than.membership || a.lifecycle > than.lifecycle || a.metadata > than.metadata;
}

} // namespace

DownloadHistoryController::DownloadHistoryController(LoadPage loadPage, RefreshVisibleEntries refreshVisibleEntries,
                                                     std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_loadPage(std::move(loadPage)), m_refreshVisibleEntries(std::move(refreshVisibleEntries)),
      m_clock(std::move(clock))
{
}

DownloadHistoryController::DownloadHistoryController(DownloadHistoryRepository& repository,
                                                     std::shared_ptr<Clock> clock, QObject* parent)
    : DownloadHistoryController(
          [&repository](const DownloadHistoryQuery& query, bool includeMatchingCount) {
              return repository.loadPage(query, includeMatchingCount);
          },
          [&repository](const QList<DownloadHistoryEntry>& entries) { return repository.refreshVisibleEntries(entries); },
          std::move(clock), parent)
{
}

DownloadHistoryController::~DownloadHistoryController()
{
    m_queryDebounce.reset();
    m_revisionTimer.reset();
}

bool DownloadHistoryController::sameQuery(const DownloadHistoryQuery& a, const DownloadHistoryQuery& b)
{
    return a.search == b.search && a.scope == b.scope && a.statuses == b.statuses && a.platform == b.platform &&
           a.tags == b.tags && a.watchFilter == b.watchFilter && a.downloadIdsWithProgress == b.downloadIdsWithProgress &&
           a.createdFrom == b.createdFrom && a.createdBefore == b.createdBefore && a.sort == b.sort;
}

void DownloadHistoryController::setState(DownloadHistoryState next)
{
    const bool entriesMoved = next.entries != m_state.entries;
    const bool revisionMoved = next.revision != m_state.revision;
    m_state = std::move(next);
    Q_EMIT stateChanged(m_state);
    if (entriesMoved)
        Q_EMIT entriesChanged(m_state.entries);
    if (revisionMoved)
        Q_EMIT revisionChanged(m_state.revision);
}

void DownloadHistoryController::updateQuery(const DownloadHistoryQuery& query, bool debounce)
{
    if (sameQuery(m_state.query, query) &&
        (m_state.isInitialLoading || !m_state.entries.isEmpty() || m_state.error.has_value()))
        return;
    const bool searchChanged = m_state.query.search != query.search;
    m_queryDebounce.reset();
    m_debouncedQuery.reset();
    if (debounce && searchChanged) {
        m_debouncedQuery = query;
        m_queryDebounce = m_clock->callAfter(kSearchDebounce, this, [this] {
            if (const auto waiting = std::exchange(m_debouncedQuery, std::nullopt))
                loadInitial(*waiting);
        });
        return;
    }
    loadInitial(query);
}

QCoro::Task<> DownloadHistoryController::loadInitial(DownloadHistoryQuery query, bool includeMatchingCount,
                                                     bool retryOnRevisionChange)
{
    const quint64 generation = ++m_generation;
    const DownloadHistoryQuery q = withoutCursor(query);
    DownloadHistoryState loading = m_state;
    loading.query = q;
    loading.isInitialLoading = true;
    loading.isLoadingMore = false;
    loading.hasMore = false;
    loading.nextCursor.reset();
    loading.error.reset();
    loading.loadMoreError.reset();
    loading.hasPendingResults = false;
    setState(loading);

    QPointer<DownloadHistoryController> self(this);
    std::optional<DownloadHistoryPage> page;
    std::exception_ptr failure;
    try {
        QFuture<DownloadHistoryPage> load = m_loadPage(q, includeMatchingCount);
        page = co_await load;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        DownloadHistoryState failed = m_state;
        failed.query = q;
        failed.entries.clear();
        failed.isInitialLoading = false;
        failed.isLoadingMore = false;
        failed.hasMore = false;
        failed.nextCursor.reset();
        failed.error = failureText(failure);
        failed.loadMoreError.reset();
        failed.hasPendingResults = false;
        setState(failed);
        co_return;
    }

    std::optional<DownloadHistoryRevision> latest = m_latestRevision;
    if (latest && !isNewer(*latest, page->revision))
        latest.reset();
    if (retryOnRevisionChange && latest &&
        q.revisionImpact(page->revision, *latest) != DownloadHistoryRevisionImpact::none) {
        // The page was outdated when it arrived: once more, and only once.
        QCoro::Task<> again = loadInitial(q, includeMatchingCount, false);
        co_await again;
        co_return;
    }
    DownloadHistoryState loaded = m_state;
    loaded.query = q;
    loaded.entries = page->entries;
    loaded.isInitialLoading = false;
    loaded.isLoadingMore = false;
    loaded.hasMore = page->hasMore;
    loaded.matchingCount = page->matchingCount.value_or(m_state.matchingCount);
    loaded.nextCursor = page->nextCursor;
    loaded.error.reset();
    loaded.loadMoreError.reset();
    loaded.revision = page->revision;
    loaded.hasPendingResults = false;
    setState(loaded);
    Q_EMIT pageLoaded(loaded.hasMore, loaded.matchingCount);
    if (latest)
        handleRevision(*latest);
}

QCoro::Task<> DownloadHistoryController::loadMore()
{
    if (m_state.isInitialLoading || m_state.isLoadingMore || m_state.hasPendingResults || !m_state.hasMore ||
        !m_state.nextCursor)
        co_return;
    const quint64 generation = m_generation;
    DownloadHistoryState loading = m_state;
    loading.isLoadingMore = true;
    loading.loadMoreError.reset();
    setState(loading);

    QPointer<DownloadHistoryController> self(this);
    std::optional<DownloadHistoryPage> page;
    std::exception_ptr failure;
    bool stale = false;
    try {
        QFuture<DownloadHistoryPage> load = m_loadPage(m_state.query.copyWith(m_state.nextCursor), false);
        page = co_await load;
    } catch (const StaleDownloadHistoryCursorException&) {
        stale = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    if (stale) {
        if (userHeld()) {
            m_pendingResultsRevision = m_latestRevision;
            DownloadHistoryState pending = m_state;
            pending.isLoadingMore = false;
            pending.hasPendingResults = true;
            setState(pending);
        } else {
            QCoro::Task<> reload = loadInitial(m_state.query);
            co_await reload;
        }
        co_return;
    }
    if (failure) {
        DownloadHistoryState failed = m_state;
        failed.isLoadingMore = false;
        failed.loadMoreError = failureText(failure);
        setState(failed);
        co_return;
    }
    // A key already shown keeps its place with the newer entry; new keys are appended.
    QList<DownloadHistoryEntry> merged = m_state.entries;
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < merged.size(); ++i)
        index.insert(merged[i].entryKey, i);
    for (const DownloadHistoryEntry& entry : page->entries) {
        if (const auto at = index.constFind(entry.entryKey); at != index.cend()) {
            merged[*at] = entry;
        } else {
            index.insert(entry.entryKey, merged.size());
            merged << entry;
        }
    }
    DownloadHistoryState loaded = m_state;
    loaded.entries = merged;
    loaded.isLoadingMore = false;
    loaded.hasMore = page->hasMore;
    loaded.matchingCount = page->matchingCount.value_or(m_state.matchingCount);
    loaded.nextCursor = page->nextCursor;
    loaded.loadMoreError.reset();
    setState(loaded);
    Q_EMIT pageLoaded(loaded.hasMore, loaded.matchingCount);
    handleRevision(page->revision);
}

void DownloadHistoryController::handleRevision(const DownloadHistoryRevision& revision)
{
    // The newest known never moves back (a further page may carry an older revision), but an older or
    // equal revision still goes on: the catch-up after a load passes the latest one itself.
    if (!m_latestRevision)
        m_latestRevision = revision;
    else
        m_latestRevision = DownloadHistoryRevision{std::max(m_latestRevision->membership, revision.membership),
                                                   std::max(m_latestRevision->lifecycle, revision.lifecycle),
                                                   std::max(m_latestRevision->metadata, revision.metadata)};
    if (m_state.revision == DownloadHistoryRevision{} || m_state.entries.isEmpty() || m_state.isInitialLoading ||
        !isNewer(revision, m_state.revision) ||
        m_state.query.revisionImpact(m_state.revision, revision) == DownloadHistoryRevisionImpact::none)
        return;
    m_pendingRevision = revision;
    // Not restarted: revisions within the second replace the pending one, the newest is applied.
    if (!m_revisionTimer || !m_revisionTimer->isActive())
        m_revisionTimer = m_clock->callAfter(kRevisionDelay, this, [this] { applyPendingRevision(); });
}

void DownloadHistoryController::followRevisions(std::unique_ptr<DownloadHistoryRevisionStream> stream)
{
    m_revisions = std::move(stream);
    m_skippedFirstStreamValue = false;
    connect(m_revisions.get(), &DownloadHistoryRevisionStream::revision, this,
            [this](const DownloadHistoryRevision& revision) {
                if (!std::exchange(m_skippedFirstStreamValue, true))
                    return;
                handleRevision(revision);
            });
    m_revisions->start();
}

QList<DownloadHistoryEntry> DownloadHistoryController::patched(const QList<DownloadHistoryEntry>& entries,
                                                               const QList<DownloadHistoryEntry>& fresh)
{
    QHash<QString, DownloadHistoryEntry> byKey;
    for (const DownloadHistoryEntry& entry : fresh)
        byKey.insert(entry.entryKey, entry);
    QList<DownloadHistoryEntry> result;
    result.reserve(entries.size());
    for (const DownloadHistoryEntry& entry : entries)
        result << byKey.value(entry.entryKey, entry);
    return result;
}

QCoro::Task<> DownloadHistoryController::applyPendingRevision()
{
    const std::optional<DownloadHistoryRevision> taken = std::exchange(m_pendingRevision, std::nullopt);
    if (!taken)
        co_return;
    const DownloadHistoryRevision revision = *taken;
    const DownloadHistoryRevisionImpact impact = m_state.query.revisionImpact(m_state.revision, revision);
    QPointer<DownloadHistoryController> self(this);
    if (impact == DownloadHistoryRevisionImpact::none)
        co_return;

    if (impact == DownloadHistoryRevisionImpact::invalidate) {
        if (!userHeld()) {
            QCoro::Task<> reload =
                loadInitial(m_state.query, m_state.query.countInvalidatedBy(m_state.revision, revision));
            co_await reload;
            co_return;
        }
        const bool onlyLifecycle = revision.membership == m_state.revision.membership &&
                                   revision.metadata == m_state.revision.metadata;
        if (onlyLifecycle) {
            const quint64 generation = m_generation;
            std::optional<DownloadHistoryLifecyclePatch> patch;
            try {
                QFuture<DownloadHistoryLifecyclePatch> refresh = m_refreshVisibleEntries(m_state.entries);
                patch = co_await refresh;
            } catch (...) {
                // The rows stay as they are; the pending results below bring the change.
            }
            if (!self || generation != m_generation)
                co_return;
            if (patch) {
                DownloadHistoryState next = m_state;
                next.entries = patched(m_state.entries, patch->entries);
                setState(next);
            }
        }
        m_pendingResultsRevision = revision;
        DownloadHistoryState pending = m_state;
        pending.hasPendingResults = true;
        setState(pending);
        co_return;
    }

    // Only states moved: re-read the shown rows where they are.
    const quint64 generation = m_generation;
    std::optional<DownloadHistoryLifecyclePatch> patch;
    bool failed = false;
    try {
        QFuture<DownloadHistoryLifecyclePatch> refresh = m_refreshVisibleEntries(m_state.entries);
        patch = co_await refresh;
    } catch (...) {
        failed = true;
    }
    if (!self || generation != m_generation)
        co_return;
    if (failed) {
        QCoro::Task<> reload = loadInitial(m_state.query, false);
        co_await reload;
        co_return;
    }
    if (m_state.query.revisionImpact(m_state.revision, patch->revision) == DownloadHistoryRevisionImpact::invalidate) {
        if (userHeld()) {
            m_pendingResultsRevision = patch->revision;
            DownloadHistoryState pending = m_state;
            pending.hasPendingResults = true;
            setState(pending);
        } else {
            QCoro::Task<> reload =
                loadInitial(m_state.query, m_state.query.countInvalidatedBy(m_state.revision, patch->revision));
            co_await reload;
        }
        co_return;
    }
    DownloadHistoryState next = m_state;
    next.entries = patched(m_state.entries, patch->entries);
    next.revision = patch->revision;
    setState(next);
}

void DownloadHistoryController::setInteractionContext(std::optional<bool> atTop, std::optional<bool> hasSelection)
{
    if (atTop)
        m_atTop = *atTop;
    if (hasSelection)
        m_hasSelection = *hasSelection;
    if (!userHeld() && m_state.hasPendingResults)
        applyPendingResults();
}

QCoro::Task<> DownloadHistoryController::applyPendingResults()
{
    const std::optional<DownloadHistoryRevision> taken = std::exchange(m_pendingResultsRevision, std::nullopt);
    if (!m_state.hasPendingResults && !taken)
        co_return;
    const bool recount = taken ? m_state.query.countInvalidatedBy(m_state.revision, *taken) : true;
    QCoro::Task<> reload = loadInitial(m_state.query, recount);
    co_await reload;
}

QCoro::Task<> DownloadHistoryController::refresh()
{
    m_pendingResultsRevision.reset();
    QCoro::Task<> reload = loadInitial(m_state.query);
    co_await reload;
}

QCoro::Task<> DownloadHistoryController::refreshAfterDeletion()
{
    if (m_state.entries.isEmpty())
        co_return;
    const quint64 generation = ++m_generation;
    const DownloadHistoryQuery q = withoutCursor(m_state.query);
    const qsizetype target = m_state.entries.size();
    m_revisionTimer.reset();
    m_pendingRevision.reset();
    m_pendingResultsRevision.reset();
    DownloadHistoryState loading = m_state;
    loading.isInitialLoading = true;
    loading.isLoadingMore = false;
    setState(loading);

    QPointer<DownloadHistoryController> self(this);
    try {
        QFuture<DownloadHistoryPage> first = m_loadPage(q, true);
        DownloadHistoryPage page = co_await first;
        if (!self || generation != m_generation)
            co_return;
        const int count = page.matchingCount.value_or(m_state.matchingCount);
        QList<DownloadHistoryEntry> rows = page.entries;
        while (rows.size() < target && page.hasMore && page.nextCursor) {
            QFuture<DownloadHistoryPage> next = m_loadPage(q.copyWith(page.nextCursor), false);
            page = co_await next;
            if (!self || generation != m_generation)
                co_return;
            rows << page.entries;
        }
        DownloadHistoryState loaded = m_state;
        loaded.query = q;
        loaded.entries = rows;
        loaded.isInitialLoading = false;
        loaded.isLoadingMore = false;
        loaded.hasMore = page.hasMore;
        loaded.nextCursor = page.nextCursor;
        loaded.matchingCount = count;
        loaded.error.reset();
        loaded.loadMoreError.reset();
        loaded.revision = page.revision;
        loaded.hasPendingResults = false;
        setState(loaded);
        Q_EMIT pageLoaded(loaded.hasMore, loaded.matchingCount);
        if (m_latestRevision && (page.revision.membership < m_latestRevision->membership ||
                                 page.revision.lifecycle < m_latestRevision->lifecycle ||
                                 page.revision.metadata < m_latestRevision->metadata))
            handleRevision(*m_latestRevision);
    } catch (...) {
        if (!self || generation != m_generation)
            co_return;
        DownloadHistoryState failed = m_state;
        failed.isInitialLoading = false;
        setState(failed);
        throw;
    }
}

} // namespace tarvo

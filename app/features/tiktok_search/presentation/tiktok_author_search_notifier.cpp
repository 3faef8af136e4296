/*
 * Holds the state of an author search for a list and updates it as answers arrive from the data
 * source. A search replaces the list, and loading more appends to it from the stored cursor. Both
 * wait on the network, so each remembers the generation it began under and drops its answer if
 * that has moved on. Changes go through one setter, which signals listeners.
 */
#include "features/tiktok_search/presentation/tiktok_author_search_notifier.h"

#include "core/network/shared_http_client_providers.h"

#include <QPointer>
#include <QSet>

namespace tarvo {

namespace {

QString tanFailureText(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const Exception*>(&error))
        return known->toString();
    return QString::fromUtf8(error.what());
}

} // namespace

TikTokAuthorSearchNotifier::TikTokAuthorSearchNotifier(std::shared_ptr<TikTokAuthorSearchDataSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source))
{
}

// An equal state emits nothing, so listeners hear only real changes. The new state is stored
// before the signal, so a listener calling state() already sees it.
void TikTokAuthorSearchNotifier::setState(TikTokAuthorSearchState state)
{
    if (m_disposed || state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

QCoro::Task<> TikTokAuthorSearchNotifier::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        setState({});
        co_return;
    }
    // Raised before the wait so that older answers fall away: if search 3 is still running when
    // search 4 starts, the answer to 3 no longer matches.
    const int generation = ++m_generation;
    TikTokAuthorSearchState searching;
    searching.query = trimmed;
    searching.isLoading = true;
    setState(searching);
    QPointer<TikTokAuthorSearchNotifier> self(this);
    // Read from the typed text before the wait, so it is at hand even when the source throws. A
    // short link names no handle yet, so its failure shows as an error.
    const std::optional<TikTokAuthorSearchResult> exact = m_source->exactAuthorFromInput(trimmed);
    std::optional<TikTokAuthorSearchPage> page;
    QString failure;
    try {
        QCoro::Task<TikTokAuthorSearchPage> searchingTask = m_source->search(trimmed, 0);
        page = co_await std::move(searchingTask);
    } catch (const std::exception& error) {
        failure = tanFailureText(error);
    }
    // The pointer is tested first because current() reads members, which are gone if the notifier
    // was destroyed during the wait.
    if (!self || !current(generation))
        co_return;
    TikTokAuthorSearchState next;
    next.query = trimmed;
    if (page) {
        next.authors = page->authors;
        if (next.authors.isEmpty() && exact)
            next.authors = {*exact};
        next.cursor = page->nextCursor;
        next.hasMore = page->hasMore && !page->authors.isEmpty();
    } else if (exact) {
        next.authors = {*exact};
    } else {
        next.error = failure;
    }
    setState(next);
}

// An error blocks further loading until retryLoadMore clears it, so scrolling cannot repeat a
// failing request. A running first search blocks it too, since its state has hasMore off.
QCoro::Task<> TikTokAuthorSearchNotifier::loadMore()
{
    if (m_state.query.isEmpty() || !m_state.hasMore || m_state.isLoadingMore || m_state.error)
        co_return;
    // Not raised here: loading more belongs to the search that filled the list, and a newer search
    // must invalidate it.
    const int generation = m_generation;
    const QString query = m_state.query;
    const qint64 cursor = m_state.cursor;
    TikTokAuthorSearchState loading = m_state;
    loading.isLoadingMore = true;
    loading.error.reset();
    setState(loading);
    QPointer<TikTokAuthorSearchNotifier> self(this);
    std::optional<TikTokAuthorSearchPage> page;
    QString failure;
    try {
        QCoro::Task<TikTokAuthorSearchPage> more = m_source->search(query, cursor);
        page = co_await std::move(more);
    } catch (const std::exception& error) {
        failure = tanFailureText(error);
    }
    if (!self || !current(generation) || m_state.query != query)
        co_return;
    TikTokAuthorSearchState next = m_state;
    next.isLoadingMore = false;
    next.error.reset();
    // Authors, cursor and hasMore stay as they were, so a retry asks for the same page.
    if (!page) {
        next.error = failure;
        setState(next);
        co_return;
    }
    // Pages can overlap, so known handles are skipped: 20 listed and 20 fetched with 3 repeats
    // make 37.
    QSet<QString> listed;
    for (const TikTokAuthorSearchResult& author : std::as_const(next.authors))
        listed.insert(author.uniqueId.toLower());
    for (const TikTokAuthorSearchResult& author : page->authors) {
        const QString key = author.uniqueId.toLower();
        if (listed.contains(key))
            continue;
        listed.insert(key);
        next.authors.append(author);
    }
    next.cursor = page->nextCursor;
    next.hasMore = page->hasMore;
    setState(next);
}

// An error with no authors belongs to the first search, which this does not repeat. The error has
// to be cleared first, or loadMore would return at once.
QCoro::Task<> TikTokAuthorSearchNotifier::retryLoadMore()
{
    if (!m_state.error || m_state.authors.isEmpty())
        co_return;
    TikTokAuthorSearchState cleared = m_state;
    cleared.error.reset();
    setState(cleared);
    QCoro::Task<> more = loadMore();
    co_await std::move(more);
}

void TikTokAuthorSearchNotifier::clear()
{
    // Makes an answer still on its way stale, so it cannot refill the cleared list.
    ++m_generation;
    setState({});
}

const Provider<TikTokAuthorSearchDataSource> tiktokAuthorSearchDataSourceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<TikTokAuthorSearchDataSource>(ref.read(sharedHttpClientProvider), TikTokAuthorSearchDataSource::Options{});
    },
    "tiktokAuthorSearchDataSourceProvider"};

const Provider<TikTokAuthorSearchNotifier> tiktokAuthorSearchProvider{
    [](ProviderRef& ref) {
        return std::make_shared<TikTokAuthorSearchNotifier>(ref.readShared(tiktokAuthorSearchDataSourceProvider));
    },
    "tiktokAuthorSearchProvider"};

} // namespace tarvo

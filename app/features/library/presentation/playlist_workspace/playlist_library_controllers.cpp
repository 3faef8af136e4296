/*
 * Loads the playlists, and the items of one playlist, from the database a page at a time and holds
 * the result as a state for the views to draw. The public calls end in loadPage, which numbers the
 * request, awaits the query and publishes a new state; listeners hear stateChanged and read
 * state(). A result is kept if its number is still the newest and the controller still lives. The
 * overview replaces its rows with each page and remembers where pages start, while the detail list
 * grows by appending.
 */
#include "features/library/presentation/playlist_workspace/playlist_library_controllers.h"

#include "core/errors/app_exception.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo {

namespace {

QString playlistLoadFailure(const std::exception& error) { return readableMessage(error); }

} // namespace

PlaylistOverviewItem PlaylistOverviewItem::fromRecord(const db::UserPlaylistSummaryPageRecord& record)
{
    PlaylistOverviewItem item;
    item.playlistId = record.playlistId;
    item.title = record.title;
    item.revision = record.revision;
    item.itemCount = record.itemCount;
    item.unavailableCount = record.unavailableCount;
    item.totalDurationSeconds = record.totalDurationSeconds;
    item.updatedAt = record.updatedAt;
    item.primaryThumbnail = record.primaryThumbnail;
    item.secondaryThumbnail = record.secondaryThumbnail;
    return item;
}

PlaylistDetailItem PlaylistDetailItem::fromRecord(const db::UserPlaylistDetailRecord& record)
{
    PlaylistDetailItem item;
    item.mediaItemId = record.mediaItemId;
    item.downloadId = record.downloadId;
    item.position = record.position;
    item.filename = record.filename;
    item.title = record.title;
    item.thumbnail = record.thumbnail;
    item.platform = record.platform;
    item.durationSeconds = record.durationSeconds;
    item.availability = record.availability;
    return item;
}

// ---- overview

PlaylistOverviewController::PlaylistOverviewController(std::shared_ptr<db::AppDatabase> database, QObject* parent)
    : QObject(parent), m_database(std::move(database))
{
}

// The state is stored before the signal, because the slots that answer it read state() at once.
void PlaylistOverviewController::publish(PlaylistOverviewState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<> PlaylistOverviewController::loadFirst(std::optional<QString> search)
{
    // Page 0 has no cursor, so the list starts again with one empty entry; cursors of another
    // search would point into other rows. A running load is not waited for, so a new search can
    // overtake it.
    m_cursors = {std::nullopt};
    QCoro::Task<> loading = loadPage(0, search ? *search : m_state.search);
    co_await loading;
}

QCoro::Task<> PlaylistOverviewController::next()
{
    // The cursor is taken from the rows held now, so a step during a load would start from rows
    // about to be replaced.
    if (!m_state.hasNext || m_state.items.isEmpty() || m_state.loading)
        co_return;
    const PlaylistOverviewItem& last = m_state.items.last();
    const int following = m_state.page + 1;
    const Cursor cursor{last.playlistId, last.updatedAt};
    // m_cursors[n] is where page n starts. On page 0 the list has one entry and page 1 is
    // appended. After going from page 2 back to page 1 it has three, and entry 2 is overwritten
    // with the end of page 1 as it is now.
    if (m_cursors.size() == following)
        m_cursors.append(cursor);
    else
        m_cursors[following] = cursor;
    QCoro::Task<> loading = loadPage(following, m_state.search);
    co_await loading;
}

QCoro::Task<> PlaylistOverviewController::previous()
{
    if (m_state.page <= 0 || m_state.loading)
        co_return;
    // The start of the earlier page was stored on the way forward, so it is looked up and not
    // worked out from the rows.
    QCoro::Task<> loading = loadPage(m_state.page - 1, m_state.search);
    co_await loading;
}

QCoro::Task<> PlaylistOverviewController::refresh()
{
    // After a failed step to another page this reads the page shown before it, since page changes
    // on success alone.
    QCoro::Task<> loading = loadPage(m_state.page, m_state.search);
    co_await loading;
}

QCoro::Task<> PlaylistOverviewController::setSearch(QString text)
{
    QCoro::Task<> loading = loadFirst(text.trimmed());
    co_await loading;
}

QCoro::Task<> PlaylistOverviewController::loadPage(int page, QString search)
{
    QPointer<PlaylistOverviewController> self(this);
    const quint64 request = ++m_request;
    PlaylistOverviewState loading = m_state;
    loading.loading = true;
    loading.search = search;
    loading.error.reset();
    publish(loading);

    db::UserPlaylistSummaryPageQuery query;
    // One row more than a page is asked for: 51 rows mean that another page follows and 50 are
    // kept, while exactly 50 mean the end.
    query.limit = kPageSize + 1;
    if (!search.isEmpty())
        query.search = search;
    if (page < m_cursors.size() && m_cursors[page]) {
        query.afterPlaylistId = m_cursors[page]->playlistId;
        query.afterUpdatedAt = m_cursors[page]->updatedAt;
    }
    QList<db::UserPlaylistSummaryPageRecord> rows;
    std::optional<QString> failure;
    try {
        QFuture<QList<db::UserPlaylistSummaryPageRecord>> reading = db::getUserPlaylistSummaryPage(*m_database, query);
        rows = co_await reading;
    } catch (const std::exception& error) {
        failure = playlistLoadFailure(error);
    }
    // An overtaken load leaves the newer one's result in place.
    if (!self || request != m_request)
        co_return;
    PlaylistOverviewState done = m_state;
    done.loading = false;
    // A failure leaves the rows, page and hasNext as they were and adds the message.
    if (failure) {
        done.error = failure;
        publish(done);
        co_return;
    }
    done.hasNext = rows.size() > kPageSize;
    done.items.clear();
    for (qsizetype i = 0; i < rows.size() && i < kPageSize; ++i)
        done.items.append(PlaylistOverviewItem::fromRecord(rows[i]));
    done.page = page;
    done.error.reset();
    publish(done);
}

// ---- detail

PlaylistDetailController::PlaylistDetailController(std::shared_ptr<db::AppDatabase> database, QString playlistId,
                                                   QObject* parent)
    : QObject(parent), m_database(std::move(database)), m_playlistId(std::move(playlistId))
{
}

void PlaylistDetailController::publish(PlaylistDetailState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<> PlaylistDetailController::reload(std::optional<QString> search)
{
    // Starts from an empty state, so the rows of the former search go at once. It must be
    // published before loadPage, which takes the search from m_state.
    PlaylistDetailState fresh;
    fresh.search = search ? *search : m_state.search;
    fresh.loading = true;
    publish(fresh);
    QCoro::Task<> loading = loadPage(false);
    co_await loading;
}

QCoro::Task<> PlaylistDetailController::loadMore()
{
    if (!m_state.hasMore || m_state.loading || m_state.loadingMore)
        co_return;
    // The rows stay, and loadingMore is set in place of loading, so that a view can tell further
    // rows from a first load.
    PlaylistDetailState more = m_state;
    more.loadingMore = true;
    more.error.reset();
    publish(more);
    QCoro::Task<> loading = loadPage(true);
    co_await loading;
}

QCoro::Task<> PlaylistDetailController::setSearch(QString text)
{
    QCoro::Task<> loading = reload(text.trimmed());
    co_await loading;
}

QCoro::Task<> PlaylistDetailController::loadPage(bool append)
{
    QPointer<PlaylistDetailController> self(this);
    const quint64 request = ++m_request;
    db::UserPlaylistDetailPageQuery query;
    query.playlistId = m_playlistId;
    query.limit = kPageSize + 1;
    if (!m_state.search.isEmpty())
        query.search = m_state.search;
    // Reads on after the last row held, which position and id mark together. With no rows held the
    // read starts at the top.
    if (append && !m_state.items.isEmpty()) {
        query.afterPosition = m_state.items.last().position;
        query.afterMediaItemId = m_state.items.last().mediaItemId;
    }
    QList<db::UserPlaylistDetailRecord> rows;
    std::optional<QString> failure;
    try {
        QFuture<QList<db::UserPlaylistDetailRecord>> reading = db::getUserPlaylistDetailPage(*m_database, query);
        rows = co_await reading;
    } catch (const std::exception& error) {
        failure = playlistLoadFailure(error);
    }
    // self is tested first, as m_request belongs to a controller that may be gone.
    if (!self || request != m_request)
        co_return;
    PlaylistDetailState done = m_state;
    done.loading = false;
    done.loadingMore = false;
    if (failure) {
        done.error = failure;
        publish(done);
        co_return;
    }
    if (!append)
        done.items.clear();
    for (qsizetype i = 0; i < rows.size() && i < kPageSize; ++i)
        done.items.append(PlaylistDetailItem::fromRecord(rows[i]));
    // 101 rows mean more to come. The last of them is not kept; the next read starts after row 100
    // and fetches it again.
    done.hasMore = rows.size() > kPageSize;
    done.error.reset();
    publish(done);
}

} // namespace tarvo

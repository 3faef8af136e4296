/*
 * Hands jobs and watch requests to the shared database and awaits the futures it returns, adding
 * only the time window for recent media to what callers pass in.
 */
#include "features/library/data/datasources/library_local_datasource.h"

namespace tarvo {

LibraryLocalDatasource::LibraryLocalDatasource(std::shared_ptr<db::AppDatabase> database, TimeSource clock)
    : m_database(std::move(database)), m_clock(std::move(clock))
{
}

QCoro::Task<void> LibraryLocalDatasource::runVoid(std::function<void(db::SqliteConnection&)> job)
{
    QFuture<void> future = m_database->run<void>(std::move(job));
    co_await future;
}

QCoro::Task<void> LibraryLocalDatasource::transactionVoid(std::function<void(db::SqliteConnection&)> job)
{
    QFuture<void> future = m_database->transaction<void>(std::move(job));
    co_await future;
}

std::unique_ptr<db::WatchQuery> LibraryLocalDatasource::watchMedia(db::LibraryMediaQuery query, bool recent)
{
    // With recent set, the cut-off replaces a changedSince the caller filled in; otherwise the
    // query goes on unchanged. The window is 30 days, so a watch made on 31 March asks for changes
    // since 1 March.
    if (recent)
        query.changedSince = now().addSecs(-kRecentSeconds);
    return db::watchLibraryMedia(*m_database, query);
}

std::unique_ptr<db::WatchQuery> LibraryLocalDatasource::watchMediaCount(db::LibraryMediaQuery query, bool recent)
{
    // Must stay the same window as in watchMedia, or the count and the list would cover different
    // items.
    if (recent)
        query.changedSince = now().addSecs(-kRecentSeconds);
    return db::watchLibraryMediaCount(*m_database, query);
}

std::unique_ptr<db::WatchQuery> LibraryLocalDatasource::watchCollections()
{
    return db::watchLibraryCollections(*m_database);
}

std::unique_ptr<db::WatchQuery> LibraryLocalDatasource::watchCollectionDirectCounts()
{
    return db::watchCollectionDirectCounts(*m_database);
}

} // namespace tarvo

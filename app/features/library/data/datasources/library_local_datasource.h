#pragma once

#include "core/database/app_database.h"
#include "core/database/queries/library_queries.h"
#include "core/utils/clock.h"

#include <QCoroFuture>
#include <QCoroTask>

#include <functional>
#include <memory>

namespace tarvo {

// The library's one way into the database: jobs on the database's connection (the journal and
// collection writes the repository groups into transactions) and the watched media queries.
class LibraryLocalDatasource {
public:
    explicit LibraryLocalDatasource(std::shared_ptr<db::AppDatabase> database, TimeSource clock = {});

    db::AppDatabase& database() { return *m_database; }
    // Whole seconds, as the database keeps them, so a value handed back equals the one stored.
    QDateTime now() const
    {
        const QDateTime t = m_clock ? m_clock() : QDateTime::currentDateTime();
        return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch());
    }

    template <class T> QCoro::Task<T> run(std::function<T(db::SqliteConnection&)> job)
    {
        QFuture<T> future = m_database->run<T>(std::move(job));
        co_return co_await future;
    }
    QCoro::Task<void> runVoid(std::function<void(db::SqliteConnection&)> job);
    template <class T> QCoro::Task<T> transaction(std::function<T(db::SqliteConnection&)> job)
    {
        QFuture<T> future = m_database->transaction<T>(std::move(job));
        co_return co_await future;
    }
    QCoro::Task<void> transactionVoid(std::function<void(db::SqliteConnection&)> job);

    // The query's "recent" cut-off is fixed here, when the watch is made.
    std::unique_ptr<db::WatchQuery> watchMedia(db::LibraryMediaQuery query, bool recent);
    std::unique_ptr<db::WatchQuery> watchMediaCount(db::LibraryMediaQuery query, bool recent);
    std::unique_ptr<db::WatchQuery> watchCollections();
    std::unique_ptr<db::WatchQuery> watchCollectionDirectCounts();

    static constexpr qint64 kRecentSeconds = 30LL * 24 * 60 * 60;

private:
    std::shared_ptr<db::AppDatabase> m_database;
    TimeSource m_clock;
};

} // namespace tarvo

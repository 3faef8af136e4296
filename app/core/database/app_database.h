#pragma once

#include "core/database/schema_migrator.h"
#include "core/database/sqlite_connection.h"
#include "core/database/transaction.h"
#include "core/providers/provider_container.h"

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QThread>

#include <functional>
#include <memory>

namespace tarvo::db {

class DatabaseWorker;

// What one committed job changed: the tables, and for each table whose rows are known, the rowids
// it inserted, updated or deleted. A changed table without an entry in rows changed in ways not
// told row by row (a cascade from another table, or too many rows to list).
struct TableChanges {
    QSet<QString> tables;
    QHash<QString, QSet<qint64>> rows;
};

// Declared outside AppDatabase: a nested struct with member defaults cannot be the default
// argument of its enclosing class's constructor.
struct AppDatabaseOptions {
    // The file to open; empty: "<Documents>/<brand word>.db" with the legacy recovery.
    QString path;
    SchemaMigrator::Hooks migrationHooks;
    // How long the opening waits for another process's lock on the file.
    std::chrono::milliseconds busyTimeout = SqliteConnection::kDefaultBusyTimeout;
};

// The file the worker resolved, read from other threads.
struct DatabasePathSlot {
    mutable QMutex mutex;
    QString path;
};

// The application's one database: a single SQLite connection owned by a worker thread, which
// runs the jobs sent to it one at a time, in order. The file is opened, and created or upgraded,
// by the first job; callers await each job's QFuture (co_await with QCoro).
class AppDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int schemaVersion = SchemaMigrator::kSchemaVersion;

    using Options = AppDatabaseOptions;

    explicit AppDatabase(Options options = {}, QObject* parent = nullptr);
    ~AppDatabase() override;

    // One job: a query, or several statements that the job itself groups.
    template <class T> QFuture<T> run(std::function<T(SqliteConnection&)> job)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post([promise, job = std::move(job)](SqliteConnection* connection, std::exception_ptr failure) {
            try {
                if (failure)
                    std::rethrow_exception(failure);
                if constexpr (std::is_void_v<T>)
                    job(*connection);
                else
                    promise->addResult(job(*connection));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // One job as one unit of work (a Transaction), rolled back when it throws.
    template <class T> QFuture<T> transaction(std::function<T(SqliteConnection&)> job)
    {
        return run<T>([job = std::move(job)](SqliteConnection& c) -> T {
            return Transaction::run(c, [&]() -> T { return job(c); });
        });
    }

    // The file the first job opened or tried to open; empty before that.
    QString filePath() const;
    // After an opening that failed for good: moves the damaged file aside under a dated name beside
    // it (setDamagedFileAside; nothing is deleted) and opens a new, empty database in its place.
    // Answers the kept file's path. Fails, leaving everything as it was, when the database did
    // not fail or the file cannot be moved; fails with the new opening's error when that fails.
    QFuture<QString> startAfresh();

    // For a program at rest: once the jobs sent before have run, the connection lets go of the
    // memory it keeps between jobs (cached statements, page cache, parsed schema) by closing; the
    // next job opens it again. The future ends when that is done (or was not possible: inside a
    // transaction left open, or on a closed or failed database).
    QFuture<void> rest();

    // Closes the connection once the jobs sent before it have run; later jobs fail. Does not wait.
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    // Once per committed job that changed rows: the tables it changed, including the tables that
    // foreign keys changed along with them.
    void tablesChanged(const QSet<QString>& tables);
    // Right after tablesChanged, the same change with the rows it touched.
    void changesCommitted(const tarvo::db::TableChanges& changes);

private:
    using Job = std::function<void(SqliteConnection*, std::exception_ptr)>;
    void post(Job job);

    QThread m_thread;
    DatabaseWorker* m_worker = nullptr;
    std::shared_ptr<DatabasePathSlot> m_path;
    bool m_closed = false;
};

// A query that runs again whenever one of its tables changed, and emits its result when it
// differs from the last one.
class WatchQuery : public QObject {
    Q_OBJECT
public:
    using Query = std::function<QVariant(SqliteConnection&)>;
    WatchQuery(AppDatabase& database, QSet<QString> tables, Query query, QObject* parent = nullptr);
    // Runs the query for the first time, on the next turn of the event loop.
    void start();
    const QVariant& current() const { return m_last; }

Q_SIGNALS:
    void changed(const QVariant& value);
    void failed(const QString& error);

private:
    void refresh();

    AppDatabase& m_database;
    QSet<QString> m_tables;
    Query m_query;
    QVariant m_last;
    bool m_hasValue = false;
    bool m_running = false;
    bool m_dirty = false;
};

inline const Provider<AppDatabase> databaseProvider{
    [](ProviderRef& ref) {
        auto database = std::make_shared<AppDatabase>();
        ref.onDispose([d = database.get()] { d->close(); });
        return database;
    },
    "databaseProvider"};

} // namespace tarvo::db

#include "core/database/app_database.h"

#include "core/config/brand_config.h"
#include "core/database/database_file.h"
#include "core/database/history_execution_entries.h"
#include "core/database/history_search_index.h"
#include "core/database/schema_tables.h"
#include "core/database/sqlite_heap.h"
#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QPointer>

#include <sqlite3.h>

namespace tarvo::db {

namespace {

// sqlite3_temp_directory is process-wide; set it before the connection that uses it exists.
void setSqliteTemporaryDirectory(const QString& directory)
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    QDir().mkpath(directory);
    char* previous = sqlite3_temp_directory;
    sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(directory).toUtf8().constData());
    sqlite3_free(previous);
}

} // namespace

// Lives on the database thread; owns the connection.
class DatabaseWorker : public QObject {
public:
    DatabaseWorker(AppDatabase::Options options, QPointer<AppDatabase> owner, std::shared_ptr<DatabasePathSlot> path)
        : m_options(std::move(options)), m_owner(owner), m_path(std::move(path))
    {
    }

    QString startAfresh()
    {
        if (m_state != State::Failed)
            throw DatabaseException(DatabaseException::Kind::OpenFailed,
                                    QStringLiteral("The database did not fail to open; nothing was moved"));
        const QString damaged = openedPath();
        QString kept;
        try {
            kept = setDamagedFileAside(damaged, QDateTime::currentDateTime());
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("[AppDatabase] the damaged database could not be moved aside"),
                              QString::fromUtf8(e.what()));
            throw DatabaseException(DatabaseException::Kind::OpenFailed, QString::fromUtf8(e.what()));
        }
        appLogger().warning(QStringLiteral("[AppDatabase] damaged database kept as ") + kept +
                            QStringLiteral("; starting with an empty one"));
        m_state = State::Created;
        m_failure = nullptr;
        ensureOpen();
        return kept;
    }

    void runJob(const std::function<void(SqliteConnection*, std::exception_ptr)>& job)
    {
        std::exception_ptr failure;
        try {
            ensureOpen();
        } catch (...) {
            failure = std::current_exception();
        }
        job(failure ? nullptr : &m_connection, failure);
        flushChanges();
    }

    // Lets go of what the open connection holds between jobs: its cached statements, its page
    // cache and the parsed schema, whose triggers alone come to megabytes. The next job opens the
    // file again, in a millisecond or so, without the checks and upgrades of the first opening.
    // Nothing is let go inside a transaction a job left open for the next one.
    void rest()
    {
        if (m_state != State::Open || m_connection.inTransaction())
            return;
        m_connection.close();
        releaseSqliteHeapSpares();
        m_state = State::Resting;
    }

    void closeConnection()
    {
        if (m_state == State::Open || m_state == State::Resting)
            m_connection.close();
        m_state = State::Closed;
        m_failure = std::make_exception_ptr(
            DatabaseException(DatabaseException::Kind::Closed, QStringLiteral("The database is closed")));
    }

private:
    enum class State { Created, Open, Resting, Failed, Closed };

    void ensureOpen()
    {
        if (m_state == State::Open)
            return;
        if (m_state != State::Created && m_state != State::Resting)
            std::rethrow_exception(m_failure);
        try {
            if (m_state == State::Resting) {
                // The file was opened, upgraded and checked by this run already; only what a
                // connection forgets on closing is set again (its hooks stay with the object).
                m_connection.open(openedPath(), m_options.busyTimeout);
                SchemaMigrator(m_connection, m_options.migrationHooks).runPreOpenPragmas();
                m_state = State::Open;
                return;
            }
            QString path = m_options.path;
            setSqliteTemporaryDirectory(AppPaths::temporaryDir());
            if (path.isEmpty())
                path = resolveDatabaseFile(BrandConfig::current().brandWord(), AppPaths::documentsDir());
            {
                QMutexLocker lock(&m_path->mutex);
                m_path->path = path;
            }
            m_connection.open(path, m_options.busyTimeout);
            SchemaMigrator(m_connection, m_options.migrationHooks).migrate();
            // The history's lookups have no index in the schema. Kept out of the schema version so
            // the file stays readable by builds that know only that version.
            for (const QString& index : SchemaMigrator::historyLookupIndexSql())
                m_connection.execute(index);
            SchemaMigrator::ensureHistorySortKeys(m_connection);
            history_executions::ensure(m_connection);
            history_search::ensure(m_connection);
            SchemaMigrator::listHistoryUpdateTriggerColumns(m_connection);
            m_connection.setChangeHook([this](int op, const QString& table, qint64 rowid) {
                m_changed.insert(table);
                if (!m_rowsUntold.contains(table)) {
                    QSet<qint64>& rows = m_changedRows[table];
                    rows.insert(rowid);
                    if (rows.size() > kMostRowsTold) {
                        m_changedRows.remove(table);
                        m_rowsUntold.insert(table);
                    }
                }
                if (op == SQLITE_DELETE)
                    for (const QString& child : schema::tablesChangedByDeleteFrom(table)) {
                        m_changed.insert(child);
                        m_changedRows.remove(child);
                        m_rowsUntold.insert(child);
                    }
            });
            m_connection.setRollbackHook([this] {
                m_changed.clear();
                m_changedRows.clear();
                m_rowsUntold.clear();
            });
            m_state = State::Open;
        } catch (const std::exception& e) {
            const auto* db = dynamic_cast<const DatabaseException*>(&e);
            const QString message = QStringLiteral("The database could not be opened: ") + QString::fromUtf8(e.what());
            m_connection.close();
            const DatabaseException failure(DatabaseException::Kind::OpenFailed, message, db ? db->code() : 0);
            // Another process holding the file for a moment is no reason to give up on it: this
            // job fails, the next one opens again. Everything else is reported once here and
            // every later job fails with the same error.
            if (failure.primaryCode() == SQLITE_BUSY || failure.primaryCode() == SQLITE_LOCKED) {
                appLogger().warning(QStringLiteral("[AppDatabase] opening waited too long for a lock: ") + message);
                throw failure;
            }
            appLogger().error(QStringLiteral("[AppDatabase] opening failed"), message);
            m_state = State::Failed;
            m_failure = std::make_exception_ptr(failure);
            std::rethrow_exception(m_failure);
        }
    }

    void flushChanges()
    {
        if (m_changed.isEmpty() || (m_state == State::Open && m_connection.inTransaction()))
            return;
        TableChanges changes;
        changes.tables.swap(m_changed);
        changes.rows.swap(m_changedRows);
        m_rowsUntold.clear();
        QPointer<AppDatabase> owner = m_owner;
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, changes] {
                if (owner)
                    Q_EMIT owner->tablesChanged(changes.tables);
                if (owner)
                    Q_EMIT owner->changesCommitted(changes);
            },
            Qt::QueuedConnection);
    }

    QString openedPath() const
    {
        QMutexLocker lock(&m_path->mutex);
        return m_path->path;
    }

    AppDatabase::Options m_options;
    QPointer<AppDatabase> m_owner;
    std::shared_ptr<DatabasePathSlot> m_path;
    SqliteConnection m_connection;
    State m_state = State::Created;
    std::exception_ptr m_failure;
    QSet<QString> m_changed;
    // Beyond this many rows of one table in one job, readers re-read the table anyway.
    static constexpr qsizetype kMostRowsTold = 4096;
    QHash<QString, QSet<qint64>> m_changedRows;
    QSet<QString> m_rowsUntold;
};

AppDatabase::AppDatabase(Options options, QObject* parent) : QObject(parent)
{
    m_path = std::make_shared<DatabasePathSlot>();
    m_worker = new DatabaseWorker(std::move(options), QPointer<AppDatabase>(this), m_path);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("database"));
    m_thread.start();
}

AppDatabase::~AppDatabase()
{
    close();
    // The thread ends behind the close, which comes behind every job sent before it: ending it at
    // once would leave the jobs still queued unrun, writes among them, and their futures cancelled
    // without a result, which crashes whoever awaits one.
    QThread* thread = &m_thread;
    QMetaObject::invokeMethod(m_worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void AppDatabase::post(Job job)
{
    if (m_closed) {
        job(nullptr, std::make_exception_ptr(
                         DatabaseException(DatabaseException::Kind::Closed, QStringLiteral("The database is closed"))));
        return;
    }
    DatabaseWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, job = std::move(job)] { worker->runJob(job); }, Qt::QueuedConnection);
}

QString AppDatabase::filePath() const
{
    QMutexLocker lock(&m_path->mutex);
    return m_path->path;
}

QFuture<QString> AppDatabase::startAfresh()
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    const auto fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    if (m_closed) {
        fail(std::make_exception_ptr(
            DatabaseException(DatabaseException::Kind::Closed, QStringLiteral("The database is closed"))));
        return future;
    }
    DatabaseWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, promise, fail] {
            try {
                promise->addResult(worker->startAfresh());
                promise->finish();
            } catch (...) {
                fail(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    return future;
}

QFuture<void> AppDatabase::rest()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    if (m_closed) {
        promise->finish();
        return future;
    }
    DatabaseWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, promise] {
            worker->rest();
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

void AppDatabase::close()
{
    if (m_closed)
        return;
    m_closed = true;
    DatabaseWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->closeConnection(); }, Qt::QueuedConnection);
}

WatchQuery::WatchQuery(AppDatabase& database, QSet<QString> tables, Query query, QObject* parent)
    : QObject(parent), m_database(database), m_tables(std::move(tables)), m_query(std::move(query))
{
    connect(&database, &AppDatabase::tablesChanged, this, [this](const QSet<QString>& changed) {
        if (changed.intersects(m_tables))
            refresh();
    });
}

// The first reading is sent from the event loop: a job that ends before its continuation is
// attached runs the continuation at once, which would emit before the owner that starts the watch
// in its constructor has been connected to by anyone.
void WatchQuery::start()
{
    QPointer<WatchQuery> self(this);
    QMetaObject::invokeMethod(
        this, [self] {
            if (self)
                self->refresh();
        },
        Qt::QueuedConnection);
}

void WatchQuery::refresh()
{
    if (m_running) {
        m_dirty = true;
        return;
    }
    m_running = true;
    m_dirty = false;
    QFuture<QVariant> future = m_database.run<QVariant>(m_query);
    QPointer<WatchQuery> self(this);
    future.then(this, [self](QVariant value) {
              if (!self)
                  return;
              self->m_running = false;
              if (!self->m_hasValue || value != self->m_last) {
                  self->m_hasValue = true;
                  self->m_last = value;
                  Q_EMIT self->changed(value);
              }
              // A listener may have deleted the watch in its slot.
              if (self && self->m_dirty)
                  self->refresh();
          })
        .onFailed(this, [self](const std::exception& e) {
            if (!self)
                return;
            self->m_running = false;
            Q_EMIT self->failed(QString::fromUtf8(e.what()));
            if (self && self->m_dirty)
                self->refresh();
        });
}

} // namespace tarvo::db

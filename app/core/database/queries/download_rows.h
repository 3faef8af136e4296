#pragma once

// Download rows: the insert of a download together with its media identity, the lookups and the
// lists of visible rows. Each query has two forms: one on a connection (runs inside the caller's
// transaction, if any) and one on the application database (a job on its worker, awaited
// through the returned future).

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tarvo::db {

using Downloads = std::vector<Download>;

// Stored status names that the database's own queries read. Which status may follow which is the
// downloads feature's rule and reaches the writes as arguments.
namespace stored_status {
inline QString completed() { return QStringLiteral("completed"); }
inline QString failed() { return QStringLiteral("failed"); }
inline QString cancelled() { return QStringLiteral("cancelled"); }
} // namespace stored_status

// A select over downloads that is built first and run (or watched) later. Conditions are SQL
// with ?-marks whose values travel separately as binds; they are joined with AND.
class DownloadSelect {
public:
    DownloadSelect& where(const QString& condition, const SqliteConnection::Binds& binds = {});
    DownloadSelect& orderBy(const QString& term);
    DownloadSelect& limit(qint64 count);

    QString sql() const;
    const SqliteConnection::Binds& binds() const { return m_binds; }

    Downloads get(SqliteConnection& connection) const;
    QFuture<Downloads> get(AppDatabase& database) const;
    // A watch over the downloads table whose value is a QVariant holding Downloads; call start().
    std::unique_ptr<WatchQuery> watch(AppDatabase& database, QObject* parent = nullptr) const;

private:
    QStringList m_conditions;
    QStringList m_order;
    SqliteConnection::Binds m_binds;
    std::optional<qint64> m_limit;
};

// Rows shown by the download list and history: not vaulted and not hidden.
DownloadSelect visibleDownloads();

// The visible downloads in the queue's order (queue position first, then newest), kept current
// by reading again only the rows a committed job touched; the whole list is read at the start
// and whenever a change did not name its rows.
class VisibleDownloadsWatch : public QObject {
    Q_OBJECT
public:
    explicit VisibleDownloadsWatch(AppDatabase& database, QObject* parent = nullptr);
    void start();
    const Downloads& current() const { return m_rows; }
    // Whether a row of a comes before a row of b in the list.
    static bool before(const Download& a, const Download& b);

Q_SIGNALS:
    // rows: the whole list; changedIds: the ids read again (each inserted, changed or gone), or
    // none when the whole list was read.
    void changed(const tarvo::db::Downloads& rows, const std::optional<QSet<qint64>>& changedIds);
    void failed(const QString& error);

private:
    void onCommitted(const TableChanges& changes);
    void refresh();
    // Applies the rows read again for ids; answers whether the list changed.
    bool patch(const QSet<qint64>& ids, Downloads rows);

    AppDatabase& m_database;
    Downloads m_rows;
    bool m_started = false;
    bool m_hasValue = false;
    bool m_running = false;
    bool m_fullPending = false;
    QSet<qint64> m_pendingIds;
};

qint64 insertDownload(SqliteConnection& connection, const DownloadsCompanion& download);
QFuture<qint64> insertDownload(AppDatabase& database, const DownloadsCompanion& download);

std::optional<Download> getDownloadById(SqliteConnection& connection, qint64 id);
QFuture<std::optional<Download>> getDownloadById(AppDatabase& database, qint64 id);

std::optional<Download> getDownloadByBrowserIntentId(SqliteConnection& connection, const QString& intentId);
QFuture<std::optional<Download>> getDownloadByBrowserIntentId(AppDatabase& database, const QString& intentId);

// The newest download of exactly this link (as url or source_url) that neither failed nor was
// cancelled.
std::optional<Download> getDownloadBySourceReference(SqliteConnection& connection, const QString& reference);
QFuture<std::optional<Download>> getDownloadBySourceReference(AppDatabase& database, const QString& reference);

Downloads getDownloadsByIdsAndStatuses(SqliteConnection& connection, const QList<qint64>& ids,
                                       const QStringList& statuses);
QFuture<Downloads> getDownloadsByIdsAndStatuses(AppDatabase& database, const QList<qint64>& ids,
                                                const QStringList& statuses);

// Visible rows, newest first.
Downloads getAllDownloads(SqliteConnection& connection);
QFuture<Downloads> getAllDownloads(AppDatabase& database);

// Visible rows with that stored status name.
Downloads getDownloadsByStatus(SqliteConnection& connection, const QString& status);
QFuture<Downloads> getDownloadsByStatus(AppDatabase& database, const QString& status);
// Visible rows with any of these stored status names, newest first.
Downloads getVisibleDownloadsByStatuses(SqliteConnection& connection, const QStringList& statuses);
QFuture<Downloads> getVisibleDownloadsByStatuses(AppDatabase& database, const QStringList& statuses);

} // namespace tarvo::db

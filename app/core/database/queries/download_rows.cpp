#include "core/database/queries/download_rows.h"

#include "core/utils/id_membership.h"

#include <QPointer>

#include <algorithm>
#include <iterator>

#include "core/database/queries/media_identity_rows.h"

#include <QSet>

namespace tarvo::db {

namespace {

// SQLite's default limit of bound values per statement (32766) less room for the statuses.
constexpr qsizetype kMaxIdsPerStatement = 32000;

Downloads mapDownloads(const std::vector<ResultRow>& rows)
{
    Downloads out;
    out.reserve(rows.size());
    for (const ResultRow& row : rows)
        out.push_back(Download::map(row));
    return out;
}

std::optional<Download> firstDownload(const std::vector<ResultRow>& rows)
{
    if (rows.empty())
        return std::nullopt;
    return Download::map(rows.front());
}

template <class T> QList<T> withoutDuplicates(const QList<T>& values)
{
    QList<T> out;
    QSet<T> seen;
    for (const T& v : values)
        if (!seen.contains(v)) {
            seen.insert(v);
            out << v;
        }
    return out;
}

} // namespace

DownloadSelect& DownloadSelect::where(const QString& condition, const SqliteConnection::Binds& binds)
{
    m_conditions << QLatin1Char('(') + condition + QLatin1Char(')');
    m_binds.insert(m_binds.end(), binds.begin(), binds.end());
    return *this;
}

DownloadSelect& DownloadSelect::orderBy(const QString& term)
{
    m_order << term;
    return *this;
}

DownloadSelect& DownloadSelect::limit(qint64 count)
{
    m_limit = count;
    return *this;
}

QString DownloadSelect::sql() const
{
    QString sql = QStringLiteral("SELECT * FROM downloads");
    if (!m_conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_conditions.join(QStringLiteral(" AND "));
    if (!m_order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + m_order.join(QStringLiteral(", "));
    if (m_limit)
        sql += QStringLiteral(" LIMIT %1").arg(*m_limit);
    return sql;
}

Downloads DownloadSelect::get(SqliteConnection& connection) const
{
    return mapDownloads(connection.select(sql(), m_binds));
}

QFuture<Downloads> DownloadSelect::get(AppDatabase& database) const
{
    return database.run<Downloads>([select = *this](SqliteConnection& c) { return select.get(c); });
}

std::unique_ptr<WatchQuery> DownloadSelect::watch(AppDatabase& database, QObject* parent) const
{
    return std::make_unique<WatchQuery>(
        database, QSet<QString>{QStringLiteral("downloads")},
        [select = *this](SqliteConnection& c) { return QVariant::fromValue(select.get(c)); }, parent);
}

DownloadSelect visibleDownloads()
{
    return DownloadSelect().where(QStringLiteral("is_vaulted = ? AND history_visible = ?"),
                                  {qint64(0), qint64(1)});
}

namespace {

DownloadSelect visibleDownloadsInQueueOrder()
{
    return visibleDownloads()
        .orderBy(QStringLiteral("queue_position IS NULL"))
        .orderBy(QStringLiteral("queue_position ASC"))
        .orderBy(QStringLiteral("created_at DESC"))
        .orderBy(QStringLiteral("id DESC"));
}

// Rows by id, in one statement per chunk (SQLite's bind limit).
Downloads visibleDownloadsWithIds(SqliteConnection& connection, const QList<qint64>& ids)
{
    Downloads rows;
    constexpr qsizetype chunk = 500;
    for (qsizetype at = 0; at < ids.size(); at += chunk) {
        const QList<qint64> part = ids.mid(at, chunk);
        QStringList marks;
        SqliteConnection::Binds binds;
        for (qint64 id : part) {
            marks << QStringLiteral("?");
            binds.push_back(id);
        }
        Downloads found = visibleDownloads()
                              .where(QStringLiteral("id IN (%1)").arg(marks.join(QLatin1Char(','))), binds)
                              .get(connection);
        std::move(found.begin(), found.end(), std::back_inserter(rows));
    }
    return rows;
}

} // namespace

VisibleDownloadsWatch::VisibleDownloadsWatch(AppDatabase& database, QObject* parent)
    : QObject(parent), m_database(database)
{
    connect(&database, &AppDatabase::changesCommitted, this, &VisibleDownloadsWatch::onCommitted);
}

bool VisibleDownloadsWatch::before(const Download& a, const Download& b)
{
    if (a.queuePosition.has_value() != b.queuePosition.has_value())
        return a.queuePosition.has_value();
    if (a.queuePosition && *a.queuePosition != *b.queuePosition)
        return *a.queuePosition < *b.queuePosition;
    // Stored to the second: compare what the database compares.
    const qint64 createdA = a.createdAt.toSecsSinceEpoch();
    const qint64 createdB = b.createdAt.toSecsSinceEpoch();
    if (createdA != createdB)
        return createdA > createdB;
    return a.id > b.id;
}

void VisibleDownloadsWatch::start()
{
    m_started = true;
    m_fullPending = true;
    refresh();
}

void VisibleDownloadsWatch::onCommitted(const TableChanges& changes)
{
    const QString table = QStringLiteral("downloads");
    if (!m_started || !changes.tables.contains(table))
        return;
    const auto rows = changes.rows.constFind(table);
    if (rows == changes.rows.constEnd())
        m_fullPending = true;
    else
        m_pendingIds.unite(*rows);
    refresh();
}

void VisibleDownloadsWatch::refresh()
{
    if (m_running || (!m_fullPending && m_pendingIds.isEmpty()))
        return;
    m_running = true;
    const bool full = m_fullPending || !m_hasValue;
    QSet<qint64> ids;
    if (full) {
        m_fullPending = false;
        m_pendingIds.clear();
    } else {
        ids.swap(m_pendingIds);
    }
    const QList<qint64> wanted(ids.begin(), ids.end());
    QFuture<Downloads> read = m_database.run<Downloads>([full, wanted](SqliteConnection& c) {
        return full ? visibleDownloadsInQueueOrder().get(c) : visibleDownloadsWithIds(c, wanted);
    });
    QPointer<VisibleDownloadsWatch> self(this);
    read.then(this, [self, full, ids](Downloads rows) {
            if (!self)
                return;
            self->m_running = false;
            if (full) {
                if (!self->m_hasValue || rows != self->m_rows) {
                    self->m_hasValue = true;
                    self->m_rows = std::move(rows);
                    Q_EMIT self->changed(self->m_rows, std::nullopt);
                }
            } else if (self->patch(ids, std::move(rows))) {
                Q_EMIT self->changed(self->m_rows, ids);
            }
            self->refresh();
        })
        .onFailed(this, [self, full, ids](const std::exception& e) {
            if (!self)
                return;
            self->m_running = false;
            // What could not be read is read again with the next change.
            if (full)
                self->m_fullPending = true;
            else
                self->m_pendingIds.unite(ids);
            Q_EMIT self->failed(QString::fromUtf8(e.what()));
        });
}

bool VisibleDownloadsWatch::patch(const QSet<qint64>& ids, Downloads rows)
{
    const IdMembership touched(ids);
    // Where the touched ids stand now; one pass of plain id compares.
    QHash<qint64, std::size_t> at;
    for (std::size_t i = 0; i < m_rows.size() && at.size() < ids.size(); ++i)
        if (touched.contains(m_rows[i].id))
            at.insert(m_rows[i].id, i);
    // A single changed row that keeps its place among its neighbours is replaced where it is:
    // the common status or progress change moves nothing else in the list.
    if (ids.size() == 1 && rows.size() == 1 && at.size() == 1 && at.constBegin().key() == rows.front().id) {
        const std::size_t i = at.constBegin().value();
        Download& row = rows.front();
        if (row == m_rows[i])
            return false;
        const bool afterPrevious = i == 0 || before(m_rows[i - 1], row);
        const bool beforeNext = i + 1 == m_rows.size() || before(row, m_rows[i + 1]);
        if (afterPrevious && beforeNext) {
            m_rows[i] = std::move(row);
            return true;
        }
    }
    QHash<qint64, const Download*> fresh;
    fresh.reserve(qsizetype(rows.size()));
    for (const Download& row : rows)
        fresh.insert(row.id, &row);
    bool changed = false;
    // Rows whose content and place stay are left where they are.
    QSet<qint64> settled;
    for (auto it = at.constBegin(); it != at.constEnd(); ++it) {
        const auto found = fresh.constFind(it.key());
        if (found != fresh.constEnd() && **found == m_rows[it.value()])
            settled.insert(it.key());
    }
    const auto removed = std::remove_if(m_rows.begin(), m_rows.end(), [&](const Download& row) {
        return touched.contains(row.id) && !settled.contains(row.id);
    });
    changed = removed != m_rows.end();
    m_rows.erase(removed, m_rows.end());
    for (Download& row : rows) {
        if (settled.contains(row.id))
            continue;
        const auto place = std::upper_bound(m_rows.begin(), m_rows.end(), row, &VisibleDownloadsWatch::before);
        m_rows.insert(place, std::move(row));
        changed = true;
    }
    return changed;
}

qint64 insertDownload(SqliteConnection& connection, const DownloadsCompanion& download)
{
    qint64 id = 0;
    Transaction::run(connection, [&] { id = insertDownloadWithMediaIdentity(connection, download); });
    return id;
}

QFuture<qint64> insertDownload(AppDatabase& database, const DownloadsCompanion& download)
{
    return database.run<qint64>([download](SqliteConnection& c) { return insertDownload(c, download); });
}

std::optional<Download> getDownloadById(SqliteConnection& connection, qint64 id)
{
    return selectDownloadRow(connection, id);
}

QFuture<std::optional<Download>> getDownloadById(AppDatabase& database, qint64 id)
{
    return database.run<std::optional<Download>>([id](SqliteConnection& c) { return getDownloadById(c, id); });
}

std::optional<Download> getDownloadByBrowserIntentId(SqliteConnection& connection, const QString& intentId)
{
    return firstDownload(
        connection.select(QStringLiteral("SELECT * FROM downloads WHERE browser_intent_id = ?"), {intentId}));
}

QFuture<std::optional<Download>> getDownloadByBrowserIntentId(AppDatabase& database, const QString& intentId)
{
    return database.run<std::optional<Download>>(
        [intentId](SqliteConnection& c) { return getDownloadByBrowserIntentId(c, intentId); });
}

std::optional<Download> getDownloadBySourceReference(SqliteConnection& connection, const QString& reference)
{
    return firstDownload(connection.select(
        QStringLiteral("SELECT * FROM downloads WHERE (url = ?1 OR source_url = ?1) AND status NOT IN (?2, ?3) "
                       "ORDER BY created_at DESC LIMIT 1"),
        {reference, stored_status::failed(), stored_status::cancelled()}));
}

QFuture<std::optional<Download>> getDownloadBySourceReference(AppDatabase& database, const QString& reference)
{
    return database.run<std::optional<Download>>(
        [reference](SqliteConnection& c) { return getDownloadBySourceReference(c, reference); });
}

Downloads getDownloadsByIdsAndStatuses(SqliteConnection& connection, const QList<qint64>& ids,
                                       const QStringList& statuses)
{
    const QList<qint64> idSet = withoutDuplicates(ids);
    const QList<QString> statusSet = withoutDuplicates(QList<QString>(statuses));
    if (idSet.isEmpty() || statusSet.isEmpty())
        return {};
    Downloads out;
    // One statement unless the ids exceed what one statement can bind.
    for (qsizetype start = 0; start < idSet.size(); start += kMaxIdsPerStatement) {
        const QList<qint64> chunk = idSet.mid(start, kMaxIdsPerStatement);
        SqliteConnection::Binds binds;
        appendIdBinds(binds, chunk);
        for (const QString& status : statusSet)
            binds.push_back(status);
        Downloads part = mapDownloads(
            connection.select(QStringLiteral("SELECT * FROM downloads WHERE id IN (%1) AND status IN (%2)")
                                  .arg(bindMarks(chunk.size()), bindMarks(statusSet.size())),
                              binds));
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return out;
}

QFuture<Downloads> getDownloadsByIdsAndStatuses(AppDatabase& database, const QList<qint64>& ids,
                                                const QStringList& statuses)
{
    return database.run<Downloads>(
        [ids, statuses](SqliteConnection& c) { return getDownloadsByIdsAndStatuses(c, ids, statuses); });
}

Downloads getAllDownloads(SqliteConnection& connection)
{
    return visibleDownloads().orderBy(QStringLiteral("created_at DESC")).get(connection);
}

QFuture<Downloads> getAllDownloads(AppDatabase& database)
{
    return database.run<Downloads>([](SqliteConnection& c) { return getAllDownloads(c); });
}

Downloads getDownloadsByStatus(SqliteConnection& connection, const QString& status)
{
    return visibleDownloads().where(QStringLiteral("status = ?"), {status}).get(connection);
}

QFuture<Downloads> getDownloadsByStatus(AppDatabase& database, const QString& status)
{
    return database.run<Downloads>([status](SqliteConnection& c) { return getDownloadsByStatus(c, status); });
}

Downloads getVisibleDownloadsByStatuses(SqliteConnection& connection, const QStringList& statuses)
{
    if (statuses.isEmpty())
        return {};
    SqliteConnection::Binds binds;
    for (const QString& status : statuses)
        binds.push_back(status);
    return visibleDownloads()
        .where(QStringLiteral("status IN (%1)").arg(bindMarks(statuses.size())), binds)
        .orderBy(QStringLiteral("created_at DESC"))
        .get(connection);
}

QFuture<Downloads> getVisibleDownloadsByStatuses(AppDatabase& database, const QStringList& statuses)
{
    return database.run<Downloads>(
        [statuses](SqliteConnection& c) { return getVisibleDownloadsByStatuses(c, statuses); });
}

} // namespace tarvo::db

#include "core/database/queries/download_rows.h"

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

} // namespace tarvo::db

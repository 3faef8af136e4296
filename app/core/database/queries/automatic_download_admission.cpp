/*
 * Moves discovered subscription items through admission, the step that turns an item into a
 * download, by updating admission_state on their rows. An item is claimed first, then completed
 * with its download's id, failed with a code, or put back as not requested. Claims cut short are
 * settled by a recovery pass, which leaves a code that the pending query and the source listing
 * both look for. Each operation exists as a synchronous function on a connection and as an
 * overload that runs it through AppDatabase and returns a future.
 */
#include "core/database/queries/automatic_download_admission.h"

#include "core/database/queries/media_identity_rows.h"
#include "core/database/transaction.h"

namespace tarvo::db {

namespace {

const QString kNotRequested = QStringLiteral("notRequested");
const QString kAdmitting = QStringLiteral("admitting");
const QString kAdmitted = QStringLiteral("admitted");
const QString kFailed = QStringLiteral("failed");
// An error code stored beside the failed state, not a state of its own. It marks the failures that
// the pending query offers again.
const QString kInterrupted = QStringLiteral("interrupted");
// Bounds one call of the pending query: with 25 items waiting, the 20 discovered earliest are
// returned.
constexpr int kPendingLimit = 20;

// Every column of a table as "<table>.<column>", the labels that row mapping reads back.
QString prefixedColumns(const TableDef& table)
{
    QStringList columns;
    // Both joined tables have an id column, so bare names would collide in the result. The label
    // holds the table name too, as in subscribed_channels.id, and each map call picks out its own
    // columns by that prefix.
    for (const ColumnDef& c : table.columns)
        columns << QStringLiteral("%1.%2 AS \"%1.%2\"").arg(table.name(), c.sqlNameQ());
    return columns.join(QStringLiteral(", "));
}

} // namespace

// Claims the item by testing and changing its state in one statement. Of two callers racing for
// the same item, the first changes one row and gets true; the second finds it admitting, changes
// none and gets false. An admitted or unknown item also gives false. Any failed item can be
// claimed, whatever its error code. The updated_at written here serves as the admission's start
// time in the recovery pass.
bool tryBeginSubscriptionAdmission(SqliteConnection& connection, qint64 itemId)
{
    return connection.execute(QStringLiteral("UPDATE subscription_discovered_items SET admission_state = ?, "
                                             "last_admission_error_code = NULL, updated_at = ? WHERE id = ? AND "
                                             "admission_state IN (?, ?)"),
                              {kAdmitting, nowSeconds(), itemId, kNotRequested, kFailed})
           == 1;
}

QFuture<bool> tryBeginSubscriptionAdmission(AppDatabase& database, qint64 itemId)
{
    // The arguments are captured by copy, since the work may run after this call has returned.
    return database.run<bool>([=](SqliteConnection& c) { return tryBeginSubscriptionAdmission(c, itemId); });
}

// Matches on the id alone, without testing the state, so the claim must have been won beforehand.
void completeSubscriptionAdmission(SqliteConnection& connection, qint64 downloadId, qint64 itemId)
{
    connection.execute(QStringLiteral("UPDATE subscription_discovered_items SET admission_state = ?, download_id = ?, "
                                      "last_admission_error_code = NULL, updated_at = ? WHERE id = ?"),
                       {kAdmitted, downloadId, nowSeconds(), itemId});
}

QFuture<void> completeSubscriptionAdmission(AppDatabase& database, qint64 downloadId, qint64 itemId)
{
    return database.run<void>([=](SqliteConnection& c) { completeSubscriptionAdmission(c, downloadId, itemId); });
}

void failSubscriptionAdmission(SqliteConnection& connection, const std::optional<QString>& errorCode, qint64 itemId)
{
    // Without an error code the column gets an empty value, which the pending query does not
    // match, so such a failure is not offered again there.
    connection.execute(QStringLiteral("UPDATE subscription_discovered_items SET admission_state = ?, "
                                      "last_admission_error_code = ?, updated_at = ? WHERE id = ?"),
                       {kFailed, errorCode ? SqlValue(*errorCode) : SqlValue{}, nowSeconds(), itemId});
}

QFuture<void> failSubscriptionAdmission(AppDatabase& database, const std::optional<QString>& errorCode,
                                        qint64 itemId)
{
    return database.run<void>([=](SqliteConnection& c) { failSubscriptionAdmission(c, errorCode, itemId); });
}

// Gives a claim back without recording a failure. The state test leaves an item that has meanwhile
// been admitted or failed as it is. The error code needs no clearing, because the claim already
// did that.
void resetSubscriptionAdmission(SqliteConnection& connection, qint64 itemId)
{
    connection.execute(QStringLiteral("UPDATE subscription_discovered_items SET admission_state = ?, updated_at = ? "
                                      "WHERE id = ? AND admission_state = ?"),
                       {kNotRequested, nowSeconds(), itemId, kAdmitting});
}

QFuture<void> resetSubscriptionAdmission(AppDatabase& database, qint64 itemId)
{
    return database.run<void>([=](SqliteConnection& c) { resetSubscriptionAdmission(c, itemId); });
}

// Settles every item still admitting and returns how many it changed, completed and failed
// together. It cannot tell an abandoned claim from a running one, so it must run while no
// admission is in progress.
qint64 recoverInterruptedSubscriptionAdmissions(SqliteConnection& connection)
{
    // A download of the item's page made since its admission began, and claimed by no other item,
    // is the one the cut-short admission started: the item completes with it instead of starting
    // a second copy.
    const QString made = QStringLiteral(
        "SELECT MAX(d.id) FROM downloads d WHERE (d.url = subscription_discovered_items.source_url "
        "OR d.source_url = subscription_discovered_items.source_url) "
        "AND d.created_at >= subscription_discovered_items.updated_at "
        "AND NOT EXISTS (SELECT 1 FROM subscription_discovered_items other WHERE other.download_id = d.id)");
    return Transaction::run(connection, [&] {
        // For a claim made at 1000, a download created at 1003 completes the item, while one from
        // 990 is too old to count. With several candidates the highest id wins; with none, MAX
        // gives null and the row is left to the next statement.
        const qint64 completed = connection.execute(
            QStringLiteral("UPDATE subscription_discovered_items SET admission_state = ?, download_id = (%1), "
                           "last_admission_error_code = NULL, updated_at = ? WHERE admission_state = ? AND (%1) IS NOT NULL")
                .arg(made),
            {kAdmitted, nowSeconds(), kAdmitting});
        // Must come second: it fails whatever is still admitting, and run first it would leave
        // nothing to match with a download.
        return completed + connection.execute(QStringLiteral("UPDATE subscription_discovered_items SET admission_state = ?, "
                                                             "last_admission_error_code = ?, updated_at = ? WHERE admission_state = ?"),
                                              {kFailed, kInterrupted, nowSeconds(), kAdmitting});
    });
}

QFuture<qint64> recoverInterruptedSubscriptionAdmissions(AppDatabase& database)
{
    return database.run<qint64>([](SqliteConnection& c) { return recoverInterruptedSubscriptionAdmissions(c); });
}

// Lists the channels with at least one interrupted item, each channel id once. An item drops out
// when it is claimed again, as the claim clears its code.
QStringList interruptedSubscriptionAdmissionSources(SqliteConnection& connection)
{
    QStringList ids;
    for (const ResultRow& row : connection.select(
             QStringLiteral("SELECT DISTINCT subscribed_channels.channel_id FROM subscribed_channels INNER JOIN "
                            "subscription_discovered_items ON subscription_discovered_items.subscription_id = subscribed_channels.id "
                            "WHERE subscription_discovered_items.admission_state = ? "
                            "AND subscription_discovered_items.last_admission_error_code = ? ORDER BY subscribed_channels.id"),
             {kFailed, kInterrupted}))
        if (const auto* id = std::get_if<QString>(&row.at(0)))
            ids << *id;
    return ids;
}

QFuture<QStringList> interruptedSubscriptionAdmissionSources(AppDatabase& database)
{
    return database.run<QStringList>([](SqliteConnection& c) { return interruptedSubscriptionAdmissionSources(c); });
}

// Only reads: a returned item is not yet claimed, so the caller still has to win it with
// tryBeginSubscriptionAdmission. Both time bounds are inclusive, and an item with no publication
// date or one later than now is left out, since a comparison with null is not true.
PendingAutoDownloadItems getPendingSubscriptionAutoDownloadItems(SqliteConnection& connection,
                                                                 const QDateTime& earliestPublishedAt,
                                                                 const QDateTime& earliestDiscoveredAt,
                                                                 const QDateTime& now, qint64 subscriptionId)
{
    const TableDef& items = SubscriptionDiscoveredItem::table();
    const TableDef& sources = SubscribedChannel::table();
    const QString sql =
        QStringLiteral("SELECT %1, %2 FROM subscription_discovered_items INNER JOIN subscribed_channels "
                       "ON subscribed_channels.id = subscription_discovered_items.subscription_id "
                       "WHERE subscription_discovered_items.subscription_id = ? "
                       "AND (subscription_discovered_items.admission_state = ? "
                       "OR (subscription_discovered_items.admission_state = ? "
                       "AND subscription_discovered_items.last_admission_error_code = ?)) "
                       "AND subscription_discovered_items.discovered_at >= ? "
                       "AND subscription_discovered_items.published_at >= ? "
                       "AND subscription_discovered_items.published_at <= ? "
                       "ORDER BY subscription_discovered_items.discovered_at ASC LIMIT %3")
            .arg(prefixedColumns(items), prefixedColumns(sources))
            .arg(kPendingLimit);
    PendingAutoDownloadItems out;
    // The values follow the order of the placeholders, where the discovery bound comes before the
    // publication bound, the reverse of the parameter list.
    for (const ResultRow& row :
         connection.select(sql, {subscriptionId, kNotRequested, kFailed, kInterrupted, toSql(earliestDiscoveredAt),
                                 toSql(earliestPublishedAt), toSql(now)}))
        out.emplace_back(SubscriptionDiscoveredItem::map(row, items.name()), SubscribedChannel::map(row, sources.name()));
    return out;
}

QFuture<PendingAutoDownloadItems> getPendingSubscriptionAutoDownloadItems(AppDatabase& database,
                                                                          const QDateTime& earliestPublishedAt,
                                                                          const QDateTime& earliestDiscoveredAt,
                                                                          const QDateTime& now,
                                                                          qint64 subscriptionId)
{
    return database.run<PendingAutoDownloadItems>([=](SqliteConnection& c) {
        return getPendingSubscriptionAutoDownloadItems(c, earliestPublishedAt, earliestDiscoveredAt, now,
                                                       subscriptionId);
    });
}

} // namespace tarvo::db

/*
 * Manages the rows of subscribed_channels and the next_check_at schedule kept in them. The
 * functions turn dates and optionals into SQL values first, then pass a callback to
 * AppDatabase::run, so the result or failure arrives through the future. Pausing, failure
 * recording and rescheduling all write next_check_at, and the due list reads it together with
 * is_paused. Updates that match no source change nothing and are not reported.
 */
#include "core/database/queries/followed_channel_queries.h"

#include "core/database/queries/query_support.h"
#include "core/database/transaction.h"
#include "core/database/table_writes.h"

namespace tarvo::db {

namespace {

// Keeps the order of the rows, so the sorting is left to each query.
QList<SubscribedChannel> channelsOf(const std::vector<ResultRow>& rows)
{
    QList<SubscribedChannel> out;
    for (const ResultRow& r : rows)
        out.append(SubscribedChannel::map(r));
    return out;
}

// Lets callers tell a missing source from a found one, which the subscription test and the failure
// recording both depend on.
std::optional<SubscribedChannel> channelByChannelId(SqliteConnection& c, const QString& channelId)
{
    const auto rows = c.select(QStringLiteral("SELECT * FROM subscribed_channels WHERE channel_id = ?"), {channelId});
    if (rows.empty())
        return std::nullopt;
    return SubscribedChannel::map(rows.front());
}

// Shared by the one-time read and the watch, so both give the same order.
QList<SubscribedChannel> allChannels(SqliteConnection& c)
{
    return channelsOf(c.select(QStringLiteral("SELECT * FROM subscribed_channels ORDER BY subscribed_at DESC")));
}

} // namespace

QFuture<qint64> subscribeToChannel(AppDatabase& db, const SubscribedChannelsCompanion& channel)
{
    return db.run<qint64>([channel](SqliteConnection& c) { return insertInto(c, channel); });
}

QFuture<qint64> unsubscribeFromChannel(AppDatabase& db, const QString& channelId)
{
    return db.run<qint64>([channelId](SqliteConnection& c) {
        return c.execute(QStringLiteral("DELETE FROM subscribed_channels WHERE channel_id = ?"), {channelId});
    });
}

QFuture<std::optional<SubscribedChannel>> getSubscribedChannelByChannelId(AppDatabase& db, const QString& channelId)
{
    return db.run<std::optional<SubscribedChannel>>(
        [channelId](SqliteConnection& c) { return channelByChannelId(c, channelId); });
}

QFuture<bool> isChannelSubscribed(AppDatabase& db, const QString& channelId)
{
    return db.run<bool>([channelId](SqliteConnection& c) { return channelByChannelId(c, channelId).has_value(); });
}

QFuture<QList<SubscribedChannel>> getAllSubscribedChannels(AppDatabase& db)
{
    return db.run<QList<SubscribedChannel>>([](SqliteConnection& c) { return allChannels(c); });
}

std::unique_ptr<WatchQuery> watchSubscribedChannels(AppDatabase& db)
{
    return std::make_unique<WatchQuery>(db, QSet<QString>{QStringLiteral("subscribed_channels")},
                                        [](SqliteConnection& c) { return QVariant::fromValue(allChannels(c)); });
}

QFuture<QList<SubscribedChannel>> getDueSubscribedChannels(AppDatabase& db, const QDateTime& now)
{
    const qint64 at = secondsOf(now);
    return db.run<QList<SubscribedChannel>>([at](SqliteConnection& c) {
        // SQLite sorts NULL first in ascending order. With `at` at 1000, sources with NULL, 900
        // and 1000 are returned in that order, and one with 1001 is not.
        return channelsOf(c.select(QStringLiteral("SELECT * FROM subscribed_channels WHERE is_paused = 0 AND "
                                                  "(next_check_at IS NULL OR next_check_at <= ?) "
                                                  "ORDER BY next_check_at ASC"),
                                   {at}));
    });
}

QFuture<void> recordSubscriptionCheckFailure(AppDatabase& db, const QDateTime& checkedAt, const QString& channelId,
                                             const QString& errorCode, const std::optional<QDateTime>& nextCheckAt)
{
    const qint64 checked = secondsOf(checkedAt);
    // Without a next time this binds NULL, which the due list treats as due at once.
    const SqlValue next = secondsOrNull(nextCheckAt);
    return db.run<void>([=](SqliteConnection& c) {
        const auto channel = channelByChannelId(c, channelId);
        // A source paused while its check ran keeps what pausing left: no next check, and no failure
        // to show for a check the user no longer wanted.
        if (!channel || channel->isPaused)
            return;
        // The new count is worked out from the row just read in the same callback: 2 failures
        // become 3. last_successful_check is left alone, so rescheduling still counts from the
        // last success.
        c.execute(QStringLiteral("UPDATE subscribed_channels SET last_checked = ?, next_check_at = ?, "
                                 "consecutive_failure_count = ?, last_check_error_code = ? WHERE id = ?"),
                  {checked, next, channel->consecutiveFailureCount + 1, errorCode, channel->id});
    });
}

QFuture<void> setSubscriptionPaused(AppDatabase& db, const QString& channelId, bool paused, const QDateTime& now)
{
    const qint64 at = secondsOf(now);
    return db.run<void>([=](SqliteConnection& c) {
        // The flag and the time change in one statement, so no reader sees a paused source that
        // still has a next check. The failure count and error code stay as they were.
        c.execute(QStringLiteral("UPDATE subscribed_channels SET is_paused = ?, next_check_at = ? WHERE channel_id = ?"),
                  {qint64(paused ? 1 : 0), paused ? SqlValue{} : SqlValue(at), channelId});
    });
}

QFuture<void> setSubscriptionWatchConfiguration(AppDatabase& db, const QString& channelId,
                                                const std::optional<QDateTime>& enabledAt, qint64 lookbackHours,
                                                const std::optional<QString>& optionsJson, const QString& watchMode)
{
    const SqlValue enabled = secondsOrNull(enabledAt);
    const SqlValue options = textOrNull(optionsJson);
    return db.run<void>([=](SqliteConnection& c) {
        // All four settings are replaced together: an absent date or options text is written as
        // NULL and does not keep the old value.
        c.execute(QStringLiteral("UPDATE subscribed_channels SET watch_mode = ?, auto_download_lookback_hours = ?, "
                                 "auto_download_options_json = ?, auto_download_enabled_at = ? WHERE channel_id = ?"),
                  {watchMode, lookbackHours, options, enabled, channelId});
    });
}

QFuture<void> rescheduleActiveSubscriptions(AppDatabase& db, std::optional<std::chrono::seconds> interval,
                                            const QDateTime& fallback)
{
    const qint64 fallbackAt = secondsOf(fallback);
    return db.run<void>([=](SqliteConnection& c) {
        // The rows are read in full before the first update, so the updates cannot disturb the
        // reading.
        const auto active = c.select(
            QStringLiteral("SELECT id, last_successful_check FROM subscribed_channels WHERE is_paused = 0"));
        // One transaction moves either all the sources or none to the new schedule.
        Transaction::run(c, [&] {
            for (const ResultRow& row : active) {
                // Stays NULL when there is no interval. Otherwise a last success at 10000 and an
                // interval of 3600 give 13600, which may already be past and then makes the source
                // due at once.
                SqlValue next;
                if (interval) {
                    const SqlValue last = row.value(QStringLiteral("last_successful_check"));
                    const auto* lastAt = std::get_if<qint64>(&last);
                    next = lastAt ? *lastAt + qint64(interval->count()) : fallbackAt;
                }
                c.execute(QStringLiteral("UPDATE subscribed_channels SET next_check_at = ? WHERE id = ?"),
                          {next, row.value(QStringLiteral("id"))});
            }
        });
    });
}

} // namespace tarvo::db

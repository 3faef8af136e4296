#pragma once

// Followed sources (subscribed_channels): following, lookups, the due list, failure recording,
// pausing, the watch configuration and rescheduling. Sources are addressed by channel_id.

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QDateTime>
#include <QFuture>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo::db {

// A plain insert: an existing channel_id fails on its uniqueness. Returns the new row's id.
QFuture<qint64> subscribeToChannel(AppDatabase& db, const SubscribedChannelsCompanion& channel);
// Returns the rows deleted; the source's discovered items go with it.
QFuture<qint64> unsubscribeFromChannel(AppDatabase& db, const QString& channelId);
QFuture<std::optional<SubscribedChannel>> getSubscribedChannelByChannelId(AppDatabase& db, const QString& channelId);
QFuture<bool> isChannelSubscribed(AppDatabase& db, const QString& channelId);
// Newest subscribed_at first.
QFuture<QList<SubscribedChannel>> getAllSubscribedChannels(AppDatabase& db);
// Emits QList<SubscribedChannel> in the same order when started and after every change.
std::unique_ptr<WatchQuery> watchSubscribedChannels(AppDatabase& db);
// Not paused and next_check_at empty or not after `now`; empty next check times first, then the
// longest overdue.
QFuture<QList<SubscribedChannel>> getDueSubscribedChannels(AppDatabase& db, const QDateTime& now);
// A missing or paused source is left as it is.
QFuture<void> recordSubscriptionCheckFailure(AppDatabase& db, const QDateTime& checkedAt, const QString& channelId,
                                             const QString& errorCode, const std::optional<QDateTime>& nextCheckAt);
// Pausing clears next_check_at; resuming makes the source due at `now`.
QFuture<void> setSubscriptionPaused(AppDatabase& db, const QString& channelId, bool paused,
                                    const QDateTime& now = QDateTime::currentDateTimeUtc());
QFuture<void> setSubscriptionWatchConfiguration(AppDatabase& db, const QString& channelId,
                                                const std::optional<QDateTime>& enabledAt, qint64 lookbackHours,
                                                const std::optional<QString>& optionsJson, const QString& watchMode);
// Every source that is not paused: next check = last successful check + interval, else the
// fallback; no interval (manual schedule) clears it.
QFuture<void> rescheduleActiveSubscriptions(AppDatabase& db, std::optional<std::chrono::seconds> interval,
                                            const QDateTime& fallback);

} // namespace tarvo::db

Q_DECLARE_METATYPE(QList<tarvo::db::SubscribedChannel>)

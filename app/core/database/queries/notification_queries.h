#pragma once

// Bookkeeping of the notifications about discovered items.

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QDateTime>
#include <QFuture>
#include <QList>

namespace tarvo::db {

struct UnnotifiedSubscriptionItem {
    SubscriptionDiscoveredItem item;
    SubscribedChannel source;
    bool operator==(const UnnotifiedSubscriptionItem&) const = default;
};

inline constexpr int kUnnotifiedSubscriptionItemsLimit = 100;

// Unread items not yet notified in the app, oldest discovery first, at most 100.
QFuture<QList<UnnotifiedSubscriptionItem>> getUnnotifiedSubscriptionItems(AppDatabase& db);
// in_app_notified_at (and os_notified_at when a desktop notification was shown) = notifiedAt.
QFuture<void> markSubscriptionItemsNotified(AppDatabase& db, const QList<qint64>& itemIds, const QDateTime& notifiedAt,
                                            bool desktopNotificationShown);

} // namespace tarvo::db

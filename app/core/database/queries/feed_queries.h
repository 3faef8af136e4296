#pragma once

// Watch streams over discovered items: unread counts, the new-video count and the feed.

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QList>
#include <QMap>

#include <memory>
#include <optional>

namespace tarvo::db {

struct SubscriptionFeedEntry {
    SubscriptionDiscoveredItem item;
    SubscribedChannel source;
    std::optional<Download> download;
    bool operator==(const SubscriptionFeedEntry&) const = default;
};

// The feed's row limit is clamped to this range.
inline constexpr int kSubscriptionFeedMinLimit = 1;
inline constexpr int kSubscriptionFeedMaxLimit = 500;

// Emits QMap<qint64, qint64>: source id to its number of unread items (sources without any absent).
std::unique_ptr<WatchQuery> watchSubscriptionUnreadCounts(AppDatabase& db);
// Emits qint64: unread items over all sources.
std::unique_ptr<WatchQuery> watchNewVideosCount(AppDatabase& db);
// Emits QList<SubscriptionFeedEntry>: newest publication first (undated last), then newest
// discovery; limited to `limit` clamped to 1..500; one source when subscriptionId is given.
std::unique_ptr<WatchQuery> watchSubscriptionFeed(AppDatabase& db, int limit, std::optional<qint64> subscriptionId);

} // namespace tarvo::db

Q_DECLARE_METATYPE(tarvo::db::SubscriptionFeedEntry)

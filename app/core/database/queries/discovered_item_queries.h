#pragma once

// What a check of a followed source found: reconciliation into subscription_discovered_items,
// the publication-date back-fill test and marking items seen.

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QDateTime>
#include <QFuture>
#include <QList>

#include <optional>

namespace tarvo::db {

// One media item a check listed, in the source's order (newest first).
struct SubscriptionDiscoveryCandidate {
    QString remoteMediaId;
    QString sourceUrl;
    QString title;
    std::optional<QString> thumbnailUrl;
    std::optional<QDateTime> publishedAt;
    bool isNew = false;
    bool operator==(const SubscriptionDiscoveryCandidate&) const = default;
};

// Items kept per source that have no download; older ones are pruned after each check.
inline constexpr qint64 kDiscoveredItemsKeptPerSource = 500;

struct SubscriptionCheckOutcome {
    QDateTime checkedAt;
    std::optional<QDateTime> latestVideoDate;
    QString latestVideoId;
    QString latestVideoTitle;
    std::optional<QDateTime> nextCheckAt;
    std::optional<QString> warningCode;
};

// One transaction. A missing or paused source: nothing is written and the result is empty.
// Returns the items newly inserted as unread, in candidate order.
QFuture<QList<SubscriptionDiscoveredItem>> reconcileSubscriptionDiscovery(
    AppDatabase& db, const QList<SubscriptionDiscoveryCandidate>& candidates, const QString& channelId,
    const SubscriptionCheckOutcome& outcome);
QFuture<bool> hasSubscriptionItemsMissingPublishedDate(AppDatabase& db, const QString& channelId);
// Marks the items seen and recomputes has_new_videos of their sources; no ids: no job.
QFuture<void> markSubscriptionItemsSeenByIds(AppDatabase& db, const QList<qint64>& itemIds,
                                             const QDateTime& seenAt = QDateTime::currentDateTimeUtc());

} // namespace tarvo::db

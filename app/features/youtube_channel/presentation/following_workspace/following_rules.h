#pragma once

#include "core/services/followed_sources.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"
#include "features/youtube_channel/domain/entities/subscription_values.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace tarvo {

enum class FollowingChannelSort { recentActivity, name, newestFollowed };

// What the Following workspace says about its sources and uploads, and the order it shows them in.
struct FollowingRules {
    // The scan schedules the toolbar offers, in its order.
    static const QList<SubscriptionScanSchedule>& schedules();
    static QString scheduleLabel(SubscriptionScanSchedule schedule);
    static QString statusText(const SubscribedChannel& source, qint64 unread, const QDateTime& now);
    static QString admissionLabel(const SubscriptionDiscoveredItem& item);
    static bool needsInstagramSignIn(const SubscribedChannel& source);
    static bool hasInvalidAutoDownloadConfiguration(const SubscribedChannel& source);
    static QList<SubscribedChannel> sortedSources(QList<SubscribedChannel> sources, FollowingChannelSort sort,
                                                  const QMap<qint64, qint64>& unread);
    // Midnight UTC of the UTC day in which now minus the window falls.
    static QDateTime recentCutOff(const QDateTime& now, int windowHours);
    static QDateTime publishedDateForDisplay(const QDateTime& publishedAt);
};

} // namespace tarvo

#pragma once

#include "features/youtube_channel/domain/entities/subscribed_channel.h"
#include "features/youtube_channel/domain/entities/subscription_values.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace tarvo {

// What a source's menu offers, and whether its reconnect or retry already runs (its entry then
// turns a ring and cannot be chosen again).
struct FollowingSourceMenuActions {
    std::function<void(const QString& webpageUrl)> openSource;
    std::function<void(const SubscribedChannel& source)> reconnect;
    bool reconnecting = false;
    std::function<void(const SubscribedChannel& source)> retry;
    bool retrying = false;
    std::function<void(const SubscribedChannel& source, bool paused)> setPaused;
    std::function<void(const SubscribedChannel& source)> watchSettings;
    std::function<void(const SubscribedChannel& source)> unfollow;
};

// A source's menu under its anchor: open, reconnect (an Instagram source that asks for a sign-in)
// or retry (after a failed check), pause or resume, watch settings and unfollow.
void popUpFollowingSourceMenu(QWidget* owner, const SubscribedChannel& source, const FollowingSourceMenuActions& actions, QWidget* anchor);

// What the feed's more menu does.
struct FollowingFeedMenuActions {
    std::function<void()> downloadUnread;
    std::function<void()> downloadRecent;
    std::function<void(const QList<qint64>& itemIds)> markSeen;
};

// The feed's more menu under its anchor: download all unread, download recent and mark all seen,
// for the uploads on show.
void popUpFollowingFeedMenu(QWidget* owner, const QList<SubscriptionDiscoveredItem>& visible, const FollowingFeedMenuActions& actions,
                            QWidget* anchor);

} // namespace tarvo

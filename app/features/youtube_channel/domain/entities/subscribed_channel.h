#pragma once

#include "features/youtube_channel/domain/entities/followed_source_identity.h"
#include "features/youtube_channel/domain/entities/subscription_values.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// A followed source as the feature sees it.
struct SubscribedChannel {
    qint64 id = 0;
    QString channelId;
    QString channelName;
    std::optional<QString> channelHandle;
    std::optional<QString> thumbnail;
    std::optional<qint64> subscriberCount;
    std::optional<qint64> videoCount;
    QString webpageUrl;
    std::optional<QString> description;
    QDateTime subscribedAt;
    std::optional<QDateTime> lastChecked;
    // The cursor: the first listed media id at the last successful scan, or kEmptyChannelBaseline.
    std::optional<QString> latestVideoId;
    std::optional<QString> latestVideoTitle;
    std::optional<QDateTime> latestVideoDate;
    bool hasNewVideos = false;
    bool isPaused = false;
    SubscriptionWatchMode watchMode = SubscriptionWatchMode::notifyOnly;
    qint64 autoDownloadLookbackHours = 24;
    std::optional<QString> autoDownloadOptionsJson;
    std::optional<QDateTime> autoDownloadEnabledAt;
    std::optional<QDateTime> lastSuccessfulCheck;
    // Null: due now (or never, under the manual schedule).
    std::optional<QDateTime> nextCheckAt;
    qint64 consecutiveFailureCount = 0;
    std::optional<QString> lastCheckErrorCode;

    QString canonicalSourceId() const { return FollowedSourceIdentity::sourceIdOf(channelId); }
    FollowedSourcePlatform sourcePlatform() const { return FollowedSourceIdentity::platformOf(channelId); }
    QString displayHandle() const;
    // "Not checked yet", "Just now", "5m ago", "3h ago", "12d ago", "2mo ago", as of `now`.
    QString lastCheckedDisplay(const QDateTime& now) const;
    QString toString() const;
    bool operator==(const SubscribedChannel&) const = default;
};

size_t qHash(const SubscribedChannel& channel, size_t seed = 0);

} // namespace tarvo

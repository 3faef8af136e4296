#pragma once

#include "core/errors/result.h"
#include "core/services/followed_sources.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/youtube_channel/domain/subscription_auto_download_config.h"
#include "features/youtube_channel/domain/entities/subscription_values.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

// Following, scanning and configuring followed sources; every operation answers a Result.
class ChannelSubscriptionRepository {
public:
    virtual ~ChannelSubscriptionRepository() = default;

    // Follows the source the info describes and sets its baseline: what is listed now is seen.
    virtual QCoro::Task<Result<void>> subscribe(ChannelInfo info) = 0;
    virtual QCoro::Task<Result<void>> unsubscribe(QString sourceId) = 0;
    virtual QCoro::Task<Result<bool>> isSubscribed(QString sourceId) = 0;
    // One scan; a scan of the same source already running answers 0 new items at once.
    virtual QCoro::Task<Result<SubscriptionCheckResult>> checkChannel(QString sourceId,
                                                                      SubscriptionScanSchedule schedule) = 0;
    // Every followed source, two at a time; the total of new items.
    virtual QCoro::Task<Result<int>> checkAllChannelsForNewVideos() = 0;
    virtual QCoro::Task<Result<void>> setPaused(QString sourceId, bool paused) = 0;
    virtual QCoro::Task<Result<void>> setWatchConfiguration(QString sourceId,
                                                            std::optional<SubscriptionAutoDownloadConfig> configuration,
                                                            qint64 lookbackHours, SubscriptionWatchMode mode) = 0;
};

} // namespace tarvo

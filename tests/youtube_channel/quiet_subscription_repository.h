#pragma once

#include "features/youtube_channel/domain/channel_subscription_repository.h"

namespace tarvo::test {

// A repository whose every operation succeeds at once and changes nothing: for tests of what sits
// above it (the notifier, the workspace); scans are the repository test's, here they are only
// counted.
class QuietSubscriptionRepository : public ChannelSubscriptionRepository {
public:
    QStringList checkedSourceIds;

    QCoro::Task<Result<void>> subscribe(ChannelInfo) override { co_return Result<void>::success(); }
    QCoro::Task<Result<void>> unsubscribe(QString) override { co_return Result<void>::success(); }
    QCoro::Task<Result<bool>> isSubscribed(QString) override { co_return Result<bool>::success(false); }
    QCoro::Task<Result<SubscriptionCheckResult>> checkChannel(QString sourceId, SubscriptionScanSchedule) override
    {
        checkedSourceIds << sourceId;
        co_return Result<SubscriptionCheckResult>::success(SubscriptionCheckResult{});
    }
    QCoro::Task<Result<int>> checkAllChannelsForNewVideos() override { co_return Result<int>::success(0); }
    QCoro::Task<Result<void>> setPaused(QString, bool) override { co_return Result<void>::success(); }
    QCoro::Task<Result<void>> setWatchConfiguration(QString, std::optional<SubscriptionAutoDownloadConfig>, qint64,
                                                    SubscriptionWatchMode) override
    {
        co_return Result<void>::success();
    }
};

} // namespace tarvo::test

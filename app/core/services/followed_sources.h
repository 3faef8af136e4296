#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tarvo {

enum class SubscriptionScanSchedule { hourly, every3Hours, every6Hours, every12Hours, daily, every3Days, manual };

// The interval a schedule gives; none for manual.
std::optional<std::chrono::hours> scanInterval(SubscriptionScanSchedule schedule);

// What the poll needs of the followed-channels feature: its data source, repository and state
// holder, behind one interface that the feature implements (it sits below the features for that).
class FollowedSources {
public:
    virtual ~FollowedSources() = default;
    // Admissions a previous run left half-done become failed ("interrupted"); how many.
    virtual QCoro::Task<int> recoverInterruptedAdmissions() = 0;
    // Channel ids of the sources with an admission left "interrupted"; none by default.
    virtual QCoro::Task<QStringList> interruptedAdmissionSources() { co_return QStringList(); }
    virtual QCoro::Task<SubscriptionScanSchedule> scanSchedule() = 0;
    // Channel ids of the sources due at now, in order of their next check time.
    virtual QCoro::Task<QStringList> dueSources(QDateTime now) = 0;
    virtual QCoro::Task<> deliverPendingNotifications() = 0;
    // New items found; throws (or fails) when the check failed, which counts as 0.
    virtual QCoro::Task<int> checkChannel(QString channelId, SubscriptionScanSchedule schedule) = 0;
    virtual QCoro::Task<> admitAutomaticDownloads(QStringList channelIds) = 0;
};

} // namespace tarvo

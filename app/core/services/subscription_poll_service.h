#pragma once

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

enum class SubscriptionScanSchedule { hourly, every3Hours, every6Hours, every12Hours, daily, every3Days, manual };

// The interval a schedule gives; none for manual.
std::optional<std::chrono::hours> scanInterval(SubscriptionScanSchedule schedule);

// What the poll needs of the followed-channels feature: its data source, repository and state
// holder, behind one interface until that feature is part of this program.
class FollowedSources {
public:
    virtual ~FollowedSources() = default;
    // Admissions a previous run left half-done become failed ("interrupted"); how many.
    virtual QCoro::Task<int> recoverInterruptedAdmissions() = 0;
    virtual QCoro::Task<SubscriptionScanSchedule> scanSchedule() = 0;
    // Channel ids of the sources due at now, in order of their next check time.
    virtual QCoro::Task<QStringList> dueSources(QDateTime now) = 0;
    virtual QCoro::Task<> deliverPendingNotifications() = 0;
    // New items found; throws (or fails) when the check failed, which counts as 0.
    virtual QCoro::Task<int> checkChannel(QString channelId, SubscriptionScanSchedule schedule) = 0;
    virtual QCoro::Task<> admitAutomaticDownloads(QStringList channelIds) = 0;
};

// Keeps followed channels up to date while the program runs: after the admission repair, every 60
// seconds it delivers pending notices, checks the due sources two at a time and admits their
// automatic downloads. Passes never overlap.
class SubscriptionPollService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kInterval{60};
    static constexpr int kParallelChecks = 2;

    SubscriptionPollService(std::shared_ptr<FollowedSources> sources, std::shared_ptr<Clock> clock = systemClock(),
                            QObject* parent = nullptr);

    void start();
    bool isPolling() const { return m_polling; }
    QCoro::Task<> poll();

Q_SIGNALS:
    void passFinished();

private:
    QCoro::Task<> startAfterRecovery(int generation);
    void scheduleNext();

    std::shared_ptr<FollowedSources> m_sources;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ScheduledCall> m_timer;
    bool m_polling = false;
    bool m_started = false;
    int m_generation = 0;
};

} // namespace tarvo

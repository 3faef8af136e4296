#pragma once

#include "features/downloads/domain/entities/recurrence_rule.h"
#include "features/downloads/domain/repositories/download_scheduling.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>

#include <optional>

namespace tarvo {

class DownloadsNotifier;

// The scheduled starts of pending downloads, with their recurrence: stored on the record, and
// started straight through the repository when their time has come, past the queue and its
// concurrency limit. Part of the queue holder
// (DownloadsNotifier::schedules()).
class DownloadSchedules : public DownloadScheduling {
public:
    explicit DownloadSchedules(DownloadsNotifier& queue) : m_queue(queue) {}
    DownloadSchedules(const DownloadSchedules&) = delete;
    DownloadSchedules& operator=(const DownloadSchedules&) = delete;

    QCoro::Task<> scheduleFor(qint64 id, QDateTime when, RecurrenceRule rule) override;
    QCoro::Task<> cancelSchedule(qint64 id) override;
    // Starts the pending downloads whose time has come.
    QCoro::Task<> checkAndStartScheduledDownloads() override;
    std::optional<QDateTime> earliestScheduledDownloadAt() const override;

private:
    // One pass of the check; checkAndStartScheduledDownloads keeps them from overlapping.
    QCoro::Task<> runScheduledCheck();

    DownloadsNotifier& m_queue;
    // The check that runs, and whether another was asked for meanwhile.
    std::optional<QFuture<void>> m_scheduledCheck;
    bool m_scheduledCheckAgain = false;
};

} // namespace tarvo

#pragma once

#include "features/downloads/domain/entities/recurrence_rule.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

namespace tarvo {

// The scheduled starts of pending downloads, with their recurrence.
class DownloadScheduling {
public:
    virtual ~DownloadScheduling() = default;

    virtual QCoro::Task<> scheduleFor(qint64 id, QDateTime when, RecurrenceRule rule) = 0;
    virtual QCoro::Task<> cancelSchedule(qint64 id) = 0;
    // Starts the pending downloads whose time has come.
    virtual QCoro::Task<> checkAndStartScheduledDownloads() = 0;
    virtual std::optional<QDateTime> earliestScheduledDownloadAt() const = 0;
};

} // namespace tarvo

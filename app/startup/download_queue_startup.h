#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>

namespace tarvo {

class DownloadSchedulerService;
class DueWorkTick;
class DownloadsNotifier;

// The download queue of the running program: creates the queue holder (which follows the list,
// the settings and the network, recovers what the previous run left active and starts queued
// downloads within the limit) and runs the due-work scheduler that starts scheduled downloads at
// their time and the live-watch probes of source executions. The scheduler is woken whenever the
// earliest scheduled time changes, when the network comes back and when the live-watch work changes.
class DownloadQueueStartup : public QObject {
    Q_OBJECT
public:
    explicit DownloadQueueStartup(ProviderContainer& container, QObject* parent = nullptr);
    ~DownloadQueueStartup() override;

    void start();
    // Something that may change the next due time happened (the session resumed, the machine woke).
    void wake();
    void stop();

    DownloadsNotifier* holder() const { return m_holder.get(); }
    const DownloadSchedulerService* scheduler() const { return m_scheduler.get(); }

private:
    void followEarliestScheduledTime();

    ProviderContainer& m_container;
    std::shared_ptr<DownloadsNotifier> m_holder;
    std::unique_ptr<DownloadSchedulerService> m_scheduler;
    std::shared_ptr<DueWorkTick> m_tick;
    std::optional<qint64> m_earliestScheduledMs;
    std::optional<bool> m_online;
    bool m_started = false;
};

} // namespace tarvo

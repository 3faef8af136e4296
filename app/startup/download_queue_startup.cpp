/*
 * Runs the due-work scheduler and decides when it should look again. start() wires several sources
 * to wake(): a change of the earliest scheduled download, the network coming back, explicit nudges
 * and changes in live work. It then builds the tick, begins its recovery and hands it to the
 * scheduler, which calls it for each run and gets back the next due time, if there is one.
 */
#include "startup/download_queue_startup.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/network/network_monitor_service.h"
#include "core/services/process_work_admission_gate.h"
#include "core/services/source_execution_due_work.h"
#include "core/utils/clock_provider.h"
#include "core/services/due_work_wake.h"
#include "startup/due_work_tick.h"
#include "features/downloads/domain/services/download_scheduler_service.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"

namespace tarvo {

namespace {

// Only pending downloads with a time count. With pending ones at 5000 and 3000 and a finished one
// at 1000, the answer is 3000; with none, it is empty.
std::optional<qint64> earliestScheduledMs(const DownloadsState& state)
{
    std::optional<qint64> earliest;
    for (const DownloadEntity& d : state.downloads)
        if (d.status == DownloadStatus::pending && d.scheduledAt) {
            const qint64 ms = d.scheduledAt->toMSecsSinceEpoch();
            if (!earliest || ms < *earliest)
                earliest = ms;
        }
    return earliest;
}

} // namespace

DownloadQueueStartup::DownloadQueueStartup(ProviderContainer& container, QObject* parent)
    : QObject(parent), m_container(container)
{
}

DownloadQueueStartup::~DownloadQueueStartup()
{
    stop();
}

void DownloadQueueStartup::start()
{
    if (m_started)
        return;
    // stop() does not clear this flag, so a later start() on the same object does nothing.
    m_started = true;
    m_holder = m_container.readShared(downloadsNotifierProvider);
    m_scheduler = std::make_unique<DownloadSchedulerService>(m_container.readShared(clockProvider), [](const QString& error) {
        appLogger().error(QStringLiteral("Durable due-work scheduler failed"), error);
    });
    connect(m_holder.get(), &DownloadsNotifier::stateChanged, this, [this] { followEarliestScheduledTime(); });
    // The baseline for later comparisons, so a first state change that leaves the earliest time
    // alone causes no wake.
    m_earliestScheduledMs = earliestScheduledMs(m_holder->state());
    std::shared_ptr<NetworkMonitorService> network = m_container.readShared(networkMonitorServiceProvider);
    connect(network.get(), &NetworkMonitorService::onlineChanged, this, [this](bool online) {
        // Only the change to online wakes the scheduler: after offline, the reports online, online
        // give one wake.
        const bool cameBack = online && m_online != true;
        m_online = online;
        if (cameBack)
            wake();
    });
    const std::shared_ptr<DueWorkWake> nudges = m_container.readShared(dueWorkWakeProvider);
    connect(nudges.get(), &DueWorkWake::wakeRequested, this, [this] { wake(); });

    std::shared_ptr<SourceExecutionDueWork> executions = m_container.readShared(sourceExecutionDueWorkProvider);
    connect(executions.get(), &SourceExecutionDueWork::liveWorkChanged, this, [this] { wake(); });
    connect(executions.get(), &SourceExecutionDueWork::liveWorkStreamFailed, this, [](const QString& error) {
        appLogger().warning(QStringLiteral("Durable live-work change stream failed: ") + error);
    });
    DueWorkTick::Dependencies deps;
    deps.clock = m_container.readShared(clockProvider);
    deps.gate = m_container.readShared(processWorkAdmissionGateProvider);
    deps.downloads = m_holder;
    // Moved only here, after the connections above have used the pointer.
    deps.executions = std::move(executions);
    deps.wake = [this] { wake(); };
    deps.mayRun = [nudges] { return nudges->dueWorkMayRun(); };
    m_tick = std::make_shared<DueWorkTick>(std::move(deps));
    // Runs beside the first frames; the scheduler's runs wait for it.
    m_tick->recoverOnStartup();
    // The scheduler's callback holds the tick weakly, so it does not prolong the tick's life
    // between runs.
    std::weak_ptr<DueWorkTick> tick = m_tick;
    m_scheduler->start([tick]() -> QCoro::Task<std::optional<QDateTime>> {
        // The strong pointer sits in the coroutine frame and keeps the tick alive until its run
        // ends. Once the tick is gone, the callback reports no next time.
        const std::shared_ptr<DueWorkTick> running = tick.lock();
        if (!running)
            co_return std::nullopt;
        QCoro::Task<std::optional<QDateTime>> next = running->run();
        co_return co_await next;
    });
}

void DownloadQueueStartup::wake()
{
    // Signals may arrive before the scheduler exists or when it has none; the call then has no
    // effect.
    if (m_scheduler)
        m_scheduler->wake();
}

void DownloadQueueStartup::stop()
{
    // The null checks let the destructor call this on an object that was never started.
    if (m_scheduler)
        m_scheduler->stop();
    if (m_holder)
        disconnect(m_holder.get(), nullptr, this, nullptr);
}

void DownloadQueueStartup::followEarliestScheduledTime()
{
    // State changes are frequent and mostly irrelevant here. With 3000 as the earliest, adding a
    // download for 5000 wakes nothing, while one for 2000 does, and so does removing the one at
    // 3000.
    const std::optional<qint64> earliest = earliestScheduledMs(m_holder->state());
    if (earliest == m_earliestScheduledMs)
        return;
    m_earliestScheduledMs = earliest;
    wake();
}

} // namespace tarvo

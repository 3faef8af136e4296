/*
 * Delivers waiting notices in two passes, live starts before completions. Each pass claims its
 * notices in the repository under this service's owner id, shows them one by one and marks each
 * afterwards. A failed claim is logged and counts as 0, so the other pass still runs.
 */
#include "features/source_execution/data/source_execution_notification_delivery.h"

#include "core/logging/app_logger.h"
#include "features/source_execution/data/source_execution_repository.h"

#include <QCoroFuture>

namespace tarvo {

namespace {

void sndLogFailure(const std::exception& error)
{
    appLogger().warning(QStringLiteral("[Source execution] Aggregate notification dispatch failed: ") +
                        QString::fromUtf8(error.what()));
}

} // namespace

SourceExecutionNotificationDeliveryService::SourceExecutionNotificationDeliveryService(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
}

QCoro::Task<int> SourceExecutionNotificationDeliveryService::publishPending()
{
    // Without a callback notices are on. The answer is read once, so both passes follow the same
    // setting.
    const bool enabled = !m_deps.notificationsEnabled || m_deps.notificationsEnabled();
    QCoro::Task<int> live = publishClaimed(true, enabled);
    const int started = co_await std::move(live);
    QCoro::Task<int> completions = publishClaimed(false, enabled);
    const int finished = co_await std::move(completions);
    co_return started + finished;
}

QCoro::Task<int> SourceExecutionNotificationDeliveryService::publishClaimed(bool live, bool enabled)
{
    const std::shared_ptr<SourceExecutionRepository> repository = m_deps.repository;
    QList<SourceExecutionAggregateNotification> claimed;
    try {
        QFuture<QList<SourceExecutionAggregateNotification>> claiming =
            live ? repository->claimPendingLiveStartedNotifications(m_deps.deliveryOwnerId)
                 : repository->claimPendingAggregateNotifications(m_deps.deliveryOwnerId);
        claimed = co_await claiming;
    } catch (const std::exception& error) {
        sndLogFailure(error);
        co_return 0;
    }
    int delivered = 0;
    for (const SourceExecutionAggregateNotification& notice : std::as_const(claimed)) {
        try {
            if (enabled && m_deps.show) {
                const QString text = m_deps.body ? m_deps.body(notice) : QString();
                const std::function<void(QString)> openExecution = m_deps.openExecution;
                const QString executionId = notice.executionId;
                // Holds its own copies of the callback and id, since the user may open the notice
                // long after this loop has ended.
                std::function<void()> open = [openExecution, executionId] {
                    if (openExecution)
                        openExecution(executionId);
                };
                QCoro::Task<> showing = m_deps.show(notice, text, std::move(open));
                co_await std::move(showing);
            }
            // Reached with notices switched off too, so they don't pile up. False means the claim
            // is no longer held, and the notice isn't counted.
            QFuture<bool> marking = repository->markAggregateNotificationDelivered(notice);
            if (co_await marking)
                ++delivered;
        } catch (const std::exception& error) {
            // The notice stays pending. Claims by the same owner id pass over it, while a
            // different owner id can take it again.
            sndLogFailure(error);
        }
    }
    co_return delivered;
}

} // namespace tarvo

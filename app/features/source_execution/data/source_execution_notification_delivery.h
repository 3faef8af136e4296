#pragma once

#include "features/source_execution/domain/source_execution_notification.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tarvo {

class SourceExecutionRepository;

// Shows the notices of grouped executions that this run claims, each once, and marks them
// delivered; with notices switched off they are marked delivered without being shown.
class SourceExecutionNotificationDeliveryService {
public:
    struct Dependencies {
        std::shared_ptr<SourceExecutionRepository> repository;
        QString deliveryOwnerId;
        std::function<bool()> notificationsEnabled;
        std::function<QString(const SourceExecutionAggregateNotification&)> body;
        // Shows one notice; the open action brings its execution up.
        std::function<QCoro::Task<>(SourceExecutionAggregateNotification, QString body, std::function<void()> open)> show;
        std::function<void(QString executionId)> openExecution;
    };
    explicit SourceExecutionNotificationDeliveryService(Dependencies dependencies);

    // The number of notices marked delivered in this call; failures are logged, not raised.
    QCoro::Task<int> publishPending();

private:
    QCoro::Task<int> publishClaimed(bool live, bool enabled);

    Dependencies m_deps;
};

} // namespace tarvo

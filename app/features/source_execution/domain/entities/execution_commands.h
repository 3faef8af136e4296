#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

// The commands the screens that show executions hand to the runtime that runs them; each does
// nothing once that runtime is gone, and a command's failure reaches its awaiter.
struct ExecutionCommands {
    // Completes when the preparation it woke is idle.
    std::function<QCoro::Task<>(QString executionId)> run;
    // Started, not awaited; a failure is logged.
    std::function<void(QString executionId)> wake;
    std::function<QCoro::Task<>(QString executionId)> pause;
    std::function<QCoro::Task<>(QString executionId)> resume;
    std::function<QCoro::Task<>(QString executionId)> cancel;
    std::function<QCoro::Task<>(QString executionId, bool deleteFiles)> remove;
    std::function<QCoro::Task<>(QString executionId)> retryForCurrentState;
    std::function<QCoro::Task<>(QString executionId)> retryFailedItems;
    std::function<QCoro::Task<>(QString executionId, QString videoId)> retryItem;
};

} // namespace tarvo

#pragma once

#include <QCoroTask>

#include <functional>

namespace tarvo {

class ProviderContainer;

// Binds the source executions' repository, their due-work runtime (recovery, live watch) and the
// updater's view of them.
void bindSourceExecutions(ProviderContainer& container);

// The download engine's hand-back of a live download that started before its stream.
std::function<QCoro::Task<bool>(qint64 downloadId)> sourceExecutionLiveRequeue(ProviderContainer& container);

} // namespace tarvo

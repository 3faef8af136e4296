#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

class ProviderContainer;
class ProviderRef;

// The grouped executions' notices of this run: claimed under one owner id made once, shown as
// desktop notices replaced per execution (only in the notification centre while the main window
// has focus), and opening home when clicked.
std::function<QCoro::Task<int>()> sourceExecutionNoticePublisher(ProviderRef& ref);

// What a clicked notice of an execution does: home is shown and asked to open that execution.
std::function<void(QString executionId)> sourceExecutionNoticeOpener(ProviderContainer& container);

// What the download engine calls once a live download really receives data: its execution's
// live-start notice is recorded (a failure is logged, never raised into the download).
std::function<QCoro::Task<void>(qint64 downloadId)> sourceExecutionLiveStartRecorder(ProviderContainer& container);

} // namespace tarvo

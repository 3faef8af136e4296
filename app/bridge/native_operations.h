#pragma once
// The native operations as free functions over NativeLib::instance(). Each throws StateError at
// once, before any task exists, when the bridge has not been initialised.

#include "bridge/native_lib.h"

namespace tarvo {

QCoro::Task<bool> containedProcessCancel(const QString& attemptId);
QCoro::Task<bool> containedProcessCleanup(const QString& attemptId);
QCoro::Task<bool> containedProcessPause(const QString& attemptId);
QCoro::Task<ContainedProcessPollDto> containedProcessPoll(const QString& attemptId, uint32_t maxLines);
QCoro::Task<bool> containedProcessResume(const QString& attemptId);
QCoro::Task<ContainedProcessStartDto> containedProcessStart(const QString& attemptId, const QString& executable,
                                                            const QStringList& arguments,
                                                            const std::optional<QString>& reserved,
                                                            const QList<ContainedProcessEnvironmentDto>& environment);
// Fails with TimeoutException when the native side does not answer within
// kNativeStartupCallTimeLimit; the start-up awaits it.
QCoro::Task<> initTelemetry(const QString& release, const QString& panicDir);

} // namespace tarvo

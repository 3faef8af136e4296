#include "bridge/native_operations.h"

namespace tarvo {

QCoro::Task<bool> containedProcessCancel(const QString& attemptId)
{
    return NativeLib::instance().api().containedProcessCancel(attemptId);
}

QCoro::Task<bool> containedProcessCleanup(const QString& attemptId)
{
    return NativeLib::instance().api().containedProcessCleanup(attemptId);
}

QCoro::Task<bool> containedProcessPause(const QString& attemptId)
{
    return NativeLib::instance().api().containedProcessPause(attemptId);
}

QCoro::Task<ContainedProcessPollDto> containedProcessPoll(const QString& attemptId, uint32_t maxLines)
{
    return NativeLib::instance().api().containedProcessPoll(attemptId, maxLines);
}

QCoro::Task<bool> containedProcessResume(const QString& attemptId)
{
    return NativeLib::instance().api().containedProcessResume(attemptId);
}

QCoro::Task<ContainedProcessStartDto> containedProcessStart(const QString& attemptId, const QString& executable,
                                                            const QStringList& arguments,
                                                            const std::optional<QString>& reserved,
                                                            const QList<ContainedProcessEnvironmentDto>& environment)
{
    return NativeLib::instance().api().containedProcessStart(attemptId, executable, arguments, reserved, environment);
}

QCoro::Task<> initTelemetry(const QString& release, const QString& panicDir)
{
    // The leading optional text is always sent present and empty.
    return NativeLib::instance().api().initTelemetry(QString(), release, panicDir);
}

} // namespace tarvo

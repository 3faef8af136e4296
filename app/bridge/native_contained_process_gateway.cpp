/*
 * Turns gateway calls into native contained-process operations and reshapes the replies into the
 * core layer's types. start and poll are coroutines, because they must wait for a reply to convert
 * it; the other four hand back the operation's own task.
 */
#include "bridge/native_contained_process_gateway.h"

#include "bridge/native_operations.h"

#include <limits>

namespace tarvo {

QCoro::Task<uint32_t> NativeContainedProcessGateway::start(QString attemptId, QString executable,
                                                           QStringList arguments,
                                                           QList<ContainedProcessEnvironment> environment)
{
    QList<ContainedProcessEnvironmentDto> entries;
    entries.reserve(environment.size());
    for (const auto& entry : environment)
        entries.append({entry.name, entry.value});
    // The fourth argument has no counterpart in this gateway's interface, so it is sent absent on
    // each start.
    const ContainedProcessStartDto started =
        co_await containedProcessStart(attemptId, executable, arguments, std::nullopt, entries);
    co_return started.id;
}

QCoro::Task<ContainedProcessPoll> NativeContainedProcessGateway::poll(QString attemptId)
{
    const ContainedProcessPollDto dto = co_await containedProcessPoll(attemptId, kMaxLinesPerPoll);
    ContainedProcessPoll poll;
    poll.lines.reserve(dto.lines->size());
    for (const auto& line : *dto.lines)
        poll.lines.append({line.stream, line.text});
    poll.finished = dto.finished;
    poll.auxiliaryFlag = dto.auxiliaryFlag;
    poll.exitCode = dto.exitCode;
    // The count is unsigned on the native side and signed here. 5 stays 5, but 2^63 would turn
    // negative in a plain cast, so it is capped at 2^63 - 1.
    poll.droppedLineCount = static_cast<qint64>(
        std::min<uint64_t>(dto.droppedLineCount, static_cast<uint64_t>(std::numeric_limits<qint64>::max())));
    co_return poll;
}

QCoro::Task<bool> NativeContainedProcessGateway::cancel(QString attemptId)
{
    return containedProcessCancel(attemptId);
}

QCoro::Task<bool> NativeContainedProcessGateway::cleanup(QString attemptId)
{
    return containedProcessCleanup(attemptId);
}

QCoro::Task<bool> NativeContainedProcessGateway::pause(QString attemptId)
{
    return containedProcessPause(attemptId);
}

QCoro::Task<bool> NativeContainedProcessGateway::resume(QString attemptId)
{
    return containedProcessResume(attemptId);
}

} // namespace tarvo

/*
 * Lets core code start, poll and control contained processes by attempt id, without seeing the
 * bridge's own types.
 */
#pragma once

#include "core/process/contained_process_gateway.h"

#include <cstdint>

namespace tarvo {

// One to one onto the native contained-process operations.
class NativeContainedProcessGateway : public ContainedProcessGateway {
public:
    // Sent with each poll request; longer output is collected by polling again until the result
    // says finished.
    static constexpr uint32_t kMaxLinesPerPoll = 256;

    QCoro::Task<uint32_t> start(QString attemptId, QString executable, QStringList arguments,
                                QList<ContainedProcessEnvironment> environment) override;
    QCoro::Task<ContainedProcessPoll> poll(QString attemptId) override;
    QCoro::Task<bool> cancel(QString attemptId) override;
    QCoro::Task<bool> cleanup(QString attemptId) override;
    QCoro::Task<bool> pause(QString attemptId) override;
    QCoro::Task<bool> resume(QString attemptId) override;
};

} // namespace tarvo

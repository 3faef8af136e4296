#pragma once

#include <QCoroTask>

#include <functional>

namespace tarvo {

// Seeks until the position lands within 800 ms of the target: at most 3 seeks, each followed by
// the wait and a position read. A target of 0 needs no seek.
QCoro::Task<bool> settleDesktopPipSeek(std::function<qint64()> readPosition, std::function<QCoro::Task<>(qint64)> seek,
                                       qint64 targetMs, std::function<QCoro::Task<>()> wait);

} // namespace tarvo

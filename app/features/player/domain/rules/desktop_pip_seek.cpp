/*
 * Repeats seek, optional wait and position check until the player has settled near the target or
 * the attempts run out.
 */
#include "features/player/domain/rules/desktop_pip_seek.h"

#include <cstdlib>

namespace tarvo {

QCoro::Task<bool> settleDesktopPipSeek(std::function<qint64()> readPosition, std::function<QCoro::Task<>(qint64)> seek,
                                       qint64 targetMs, std::function<QCoro::Task<>()> wait)
{
    if (targetMs <= 0)
        co_return true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QCoro::Task<> seeking = seek(targetMs);
        co_await seeking;
        // An empty wait means the position is read straight after the seek.
        if (wait) {
            QCoro::Task<> waiting = wait();
            co_await waiting;
        }
        // A target of 10000 accepts 9200 to 10800.
        if (std::llabs(readPosition() - targetMs) <= 800)
            co_return true;
    }
    co_return false;
}

} // namespace tarvo

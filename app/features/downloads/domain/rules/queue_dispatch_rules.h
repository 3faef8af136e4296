#pragma once

#include "core/services/circuit_breaker_service.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QList>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo {

class Exception;

// The most downloads that run at once, whatever the setting says.
inline constexpr int kMaxConcurrentDownloadsCap = 10;

// The concurrency limit the queue applies for a configured maximum.
inline constexpr int effectiveMaxConcurrent(int maxConcurrentDownloads)
{
    return maxConcurrentDownloads < kMaxConcurrentDownloadsCap ? maxConcurrentDownloads : kMaxConcurrentDownloadsCap;
}

// The queued downloads to start next, at most limit of them: not daemon-owned, not blocked, by
// priority (high first), then queue position (a position before none), then newest first, then
// list order.
QList<DownloadEntity> selectQueuedDownloadsForDispatch(const QSet<qint64>& daemonOwnedIds,
                                                       const DownloadList& downloads,
                                                       const std::function<bool(const DownloadEntity&)>& isBlocked,
                                                       int limit);

// How long a download of a platform waits before the queue tries it again: the rest of an open
// circuit's cooldown plus a second (two seconds once it has run out), five seconds behind a busy
// half-open probe, none otherwise.
std::optional<std::chrono::seconds> breakerDispatchHold(bool probeBusy, int remainingCooldownSeconds,
                                                        CircuitBreakerState state);

// Whether a failed start of a queued download can never succeed on its own, so the record is
// failed rather than left queued: only a saved browser recipe that is invalid or missing.
bool shouldTerminallyFailQueuedStart(const Exception& failure);

} // namespace tarvo

#include "features/downloads/domain/recovery/youtube_http_recovery.h"

#include <algorithm>

namespace tarvo {

std::optional<int> YouTubeHttpRecovery::attemptFor(qint64 downloadId) const
{
    const auto it = m_active.constFind(downloadId);
    if (it == m_active.constEnd())
        return std::nullopt;
    return *it;
}

void YouTubeHttpRecovery::setActive(qint64 downloadId, int attempt)
{
    attempt = std::clamp(attempt, 1, kMaxAttempts);
    if (m_active.value(downloadId) == attempt)
        return;
    QHash<qint64, int> next = m_active;
    next.insert(downloadId, attempt);
    m_active = std::move(next);
    Q_EMIT activeChanged(m_active);
}

void YouTubeHttpRecovery::clear(qint64 downloadId)
{
    if (!m_active.contains(downloadId))
        return;
    QHash<qint64, int> next = m_active;
    next.remove(downloadId);
    m_active = std::move(next);
    Q_EMIT activeChanged(m_active);
}

} // namespace tarvo

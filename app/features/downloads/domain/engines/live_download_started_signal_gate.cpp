/*
 * Lets one qualifying progress report through to the callback.
 */
#include "features/downloads/domain/engines/live_download_started_signal_gate.h"

namespace tarvo {

QCoro::Task<bool> LiveDownloadStartedSignalGate::observe(qint64 downloadedBytes, double percentage)
{
    if (!m_armed || m_fired || (downloadedBytes < 1 && !(percentage > 0)))
        co_return false;
    // Set before the await, so a report arriving during the callback can't fire again.
    m_fired = true;
    if (m_callback) {
        auto callback = m_callback;
        co_await callback(m_downloadId);
    }
    co_return true;
}

} // namespace tarvo

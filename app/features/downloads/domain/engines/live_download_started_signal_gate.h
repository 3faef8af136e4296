#pragma once

#include <QCoroTask>

#include <functional>

namespace tarvo {

// Tells once per download that a live recording has started to receive bytes.
class LiveDownloadStartedSignalGate {
public:
    using Callback = std::function<QCoro::Task<void>(qint64 downloadId)>;

    LiveDownloadStartedSignalGate(bool armed, qint64 downloadId, Callback callback)
        : m_armed(armed), m_downloadId(downloadId), m_callback(std::move(callback)) {}

    // Calls the callback the first time an armed gate sees at least one byte or a percentage above
    // 0 and answers whether it fired; a failing callback fails this call (the gate stays spent).
    QCoro::Task<bool> observe(qint64 downloadedBytes, double percentage);

private:
    bool m_armed;
    bool m_fired = false;
    qint64 m_downloadId;
    Callback m_callback;
};

} // namespace tarvo

#pragma once

#include "core/platform/platform_channels.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

enum class WindowsPowerEvent { suspend, resume };

// Hands the system's suspend and resume, forwarded by the runner over the
// "<application id>/power_events" channel, to one callback (the shell's).
class WindowsPowerEventService {
public:
    using Callback = std::function<QCoro::Task<>(WindowsPowerEvent)>;

    static WindowsPowerEventService& instance();
    explicit WindowsPowerEventService(QString applicationId);
    ~WindowsPowerEventService();

    void start(Callback callback);
    void stop();

private:
    QCoro::Task<QVariant> handle(QString method, QVariant argument);

    MethodChannel m_channel;
    Callback m_callback;
    bool m_started = false;
};

} // namespace tarvo

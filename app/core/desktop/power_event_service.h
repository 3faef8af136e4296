#pragma once

#include "core/platform/platform_channels.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

enum class PowerEvent { suspend, resume };

// Hands the system's suspend and resume, forwarded by the runner over the
// "<application id>/power_events" channel, to one callback (the shell's).
class PowerEventService {
public:
    using Callback = std::function<QCoro::Task<>(PowerEvent)>;

    static PowerEventService& instance();
    explicit PowerEventService(QString applicationId);
    ~PowerEventService();

    void start(Callback callback);
    void stop();

private:
    QCoro::Task<QVariant> handle(QString method, QVariant argument);

    MethodChannel m_channel;
    Callback m_callback;
    bool m_started = false;
};

} // namespace tarvo

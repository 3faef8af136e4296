#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <optional>

namespace tarvo {

class ProviderContainer;

// The background half of start-up, after the first frame: the URI scheme's registration with the
// desktop, usage analytics, and the program's start against the maker's backend. Every step is
// non-critical: a failure is logged and the program runs on.
class StartupService {
public:
    static QCoro::Task<> initialize(ProviderContainer& container, QStringList arguments);

    // False without a last heartbeat; true once 6 hours have passed since it.
    static bool heartbeatRefreshDue(const std::optional<QDateTime>& lastHeartbeatAt, const QDateTime& now);

    static void resetForTesting();
};

} // namespace tarvo

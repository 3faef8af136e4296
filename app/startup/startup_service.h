#pragma once

#include "core/utils/clock.h"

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

    // The program's start against the maker's backend (registration, heartbeat, crash reports,
    // tickets, flags, remote configuration, announcements); a failure is reported and logged,
    // never passed on.
    static QCoro::Task<> startBackend(ProviderContainer& container);
    // From each update check: the announcements again after 30 minutes, the heartbeat after 6 hours
    // (neither before this process has started one).
    static void refreshBackendData(ProviderContainer& container);
    static std::optional<QDateTime> lastHeartbeatAt();
    static std::optional<QDateTime> lastAnnouncementsFetchAt();

    static void resetForTesting(TimeSource clock = {});
};

} // namespace tarvo

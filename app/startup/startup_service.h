#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

class SubscriptionPollService;
class TicketPollService;

// The background half of start-up, after the first frame: the URI scheme's registration with the
// desktop, usage analytics, and the program's start against the maker's backend. Every step is
// non-critical: a failure is logged and the program runs on. One per root container, which owns
// it: the polls it starts and the times it remembers end with that container.
class StartupService : public QObject {
    Q_OBJECT
public:
    struct Options {
        TimeSource clock = systemTimeSource();
        std::chrono::milliseconds ticketPollFirstDelay = std::chrono::seconds(30);
        std::chrono::milliseconds ticketPollInterval = std::chrono::seconds(300);
    };

    explicit StartupService(ProviderContainer& container, Options options);
    explicit StartupService(ProviderContainer& container) : StartupService(container, Options{}) {}
    ~StartupService() override;

    QCoro::Task<> initialize(QStringList arguments);

    // False without a last heartbeat; true once 6 hours have passed since it.
    static bool heartbeatRefreshDue(const std::optional<QDateTime>& lastHeartbeatAt, const QDateTime& now);

    // The program's start against the maker's backend (registration, heartbeat, crash reports,
    // tickets, flags, remote configuration, announcements); a failure is reported and logged,
    // never passed on.
    QCoro::Task<> startBackend();
    // From each update check: the announcements again after 30 minutes, the heartbeat after 6 hours
    // (neither before this service has started one).
    void refreshBackendData();
    std::optional<QDateTime> lastHeartbeatAt() const { return m_lastHeartbeat; }
    std::optional<QDateTime> lastAnnouncementsFetchAt() const { return m_lastAnnouncementsFetch; }
    // The support-ticket poll once the backend start has begun it; none before.
    TicketPollService* ticketPoll() const { return m_ticketPoll.get(); }

private:
    QCoro::Task<> backendStartBody();
    QCoro::Task<> startOperationalBackend();
    QCoro::Task<> registerForOperationalFeatures();
    QCoro::Task<> fetchFeatureFlags();
    QCoro::Task<> fetchRemoteConfig();
    QCoro::Task<> fetchAnnouncements();
    QCoro::Task<> heartbeatThenAnnouncements();
    void startTicketPolling();
    void startSubscriptionPolling();

    ProviderContainer& m_container;
    Options m_options;
    bool m_urlSchemeRegistered = false;
    std::unique_ptr<SubscriptionPollService> m_subscriptionPoll;
    std::unique_ptr<TicketPollService> m_ticketPoll;
    std::optional<QDateTime> m_lastHeartbeat;
    std::optional<QDateTime> m_lastAnnouncementsFetch;
};

inline const Provider<StartupService> startupServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<StartupService>(ref.container()); }, "startupServiceProvider"};

} // namespace tarvo

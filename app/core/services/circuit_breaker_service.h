#pragma once

#include "core/utils/clock.h"
#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

namespace tarvo {

enum class CircuitBreakerState { closed, open, halfOpen };
QString circuitBreakerStateName(CircuitBreakerState state);

// One circuit per media platform: three failures on the platform's side within 300 seconds open
// it for 60 seconds, after which exactly one probe analysis may run (its lease lasts 120 seconds).
// Nothing is persisted; every circuit starts closed.
class CircuitBreakerService {
public:
    explicit CircuitBreakerService(TimeSource clock = systemTimeSource()) : m_clock(std::move(clock)) {}

    bool isRequestAllowed(const QString& platform);
    void recordSuccess(const QString& platform);
    void recordFailure(const QString& platform);
    void recordParserFailure(const QString& platform, const QString& reason);
    void releaseProbe(const QString& platform);
    CircuitBreakerState getState(const QString& platform);
    bool hasHalfOpenProbeInFlight(const QString& platform);
    int getRemainingCooldownSeconds(const QString& platform);
    // Whether every platform's circuit is closed now: then no platform holds anything back, and a
    // caller can skip asking per download.
    bool allClosed();

    static constexpr int kFailureThreshold = 3;
    static constexpr qint64 kWindowMs = 300'000;
    static constexpr qint64 kCooldownMs = 60'000;
    static constexpr qint64 kProbeLeaseMs = 120'000;

private:
    struct PlatformCircuit {
        CircuitBreakerState state = CircuitBreakerState::closed;
        int failureCount = 0;
        std::optional<QDateTime> firstFailureAt;
        std::optional<QDateTime> openedAt;
        bool probeInFlight = false;
        std::optional<QDateTime> probeLeasedAt;

        void clearProbe()
        {
            probeInFlight = false;
            probeLeasedAt.reset();
        }
        void reset()
        {
            state = CircuitBreakerState::closed;
            failureCount = 0;
            firstFailureAt.reset();
            openedAt.reset();
            clearProbe();
        }
    };

    PlatformCircuit* find(const QString& platform);
    CircuitBreakerState stateOf(const QString& platform, PlatformCircuit& circuit, const QDateTime& now);
    bool leaseLive(const QString& platform, PlatformCircuit& circuit, const QDateTime& now);

    TimeSource m_clock;
    std::map<QString, PlatformCircuit> m_circuits;
};

inline const Provider<CircuitBreakerService> circuitBreakerProvider{
    [](ProviderRef&) { return std::make_shared<CircuitBreakerService>(); }, "circuitBreakerProvider"};

} // namespace tarvo

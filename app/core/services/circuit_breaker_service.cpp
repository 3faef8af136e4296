#include "core/services/circuit_breaker_service.h"

#include <QDebug>

namespace tarvo {

namespace {
// These lines go to the debug console, not to the application log.
void say(const QString& line) { qDebug().noquote() << line; }
qint64 elapsedUs(const QDateTime& from, const QDateTime& to) { return from.msecsTo(to) * 1000; }
} // namespace

QString circuitBreakerStateName(CircuitBreakerState state)
{
    switch (state) {
    case CircuitBreakerState::closed: return QStringLiteral("closed");
    case CircuitBreakerState::open: return QStringLiteral("open");
    case CircuitBreakerState::halfOpen: return QStringLiteral("halfOpen");
    }
    return QStringLiteral("closed");
}

CircuitBreakerService::PlatformCircuit* CircuitBreakerService::find(const QString& platform)
{
    auto it = m_circuits.find(platform);
    return it == m_circuits.end() ? nullptr : &it->second;
}

CircuitBreakerState CircuitBreakerService::stateOf(const QString& platform, PlatformCircuit& c, const QDateTime& now)
{
    if (c.state == CircuitBreakerState::open && c.openedAt && elapsedUs(*c.openedAt, now) >= kCooldownMs * 1000) {
        c.state = CircuitBreakerState::halfOpen;
        c.clearProbe();
        say(QStringLiteral("⚡ [CircuitBreaker] %1: Open → HalfOpen (cooldown 60s expired)").arg(platform));
    }
    return c.state;
}

bool CircuitBreakerService::leaseLive(const QString& platform, PlatformCircuit& c, const QDateTime& now)
{
    if (!c.probeInFlight)
        return false;
    if (c.probeLeasedAt && elapsedUs(*c.probeLeasedAt, now) < kProbeLeaseMs * 1000)
        return true;
    c.clearProbe();
    say(QStringLiteral("⚠️ [CircuitBreaker] %1: half-open probe never reported; lease released after 120s").arg(platform));
    return false;
}

CircuitBreakerState CircuitBreakerService::getState(const QString& platform)
{
    PlatformCircuit* c = find(platform);
    return c ? stateOf(platform, *c, m_clock()) : CircuitBreakerState::closed;
}

bool CircuitBreakerService::allClosed()
{
    const QDateTime now = m_clock();
    for (auto& [platform, circuit] : m_circuits)
        if (stateOf(platform, circuit, now) != CircuitBreakerState::closed)
            return false;
    return true;
}

bool CircuitBreakerService::isRequestAllowed(const QString& platform)
{
    PlatformCircuit* c = find(platform);
    if (!c)
        return true;
    const QDateTime now = m_clock();
    switch (stateOf(platform, *c, now)) {
    case CircuitBreakerState::closed: return true;
    case CircuitBreakerState::open: return false;
    case CircuitBreakerState::halfOpen:
        if (leaseLive(platform, *c, now))
            return false;
        c->probeInFlight = true;
        c->probeLeasedAt = now;
        return true;
    }
    return true;
}

void CircuitBreakerService::recordFailure(const QString& platform)
{
    PlatformCircuit& c = m_circuits[platform];
    const QDateTime now = m_clock();
    switch (c.state) {
    case CircuitBreakerState::open:
        say(QStringLiteral("⚠️ [CircuitBreaker] %1: failure ignored (already open, cooldown 60s)").arg(platform));
        return;
    case CircuitBreakerState::halfOpen:
        c.state = CircuitBreakerState::open;
        c.openedAt = now;
        c.clearProbe();
        say(QStringLiteral("🔴 [CircuitBreaker] %1: HalfOpen → Open (probe failed, cooldown 60s)").arg(platform));
        return;
    case CircuitBreakerState::closed:
        if (c.firstFailureAt && elapsedUs(*c.firstFailureAt, now) > kWindowMs * 1000) {
            c.failureCount = 0;
            c.firstFailureAt.reset();
        }
        ++c.failureCount;
        if (!c.firstFailureAt)
            c.firstFailureAt = now;
        say(QStringLiteral("⚠️ [CircuitBreaker] %1: failure %2/3").arg(platform).arg(c.failureCount));
        if (c.failureCount >= kFailureThreshold) {
            c.state = CircuitBreakerState::open;
            c.openedAt = now;
            c.clearProbe();
            say(QStringLiteral("🔴 [CircuitBreaker] %1: Closed → Open (%2 failures in 5min, cooldown 60s)")
                    .arg(platform)
                    .arg(c.failureCount));
        }
        return;
    }
}

void CircuitBreakerService::recordSuccess(const QString& platform)
{
    PlatformCircuit* c = find(platform);
    if (!c)
        return;
    const CircuitBreakerState before = c->state;
    c->reset();
    if (before != CircuitBreakerState::closed)
        say(QStringLiteral("✅ [CircuitBreaker] %1: CircuitBreakerState.%2 → Closed (success)")
                .arg(platform, circuitBreakerStateName(before)));
}

void CircuitBreakerService::recordParserFailure(const QString& platform, const QString& reason)
{
    if (PlatformCircuit* c = find(platform); c && c->state == CircuitBreakerState::halfOpen)
        c->reset();
    say(QStringLiteral("⚠️ [CircuitBreaker] %1: parser/auth failure ignored (not counted toward circuit: %2)").arg(platform, reason));
}

void CircuitBreakerService::releaseProbe(const QString& platform)
{
    PlatformCircuit* c = find(platform);
    if (!c || !c->probeInFlight)
        return;
    c->clearProbe();
    say(QStringLiteral("⚪ [CircuitBreaker] %1: probe ended without a platform verdict; lease released").arg(platform));
}

bool CircuitBreakerService::hasHalfOpenProbeInFlight(const QString& platform)
{
    PlatformCircuit* c = find(platform);
    if (!c)
        return false;
    const QDateTime now = m_clock();
    return stateOf(platform, *c, now) == CircuitBreakerState::halfOpen && leaseLive(platform, *c, now);
}

int CircuitBreakerService::getRemainingCooldownSeconds(const QString& platform)
{
    PlatformCircuit* c = find(platform);
    if (!c || c->state != CircuitBreakerState::open || !c->openedAt)
        return 0;
    const qint64 remainingMs = kCooldownMs - c->openedAt->msecsTo(m_clock());
    return remainingMs < 0 ? 0 : static_cast<int>(remainingMs / 1000);
}

} // namespace tarvo

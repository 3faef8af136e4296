#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tarvo {

class PreferencesStore;

// The optional-telemetry switch that every telemetry sender reads at the moment it sends, and
// listens to for changes (analytics, error reporter).
class TelemetryPolicy {
public:
    using Listener = std::function<void(bool enabled)>;
    using ListenerId = quint64;

    explicit TelemetryPolicy(bool enabled = true) : m_enabled(enabled) {}

    bool optionalTelemetryEnabled() const { return m_enabled; }
    // Calls every listener with the new value, in registration order, when the value changed.
    // Listeners may add or remove listeners while being called.
    void setOptionalTelemetryEnabled(bool enabled);

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

private:
    bool m_enabled;
    ListenerId m_nextId = 1;
    std::vector<std::pair<ListenerId, Listener>> m_listeners;
};

// The stored opt-in ("telemetry_enabled"; missing means enabled).
class TelemetryService {
public:
    static bool isEnabledIn(const PreferencesStore& preferences);
    static bool setEnabled(PreferencesStore& preferences, bool enabled);
    // Removes the preferences of the retired install ping.
    static void clearLegacyPingState(PreferencesStore& preferences);
};

// Start-up replaces the default (telemetry on) with the policy made from the stored opt-in.
inline const Provider<TelemetryPolicy> telemetryPolicyProvider{
    [](ProviderRef&) { return std::make_shared<TelemetryPolicy>(true); }, "telemetryPolicyProvider"};

} // namespace tarvo

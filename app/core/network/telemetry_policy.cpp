/*
 * Keeps the in-memory telemetry switch with its listeners, and reads and writes the stored opt-in.
 * The two halves do not meet here: storing a value through TelemetryService leaves a live
 * TelemetryPolicy as it was, and switching the policy stores nothing. A caller that wants both has
 * to do both.
 */
#include "core/network/telemetry_policy.h"

#include "core/storage/preferences_store.h"

#include <algorithm>

namespace tarvo {

void TelemetryPolicy::setOptionalTelemetryEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    // Set before the round, so a listener that asks the policy already reads the new value.
    m_enabled = enabled;
    const auto listeners = m_listeners; // a listener may change the set while being called
    // A listener removed during the round is still called in it.
    for (const auto& [id, listener] : listeners)
        if (listener)
            listener(enabled);
}

TelemetryPolicy::ListenerId TelemetryPolicy::addListener(Listener listener)
{
    const ListenerId id = m_nextId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void TelemetryPolicy::removeListener(ListenerId id)
{
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [id](const auto& entry) { return entry.first == id; }),
                      m_listeners.end());
}

namespace {
const QString kTelemetryEnabled = QStringLiteral("telemetry_enabled");
}

bool TelemetryService::isEnabledIn(const PreferencesStore& preferences)
{
    return preferences.getBool(kTelemetryEnabled).value_or(true);
}

bool TelemetryService::setEnabled(PreferencesStore& preferences, bool enabled)
{
    return preferences.setBool(kTelemetryEnabled, enabled);
}

void TelemetryService::clearLegacyPingState(PreferencesStore& preferences)
{
    for (const QString& key : {QStringLiteral("telemetry_install_id"), QStringLiteral("telemetry_last_ping_day")})
        if (preferences.containsKey(key))
            preferences.remove(key);
}

} // namespace tarvo

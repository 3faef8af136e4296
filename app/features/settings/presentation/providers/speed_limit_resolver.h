#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "features/settings/domain/entities/settings_state.h"

#include <optional>

namespace tarvo {

// The bandwidth limit, in bytes per second, for a download being started now: the global limit,
// or the quiet-hours limit while the quiet-hours window is open (both held in KB/s of 1024
// bytes). None: unlimited.
std::optional<qint64> resolveSpeedLimitBytes(const SettingsState& settings, const QDateTime& now);

// The same from the current settings and the clock of a provider's container (inside a
// provider's factory) ...
std::optional<qint64> resolveSpeedLimitBytes(ProviderRef& ref);
// ... and of a window's container (from a screen).
std::optional<qint64> resolveSpeedLimitBytesFor(ProviderContainer& context);

} // namespace tarvo

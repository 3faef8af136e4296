/*
 * Turns the bandwidth limit in force at a given moment into bytes per second. The two container
 * overloads fetch the current settings and time and leave the calculation to the first.
 */
#include "features/settings/presentation/providers/speed_limit_resolver.h"

#include "core/utils/clock_provider.h"
#include "features/settings/domain/entities/quiet_hours_service.h"
#include "features/settings/presentation/providers/settings_providers.h"

namespace tarvo {

std::optional<qint64> resolveSpeedLimitBytes(const SettingsState& settings, const QDateTime& now)
{
    const int kbps = QuietHoursService::getEffectiveLimitKbps(
        settings.quietHoursEnabled, settings.quietHoursEnd, settings.globalBandwidthLimit, now,
        settings.quietHoursBandwidthKbps, settings.quietHoursStart);
    // Zero or less becomes an empty result, never a limit of 0 bytes.
    if (kbps <= 0)
        return std::nullopt;
    // Widened before multiplying: 3000000 KB/s gives 3072000000, too much for a 32-bit int.
    return qint64(kbps) * 1024;
}

std::optional<qint64> resolveSpeedLimitBytes(ProviderRef& ref)
{
    return resolveSpeedLimitBytes(ref.read(settingsProvider).state(), ref.read(clockProvider).now());
}

std::optional<qint64> resolveSpeedLimitBytesFor(ProviderContainer& context)
{
    return resolveSpeedLimitBytes(context.read(settingsProvider).state(), context.read(clockProvider).now());
}

} // namespace tarvo

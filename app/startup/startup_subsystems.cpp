#include "startup/startup_subsystems.h"

#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/home/presentation/providers/home_data_providers.h"

namespace tarvo {

void StartupSubsystems::kickExtractionHistory(ProviderContainer& container)
{
    container.read(extractionHistoryProvider);
}

void StartupSubsystems::kickClipboardRadar(ProviderContainer& container) { container.read(clipboardRadarProvider); }

} // namespace tarvo

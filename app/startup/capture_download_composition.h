#pragma once

#include "core/providers/provider_container.h"
#include "features/floating_capture/presentation/capture_download_coordinator.h"

namespace tarvo {

// The popup's download road over the program's own services: the link analysis and its cache,
// the active preset, the platforms' saved choices, the start use case and the popup window.
CaptureDownloadServices captureDownloadServicesOf(ProviderContainer& container);

// The popup's actions as the main window carries them out: downloads and saved files to play are
// parked for the shell, links to open for the home screen; folders open, snooze and repeat notices
// are desktop notifications when those are on.
void bindCaptureSideEffects(ProviderContainer& container);

} // namespace tarvo

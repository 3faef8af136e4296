#pragma once

#include "core/providers/provider_container.h"
#include "features/floating_capture/presentation/capture_download_coordinator.h"

namespace tarvo {

// The popup's download road over the program's own services: the link analysis and its cache,
// the active preset, the platforms' saved choices, the start use case and the popup window.
CaptureDownloadServices captureDownloadServicesOf(ProviderContainer& container);

} // namespace tarvo

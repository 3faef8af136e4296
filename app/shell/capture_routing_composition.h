#pragma once

#include "features/floating_capture/presentation/providers/capture_request_routing_providers.h"
#include "features/home/presentation/home/home_capture_controller.h"

namespace tarvo {

class ProviderContainer;

// What the home screen's capture road reaches of the floating capture.
HomeCaptureServices homeCaptureServicesOf(ProviderContainer& container);

} // namespace tarvo
